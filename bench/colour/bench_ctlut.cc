// Speed of the look-up line kernels on lines of A4 width at 600 dpi (4961 pixels), counted in
// pixels per second: random colours (nearly every pixel a cache miss), a photograph as Ghostscript
// renders it with and without image interpolation, and a flat colour (cache hits). Each run walks a band of 64 lines, so that the branch predictor cannot
// learn one line by heart; the counter "misses" is the share of pixels that miss the cache.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/colour/rgb_lines.h"
#include "colour/CMLIB32/ctlut.h"
#include "tests/colour/CMLIB32/ctconv_fixture.h"

namespace {

using zv::bench::kLines;
using zv::bench::kPixels;
using zv::bench::RgbBand;

// Share of the band's pixels that miss a fresh cache: the slot rule of the kernels, one row.
double MissShare(const std::vector<uint8_t> &band) {
    std::vector<uint32_t> tags(CT_CACHE_SLOTS, 0xFFFFFF);
    size_t misses = 0;
    for (size_t i = 0; i < band.size(); i += 3) {
        const uint32_t r = band[i], g = band[i + 1], b = band[i + 2];
        uint32_t &tag = tags[2 * b + r + g / 2];
        const uint32_t rgb = r | g << 8 | b << 16;
        misses += tag != rgb;
        tag = rgb;
    }
    return double(misses) / double(band.size() / 3);
}

struct Record {
    std::unique_ptr<CTPARAMEX> rec = zv::test::StartedRecord<CTPARAMEX>();
    std::vector<uint8_t> nodes = std::vector<uint8_t>(32 * 32 * 32 * 8);
    std::vector<uint16_t> calib = std::vector<uint16_t>(4 * CT_TABLE_ENTRIES);
    std::vector<uint8_t> gamma = std::vector<uint8_t>(4 * CT_TABLE_ENTRIES);
    Record() {
        std::mt19937 random(4);
        for (uint8_t &v : nodes) v = static_cast<uint8_t>(random());
        for (size_t i = 1; i < nodes.size(); i += 2)
            nodes[i] &= 0x7F;  // 16-bit nodes within 0xFF00
        for (int i = 0; i < 4 * CT_TABLE_ENTRIES; ++i)
            calib[i] = static_cast<uint16_t>(i % CT_TABLE_ENTRIES);
        for (uint8_t &v : gamma) v = static_cast<uint8_t>(random());
        rec->TonerClipInfo = {4080, 4080, 4080, 4080};
        for (int o = 0; o < 3; ++o) {
            rec->lutparam[o].lpLut1 = rec->lutparam[o].lpLut2 = nodes.data();
            rec->lpDitherGamma[o] = gamma.data();
            for (int row = 0; row < 4; ++row)
                rec->lpdt_CalOutputTABLE3[o][row] = &calib[size_t(row) * CT_TABLE_ENTRIES];
        }
    }
};

using LineKernel = void (*)(CTPARAMEX *, uint8_t *, uint8_t *, int, int, int, int);

void Run(benchmark::State &state, LineKernel kernel) {
    Record record;
    std::vector<uint8_t> band = RgbBand(static_cast<int>(state.range(0))), dst(4 * kPixels);
    int line = 0;
    for (auto _ : state) {
        kernel(record.rec.get(), &band[size_t{3} * kPixels * line], dst.data(), kPixels, 0, 0, 1);
        benchmark::DoNotOptimize(dst.data());
        line = (line + 1) % kLines;
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.counters["misses"] = MissShare(band);
}

// Argument: 0 random, 1 photo, 2 flat, 3 photo with interpolation.
#define ZV_LINE_BENCH(KERNEL) BENCHMARK_CAPTURE(Run, KERNEL, KERNEL)->DenseRange(0, 3)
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
