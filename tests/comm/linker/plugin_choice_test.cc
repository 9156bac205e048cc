/*
 * Checks how a URI and a mode are turned into plug-in numbers, how a number becomes a library
 * path, and how a number becomes a loaded function table. The first two tests run over tables of
 * rows, with -1 or a null path standing for no plug-in. The loading tests need no real library:
 * they use refused types, a folder that does not exist and the built-in table. The last test calls
 * wrappers with one more link of the chain from context to table to entry present each time.
 */
#include "comm/linker/plugin_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(PluginChoice, UriAndModeChooseJobAndAdministrativePlugins) {
    const struct {
        const char *uri;
        int32_t mode;
        int32_t job;
        int32_t admin;
    } cases[] = {
        // Direct mode.
        {"multi_usb_lumo://Vendor/ModelX?serial=1", 2, 3, 7},
        {"socket://192.0.2.1:9100", 2, 1, 4},
        {"ipp://192.0.2.1/ipp", 2, 1, 4},
        {"usb://Vendor/Model", 2, 1, 2},
        {"file:/dev/null", 2, 1, 4},
        {"zvusb://x", 2, 1, 4},
        {"dnssd://Name._ipp._tcp.local/", 2, 1, 4},
        {"dnssd://Name._kvousbprint._tcp.local/", 2, 1, 2},
        {"sock_usb_lumo://x", 2, 1, 8},
        {"websrv_lumo://192.0.2.1", 2, 1, 9},
        {"websrv_wq_lumo://x", 2, 1, 9},
        {"lumo_usb_cdc://x", 2, 1, 11},
        {"foo://x", 2, 1, -1},
        // Filter mode: only the CUPS schemes get a job plug-in.
        {"multi_usb_lumo://Vendor/ModelX?serial=1", 1, -1, 7},
        {"socket://192.0.2.1:9100", 1, 1, 1},
        {"lpd://192.0.2.1/q", 1, 1, 1},
        {"usb://Vendor/Model", 1, 1, 2},
        {"file:/dev/null", 1, 1, 4},
        {"mdns://Name._ipp._tcp.local/", 1, 1, 1},
        {"dnssd://Name._kvousbprint._tcp.local/", 1, 1, 2},
        {"sock_usb_lumo://x", 1, -1, 8},
        {"websrv_wq_lumo://x", 1, -1, 9},
        {"lumo_usb_cdc://x", 1, -1, 11},
        {"foo://x", 1, 1, -1},  // an unknown scheme lies within -2 to 2
        // Daemon mode: standard output and the daemon route, whatever the URI.
        {"foo://x", 0, 1, 6},
        {"multi_usb_lumo://x", 0, 1, 6},
        {"", 0, 1, 6},
        // Other modes.
        {"socket://x", 3, -1, -1},
        {"socket://x", -1, -1, -1},
    };
    // The URI and mode are streamed into the message because a failing row would otherwise show
    // only two numbers.
    for (const auto &c : cases) {
        EXPECT_EQ(selectJobPluginAuto(c.uri, c.mode), c.job) << c.uri << " mode " << c.mode;
        EXPECT_EQ(selectAdminPluginAuto(c.uri, c.mode), c.admin) << c.uri << " mode " << c.mode;
    }
    // Null is told apart from an empty URI: in mode 0 the empty string still gives 1 and 6, while
    // null gives -1 for both.
    EXPECT_EQ(selectJobPluginAuto(nullptr, 0), -1);
    EXPECT_EQ(selectAdminPluginAuto(nullptr, 0), -1);
}

