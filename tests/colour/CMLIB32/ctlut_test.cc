// The look-up kernels of types 1 to 5 against a plain tetrahedral interpolator written from the
// six-case table, plus the cache, keep-gray and bounding behaviour.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "colour/CMLIB32/ctlut.h"
#include "tests/colour/CMLIB32/ctconv_fixture.h"
#include "tests/colour/CMLIB32/ctlut_reference.h"

namespace {

using zv::test::StartedRecord;

using namespace zv::test;

// Runs the look-up kernels and the primitives beneath them on random or hand-built tables and
// compares them with results worked out by a separate reference. Loaded builds a record whose
// pointers lead into its own vectors, and its Expected method follows the same choices of table,
// calibration and additions as a kernel. AgreeWithReference drives both sides with long runs of
// colours. Cache entries persist in a record between calls, so many tests first convert a colour
// that evicts the starting white tag, or use a new colour each time.
uint32_t Pack(uint32_t c, uint32_t m, uint32_t y, uint32_t k) {
    return c | m << 8 | y << 16 | k << 24;
}

// Every kernel of a type, reached by type number; `cad` 1 or 2 marks the fixed-code kinds.
using CalibratedPrimitive = decltype(&ct_LUT3);
// The one-value and the line kernel are kept together because they share the record's cache. Types
// 1, 2 and 6 to 8 leave primitive null, since their primitives have other signatures and are
// reached separately.
template <class Rec>
struct Kernels {
    uint32_t (*one)(Rec *, uint32_t, int, int);
    void (*line)(Rec *, uint8_t *, uint8_t *, int, int, int, int);
    int cad = 0;
    CalibratedPrimitive primitive = nullptr;
};
// Row i holds type i + 1, and the tests index it with type - 1.
constexpr Kernels<CTPARAMEX> kV1[] = {{ct1C_LUT_Type1, ct1R_LUT_Type1},
                                      {ct1C_LUT_Type2, ct1R_LUT_Type2},
                                      {ct1C_LUT_Type3, ct1R_LUT_Type3, 0, ct_LUT3},
                                      {ct1C_LUT_Type4, ct1R_LUT_Type4, 0, ct_LUT4},
                                      {ct1C_LUT_Type5, ct1R_LUT_Type5, 0, ct_LUT5}};
constexpr Kernels<CTPARAMEX2> kV2[] = {{ct1C_LUT_Type1_2, ct1R_LUT_Type1_2},
                                       {ct1C_LUT_Type2_2, ct1R_LUT_Type2_2},
                                       {ct1C_LUT_Type3_2, ct1R_LUT_Type3_2, 0, ct_LUT3},
                                       {ct1C_LUT_Type4_2, ct1R_LUT_Type4_2, 0, ct_LUT4},
                                       {ct1C_LUT_Type5_2, ct1R_LUT_Type5_2, 0, ct_LUT5}};
// CAD kernels of types 3, 4 and 5, kind 1 then kind 2.
constexpr Kernels<CTPARAMEX> kCadV1[] = {
    {ct1C_LUT_Type3_CAD, ct1R_LUT_Type3_CAD, 1, ct_LUT3_CAD},
    {ct1C_LUT_Type4_CAD, ct1R_LUT_Type4_CAD, 1, ct_LUT4_CAD},
    {ct1C_LUT_Type5_CAD, ct1R_LUT_Type5_CAD, 1, ct_LUT5_CAD},
    {ct1C_LUT_Type3_CAD_Type2, ct1R_LUT_Type3_CAD_Type2, 2, ct_LUT3_CAD_Type2},
    {ct1C_LUT_Type4_CAD_Type2, ct1R_LUT_Type4_CAD_Type2, 2, ct_LUT4_CAD_Type2},
    {ct1C_LUT_Type5_CAD_Type2, ct1R_LUT_Type5_CAD_Type2, 2, ct_LUT5_CAD_Type2}};
// The order has to match kCadV1: the test takes the type of row i as 3 + i % 3 for both arrays.
constexpr Kernels<CTPARAMEX2> kCadV2[] = {
    {ct1C_LUT_Type3_CAD_2, ct1R_LUT_Type3_CAD_2, 1, ct_LUT3_CAD},
    {ct1C_LUT_Type4_CAD_2, ct1R_LUT_Type4_CAD_2, 1, ct_LUT4_CAD},
    {ct1C_LUT_Type5_CAD_2, ct1R_LUT_Type5_CAD_2, 1, ct_LUT5_CAD},
    {ct1C_LUT_Type3_CAD_Type2_2, ct1R_LUT_Type3_CAD_Type2_2, 2, ct_LUT3_CAD_Type2},
    {ct1C_LUT_Type4_CAD_Type2_2, ct1R_LUT_Type4_CAD_Type2_2, 2, ct_LUT4_CAD_Type2},
    {ct1C_LUT_Type5_CAD_Type2_2, ct1R_LUT_Type5_CAD_Type2_2, 2, ct_LUT5_CAD_Type2}};

// Toner values C, M, Y, K of the pure colours by index (bit 0 R, bit 1 G, bit 2 B full).
struct Toners {
    uint8_t c, m, y, k;
};
// Only red, green and blue depend on the kind: their weaker toner is 204 for kind 1 and 179
// otherwise. Red has index 1 and gives magenta 255 with yellow at that value.
Toners CadToners(int cad, int index) {
    const uint8_t second = cad == 1 ? 204 : 179;
    const Toners table[8] = {{0, 0, 0, 255}, {0, 255, second, 0}, {255, 0, second, 0},
                             {0, 0, 255, 0}, {255, second, 0, 0}, {0, 255, 0, 0},
                             {255, 0, 0, 0}, {0, 0, 0, 0}};
    return table[index];
}
bool Pure(uint32_t rgb) {
    for (int shift : {0, 8, 16})
        if (((rgb >> shift) & 0xFF) != 0 && ((rgb >> shift) & 0xFF) != 255) return false;
    return true;
}
// Meaningful for colours that passed Pure, because a non-zero channel counts as full: 0x00FFFF,
// red and green, gives 1 + 2 = 3.
int PureIndex(uint32_t rgb) {
    return ((rgb & 0xFF) ? 1 : 0) | ((rgb & 0xFF00) ? 2 : 0) | ((rgb & 0xFF0000) ? 4 : 0);
}
// The calibration rows lie in the order Y, M, C, K, so cyan reads row 2 and yellow row 0. A toner
// of 255 reads index 16 * 255 = 4080, the last one in use.
uint32_t CadExpected(int cad, uint32_t rgb, uint8_t (*cal)[CT_TABLE_ENTRIES]) {
    const Toners t = CadToners(cad, PureIndex(rgb));
    return Pack(cal[2][16 * t.c], cal[1][16 * t.m], cal[0][16 * t.y], cal[3][16 * t.k]);
}

// Types 1 and 2 return before calibration and never touch cal, so a caller may pass null for them.
// Numbers other than 1 to 4 end in ct_LUT5.
uint32_t Primitive(int type, void *lut, uint8_t r, uint8_t g, uint8_t b,
                   uint8_t (*cal)[CT_TABLE_ENTRIES]) {
    switch (type) {
        case 1: {
            RGB8COLOR rgb{r, g, b};
            CMYK8COLOR cmyk{};
            ct_LUT(lut, &rgb, &cmyk);
            return Pack(cmyk.c, cmyk.m, cmyk.y, cmyk.k);
        }
        case 2: return ct_LUT2(lut, r, g, b);
        case 3: return ct_LUT3(lut, r, g, b, cal[0], cal[1], cal[2], cal[3]);
        case 4: return ct_LUT4(lut, r, g, b, cal[0], cal[1], cal[2], cal[3]);
        default: return ct_LUT5(lut, r, g, b, cal[0], cal[1], cal[2], cal[3]);
    }
}

// A record of either version with random nodes (both tables), a random grey-to-K table for
// type 1 and random calibration rows; the expected output follows from the reference.
template <class Rec>
struct Loaded {
    std::unique_ptr<Rec> rec = StartedRecord<Rec>();
    int type;
    // Two independent tables, so that a kernel which took the wrong one for the keep-gray flag
    // would give other values.
    Nodes lut1, lut2;
    // Type 1 has no second node table: the record's lpLut2 points here instead, at 256 black
    // values indexed by 255 minus the grey.
    std::vector<uint8_t> greyToK;
    // Types 6 to 8: 16-bit calibration, additional Dmax and dither gamma, rows Y, M, C, K.
    std::vector<uint16_t> calib3 = std::vector<uint16_t>(3 * 4 * CT_TABLE_ENTRIES);
    // Three objects with three rows each, in the order Y, M, C; black has no additional table.
    std::vector<uint16_t> addDmax = std::vector<uint16_t>(3 * 3 * 1009);
    std::vector<uint8_t> gamma = std::vector<uint8_t>(3 * 4 * CT_TABLE_ENTRIES);
    // Blocks are numbered 4 * object + row, so object 1, row 2 is block 6. AddDmax uses 3 * object
    // + row, as it has one row fewer.
    uint16_t *Calib(int object, int row) { return &calib3[(4 * object + row) * CT_TABLE_ENTRIES]; }
    uint16_t *AddDmax(int object, int row) { return &addDmax[(3 * object + row) * 1009]; }
    uint8_t *Gamma(int object, int row) { return &gamma[(4 * object + row) * CT_TABLE_ENTRIES]; }
    // The record keeps raw pointers into these vectors, so they must not be resized afterwards.
    // Moving the whole struct is fine, as the vectors hand over their buffers; copying is ruled
    // out by the unique_ptr.
    Loaded(int t, std::mt19937 &rng, uint32_t top, bool withAddDmax = true)
        : type(t), lut1(t, rng, top), lut2(t, rng, top), greyToK(256) {
        // Calibrated values and additions run a little past the gamma rows now and then.
        for (uint16_t &v : calib3) v = uint16_t(rng() % (t == 8 ? 65536 : 4200));
        for (uint16_t &v : addDmax) v = uint16_t(rng() % 1500);
        for (uint8_t &v : gamma) v = uint8_t(rng());
        // In the order Y, M, C, K the limits are 3000 to 4080, always 4080, 2000 to 4080 and 0 to
        // 4080, so that some channels are clipped below 3072 and others are left open.
        rec->TonerClipInfo = {uint16_t(3000 + rng() % 1081), uint16_t(4080),
                              uint16_t(2000 + rng() % 2081), uint16_t(rng() % 4081)};
        // Bit 0x40 is the one Status looks at. It is drawn once per record, so one run of a test
        // sees a single setting.
        rec->ucp.mode = int16_t(rng() & 1 ? 0x41 : 0x01);
        for (int o = 0; o < 3; ++o) {
            rec->lpDitherGamma[o] = Gamma(o, 0);
            for (int row = 0; row < 4; ++row) rec->lpdt_CalOutputTABLE3[o][row] = Calib(o, row);
            // When the flag is false the pointers stay null from the zero-filled record, and
            // Status then answers 1 for every call.
            for (int row = 0; row < 3 && withAddDmax; ++row)
                rec->lpwAddDmaxTable[o][row] = AddDmax(o, row);
        }
        for (uint8_t &v : greyToK) v = uint8_t(rng());
        for (auto &row : rec->dt_CalOutputTABLE)
            for (uint8_t &v : row) v = uint8_t(rng());
        for (auto &object : rec->dt_CalOutputTABLE2)
            for (auto &row : object)
                for (uint8_t &v : row) v = uint8_t(rng());
        // All object types share the same tables, while their caches stay separate because each
        // LUTPARAM has its own.
        for (LUTPARAM &lut : rec->lutparam) {
            lut.lpLut1 = lut1.data();
            lut.lpLut2 = t == 1 ? static_cast<void *>(greyToK.data()) : lut2.data();
        }
    }
    // Toner clip, additional Dmax and dither gamma of types 6 and 7; intermediates C, M, Y, K.
    uint32_t Finish(std::array<uint32_t, 4> in, int object, uint32_t status) {
        const TONERCLIPINFO &clip = rec->TonerClipInfo;
        // Clipping comes first, so the total, the 3072 threshold and the calibration index all see
        // the limited values.
        const uint32_t ic = std::min<uint32_t>(in[0], clip.wTonerClipC),
                       im = std::min<uint32_t>(in[1], clip.wTonerClipM),
                       iy = std::min<uint32_t>(in[2], clip.wTonerClipY),
                       ik = std::min<uint32_t>(in[3], clip.wTonerClipK);
        const uint32_t total = ic + im + iy + ik;
        // Calibration is read at the clipped intermediates; the additions further down are indexed
        // by those intermediates too, not by the calibrated values.
        uint32_t vy = Calib(object, 0)[iy], vm = Calib(object, 1)[im], vc = Calib(object, 2)[ic],
                 vk = Calib(object, 3)[ik];
        // Status 1 never adds, and a status other than 1 and 2 always does. Status 2 needs a total
        // of at most 6127 and at least one of C, M and Y above 3072; exactly 3072 is not enough.
        bool add = true;
        if (status == 1) add = false;
        if (status == 2 && (total > 6127 || (ic <= 3072 && im <= 3072 && iy <= 3072))) add = false;
        if (add) {
            // 256 stands for the whole addition. Above a total of 4080 the ratio falls sharply:
            // 4081 gives 101 * 545 / 6129 = 8, and 8 >> 4 = 0, while 6127 gives 42 >> 4 = 2. It
            // never exceeds 6.
            uint32_t ratio = 256;
            if (total > 4080) ratio = (101 * std::min<uint32_t>(total - 3536, 6128) / 6129) >> 4;
            // The threshold is inclusive here, unlike in the status 2 test, so 3072 reads entry 0
            // and 4080 reads entry 1008. The modulus keeps the sum within 16 bits.
            if (iy >= 3072) vy = (vy + ratio * AddDmax(object, 0)[iy - 3072] / 256) % 65536;
            if (im >= 3072) vm = (vm + ratio * AddDmax(object, 1)[im - 3072] / 256) % 65536;
            if (ic >= 3072) vc = (vc + ratio * AddDmax(object, 2)[ic - 3072] / 256) % 65536;
        }
        // Calibrated values and additions can exceed the gamma row, so the index is held at 4080
        // at this last step.
        auto out = [&](int row, uint32_t v) {
            return Gamma(object, row)[std::min<uint32_t>(v, 4080)];
        };
        return Pack(out(2, vc), out(1, vm), out(0, vy), out(3, vk));
    }
    // A null in the first slot alone turns the additions off for all objects. With tables present,
    // keep gray asks for status 2 on every object, and the mode bit does so for object 0 only.
    uint32_t Status(int keepGray, int object) {
        if (rec->lpwAddDmaxTable[0][0] == nullptr) return 1;
        return keepGray == 1 || (object == 0 && (rec->ucp.mode & 0x40)) ? 2 : 1;
    }
    uint32_t Expected(uint32_t rgb, int keepGray, int object, int cad = 0) {
        // The fixed codes come before keep gray and before either node table, so a pure colour
        // gives the same result with the flag on or off.
        if (cad != 0 && Pure(rgb)) return CadExpected(cad, rgb, rec->dt_CalOutputTABLE2[object]);
        const int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
        if (type >= 6) {
            const auto in = Reference(keepGray == 1 ? lut2 : lut1, type, r, g, b);
            // Type 8 divides the calibrated value by 4 and keeps the low byte. It has no clip,
            // additions or gamma.
            if (type == 8)
                return Pack(
                    (Calib(object, 2)[in[0]] / 4) & 0xFF, (Calib(object, 1)[in[1]] / 4) & 0xFF,
                    (Calib(object, 0)[in[2]] / 4) & 0xFF, (Calib(object, 3)[in[3]] / 4) & 0xFF);
            return Finish(in, object, Status(keepGray, object));
        }
        // In type 1 keep gray changes only neutral colours, and other colours still use the first
        // table, because the second pointer leads to the grey table and not to nodes.
        std::array<uint32_t, 4> v;
        if (type == 1 && keepGray == 1 && r == g && g == b)
            v = {0, 0, 0, greyToK[255 - r]};
        else
            v = Reference(keepGray == 1 && type != 1 ? lut2 : lut1, type, r, g, b);
        // Types 1 and 2 index one calibration set, common to all objects, with 8-bit values; types
        // 3 to 5 index the rows of the object with values up to 4080.
        if (type <= 2) {
            auto &cal = rec->dt_CalOutputTABLE;
            return Pack(cal[2][v[0]], cal[1][v[1]], cal[0][v[2]], cal[3][v[3]]);
        }
        auto &cal = rec->dt_CalOutputTABLE2[object];
        return Pack(cal[2][v[0]], cal[1][v[1]], cal[0][v[2]], cal[3][v[3]]);
    }
};

template <class Rec>
void AgreeWithReference(const Kernels<Rec> &k, int type, uint32_t seed, bool withAddDmax = true) {
    std::mt19937 rng(seed);
    // The 16-bit tables stop at 0xFF00, which interpolates to 4080 exactly; higher nodes have a
    // test of their own.
    Loaded<Rec> s(type, rng, Sixteen(type) ? 0xFF00 : 0xFF, withAddDmax);
    // White reads the starting tag until (255, 254, 255) takes its slot; that case has its own test.
    for (int object = 0; object < 3; ++object)
        for (int keepGray = 0; keepGray < 2; ++keepGray)
            k.one(s.rec.get(), 0xFFFEFF, keepGray, object);
    // A small colour range beside the full one, so that runs, cache hits and greys occur.
    constexpr int kColours = 1'000'000;
    constexpr int kLine = 500;
    std::vector<uint8_t> src(kLine * 4), dst(kLine * 4);
    std::vector<uint32_t> rgbs(kLine);
    int failures = 0;
    // Both loops stop at five mismatches, so a broken kernel does not print up to a million lines.
    for (int done = 0; done < kColours && failures < 5; done += kLine) {
        const int keepGray = int(rng() & 1), object = int(rng() % 3), order = int(rng() % 3);
        const bool narrow = (rng() & 3) == 0;
        for (uint32_t &rgb : rgbs) {
            rgb = rng() & 0xFFFFFF;
            // The mask is 0x03 or, multiplied by 13, 0x27 in each channel. That leaves 64 or 4096
            // colours, few enough for repeats to hit the cache.
            if (narrow) rgb &= 0x030303 * (1 + (rng() & 1) * 0x0C);
            // One pixel in sixteen or so becomes neutral for the keep-gray path, and about as many
            // become pure for the CAD codes. Independent random channels would seldom give either.
            if ((rng() & 15) == 0) rgb = (rgb & 0xFF) * 0x010101;
            if ((rng() & 15) == 1) rgb = 0xFF * (rng() & 0x010101);
        }
        // Red sits at offset 0 for order 0 and at 2 otherwise, blue at the opposite end, and green
        // at 1 in all of them. Only order 1 has four bytes per pixel, and its spare byte is random
        // so that reading it would show.
        const int ri = order == 0 ? 0 : 2, step = order == 1 ? 4 : 3;
        for (int i = 0; i < kLine; ++i) {
            src[step * i + ri] = rgbs[i] & 0xFF;
            src[step * i + 1] = (rgbs[i] >> 8) & 0xFF;
            src[step * i + 2 - ri] = (rgbs[i] >> 16) & 0xFF;
            if (step == 4) src[step * i + 3] = uint8_t(rng());
        }
        // Blocks of 500 alternate between the line kernel and the one-value kernel on the same
        // record, so each meets cache entries the other has left.
        const bool asLine = (done / kLine) % 2 == 0;
        if (asLine) {
            // The line in a block of its own size, so that a read past its last pixel shows.
            std::vector<uint8_t> exact(src.begin(), src.begin() + step * kLine);
            k.line(s.rec.get(), exact.data(), dst.data(), kLine, order, keepGray, object);
        }
        for (int i = 0; i < kLine && failures < 5; ++i) {
            const uint32_t want = s.Expected(rgbs[i], keepGray, object, k.cad);
            uint32_t got;
            if (asLine) {
                // A line stores K, Y, M, C, the reverse of the packed value with C in its low
                // byte.
                got = Pack(dst[4 * i + 3], dst[4 * i + 2], dst[4 * i + 1], dst[4 * i]);
            } else {
                got = k.one(s.rec.get(), rgbs[i], keepGray, object);
            }
            if (got != want) {
                ++failures;
                ADD_FAILURE() << "type " << type << (asLine ? " line" : " colour") << " rgb "
                              << std::hex << rgbs[i] << " keep gray " << keepGray << " got " << got
                              << " want " << want;
            }
            // The primitive: same interpolation, no cache, no keep gray, caller's tables.
            if (i % 4 == 0 && type >= 6) {
                const uint8_t r = rgbs[i] & 0xFF, g = (rgbs[i] >> 8) & 0xFF, b = rgbs[i] >> 16;
                // The primitive takes its table as an argument, so the first table is the
                // reference here even when the kernel above ran with keep gray.
                const auto in = Reference(s.lut1, type, r, g, b);
                const int o = object;
                if (type == 8) {
                    uint32_t y, m, c, kk;
                    // The outputs come in the order Y, M, C, K and are not cut to a byte, unlike
                    // in the type 8 kernel.
                    ct_LUT8(s.lut1.data(), r, g, b, &y, &m, &c, &kk, s.Calib(o, 0), s.Calib(o, 1),
                            s.Calib(o, 2), s.Calib(o, 3));
                    EXPECT_EQ(std::vector<uint32_t>({c, m, y, kk}),
                              std::vector<uint32_t>(
                                  {s.Calib(o, 2)[in[0]] / 4u, s.Calib(o, 1)[in[1]] / 4u,
                                   s.Calib(o, 0)[in[2]] / 4u, s.Calib(o, 3)[in[3]] / 4u}));
                } else {
                    // The status is a plain argument of the primitive, so all three decisions are
                    // reached here, whereas the kernels produce only 1 and 2.
                    const uint32_t status = 1 + (rng() % 3);  // 3 stands for any other status
                    auto *prim = type == 6 ? ct_LUT6 : ct_LUT7;
                    EXPECT_EQ(prim(s.lut1.data(), r, g, b, s.Calib(o, 0), s.Calib(o, 1),
                                   s.Calib(o, 2), s.Calib(o, 3), status, s.AddDmax(o, 0),
                                   s.AddDmax(o, 1), s.AddDmax(o, 2), s.Gamma(o, 0), s.Gamma(o, 1),
                                   s.Gamma(o, 2), s.Gamma(o, 3), s.rec->TonerClipInfo),
                              s.Finish(in, o, status))
                        << std::hex << rgbs[i] << " status " << status;
                }
            } else if (i % 4 == 0) {
                auto *cal = s.rec->dt_CalOutputTABLE2[object];
                const uint8_t r = rgbs[i] & 0xFF, g = (rgbs[i] >> 8) & 0xFF, b = rgbs[i] >> 16;
                const auto v = Reference(s.lut1, type, r, g, b);
                // For types 1 and 2 the primitive returns the interpolated bytes without
                // calibration.
                uint32_t want = type <= 2
                                    ? Pack(v[0], v[1], v[2], v[3])
                                    : Pack(cal[2][v[0]], cal[1][v[1]], cal[0][v[2]], cal[3][v[3]]);
                // This overrides the interpolated value for pure colours when the primitive is one
                // of the CAD kinds.
                if (k.cad != 0 && Pure(rgbs[i])) want = CadExpected(k.cad, rgbs[i], cal);
                const uint32_t got = k.primitive ? k.primitive(s.lut1.data(), r, g, b, cal[0],
                                                               cal[1], cal[2], cal[3])
                                                 : Primitive(type, s.lut1.data(), r, g, b, nullptr);
                EXPECT_EQ(got, want) << std::hex << rgbs[i];
            }
        }
    }
}

// The seeds differ by type and by record version, so no two runs use the same tables.
TEST(ColourTableLut, EveryKernelAgreesWithTheReferenceOnRandomTables) {
    for (int type = 1; type <= 5; ++type) {
        SCOPED_TRACE(type);
        AgreeWithReference(kV1[type - 1], type, 100 + type);
        AgreeWithReference(kV2[type - 1], type, 200 + type);
    }
}

constexpr Kernels<CTPARAMEX> kV1Dmax[] = {{ct1C_LUT_Type6, ct1R_LUT_Type6},
                                          {ct1C_LUT_Type7, ct1R_LUT_Type7},
                                          {ct1C_LUT_Type8, ct1R_LUT_Type8}};
constexpr Kernels<CTPARAMEX2> kV2Dmax[] = {{ct1C_LUT_Type6_2, ct1R_LUT_Type6_2},
                                           {ct1C_LUT_Type7_2, ct1R_LUT_Type7_2},
                                           {ct1C_LUT_Type8_2, ct1R_LUT_Type8_2}};

// The third run has no additional tables, which forces status 1 even for calls with keep gray or
// the mode bit.
TEST(ColourTableLutDmax, EveryKernelAgreesWithTheReferenceOnRandomTables) {
    for (int type = 6; type <= 8; ++type) {
        SCOPED_TRACE(type);
        AgreeWithReference(kV1Dmax[type - 6], type, 500 + type);
        AgreeWithReference(kV2Dmax[type - 6], type, 600 + type);
        AgreeWithReference(kV1Dmax[type - 6], type, 700 + type, false);
    }
}

// Full nodes with the toner clip set the intermediates exactly; identity calibration and a gamma
// of the low byte make each output show the amount added.
TEST(ColourTableLutDmax, AdditionalDmaxDecisions) {
    // With every node at 255 each colour interpolates to 4080, so the clip values alone become the
    // intermediates and the colour passed in is irrelevant.
    std::vector<uint8_t> full(16 * 16 * 16 * 4, 255);
    std::vector<uint16_t> identity(CT_TABLE_ENTRIES), add[3];
    for (int i = 0; i < CT_TABLE_ENTRIES; ++i) identity[i] = uint16_t(i);
    for (int row = 0; row < 3; ++row) {
        add[row].resize(1009);
        // The rows hold 200 to 206, 210 to 216 and 220 to 226, and neighbouring entries differ, so
        // a wrong row or an index off by one changes the sum.
        for (int i = 0; i < 1009; ++i) add[row][i] = uint16_t(200 + 10 * row + (i % 7));
    }
    std::vector<uint8_t> lowByte(CT_TABLE_ENTRIES);
    for (int i = 0; i < CT_TABLE_ENTRIES; ++i) lowByte[i] = uint8_t(i);
    struct Case {
        const char *what;
        uint32_t status;
        uint16_t c, m, y, k;  // intermediates, through the clip
        uint32_t addC, addM, addY;
    };
    const auto a = [&](int row, int index) { return uint32_t(add[row][index]); };
    // The cases sit on both sides of each limit. In the one with total 6127 cyan gets 2 * 221 /
    // 256 = 1, while magenta at 3054 is below the threshold and gets nothing.
    const Case cases[] = {
        {"C at 3072", 2, 3072, 0, 0, 0, 0, 0, 0},
        {"C at 3073", 2, 3073, 0, 0, 0, a(2, 1), 0, 0},
        {"Y alone", 2, 0, 0, 3500, 0, 0, 0, a(0, 428)},
        {"M alone with K", 2, 0, 3100, 0, 900, 0, a(1, 28), 0},
        {"three dense channels", 2, 3073, 3073, 3073, 0, 0, 0, 0},
        {"total 4080", 2, 3073, 1007, 0, 0, a(2, 1), 0, 0},
        {"total 4081", 2, 3073, 1008, 0, 0, 0, 0, 0},
        {"total 6127", 2, 3073, 3054, 0, 0, 2 * a(2, 1) / 256, 0, 0},
        {"total 6128", 2, 3073, 3055, 0, 0, 0, 0, 0},
        {"K alone", 2, 0, 0, 0, 4080, 0, 0, 0},
        {"status 1", 1, 3073, 0, 0, 0, 0, 0, 0},
        {"other status at 3072", 3, 3072, 0, 0, 0, a(2, 0), 0, 0},
        {"other status, largest total", 3, 4080, 4080, 4080, 4080, 6 * a(2, 1008) / 256,
         6 * a(1, 1008) / 256, 6 * a(0, 1008) / 256},
        {"clip 0", 2, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const TONERCLIPINFO clip{c.y, c.m, c.c, c.k};
        const uint32_t got =
            ct_LUT7(full.data(), 128, 9, 200, identity.data(), identity.data(), identity.data(),
                    identity.data(), c.status, add[0].data(), add[1].data(), add[2].data(),
                    lowByte.data(), lowByte.data(), lowByte.data(), lowByte.data(), clip);
        // The same limit as at the gamma index, then the low byte. It matters for the largest
        // total, where 4080 plus an addition has to stay at 4080.
        const auto out = [](uint32_t v) { return std::min<uint32_t>(v, 4080) & 0xFF; };
        EXPECT_EQ(got, Pack(out(c.c + c.addC), out(c.m + c.addM), out(c.y + c.addY), out(c.k)))
            << c.what;
    }
}

TEST(ColourTableLutDmax, KernelsChooseTheStatusPerCall) {
    std::mt19937 rng(31);
    Loaded<CTPARAMEX2> s(7, rng, 0);
    // Both tables are filled alike, so keep gray influences the result through the status alone
    // and not through other nodes.
    std::fill(s.lut1.bytes().begin(), s.lut1.bytes().end(), 255);
    std::fill(s.lut2.bytes().begin(), s.lut2.bytes().end(), 255);
    for (int i = 0; i < CT_TABLE_ENTRIES; ++i) {
        for (int row = 0; row < 4; ++row)
            for (int o = 0; o < 3; ++o) {
                s.Calib(o, row)[i] = uint16_t(i);
                s.Gamma(o, row)[i] = uint8_t(i);
            }
    }
    s.rec->TonerClipInfo = {0, 0, 3073, 0};  // C alone at 3073
    // 3073 & 0xFF = 1, so the plain result has cyan 1 and the other toners 0.
    const uint32_t plain = Pack(3073 & 0xFF, 0, 0, 0);
    struct Case {
        bool tables, cadBit;
        int keepGray, object;
        bool adds;
    };
    // Additions need the tables, together with either keep gray on any object or the mode bit on
    // object 0. The last two cases turn keep gray on without tables and expect no addition.
    const Case cases[] = {{true, false, 0, 0, false}, {true, true, 0, 0, true},
                          {true, true, 0, 1, false},  {true, true, 0, 2, false},
                          {true, false, 1, 1, true},  {true, false, 1, 2, true},
                          {false, true, 1, 0, false}, {false, false, 1, 2, false}};
    uint32_t colour = 1;
    for (const Case &c : cases) {
        s.rec->ucp.mode = int16_t(c.cadBit ? 0x41 : 0x01);
        for (int o = 0; o < 3; ++o)
            for (int row = 0; row < 3; ++row)
                s.rec->lpwAddDmaxTable[o][row] = c.tables ? s.AddDmax(o, row) : nullptr;
        // The total is 3073, not above 4080, so entry 1 of the object's cyan row is added in full.
        const uint32_t added = Pack((3073 + s.AddDmax(c.object, 2)[1]) & 0xFF, 0, 0, 0);
        // A new colour each time, so that no cached result hides the decision.
        EXPECT_EQ(ct1C_LUT_Type7_2(s.rec.get(), colour++, c.keepGray, c.object),
                  c.adds ? added : plain)
            << c.tables << c.cadBit << c.keepGray << c.object;
    }
}

TEST(ColourTableLutDmax, FullScaleNodesAndCacheTags) {
    std::mt19937 rng(37);
    // Sized for the 32-node grid of type 6. Types 7 and 8 use the 16-node part of it, which is
    // uniform as well.
    std::vector<uint8_t> full(32 * 32 * 32 * 4, 255);
    std::vector<uint16_t> identity(CT_TABLE_ENTRIES), add(1009, 0);
    std::vector<uint8_t> gamma(CT_TABLE_ENTRIES, 0);
    for (int i = 0; i < CT_TABLE_ENTRIES; ++i) identity[i] = uint16_t(i);
    // Every other gamma entry is 0, so 0xA5 in all four bytes proves that each channel reached
    // index 4080 exactly.
    gamma[4080] = 0xA5;
    const TONERCLIPINFO open{4080, 4080, 4080, 4080};
    for (auto *prim : {ct_LUT6, ct_LUT7})
        EXPECT_EQ(prim(full.data(), 99, 250, 3, identity.data(), identity.data(), identity.data(),
                       identity.data(), 1, add.data(), add.data(), add.data(), gamma.data(),
                       gamma.data(), gamma.data(), gamma.data(), open),
                  0xA5A5A5A5u);
    uint32_t y, m, c, k;
    ct_LUT8(full.data(), 99, 250, 3, &y, &m, &c, &k, identity.data(), identity.data(),
            identity.data(), identity.data());
    // Full nodes give type 8 an intermediate of 1020, not 4080, and the division by 4 brings that
    // to 255.
    EXPECT_EQ(std::vector<uint32_t>({c, m, y, k}), std::vector<uint32_t>(4, 1020 / 4));
    // Type 8 keeps calibrated values past 8 bits in the primitive only.
    std::vector<uint16_t> high(CT_TABLE_ENTRIES, 0x1234);
    ct_LUT8(full.data(), 1, 2, 3, &y, &m, &c, &k, high.data(), high.data(), high.data(),
            high.data());
    // 0x1234 / 4 = 1165, which does not fit in a byte and is returned whole.
    EXPECT_EQ(y, 0x1234u / 4);

    // Type 6 intermediates are even: with the identity gamma only even outputs appear.
    Loaded<CTPARAMEX> six(6, rng, 0xFF);
    for (int o = 0; o < 3; ++o)
        for (int row = 0; row < 4; ++row)
            for (int i = 0; i < CT_TABLE_ENTRIES; ++i)
                six.Calib(o, row)[i] = uint16_t(i), six.Gamma(o, row)[i] = uint8_t(i);
    six.rec->TonerClipInfo = open;
    // Object 1 without keep gray has status 1, so no addition can make a value odd, and the open
    // clip limit of 4080 is even too.
    for (int i = 0; i < 2000; ++i)
        EXPECT_EQ(ct1C_LUT_Type6(six.rec.get(), rng() & 0xFFFFFF, 0, 1) & 0x01010101u, 0u);

    // The high byte of the colour: part of the tag for types 6 and 7, ignored by type 8.
    for (int type : {6, 7, 8}) {
        Loaded<CTPARAMEX> s(type, rng, 0xFF);
        auto one = type == 6 ? ct1C_LUT_Type6 : type == 7 ? ct1C_LUT_Type7 : ct1C_LUT_Type8;
        const uint32_t rgb = 0x203040, tagged = 0x7F203040;
        const uint32_t want = s.Expected(rgb, 0, 1);
        EXPECT_EQ(one(s.rec.get(), rgb, 0, 1), want);
        EXPECT_EQ(one(s.rec.get(), tagged, 0, 1), want);
        // The slot is 2 * B + R + G / 2, here 64 + 64 + 24 = 152. The high byte takes no part, so
        // both calls land in the same slot and the second one decides the tag.
        const uint32_t slot = 2 * 0x20 + 0x40 + 0x30 / 2;
        EXPECT_EQ(s.rec->lutparam[1].dt_ColorCache[0][slot].dwcolor, type == 8 ? rgb : tagged)
            << type;
        // A fresh record still reads white from the starting tag.
        EXPECT_EQ(one(s.rec.get(), 0xFFFFFF, 1, 2), 0u);
    }
}

// The type is 3 + i % 3, since the arrays list types 3, 4 and 5 for kind 1 and then again for kind
// 2.
TEST(ColourTableLutCad, EveryKernelAgreesWithTheReferenceOnRandomTables) {
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        AgreeWithReference(kCadV1[i], 3 + i % 3, 300 + i);
        AgreeWithReference(kCadV2[i], 3 + i % 3, 400 + i);
    }
}

// Tables whose node value is a linear function of its grid position return the input itself,
// which shows the grid scaling and the node weights directly.
TEST(ColourTableLut, LinearTablesReproduceTheGridScaling) {
    std::mt19937 rng(7);
    Nodes grid16(2, rng, 0), grid32(4, rng, 0);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const size_t n = 4 * (x + 16 * y + 256 * z);
                // Node x holds 17 * x, its own position on the scale of inputs. Input 37 lies 3/17
                // of the way from node 2 to node 3 and returns (14 * 34 + 3 * 51) / 17 = 37.
                grid16.bytes()[n] = uint8_t(17 * x);
                grid16.bytes()[n + 1] = uint8_t(17 * y);
                grid16.bytes()[n + 2] = uint8_t(17 * z);
            }
    for (int z = 0; z < 32; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const size_t n = 4 * (x + 32 * y + 1024 * z);
                grid32.words()[n + 2] = uint16_t(2048 * x);  // C
                grid32.words()[n + 3] = uint16_t(2048 * y);  // M
                grid32.words()[n] = uint16_t(2048 * z);      // Y
            }
    uint8_t identity[4][CT_TABLE_ENTRIES];
    // Rounding division by 16 undoes the 12-bit scaling of the calibration index, so each output
    // reads directly as a value of the grid scale.
    for (auto &row : identity)
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i) row[i] = uint8_t((i + 8) / 16);
    struct Case {
        uint8_t in;
        uint8_t on16;  // value back from the 16-node grid
        uint8_t on32;  // scaled value back from the 32-node grid
    };
    // The 32-node grid first scales the input to 0..248 and drops the remainder: 37 * 248 / 255
    // gives 35, and 1 gives 0.
    const Case cases[] = {{0, 0, 0},    {1, 1, 0},       {17, 17, 16},    {18, 18, 17},
                          {37, 37, 35}, {128, 128, 124}, {254, 254, 247}, {255, 255, 248}};
    for (const Case &c : cases) {
        // All pairs of red and green are tried with blue held at full, so the order of the two
        // fractions varies as well as their size.
        for (const Case &d : cases) {
            EXPECT_EQ(ct_LUT2(grid16.data(), c.in, d.in, 255), Pack(c.on16, d.on16, 255, 0));
            EXPECT_EQ(ct_LUT4(grid32.data(), c.in, d.in, 255, identity[0], identity[1], identity[2],
                              identity[3]),
                      Pack(c.on32, d.on32, 248, 0))
                << int(c.in) << "," << int(d.in);
        }
    }
}

