// Band compression codec: golden bytes, command choice, decoder rules and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/brnt_codec.h"
#include "codec/pluvqlm_api.h"
#include "tests/codec/brnt_test_support.h"
#include "tests/codec/sample_pages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zv::testing::listCommands;
using zv::testing::streamFromBits;
using zv::testing::unmasked;

// The fields run left A, left B, up lines A, up lines B, up shift A, up shift B, far. This row
// reads one byte to the left and one whole line up; the zeros leave the second left, second up and
// far references unused.
constexpr BrntRefParams kSimple{1, 0, 1, 0, 0, 0, 0};
// The reference rows that the model table carries (gradation, two tone rows).
constexpr BrntRefParams kGradation{3, 6, 1, 1, 0, -6, 80};
// An up reference lies lines * width + shift bytes back, so a negative shift reaches a byte to the
// right of the one straight above. At width 620 the second up distance here is 620 - 5 = 615.
constexpr BrntRefParams kTone1{2, 1, 1, 1, 0, -5, 80};
// Differs from the first tone row in the second up shift alone, which points the other way: at
// width 620 the distance is 620 + 8 = 628.
constexpr BrntRefParams kTone2{2, 1, 1, 1, 0, 8, 80};
// Every reference in use, two lines up for the second one.
constexpr BrntRefParams kAllRefs{2, 5, 1, 2, 1, -3, 7};

// Every reference row above, named for the failure messages.
std::vector<std::pair<const char *, BrntRefParams>> ReferenceRows() {
    return {{"simple", kSimple},
            {"gradation", kGradation},
            {"tone 1", kTone1},
            {"tone 2", kTone2},
            {"all references", kAllRefs}};
}

// Joins the lines without any gap, so each one must be exactly as long as the width later given to
// the encoder.
Bytes concat(const std::vector<Bytes> &lines) {
    Bytes out;
    for (const auto &l : lines) out.insert(out.end(), l.begin(), l.end());
    return out;
}

// length is the encoder's return value, negative on refusal, while lines is the count it reports
// through its out parameter. The two are kept apart because a call can succeed and still code
// fewer lines than it was offered.
struct Encoded {
    long length;
    long lines;
    Bytes stream;
};

// A capacity of 0 picks a size that cannot run out: the dearest way to code one byte is a raw
// command of 12 bits, and the buffer allows 16 bits for each byte plus 64 bytes for the end code
// and padding.
Encoded encode(const Bytes &band, long width, long lines, const BrntRefParams &p, long minMatch,
               long capacity = 0) {
    if (capacity == 0) capacity = width * lines * 2 + 64;
    Bytes out(static_cast<std::size_t>(capacity));
    // A value the encoder would not report, so a call that leaves the count unwritten shows up in
    // the comparison.
    long coded = -7;
    const long n =
        lBrntCompEx(band.data(), out.data(), width, lines, capacity, 1, &coded, &p, minMatch, 0);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return {n, coded, out};
}

// Read as bits the bytes are 00000010 (zero), 0001 0111 (left 4 + 3 = 7), 1 001000 (up 8) and
// 0000000111 (end). That makes 8 + 8 + 7 + 10 = 33 bits, or five bytes, and zero bytes fill the
// stream up to a multiple of four.
TEST(BandCodec, TwoZeroLinesGiveTheKnownBytes) {
    const Bytes band(16, 0);
    const Encoded e = encode(band, 8, 2, kSimple, 2);
    EXPECT_EQ(e.lines, 2);
    EXPECT_EQ(unmasked(e.stream), (Bytes{0x02, 0x17, 0x90, 0x03, 0x80, 0x00, 0x00, 0x00}));
}

