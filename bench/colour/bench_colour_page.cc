// A colour A4 page at 600 dpi (4961 x 7016 pixels; the upper half a photo of slow gradients with
// noise, the lower half lines of black text strokes on white) through the colour-table line
// kernel of look-up type 7 (the one zrctConvertLine runs for a type-7 object) and the 1-bit
// matrix screener of each of the four planes (what zrhtConvertLine runs), in milliseconds per
// page, and the peak resident size after 50 pages against one. The page is cut into bands of 256 lines; range(0) workers take bands in turn, each with a
// colour-table record and a halftone record of its own, and screen the planes of their band.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "bench/colour/ct_record.h"
#include "bench/peak_rss.h"
#include "colour/CMLIB32/ctlut.h"
#include "colour/CMLIB32/halftone.h"

namespace {

constexpr int kWidth = 4961;
constexpr int kHeight = 7016;
constexpr int kBand = 256;

// Line y of the page as packed RGB.
void PageLine(int y, std::vector<uint8_t> &line) {
    std::mt19937 random(static_cast<unsigned>(y));
    line.assign(3 * static_cast<size_t>(kWidth), 255);
    if (y < kHeight / 2) {
        for (int x = 0; x < kWidth; ++x) {
            const double u = x / 300.0, v = y / 250.0;
            uint8_t *p = &line[3 * static_cast<size_t>(x)];
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(u + v) + random() % 3);
            p[1] = static_cast<uint8_t>(128 + 90 * std::sin(0.7 * u - v + 1) + random() % 3);
            p[2] = static_cast<uint8_t>(128 + 80 * std::cos(0.4 * u + 0.5 * v) + random() % 3);
        }
        return;
    }
    // Text: rows of 80-pixel lines, strokes of 6 pixels in glyph cells of 60.
    if (y % 80 >= 60) return;
    for (int x = 0; x < kWidth; ++x) {
        if ((x % 60 < 6 || (y % 80) % 20 < 6) && (x / 60 + y / 80) % 7 != 0) {
            uint8_t *p = &line[3 * static_cast<size_t>(x)];
            p[0] = p[1] = p[2] = 0;
        }
    }
}

const std::vector<std::vector<uint8_t>> &Page() {
    static const std::vector<std::vector<uint8_t>> page = [] {
        std::vector<std::vector<uint8_t>> lines(kHeight);
        for (int y = 0; y < kHeight; ++y) PageLine(y, lines[static_cast<size_t>(y)]);
        return lines;
    }();
    return page;
}

// One worker's engines: a colour-table record and a colour halftone record.
struct Worker {
    zv::bench::CtRecord ct{false};
    HTparmEx ht{};
    std::vector<uint8_t> kymc = std::vector<uint8_t>(4 * static_cast<size_t>(kWidth));
    std::vector<uint8_t> bits = std::vector<uint8_t>(4 * static_cast<size_t>(kWidth / 8 + 1));
    bool ready = false;

    Worker() {
        ht.ucp.mode = HT_MODE_COLOUR;
        ready = ht_SetDefaultDither(&ht) != 0;
        ht.info.srcpixels = kWidth;
    }
    ~Worker() { HT_FreeMatrix(&ht); }

    void Band(int first) {
        const auto &page = Page();
        for (int y = first; y < first + kBand && y < kHeight; ++y) {
            ct1R_LUT_Type7_2(ct.rec.get(),
                             const_cast<uint8_t *>(page[static_cast<size_t>(y)].data()),
                             kymc.data(), kWidth, 0, 0, 2);
            for (int plane = 0; plane < 4; ++plane)
                ht1R_1bitEx(&ht, kymc.data() + plane,
                            bits.data() + static_cast<size_t>(plane) * (kWidth / 8 + 1), plane, y);
            benchmark::DoNotOptimize(bits.data());
        }
    }
};

void BM_ColourPage(benchmark::State &state) {
    const int workers = static_cast<int>(state.range(0));
    Page();
    std::vector<Worker> engines(static_cast<size_t>(workers));
    for (const Worker &w : engines) {
        if (!w.ready) {
            state.SkipWithError("no default dither");
            return;
        }
    }
    for (auto _ : state) {
        auto run = [&](int index) {
            for (int band = index * kBand; band < kHeight; band += workers * kBand)
                engines[static_cast<size_t>(index)].Band(band);
        };
        std::vector<std::thread> pool;
        for (int w = 1; w < workers; ++w) pool.emplace_back(run, w);
        run(0);
        for (std::thread &t : pool) t.join();
    }
    state.counters["workers"] = workers;
}
// Wall time: with several workers the page's time is what the caller waits.
BENCHMARK(BM_ColourPage)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peak resident size after one page and after 50 on one worker.
void BM_ColourPeakRss(benchmark::State &state) {
    Page();
    zv::bench::PeakRssAfterFiftyPages(state, [](int pages) {
        Worker worker;
        for (int n = 0; n < pages; ++n)
            for (int band = 0; band < kHeight; band += kBand) worker.Band(band);
        return worker.ready;
    });
}
BENCHMARK(BM_ColourPeakRss)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