TEST(ColourTableLut, NodeWeightsOfExactAndOffGridColours) {
    std::mt19937 rng(9);
    Nodes nodes(2, rng, 0);
    auto node = [&](int x, int y, int z) { return &nodes.bytes()[4 * (x + 16 * y + 256 * z)]; };
    // Exact node values return the node itself.
    node(2, 5, 15)[0] = 200;
    node(2, 5, 15)[3] = 13;
    // 34, 85 and 255 are 17 times 2, 5 and 15, so all fractions are 0 and the whole weight rests
    // on one node. Node 15 has no upper neighbour and must not need one.
    EXPECT_EQ(ct_LUT2(nodes.data(), 34, 85, 255), Pack(200, 0, 0, 13));
    // (18, 35, 52): weight 16 on node (1, 2, 3) and 1 on node (2, 3, 4).
    node(1, 2, 3)[1] = 17;
    // Equal fractions of 1 leave only the two ends of the diagonal with any weight, so magenta is
    // (16 * 17 + 170) / 17 = 26.
    node(2, 3, 4)[1] = 170;
    node(2, 2, 3)[1] = 255;  // nodes of the other tetrahedra take no weight
    node(1, 3, 4)[1] = 255;
    EXPECT_EQ(ct_LUT2(nodes.data(), 18, 35, 52), Pack(0, (16 * 17 + 170) / 17, 0, 0));
}