TEST(BandCodec, EncoderPicksTheCommandsTheRulesAsk) {
    // Builds 0x10 followed by the 16 values 0x20 to 0x2F. No value repeats, so neither a copy nor
    // a cache hit is possible and each byte must come out raw.
    Bytes distinct16 = {0x10};
    std::vector<std::string> raw16 = {"raw 10"};
    for (int v = 0x20; v < 0x30; ++v) {
        distinct16.push_back(static_cast<std::uint8_t>(v));
        char t[8];
        std::snprintf(t, sizeof t, "raw %02x", v);
        raw16.push_back(t);
    }
    // The cache holds 16 entries, and these two bands sit on either side of that limit. With all
    // 16 other values in between, 0x10 has been pushed out; leaving off 0x2F makes it 15, and 0x10
    // is still there as the oldest entry, index 15.
    Bytes pushed16 = distinct16, pushed15(distinct16.begin(), distinct16.end() - 1);
    pushed16.push_back(0x10);
    pushed15.push_back(0x10);
    // The shorter list drops the last token, raw 2f, to match the byte left out of its band.
    auto tokens16 = raw16, tokens15 = std::vector<std::string>(raw16.begin(), raw16.end() - 1);
    tokens16.insert(tokens16.end(), {"raw 10", "end"});
    tokens15.insert(tokens15.end(), {"cache 15", "end"});

    struct Case {
        const char *what;
        long width;
        std::vector<Bytes> lines;
        BrntRefParams params;
        long minMatch;
        std::vector<std::string> commands;
    };
    // The order of choice shows in the small bands. With far distance 4, the fifth byte A1 matches
    // for one byte only, so the cache wins: B2, C3 and D4 were pushed after A1, which gives index
    // 3. In the xleft case distance 1 fails at the third byte, but distance 2 matches for the
    // remaining four. In the shifted up case the distance is 4 - 2 = 2, so the reference is usable
    // from the third byte of the first line on.
    const std::vector<Case> cases = {
        {"a blank band is zero, left and up per further line",
         8,
         {Bytes(8), Bytes(8), Bytes(8)},
         kSimple,
         2,
         {"zero", "left 7", "up 8", "up 8", "end"}},
        {"a repeated line of 128 bytes takes a high command and a low count of 0",
         128,
         {Bytes(128), Bytes(128)},
         kSimple,
         2,
         {"zero", "left 127", "high 1", "up 0", "end"}},
        {"a run of exactly the minimum match is taken",
         5,
         {{0x05, 0x07, 0x07, 0x07, 0x07}},
         kSimple,
         3,
         {"raw 05", "raw 07", "left 3", "end"}},
        {"a run one byte short of the minimum match is not",
         4,
         {{0x05, 0x07, 0x07, 0x07}},
         kSimple,
         3,
         {"raw 05", "raw 07", "cache 0", "cache 0", "end"}},
        {"a byte pushed before 16 other literals is raw again",
         18,
         {pushed16},
         kSimple,
         2,
         tokens16},
        {"a byte pushed before 15 other literals is still cached",
         17,
         {pushed15},
         kSimple,
         2,
         tokens15},
        {"a far match of one byte is never taken",
         6,
         {{0xA1, 0xB2, 0xC3, 0xD4, 0xA1, 0xE5}},
         {1, 0, 1, 0, 0, 0, 4},
         1,
         {"raw a1", "raw b2", "raw c3", "raw d4", "cache 3", "raw e5", "end"}},
        {"a far match of two bytes is taken",
         6,
         {{0xA1, 0xB2, 0xC3, 0xD4, 0xA1, 0xB2}},
         {1, 0, 1, 0, 0, 0, 4},
         1,
         {"raw a1", "raw b2", "raw c3", "raw d4", "far 2", "end"}},
        {"the second left reference is switched to by xleft",
         6,
         {{0x01, 0x02, 0x01, 0x02, 0x01, 0x02}},
         {1, 2, 1, 0, 0, 0, 0},
         2,
         {"raw 01", "raw 02", "xleft 4", "end"}},
        {"the second up reference is switched to by xup",
         4,
         {{0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x88}, {0x11, 0x22, 0x33, 0x44}},
         {1, 0, 1, 2, 0, 0, 0},
         2,
         {"raw 11", "raw 22", "raw 33", "raw 44", "raw 55", "raw 66", "raw 77", "raw 88", "xup 4",
          "end"}},
        {"an up reference shifted right reaches into the coded line's own start",
         4,
         {{0x05, 0x06, 0x05, 0x06}},
         {1, 0, 1, 0, -2, 0, 0},
         2,
         {"raw 05", "raw 06", "up 2", "end"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes band = concat(c.lines);
        const long lines = static_cast<long>(c.lines.size());
        const Encoded e = encode(band, c.width, lines, c.params, c.minMatch);
        ASSERT_GT(e.length, 0);
        // The stream is filled up to whole four-byte words after its end code.
        EXPECT_EQ(e.length % 4, 0);
        EXPECT_EQ(e.lines, lines);
        EXPECT_EQ(listCommands(e.stream), c.commands);
        // The 0xEE filling makes a byte that the decoder skips differ from the expected one, which
        // a zero filling would hide in the blank bands.
        Bytes decoded(band.size(), 0xEE);
        const unsigned char *pos = e.stream.data();
        long remaining = e.length;
        EXPECT_EQ(lBrntDecode(&pos, decoded.data(), c.width, lines, &remaining, 0, &c.params),
                  lines);
        EXPECT_EQ(decoded, band);
    }
}

TEST(BandCodec, DecoderAcceptsWellFormedStreamsAndRefusesBrokenOnes) {
    // The second up reference has the same distance as the first. What matters is that it exists,
    // since xup is refused without one, as the pair of xup cases shows with identical bits.
    constexpr BrntRefParams kUpB{1, 0, 1, 1, 0, 0, 0};
    constexpr BrntRefParams kFar2{1, 0, 1, 0, 0, 0, 2};
    // Two lines of 256 bytes. In the stream for it, raw 11 plus high 1 and left 127 give 1 + 128 +
    // 127 = 256 bytes, then high 2 and up 0 copy 2 * 128 + 0 = 256 for the second line.
    const Bytes all11(512, 0x11);
    // Spaces in bits only group the codes and are skipped when the stream is built. Raw bytes are
    // written inverted, so 11101110 stands for 0x11.
    struct Case {
        const char *what;
        std::string bits;
        long width, lines;
        BrntRefParams params;
        bool ok;
        Bytes expected;
    };
    // Each line must be filled exactly: zero then left 6 gives 7 bytes and left 8 gives 9, both
    // wrong for a width of 8. In the cache case the raws 01, 02, 03 leave the order 03, 02, 01;
    // index 2 yields 01 and moves it to the front, so index 1 then finds 03. Without the move it
    // would find 02.
    const std::vector<Case> cases = {
        {"padding bytes read as nop commands", "00000000 00000000 00000010 0001 0111 0000000111", 8,
         1, kSimple, true, Bytes(8)},
        {"the second form of the end code ends the stream", "00000010 0001 0111 0000000110", 8, 1,
         kSimple, true, Bytes(8)},
        {"a line one byte short fails", "00000010 0001 0110 0000000111", 8, 1, kSimple, false, {}},
        {"a line one byte long fails", "00000010 0001 001000 0000000111", 8, 1, kSimple, false, {}},
        {"high then up with count 0 copies 128 x high bytes",
         "0010 11101110  00000011 11  0001 000001 111111  00000011 100  1 000000  0000000111", 256,
         2, kSimple, true, all11},
        {"xup without a second up reference fails",
         "00000010 0001 0111  0011 001000 0000000111",
         8,
         2,
         kSimple,
         false,
         {}},
        {"xup with a second up reference copies from it",
         "00000010 0001 0111  0011 001000 0000000111", 8, 2, kUpB, true, Bytes(16)},
        {"far without a far reference fails",
         "00000010 00000010 00001 100 0000000111",
         4,
         1,
         kSimple,
         false,
         {}},
        {"far with a far reference copies", "00000010 00000010 00001 100 0000000111", 4, 1, kFar2,
         true, Bytes(4)},
        {"a copy from before the band start fails", "1 0100 0000000111", 4, 1, kSimple, false, {}},
        {"a stream that stops before its end code fails",
         "00000010 0001 0111",
         8,
         1,
         kSimple,
         false,
         {}},
        {"a bad end code fails", "00000010 0001 0111 0000000100", 8, 1, kSimple, false, {}},
        {"an end code inside a line fails", "00000010 0000000111", 8, 1, kSimple, false, {}},
        {"a cache entry never written reads as 0",
         "0010 10101010 01 0101 0000000111",
         2,
         1,
         kSimple,
         true,
         {0x55, 0x00}},
        {"a cache hit moves its entry to the top",
         "0010 11111110 0010 11111101 0010 11111100 01 0010 01 0001 0000000111",
         5,
         1,
         kSimple,
         true,
         {0x01, 0x02, 0x03, 0x01, 0x03}},
        {"a left reference of distance 0 fails",
         "00000010 0001 0111 0000000111",
         8,
         1,
         {0, 0, 1, 0, 0, 0, 0},
         false,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes stream = streamFromBits(c.bits);
        // On success the whole buffer is compared, so a byte left at 0xEE counts as an error.
        Bytes out(static_cast<std::size_t>(c.width * c.lines), 0xEE);
        const unsigned char *pos = stream.data();
        long remaining = static_cast<long>(stream.size());
        const long r = lBrntDecode(&pos, out.data(), c.width, c.lines, &remaining, 0, &c.params);
        if (c.ok) {
            EXPECT_EQ(r, c.lines);
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(pos, stream.data() + stream.size());  // past the byte holding the end
            // Streams built from bit strings are completed to a whole byte but not to four, so no
            // padding is left behind the end code.
            EXPECT_EQ(remaining, 0);
        } else {
            // A refused stream hands back the caller's position and byte count unchanged. The
            // output buffer is not checked here, so its contents after a failure are not to be
            // relied on.
            EXPECT_EQ(r, -1);
            EXPECT_EQ(pos, stream.data());
            EXPECT_EQ(remaining, static_cast<long>(stream.size()));
        }
    }
}

// Asking for no lines, or having no input bytes, gives 0 and not the -1 of a broken stream, even
// though a line was asked for in the second call. Neither call moves the position.
TEST(BandCodec, DecoderReadsNothingForNoLinesOrNoInput) {
    const Bytes stream = streamFromBits("00000010 0001 0111 0000000111");
    Bytes out(8);
    const unsigned char *pos = stream.data();
    long remaining = static_cast<long>(stream.size());
    EXPECT_EQ(lBrntDecode(&pos, out.data(), 8, 0, &remaining, 0, &kSimple), 0);
    long none = 0;
    EXPECT_EQ(lBrntDecode(&pos, out.data(), 8, 1, &none, 0, &kSimple), 0);
    EXPECT_EQ(pos, stream.data());
    EXPECT_EQ(remaining, static_cast<long>(stream.size()));
}

TEST(BandCodec, BlankBandStreamDecodesToZeroLinesAndStopsAtTheFirstEnd) {
    // The last width is larger than 16383, the longest run one count can express (127 * 128 +
    // 127), so its lines have to be split over several copies.
    for (long width : {1L, 8L, 620L, 40000L}) {
        SCOPED_TRACE(width);
        const long lines = 3;
        // Allows five bytes for each run of up to 16383 bytes, plus 24 for the first byte and the
        // two end codes. For width 40000 that is 40000 / 16383 + 1 = 3 runs per line, so 5 * 3 * 3
        // + 24 = 69 bytes.
        Bytes out(static_cast<std::size_t>(5 * lines * (width / 16383 + 1) + 24), 0xEE);
        const long n = FillBlank(out.data(), width, lines);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, static_cast<long>(out.size()));
        EXPECT_EQ(n % 4, 0);
        out.resize(static_cast<std::size_t>(n));
        Bytes decoded(static_cast<std::size_t>(width * lines), 0xEE);
        const unsigned char *pos = out.data();
        long remaining = n;
        ASSERT_EQ(lBrntDecode(&pos, decoded.data(), width, lines, &remaining, 0, &kSimple), lines);
        EXPECT_EQ(decoded, Bytes(decoded.size(), 0));
        // The rest is the padding of the first end code (read as nop), then the second end code.
        auto rest = listCommands({pos, static_cast<std::size_t>(remaining)});
        EXPECT_EQ(rest.back(), "end");
        rest.pop_back();
        EXPECT_EQ(rest, std::vector<std::string>(rest.size(), "nop"));
        // The bytes used by the first decode plus the nop bytes must reach a four-byte boundary,
        // where the second end code starts. For width 8 the commands and first end code take 8 + 8
        // + 7 + 7 + 10 = 40 bits, five bytes; three nops bring that to 8.
        EXPECT_EQ((n - remaining + static_cast<long>(rest.size())) % 4, 0);
    }
    // Up to its second end code the blank stream is what the encoder makes of a blank band.
    const Bytes blank(8 * 3, 0);
    const Encoded e = encode(blank, 8, 3, kSimple, 2);
    Bytes fill(64);
    const long n = FillBlank(fill.data(), 8, 3);
    // The second end code adds one padded word of four bytes to the encoder's stream.
    EXPECT_EQ(n, e.length + 4);
    EXPECT_TRUE(std::equal(e.stream.begin(), e.stream.end(), fill.begin()));
}

// Checks the code of a command together with the way its count is split. Counts of 128 and more
// are preceded by a high command holding count / 128: 200 becomes high 1 and up 72, where 72 is
// written as 64 + 8.
TEST(BandCodec, PutCmdWritesCommandsWithTheirCounts) {
    struct Case {
        int command;
        long count;
        const char *bits;
    };
    const std::vector<Case> cases = {
        {BRNT_CMD_UP, 8, "1 001000"},
        {BRNT_CMD_UP, 200, "00000011 11  1 000001 001000"},
        {BRNT_CMD_LEFT, 16383, "00000011 000001 111111  0001 000001 111111"},
        {BRNT_CMD_CACHE, 9, "01 1001"},
        {BRNT_CMD_RAW, 0x12, "0010 11101101"},
        {BRNT_CMD_XLEFT, 0, "000001 000000"},
        {BRNT_CMD_ZERO, 0, "00000010"},
        {BRNT_CMD_END2, 0, "0000000110"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        Bytes out(16);
        BrntBitWriter w{out.data(), static_cast<long>(out.size()), 0, 0, 0};
        ASSERT_EQ(PutCmd(&w, c.command, c.count), 0);
        // Close with the end code so the listing and the expected bits can be compared whole.
        Bytes expected = streamFromBits(std::string(c.bits) + " 0000000111");
        ASSERT_EQ(PutCmd(&w, BRNT_CMD_END, 0), 0);
        // The writer stores whole bytes only and keeps the rest in acc, so the last bits have to
        // be moved to the top of a byte and masked by hand. For raw 12 plus the end code that is
        // 22 bits: two bytes stored, six bits left, shifted by 2.
        if (w.bits)
            out[static_cast<std::size_t>(w.pos++)] =
                static_cast<std::uint8_t>(w.acc << (8 - w.bits)) ^ zv::codec::kStreamMask;
        out.resize(static_cast<std::size_t>(w.pos));
        EXPECT_EQ(out, expected);
    }
    Bytes out(3);
    BrntBitWriter w{out.data(), 3, 0, 0, 0};
    // Each of these four calls is one past a limit: 16383 for a split count, 127 for high, 15 for
    // a cache index, or a number that is no command. They must leave no bits behind, or the two
    // raw commands below would not fill the three bytes exactly.
    EXPECT_EQ(PutCmd(&w, BRNT_CMD_UP, 16384), -1);
    EXPECT_EQ(PutCmd(&w, BRNT_CMD_HIGH, 128), -1);
    EXPECT_EQ(PutCmd(&w, BRNT_CMD_CACHE, 16), -1);
    EXPECT_EQ(PutCmd(&w, 12, 0), -1);
    EXPECT_EQ(PutCmd(&w, BRNT_CMD_RAW, 1), 0);   // 12 bits: one byte stored
    EXPECT_EQ(PutCmd(&w, BRNT_CMD_RAW, 1), 0);   // 24 bits: three
    EXPECT_EQ(PutCmd(&w, BRNT_CMD_RAW, 1), -1);  // would need a fourth byte
    // The command that does not fit must not move the position past the end of the buffer.
    EXPECT_EQ(w.pos, 3);
}

TEST(BandCodec, UnusableReferencesAndArgumentsAreRefused) {
    const Bytes band(64, 0x42);
    Bytes out(256);
    struct Case {
        const char *what;
        BrntRefParams params;
        long width, outSize;
    };
    // The first left and first up references must both lie at least one byte back. At width 8 a
    // shift of -8 makes the up distance 8 - 8 = 0 and -9 makes it -1. An output size of 3 cannot
    // hold the end code, which takes four bytes with its padding.
    const std::vector<Case> cases = {
        {"no first left reference", {0, 0, 1, 0, 0, 0, 0}, 8, 256},
        {"first up reference on the coded byte", {1, 0, 0, 0, 0, 0, 0}, 8, 256},
        {"first up reference shifted onto the coded byte", {1, 0, 1, 0, -8, 0, 0}, 8, 256},
        {"first up reference after the coded byte", {1, 0, 1, 0, -9, 0, 0}, 8, 256},
        {"output too small for the end code", kSimple, 8, 3},
        {"no bytes per line", kSimple, 0, 256},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Set to a nonzero value to show that a refused call also resets the line count to 0.
        long coded = 99;
        EXPECT_EQ(
            lBrntCompEx(band.data(), out.data(), c.width, 8, c.outSize, 1, &coded, &c.params, 2, 0),
            -1);
        EXPECT_EQ(coded, 0);
    }
    // Missing input and a missing place for the line count are refused as well, with otherwise
    // valid arguments.
    long coded = 99;
    EXPECT_EQ(lBrntCompEx(nullptr, out.data(), 8, 8, 256, 1, &coded, &kSimple, 2, 0), -1);
    EXPECT_EQ(lBrntCompEx(band.data(), out.data(), 8, 8, 256, 1, nullptr, &kSimple, 2, 0), -1);
    // No lines at all is a valid stream of the end code alone.
    EXPECT_EQ(lBrntCompEx(band.data(), out.data(), 8, 0, 256, 1, &coded, &kSimple, 2, 0), 4);
    EXPECT_EQ(coded, 0);
    EXPECT_EQ(listCommands({out.data(), 4}), std::vector<std::string>{"end"});
}

// Encodes a page in chunks of at most `band` lines with the given output capacity, as the page
// data generator does, and decodes every chunk back.
void expectRoundTrip(const zv::samples::Page &page, const BrntRefParams &params, long minMatch,
                     long band, long capacity) {
    const long width = static_cast<long>(page.width);
    const long lines = static_cast<long>(page.lines);
    Bytes stream(static_cast<std::size_t>(capacity));
    // Filled with 0xEE so that a line no chunk has covered fails the comparison with the page at
    // the end.
    Bytes decoded(page.bytes.size(), 0xEE);
    long y = 0;
    // The encoder may stop early when the output is full, so the next chunk starts at the first
    // line not yet coded and not at a fixed band step. A chunk is coded on its own, with
    // references that cannot reach back before its first line.
    while (y < lines) {
        const long chunk = std::min(band, lines - y);
        long coded = -1;
        const long n = lBrntCompEx(page.bytes.data() + y * width, stream.data(), width, chunk,
                                   capacity, 1, &coded, &params, minMatch, 0);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, capacity);
        ASSERT_EQ(n % 4, 0);
        // Zero coded lines is a valid result of the encoder, but here y would never advance and
        // the loop would not end. A failed ASSERT leaves this helper only; the calling test goes
        // on with its next combination.
        ASSERT_GT(coded, 0) << "no progress at line " << y;
        ASSERT_LE(coded, chunk);
        const unsigned char *pos = stream.data();
        long remaining = n;
        ASSERT_EQ(
            lBrntDecode(&pos, decoded.data() + y * width, width, coded, &remaining, 0, &params),
            coded)
            << "line " << y;
        EXPECT_LT(remaining, 4);  // only the padding is left
        y += coded;
    }
    EXPECT_EQ(decoded, page.bytes);
}

TEST(BandCodec, PagesRoundTripOverEveryReferenceRow) {
    using namespace zv::samples;
    const std::vector<std::pair<const char *, BrntRefParams>> rows = ReferenceRows();
    // The two narrow widths make some second up distances negative, such as 3 - 6 = -3 in the
    // gradation row. Unlike a bad first up reference, this must leave the reference unused and not
    // refuse the call. Width 620 is the only one that leaves room for a far distance of 80.
    const std::vector<std::pair<std::size_t, std::size_t>> sizes = {
        {1, 3}, {3, 5}, {77, 40}, {620, 96}};
    for (const auto &[rowName, params] : rows)
        for (const auto &[w, h] : sizes) {
            const std::vector<std::pair<const char *, Page>> pages = {
                {"random", randomPage(w, h, 7)},
                {"text", textPage(w, h, 3)},
                {"halftone", halftonePage(w, h, 5)},
                {"blank", blankPage(w, h)}};
            for (const auto &[pageName, page] : pages)
                for (long minMatch : {1L, 2L, 5L}) {
                    SCOPED_TRACE(std::string(rowName) + " " + pageName + " " + std::to_string(w) +
                                 "x" + std::to_string(h) + " m" + std::to_string(minMatch));
                    const long width = static_cast<long>(w);
                    // Whole page in one call, then 16-line bands at the generator's capacity.
                    expectRoundTrip(page, params, minMatch, static_cast<long>(h),
                                    width * static_cast<long>(h) * 2 + 64);
                    // Three bytes for every two of input is just the cost of 12-bit raw commands:
                    // 620 * 16 * 3 / 2 = 14880. A band coded wholly in raws would have no room
                    // left for its end code, so the encoder has to stop at an earlier line.
                    expectRoundTrip(page, params, minMatch, 16, std::max(64L, width * 16 * 3 / 2));
                }
        }
}

// The encoder's choices written plainly, one byte position at a time: the current up and left
// references, far (at least two bytes, inside the line), the other up and left references (which
// become current), else the byte itself, from the cache when it holds it. A reference is usable
// once it lies at or after the band's first byte.
std::vector<std::string> plainCommands(const Bytes &band, long width, long lines,
                                       const BrntRefParams &p, long minMatch) {
    // Distances in bytes back from the coded byte. A second reference with no lines gets 0
    // whatever its shift, and run below treats anything under 1 as absent.
    const long up[2] = {long(p.upLinesA) * width + p.upShiftA,
                        p.upLinesB != 0 ? long(p.upLinesB) * width + p.upShiftB : 0};
    const long left[2] = {p.leftA, p.leftB};
    // A minimum below 1 would let a run of length 0 count as a match, and the position would then
    // never advance.
    const long m = std::max(1L, minMatch);
    std::vector<std::string> out;
    std::vector<std::uint8_t> cache;  // most recent first
    // Declared outside the line loop: a switch made by xup or xleft stays in force across line
    // ends until the next switch.
    int curUp = 0, curLeft = 0;
    // Writes the count as the stream does, the part above 127 first: 127 is one command, 128 is
    // high 1 with count 0, and 200 is high 1 with count 72.
    auto copy = [&](const char *name, long count) {
        if (count >= 128) out.push_back("high " + std::to_string(count >> 7));
        out.push_back(std::string(name) + " " + std::to_string(count & 127));
    };
    for (long y = 0; y < lines; ++y) {
        long c = 0;
        while (c < width) {
            const long at = y * width + c;
            // A copy stops at the end of its line and at the largest count two commands can carry,
            // even if the bytes go on matching.
            const long n = std::min(width - c, 16383L);
            // Length of the match d bytes back. Source and target may overlap: with d = 1 a run of
            // equal bytes matches itself all along, because a decoder copying byte by byte has
            // already written each source byte.
            auto run = [&](long d, bool usable) -> long {
                if (d < 1 || !usable) return 0;
                long k = 0;
                while (k < n && band[std::size_t(at + k)] == band[std::size_t(at - d + k)]) ++k;
                return k;
            };
            // The distance may not exceed the bytes already passed in the band, so on the first
            // line an up reference of a full line is out of reach.
            auto usable = [&](long d) { return d <= at; };
            long r;
            if ((r = run(up[curUp], usable(up[curUp]))) >= m) {
                copy("up", r);
            } else if ((r = run(left[curLeft], usable(left[curLeft]))) >= m) {
                copy("left", r);
            } else if ((r = run(p.far, c >= long(p.far))) >= std::max(2L, m)) {
                copy("far", r);
            } else if ((r = run(up[1 - curUp], usable(up[1 - curUp]))) >= m) {
                copy("xup", r);
                // From here on plain up commands mean the reference just switched to, and the next
                // xup goes back to the former one. The order of testing matters for the same
                // reason: the current references are tried before the switch.
                curUp = 1 - curUp;
            } else if ((r = run(left[1 - curLeft], usable(left[1 - curLeft]))) >= m) {
                copy("xleft", r);
                curLeft = 1 - curLeft;
            } else {
                // Only bytes coded singly enter the cache; a copied run leaves it untouched. If
                // copies were added here, later cache indexes would no longer agree with the
                // stream.
                r = 1;
                const std::uint8_t v = band[std::size_t(at)];
                const auto hit = std::find(cache.begin(), cache.end(), v);
                char text[16];
                if (hit != cache.end()) {
                    // The index is taken before the entry is removed, because it names the place
                    // the byte held when the command was written.
                    std::snprintf(text, sizeof text, "cache %d", int(hit - cache.begin()));
                    cache.erase(hit);
                } else {
                    // Zero has an 8-bit command of its own in place of a 12-bit raw. It enters the
                    // cache like other bytes, so a later single zero may come out as a cache hit.
                    if (v == 0)
                        std::snprintf(text, sizeof text, "zero");
                    else
                        std::snprintf(text, sizeof text, "raw %02x", v);
                    // The oldest entry gives way on a miss alone; a hit has already freed one
                    // place by its erase.
                    if (cache.size() == 16) cache.pop_back();
                }
                // Shared by hits and misses, so the byte just coded is always index 0 for the next
                // one.
                cache.insert(cache.begin(), v);
                out.push_back(text);
            }
            c += r;
        }
    }
    out.push_back("end");
    return out;
}

TEST(BandCodec, EncoderFollowsThePlainRulesOnWideNoisyAndRepeatingBands) {
    using namespace zv::samples;
    const std::vector<std::pair<const char *, BrntRefParams>> rows = ReferenceRows();
    // Photo planes of 2-bit values: few distinct bytes, short repeats, long noisy stretches.
    auto photoPlane = [](std::size_t w, std::size_t h, unsigned seed) {
        // Supplies a page of the right size; every byte of it is overwritten in the loop.
        Page page = randomPage(w, h, seed);
        unsigned s = seed;
        for (std::size_t i = 0; i < page.bytes.size(); ++i) {
            s = s * 1103515245u + 12345u;
            // The top four bits run from 0 to 15, so about 5 bytes in 16 repeat their left
            // neighbour. The first byte has none, hence the test of i.
            if ((s >> 28) < 5 && i > 0)
                page.bytes[i] = page.bytes[i - 1];
            else
                page.bytes[i] = std::uint8_t((s >> 16) & ((s >> 27) < 6 ? 0x0F : 0xFF));
        }
        return page;
    };
    for (const auto &[rowName, params] : rows)
        for (const auto &[w, h] : std::vector<std::pair<std::size_t, std::size_t>>{
                 {16, 3}, {17, 5}, {95, 6}, {300, 8}}) {
            const std::vector<std::pair<const char *, Page>> pages = {
                {"random", randomPage(w, h, 9)},
                {"photo", photoPlane(w, h, 4)},
                {"text", textPage(w, h, 3)},
                {"halftone", halftonePage(w, h, 5)}};
            for (const auto &[pageName, page] : pages)
                for (long minMatch : {1L, 2L, 5L}) {
                    SCOPED_TRACE(std::string(rowName) + " " + pageName + " " + std::to_string(w) +
                                 "x" + std::to_string(h) + " m" + std::to_string(minMatch));
                    const long width = static_cast<long>(w), lines = static_cast<long>(h);
                    const Encoded e = encode(page.bytes, width, lines, params, minMatch);
                    ASSERT_EQ(e.lines, lines);
                    // Compares the choice of commands and not just the decoded result: a stream
                    // with poorer choices would still decode, but would fail here.
                    EXPECT_EQ(listCommands(e.stream),
                              plainCommands(page.bytes, width, lines, params, minMatch));
                }
        }
}

TEST(BandCodec, FullOutputCodesFewerLinesThatStillDecode) {
    const auto page = zv::samples::randomPage(50, 20, 11);
    const long capacity = 200;  // room for about two lines of random bytes
    Bytes stream(capacity);
    long coded = -1;
    const long n = lBrntCompEx(page.bytes.data(), stream.data(), 50, 20, capacity, 1, &coded,
                               &kGradation, 2, 0);
    // Both bounds matter: some lines must fit, but not all 20. A line of 50 raw bytes takes 75
    // bytes, so two need 150 and a third would pass 200.
    ASSERT_GT(coded, 0);
    ASSERT_LT(coded, 20);
    ASSERT_LE(n, capacity);
    EXPECT_EQ(listCommands({stream.data(), static_cast<std::size_t>(n)}).back(), "end");
    Bytes decoded(static_cast<std::size_t>(50 * coded));
    const unsigned char *pos = stream.data();
    long remaining = n;
    ASSERT_EQ(lBrntDecode(&pos, decoded.data(), 50, coded, &remaining, 0, &kGradation), coded);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), page.bytes.begin()));
    // Room for no line at all: only the end code.
    EXPECT_EQ(
        lBrntCompEx(page.bytes.data(), stream.data(), 50, 20, 15, 1, &coded, &kGradation, 2, 0), 4);
    // The positive length with no lines coded shows that a caller has to look at the line count to
    // see whether it made progress.
    EXPECT_EQ(coded, 0);
}

