// Grey-to-black and RGB-to-grey converters against the weightings, tables and depths they read.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "colour/CMLIB32/ctconv.h"
#include "tests/colour/CMLIB32/ctconv_fixture.h"

namespace {

using zv::test::StartedRecord;

// Feeds the same pixels to a converter's one-value form and to its line form, and compares both
// with literals or with values the test works out from tables it has just put in the record. Grey
// lines go through LineOf, which surrounds the pixels with skips and a sentinel so that a
// misplaced write shows. Records come from StartedRecord, zero-filled apart from identity rows,
// cache tags and an output depth of 10 bits, so a table pointer is null until a test sets it.
// Several tests change one record step by step, so the order of their checks matters.
uint32_t Pack(uint8_t r, uint8_t g, uint8_t b) {
    return r | g << 8 | b << 16;
}

// The expected blacks are literals rather than a second copy of the weighting formula. With the
// first weighting pure red gives 179, that is 255 minus a grey of 76, while neutral colours give
// the same black under all three weightings.
TEST(RgbToGrey, EachWeightingGivesTheKnownBlackInEveryLineOrder) {
    const struct {
        uint8_t r, g, b;
        uint8_t tems, srgb, pcl;
    } cases[] = {
        {255, 0, 0, 179, 202, 176},     {0, 255, 0, 105, 72, 112}, {0, 0, 255, 227, 238, 224},
        {128, 128, 128, 127, 127, 127}, {255, 255, 255, 0, 0, 0},  {0, 0, 0, 255, 255, 255},
    };
    using One = uint8_t (*)(uint32_t);
    using Line = void (*)(CTPARAMEX *, uint8_t *, uint8_t *, int, int, int);
    using Line2 = void (*)(CTPARAMEX2 *, uint8_t *, uint8_t *, int, int, int);
    // The rows stand in the same order as the tems, srgb and pcl columns of the cases, because the
    // loop index w picks both the functions and the expected value.
    const struct {
        One one;
        Line line;
        Line2 line2;
    } forms[] = {{gt1C_NTSC_TEMS, gt1R_NTSC_TEMS, gt1R_NTSC_TEMS_2},
                 {gt1C_sRGB, gt1R_sRGB, gt1R_sRGB_2},
                 {gt1C_NTSC_PCL, gt1R_NTSC_PCL, gt1R_NTSC_PCL_2}};
    const int n = std::size(cases);
    // The three orders: R, G, B; B, G, R and a spare byte; B, G, R.
    std::vector<uint8_t> rgb, bgrx, bgr;
    // The same colours are laid out three times, so pixel i has one expected value whatever the
    // order. The spare byte is 0xA5 rather than zero, so a converter that mixed it into the grey
    // would show.
    for (const auto &c : cases) {
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
        bgrx.insert(bgrx.end(), {c.b, c.g, c.r, 0xA5});
        bgr.insert(bgr.end(), {c.b, c.g, c.r});
    }
    for (int w = 0; w < 3; ++w) {
        // Order 7 is fed the B, G, R bytes too: a value other than 0 and 1 has to be read the way
        // 2 is.
        for (int order : {0, 1, 2, 7}) {
            std::vector<uint8_t> source = order == 0 ? rgb : order == 1 ? bgrx : bgr;
            // One element more than the line holds keeps 0xEE, which reveals a write at index n.
            std::vector<uint8_t> out(n + 1, 0xEE), out2(n + 1, 0xEE);
            // The record is null, so these line forms must work from the pixels alone. The last
            // argument is 1 here and 0 in the call below, and the expected values are the same for
            // both.
            forms[w].line(nullptr, source.data(), out.data(), n, order, 1);
            forms[w].line2(nullptr, source.data(), out2.data(), n, order, 0);
            for (int i = 0; i < n; ++i) {
                const uint8_t want[] = {cases[i].tems, cases[i].srgb, cases[i].pcl};
                SCOPED_TRACE(testing::Message()
                             << "weighting " << w << " order " << order << " pixel " << i);
                EXPECT_EQ(out[i], want[w]);
                EXPECT_EQ(out2[i], want[w]);
                // Bits above B count for nothing.
                const uint32_t packed = Pack(cases[i].r, cases[i].g, cases[i].b);
                EXPECT_EQ(forms[w].one(packed), want[w]);
                EXPECT_EQ(forms[w].one(packed | 0xFF000000u), want[w]);
            }
            EXPECT_EQ(out[n], 0xEE) << "wrote past the line";
        }
    }
}

// Runs a line form with two skipped pixels on the left and one on the right and returns the
// values converted from the middle, after checking the zeros around them.
template <class Out, class Rec, class Fn>
std::vector<uint32_t> LineOf(Fn fn, Rec *rec, const std::vector<uint8_t> &greys, int object) {
    // The two leading 0x55 bytes belong to the left skip, so the converter has to step over them
    // in the source as well. The source ends with the last grey, which leaves nothing to read for
    // the right skip.
    std::vector<uint8_t> source(2 + greys.size(), 0x55);
    std::copy(greys.begin(), greys.end(), source.begin() + 2);
    const int middle = static_cast<int>(greys.size());
    // The length is two skipped, the middle, one skipped and one sentinel. Out(0xABCD) narrows to
    // 0xCD for byte output, so the sentinel is non-zero in both widths and cannot pass for a
    // cleared pixel.
    std::vector<Out> out(middle + 4, Out(0xABCD));
    EXPECT_EQ(fn(rec, source.data(), out.data(), 2, middle, 1, object), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2 + middle], 0);
    EXPECT_EQ(out[3 + middle], Out(0xABCD)) << "wrote past the right skip";
    // The values widen to 32 bits, so callers compare 8-bit and 16-bit lines with the same
    // expectations. The braces select the iterator-range constructor, since iterators do not
    // convert to uint32_t.
    return {out.begin() + 2, out.begin() + 2 + middle};
}