TEST(ColourTableLut, CalibrationIndexesStayInsideTheRow) {
    std::mt19937 rng(11);
    uint8_t cal[4][CT_TABLE_ENTRIES] = {};
    // Only the last entry is non-zero and it differs per row, so the result shows both the index
    // and which row each toner used.
    for (int row = 0; row < 4; ++row) cal[row][4080] = uint8_t(0xA0 + row);
    const uint8_t y = 0xA0, m = 0xA1, c = 0xA2, k = 0xA3;
    struct Case {
        int type;
        uint32_t node;  // every channel of every node
    };
    // Full-scale nodes meet the last entry exactly; larger 16-bit nodes are held there.
    const Case cases[] = {{3, 0xFF00}, {4, 0xFF00}, {5, 0xFF}, {3, 0xFFFF}, {4, 0xFFFF}};
    // The weights always sum to the same total, so uniform nodes give one index for any colour.
    // For type 3, 0xFF00 gives exactly 4080, while 0xFFFF would give 4095 and has to be held.
    for (const Case &t : cases) {
        Nodes nodes(t.type, rng, 0);
        if (Sixteen(t.type))
            std::fill(nodes.words().begin(), nodes.words().end(), uint16_t(t.node));
        else
            std::fill(nodes.bytes().begin(), nodes.bytes().end(), uint8_t(t.node));
        for (uint8_t v : {0, 18, 200, 255})
            EXPECT_EQ(Primitive(t.type, nodes.data(), v, uint8_t(255 - v), 77, cal),
                      Pack(c, m, y, k))
                << t.type << " " << std::hex << t.node;
    }
}

