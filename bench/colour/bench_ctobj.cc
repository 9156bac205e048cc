// Speed of the line kernels of colour-table types 9 and 10 and of their high-quality twins on one
// line of A4 width at 600 dpi (4961 pixels), counted in pixels per second: random colours (nearly
// every pixel a cache miss), a smooth photo-like line, and a band of a photograph as Ghostscript
// renders it, without and with image interpolation (the band's lines in turn).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "colour/CMLIB32/ctlut.h"
#include "bench/colour/ct_record.h"
#include "bench/colour/rgb_lines.h"

namespace {

using zv::bench::kPixels;
using zv::bench::RgbLine;

template <class Out>
using LineKernel = void (*)(CTPARAMEX2 *, uint8_t *, Out *, int, int, int, int);

template <class Out>
void Run(benchmark::State &state, LineKernel<Out> kernel) {
    zv::bench::CtRecord record(sizeof(Out) == 2);
    const int kind = static_cast<int>(state.range(0));
    // 0 and 1 are single lines; 2 and 3 walk the photograph's band.
    const bool band = kind >= 2;
    std::vector<uint8_t> src = band ? zv::bench::RgbBand(kind == 2 ? 1 : 3) : RgbLine(kind);
    std::vector<Out> dst(4 * kPixels);
    int line = 0;
    for (auto _ : state) {
        kernel(record.rec.get(), &src[std::size_t{3} * kPixels * line], dst.data(), kPixels, 0, 0,
               1);
        benchmark::DoNotOptimize(dst.data());
        if (band) line = (line + 1) % zv::bench::kLines;
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}

void Bytes(benchmark::State &state, LineKernel<uint8_t> kernel) {
    Run(state, kernel);
}
void Wide(benchmark::State &state, LineKernel<uint16_t> kernel) {
    Run(state, kernel);
}

// Argument: 0 random, 1 photo-like line, 2 photograph, 3 photograph with interpolation.
BENCHMARK_CAPTURE(Bytes, ct1R_LUT_Type9, ct1R_LUT_Type9)->DenseRange(0, 3);
BENCHMARK_CAPTURE(Wide, ct1R_LUT_Type9HQ, ct1R_LUT_Type9HQ)->DenseRange(0, 3);
BENCHMARK_CAPTURE(Bytes, ct1R_LUT_Type10, ct1R_LUT_Type10)->DenseRange(0, 3);
BENCHMARK_CAPTURE(Wide, ct1R_LUT_Type10HQ, ct1R_LUT_Type10HQ)->DenseRange(0, 3);
BENCHMARK_CAPTURE(Bytes, ct1R_LUT_Type7_2, ct1R_LUT_Type7_2)->DenseRange(0, 3);
BENCHMARK_CAPTURE(Wide, ct1R_LUT_Type7HQ_2, ct1R_LUT_Type7HQ_2)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
