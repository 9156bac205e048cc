// The host grey-to-black path on 600 dpi A4 pages of photo and text (a grey ramp, shapes and
// lines of text), rendered once by Ghostscript to 8-bit grey CUPS raster:
//  - GreyPageConvert: one page through CopyRasterData and ConvertGray8ToK1 band by band, as the
//    host filter's calls hand them on, every pixel of attribute class 1; milliseconds per page.
//  - GreyHostFilterRoad: the host filter program over ten such pages with
//    "ZVOutputAdjustment=False", through the front end and the page data generator to the bare
//    stream, timed by the CPU time of the filter process (one core; start-up included); pages/s.
//    Needs the driver at its installed paths: run inside tests/support/zv-sandbox.
//  - GreyPeakRss: the peak resident size of a process that ran a grey job of one page and of one
//    that ran 50 pages (in-process, Pdl_StartJob .. Pdl_EndJob), in KiB, and their difference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/pagedata/raster_doc.h"
#include "bench/peak_rss.h"
#include "pagedata/cmm.h"
#include "pagedata/pdl_job.h"
#include "pagedata/printer_context.h"

namespace {

using zv::bench::RasterPage;

constexpr int kBandLines = 256;  // lines per call, as the host filter hands them on

// Ten pages: a grey ramp photo, circles of several greys and 30 lines of text each.
const char kGreyDocument[] =
    "%!PS\n/Courier findfont 10 scalefont setfont\n"
    "/ramp 256 string def 0 1 255 { ramp exch dup put } for\n"
    "1 1 10 { pop\n"
    " gsave 40 440 translate 515 360 scale 256 64 8 [256 0 0 64 0 0] { ramp } image grestore\n"
    " 0 1 5 { /i exch def i 0.15 mul setgray 90 i 80 mul add 380 35 0 360 arc fill } for\n"
    " 0 setgray 1 1 26 { /l exch def 40 320 l 12 mul sub moveto\n"
    "  (Grey road benchmark: the quick brown fox jumps over the lazy dog 0123456789.) show } for\n"
    " showpage } for\n";

const zv::bench::RasterDocument &Grey() {
    return zv::bench::RenderedDocument(kGreyDocument, 0, 8);
}

// Options of a grey job on the PackBits model.
struct GreyOptions {
    char k1[14] = "ZVModelMethod", v1[2] = "0";
    char k2[9] = "PageSize", v2[3] = "A4";
    char k3[19] = "ZVOutputAdjustment", v3[6] = "False";
    char k4[14] = "ZVPrinterName", v4[16] = "Zorvan LBP-M100";
    std::vector<OptionlistEntry> list{
        {k1, v1, nullptr}, {k2, v2, nullptr}, {k3, v3, nullptr}, {k4, v4, nullptr}};
    GreyOptions() {
        for (size_t i = 0; i + 1 < list.size(); ++i) list[i].next = &list[i + 1];
    }
    OptionlistEntry *head() { return list.data(); }
};

void BM_GreyPageConvert(benchmark::State &state) {
    const std::vector<RasterPage> &pages = Grey().pages;
    if (pages.empty() || pages[0].header.cupsBitsPerColor != 8) {
        state.SkipWithError("no grey raster rendered");
        return;
    }
    const RasterPage &page = pages[0];
    const int width = static_cast<int>(page.header.cupsWidth);
    const int height = static_cast<int>(page.header.cupsHeight);
    const int lineBytes = static_cast<int>(page.header.cupsBytesPerLine);
    GreyOptions options;
    PrinterContext *context = CreatePrinterContext(-1);
    context->cmm = new CmmState;
    CmmState &cmm = *context->cmm;
    if (SetCmmArgParams(nullptr, options.head(), &cmm.cms, &cmm.ct, &cmm.ht) != 0 ||
        (cmm.ht.nPixels = width, InitializeCmm(&cmm.cms, &cmm.ct, &cmm.ht, context) != 0)) {
        state.SkipWithError("the colour objects did not start");
    } else {
        const std::vector<uint8_t> attributes(static_cast<size_t>((width + 1) / 2) * kBandLines,
                                              0x11);
        std::vector<uint8_t> out;
        int outLineBytes = 0, outLines = 0;
        for (auto _ : state) {
            cmm.page.StartPage(width, height);
            for (int y = 0; y < height; y += kBandLines) {
                const int lines = std::min(kBandLines, height - y);
                CopyRasterData(page.lines.data() + static_cast<size_t>(y) * lineBytes, lineBytes,
                               lines, context);
                ConvertGray8ToK1(context, attributes.data(), (width + 1) / 2, lines, out,
                                 outLineBytes, outLines);
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
    TerminateCmm(cmm.cmsObj, cmm.ctObj, cmm.htObj, context);
    ClearCmmArgParams(&cmm.cms, &cmm.ct, &cmm.ht);
    delete context->cmm;
    context->cmm = nullptr;
    DeletePrinterContext(context);
}
BENCHMARK(BM_GreyPageConvert)->Unit(benchmark::kMillisecond);

void BM_GreyHostFilterRoad(benchmark::State &state) {
    zv::bench::TimeHostFilterRoad(state, Grey(), "ZVOutputAdjustment=False");
}
BENCHMARK(BM_GreyHostFilterRoad)->UseManualTime()->Unit(benchmark::kMillisecond);

// A grey job of `count` pages (the document's pages over and over) to /dev/null.
bool RunGreyJob(int count) {
    const std::vector<RasterPage> &pages = Grey().pages;
    GreyOptions options;
    const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    PdlBufferOps ops{};
    PdlOutBuffer *buffer = nullptr;
    PrinterContext *context = PdlInitialize(&ops, &buffer, "Zorvan LBP-M100", out, -1);
    if (context != nullptr && PdlStartJob(context, options.head(), 0, nullptr) == 0) {
        for (int n = 0; n < count; ++n) {
            const RasterPage &page = pages[static_cast<size_t>(n) % pages.size()];
            const int width = static_cast<int>(page.header.cupsWidth);
            int desc[5] = {width, static_cast<int>(page.header.cupsHeight), 6, 0, 0};
            if (PdlStartPage(context, desc) != 0) break;
            const int bpl = static_cast<int>(page.header.cupsBytesPerLine);
            std::vector<uint8_t> attributes(static_cast<size_t>((width + 1) / 2) * kBandLines,
                                            0x11);
            for (unsigned y = 0; y < page.header.cupsHeight; y += kBandLines) {
                const int lines =
                    static_cast<int>(std::min<unsigned>(kBandLines, page.header.cupsHeight - y));
                auto *band =
                    const_cast<uint8_t *>(page.lines.data()) + static_cast<size_t>(y) * bpl;
                PdlRasterData(context, band, bpl, lines);
                PdlAttributeData(context, attributes.data(), (width + 1) / 2, lines);
            }
            PdlEndPage(context);
        }
        PdlEndJob(context);
    }
    const bool ran = context != nullptr;
    if (context != nullptr) PdlTerminate(context);
    close(out);
    return ran;
}

void BM_GreyPeakRss(benchmark::State &state) {
    if (Grey().pages.empty()) {
        state.SkipWithError("no grey raster rendered");
        return;
    }
    zv::bench::InSandboxWithoutProgram();
    zv::bench::PeakRssAfterFiftyPages(state, [](int pages) { return RunGreyJob(pages); });
}
BENCHMARK(BM_GreyPeakRss)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