TEST(ColourTableLut, TheCacheKeepsTheLastColourOfEachSlot) {
    std::mt19937 rng(13);
    for (int type = 1; type <= 5; ++type) {
        SCOPED_TRACE(type);
        Loaded<CTPARAMEX> s(type, rng, Sixteen(type) ? 0xFF00 : 0xFF);
        auto one = kV1[type - 1].one;
        // A fresh record reads white from the starting tag, until its slot is reused.
        EXPECT_EQ(one(s.rec.get(), 0xFFFFFF, 0, 1), 0u);
        // Each keep-gray row has tags of its own, and both still hold the starting white with zero
        // toners.
        EXPECT_EQ(one(s.rec.get(), 0xFFFFFF, 1, 1), 0u);
        // (255, 254, 255) maps to 510 + 255 + 127 = 892, the slot of white, and so replaces the
        // starting tag for this object and keep-gray row.
        EXPECT_EQ(one(s.rec.get(), 0xFFFEFF, 0, 1), s.Expected(0xFFFEFF, 0, 1));
        EXPECT_EQ(one(s.rec.get(), 0xFFFFFF, 0, 1), s.Expected(0xFFFFFF, 0, 1));
        EXPECT_EQ(one(s.rec.get(), 0xFFFFFF, 1, 1), 0u);  // other keep-gray row
        EXPECT_EQ(one(s.rec.get(), 0xFFFFFF, 0, 2), 0u);  // other object type
        // (10, 20, 30) and (12, 16, 30) share slot 80 and are each right when they alternate.
        const uint32_t a = 10 | 20 << 8 | 30 << 16, b = 12 | 16 << 8 | 30 << 16;
        // Each colour evicts the other, so every call here has to convert again and rewrite the
        // tag. Afterwards the slot holds b, which the checks below build on.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(one(s.rec.get(), a, 0, 0), s.Expected(a, 0, 0));
            EXPECT_EQ(s.rec->lutparam[0].dt_ColorCache[0][80].dwcolor, a);
            EXPECT_EQ(one(s.rec.get(), b, 0, 0), s.Expected(b, 0, 0));
            EXPECT_EQ(s.rec->lutparam[0].dt_ColorCache[0][80].dwcolor, b);
        }
        // A hit returns the stored bytes without converting again; the line kernel shares them.
        colcache_t &slot = s.rec->lutparam[0].dt_ColorCache[0][80];
        // These values are planted by hand and differ from what the tables would give, so getting
        // them back proves that the slot was used.
        slot.c = 1, slot.m = 2, slot.y = 3, slot.k = 4;
        EXPECT_EQ(one(s.rec.get(), b, 0, 0), Pack(1, 2, 3, 4));
        uint8_t src[3] = {12, 16, 30}, dst[4];
        kV1[type - 1].line(s.rec.get(), src, dst, 1, 0, 0, 0);
        // The line kernel finds the same slot from R, G, B bytes and writes the planted toners in
        // the order K, Y, M, C.
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
    }
}

