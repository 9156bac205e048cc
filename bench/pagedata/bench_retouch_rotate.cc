// Retouch filters over a whole 600 dpi A4 text page and the 180-degree turn of the page.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pagedata/text_page.h"
#include "pagedata/kernels/page_transform.h"
#include "pagedata/kernels/retouch.h"

namespace {

// The filter changes its buffer in place, so each iteration needs a fresh copy of the page;
// otherwise the second one would retouch already retouched lines.
void BM_Retouch(benchmark::State &state) {
    const auto &page = zv::bench::textPage600();
    const int kind = static_cast<int>(state.range(0));
    const zv::pagedata::RetouchSettings settings{.depth = 1, .wholePage = true};
    std::vector<std::uint8_t> work(page.bits.size());
    for (auto _ : state) {
        // The copy is kept out of the measured time. `work` already has the page's size, so the
        // assignment needs no new memory.
        state.PauseTiming();
        work = page.bits;
        state.ResumeTiming();
        zv::pagedata::zrqlRetouchBand(settings, work, static_cast<int>(page.lineBytes),
                                      static_cast<int>(page.height), kind);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}
// Each argument is handed on as the `kind` of zrqlRetouchBand and is reported as a separate
// result.
BENCHMARK(BM_Retouch)->Arg(12)->Arg(17)->Arg(22)->Unit(benchmark::kMillisecond);

// Source and destination are separate buffers, so the page stays intact and no timer pause is
// needed.
void BM_Rotate180(benchmark::State &state) {
    const auto &page = zv::bench::textPage600();
    std::vector<std::uint8_t> out(page.bits.size());
    for (auto _ : state) {
        zv::pagedata::movePage(page.bits, page.lineBytes, page.height, out, page.lineBytes,
                               {.rotate = true}, 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}
BENCHMARK(BM_Rotate180)->Unit(benchmark::kMillisecond);

}  // namespace