TEST(PluginChoice, PathsNameTheFilesOfTheBidiFolder) {
    const struct {
        bool job;
        int32_t type;
        const char *file;
    } cases[] = {
        {true, 1, "libcomm_conoutr.so"},
        {true, 2, nullptr},
        {true, 3, "libcomm_usbmuxr.so"},
        {true, 4, "libcomm_uktoutr.so"},
        {true, 5, nullptr},
        {false, 1, nullptr},
        {false, 5, nullptr},
        {false, 6, nullptr},
        {false, 7, "libcomm_usbmuxr.so"},
        {false, 8, "libcomm_usbpiper.so"},
        {false, 9, "libcomm_wsvcr.so"},
        {false, 10, nullptr},
        {false, 11, "libcomm_lumozrior.so"},
        {false, 12, nullptr},
    };
    for (const auto &c : cases) {
        char *path =
            c.job ? makePathOfJobPlugin(c.type, "/opt/d") : makePathOfAdminPlugin(c.type, "/opt/d");
        // A null file marks a type that must yield no path at all.
        if (c.file == nullptr) {
            EXPECT_EQ(path, nullptr) << c.type;
        } else {
            // The assertion has to stop the test here, since building a std::string from a null
            // path is undefined.
            ASSERT_NE(path, nullptr) << c.type;
            EXPECT_EQ(std::string(path), std::string("/opt/d/Bidi/") + c.file);
        }
        // Both branches meet here because free accepts the null of a refused type.
        std::free(path);
    }
    EXPECT_EQ(makePathOfJobPlugin(1, nullptr), nullptr);
    // A path that does not fit its 2048-byte buffer is refused rather than cut.
    const std::string longFolder = "/" + std::string(2047 - 1 - 6 - 18, 'f');
    // The folder has 1 + 2022 = 2023 characters; "/Bidi/" adds 6 and "libcomm_conoutr.so" 18,
    // giving 2047, which with the terminator fills the buffer exactly.
    char *fits = makePathOfJobPlugin(1, longFolder.c_str());
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(std::string(fits).size(), 2047u);
    std::free(fits);
    EXPECT_EQ(makePathOfJobPlugin(1, (longFolder + "f").c_str()), nullptr);
}

TEST(PluginLoading, RefusedTypesGiveNoTable) {
    for (int32_t type : {0, 10, 12, -1}) {
        EXPECT_EQ(loadAdminAPI(type, "/opt/d"), nullptr) << type;
    }
    for (int32_t type : {0, 2, 5, -1}) EXPECT_EQ(loadJobAPI(type, "/opt/d"), nullptr) << type;
    // Type 7 does have a file name, so this refusal comes from loading it out of a missing folder.
    EXPECT_EQ(loadAdminAPI(7, "/nonexistent"), nullptr);
    EXPECT_EQ(loadAdminAPI(5, nullptr), nullptr);
    unloadAdminAPI(nullptr);
    unloadJobAPI(nullptr);
}

TEST(PluginLoading, TheBuiltInUniTableFailsEveryEntry) {
    // This table comes without a shared object, so its library stays null and unloading must cope
    // with that.
    AdminFunctionTable *table = loadAdminAPI(ADMIN_PLUGIN_BUILTIN_UNI, "/opt/d");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->library, nullptr);
    CommContext context{};
    context.adminTable = table;
    uint8_t byte = 0;
    int kind = 0;
    AuthTypeList types{};
    EXPECT_EQ(pluginAdminStart(&context, 0), -1);
    EXPECT_EQ(pluginAdminEnd(&context, 0), -1);
    // Called straight through the table, which shows that the entry itself is filled in and
    // answers -1, not just a wrapper's fallback.
    EXPECT_EQ(table->getStatus(&context, nullptr, nullptr), -1);
    EXPECT_EQ(pluginGetPlexSupport(&context, &byte, &byte), -1);
    EXPECT_EQ(pluginGetAuthenticationTypeSupport(&context, &types), -1);
    EXPECT_EQ(pluginSetDateTime(&context, &kind), -1);
    EXPECT_EQ(pluginGetJobResultNoticeModesSupport(&context, nullptr), -1);
    unloadAdminAPI(table);
}

TEST(PluginWrappers, WithoutContextTableOrEntryAnswerMinusOne) {
    uint8_t byte = 0;
    EXPECT_EQ(pluginAdminStart(nullptr, 0), -1);
    CommContext context{};
    EXPECT_EQ(pluginGetPlexSupport(&context, &byte, &byte), -1);
    // Value initialisation leaves the entries null, so the wrappers find a table but nothing to
    // call.
    AdminFunctionTable empty{};
    context.adminTable = &empty;
    EXPECT_EQ(pluginGetSecuredSupport(&context, &byte), -1);
    EXPECT_EQ(pluginAnalizeXml(&context, "<dict/>", 7, nullptr, nullptr), -1);
}

}  // namespace
