// Image-enhancement line filters on A4 600 dpi lines (4960 pixels), in Mpx/s on one core: edge
// enhancement of RGB (with its LCC conversion) and grey, and the edge-preserving blur of RGB.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "colour/ZvXPKE/ke_defaults.h"
#include "colour/ZvXPKE/lccf.h"

namespace {

constexpr int kWidth = 4960;
constexpr int kLines = 32;

struct Bench {
    tagDatKEFilter1 edge{
        6, 3, 3, 168, 54, 0, const_cast<int16_t *>(KE_Default_LCCP_base_filter[0])};
    tagDatKEFilter2 blur{6,  200, 140, 450,
                         60, 2,   0,   const_cast<int16_t *>(KE_Default_LCCP_blur_filter)};
    tagDatKEDpiPower dpi{6, 0, const_cast<int16_t *>(KE_Default_DpiPower)};
    tagDatKEData set{};
    _LCCFparam fp{};
    tagKEWork work{};
    KEImage image{};
    std::array<uint16_t, 129> hi{}, low{};
    std::array<int16_t, 128> white{};
    std::vector<std::vector<uint8_t>> page;
    std::vector<std::vector<uint16_t>> lcc;
    std::vector<uint8_t> out;

    Bench(uint8_t order, bool blurMode) {
        set.lpDpiPower = &dpi;
        set.dwGrayPowerDivideNum = 102;
        set.dwGrayPowerDivideByNum = 128;
        set.iEdgeUI[0] = 3, set.iEdgeUI[1] = 5;
        work.lpDatData = &set;
        work.lccFparam = &fp;
        work.UIParam.chUILevel = 4;
        image.wWidth = kWidth;
        image.wXreso = image.wYreso = 300;
        image.chOrder = order;
        for (int i = 0; i < 129; ++i) hi[i] = uint16_t(40 - i / 4), low[i] = 128;
        for (int i = 0; i < 128; ++i) white[i] = int16_t(i < 96 ? 64 : 64 - 2 * (i - 96));
        fp.lut_hi = hi.data(), fp.lut_low = low.data(), fp.lut_white = white.data();
        fp.dwSuppressionValue = 2048;
        for (auto &r : fp.aiNoiseReductionRate) r = 16;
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