TEST(ColourTableLut, TypeOneKeepGrayTakesBlackFromTheGreyTable) {
    std::mt19937 rng(17);
    Loaded<CTPARAMEX2> s(1, rng, 0xFF);
    auto &cal = s.rec->dt_CalOutputTABLE;
    // Evicts the starting white tag from both keep-gray rows; otherwise grey 255 below would
    // return the zeros stored with it.
    for (int keepGray : {0, 1}) ct1C_LUT_Type1_2(s.rec.get(), 0xFFFEFF, keepGray, 0);
    for (int grey : {0, 1, 128, 254, 255}) {
        const uint32_t rgb = uint32_t(grey) * 0x010101;
        // The other three toners are 0 before calibration, so they come out as entry 0 of their
        // rows, which is random here and need not be 0. Black for grey 0 is taken from
        // greyToK[255].
        EXPECT_EQ(ct1C_LUT_Type1_2(s.rec.get(), rgb, 1, 0),
                  Pack(cal[2][0], cal[1][0], cal[0][0], cal[3][s.greyToK[255 - grey]]));
        const auto v = Reference(s.lut1, 1, grey, grey, grey);
        EXPECT_EQ(ct1C_LUT_Type1_2(s.rec.get(), rgb, 0, 0),
                  Pack(cal[2][v[0]], cal[1][v[1]], cal[0][v[2]], cal[3][v[3]]));
    }
}

