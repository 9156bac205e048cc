// JBIG pages per second through the encoder program, band by band over its pipes, for the
// two band heights.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/pagedata/text_page.h"
#include "pagedata/jbig_process.h"

namespace {

// Starts the encoder process once, before the timed loop, so start-up cost stays out of the rate.
// `first` is set anew for each page because that one process codes page after page.
void BM_JbigPage(benchmark::State &state) {
    const auto &page = zv::bench::textPage600();
    const auto bandHeight = static_cast<std::uint32_t>(state.range(0));
    const std::string program = std::string(ZV_BINARY_DIR) + "/bin/zvjbigqlm";
    auto proc = zv::pagedata::JBIGProcess::start(program.c_str());
    if (!proc) {
        state.SkipWithError("the encoder program could not be started");
        return;
    }
    // Room for twice the raw band, allocated once and reused: 620-byte lines at 256 rows give
    // 317,440 bytes.
    std::vector<std::uint8_t> reply(page.lineBytes * bandHeight * 2);
    std::size_t total = 0;
    for (auto _ : state) {
        bool first = true;
        total = 0;
        for (std::size_t y = 0; y < page.height; y += bandHeight) {
            // The last band may be short: 7016 rows at 256 make 27 full bands and one of 104. The
            // nominal band height is still passed beside the real row count.
            const std::size_t n = std::min<std::size_t>(bandHeight, page.height - y);
            const auto payload = zv::pagedata::jbigEncodePageBand(
                *proc, std::span(page.bits).subspan(y * page.lineBytes, n * page.lineBytes),
                static_cast<std::uint32_t>(page.lineBytes * 8), static_cast<std::uint32_t>(n),
                bandHeight, page.height, first, reply);
            if (!payload) {
                state.SkipWithError("a band failed");
                return;
            }
            total += payload->size();
        }
    }
    state.counters["coded_bytes"] = static_cast<double>(total);
    state.counters["pages_per_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.bits.size()));
}
// Real time, because the coding happens in another process, whose CPU time this thread's clock
// would miss.
BENCHMARK(BM_JbigPage)->Arg(256)->Arg(64)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
