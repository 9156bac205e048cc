// Image-enhancement line filters on A4 600 dpi lines (4960 pixels), in Mpx/s on one core: edge
// enhancement of RGB (with its LCC conversion) and grey, and the edge-preserving blur of RGB.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "colour/ZvXPKE/ke_defaults.h"
#include "colour/ZvXPKE/lccf.h"
#include "tests/colour/ZvXPKE/lccf_fixture.h"

namespace {

constexpr int kWidth = 4960;
constexpr int kLines = 32;

struct Bench : zv::test::FilterSetup {
    zv::test::Curves curves;
    std::vector<std::vector<uint8_t>> page;
    std::vector<std::vector<uint16_t>> lcc;
    std::vector<uint8_t> out;

    Bench(uint8_t order, bool blurMode) : FilterSetup(4, 300, order) {
        image.wWidth = kWidth;
        curves.Use(fp);
        if (blurMode)
            LCCFblurparamGen(&work, &image, &blur);
        else
            LCCFparamGen(&work, &image, &edge);
        const int step = order == 0 ? 3 : 1;
        std::mt19937 rng(3);
        page.assign(kLines, std::vector<uint8_t>(size_t(kWidth) * step));
        lcc.assign(kLines, std::vector<uint16_t>(size_t(kWidth) * 3));
        // A photo-like page: smooth gradients with noise and a few sharp edges.
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < kWidth * step; ++x)
                page[y][x] = uint8_t((x / step / 40 % 2 ? 200 : 40) + y + int(rng() % 13));
        out.resize(size_t(kWidth) * step);
        work.lpDstPtr = out.data();
    }

    void Run(bool convert, void (*filter)(tagKEWork *, const KEImage *)) {
        for (int y = 2; y < kLines - 2; ++y) {
            for (int r = 0; r < 5; ++r) {
                work.lpSrcPtr[r] = page[y - 2 + r].data();
                work.lpLCCPtr[r] = lcc[y - 2 + r].data();
            }
            // Each source line is converted once, as the engine's rotating buffers do.
            if (convert) LCCFcnvRGBtoLCC(page[y + 2].data(), lcc[y + 2].data(), &image);
            filter(&work, &image);
        }
    }
};

void Rate(benchmark::State &state) {
    state.counters["Mpx"] = benchmark::Counter(
        double(state.iterations()) * (kLines - 4) * kWidth / 1e6, benchmark::Counter::kIsRate);
}

void BM_EdgeRgb(benchmark::State &state) {
    Bench b(0, false);
    for (int y = 0; y < kLines; ++y) LCCFcnvRGBtoLCC(b.page[y].data(), b.lcc[y].data(), &b.image);
    for (auto _ : state) b.Run(true, LCCFedgeEnhance);
    Rate(state);
}
BENCHMARK(BM_EdgeRgb);

void BM_EdgeGrey(benchmark::State &state) {
    Bench b(2, false);
    for (auto _ : state) b.Run(false, LCCFedgeEnhanceND);
    Rate(state);
}
BENCHMARK(BM_EdgeGrey);

void BM_BlurRgb(benchmark::State &state) {
    Bench b(0, true);
    for (auto _ : state) b.Run(false, LCCFedgeBlur<3, 3>);
    Rate(state);
}
BENCHMARK(BM_BlurRgb);

}  // namespace
