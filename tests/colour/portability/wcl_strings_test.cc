// String helpers, formatting, locale conversions, stubs, fixed paths and temporary names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>

#include "colour/portability/wcl.h"
#include "tests/support/test_util.h"

namespace {

// An overlapping copy has to act as if the source were read in full before anything is written,
// which plain strcpy and strcat do not promise.
TEST(WclStrings, CopyAndAppendBehaveAsMovesOnOverlappingText) {
    char text[32] = "abcdef";
    EXPECT_EQ(cmm_util_strcpy(text, text + 1), text);
    EXPECT_STREQ(text, "bcdef");

    char right[32] = "abcdef";
    // The destination starts inside the source, so a front-to-back byte copy would overwrite the
    // terminator before reading it and never find the end. The expected text is the first "ab"
    // followed by the whole "abcdef".
    cmm_util_strcpy(right + 2, right);
    EXPECT_STREQ(right, "ababcdef");

    char joined[32] = "abc";
    // Appending a string to itself needs its length taken first, since the first byte written
    // replaces the terminator at index 3.
    EXPECT_EQ(cmm_util_strcat(joined, joined), joined);
    EXPECT_STREQ(joined, "abcabc");

    // Null arguments change nothing and hand back the destination.
    char kept[8] = "keep";
    EXPECT_EQ(cmm_util_strcpy(kept, nullptr), kept);
    EXPECT_EQ(cmm_util_strcat(kept, nullptr), kept);
    EXPECT_EQ(cmm_util_strcpy(nullptr, "x"), nullptr);
    EXPECT_STREQ(kept, "keep");
}

TEST(WclStrings, SprintfGrowsItsBufferForLongResultsAndReportsFailures) {
    struct Case {
        size_t length;
    };
    // Around the 128- and 256-byte buffers and one that needs two doublings.
    for (size_t length : {0u, 1u, 127u, 128u, 255u, 256u, 300u, 5000u}) {
        const std::string expected(length, 'q');
        // With 16 spare bytes of # the terminator has to come from the call: without it the
        // comparison below would run on into the filler.
        std::string destination(length + 16, '#');
        EXPECT_EQ(cmm_util_sprintf(destination.data(), "%s", expected.c_str()),
                  static_cast<int>(length));
        EXPECT_EQ(std::string(destination.c_str()), expected) << length;
    }
    char out[64];
    EXPECT_EQ(cmm_util_sprintf(out, "%d-%s-%c", 42, "x", 'y'), 6);
    EXPECT_STREQ(out, "42-x-y");
    EXPECT_EQ(cmm_util_sprintf(nullptr, "%d", 1), -1);

    // A wide string that cannot be converted makes the formatter fail.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    // %ls converts through the current character type, and the "C" locale has no byte sequence for
    // 0x20AC. The formatter then returns an error, and the text already in out has to survive it.
    const wchar_t unconvertible[] = {0x20AC, 0};
    strcpy(out, "before");
    EXPECT_EQ(cmm_util_sprintf(out, "%ls", unconvertible), -1);
    EXPECT_STREQ(out, "before");
}

TEST(WclStrings, SizelessFormattersWriteAndCount) {
    char out[32];
    EXPECT_EQ(zrWclwsprintf(out, "%s=%u", "n", 7u), 3);
    EXPECT_STREQ(out, "n=7");
}

// Sets the process's character type for one test and restores the previous one.
class CharacterType {
public:
    // The name returned by setlocale may be overwritten by the next call, so it is copied into
    // previous_ before the body switches the locale.
    explicit CharacterType(const char *name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
        available_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CharacterType() { std::setlocale(LC_CTYPE, previous_.c_str()); }
    // False means the requested locale was refused and the old one is still in force, so a test
    // has to check this before relying on the conversion rules.
    bool available() const { return available_; }

private:
    std::string previous_;
    bool available_ = false;
};

TEST(WclStrings, ConversionsFollowTheLocaleAndCheckSizesFirst) {
    CharacterType utf8("C.UTF-8");
    ASSERT_TRUE(utf8.available());
    const wchar_t wide[] = L"gr\u00fc\u00df";  // 4 characters, 6 bytes in UTF-8
    char bytes[16] = {};
    // A length of -1 reads up to the terminator, which the result does not count: g and r take 1
    // byte each and the other two characters 2 each, which gives 6.
    EXPECT_EQ(zrWclWideCharToMultiByte(0, 0, wide, -1, bytes, sizeof bytes, nullptr, nullptr), 6);
    EXPECT_STREQ(bytes, "gr\xc3\xbc\xc3\x9f");
    // Five wide characters including the terminator do not fit in 4 bytes, so the result is 0. The
    // next conversion reads bytes again, so this refused call must leave the earlier text in
    // place.
    EXPECT_EQ(zrWclWideCharToMultiByte(0, 0, wide, 5, bytes, 4, nullptr, nullptr), 0);

    wchar_t back[8] = {};
    EXPECT_EQ(zrWclMultiByteToWideChar(0, 0, bytes, 7, back, 8), 4);
    EXPECT_EQ(std::wstring(back), std::wstring(wide));
    // A capacity of 6 is refused although 4 characters and a terminator need just 5, so callers
    // have to size the output for the input bytes, not for the characters they expect.
    EXPECT_EQ(zrWclMultiByteToWideChar(0, 0, bytes, 7, back, 6), 0);
    EXPECT_EQ(zrWclMultiByteToWideChar(0, 0, "\xc3(", -1, back, 8), 0);

    // Destructors run in reverse order, so plain puts back C.UTF-8 first and utf8 then restores
    // the locale from before the test.
    CharacterType plain("C");
    const wchar_t euro[] = {0x20AC, 0};
    EXPECT_EQ(zrWclWideCharToMultiByte(0, 0, euro, -1, bytes, sizeof bytes, nullptr, nullptr), 0);
}

TEST(WclStrings, StubsAnswerTheirFixedValues) {
    struct Stub {
        const char *name;
        std::function<long()> call;
        long result;
    };
    // Printer data and registry calls answer -1, SetPrinter answers 1 and the rest 0. Most pointer
    // arguments are null, so a stub must not dereference what it gets.
    const Stub stubs[] = {
        {"GetPrinterData",
         [] { return zrWclGetPrinterData(nullptr, "", nullptr, nullptr, 0, nullptr); }, -1},
        {"SetPrinterData", [] { return zrWclSetPrinterData(nullptr, "", 0, nullptr, 0); }, -1},
        {"GetPrinter", [] { return zrWclGetPrinter(nullptr, 2, nullptr, 0, nullptr); }, 0},
        {"SetPrinter", [] { return zrWclSetPrinter(nullptr, 2, nullptr, 0); }, 1},
        {"GetJob", [] { return zrWclGetJob(nullptr, 1, 1, nullptr, 0, nullptr); }, 0},
        {"SetJob", [] { return zrWclSetJob(nullptr, 1, 1, nullptr, 0); }, 0},
        {"OpenPrinter", [] { return zrWclOpenPrinter("p", nullptr, nullptr); }, 0},
        {"ClosePrinter", [] { return zrWclClosePrinter(nullptr); }, 0},
        {"EnumPorts", [] { return zrWclEnumPorts(nullptr, 1, nullptr, 0, nullptr, nullptr); }, 0},
        {"OpenSCManager",
         [] { return zrWclOpenSCManager(nullptr, nullptr, 0) == nullptr ? 0L : 1L; }, 0},
        {"OpenService", [] { return zrWclOpenService(nullptr, "s", 0) == nullptr ? 0L : 1L; }, 0},
        {"CloseServiceHandle", [] { return zrWclCloseServiceHandle(nullptr); }, 0},
        {"QueryServiceStatus", [] { return zrWclQueryServiceStatus(nullptr, nullptr); }, 0},
        {"GetFileVersionInfoSize", [] { return long(zrWclGetFileVersionInfoSize("f", nullptr)); },
         0},
        {"GetFileVersionInfo", [] { return zrWclGetFileVersionInfo("f", 0, 0, nullptr); }, 0},
        {"VerQueryValue", [] { return zrWclVerQueryValue(nullptr, "\\", nullptr, nullptr); }, 0},
        {"RegOpenKeyEx", [] { return zrWclRegOpenKeyEx(nullptr, "k", 0, 0, nullptr); }, -1},
        {"RegCreateKeyEx",
         [] {
             return zrWclRegCreateKeyEx(nullptr, "k", 0, nullptr, 0, 0, nullptr, nullptr, nullptr);
         },
         -1},
        {"RegQueryValueEx",
         [] { return zrWclRegQueryValueEx(nullptr, "v", nullptr, nullptr, nullptr, nullptr); }, -1},
        {"RegSetValueEx", [] { return zrWclRegSetValueEx(nullptr, "v", 0, 0, nullptr, 0); }, -1},
        {"RegCloseKey", [] { return zrWclRegCloseKey(nullptr); }, -1},
        {"GetProcessHeap", [] { return zrWclGetProcessHeap() == nullptr ? 0L : 1L; }, 0},
        {"GetACP", [] { return long(zrWclGetACP()); }, 0},
    };
    for (const Stub &stub : stubs) EXPECT_EQ(stub.call(), stub.result) << stub.name;
}

TEST(WclStrings, FixedPathsAreCopiedOnlyWhenTheBufferIsLargeEnough) {
    struct Case {
        const char *name;
        uint32_t size;
        uint32_t result;
        const char *text;  // what the buffer holds afterwards
    };
    // The two calls report a short buffer differently. "/tmp" needs 5 bytes, so size 4 gives 0;
    // the system directory gives 10 for size 10, which a caller can tell from success because the
    // result is not below the size it passed.
    const Case cases[] = {
        {"TempPath", 4, 0, "untouched"},
        {"TempPath", 5, 4, "/tmp"},
        {"SystemDirectory", 10, 10, "untouched"},
        {"SystemDirectory", 11, 9, "/usr/sbin"},
    };
    for (const Case &c : cases) {
        char buffer[32] = "untouched";
        const uint32_t result = std::strcmp(c.name, "TempPath") == 0
                                    ? zrWclGetTempPath(c.size, buffer)
                                    : zrWclGetSystemDirectory(buffer, c.size);
        EXPECT_EQ(result, c.result) << c.name << " " << c.size;
        EXPECT_STREQ(buffer, c.text) << c.name << " " << c.size;
    }
    char folder[32] = {};
    EXPECT_EQ(zrWclSHGetFolderPath(nullptr, 0, nullptr, 0, folder), 0);
    EXPECT_STREQ(folder, "/var/temp/");
    EXPECT_EQ(zrWclSHGetFolderPath(nullptr, 0, nullptr, 0, nullptr), 1);
}

TEST(WclStrings, TempFileNameIsTheFileThatWasMadeExclusively) {
    zv::test::TempDir dir("wcltmp");
    // A link where a predictable name would lie must not be followed or replaced.
    const std::string victim = dir.file("victim");
    zv::test::writeFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), dir.file("preXXXXXX.tmp").c_str()), 0);

    struct Case {
        const char *prefix;
        const char *stem;
    };
    for (const Case c :
         {Case{"prefix", "pre"}, Case{"ab", "ab"}, Case{"", ""}, Case{nullptr, ""}}) {
        char buffer[1024] = {};
        // The prefix is cut to three characters and null counts as empty. Success is reported as
        // 1, not as the 7 passed in.
        ASSERT_EQ(zrWclGetTempFileName(dir.path().c_str(), c.prefix, 7, buffer), 1u);
        const std::string name = buffer;
        const std::string start = dir.path() + "/" + c.stem;
        ASSERT_EQ(name.compare(0, start.size(), start), 0) << name;
        // Six generated characters and four for .tmp follow the stem, so "pre" gives 13 characters
        // after the slash.
        ASSERT_EQ(name.size(), start.size() + 6 + 4) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
        EXPECT_NE(name.substr(start.size(), 6), "XXXXXX") << name;
        struct stat status {};
        // lstat does not follow links, so a symbolic link under this name would fail the regular
        // file check.
        ASSERT_EQ(lstat(buffer, &status), 0) << name;
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_EQ(status.st_size, 0);
        // Nothing lies under the name without ".tmp": the caller's name is the only one made.
        EXPECT_FALSE(zv::test::fileExists(name.substr(0, name.size() - 4)));
    }
    EXPECT_EQ(zv::test::readFile(victim), "precious");

    char buffer[1024];
    EXPECT_EQ(zrWclGetTempFileName(nullptr, "pre", 0, buffer), 0u);
    EXPECT_EQ(zrWclGetTempFileName(dir.path().c_str(), "pre", 0, nullptr), 0u);
    // A folder that does not exist fails and leaves the template.
    EXPECT_EQ(zrWclGetTempFileName(dir.file("missing").c_str(), "prefix", 0, buffer), 0u);
    // The buffer is filled even though no file was made, so after a result of 0 its content must
    // not be used as a file name.
    EXPECT_EQ(std::string(buffer), dir.file("missing") + "/preXXXXXX");
    // A name past the layer's path limit fails without writing.
    const std::string deep(1020, 'd');
    // The folder's 1020 characters plus the 10 of /preXXXXXX come to 1030, more than the 1024
    // bytes of buffer. The failed call above wrote to buffer, so it gets a known text again.
    strcpy(buffer, "untouched");
    EXPECT_EQ(zrWclGetTempFileName(deep.c_str(), "pre", 0, buffer), 0u);
    EXPECT_STREQ(buffer, "untouched");
}

}  // namespace
