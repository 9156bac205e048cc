// Tone adjustment of A4 600 dpi RGB lines (4960 pixels), in Mpx/s on one core: a photo-like
// page whose neighbouring pixels rarely repeat, and a flat page that the line cache serves.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "colour/TNL/tnl.h"

namespace {

constexpr int kWidth = 4960;
constexpr int kLines = 64;

std::vector<uint8_t> Page(bool noisy) {
    std::mt19937 rng(7);
    std::vector<uint8_t> page(size_t(kLines) * kWidth * 3);
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = noisy ? uint8_t(rng()) : uint8_t((i / 3 / kWidth) * 3);
    return page;
}

void BM_TnlRgbLines(benchmark::State &state) {
    TNL_Global *tnl = TNL_start(nullptr);
    TNL_SetDefaultForPrinter(tnl, nullptr);
    TNL_SetColor(tnl, 4, -3);
    TNL_SetLC(tnl, 2, 3);
    const auto src = Page(state.range(0) != 0);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        for (int y = 0; y < kLines; ++y)
            TNL_1Line_RGB_S2D(tnl, src.data() + size_t(y) * kWidth * 3,
                              dst.data() + size_t(y) * kWidth * 3, kWidth);
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["Mpx"] = benchmark::Counter(double(state.iterations()) * kLines * kWidth / 1e6,
                                               benchmark::Counter::kIsRate);
    TNL_end(tnl);
}
BENCHMARK(BM_TnlRgbLines)->Arg(1)->Arg(0)->ArgName("noisy");

}  // namespace
