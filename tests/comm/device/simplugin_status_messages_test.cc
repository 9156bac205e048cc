// convertCodeToStatusInfo called by name in the sim plug-in that the real front end loaded from
// the production driver folder, with the message files under its "Bidi/Messages/". Runs in the
// sandbox: everything written below the production folder goes with the namespace.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/common/vlpd_path.h"
#include "comm/linker/comm_api.h"
#include "tests/comm/device/status_message_file.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;

// kMessages is built from kBidi, so the order of these two definitions matters: strings at
// namespace scope are initialized from top to bottom.
const std::string kBidi = std::string(ZV_DRIVER_FOLDER) + "/Bidi";
const std::string kMessages = kBidi + "/Messages";

using Convert = int (*)(BidiCommonRec *, int, char *, char *, char *, char *);

// One conversion's return code and copies of its four text buffers, which stay valid after the
// plug-in is closed.
struct Outputs {
    int result;
    std::string main, sub, graphic, icon;
};

// Lays out the plug-in and the message files: the test file for en_US, a file whose general
// entry says "ja" for ja_JP.
class SandboxMessages : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share these files and one that changes them has
    // to put them back.
    static void SetUpTestSuite() {
        // create_symlink throws if the name exists, so an earlier file or link is removed first;
        // removing a missing one is no error.
        fs::remove(kBidi + "/libcomm_usbmuxr.so");
        fs::create_symlink(SIM_ADMIN_PATH, kBidi + "/libcomm_usbmuxr.so");
        BidiHandle bidi = Bidi_Create(ZV_DRIVER_FOLDER);
        ASSERT_NE(bidi, nullptr);
        fs::create_directories(kMessages + "/en_US.UTF-8");
        zv::test::writeFile(kMessages + "/en_US.UTF-8/StatusMessage.xml",
                            zv::test::StatusMessageFile(bidi));
        Bidi_Destroy(bidi);
        fs::create_directories(kMessages + "/ja_JP.UTF-8");
        // This file holds nothing but the general entry, so whatever code is asked for, a text
        // starting with "ja" proves that this file was read.
        zv::test::writeFile(kMessages + "/ja_JP.UTF-8/StatusMessage.xml",
                            "<dict><string key=\"E0XXXXXXX_MainMsgKey\">ja %08X</string>"
                            "<long key=\"E0XXXXXXX_GraphNoKey\">9</long>"
                            "<long key=\"E0XXXXXXX_IconNoKey\">2</long></dict>");
    }

    // The outputs of codes under a locale, through the plug-in.
    std::vector<Outputs> Convert(const char *locale, const std::vector<int> &codes) {
        // An empty result means the context could not be created, which is why the tests check the
        // size before they index it.
        std::vector<Outputs> out;
        CommContext *context = commCreateContext("q", "multi_usb_lumo://SIM/Model?serial=1",
                                                 ZV_DRIVER_FOLDER, locale, 2, 0);
        EXPECT_NE(context, nullptr);
        if (context == nullptr) return out;
        EXPECT_EQ(commAdminInitialize(context, 0), 0);
        // RTLD_NOLOAD returns a handle only if the library is already in the process, so this
        // proves that the front end loaded it. It still adds a reference, which the dlclose below
        // gives back.
        void *library = dlopen((kBidi + "/libcomm_usbmuxr.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(library, nullptr) << dlerror();
        // The leading colons pick the function type at file scope; inside the class the plain name
        // means this member function.
        auto convert = reinterpret_cast<::Convert>(
            library != nullptr ? dlsym(library, "convertCodeToStatusInfo") : nullptr);
        EXPECT_NE(convert, nullptr);
        for (const int code : codes) {
            if (convert == nullptr) break;
            // Fresh zeroed buffers for each code keep text from one conversion out of the next,
            // and a failed one reads back as empty strings.
            std::vector<char> main(2048, 0), sub(2048, 0), graphic(64, 0), icon(64, 0);
            const int rc = convert(context->bidiRec->common, code, main.data(), sub.data(),
                                   graphic.data(), icon.data());
            out.push_back({rc, main.data(), sub.data(), graphic.data(), icon.data()});
        }
        if (library != nullptr) dlclose(library);
        commAdminTerminate(context);
        commDeleteContext(context);
        return out;
    }
};

TEST_F(SandboxMessages, ThePluginGivesTheOutputsOfTheTable) {
    const auto cases = zv::test::StatusMessageCases();
    std::vector<int> codes;
    for (const auto &c : cases) codes.push_back(c.code);
    const auto got = Convert("none", codes);
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << std::hex << cases[i].code);
        EXPECT_EQ(got[i].result, cases[i].result);
        // The main buffer has 2048 bytes including the terminator, so a longer text is expected
        // cut to 2047 characters; the expected text is cut the same way.
        EXPECT_EQ(got[i].main, cases[i].main.substr(0, 2047));
        EXPECT_EQ(got[i].sub, cases[i].sub);
        EXPECT_EQ(got[i].graphic, cases[i].graphic);
        EXPECT_EQ(got[i].icon, cases[i].icon);
    }
}

// A file's general entry prints the code through %08X, so 0x01999999 becomes 01999999 and the word
// before it tells which file was used. A locale with path parts, such as ../../x, must not lead
// out of the message folder and gets the en_US text.
TEST_F(SandboxMessages, TheLocalePicksTheFileAndOddLocalesReadEnUs) {
    const struct {
        const char *locale, *main;
    } cases[] = {
        {"ja_JP", "ja 01999999"},      {"ja_JP.UTF-8", "ja 01999999"},
        {"none", "Unknown 01999999"},  {"../../x", "Unknown 01999999"},
        {"ko_KR", "Unknown 01999999"},  // no file of its own
    };
    for (const auto &c : cases) {
        const auto got = Convert(c.locale, {0x01999999});
        ASSERT_EQ(got.size(), 1u) << c.locale;
        EXPECT_EQ(got[0].result, 0) << c.locale;
        EXPECT_EQ(got[0].main, c.main) << c.locale;
        EXPECT_EQ(got[0].graphic, "ErrorGraphic") << c.locale;
    }
}

TEST_F(SandboxMessages, NoMessageFileFailsTheConversion) {
    // The folder is moved back before any assertion, so a failure here cannot leave the other
    // tests without their files. Convert itself uses only non-fatal checks and always gets back to
    // this point.
    fs::rename(kMessages, kMessages + ".away");
    const auto got = Convert("ja_JP", {0x01031007});
    fs::rename(kMessages + ".away", kMessages);
    ASSERT_EQ(got.size(), 1u);
    // Starting the session still works without the files; it is the conversion that returns -1 and
    // leaves the main text empty.
    EXPECT_EQ(got[0].result, -1);
    EXPECT_EQ(got[0].main, "");
}

}  // namespace