TEST(ColourTableLut, LineLayoutsAndEmptyRuns) {
    std::mt19937 rng(19);
    Loaded<CTPARAMEX> s(3, rng, 0xFF00);
    const uint32_t rgb = 40 | 150 << 8 | 220 << 16;
    const uint32_t want = s.Expected(rgb, 0, 0);
    const std::vector<uint8_t> kyc = {uint8_t(want >> 24), uint8_t(want >> 16), uint8_t(want >> 8),
                                      uint8_t(want)};
    struct Case {
        int order;
        std::vector<uint8_t> src;
    };
    // Orders 7 and -1 get the bytes of order 2, so a number outside the known ones, negative
    // included, means B, G, R.
    const Case cases[] = {{0, {40, 150, 220, 40, 150, 220}},
                          {1, {220, 150, 40, 0xEE, 220, 150, 40, 0x11}},
                          {2, {220, 150, 40, 220, 150, 40}},
                          {7, {220, 150, 40, 220, 150, 40}},
                          {-1, {220, 150, 40, 220, 150, 40}}};
    for (const Case &c : cases) {
        std::vector<uint8_t> src = c.src, dst(12, 0x5A);
        // Two pixels fill 8 of the 12 bytes, and the remaining four must keep 0x5A.
        ct1R_LUT_Type3(s.rec.get(), src.data(), dst.data(), 2, c.order, 0, 0);
        std::vector<uint8_t> expect = kyc;
        expect.insert(expect.end(), kyc.begin(), kyc.end());
        expect.insert(expect.end(), 4, 0x5A);
        EXPECT_EQ(dst, expect) << c.order;
    }
    std::vector<uint8_t> src(8, 1), dst(8, 0x5A);
    // Zero and negative counts must return without writing, which matters for a loop that counted
    // down to zero.
    for (int count : {0, -3}) ct1R_LUT_Type3(s.rec.get(), src.data(), dst.data(), count, 0, 0, 0);
    EXPECT_EQ(dst, std::vector<uint8_t>(8, 0x5A));
}

