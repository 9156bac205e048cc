// Speed of the colour-table converters on one line of A4 width at 600 dpi (4961 pixels).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "colour/CMLIB32/ctconv.h"
#include "tests/colour/CMLIB32/ctconv_fixture.h"

namespace {

// Times converters from grey to black, from RGB to grey and from RGB to four output channels, plus
// the per-colour routine ProcessTOR. Templates take the converter as a parameter, so one body
// serves each family and the registrations pick the functions. Input lines come from fixed seeds
// or fixed patterns, and tables are filled before timing starts. Results are rates in millions of
// pixels, or of calls for ProcessTOR.
constexpr int kPixels = 4961;

// Grey bytes of a line: random, as a scanned image would give.
std::vector<uint8_t> GreyLine() {
    std::mt19937 random(1);
    std::vector<uint8_t> line(kPixels);
    for (uint8_t &v : line) v = static_cast<uint8_t>(random());
    return line;
}

// RGB lines: text-like (white with runs of black and a few colours), flat, and random.
std::vector<uint8_t> RgbLine(int kind) {
    std::mt19937 random(2);
    std::vector<uint8_t> line(3 * kPixels, 255);
    for (int i = 0; i < kPixels; ++i) {
        uint8_t *p = &line[3 * i];
        if (kind == 0) {
            // Cells of 7 pixels repeat every 70: cells 0 to 2 are black (pixels 0 to 20), cell 4
            // is red (28 to 34), and the others keep the white fill. Each 70 pixels thus hold 21
            // black, 7 red and 42 white.
            const int cell = (i / 7) % 10;
            if (cell < 3)
                p[0] = p[1] = p[2] = 0;
            else if (cell == 4)
                p[0] = 200, p[1] = 30, p[2] = 30;
        } else if (kind == 1) {
            p[0] = 40, p[1] = 120, p[2] = 220;
        } else {
            p[0] = static_cast<uint8_t>(random());
            p[1] = static_cast<uint8_t>(random());
            p[2] = static_cast<uint8_t>(random());
        }
    }
    return line;
}

// Rec must be the record type that Fn takes. The record receives raw pointers to the local tables,
// so these must live until the loop is done.
template <class Rec, auto Fn>
void BM_GreyToBlack(benchmark::State &state) {
    auto rec = zv::test::StartedRecord<Rec>();
    std::vector<uint16_t> mono(256), curve(4 * CT_TABLE_ENTRIES), table(CT_TABLE_ENTRIES);
    // Inverts and scales grey to 0..4080: black 0 gives 255 x 16 = 4080, 128 gives 2032 and white
    // 255 gives 0.
    for (int g = 0; g < 256; ++g) mono[g] = static_cast<uint16_t>((255 - g) * 16);
    // Four identity rows one after another: the index starts again at 0 every CT_TABLE_ENTRIES.
    for (size_t i = 0; i < curve.size(); ++i)
        curve[i] = static_cast<uint16_t>(i % CT_TABLE_ENTRIES);
    std::vector<uint16_t> planes(4 << 8, 100);
    USERCALIBTBL row{0, 0, 0, planes.data()};
    for (int k = 0; k < 3; ++k) {
        rec->MonoLutParam[k].lpMonoLut = mono.data();
        rec->lpdt_CalOutputTABLE3[k][3] = table.data();
        // These fields are set only for CTPARAMEX2. As the condition depends on Rec, the branch is
        // not compiled for CTPARAMEX, which need not have them.
        if constexpr (std::is_same_v<Rec, CTPARAMEX2>) {
            rec->lpCBCLUT[k] = curve.data();
            rec->gammalutparam[k] = {1, curve.data(), curve.data(), curve.data()};
            rec->userCalibInfo = {1, 8, 8, &row};
        }
    }
    std::vector<uint8_t> source = GreyLine();
    std::vector<uint16_t> out(kPixels);
    for (auto _ : state) {
        Fn(rec.get(), source.data(), out.data(), 0, kPixels, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides the total by the elapsed time: 1000 iterations make 4.961 million pixels,
    // which in 0.01 s is 496.1 Mpixel/s.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kPixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// Builds both the function and the reported name from NAME: NOT_HQ with CTPARAMEX runs
// gtok1R_NOT_HQ and is listed as such. The macro ends in a semicolon, so its uses have none.
#define ZV_GTOK_BENCH(NAME, REC) \
    BENCHMARK(BM_GreyToBlack<REC, gtok1R_##NAME>)->Name("gtok1R_" #NAME);
ZV_GTOK_BENCH(NOT, CTPARAMEX)
ZV_GTOK_BENCH(NOT_HQ, CTPARAMEX)
ZV_GTOK_BENCH(LUT_Type1, CTPARAMEX)
ZV_GTOK_BENCH(LUT_Type1_HQ, CTPARAMEX)
ZV_GTOK_BENCH(LUT_Type2, CTPARAMEX)
ZV_GTOK_BENCH(LUT_Type2_HQ, CTPARAMEX)
ZV_GTOK_BENCH(NOT_2, CTPARAMEX2)
ZV_GTOK_BENCH(NOT_HQ_2, CTPARAMEX2)
ZV_GTOK_BENCH(LUT_Type1_2, CTPARAMEX2)
ZV_GTOK_BENCH(LUT_Type1_HQ_2, CTPARAMEX2)
ZV_GTOK_BENCH(LUT_Type2_2, CTPARAMEX2)
ZV_GTOK_BENCH(LUT_Type2_HQ_2, CTPARAMEX2)
ZV_GTOK_BENCH(LUT_Type3, CTPARAMEX2)
ZV_GTOK_BENCH(LUT_Type3_HQ, CTPARAMEX2)
ZV_GTOK_BENCH(LUT_Type4, CTPARAMEX2)
ZV_GTOK_BENCH(LUT_Type4_HQ, CTPARAMEX2)

template <auto Fn>
void BM_RgbToGrey(benchmark::State &state) {
    std::vector<uint8_t> source = RgbLine(2), out(kPixels);
    for (auto _ : state) {
        // The record is null here, so a converter registered for this template must not read it.
        Fn(nullptr, source.data(), out.data(), kPixels, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kPixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RgbToGrey<gt1R_NTSC_TEMS>)->Name("gt1R_NTSC_TEMS");
BENCHMARK(BM_RgbToGrey<gt1R_sRGB>)->Name("gt1R_sRGB");
BENCHMARK(BM_RgbToGrey<gt1R_NTSC_PCL>)->Name("gt1R_NTSC_PCL");
BENCHMARK(BM_RgbToGrey<gt1R_NTSC_TEMS_2>)->Name("gt1R_NTSC_TEMS_2");
BENCHMARK(BM_RgbToGrey<gt1R_sRGB_2>)->Name("gt1R_sRGB_2");
BENCHMARK(BM_RgbToGrey<gt1R_NTSC_PCL_2>)->Name("gt1R_NTSC_PCL_2");

// range(0): 0 text-like, 1 flat, 2 random colours.
template <auto Fn>
void BM_Colour(benchmark::State &state) {
    auto rec = zv::test::StartedRecord<CTPARAMEX>();
    // The output has room for four bytes per pixel, against three in the source.
    std::vector<uint8_t> source = RgbLine(static_cast<int>(state.range(0))), out(4 * kPixels);
    for (auto _ : state) {
        Fn(rec.get(), source.data(), out.data(), kPixels, 0, 0, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kPixels) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Colour<ct1R_SIMPLE>)->Name("ct1R_SIMPLE")->ArgName("line")->DenseRange(0, 2);
BENCHMARK(BM_Colour<ct1R_RF>)->Name("ct1R_RF")->ArgName("line")->DenseRange(0, 2);

void BM_ProcessTOR(benchmark::State &state) {
    std::vector<uint32_t> rows(8 * CT_TABLE_ENTRIES);
    // All eight rows are identity tables; the first four serve as pre, the last four as post.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint32_t>(i % CT_TABLE_ENTRIES);
    uint32_t *pre[4], *post[4];
    for (int x = 0; x < 4; ++x) {
        pre[x] = &rows[x * CT_TABLE_ENTRIES];
        post[x] = &rows[(4 + x) * CT_TABLE_ENTRIES];
    }
    // Inputs from light colours under the limit to dark ones well over it.
    std::mt19937 random(3);
    std::vector<uint32_t> inputs(4 * 4096);
    // Each value lies in 0..4080. Four of them average 8160 in sum and reach 16320 at most, so
    // inputs fall on both sides of the 6000 passed below.
    for (uint32_t &v : inputs) v = random() % 4081;
    size_t i = 0;
    uint32_t c, m, y, k;
    for (auto _ : state) {
        const uint32_t *in = &inputs[i];
        ProcessTOR(in[0], in[1], in[2], in[3], &c, &m, &y, &k, 6000, pre, post);
        // Summing the four results makes each of them count as used, so none of the work can be
        // optimised away.
        benchmark::DoNotOptimize(c + m + y + k);
        // Steps to the next group of four and wraps from 16380 to 0. The mask works only while the
        // size, here 16384, is a power of two.
        i = (i + 4) & (inputs.size() - 1);
    }
    state.counters["Mcalls/s"] =
        benchmark::Counter(double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProcessTOR);

}  // namespace
