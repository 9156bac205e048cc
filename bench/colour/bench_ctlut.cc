// Speed of the look-up line kernels on one line of A4 width at 600 dpi (4961 pixels), counted in
// pixels per second: random colours (nearly every pixel a cache miss), a smooth photo-like line
// and a flat colour (cache hits).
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

struct Record {
    std::unique_ptr<CTPARAMEX> rec = zv::test::StartedRecord<CTPARAMEX>();
    std::vector<uint8_t> nodes = std::vector<uint8_t>(32 * 32 * 32 * 8);
    std::vector<uint16_t> calib = std::vector<uint16_t>(CT_TABLE_ENTRIES);
    std::vector<uint8_t> gamma = std::vector<uint8_t>(4 * CT_TABLE_ENTRIES);
    Record() {
        std::mt19937 random(4);
        for (uint8_t &v : nodes) v = static_cast<uint8_t>(random());
        for (size_t i = 1; i < nodes.size(); i += 2)
            nodes[i] &= 0x7F;  // 16-bit nodes within 0xFF00
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i) calib[i] = static_cast<uint16_t>(i);
        for (uint8_t &v : gamma) v = static_cast<uint8_t>(random());
        rec->TonerClipInfo = {4080, 4080, 4080, 4080};
        for (int o = 0; o < 3; ++o) {
            rec->lutparam[o].lpLut1 = rec->lutparam[o].lpLut2 = nodes.data();
            rec->lpDitherGamma[o] = gamma.data();
            for (auto &row : rec->lpdt_CalOutputTABLE3[o]) row = calib.data();
        }
    }
};

using LineKernel = void (*)(CTPARAMEX *, uint8_t *, uint8_t *, int, int, int, int);

void Run(benchmark::State &state, LineKernel kernel) {
    Record record;
    std::vector<uint8_t> src = RgbLine(static_cast<int>(state.range(0))), dst(4 * kPixels);
    for (auto _ : state) {
        kernel(record.rec.get(), src.data(), dst.data(), kPixels, 0, 0, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

// Argument: 0 random, 1 photo-like, 2 flat.
#define ZV_LINE_BENCH(KERNEL) BENCHMARK_CAPTURE(Run, KERNEL, KERNEL)->DenseRange(0, 2)
ZV_LINE_BENCH(ct1R_LUT_Type1);
ZV_LINE_BENCH(ct1R_LUT_Type3);
ZV_LINE_BENCH(ct1R_LUT_Type5);
ZV_LINE_BENCH(ct1R_LUT_Type7);
ZV_LINE_BENCH(ct1R_LUT_Type8);
ZV_LINE_BENCH(ct1R_LUT_Type4);  // 32-node grid
ZV_LINE_BENCH(ct1R_LUT_Type6);  // 32-node grid
ZV_LINE_BENCH(ct1R_LUT_Type4_CAD);

}  // namespace

BENCHMARK_MAIN();
