// Registration correction's band path: a whole A4 600 dpi 2-bit colour page through the raster
// and interpolation hooks, the same page through all five hooks of a job with the printer's gaps,
// and the kernels on their own in bytes of input a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/heap.h"
#include "pagedata/DIGREG/digreg_kernels.h"
#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/printer_context.h"
#include "pagedata/model_table.h"
#include "tests/frontend/option_chain.h"
#include "tests/pagedata/digreg_band_state.h"

namespace {

// The host filter keeps page-sized blocks in its heap from its start; these page benchmarks
// allocate as it does.
[[maybe_unused]] const bool kHeapAsHostFilter = (zv::base::KeepPageBuffersInHeap(), true);

using Bytes = std::vector<uint8_t>;
// These match the 595 by 842 points given as options below: 595 / 72 * 600 is 4958.3 and 842 / 72
// * 600 is 7016.7, both cut to whole pixels.
constexpr int kWidth = 4958, kLines = 7016;

// The same size and seed give the same bytes, so runs compare. The zones repeat every 485 bytes:
// 97 of 0, 97 of 0xFF, then 291 of noise. They depend on the index alone, so buffers from
// different seeds have their flat stretches in the same places.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. It steps in the
        // flat zones too.
        seed = seed * 1664525 + 1013904223;
        // Mostly empty or full stretches, as rendered pages are.
        const int zone = static_cast<int>(i / 97 % 5);
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        out[i] = zone == 0 ? 0 : zone == 1 ? 0xFF : static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

// A 2-bit colour page with driver shifts that differ by block and colour.
void SetUp(PrinterContext &context) {
    DigregInfo *s = zv::test::MakeBandState(context, 4, kWidth, kLines, true);
    for (int c = 0; c < 4; ++c) {
        // Values run from 10 to 37 and start one step further for each colour: block 27 gets 37
        // for colour 0 but 10 for colour 1.
        for (int j = 0; j < 128; ++j) s->drvGaps[c][j] = static_cast<uint8_t>(10 + (j + c) % 28);
    }
}

// Sends the page in calls of 70 lines, 100 full ones and a last one of 16. The same input band is
// reused for each call, and a fresh context is set up inside the timed loop, so its cost counts.
void BM_DigregColourPage(benchmark::State &state) {
    const int bands = 70;
    // Rounded up to whole bytes: 4958 pixels of 2 bits take 1240 bytes per plane, and flags at two
    // pixels a byte take 2479.
    const int planeBytes = (kWidth * 2 + 7) / 8, flagBytes = (kWidth + 1) / 2;
    const Bytes raster = Pattern(static_cast<size_t>(bands) * 4 * planeBytes, 1);
    const Bytes flags = Pattern(static_cast<size_t>(bands) * flagBytes, 2);
    for (auto _ : state) {
        PrinterContext context;
        SetUp(context);
        for (int sent = 0; sent < kLines; sent += bands) {
            const int n = std::min(bands, kLines - sent);
            // Raster goes first and the flags for the same lines follow; a failed raster call
            // skips the flags.
            if (pdl_rasterdata_for_digreg(&context, raster.data(), planeBytes, n) != 0 ||
                pdl_interpdata_for_digreg(&context, flags.data(), flagBytes, n) != 0) {
                state.SkipWithError("hook failed");
                break;
            }
            // The benchmark stands in for the consumer of the finished bands: it frees their
            // buffers, then clears the entries and the count so that no freed pointer is met again
            // on the next call.
            HTIBandSet *set = context.digregPage;
            for (int i = 0; i < set->entryCount; ++i) {
                benchmark::DoNotOptimize(set->entries[i].buffer);
                std::free(set->entries[i].buffer);
                set->entries[i] = HTI{};
            }
            set->entryCount = 0;
            set->ready = 0;
        }
        pdl_endjob_for_digreg(&context);
    }
}
BENCHMARK(BM_DigregColourPage)->Unit(benchmark::kMillisecond);

// A job of one page through the job, page, raster, interpolation and end-of-job hooks: the
// sample parameter file, gaps that tilt and bow the colours, the page as the host filter sends
// it in bands of 64 lines with its interpolation data.
void BM_DigregPageFiveHooks(benchmark::State &state) {
    // Gives 109 full calls and a last one of 40 lines.
    const int callLines = 64;
    const int planeBytes = (kWidth * 2 + 7) / 8, flagBytes = (kWidth + 1) / 2;
    const Bytes raster = Pattern(static_cast<size_t>(callLines) * 4 * planeBytes, 1);
    const Bytes flags = Pattern(static_cast<size_t>(callLines) * flagBytes, 2);
    // Taken in threes, the values are level at 0, rise from -300 to 300, dip from 250 to -250 and
    // back, and stay at 400.
    const DigregGapData gaps = {{0, 0, 0, -300, 0, 300, 250, -250, 250, 400, 400, 400}};
    for (auto _ : state) {
        PrinterContext context;
        context.modelIndex = getPrinterID("Zorvan LBP-C510");
        ZROEFDev device{};
        // Made anew for each job, because the field that holds it is read back after the pages as
        // a different type.
        auto *block = static_cast<DigregGapData *>(std::malloc(sizeof(DigregGapData)));
        *block = gaps;
        device.registrationData = block;
        zv::test::OptionChain options{{"ZVDriverRootPath", ZV_SOURCE_DIR "/pagedata/DIGREG"},
                                      {"ZVPageWidth", "595"},
                                      {"ZVPageLength", "842"},
                                      {"ZVColorMode", "color"}};
        PdlPageDesc page = {kWidth, kLines, 132, 0, 0};
        // The page starts only if the job did, and ok then guards the band loop as well, so the
        // first failure stops further data.
        bool ok = pdl_startjob_for_digreg(&context, options.head(), &device) == 0 &&
                  pdl_startpage_for_digreg(&context, &page) == 0;
        for (int sent = 0; ok && sent < kLines; sent += callLines) {
            const int n = std::min(callLines, kLines - sent);
            ok = pdl_rasterdata_for_digreg(&context, raster.data(), planeBytes, n) == 0 &&
                 pdl_interpdata_for_digreg(&context, flags.data(), flagBytes, n) == 0;
            HTIBandSet *set = context.digregPage;
            for (int i = 0; ok && i < set->entryCount; ++i) {
                benchmark::DoNotOptimize(set->entries[i].buffer);
                std::free(set->entries[i].buffer);
                set->entries[i] = HTI{};
            }
            set->entryCount = 0;
            set->ready = 0;
        }
        // By now the field is taken as a DigregParamBlock instead of the gap data put in above.
        // Its shift arrays are freed before the block that points to them.
        if (auto *params = static_cast<DigregParamBlock *>(device.registrationData)) {
            for (int8_t *shifts : params->shift.shifts) std::free(shifts);
            std::free(params);
        }
        pdl_endjob_for_digreg(&context);
        // Tested after the cleanup, so a failed job is ended too before the loop is left.
        if (!ok) {
            state.SkipWithError("a hook failed");
            break;
        }
    }
}
BENCHMARK(BM_DigregPageFiveHooks)->Unit(benchmark::kMillisecond);

// 2479 * 64 = 158656 bytes.
constexpr size_t kFlagBytes = (kWidth + 1) / 2 * 64;  // 64 lines of flags

void BM_SplitFlags(benchmark::State &state) {
    const Bytes flags = Pattern(kFlagBytes, 3);
    const uint8_t bits[4] = {8, 4, 2, 1};
    // Flags hold four bits a pixel and a map takes one of them, so a map needs a quarter of the
    // input, 39664 bytes, plus one spare. The 64 lines are handed over as one long line.
    std::vector<Bytes> maps(4, Bytes(kFlagBytes / 4 + 1));
    std::span<uint8_t> spans[4] = {maps[0], maps[1], maps[2], maps[3]};
    for (auto _ : state) {
        zv::digreg::SplitFlagLine(flags, bits, spans);
        benchmark::DoNotOptimize(maps[3].data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlagBytes);
}
BENCHMARK(BM_SplitFlags);

// The argument, 1 or 2, is passed on to ReduceMaskRow. The rate counts the 256 rows of input,
// 159744 bytes an iteration, and not the mask.
void BM_ReduceMasks(benchmark::State &state) {
    const int rowBytes = 624;  // one attribute row of the page
    const Bytes rows = Pattern(static_cast<size_t>(rowBytes) * 256, 4);
    Bytes mask(256);
    for (auto _ : state) {
        for (int r = 0; r < 256; ++r) {
            benchmark::DoNotOptimize(zv::digreg::ReduceMaskRow(
                {rows.data() + static_cast<size_t>(r) * rowBytes, static_cast<size_t>(rowBytes)}, 2,
                4, static_cast<int>(state.range(0)), mask));
            // Reads the mask that the call above has just filled for this row, so the order
            // matters.
            benchmark::DoNotOptimize(zv::digreg::MaskParity(mask, 2));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rows.size());
}
BENCHMARK(BM_ReduceMasks)->Arg(1)->Arg(2);

void BM_Widen(benchmark::State &state) {
    const size_t bytes = 256 * 1024;
    const Bytes a = Pattern(bytes, 5), b = Pattern(bytes, 6), c = Pattern(bytes, 7);
    Bytes out(bytes);
    for (auto _ : state) {
        zv::digreg::Or3(a, b, c, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the length of one input, though three of that size are read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_Widen);

void BM_TransferData(benchmark::State &state) {
    const int lineBytes = 1240, lines = 70, blockBytes = 16;
    const Bytes band = Pattern(static_cast<size_t>(lineBytes) * lines, 8);
    // Room for twice the band's lines, 173600 bytes against 86800 of input; the last argument of
    // ShiftBlocks gives the same doubled height.
    Bytes out(static_cast<size_t>(lineBytes) * 2 * lines);
    // One shift per block of 16 bytes: 77 whole blocks cover 1232 of the 1240 bytes, and the extra
    // entry serves the 8 left over.
    Bytes shifts(lineBytes / blockBytes + 1);
    for (size_t j = 0; j < shifts.size(); ++j) shifts[j] = static_cast<uint8_t>(10 + j % 28);
    for (auto _ : state) {
        zv::digreg::ShiftBlocks(shifts, band.data(), out.data(), lines, blockBytes, lineBytes,
                                2 * lines);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * band.size());
}
BENCHMARK(BM_TransferData);

}  // namespace