// Both ends of the range with their neighbours, and two values between, so an off-by-one in the
// complement or in a table index shows at the borders.
const std::vector<uint8_t> kGreys = {0, 1, 77, 128, 254, 255};

TEST(GreyToBlack, ComplementWithAndWithoutTonerSaveGamma) {
    auto rec = StartedRecord<CTPARAMEX>();
    auto rec2 = StartedRecord<CTPARAMEX2>();
    std::array<uint8_t, 256> gamma{};
    // The largest entry is 255 * 3 / 4 + 5 = 196, so nothing wraps, and entry 0 is 5, so a skipped
    // gamma is visible even for white.
    for (int i = 0; i < 256; ++i) gamma[i] = static_cast<uint8_t>(i * 3 / 4 + 5);
    for (uint8_t *g : {static_cast<uint8_t *>(nullptr), gamma.data()}) {
        // Only slot 1 receives the gamma, and the loop leaves it set. The checks after the loop
        // depend on that.
        rec->monoTonerSaveGamma[1].lpMonoTonerSaveGamma = g;
        rec2->monoTonerSaveGamma[1].lpMonoTonerSaveGamma = g;
        const auto line = LineOf<uint8_t>(gtok1R_NOT, rec.get(), kGreys, 1);
        const auto line2 = LineOf<uint8_t>(gtok1R_NOT_2, rec2.get(), kGreys, 1);
        for (size_t i = 0; i < kGreys.size(); ++i) {
            // The gamma is indexed by the complement, not by the grey: grey 77 reads entry 178,
            // which holds 178 * 3 / 4 + 5 = 138.
            const uint32_t c = 255 - kGreys[i];
            const uint32_t want = g ? g[c] : c;
            // The bits of 0x1200 lie above the grey byte and must not reach the complement or the
            // gamma index.
            EXPECT_EQ(gtok1C_NOT(rec.get(), kGreys[i] | 0x1200, 1), want);
            EXPECT_EQ(gtok1C_NOT_2(rec2.get(), kGreys[i], 1), want);
            EXPECT_EQ(line[i], want);
            EXPECT_EQ(line2[i], want);
        }
    }
    // Object 0 still has a null gamma while slot 1 holds one, so a plain complement here shows
    // that the gamma is chosen by object.
    EXPECT_EQ(gtok1C_NOT(rec.get(), 255, 0), 0u);
    EXPECT_EQ(gtok1C_NOT(rec.get(), 0, 0), 255u);
}