TEST(BandCodec, PaddedLinesCodeAsTheSameLinesBackToBack) {
    const auto page = zv::samples::halftonePage(40, 24, 2);
    const long padding = 5, width = 40, pitch = width + padding;
    // The filling differs from zero so that a match or literal taken from the padding would change
    // the stream.
    Bytes padded(static_cast<std::size_t>(pitch * 24), 0xA5);
    for (long y = 0; y < 24; ++y)
        std::memcpy(padded.data() + y * pitch, page.bytes.data() + y * width, 40);
    // The last row has an up distance of 40 - 1 = 39. For the first byte of a line it points to
    // the second byte of the line above, 44 bytes back once the padding counts; for the last byte
    // it points to the start of its own line, still 39 back.
    for (const auto &params :
         {kGradation, kTone1, kTone2, kAllRefs, BrntRefParams{1, 0, 1, 0, -1, 0, 0}}) {
        Bytes a(4096), b(4096);
        long ca = 0, cb = 0;
        const long na =
            lBrntCompEx(page.bytes.data(), a.data(), width, 24, 4096, 1, &ca, &params, 2, 0);
        const long nb =
            lBrntCompEx2(padded.data(), b.data(), width, 24, 4096, 1, &cb, &params, 2, padding);
        ASSERT_GT(na, 0);
        EXPECT_EQ(nb, na);
        EXPECT_EQ(cb, ca);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin()));
        // Padding 0 is the plain encoder.
        const long n0 =
            lBrntCompEx2(page.bytes.data(), b.data(), width, 24, 4096, 1, &cb, &params, 2, 0);
        EXPECT_EQ(n0, na);
        EXPECT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin()));
    }
}

// The result is an offset from the start of the first line, not a distance back. x - dx and y - dy
// give the reference, an x outside the line is carried into the lines before or after it by width,
// and the line is then multiplied by pitch.
TEST(BandCodec, ReferenceOffsetsSkipLinePadding) {
    struct Case {
        long x, y, dx, dy, pitch, width, offset;
    };
    const std::vector<Case> cases = {
        {2, 3, 1, 0, 10, 8, 31},    // inside the line
        {0, 3, 1, 0, 10, 8, 27},    // before the line start: end of the line above
        {7, 1, -1, 1, 10, 8, 10},   // one past the line end: start of the next line, no padding
        {5, 2, -6, 1, 10, 8, 23},   // well past the line end
        {0, 0, 20, 0, 10, 8, -26},  // several lines back
        {3, 4, 0, 2, 8, 8, 19},     // no padding: the plain distance back
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetRefOffset(c.x, c.y, c.dx, c.dy, c.pitch, c.width), c.offset)
            << c.x << "," << c.y << " (" << c.dx << "," << c.dy << ")";
}

}  // namespace
