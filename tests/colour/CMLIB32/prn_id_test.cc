// Printer IDs and colour-module names from the built-in table and the PDL ID.
#include "colour/CMLIB32/prn_id.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The table is searched first and the PDL bits count only for names it doesn't list. Bit 0x10 wins
// over 0x100, so 0x110 gives 23 while 0x100 alone gives 100. 0x4000 alone falls through to the
// default 38, though 0x6000 and 0xC000 give 23. Names must match exactly: other case or a trailing
// space misses the table.
TEST(PrnId, PrinterIdComesFromTheTableElseFromThePdlBits) {
    const struct {
        const char *name;
        uint16_t pdl;
        uint16_t expected;
    } cases[] = {
        {kTablePrinterName, 0, 200},
        {kTablePrinterName, 0x110, 200},
        {"Other", 0x110, 23},
        {"Other", 0x10, 23},
        {"Other", 0x100, 100},
        {"Other", 0x200, 100},
        {"Other", 0x1000, 23},
        {"Other", 0x2000, 23},
        {"Other", 0x8000, 23},
        {"Other", 0x6000, 23},
        {"Other", 0x7000, 23},
        {"Other", 0xC000, 23},
        {"Other", 0xD000, 23},
        {"Other", 0x40, 9},
        {"Other", 0x80, 9},
        {"Other", 192, 9},
        {"Other", 0, 38},
        {"Other", 0x4000, 38},
        {nullptr, 0x100, 100},
        {"zorvan lbp-c510 temslx", 0, 38},
        {"Zorvan LBP-C510 TEMSLX ", 0, 38},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? c.name : "(null)") << " pdl " << c.pdl);
        EXPECT_EQ(GetPrnID(c.name, c.pdl), c.expected);
        // These two look only in the table and give 0 for a name it doesn't list, with no fallback
        // to the PDL bits.
        const uint16_t listed = c.expected == 200 ? 200 : 0;
        EXPECT_EQ(getPrnID(c.name, c.pdl), listed);
        EXPECT_EQ(IsSupportPrn(c.name, c.pdl), listed);
    }
}

// The fax mark is " (fax)" with its leading space and in lower case, and it changes the result
// only where the PDL ID doesn't decide: with 192 the name stays libzvrwcm.so. A printer listed in
// the table gets no module name, whatever its PDL ID.
TEST(PrnId, ModuleFileNameFollowsThePdlIdAndTheFaxMark) {
    const struct {
        const char *name;
        uint16_t pdl;
        const char *expected;  // null: no name, buffer untouched
    } cases[] = {
        {"Other", 0xD000, "libzvlumocmr.so"}, {"Other", 0, "libzvt4cM.so"},
        {"Other (fax)", 0, "libzvfqcm.so"},   {"Other (Fax)", 0, "libzvt4cM.so"},
        {"Other(fax)", 0, "libzvt4cM.so"},    {"Other (fax)", 192, "libzvrwcm.so"},
        {nullptr, 0, "libzvt4cM.so"},         {"Other", 192, "libzvrwcm.so"},
        {"Other", 256, "libzvm6cm.so"},       {"Other", 512, "libzvm6cm.so"},
        {"Other", 272, "libzvm5cm.so"},       {"Other", 0x6000, "libzvkdcmr.so"},
        {"Other", 0x7000, "libzvfwcm.so"},    {"Other", 0xC000, "libzvqxcm.so"},
        {"Other", 0x10, "libzvyycm.so"},      {"Other", 0xFFFF, "libzvyycm.so"},
        {kTablePrinterName, 0xD000, nullptr}, {kTablePrinterName, 272, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? c.name : "(null)") << " pdl " << c.pdl);
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        const char *result = GetInfoFileName(c.name, c.pdl, buffer);
        if (c.expected == nullptr) {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(buffer[0], 'x');
        } else {
            EXPECT_EQ(result, buffer);
            EXPECT_STREQ(buffer, c.expected);
            // Each name and its terminator fit in 16 bytes. The longest, libzvlumocmr.so, has 15
            // characters, so a longer name would break callers that allow just 16.
            EXPECT_LT(std::strlen(buffer), 16u);
        }
    }
    EXPECT_EQ(GetInfoFileName("Other", 0xD000, nullptr), nullptr);
}

TEST(PrnId, RowsAreListedByIndexAndAnIndexOutsideWritesNothing) {
    ASSERT_EQ(GetPrnCount(), 1);
    char name[64];
    EXPECT_EQ(GetPrnName(0, name), int32_t(std::strlen(kTablePrinterName)));
    EXPECT_STREQ(name, kTablePrinterName);
    // The row's own PDL ID is 272, or 0x110. It is separate from the printer ID 200 that GetPrnID
    // returns for the same row.
    EXPECT_EQ(GetPrnPdlID(0), 272);
    EXPECT_EQ(GetPrnName(0, nullptr), 0);
    // With one row, index 1 is the first one past the end. The 'x' fill shows that not even a
    // terminator is written.
    for (int32_t index : {-1, 1, 1000}) {
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(GetPrnName(index, name), 0) << index;
        EXPECT_EQ(name[0], 'x') << index;
        EXPECT_EQ(GetPrnPdlID(index), 0) << index;
    }
}

TEST(PrnId, StringHelpersTolerateNullAndCompareForEquality) {
    char buffer[32] = "ab";
    EXPECT_EQ(my_fstrcpy(buffer, "hello"), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(my_fstrcpy(nullptr, "x"), 0);
    EXPECT_EQ(my_fstrcpy(buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "hello");

    char *end = my_fstrcat(buffer, " you");
    EXPECT_STREQ(buffer, "hello you");
    // The result points one past the terminator, so after the 9 characters of "hello you" it is
    // buffer + 10. With a null source nothing is appended and the destination itself comes back.
    EXPECT_EQ(end, buffer + std::strlen("hello you") + 1);
    EXPECT_EQ(my_fstrcat(buffer, nullptr), buffer);
    EXPECT_EQ(my_fstrcat(nullptr, "x"), nullptr);

    EXPECT_EQ(my_fstrlen("hello"), 5);
    EXPECT_EQ(my_fstrlen(nullptr), 0);
    const std::string longText(70000, 'a');
    // The length is returned in 16 bits, so it wraps: 70000 - 65536 = 4464.
    EXPECT_EQ(my_fstrlen(longText.c_str()), uint16_t(70000));

    const struct {
        const char *a, *b;
        int equal;
    } cases[] = {{"abc", "abc", 1}, {"abc", "abd", 0}, {"abc", "abcd", 0}, {"", "", 1},
                 {"abc", "ABC", 0}, {nullptr, "a", 0}, {"a", nullptr, 0}};
    // Returns 1 for equal and 0 for different, the reverse of strcmp, so the two can't be swapped.
    // A null on one side counts as different.
    for (const auto &c : cases) EXPECT_EQ(my_fstrcmp(c.a, c.b), c.equal);
}

}  // namespace
