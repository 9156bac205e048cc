// PackBits encode speed on 600 dpi A4 pages, line by line as the PackBits band encoder codes
// them, reporting raster bytes per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "pagedata/kernels/packbits.h"
#include "tests/codec/sample_pages.h"

namespace {

using zv::samples::Page;

void BM_PackBitsEncode(benchmark::State &state) {
    const Page &p = zv::samples::a4Sample(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> out(packbitsWorstCase(p.width) * p.lines);
    std::size_t coded = 0;
    for (auto _ : state) {
        coded = 0;
        for (std::size_t y = 0; y < p.lines; ++y)
            coded += packbitsCompress(out.data() + coded, p.bytes.data() + y * p.width, p.width);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(zv::samples::a4SampleName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes.size()));
    state.counters["ratio"] = static_cast<double>(p.bytes.size()) / static_cast<double>(coded);
}

BENCHMARK(BM_PackBitsEncode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
