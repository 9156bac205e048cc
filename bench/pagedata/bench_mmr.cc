// Our MMR page coder beside libtiff's G4 coder on the same 600 dpi A4 text page.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pagedata/text_page.h"
#include "pagedata/kernels/mmr_encoder.h"
#include "tools/oracles/tiff_g4.h"

namespace {

// The output buffer is as large as the raw page and is allocated outside the loop, so only coding
// is timed. `size` is overwritten in each iteration, which makes coded_bytes the size of one page.
void BM_MmrOurs(benchmark::State &state) {
    const auto &page = zv::bench::textPage600();
    std::vector<std::uint8_t> out(page.bits.size());
    std::size_t size = 0;
    for (auto _ : state) {
        size = zv::pagedata::encode_to_MMR(page.bits, page.lineBytes, page.height, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["coded_bytes"] = static_cast<double>(size);
    state.counters["pages_per_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}
BENCHMARK(BM_MmrOurs)->Unit(benchmark::kMillisecond);

// Unlike in BM_MmrOurs, the coded result is a new object in each iteration, so building and
// freeing it is part of the measured time.
void BM_MmrLibtiff(benchmark::State &state) {
    const auto &page = zv::bench::textPage600();
    std::size_t size = 0;
    for (auto _ : state) {
        // The width is given in pixels and includes any padding bits of the line: 620 bytes become
        // 4960.
        const auto coded = zv::testing::tiffEncodeG4(
            page.bits, static_cast<std::uint32_t>(page.lineBytes * 8), page.height);
        // A failed encode counts as 0 bytes.
        size = coded ? coded->size() : 0;
        benchmark::DoNotOptimize(size);
    }
    state.counters["coded_bytes"] = static_cast<double>(size);
    state.counters["pages_per_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}
BENCHMARK(BM_MmrLibtiff)->Unit(benchmark::kMillisecond);

}  // namespace
