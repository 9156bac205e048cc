/*
 * Checks the two steps that make room for binding: computeGutter turns the job's binding settings
 * into a PageShift, and movePage applies such a shift to a page of raster. Most tests drive one
 * step alone with literal values; the test with extreme numbers feeds a computed shift straight
 * into movePage. Shifts count bits and lines, while movePage moves whole bytes, so the expected
 * pages include its rounding. Most target buffers start as 0xEE or are compared whole, which makes
 * a byte that was left unwritten visible. Rotation is compared with a slow pixel-by-pixel turn.
 */
#include "pagedata/kernels/page_transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace zv::pagedata {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A field added to PageShift has to be added here too, or the gutter table would pass without
// looking at it.
bool operator==(const PageShift &a, const PageShift &b) {
    return a.srcLeftSkipBits == b.srcLeftSkipBits && a.dstLeftOffsetBits == b.dstLeftOffsetBits &&
           a.srcTopSkipLines == b.srcTopSkipLines && a.dstTopOffsetLines == b.dstTopOffsetLines &&
           a.rotate == b.rotate;
}

TEST(Gutter, ShiftAmountsFollowBindEdgeSideAndMode) {
    // 600 dpi x 5 mm = 118.1 -> 118 dots; 600 dpi x 1 mm = 23.6 -> 23; 254 dpi x 1 mm = 10.
    // Raster width 4992 for a page of 4960: 32 bits of padding at 1 bit per pixel.
    auto in = [](int edge, int mm, int page, bool duplex, int res = 600, int mode = 0,
                 int depth = 1) {
        return GutterInput{.deviceFlag = true,
                           .resolution = res,
                           .bindEdge = edge,
                           .bindEdgeShiftMm = mm,
                           .duplex = duplex,
                           .pageCounter = page,
                           .rasterWidth = 4992,
                           .depth = depth,
                           .pageWidth = 4960,
                           .processingMode = mode};
    };
    struct Case {
        const char *what;
        GutterInput input;
        PageShift expected;
    };
    GutterInput noFlag = in(1, 5, 2, true);
    // With the flag on, these settings are those of the right-edge back page below and would give
    // a skip of 150 and a rotation, so the empty result comes from the flag alone.
    noFlag.deviceFlag = false;
    // On a left-edge back page the 32 padding bits count against the gutter: 118 - 32 = 86 stays
    // an offset, while 23 - 32 = -9 turns into a skip of 9. A right-edge back page adds them: 118
    // + 32 = 150. Top and bottom edges swap offset and skip on the back and do not rotate. Even
    // page numbers are backs only when duplex is on.
    const std::vector<Case> cases = {
        {"no device flag: nothing moves", noFlag, {}},
        {"left edge, front", in(0, 5, 1, true), {.dstLeftOffsetBits = 118}},
        {"left edge, back of duplex: padding taken off, rotated",
         in(0, 5, 2, true),
         {.dstLeftOffsetBits = 86, .rotate = true}},
        {"left edge, back, gutter below the padding",
         in(0, 1, 2, true),
         {.srcLeftSkipBits = 9, .rotate = true}},
        {"left edge, even page of a one-sided job", in(0, 5, 2, false), {.dstLeftOffsetBits = 118}},
        {"right edge, front", in(1, 5, 1, true), {.srcLeftSkipBits = 118}},
        {"right edge, back of duplex", in(1, 5, 2, true), {.srcLeftSkipBits = 150, .rotate = true}},
        {"right edge at 2 bits per pixel", in(1, 5, 1, false, 600, 0, 2), {.srcLeftSkipBits = 236}},
        {"top edge, front", in(2, 1, 1, true, 254), {.dstTopOffsetLines = 10}},
        {"top edge, front, mode 129", in(2, 1, 1, true, 254, 129), {.dstTopOffsetLines = 6}},
        {"top edge, back", in(2, 1, 2, true, 254), {.srcTopSkipLines = 10}},
        {"bottom edge, front", in(3, 1, 3, true, 254), {.srcTopSkipLines = 10}},
        {"bottom edge, front, mode 129", in(3, 1, 3, true, 254, 129), {.srcTopSkipLines = 6}},
        {"bottom edge, back", in(3, 1, 4, true, 254), {.dstTopOffsetLines = 10}},
        {"unknown edge", in(7, 5, 1, true), {}},
    };
    for (const auto &c : cases) {
        // The operator sits in an unnamed namespace, where argument-dependent lookup from inside
        // EXPECT_EQ would not find it, so the comparison is written out here.
        EXPECT_TRUE(computeGutter(c.input) == c.expected) << c.what;
    }
}