TEST(ColourTableLutCad, PureColoursTakeTheirFixedCodes) {
    struct Case {
        uint32_t rgb;
        Toners kind1, kind2;
    };
    // The packed colours have red in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
    const Case cases[] = {{0x000000, {0, 0, 0, 255}, {0, 0, 0, 255}},
                          {0x0000FF, {0, 255, 204, 0}, {0, 255, 179, 0}},
                          {0x00FF00, {255, 0, 204, 0}, {255, 0, 179, 0}},
                          {0x00FFFF, {0, 0, 255, 0}, {0, 0, 255, 0}},
                          {0xFF0000, {255, 204, 0, 0}, {255, 179, 0, 0}},
                          {0xFF00FF, {0, 255, 0, 0}, {0, 255, 0, 0}},
                          {0xFFFF00, {255, 0, 0, 0}, {255, 0, 0, 0}},
                          {0xFFFFFF, {0, 0, 0, 0}, {0, 0, 0, 0}}};
    uint8_t identity[4][CT_TABLE_ENTRIES], shuffled[4][CT_TABLE_ENTRIES];
    std::mt19937 rng(23);
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i) {
            // The identity row returns the toner itself: 204 is read at index 3264, and (3264 + 8)
            // / 16 = 204.
            identity[row][i] = uint8_t((i + 8) / 16);
            shuffled[row][i] = uint8_t(rng());
        }
    for (const Case &c : cases) {
        const uint8_t r = c.rgb & 0xFF, g = (c.rgb >> 8) & 0xFF, b = c.rgb >> 16;
        EXPECT_EQ(IsCADRGB(r, g, b), 1);
        EXPECT_EQ(ct_CAD(r, g, b, identity[0], identity[1], identity[2], identity[3]),
                  Pack(c.kind1.c, c.kind1.m, c.kind1.y, c.kind1.k));
        EXPECT_EQ(ct_CAD_Type2(r, g, b, identity[0], identity[1], identity[2], identity[3]),
                  Pack(c.kind2.c, c.kind2.m, c.kind2.y, c.kind2.k));
        // Under any calibration each toner is read at 16 times its value.
        auto at = [&](const Toners &t) {
            return Pack(shuffled[2][16 * t.c], shuffled[1][16 * t.m], shuffled[0][16 * t.y],
                        shuffled[3][16 * t.k]);
        };
        EXPECT_EQ(ct_CAD(r, g, b, shuffled[0], shuffled[1], shuffled[2], shuffled[3]), at(c.kind1));
        EXPECT_EQ(ct_CAD_Type2(r, g, b, shuffled[0], shuffled[1], shuffled[2], shuffled[3]),
                  at(c.kind2));
    }
    // Each colour misses purity in one channel only, by as little as 1, so every channel has to be
    // compared with both 0 and 255.
    for (uint32_t rgb : {0xFFFEFFu, 0x000001u, 0x800000u, 0x00FE00u})
        EXPECT_EQ(IsCADRGB(rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16), 0) << std::hex << rgb;
}

