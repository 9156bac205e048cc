// The calibration arithmetic and identity tables of the colour-data module.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "colourdata/calib_arith.h"

namespace {

// Checks the colour-data arithmetic and table builders against worked values. The divide and
// multiply tests walk rows of operands with one expected 16.16 fixed-point result each, where
// 0x00010000 stands for 1.0. The table tests fill their buffers with a marker value before most
// calls, so an entry the call should have left alone shows up as changed. Each test builds its own
// buffers, so they can run in any order.
struct ArithCase {
    int32_t a, b, expected;
};

// The expected value is a * 65536 / b cut towards zero. For 1 / 3 that is 65536 / 3 = 21845, or
// 0x5555, and -1 / 3 gives -0x5555, where rounding down would give one less. A zero divisor
// saturates by the sign of the dividend.
TEST(CalibArith, DivL16GivesTruncatedQuotientsAndSaturates) {
    const ArithCase cases[] = {
        {0x00010000, 0x00020000, 0x00008000},
        {3, 2, 0x00018000},
        {-3, 2, -0x00018000},
        {3, -2, -0x00018000},
        {0x40000000, 0x8000, INT32_MAX},   // quotient 32768
        {-0x40000000, 0x8000, INT32_MIN},  // quotient -32768 exactly
        {5, 0, INT32_MAX},
        {-5, 0, INT32_MAX},
        {INT32_MIN, 1, INT32_MIN},
        {1, INT32_MIN, 0},
        {0x30000, 0x20000, 0x18000},  // remainder halved twice on the exact path
        {0x30001, 0x20000, 0x18000},  // odd remainder: the floating-point form
        {1, 3, 0x5555},
        {-1, 3, -0x5555},
        {1, 0x20000, 0},  // below 1/65536
    };
    for (const ArithCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(ar_DivL16(c.a, c.b), c.expected);
        // The floating-point form must agree with the main one on every row, including the
        // saturating rows and the zero divisor.
        EXPECT_EQ(ar_DivL16_double(c.a, c.b), c.expected);
    }
}

// The result is a * b / 65536 cut towards zero. The row -0x00010001 * 0x00010001 tells this from a
// plain arithmetic shift: the exact value lies just below -0x00010002, so a shift would round down
// to -0x00010003.
TEST(CalibArith, MulL16TruncatesAndSaturatesWithTheProductsSign) {
    const ArithCase cases[] = {
        {0x00018000, 0x00020000, 0x00030000},
        {-0x00010000, 0x00008000, -0x00008000},
        {0x7FFF0000, 0x00020000, INT32_MAX},
        {-0x7FFF0000, 0x00020000, INT32_MIN},
        {0x7FFF0000, -0x00020000, INT32_MIN},
        {-0x7FFF0000, -0x00020000, INT32_MAX},
        {0x40000000, 0x00020000, INT32_MAX},   // +32768 does not fit
        {-0x40000000, 0x00020000, INT32_MIN},  // -32768 fits exactly
        {INT32_MIN, 0x00010000, INT32_MIN},
        {INT32_MIN, -0x00010000, INT32_MAX},
        {1, 1, 0},
        {-0x00010001, 0x00010001, -0x00010002},
        {0, INT32_MIN, 0},
    };
    for (const ArithCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " * " << c.b);
        EXPECT_EQ(ar_MulL16(c.a, c.b), c.expected);
    }
}

// Each output byte takes two characters, and a character that is not a hex digit counts as 0, so
// "G1" gives 0x01. The count sets how many bytes come from the text; 0xFF then fills up to eight.
// A count of 9 writes nine bytes without padding, and -1 writes nothing.
TEST(CalibArith, ConvertTableTakesHexPairsAndPadsToEightBytes) {
    struct Case {
        const char *text;
        int16_t count;
        std::vector<uint8_t> expected;  // then untouched 0xEE bytes up to 12
    };
    const Case cases[] = {
        {"1a", 1, {0x1A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"G1", 1, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"0123456789abcdefABCDEF", 9, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB}},
        {"F", 2, {0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},  // the NUL ends the text
        {"", 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"12", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Twelve bytes are more than the longest expected row, nine, so a write past the end still
        // lands inside the array and is seen.
        std::array<uint8_t, 12> out;
        out.fill(0xEE);
        ConvertTable(c.text, out.data(), c.count);
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], i < c.expected.size() ? c.expected[i] : 0xEE) << i;
    }
}

