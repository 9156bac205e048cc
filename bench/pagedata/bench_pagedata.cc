// PackBits encoding speed, and the page road of a 10-page 600 dpi text document in pages per
// second, as when the packet module program cannot run (the bare stream goes to the output):
//  - HostFilterRoad: the whole road, the host filter program reading the CUPS raster file through
//    the front end and the page data generator to the stream, timed by the CPU time of the filter
//    process (one core; start-up included). Needs the driver at its installed paths: run inside
//    tests/support/zv-sandbox (scripts/run-bench.sh does so as root).
//  - PageRoad: the raster already in memory, through Pdl_StartJob .. Pdl_EndJob in this process.
// Ghostscript renders the raster once, outside the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pagedata/raster_doc.h"
#include "pagedata/band_encoders.h"
#include "pagedata/kernels/packbits.h"
#include "pagedata/band_pipeline.h"
#include "pagedata/pdl_job.h"
#include "pagedata/printer_context.h"

namespace {

using zv::bench::InSandboxWithoutProgram;
using zv::bench::RasterPage;

// Ten pages of monospaced text as PostScript.
const char kTextDocument[] =
    "%!PS\n/Courier findfont 10 scalefont setfont\n"
    "1 1 10 { /p exch def 1 1 64 { /l exch def 40 800 l 12 mul sub moveto "
    "(Page data road benchmark: the quick brown fox jumps over the lazy dog 0123456789.) show "
    "} for showpage } for\n";

// The text document as 1-bit raster.
const zv::bench::RasterDocument &Text() {
    return zv::bench::RenderedDocument(kTextDocument, 3, 1);
}

void BM_PackBitsEncode(benchmark::State &state) {
    const std::vector<RasterPage> &pages = Text().pages;
    if (pages.empty()) {
        state.SkipWithError("no raster rendered");
        return;
    }
    const std::vector<uint8_t> &in = pages[0].lines;
    std::vector<uint8_t> out(packbitsWorstCase(in.size()));
    const size_t line = pages[0].header.cupsBytesPerLine;
    for (auto _ : state) {
        size_t total = 0;
        for (size_t at = 0; at + line <= in.size(); at += line) {
            total += packbitsCompress(out.data(), in.data() + at, line);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_PackBitsEncode);

// One whole job of the ten pages on the model, to /dev/null.
void RunJob(const char *model, std::vector<OptionlistEntry> &options,
            const std::vector<RasterPage> &pages) {
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    PdlBufferOps ops{};
    PdlOutBuffer *buffer = nullptr;
    PrinterContext *context = PdlInitialize(&ops, &buffer, model, out, -1);
    if (context != nullptr && PdlStartJob(context, options.data(), 0, nullptr) == 0) {
        for (const RasterPage &page : pages) {
            int desc[5] = {static_cast<int>(page.header.cupsWidth),
                           static_cast<int>(page.header.cupsHeight), 6, 0, 0};
            PdlStartPage(context, desc);
            const int bpl = static_cast<int>(page.header.cupsBytesPerLine);
            // As many lines a call as the host filter hands on.
            for (unsigned y = 0; y < page.header.cupsHeight; y += 256) {
                const int lines = static_cast<int>(std::min(256u, page.header.cupsHeight - y));
                PdlRasterData(
                    context,
                    const_cast<uint8_t *>(page.lines.data()) + static_cast<size_t>(y) * bpl, bpl,
                    lines);
            }
            PdlEndPage(context);
        }
        PdlEndJob(context);
    }
    if (context != nullptr) PdlTerminate(context);
    close(out);
}

void BM_PageRoad(benchmark::State &state, const char *model, bool pluv) {
    InSandboxWithoutProgram();
    const std::vector<RasterPage> &pages = Text().pages;
    if (pages.size() != 10) {
        state.SkipWithError("the text document did not render to ten pages");
        return;
    }
    static char k1[] = "ZVModelMethod", v1[] = "0", k2[] = "PageSize", v2[] = "A4";
    static char k3[] = "ZVVKR2ModelMethod", v3[] = "4", k4[] = "ZVHalftone", v4[] = "Gradation";
    static char k5[] = "ZV_PDL_SLC_FI_GN_NL_K", v5[] = "3,6,1,1,0,250,80";
    std::vector<OptionlistEntry> options = {{k1, v1, nullptr}, {k2, v2, nullptr}};
    if (pluv) {
        options.push_back({k3, v3, nullptr});
        options.push_back({k4, v4, nullptr});
        options.push_back({k5, v5, nullptr});
    }
    for (size_t i = 0; i + 1 < options.size(); ++i) options[i].next = &options[i + 1];
    for (auto _ : state) RunJob(model, options, pages);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10.0,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_PageRoad, packbits, "Zorvan LBP-M100", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageRoad, bandcodec, "Zorvan LBP-C510", true)->Unit(benchmark::kMillisecond);

void BM_HostFilterRoad(benchmark::State &state) {
    zv::bench::TimeHostFilterRoad(state, Text(), "");
}
BENCHMARK(BM_HostFilterRoad)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