// Lines of every length around the vector widths, mostly white with grey runs (a text line), and
// one in place: each pixel is its plain complement, or the gamma of it.
TEST(GreyToBlack, LongLinesEqualThePlainComplementPixelByPixel) {
    auto rec = StartedRecord<CTPARAMEX>();
    std::array<uint8_t, 256> gamma{};
    // This gamma falls as its index rises and sends complement 0 to 255. A shortcut that wrote 0
    // for white pixels without applying the gamma would therefore fail.
    for (int i = 0; i < 256; ++i) gamma[i] = static_cast<uint8_t>(255 - i / 2);
    for (uint8_t *g : {static_cast<uint8_t *>(nullptr), gamma.data()}) {
        rec->monoTonerSaveGamma[1].lpMonoTonerSaveGamma = g;
        // Lengths just below, at and just above 16, 32 and 64 exercise the change from whole
        // blocks to a remainder, and 1 leaves only a remainder.
        for (int length : {1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 257, 1000}) {
            std::vector<uint8_t> greys(size_t(length), 255);
            for (int x = 0; x < length; ++x)
                if (x % 37 < 5 || x % 64 == 63) greys[size_t(x)] = uint8_t(x * 29);
            const auto line = LineOf<uint8_t>(gtok1R_NOT, rec.get(), greys, 1);
            std::vector<uint8_t> inPlace = greys;
            // Both skips are 0, so source and destination coincide pixel for pixel and no pixel is
            // overwritten before it is read. The comparison below uses the untouched copy in
            // greys.
            EXPECT_EQ(gtok1R_NOT(rec.get(), inPlace.data(), inPlace.data(), 0, length, 0, 1), 1);
            for (int x = 0; x < length; ++x) {
                const uint32_t c = 255 - greys[size_t(x)];
                const uint32_t want = g ? g[c] : c;
                ASSERT_EQ(line[size_t(x)], want) << "length " << length << " pixel " << x;
                ASSERT_EQ(inPlace[size_t(x)], want) << "in place, length " << length;
            }
        }
    }
}

// Without a table the complement is widened to 12 bits by a shift of 4 and then rescaled to the
// output depth; with one, the widened value is the index. Grey 128 at 10 bits gives 127 << 4 =
// 2032, then 2032 >> 2 = 508.
TEST(GreyToBlack, HighPrecisionComplementScalesOrReadsTheBlackTable) {
    auto rec = StartedRecord<CTPARAMEX>();
    std::vector<uint16_t> table(CT_TABLE_ENTRIES);
    for (int i = 0; i < CT_TABLE_ENTRIES; ++i) table[i] = static_cast<uint16_t>(i * 5 + 1);
    // The zeros would turn any result into 0 if the gamma were applied, so the non-zero
    // expectations below prove that it is not.
    std::array<uint8_t, 256> gamma{};  // never applied in high precision
    rec->monoTonerSaveGamma[2].lpMonoTonerSaveGamma = gamma.data();
    const struct {
        int32_t bits;
        bool table;
        uint8_t grey;
        uint32_t want;
    } cases[] = {
        {10, false, 0, 1020},
        {14, false, 0, 16320},
        {12, false, 0, 4080},
        {10, false, 255, 0},
        {10, false, 128, (127 << 4) >> 2},
        {10, true, 0, 4080 * 5 + 1},
        {16, true, 200, (55 << 4) * 5 + 1},
    };
    // Depth and table pointer are both written in every round, so no case inherits the one before.
    // The last case sets 16 bits beside a table and expects the table entry 880 * 5 + 1 = 4401
    // unscaled.
    for (const auto &c : cases) {
        rec->dwOutBitCount[2] = c.bits;
        rec->lpdt_CalOutputTABLE3[2][3] = c.table ? table.data() : nullptr;
        EXPECT_EQ(gtok1C_NOT_HQ(rec.get(), c.grey, 2), c.want) << c.bits << " " << int(c.grey);
        EXPECT_EQ(LineOf<uint16_t>(gtok1R_NOT_HQ, rec.get(), {c.grey}, 2)[0], c.want);
    }
}

