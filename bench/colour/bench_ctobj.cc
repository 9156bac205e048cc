// Speed of the line kernels of colour-table types 9 and 10 and of their high-quality twins on one
// line of A4 width at 600 dpi (4961 pixels), counted in pixels per second: random colours (nearly
// every pixel a cache miss) and a smooth photo-like line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "colour/CMLIB32/ctlut.h"
#include "bench/colour/rgb_lines.h"
#include "tests/colour/CMLIB32/ctconv_fixture.h"

namespace {

using zv::bench::kPixels;
using zv::bench::RgbLine;

// A version-2 record with the tables of types 9 and 10 for every kind, and high-quality caches.
struct Record {
    std::unique_ptr<CTPARAMEX2> rec = zv::test::StartedRecord<CTPARAMEX2>();
    std::vector<uint8_t> nodes = std::vector<uint8_t>(16 * 16 * 16 * 4);
    std::vector<uint16_t> curves = std::vector<uint16_t>(4 * 4 * CT_TABLE_ENTRIES);
    std::vector<uint16_t> user = std::vector<uint16_t>(4 * 256);
    std::vector<USERCALIBTBL> rows = std::vector<USERCALIBTBL>(3);
    std::vector<COLCACHE_T2> caches = std::vector<COLCACHE_T2>(6 * CT_CACHE_SLOTS);
    std::vector<uint16_t> calib = std::vector<uint16_t>(CT_TABLE_ENTRIES);
    std::vector<uint8_t> gamma8 = std::vector<uint8_t>(4 * CT_TABLE_ENTRIES);
    std::vector<uint16_t> gamma16 = std::vector<uint16_t>(4 * CT_TABLE_ENTRIES);
    TORPARAM tor{};

    explicit Record(bool highQuality) {
        std::mt19937 random(4);
        for (uint8_t &v : nodes) v = static_cast<uint8_t>(random());
        // Curves rise smoothly, as the module's calibration curves do.
        for (size_t i = 0; i < curves.size(); ++i) {
            const int v = static_cast<int>(i % CT_TABLE_ENTRIES) * 15 / 16 + random() % 32;
            curves[i] = static_cast<uint16_t>(v > 4080 ? 4080 : v);
        }
        for (uint16_t &v : user) v = static_cast<uint16_t>(random() % 4096);
        tor.dwTORLimit = 8000;
        for (int x = 0; x < 4; ++x)
            for (uint32_t i = 0; i < CT_TABLE_ENTRIES; ++i) {
                tor.dwTORPreLut[x][i] = i;
                tor.dwTORPostLut[x][i] = i * 31 / 32;
            }
        for (COLCACHE_T2 &slot : caches) slot.dwcolor = 0xFFFFFF;
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i) calib[i] = static_cast<uint16_t>(i);
        for (size_t i = 0; i < gamma8.size(); ++i) gamma16[i] = gamma8[i] = uint8_t(random());
        rec->TonerClipInfo = {4080, 4080, 4080, 4080};
        rec->ctParamMain.lpTORParam = &tor;
        rec->userCalibInfo = {3, 8, 12, rows.data()};
        for (int o = 0; o < 3; ++o) {
            rows[o] = {1, static_cast<uint32_t>(o), 0, user.data()};
            rec->lutparam[o].lpLut1 = rec->lutparam[o].lpLut2 = nodes.data();
            rec->lutparamHQ[o].lpLut1 = rec->lutparamHQ[o].lpLut2 = nodes.data();
            rec->lutparamHQ[o].lpdt_ColorCache[0] = &caches[(2 * o) * CT_CACHE_SLOTS];
            rec->lutparamHQ[o].lpdt_ColorCache[1] = &caches[(2 * o + 1) * CT_CACHE_SLOTS];
            for (auto &row : rec->lpdt_CalOutputTABLE3[o]) row = calib.data();
            rec->lpDitherGamma[o] =
                highQuality ? static_cast<void *>(gamma16.data()) : gamma8.data();
            rec->lpCBCLUT[o] = &curves[0];
            rec->gammalutparam[o].lpDhalfLUT = &curves[4 * CT_TABLE_ENTRIES];
            rec->gammalutparam[o].lpCorvitLUT = &curves[8 * CT_TABLE_ENTRIES];
            rec->gammalutparam[o].lpDefaultLUT = &curves[12 * CT_TABLE_ENTRIES];
        }
    }
};

template <class Out>
using LineKernel = void (*)(CTPARAMEX2 *, uint8_t *, Out *, int, int, int, int);

template <class Out>
void Run(benchmark::State &state, LineKernel<Out> kernel) {
    Record record(sizeof(Out) == 2);
    std::vector<uint8_t> src = RgbLine(static_cast<int>(state.range(0)));
    std::vector<Out> dst(4 * kPixels);
    for (auto _ : state) {
        kernel(record.rec.get(), src.data(), dst.data(), kPixels, 0, 0, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void Bytes(benchmark::State &state, LineKernel<uint8_t> kernel) {
    Run(state, kernel);
}
void Wide(benchmark::State &state, LineKernel<uint16_t> kernel) {
    Run(state, kernel);
}

// Argument: 0 random, 1 photo-like.
BENCHMARK_CAPTURE(Bytes, ct1R_LUT_Type9, ct1R_LUT_Type9)->DenseRange(0, 1);
BENCHMARK_CAPTURE(Wide, ct1R_LUT_Type9HQ, ct1R_LUT_Type9HQ)->DenseRange(0, 1);
BENCHMARK_CAPTURE(Bytes, ct1R_LUT_Type10, ct1R_LUT_Type10)->DenseRange(0, 1);
BENCHMARK_CAPTURE(Wide, ct1R_LUT_Type10HQ, ct1R_LUT_Type10HQ)->DenseRange(0, 1);
BENCHMARK_CAPTURE(Bytes, ct1R_LUT_Type7_2, ct1R_LUT_Type7_2)->DenseRange(0, 1);
BENCHMARK_CAPTURE(Wide, ct1R_LUT_Type7HQ_2, ct1R_LUT_Type7HQ_2)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