TEST(Gutter, AShiftFromHostileJobValuesStaysFiniteAndBlanksThePage) {
    // The shift and resolution are numbers read from the job; their product must not wrap into a
    // small or negative gutter.
    const GutterInput right{.deviceFlag = true,
                            .resolution = 1200,
                            .bindEdge = 1,
                            .bindEdgeShiftMm = 2'000'000'000,
                            .duplex = true,
                            .pageCounter = 2,
                            .rasterWidth = 4992,
                            .depth = 4,
                            .pageWidth = 4960};
    // 1200 x 2,000,000,000 is 2.4 million million, far beyond 32 bits. The skip must come out at
    // least as wide as the raster, 4992 x 4 = 19968 bits, so that nothing of the line is left to
    // print.
    const PageShift far = computeGutter(right);
    EXPECT_GE(far.srcLeftSkipBits, 4992 * 4);
    EXPECT_TRUE(far.rotate);

    const std::vector<std::uint8_t> src(4 * 3, 0xFF);
    std::vector<std::uint8_t> dst(src.size(), 0xEE);
    ASSERT_TRUE(movePage(src, 4, 3, dst, 4, far, 4));
    EXPECT_EQ(dst, std::vector<std::uint8_t>(src.size(), 0));

    GutterInput top = right;
    top.bindEdge = 2;
    // Without duplex, page 2 counts as a front, so the top-edge gutter goes into
    // dstTopOffsetLines, the field checked here for both signs.
    top.duplex = false;
    top.bindEdgeShiftMm = -2'000'000'000;
    EXPECT_LE(computeGutter(top).dstTopOffsetLines, 0);
    top.bindEdgeShiftMm = 2'000'000'000;
    top.processingMode = 129;
    EXPECT_GT(computeGutter(top).dstTopOffsetLines, 4992);
}

TEST(PageMove, ShiftsByWholeBytesIntoAlignedLines) {
    // Two lines of 4 bytes.
    const Bytes src = {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24};
    struct Case {
        const char *what;
        PageShift shift;
        std::size_t dstLineBytes;
        Bytes expected;
    };
    // Bits are rounded to the nearest byte, with halves going up: (3 + 4) / 8 = 0, (4 + 4) / 8 = 1
    // and (12 + 4) / 8 = 2. Skip and offset add up: 24 and 8 bits are 3 + 1 bytes, which use up a
    // 4-byte line.
    const std::vector<Case> cases = {
        {"no shift copies into wider lines",
         {},
         6,
         {0x11, 0x12, 0x13, 0x14, 0, 0, 0x21, 0x22, 0x23, 0x24, 0, 0}},
        {"a 3-bit skip is 0 bytes", {.srcLeftSkipBits = 3}, 4, src},
        {"a 4-bit skip is 1 byte",
         {.srcLeftSkipBits = 4},
         4,
         {0x12, 0x13, 0x14, 0, 0x22, 0x23, 0x24, 0}},
        {"a 12-bit offset is 2 bytes",
         {.dstLeftOffsetBits = 12},
         4,
         {0, 0, 0x11, 0x12, 0, 0, 0x21, 0x22}},
        {"top skip drops a line", {.srcTopSkipLines = 1}, 4, {0x21, 0x22, 0x23, 0x24, 0, 0, 0, 0}},
        {"top offset inserts a line",
         {.dstTopOffsetLines = 1},
         4,
         {0, 0, 0, 0, 0x11, 0x12, 0x13, 0x14}},
        {"a gutter wider than the line leaves it blank",
         {.srcLeftSkipBits = 24, .dstLeftOffsetBits = 8},
         4,
         Bytes(8, 0)},
        {"a shift taller than the page leaves it blank",
         {.srcTopSkipLines = 1, .dstTopOffsetLines = 5},
         4,
         Bytes(8, 0)},
        {"negative amounts count as 0", {.srcLeftSkipBits = -20, .srcTopSkipLines = -3}, 4, src},
    };
    for (const auto &c : cases) {
        Bytes dst(2 * c.dstLineBytes, 0xEE);
        ASSERT_TRUE(movePage(src, 4, 2, dst, c.dstLineBytes, c.shift, 1)) << c.what;
        EXPECT_EQ(dst, c.expected) << c.what;
    }
    // Two lines of 4 bytes need 8, so a 7-byte target is refused. The second target is large
    // enough in total, but its 3-byte lines are shorter than the source lines.
    Bytes small(7);
    EXPECT_FALSE(movePage(src, 4, 2, small, 4, {}, 1));
    Bytes narrow(8);
    EXPECT_FALSE(movePage(src, 4, 2, narrow, 3, {}, 1));
}

