// Screening speed on A4 600 dpi plane lines (4960 pixels), in Mpx/s per plane on one core, and
// the four planes of a colour page spread over several threads.
#include <benchmark/benchmark.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "colour/CMLIB32/halftone.h"

namespace {

constexpr int kWidth = 4960;
constexpr int kLines = 64;

// A smooth page with some noise: gradients are what screeners meet most.
std::vector<uint8_t> Page(int stride) {
    std::mt19937 rng(1);
    std::vector<uint8_t> page(size_t(kLines) * kWidth * stride);
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < kWidth * stride; ++x)
            page[size_t(y) * kWidth * stride + x] =
                uint8_t((x / stride * 255 / kWidth + y + rng() % 9) & 0xFF);
    return page;
}

void Rate(benchmark::State &state, int64_t pixelsPerIteration) {
    state.counters["Mpx"] = benchmark::Counter(
        double(state.iterations()) * pixelsPerIteration / 1e6, benchmark::Counter::kIsRate);
}

template <HTFUNC Fn>
void BM_Matrix(benchmark::State &state, int16_t dither, int16_t mode) {
    HTparmEx rec{};
    rec.ucp.dither = dither;
    rec.ucp.mode = mode;
    if (!ht_SetDefaultDither(&rec)) state.SkipWithError("no matrix");
    // Sides other than the defaults' exercise the generic forms.
    if (state.range(0) != 0) {
        int side = int(state.range(0));
        int levels = (dither & HT_DITHER_4BIT) ? 15 : (dither & HT_DITHER_2BIT) ? 3 : 1;
        std::vector<uint8_t> cells(size_t(side) * side * levels);
        for (size_t i = 0; i < cells.size(); ++i) cells[i] = uint8_t(i * 37 % 255);
        DITHERINFO d{1,
                     1,
                     uint32_t(side),
                     uint32_t(side),
                     uint32_t(levels == 15 ? 4 : levels == 3 ? 2 : 1),
                     0,
                     cells.data()};
        if (!ht_SetDitherInfo(&rec, &d)) state.SkipWithError("matrix refused");
    }
    rec.info.srcpixels = kWidth;
    auto page = Page(1);
    std::vector<uint8_t> out(kWidth);
    int y = 0;
    for (auto _ : state) {
        Fn(&rec, page.data() + size_t(y % kLines) * kWidth, out.data(), 0, y);
        benchmark::DoNotOptimize(out.data());
        ++y;
    }
    Rate(state, kWidth);
    HT_FreeMatrix(&rec);
}

void BM_1bit_16x16(benchmark::State &s) {
    BM_Matrix<ht1R_1bit_16x16>(s, 0, 0);
}
void BM_1bit_8x8(benchmark::State &s) {
    BM_Matrix<ht1R_1bit_8x8>(s, 0, 0);
}
void BM_2bit_16x16(benchmark::State &s) {
    BM_Matrix<ht1R_2bit_16x16>(s, HT_DITHER_2BIT, 0);
}
void BM_4bitEx(benchmark::State &s) {
    BM_Matrix<ht1R_4bitEx>(s, HT_DITHER_4BIT, 0);
}
void BM_1bitEx(benchmark::State &s) {
    BM_Matrix<ht1R_1bitEx>(s, 0, 0);
}
void BM_2bitEx(benchmark::State &s) {
    BM_Matrix<ht1R_2bitEx>(s, HT_DITHER_2BIT, 0);
}
BENCHMARK(BM_1bit_16x16)->Arg(0);
BENCHMARK(BM_1bit_8x8)->Arg(8);
BENCHMARK(BM_2bit_16x16)->Arg(0);
BENCHMARK(BM_4bitEx)->Arg(0);
BENCHMARK(BM_1bitEx)->Arg(12);
BENCHMARK(BM_2bitEx)->Arg(12);

// One plane of a diffusion-style record, line after line.
template <typename Record, auto Start, auto End, auto Line>
void BM_Diffusing(benchmark::State &state, int16_t dither) {
    Record rec{};
    rec.ucp.dither = dither;
    Start(&rec);
    HT_ClrErrBuf(&rec);
    rec.info.srcpixels = kWidth;
    auto page = Page(1);
    std::vector<uint8_t> out(kWidth);
    int y = 0;
    for (auto _ : state) {
        Line(&rec, page.data() + size_t(y % kLines) * kWidth, out.data(), 0, y);
        benchmark::DoNotOptimize(out.data());
        ++y;
    }
    Rate(state, kWidth);
    End(&rec);
}

void BM_ErrorDiffusion(benchmark::State &s) {
    BM_Diffusing<HTparmED, ED_start, ED_end, ht1R_1bit_ED>(s, HT_DITHER_ED);
}
void BM_Tbic(benchmark::State &s) {
    BM_Diffusing<HTparmTBIC, TBIC_start, TBIC_end, ht1R_1bit_TBIC>(s, HT_DITHER_TBIC);
}
BENCHMARK(BM_ErrorDiffusion);
BENCHMARK(BM_Tbic);

// A band of a colour page by error diffusion, its four planes spread over range(0) threads. The
// workers live for the whole run and meet at a barrier per band, as a driver keeps its screening
// threads for a job: starting a thread here costs about a quarter of a millisecond, a tenth of a
// band's work.
void BM_FourPlanesThreads(benchmark::State &state) {
    const int threads = int(state.range(0));
    HTparmED rec{};
    rec.ucp.dither = HT_DITHER_ED;
    rec.ucp.mode = HT_MODE_COLOUR;
    ED_start(&rec);
    rec.info.srcpixels = kWidth;
    auto page = Page(4);
    std::vector<uint8_t> out(size_t(4) * kWidth);
    int band = 0;
    auto planes = [&](int first, int step) {
        for (int p = first; p < 4; p += step)
            for (int y = 0; y < kLines; ++y)
                ht1R_1bit_ED(&rec, page.data() + size_t(y) * kWidth * 4 + p,
                             out.data() + size_t(p) * kWidth, p, band * kLines + y);
    };
    std::barrier start(threads), done(threads);
    std::atomic<bool> stop{false};
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (;;) {
                start.arrive_and_wait();
                if (stop.load(std::memory_order_relaxed)) return;
                planes(t, threads);
                done.arrive_and_wait();
            }
        });
    for (auto _ : state) {
        start.arrive_and_wait();
        planes(0, threads);
        done.arrive_and_wait();
        benchmark::DoNotOptimize(out.data());
        ++band;
    }
    stop = true;
    start.arrive_and_wait();
    for (auto &t : pool) t.join();
    Rate(state, int64_t{4} * kLines * kWidth);
    ED_end(&rec);
}
BENCHMARK(BM_FourPlanesThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