TEST(ColourTableLutCad, KernelsCacheFixedCodesPerKeepGrayRow) {
    std::mt19937 rng(29);
    for (const auto &k : kCadV1) {
        // Built for type 3 and replaced just below when the kernel is of type 4 or 5, as the
        // tables must have that type's size and node width.
        Loaded<CTPARAMEX> s(3, rng, 0xFF00);
        // The assignment moves the new record in, and its pointers stay valid because the vectors'
        // buffers move along with it.
        if (k.one == ct1C_LUT_Type4_CAD || k.one == ct1C_LUT_Type4_CAD_Type2)
            s = Loaded<CTPARAMEX>(4, rng, 0xFF00);
        if (k.one == ct1C_LUT_Type5_CAD || k.one == ct1C_LUT_Type5_CAD_Type2)
            s = Loaded<CTPARAMEX>(5, rng, 0xFF);
        // Fresh white reads the starting tag; once its slot is reused it takes the fixed code.
        EXPECT_EQ(k.one(s.rec.get(), 0xFFFFFF, 0, 0), 0u);
        EXPECT_EQ(k.one(s.rec.get(), 0xFFFEFF, 0, 0), s.Expected(0xFFFEFF, 0, 0));
        auto &cal = s.rec->dt_CalOutputTABLE2[0];
        // The code of white is 0 for all toners, but it still goes through calibration, so the
        // result is entry 0 of each row and not the zeros read before.
        EXPECT_EQ(k.one(s.rec.get(), 0xFFFFFF, 0, 0),
                  Pack(cal[2][0], cal[1][0], cal[0][0], cal[3][0]));
        // Black: the same code in both keep-gray rows, each row holding its own entry.
        const uint32_t black = Pack(cal[2][0], cal[1][0], cal[0][0], cal[3][4080]);
        // Black has toner K = 255 and so reads row 3 at 16 * 255 = 4080.
        EXPECT_EQ(k.one(s.rec.get(), 0, 0, 0), black);
        EXPECT_EQ(k.one(s.rec.get(), 0, 1, 0), black);
        // Black maps to slot 0. The starting tag there was white, so a 0 in both rows shows that
        // the two calls each stored an entry.
        EXPECT_EQ(s.rec->lutparam[0].dt_ColorCache[0][0].dwcolor, 0u);
        EXPECT_EQ(s.rec->lutparam[0].dt_ColorCache[1][0].dwcolor, 0u);
        // Near-pure colours go through the table.
        EXPECT_EQ(k.one(s.rec.get(), 0x000001, 1, 0), s.Expected(0x000001, 1, 0));
    }
}

}  // namespace