// Pixel-by-pixel reference of a 180-degree turn.
Bytes turnedByPixels(const Bytes &page, std::size_t lineBytes, std::size_t lines,
                     std::size_t dstLineBytes) {
    Bytes out(dstLineBytes * lines, 0);
    // The mirror axis is that of the source line, so in a wider target the padding stays at the
    // right end. For 10-byte lines pixel 0 moves to pixel 79, the lowest bit of byte 9.
    const std::size_t width = lineBytes * 8;
    for (std::size_t y = 0; y < lines; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            if (page[y * lineBytes + x / 8] & (0x80u >> (x % 8))) {
                const std::size_t tx = width - 1 - x, ty = lines - 1 - y;
                out[ty * dstLineBytes + tx / 8] |= static_cast<std::uint8_t>(0x80u >> (tx % 8));
            }
        }
    }
    return out;
}

TEST(PageMove, RotationTurnsThePageBy180Degrees) {
    std::mt19937 rng(11);
    Bytes page(10 * 7);
    for (auto &b : page) b = rng() & 0xFF;
    for (std::size_t dstLineBytes : {10u, 12u}) {
        Bytes dst(dstLineBytes * 7);
        ASSERT_TRUE(movePage(page, 10, 7, dst, dstLineBytes, {.rotate = true}, 1));
        EXPECT_EQ(dst, turnedByPixels(page, 10, 7, dstLineBytes)) << dstLineBytes;
    }
    // With a skip, the source's last S bytes are dropped and the turned line ends S bytes early.
    Bytes dst(10 * 7);
    ASSERT_TRUE(movePage(page, 10, 7, dst, 10, {.srcLeftSkipBits = 16, .rotate = true}, 1));
    Bytes expected = turnedByPixels(page, 10, 7, 10);
    for (std::size_t y = 0; y < 7; ++y) {
        // Turned bytes 0 and 1 come from source bytes 9 and 8, the ones a 16-bit skip drops. The
        // other 8 move to the front; the ranges overlap, hence memmove.
        std::memmove(&expected[y * 10], &expected[y * 10 + 2], 8);
        expected[y * 10 + 8] = expected[y * 10 + 9] = 0;
    }
    EXPECT_EQ(dst, expected);
}

TEST(PageMove, RotationKeepsTheBitsOfMultiBitPixelsTogether) {
    // 2 bits per pixel: pixels 01 00 00 10 turn into 10 00 00 01.
    const Bytes two = {0b01000010};
    Bytes out(1);
    ASSERT_TRUE(movePage(two, 1, 1, out, 1, {.rotate = true}, 2));
    EXPECT_EQ(out[0], 0b10000001);
    // Swapping the two 4-bit pixels gives 0xE1, where a plain bit reversal would give 0x78.
    const Bytes four = {0x1E};
    ASSERT_TRUE(movePage(four, 1, 1, out, 1, {.rotate = true}, 4));
    EXPECT_EQ(out[0], 0xE1);
}

}  // namespace
}  // namespace zv::pagedata
