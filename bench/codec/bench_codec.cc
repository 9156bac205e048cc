// Encode and decode speed of the band codec on 600 dpi A4 pages, in bands as the page data
// generator codes them (256 lines, output room of 1.5 x the raw band, minimum match 2).
#include <benchmark/benchmark.h>

#include <vector>

#include "codec/brnt_codec.h"
#include "tests/codec/sample_pages.h"

namespace {

using zv::samples::Page;

// Measures how fast whole sample pages pass through the codec, cut into bands of at most 256
// lines. The encode benchmark codes the page anew in each iteration and reports the ratio of raw
// to coded size. The decode benchmark codes the page once before timing starts, then decodes the
// kept streams in order and checks the result against the page. Both sides use the same gradation
// parameters and count raw page bytes as the work done.
constexpr BrntRefParams kGradation{3, 6, 1, 1, 0, -6, 80};
constexpr std::size_t kBand = 256;

// The streams of a page, one per chunk, with the lines each holds.
struct Coded {
    std::vector<std::vector<std::uint8_t>> streams;
    // Needed by the decoder: the line count of a stream gives the size of its output and where the
    // next stream's lines begin.
    std::vector<std::size_t> lines;
    std::size_t bytes = 0;
};

Coded encodePage(const Page &p, std::vector<std::uint8_t> &out) {
    Coded coded;
    std::size_t y = 0;
    while (y < p.lines) {
        const std::size_t chunk = std::min(kBand, p.lines - y);
        const auto r = zv::codec::encodeBand(std::span(p.bytes).subspan(y * p.width), p.width,
                                             chunk, p.width, kGradation, 2, out);
        // Stopping on zero lines keeps the loop from running forever. A page cut short this way
        // shows up later, when the decoded page is compared.
        if (!r || r->lines == 0) break;
        coded.streams.emplace_back(out.begin(), out.begin() + static_cast<long>(r->bytes));
        coded.lines.push_back(r->lines);
        coded.bytes += r->bytes;
        // Moves on by the lines actually coded, not by those offered: if 250 of 256 are taken, the
        // next chunk starts at y + 250.
        y += r->lines;
    }
    return coded;
}

void BM_Encode(benchmark::State &state) {
    const Page &p = zv::samples::a4Sample(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> out(p.width * kBand * 3 / 2);
    std::size_t coded = 0;
    for (auto _ : state) {
        std::size_t y = 0;
        // Starts again with each iteration, so the ratio after the loop describes one page and not
        // the sum of them all.
        coded = 0;
        while (y < p.lines) {
            const std::size_t chunk = std::min(kBand, p.lines - y);
            const auto r = zv::codec::encodeBand(std::span(p.bytes).subspan(y * p.width), p.width,
                                                 chunk, p.width, kGradation, 2, out);
            benchmark::DoNotOptimize(out.data());
            y += r->lines;
            coded += r->bytes;
        }
    }
    state.SetLabel(zv::samples::a4SampleName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes.size()));
    state.counters["ratio"] = static_cast<double>(p.bytes.size()) / static_cast<double>(coded);
}

void BM_Decode(benchmark::State &state) {
    const Page &p = zv::samples::a4Sample(static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> out(p.width * kBand * 3 / 2);
    const Coded coded = encodePage(p, out);
    std::vector<std::uint8_t> back(p.bytes.size());
    for (auto _ : state) {
        std::size_t y = 0;
        for (std::size_t i = 0; i < coded.streams.size(); ++i) {
            zv::codec::decodeBand(coded.streams[i],
                                  std::span(back).subspan(y * p.width, coded.lines[i] * p.width),
                                  p.width, coded.lines[i], kGradation);
            y += coded.lines[i];
        }
        benchmark::DoNotOptimize(back.data());
    }
    // Compared outside the timed loop, so the check costs the measurement nothing.
    if (back != p.bytes) state.SkipWithError("decoded page differs");
    state.SetLabel(zv::samples::a4SampleName(static_cast<int>(state.range(0))));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.bytes.size()));
}

BENCHMARK(BM_Encode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
