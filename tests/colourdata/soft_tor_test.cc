// The software toner-ratio limit: the limiter's arithmetic, the F-value gate and the whole pass
// over LUT records of a colour data image.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "colourdata/ct_engines.h"
#include "colourdata/ct_record.h"
#include "colourdata/soft_tor.h"
#include "tests/colourdata/ct_fixture.h"

namespace {

using zv::colourdata::CtRecord;
using zv::test::Bytes;
using zv::test::CtFile;
using zv::test::CtImage;
using zv::test::CtPayload12;
using zv::test::CtPayload16;
using zv::test::CtWords;

using Entry = std::array<uint8_t, 4>;  // C, M, Y, K

// After limiting, the channels add up to the limit or slightly less: 84 x 3 + 255 = 507 under 511,
// 199 x 2 = 398 under 400, and 155 x 3 + 44 = 509 under 511, where 44 is grey that moved into K.
// Two rows stay above their limit, because K is not reduced: {20, 10, 5, 255} keeps a total of 290
// against 200, and the negative limit still leaves K at 255.
TEST(SoftTorLimiter, EntriesAboveTheLimitMoveGreyIntoKAndScaleTheRest) {
    struct Case {
        Entry in;
        int32_t limit;
        Entry out;
    };
    const Case cases[] = {
        {{255, 255, 255, 255}, 511, {84, 84, 84, 255}},
        {{255, 255, 0, 0}, 400, {199, 199, 0, 0}},
        {{200, 200, 200, 0}, 511, {155, 155, 155, 44}},
        {{100, 100, 100, 100}, 511, {100, 100, 100, 100}},  // at or below the limit
        {{20, 10, 5, 255}, 200, {20, 10, 5, 255}},          // t below 46: C, M, Y kept
        {{255, 255, 255, 255}, -100000, {0, 0, 0, 255}},    // a data file's limit far below
        {{255, 0, 0, 0}, 100, {99, 0, 0, 0}},               // r = 257, g = 100
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> table(kSoftTorBytes, 0);
        // The step of 1365 fills entries 0, 1365, 2730 and 4095, so the first and the last entry
        // of the table are both covered. Entry e starts at byte 4 * e, which puts the last byte
        // written at 16383.
        for (int e = 0; e < 4096; e += 1365)
            for (int k = 0; k < 4; ++k) table[4 * e + k] = c.in[k];
        // The only table sits between two nulls, so the limiter has to pass over an empty slot and
        // still reach the one after it.
        uint8_t *tables[3] = {nullptr, table.data(), nullptr};
        SoftTOR_main(tables, c.limit);
        for (int e = 0; e < 4096; e += 1365)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(table[4 * e + k], c.out[k]) << int{c.in[0]} << " limit " << c.limit;
        // Byte 4 is the C of entry 1, which was left at zero. An entry without toner has to stay
        // that way for every limit, the negative one included.
        EXPECT_EQ(table[4], 0);
        SoftTOR_main2(tables, c.limit);  // idempotent where the limit already holds
    }
}

// A LUT of 4096 entries cycling through a few colours.
Bytes Lut(Entry a, Entry b) {
    // Even entries take a and odd ones b, so bytes 0 to 3 of the result are a and bytes 4 to 7 are
    // b. The 4096 entries make 16384 bytes.
    Bytes out;
    for (int e = 0; e < 4096; ++e) {
        const Entry &v = e % 2 == 0 ? a : b;
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

// The bytes are copied out of the image, so a snapshot taken before a pass does not change when
// the pass rewrites the LUT in place. The record name is fixed to "P"; an image built under
// another name needs its own lookup.
std::vector<uint8_t> LutBytes(void *image, uint32_t id) {
    const std::span<uint8_t> payload = CtRecord::Find(image, "P", id).Payload(12);
    return {payload.begin(), payload.end()};
}

struct Fs {
    // The order differs from that of Entry: index 0 is Y here but C in a LUT, while K is index 3
    // in both.
    char v[4];  // Y, M, C, K as in the calibration record
};

// Without a mode record, or with mode 0, at least one positive value is needed. Mode 1 also lets a
// negative value through, mode 2 stops even positive ones, and all zeros do not run even with mode
// 1. A pass that ran clears the four values; one that did not leaves them as they were.
TEST(SoftTorPass, GateOnFValuesAndTheModeRecord) {
    struct Case {
        const char *what;
        Fs f;
        int modeRecord;  // -1: none
        bool runs;
    };
    const Case cases[] = {
        {"all zero", {{0, 0, 0, 0}}, -1, false},
        {"negative only", {{-2, 0, 0, 0}}, -1, false},
        {"negative with mode 1", {{-2, 0, 0, 0}}, 1, true},
        {"positive", {{0, 0, 1, 0}}, -1, true},
        {"positive with mode 0", {{0, 0, 1, 0}}, 0, true},
        {"mode 2", {{3, 3, 3, 3}}, 2, false},
        {"all zero with mode 1", {{0, 0, 0, 0}}, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first LUT holds full coverage in all four colours, so a pass that runs is bound to
        // change it. That makes the before and after comparison a reliable sign of whether the
        // gate opened.
        std::vector<zv::test::CtRecordSpec> records = {
            CtPayload12(0x01010101, 1, Lut({255, 255, 255, 255}, {10, 20, 30, 0})),
            CtPayload12(0x01010201, 1, Lut({0, 0, 0, 0}, {200, 200, 200, 0}))};
        if (c.modeRecord >= 0) records.push_back(CtWords(0x0B000000, 0, c.modeRecord));
        CtImage image(CtFile(records));
        const std::vector<uint8_t> before = LutBytes(image.get(), 0x01010101);
        // The pass writes into the array it is given, so it gets a copy and c.f keeps the values
        // to compare with.
        Fs f = c.f;
        const int32_t result = SoftTOR2(image.get(), "P", 0x01, f.v);
        // The 4 is not a count of LUTs: this image has two, and images with a single one give 4 as
        // well.
        EXPECT_EQ(result, c.runs ? 4 : 0);
        EXPECT_EQ(LutBytes(image.get(), 0x01010101) != before, c.runs);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(f.v[k], c.runs ? 0 : c.f.v[k]);
    }
}

// With gain 1 and no limit reached, each byte only goes through its under and upper curves.
TEST(SoftTorPass, UntouchedEntriesMoveByAtMostThreeLevels) {
    // Each colour runs through all 256 levels, shifted by 64 from its neighbour, so every point of
    // the curves is used. The limit word of 1020 is 4 x 255, which no entry can exceed, so the
    // limiter has nothing to do.
    Bytes lut;
    for (int e = 0; e < 4096; ++e)
        for (int k = 0; k < 4; ++k) lut.push_back(static_cast<uint8_t>((e + 64 * k) & 0xFF));
    CtImage image(CtFile({CtPayload12(0x01010101, 1, lut), CtWords(0x12000000, 0, 1020)}));
    Fs f = {{1, 0, 0, 0}};  // F + 8 = 9: gain 128 over 128, offset 0
    ASSERT_EQ(SoftTOR2(image.get(), "P", 0x01, f.v), 4);
    const std::vector<uint8_t> after = LutBytes(image.get(), 0x01010101);
    for (std::size_t i = 0; i < lut.size(); ++i)
        ASSERT_LE(std::abs(int{after[i]} - int{lut[i]}), 3) << i;
}

TEST(SoftTorPass, EngineTablesAdjustEachColourByItsFValue) {
    CtImage image(CtFile({CtPayload12(0x01010101, 1, Lut({64, 64, 64, 64}, {0, 0, 0, 0}))}));
    Fs f = {{0, 0, 0, 8}};  // K: gain 192 / 128
    const int32_t *offset, *gain, *divisor;
    GetCBCParameter_T586MA(&offset, &gain, &divisor);
    ASSERT_EQ(SoftTOR(image.get(), "P", 0x01, f.v, offset, gain, divisor, 1020), 4);
    const std::vector<uint8_t> after = LutBytes(image.get(), 0x01010101);
    // C, M and Y have an F-value of 0 and go into the curves as 64. The under curve comes first
    // and its result indexes the upper one; each colour has its own 256 bytes in both tables.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(after[c], SoftTOR_UpperGamma[c * 256 + SoftTOR_UnderGamma[c * 256 + 64]]);
    // The gain acts before the curves: 64 x 192 / 128 = 96 is the level looked up for K.
    EXPECT_EQ(after[3], SoftTOR_UpperGamma[3 * 256 + SoftTOR_UnderGamma[3 * 256 + 96]]);

    // The model names choose their gamma pairs; a null name takes the default pair.
    for (const char *name : {kSoftTorPelmorastModel, static_cast<const char *>(nullptr)}) {
        // For the null name the record is still stored under "P"; only the argument of SoftTOR is
        // null.
        CtImage other(CtFile({CtPayload12(0x01010101, 1, Lut({64, 64, 64, 64}, {0, 0, 0, 0}))}, 7,
                             name == nullptr ? "P" : name));
        // A fresh set for every run, since the previous run has cleared its own and zeros would
        // not pass the gate.
        Fs g = {{0, 0, 0, 8}};
        ASSERT_EQ(SoftTOR(other.get(), name, 0x01, g.v, offset, gain, divisor, 1020), 4);
        const std::span<uint8_t> bytes =
            CtRecord::Find(other.get(), name == nullptr ? "P" : name, 0x01010101).Payload(12);
        const uint8_t *under = name == nullptr ? SoftTOR_UnderGamma : SoftTOR_UnderGamma_PELMORAST;
        const uint8_t *upper = name == nullptr ? SoftTOR_UpperGamma : SoftTOR_UpperGamma_PELMORAST;
        EXPECT_EQ(bytes[0], upper[under[64]]);
    }
}

TEST(SoftTorPass, RecordsOfTheDataFileReplaceTheBuiltIns) {
    // Offsets stored little-endian with the bias of 256: C gets -64, the rest 0.
    auto longs = [](int32_t c0, int32_t rest) {
        // Gives 4 colours x 20 values x 4 bytes = 320 bytes, lowest byte first: 192 becomes C0 00
        // 00 00. All 20 values of a colour are equal, so the result does not depend on which one
        // an F-value picks.
        Bytes out;
        for (int c = 0; c < 4; ++c)
            for (int x = 0; x < 20; ++x) {
                const uint32_t v = static_cast<uint32_t>(c == 0 ? c0 : rest);
                for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
            }
        return out;
    };
    // Curves that map each level to itself, stored as four-byte values, low byte first. With them
    // in place the expected bytes follow from offset, gain and divisor alone.
    Bytes identity;
    for (int c = 0; c < 4; ++c)
        for (int v = 0; v < 256; ++v)
            for (int b = 0; b < 4; ++b) identity.push_back(b == 0 ? static_cast<uint8_t>(v) : 0);
    // Record 0x0D000000 carries the offsets, 0x0E000000 the gains and 0x0F000000 the divisors; the
    // next two replace the curves. C has gain 128 over 128 and so shows only its offset, while the
    // other colours show only their gain of 64 over 128.
    CtImage image(CtFile({
        CtPayload12(0x01010101, 1, Lut({100, 100, 100, 100}, {0, 0, 0, 0})),
        CtPayload12(0x01010201, 1, Bytes(100, 7)),  // too short for 4096 entries: skipped
        CtPayload16(0x0D000000, {}, longs(256 - 64, 256)),
        CtPayload16(0x0E000000, {}, longs(128, 64)),
        CtPayload16(0x0F000000, {}, longs(128, 128)),
        CtPayload16(0x10000000, {}, identity),
        CtPayload16(0x11000000, {}, identity),
        CtWords(0x12000000, 0, 1020),
    }));
    Fs f = {{0, 0, 1, 0}};
    ASSERT_EQ(SoftTOR2(image.get(), "P", 0x01, f.v), 4);
    const std::vector<uint8_t> after = LutBytes(image.get(), 0x01010101);
    const Entry expected = {36, 50, 50, 50};  // C: 100 - 64; M, Y, K: 100 x 64 / 128
    for (int k = 0; k < 4; ++k) EXPECT_EQ(after[k], expected[k]) << k;
    // The short LUT keeps all its 100 bytes, and its presence does not stop the pass over the
    // full-sized one.
    EXPECT_EQ(LutBytes(image.get(), 0x01010201), Bytes(100, 7));
}

TEST(SoftTorPass, CadTypeThreeAddsTheTextLut) {
    CtImage image(CtFile({CtPayload12(0x01020307, 1, Lut({255, 255, 255, 255}, {0, 0, 0, 0})),
                          CtWords(0x05000000, 0, 3)}));
    Fs f = {{1, 1, 1, 1}};
    // The result is 4 although no LUT changes, so it reports that the pass ran, not that it found
    // something to adjust.
    ASSERT_EQ(SoftTOR2(image.get(), "P", 0x01, f.v), 4);  // without bit 0x40 the LUT stays
    EXPECT_EQ(LutBytes(image.get(), 0x01020307)[0], 255);
    // The first run has cleared f, so the second needs values of its own to get through the gate.
    Fs g = {{1, 1, 1, 1}};
    ASSERT_EQ(SoftTOR2(image.get(), "P", 0x41, g.v), 4);
    const std::vector<uint8_t> after = LutBytes(image.get(), 0x01020307);
    EXPECT_LE(after[0] + after[1] + after[2] + after[3], 1020);
    EXPECT_LT(after[0], 255);
}

}  // namespace