// The 12-bit tables hold four channels back to back, except the 10-bit form, which takes four
// separate pointers. Narrowing rounds to nearest: for 8 bits, 7 / 16 gives 0 and 8 / 16 gives 1;
// for 10 bits, 1 / 4 gives 0 and 2 / 4 gives 1.
TEST(CalibArith, IdentityTablesEndAtTheirWidthsTop) {
    std::vector<uint8_t> bytes(4 * kCalib12Entries, 0x77);
    dt_stateCalTableInit12(bytes.data());
    std::vector<uint16_t> words(4 * kCalib12Entries, 0x7777);
    dt_stateCalTableInit12Out12(words.data());
    std::array<std::vector<uint16_t>, 4> tens;
    uint16_t *pointers[4];
    for (std::size_t c = 0; c < 4; ++c) {
        tens[c].assign(kCalib12Entries, 0x7777);
        pointers[c] = tens[c].data();
    }
    dt_stateCalTableInit12Out10(pointers);
    for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t base = c * kCalib12Entries;
        EXPECT_EQ(bytes[base + 4080], 255);
        EXPECT_EQ(bytes[base + 7], 0);
        EXPECT_EQ(bytes[base + 8], 1);
        EXPECT_EQ(words[base + 4080], 4080);
        EXPECT_EQ(words[base + 1234], 1234);
        EXPECT_EQ(tens[c][4080], 1020);
        EXPECT_EQ(tens[c][1], 0);
        EXPECT_EQ(tens[c][2], 1);
    }
    std::vector<uint8_t> states(4 * kCalib8Entries, 0);
    dt_stateCalTableInit(states.data());
    EXPECT_EQ(states[3 * kCalib8Entries + 255], 255);
    EXPECT_EQ(states[kCalib8Entries + 17], 17);
}

TEST(CalibArith, OneChannelInitialisersTouchOnlyTheirChannelAndIgnoreChannelFour) {
    std::vector<uint8_t> states(4 * kCalib8Entries, 0x55);
    std::vector<uint8_t> bytes(4 * kCalib12Entries, 0x55);
    std::vector<uint16_t> words(4 * kCalib12Entries, 0x5555);
    const auto statesBefore = states;
    const auto bytesBefore = bytes;
    const auto wordsBefore = words;
    // Channels count from 0 to 3, so 4 is the first number out of range and must leave all three
    // buffers as they were.
    dt_cal1colTableInit(states.data(), 4);
    dt_cal1colTableInit12(bytes.data(), 4);
    dt_cal1colTableInit12Out12(words.data(), 4);
    EXPECT_EQ(states, statesBefore);
    EXPECT_EQ(bytes, bytesBefore);
    EXPECT_EQ(words, wordsBefore);

    dt_cal1colTableInit12Out12(words.data(), 2);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Entry i belongs to channel i / kCalib12Entries, and its identity value is the remainder.
        const bool mine = i / kCalib12Entries == 2;
        EXPECT_EQ(words[i], mine ? i % kCalib12Entries : 0x5555) << i;
    }
    dt_cal1colTableInit(states.data(), 1);
    EXPECT_EQ(states[kCalib8Entries + 200], 200);
    EXPECT_EQ(states[200], 0x55);
    std::vector<uint16_t> ten(kCalib12Entries, 0);
    dt_cal1colTableInit12Out10(ten.data());
    EXPECT_EQ(ten[4080], 1020);
}

TEST(CalibArith, DhalfCopiesTakeFourOrEightBytesOfEachRowAndTheCheckFindsDifferences) {
    uint8_t source[32];
    for (int i = 0; i < 32; ++i) source[i] = static_cast<uint8_t>(i);
    uint8_t four[2][16], eight[2][32];
    // The source is four rows of eight bytes. The four-byte copies pack the first half of each
    // row, so bytes 4 to 7 are skipped and 8 follows 3.
    dt_getDhalfOutValDiv(nullptr, source, four[0]);
    dt_getDhalfInValDiv(nullptr, source, four[1]);
    dt_getDhalfOutValDiv8(nullptr, source, eight[0]);
    dt_getDhalfInValDiv8(nullptr, source, eight[1]);
    const uint8_t expectedFour[16] = {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19, 24, 25, 26, 27};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(std::memcmp(four[k], expectedFour, 16), 0);
        EXPECT_EQ(std::memcmp(eight[k], source, 32), 0);
    }

    uint8_t standard[3 * 16] = {};
    // The check's first argument picks a 16-byte block, so block 2 starts at byte 32. Block 1 is
    // still zero and must differ.
    std::memcpy(standard + 32, expectedFour, 16);
    EXPECT_EQ(dt_stdDhalfCheck(2, four[0], standard), 0);
    EXPECT_EQ(dt_stdDhalfCheck(1, four[0], standard), 1);
    // Only the last byte changes, which proves that the comparison reaches the end of the block.
    four[0][15] ^= 1;
    EXPECT_EQ(dt_stdDhalfCheck(2, four[0], standard), 1);
}

}  // namespace
