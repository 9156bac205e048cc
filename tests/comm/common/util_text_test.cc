/*
 * Checks the text helpers: picking a locale word and an encoding name, converting between
 * encodings, and formatting, copying and searching within fixed buffers. The locale tests set LANG
 * and follow the word it gives on to an encoding name. Conversions are compared with what the
 * system's iconv command makes of the same bytes, so the expected results are not typed in by
 * hand. The buffer tests work right at the edge of the size, where one more character no longer
 * fits.
 */
#include "comm/common/util_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

// A malloc'd text owned by the test.
struct Owned {
    char *text = nullptr;
    ~Owned() { std::free(text); }
};

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name has to outlive the object; the callers
    // pass literals.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        // The old value is copied into a string, since the pointer from getenv may become invalid
        // once the variable is changed.
        if (const char *old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        // An optional tells a variable that was set but empty from one that was not set, and each
        // is restored as it was.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

// Converts bytes with the iconv command (no shell); nothing when it fails.
std::optional<std::string> IconvCommand(const std::string &from, const std::string &to,
                                        const std::string &input) {
    const auto dir = std::filesystem::temp_directory_path();
    // The process number in the file names keeps test programs that run at the same time from
    // sharing files.
    const std::string in = (dir / ("zv-iconv-in." + std::to_string(getpid()))).string();
    const std::string out = (dir / ("zv-iconv-out." + std::to_string(getpid()))).string();
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before the child reads it.
    std::ofstream(in, std::ios::binary) << input;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The command writes to its standard output, which from here on is the output file.
        dup2(fd, 1);
        execl("/usr/bin/iconv", "iconv", "-f", from.c_str(), "-t", to.c_str(), in.c_str(),
              static_cast<char *>(nullptr));
        // Reached only when the command could not be started. _exit skips the exit handlers and
        // stream buffers copied from the parent, and 127 makes the status check below fail.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream file(out, std::ios::binary);
    std::string result((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Both files are removed before the status is looked at, so a failed conversion leaves none
    // behind.
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return result;
}

// Runs util_convEncoding over a copy of input.
std::optional<std::string> Convert(const char *to, const char *from, const std::string &input) {
    // The text is on the heap because util_convEncoding may put another buffer in its place. The
    // input must not be empty, since success then leaves a null text, which the checks below would
    // read.
    char *text = static_cast<char *>(std::malloc(input.size() + 1));
    // Copying one byte more than the size brings along the zero that ends the string's data.
    std::memcpy(text, input.data(), input.size() + 1);
    int length = static_cast<int>(input.size());
    const int rc = util_convEncoding(to, from, &text, &length);
    std::optional<std::string> result;
    if (rc == 0) {
        EXPECT_EQ(text[length], 0) << "converted text is zero-terminated";
        result = std::string(text, static_cast<size_t>(length));
    } else {
        EXPECT_EQ(length, 0);
        EXPECT_EQ(std::memcmp(text, input.data(), input.size()), 0) << "input left as it was";
    }
    // Frees whichever buffer text points to by now, the converted one or the untouched input.
    std::free(text);
    return result;
}

// For English and Chinese the region counts: en_US, zh_CN and zh_TW have words of their own, while
// en_GB and zh_HK give "none". For German the first two letters are enough, so de_AT gives "de".
// An unset LANG is treated like "C".
TEST(Locale, LangPrefixesGiveTheirLocaleWords) {
    const struct {
        const char *lang;
        const char *word;
    } cases[] = {
        {"ja_JP.UTF-8", "ja"},
        {"en_US.UTF-8", "en_US"},
        {"en_GB.UTF-8", "none"},
        {"en", "en"},
        {"de_AT", "de"},
        {"fr_FR", "fr"},
        {"zh_CN.GB18030", "zh_CN"},
        {"zh_TW", "zh_TW"},
        {"zh_HK", "none"},
        {"ko_KR", "ko"},
        {"tr_TR", "tr"},
        {"C", "none"},
        {nullptr, "none"},
    };
    for (const auto &c : cases) {
        ScopedEnv lang("LANG", c.lang);
        Owned word{util_getLocaleFromLANG()};
        ASSERT_NE(word.text, nullptr);
        EXPECT_STREQ(word.text, c.word) << (c.lang ? c.lang : "(unset)");
    }
}

// The bare word "en" does not share the encoding of "en_US"; like "none" it falls back to the
// system's encoding. A null locale gives null instead of a fallback.
TEST(Locale, LocaleWordsGiveTheirEncodingNames) {
    const struct {
        const char *locale;
        const char *encoding;
    } cases[] = {
        {"ja", "SHIFT_JIS"},        {"en_US", "windows_latin1"}, {"nl", "windows_latin1"},
        {"es", "windows_latin1"},   {"zh_CN", "GB18030"},        {"ko", "CP949"},
        {"zh_TW", "BIG5-HKSCS"},    {"tr", "windows_1254"},      {"en", "SystemEncoding"},
        {"none", "SystemEncoding"},
    };
    for (const auto &c : cases) {
        Owned encoding{util_getEncodingFromLocale(c.locale)};
        ASSERT_NE(encoding.text, nullptr);
        EXPECT_STREQ(encoding.text, c.encoding) << c.locale;
    }
    EXPECT_EQ(util_getEncodingFromLocale(nullptr), nullptr);
}

TEST(Encoding, DriverNamesMapToNamesIconvKnows) {
    EXPECT_EQ(zv::comm::IconvEncodingName("windows_latin1"), "CP1252");
    EXPECT_EQ(zv::comm::IconvEncodingName("windows_1254"), "CP1254");
    EXPECT_EQ(zv::comm::IconvEncodingName("SHIFT_JIS"), "SHIFT_JIS");
    // LC_ALL outranks LC_CTYPE and LANG, so the answer does not depend on the environment the
    // tests were started in.
    ScopedEnv all("LC_ALL", "C.UTF-8");
    EXPECT_EQ(zv::comm::IconvEncodingName("SystemEncoding"), "UTF-8");
}

TEST(Encoding, ConversionsMatchTheIconvCommand) {
    // Each conversion is named twice, as the driver's function takes it and as the command knows
    // it, because iconv has no "windows_latin1" or "windows_1254".
    const struct {
        const char *from;
        const char *to;
        const char *iconvFrom;
        const char *iconvTo;
        std::string text;  // in the encoding "from"
    } cases[] = {
        {"UTF-8", "SHIFT_JIS", "UTF-8", "SHIFT_JIS",
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E A4 \xEF\xBD\xB1"},
        {"UTF-8", "windows_latin1", "UTF-8", "CP1252", "caf\xC3\xA9 \xE2\x82\xAC 10"},
        {"UTF-8", "windows_1254", "UTF-8", "CP1254", "\xC4\x9F\xC3\xBC\xC5\x9F"},
        {"UTF-8", "GB18030", "UTF-8", "GB18030", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"UTF-8", "BIG5-HKSCS", "UTF-8", "BIG5-HKSCS", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"UTF-8", "CP949", "UTF-8", "CP949", "\xED\x95\x9C\xEA\xB8\x80"},
        // Output four times the input: the buffer has to grow.
        {"UTF-8", "UTF-32BE", "UTF-8", "UTF-32BE", std::string(300, 'a')},
        // A stateful encoding ends with its return to ASCII.
        {"UTF-8", "ISO-2022-JP", "UTF-8", "ISO-2022-JP", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"SHIFT_JIS", "UTF-8", "SHIFT_JIS", "UTF-8", "\x93\xFA\x96\x7B"},
    };
    for (const auto &c : cases) {
        const auto expected = IconvCommand(c.iconvFrom, c.iconvTo, c.text);
        // Fatal, because the optional is read below and holds nothing if the command failed.
        ASSERT_TRUE(expected) << c.to;
        const auto got = Convert(c.to, c.from, c.text);
        ASSERT_TRUE(got) << c.to;
        EXPECT_EQ(*got, *expected) << c.from << " -> " << c.to;
    }
}

TEST(Encoding, FailuresLeaveTheTextAndClearTheLength) {
    EXPECT_FALSE(Convert("SHIFT_JIS", "UTF-8", "ok \xFF bad"));
    // The byte E6 opens a three-byte character of which only two bytes are there. A text cut off
    // like this counts as a failure and is not converted up to the gap.
    EXPECT_FALSE(Convert("UTF-8", "UTF-8", "cut \xE6\x97"));
    EXPECT_FALSE(Convert("NO-SUCH-CODESET", "UTF-8", "text"));

    char *text = nullptr;
    int length = 0;
    // The text is null here, so an unknown encoding has to be reported without reading it.
    EXPECT_NE(util_convEncoding("NO-SUCH-CODESET", "UTF-8", &text, &length), 0);
    EXPECT_EQ(util_convEncoding(nullptr, "UTF-8", &text, &length), -1);
    EXPECT_EQ(util_convEncoding_limit("UTF-8", "UTF-8", text, 0, 0), -1);
}

// Success with nothing to convert sets the pointer to null, so a caller cannot take a result of 0
// to mean that there is a text to read.
TEST(Encoding, AnEmptyTextBecomesNone) {
    char *text = static_cast<char *>(std::malloc(1));
    text[0] = 0;
    int length = 0;
    EXPECT_EQ(util_convEncoding("SHIFT_JIS", "UTF-8", &text, &length), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(Builders, FormatCopyAndAppendOnlyWhatFits) {
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    // "ab/1234" has 7 characters and fills the 8 bytes exactly with its zero. With "abc" it would
    // need 9, and the call gives -1.
    EXPECT_EQ(util_sprintf(buffer, sizeof buffer, "%s/%d", "ab", 1234), 7);
    EXPECT_STREQ(buffer, "ab/1234");
    EXPECT_EQ(util_sprintf(buffer, sizeof buffer, "%s/%d", "abc", 1234), -1);
    EXPECT_STREQ(buffer, "ab/1234") << "a result that does not fit leaves the buffer";
    EXPECT_EQ(util_sprintf(nullptr, 8, "x"), -1);

    // A result longer than the 128-byte start of a formatting buffer.
    std::string big(1000, 'q');
    // One byte more than the text, for the closing zero. The comparison goes through c_str() so
    // that this extra byte is left out.
    std::string out(1001, '\0');
    EXPECT_EQ(util_sprintf(out.data(), out.size(), "%s", big.c_str()), 1000);
    EXPECT_EQ(std::string(out.c_str()), big);

    char dst[8] = "abc";
    // 3 + 4 characters and the zero take up all 8 bytes, so even a single further character is
    // refused.
    EXPECT_EQ(util_strcat(dst, sizeof dst, "defg"), dst);
    EXPECT_STREQ(dst, "abcdefg");
    EXPECT_EQ(util_strcat(dst, sizeof dst, "h"), nullptr);
    EXPECT_STREQ(dst, "abcdefg");
    // Unlike the bounded functions tested below, these do not shorten: 8 characters and a zero
    // need 9 bytes, so the call gives null.
    EXPECT_EQ(util_strcpy(dst, sizeof dst, "12345678"), nullptr);
    EXPECT_EQ(util_strcpy(dst, sizeof dst, "1234567"), dst);
    EXPECT_STREQ(dst, "1234567");
    // Overlapping source and destination.
    EXPECT_EQ(util_strcpy(dst, sizeof dst, dst + 2), dst);
    EXPECT_STREQ(dst, "34567");
    EXPECT_EQ(util_strcat(nullptr, 8, "x"), nullptr);
}

TEST(BoundedStrings, StrlcatAndStrlcpyKeepTheirResults) {
    char buffer[8] = "abc";
    // The result is the length now in the buffer, 7, and not the 3 + 7 = 10 that the BSD function
    // would return. A caller cannot detect the cut by comparing it with the size.
    EXPECT_EQ(util_strlcat(buffer, "defghij", sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(util_strlcat(buffer, "x", sizeof buffer), 7u);
    EXPECT_EQ(util_strlcat(nullptr, "x", 8), 0u);

    char ten[10] = "keep";
    // An empty source does not clear the buffer, and neither does a size of 1, which has room only
    // for the zero.
    EXPECT_EQ(util_strlcpy(ten, "", sizeof ten), 0u);
    EXPECT_STREQ(ten, "keep");
    EXPECT_EQ(util_strlcpy(ten, "abc", 1), 0u);
    EXPECT_STREQ(ten, "keep");
    // With size 0 the result is the length of the source, 6. With room for 10, the 12 characters
    // are cut to 9 and the result is that 9.
    EXPECT_EQ(util_strlcpy(ten, "abcdef", 0), 6u);
    EXPECT_EQ(util_strlcpy(ten, "abcdefghijkl", sizeof ten), 9u);
    EXPECT_STREQ(ten, "abcdefghi");
}

TEST(BoundedStrings, StrnstrSearchesPastZeroBytesWithinTheLength) {
    // The array has no closing zero, so the length argument is the only thing that ends the
    // search.
    const char bytes[] = {'x', 'y', 0, 'a', 'b'};
    EXPECT_EQ(util_strnstr(bytes, "ab", 5), bytes + 3);
    // The match starts at 3 and needs two bytes, so it ends at 5 and a length of 4 cuts it off.
    EXPECT_EQ(util_strnstr(bytes, "ab", 4), nullptr);
    EXPECT_EQ(util_strnstr(bytes, "", 5), bytes);
    EXPECT_EQ(util_strnstr(bytes, "ab", 0), nullptr);
    EXPECT_EQ(util_strnstr(bytes, "ab", -3), nullptr);
    EXPECT_EQ(util_strnstr(bytes, "xyz", 2), nullptr);
}

}  // namespace