// Mono-LUT types 1 and 2 in both precisions and both record versions.
template <class Rec, auto One1, auto Line1, auto One1H, auto Line1H, auto One2, auto Line2,
          auto One2H, auto Line2H>
void CheckMonoLutTypes() {
    // One record serves all eight functions. Entries 10 and 11 are then overwritten to sit at and
    // just under the last table index 4080, and entry 12 lies far beyond it.
    auto rec = StartedRecord<Rec>();
    std::array<uint16_t, 256> mono{};
    for (int g = 0; g < 256; ++g) mono[g] = static_cast<uint16_t>((255 - g) * 16);
    mono[10] = 4080;
    mono[11] = 4079;
    mono[12] = 60000;  // beyond the tables: held at their last entry
    for (int i = 0; i < CT_TABLE_ENTRIES; ++i) {
        // Multiplying by 7 makes neighbouring entries differ modulo 256, so an index that is off
        // by one gives another byte.
        rec->dt_CalOutputTABLE2[0][3][i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<uint16_t> table(CT_TABLE_ENTRIES);
    for (int i = 0; i < CT_TABLE_ENTRIES; ++i) table[i] = static_cast<uint16_t>(3 * i + 2);
    rec->MonoLutParam[0].lpMonoLut = mono.data();
    const std::vector<uint8_t> greys = {0, 10, 11, 12, 100, 255};
    // The limit is applied before the shift of type 2, so grey 12 with its entry of 60000 reads
    // index 4080 in type 1 and 1020 in type 2.
    const auto clamp = [](uint32_t v) { return v > 4080 ? 4080u : v; };
    const auto row = [&](uint32_t i) { return uint32_t{rec->dt_CalOutputTABLE2[0][3][i]}; };

    const auto l1 = LineOf<uint8_t>(Line1, rec.get(), greys, 0);
    const auto l2 = LineOf<uint8_t>(Line2, rec.get(), greys, 0);
    for (size_t i = 0; i < greys.size(); ++i) {
        const uint32_t m = clamp(mono[greys[i]]);
        EXPECT_EQ(One1(rec.get(), greys[i], 0), row(m));
        EXPECT_EQ(l1[i], row(m));
        EXPECT_EQ(One2(rec.get(), greys[i], 0), row(m >> 2));
        EXPECT_EQ(l2[i], row(m >> 2));
    }
    EXPECT_EQ(One2(rec.get(), 10, 0), row(1020));

    // At 10 bits the two fallback formulas of type 2 agree; 12 bits is needed to tell them apart.
    for (int32_t bits : {10, 12}) {
        rec->dwOutBitCount[0] = bits;
        for (uint16_t *t : {static_cast<uint16_t *>(nullptr), table.data()}) {
            rec->lpdt_CalOutputTABLE3[0][3] = t;
            const auto h1 = LineOf<uint16_t>(Line1H, rec.get(), greys, 0);
            const auto h2 = LineOf<uint16_t>(Line2H, rec.get(), greys, 0);
            for (size_t i = 0; i < greys.size(); ++i) {
                SCOPED_TRACE(testing::Message() << bits << " bits, table " << (t != nullptr)
                                                << ", grey " << int(greys[i]));
                const uint32_t m = clamp(mono[greys[i]]);
                // The table wins over the output depth: its entry is returned as it stands, and
                // the shift serves only when no table is set.
                const uint32_t h1want = t ? t[m] : m >> (12 - bits);
                EXPECT_EQ(One1H(rec.get(), greys[i], 0), h1want);
                EXPECT_EQ(h1[i], h1want);
                // Without the table the one-value form rescales the shifted entry from 10 bits and
                // the line form the whole entry from 12, which differ only above 10 output bits.
                EXPECT_EQ(One2H(rec.get(), greys[i], 0), t ? t[m >> 2] : (m >> 2) << (bits - 10));
                // For grey 11 at 12 bits without a table the one-value form gives (4079 >> 2) << 2
                // = 4076, whereas this line form gives 4079.
                EXPECT_EQ(h2[i], t ? t[m >> 2] : m >> (12 - bits));
            }
        }
    }

    // An object whose module set a LUT type but no mono LUT converts by complement.
    rec->MonoLutParam[0].lpMonoLut = nullptr;
    // The loops above end with the 16-bit table set and a depth of 12 bits. Both must be reset, or
    // the two high-precision checks below would read the table or scale to 12 bits instead of
    // giving 1000.
    rec->lpdt_CalOutputTABLE3[0][3] = nullptr;
    rec->dwOutBitCount[0] = 10;
    EXPECT_EQ(One1(rec.get(), 5, 0), 250u);
    EXPECT_EQ(One2(rec.get(), 5, 0), 250u);
    EXPECT_EQ(LineOf<uint8_t>(Line1, rec.get(), {5}, 0)[0], 250u);
    EXPECT_EQ(LineOf<uint8_t>(Line2, rec.get(), {5}, 0)[0], 250u);
    EXPECT_EQ(One1H(rec.get(), 5, 0), (250u << 4) >> 2);
    EXPECT_EQ(LineOf<uint16_t>(Line2H, rec.get(), {5}, 0)[0], (250u << 4) >> 2);
}

TEST(GreyToBlack, MonoLutTypesIndexTheCalibrationOutput) {
    CheckMonoLutTypes<CTPARAMEX, gtok1C_LUT_Type1, gtok1R_LUT_Type1, gtok1C_LUT_Type1_HQ,
                      gtok1R_LUT_Type1_HQ, gtok1C_LUT_Type2, gtok1R_LUT_Type2, gtok1C_LUT_Type2_HQ,
                      gtok1R_LUT_Type2_HQ>();
    CheckMonoLutTypes<CTPARAMEX2, gtok1C_LUT_Type1_2, gtok1R_LUT_Type1_2, gtok1C_LUT_Type1_HQ_2,
                      gtok1R_LUT_Type1_HQ_2, gtok1C_LUT_Type2_2, gtok1R_LUT_Type2_2,
                      gtok1C_LUT_Type2_HQ_2, gtok1R_LUT_Type2_HQ_2>();
}

// A user calibration of the given depths with one row, its tables sized exactly (four planes).
struct UserCalibration {
    // The info points at the row and the row at the planes of this very object. It must outlive
    // each record that received the info, and a copy of it would still point into the source
    // object.
    UserCalibration(uint32_t in, uint32_t out, uint32_t objectId) {
        // Four planes of 2^in entries: an input depth of 8 gives 1024 entries, of which the black
        // plane takes 768 to 1023.
        planes.resize(4u << in);
        for (size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<uint16_t>(i * 13 + 7);
        row = {0, objectId, 0, planes.data()};
        info = {1, in, out, &row};
    }
    uint16_t Black(uint32_t x) const { return planes[(3u << info.dwInputCalibrationDepth) + x]; }
    std::vector<uint16_t> planes;
    USERCALIBTBL row{};
    USERCALIBINFO info{};
};

TEST(GreyToBlack, UserCalibrationReadsTheObjectsBlackPlaneAtItsDepths) {
    // The pairs cover input depths below, at and above the 8 bits of a grey. In the last case the
    // row carries id 5 and object 1 must still be served by it.
    const struct {
        uint32_t in, out, id;
        int object;
    } cases[] = {
        {8, 8, 1, 1}, {8, 12, 0, 0}, {12, 16, 2, 2}, {4, 10, 1, 1}, {16, 16, 1, 1}, {8, 8, 5, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << "/" << c.out << " id " << c.id);
        auto rec = StartedRecord<CTPARAMEX2>();
        UserCalibration calib(c.in, c.out, c.id);
        rec->userCalibInfo = calib.info;
        const auto normal = LineOf<uint8_t>(gtok1R_LUT_Type3, rec.get(), kGreys, c.object);
        const auto high = LineOf<uint16_t>(gtok1R_LUT_Type3_HQ, rec.get(), kGreys, c.object);
        for (size_t i = 0; i < kGreys.size(); ++i) {
            const uint32_t cpl = 255 - kGreys[i];
            // Only the input depth decides the index. Complement 255 becomes 15 at depth 4, 4080
            // at depth 12 and 65280 at depth 16, each inside its plane.
            const uint32_t x = c.in >= 8 ? cpl << (c.in - 8) : cpl >> (8 - c.in);
            const uint32_t t = calib.Black(x);
            // Values are scaled down to 8 bits but not masked. At depths 8/8 grey 0 reads entry
            // 1023, which holds 13306: the one-value form returns all of it and the byte line
            // keeps 250.
            const uint32_t want = c.out >= 8 ? t >> (c.out - 8) : t;
            // High precision scales down only from depths of 16 and more, so a 12-bit table value
            // is returned as stored.
            const uint32_t wantHigh = c.out >= 16 ? t >> (c.out - 16) : t;
            EXPECT_EQ(gtok1C_LUT_Type3(rec.get(), kGreys[i], c.object), want);
            EXPECT_EQ(normal[i], want & 0xFF);
            EXPECT_EQ(gtok1C_LUT_Type3_HQ(rec.get(), kGreys[i], c.object), wantHigh);
            EXPECT_EQ(high[i], wantHigh);
        }
        // Another object has no table of its own and gets the complement.
        const int other = (c.object + 1) % 3;
        // The fallback is 255 - 40 = 215 in both precisions; the high-precision form does not
        // widen it to the output depth.
        EXPECT_EQ(gtok1C_LUT_Type3(rec.get(), 40, other), 215u);
        EXPECT_EQ(LineOf<uint16_t>(gtok1R_LUT_Type3_HQ, rec.get(), {40}, other)[0], 215u);
    }
}

TEST(GreyToBlack, UserCalibrationWithoutAUsableTableGivesTheComplement) {
    auto rec = StartedRecord<CTPARAMEX2>();
    UserCalibration calib(8, 8, 0);
    // The unary plus turns each lambda into a plain function pointer, which gives the list one
    // common type to loop over.
    for (auto mutate : {+[](USERCALIBINFO &i) { i.lpUserCalibTable = nullptr; },
                        +[](USERCALIBINFO &i) { i.lpUserCalibTable->lpCalibrationTable = nullptr; },
                        +[](USERCALIBINFO &i) { i.dwCalibrationTableNum = 0; },
                        +[](USERCALIBINFO &i) { i.dwInputCalibrationDepth = 40; },
                        +[](USERCALIBINFO &i) { i.dwOutputCalibrationDepth = 0; }}) {
        // A new calibration is needed per round, because the second change writes through the
        // pointer into the row itself and not just into the record's copy of the info.
        UserCalibration fresh(8, 8, 0);
        rec->userCalibInfo = fresh.info;
        mutate(rec->userCalibInfo);
        EXPECT_EQ(gtok1C_LUT_Type3(rec.get(), 30, 0), 225u);
        EXPECT_EQ(gtok1C_LUT_Type3_HQ(rec.get(), 30, 0), 225u);
        EXPECT_EQ(LineOf<uint8_t>(gtok1R_LUT_Type3, rec.get(), {30}, 0)[0], 225u);
    }
}

TEST(GreyToBlack, CurveChainRunsCbcDhalfCorvitDefaultOnTheBlackBlocks) {
    auto rec = StartedRecord<CTPARAMEX2>();
    // Four tables of four blocks; only the black block (the last) may be read.
    auto curve = [](int mul, int add) {
        // The other three blocks hold 0xFFFF, which is no valid index for the next curve, so
        // reading the wrong block cannot give the expected result by chance.
        std::vector<uint16_t> t(4 * CT_TABLE_ENTRIES, 0xFFFF);
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i)
            t[3 * CT_TABLE_ENTRIES + i] = static_cast<uint16_t>((i * mul + add) % 4081);
        return t;
    };
    auto cbc = curve(3, 1), dhalf = curve(5, 2), corvit = curve(7, 3), deflt = curve(11, 4);
    // The modulus of 4081 keeps each curve's output usable as the next index. Input 0 runs through
    // 1, 7 and 52 to 576, and the byte line keeps 576 & 0xFF = 64.
    const auto chain = [&](uint32_t v) {
        const uint32_t k = 3 * CT_TABLE_ENTRIES;
        return uint32_t{deflt[k + corvit[k + dhalf[k + cbc[k + v]]]]};
    };
    std::array<uint16_t, 256> mono{};
    for (int g = 0; g < 256; ++g) mono[g] = static_cast<uint16_t>(g * 9);
    rec->lpCBCLUT[2] = cbc.data();
    rec->gammalutparam[2] = {1, dhalf.data(), corvit.data(), deflt.data()};
    for (uint16_t *lut : {mono.data(), static_cast<uint16_t *>(nullptr)}) {
        rec->MonoLutParam[2].lpMonoLut = lut;
        const auto normal = LineOf<uint8_t>(gtok1R_LUT_Type4, rec.get(), kGreys, 2);
        const auto high = LineOf<uint16_t>(gtok1R_LUT_Type4_HQ, rec.get(), kGreys, 2);
        for (size_t i = 0; i < kGreys.size(); ++i) {
            const uint32_t c = 255 - kGreys[i];
            // The mono LUT entry goes into the chain as it is, while the complement is first
            // widened to 12 bits. The second round has no mono LUT, and the one-value forms still
            // run the chain.
            const uint32_t v = lut ? lut[kGreys[i]] : c << 4;
            EXPECT_EQ(gtok1C_LUT_Type4(rec.get(), kGreys[i], 2), chain(v));
            EXPECT_EQ(gtok1C_LUT_Type4_HQ(rec.get(), kGreys[i], 2), chain(v));
            // Without a mono LUT the line form falls back to the complement.
            EXPECT_EQ(normal[i], lut ? chain(v) & 0xFF : c);
            EXPECT_EQ(high[i], lut ? chain(v) : c << 2);
        }
    }
    // Without the whole chain: the value itself, rescaled.
    rec->gammalutparam[2].lpCorvitLUT = nullptr;
    // The loop ended with a null mono LUT, so it has to be set again for the checks below to start
    // from 200 * 9 = 1800.
    rec->MonoLutParam[2].lpMonoLut = mono.data();
    EXPECT_EQ(gtok1C_LUT_Type4(rec.get(), 200, 2), (200u * 9) >> 4);
    EXPECT_EQ(gtok1C_LUT_Type4_HQ(rec.get(), 200, 2), (200u * 9) >> 2);
    // With one curve missing the forms part ways: the line forms give the complement of the grey,
    // 55, although a mono LUT is set, while the one-value forms above rescale the LUT entry to 112
    // and 450.
    EXPECT_EQ(LineOf<uint8_t>(gtok1R_LUT_Type4, rec.get(), {200}, 2)[0], 55u);
    EXPECT_EQ(LineOf<uint16_t>(gtok1R_LUT_Type4_HQ, rec.get(), {200}, 2)[0], 55u << 2);
}

}  // namespace
