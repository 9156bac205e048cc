// PackBits encoding speed, and the page road of a 10-page 600 dpi text document in pages per
// second, as when the packet module program cannot run (the bare stream goes to the output):
//  - HostFilterRoad: the whole road, the host filter program reading the CUPS raster file through
//    the front end and the page data generator to the stream, timed by the CPU time of the filter
//    process (one core; start-up included). Needs the driver at its installed paths: run inside
//    tests/support/zv-sandbox (scripts/run-bench.sh does so as root).
//  - PageRoad: the raster already in memory, through Pdl_StartJob .. Pdl_EndJob in this process.
// Ghostscript renders the raster once, outside the timing.
#include <benchmark/benchmark.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pagedata/band_encoders.h"
#include "pagedata/kernels/packbits.h"
#include "pagedata/band_pipeline.h"
#include "pagedata/pdl_job.h"
#include "pagedata/printer_context.h"

namespace {

struct RasterPage {
    cups_page_header2_t header{};
    std::vector<uint8_t> lines;
};

// Ten pages of monospaced text as PostScript.
const char kTextDocument[] =
    "%!PS\n/Courier findfont 10 scalefont setfont\n"
    "1 1 10 { /p exch def 1 1 64 { /l exch def 40 800 l 12 mul sub moveto "
    "(Page data road benchmark: the quick brown fox jumps over the lazy dog 0123456789.) show "
    "} for showpage } for\n";

// Renders the text document to a 1-bit CUPS raster file at 600 dpi once per process; the file
// stays until the process ends. Empty when the rendering failed.
const std::string &RasterFile() {
    static const std::string path = [] {
        static char dir[] = "/tmp/zv-bench.XXXXXX";
        if (mkdtemp(dir) == nullptr) return std::string();
        const std::string ps = std::string(dir) + "/doc.ps";
        const std::string ras = std::string(dir) + "/doc.ras";
        if (FILE *f = std::fopen(ps.c_str(), "w")) {
            std::fputs(kTextDocument, f);
            std::fclose(f);
        }
        const std::string output = "-sOutputFile=" + ras;
        const pid_t pid = fork();
        if (pid == 0) {
            const char *argv[] = {"gs",
                                  "-q",
                                  "-dBATCH",
                                  "-dNOPAUSE",
                                  "-dSAFER",
                                  "-sDEVICE=cups",
                                  "-dcupsColorSpace=3",
                                  "-dcupsBitsPerColor=1",
                                  "-r600",
                                  "-sPAPERSIZE=a4",
                                  output.c_str(),
                                  ps.c_str(),
                                  nullptr};
            execv("/usr/bin/gs", const_cast<char **>(argv));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        unlink(ps.c_str());
        std::atexit([] {
            unlink((std::string(dir) + "/doc.ras").c_str());
            rmdir(dir);
        });
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ras : std::string();
    }();
    return path;
}

// The pages of the raster file, read once per process.
const std::vector<RasterPage> &Pages() {
    static std::vector<RasterPage> pages = [] {
        std::vector<RasterPage> out;
        const int fd = RasterFile().empty() ? -1 : open(RasterFile().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
            RasterPage page;
            while (raster != nullptr && cupsRasterReadHeader2(raster, &page.header)) {
                page.lines.resize(static_cast<size_t>(page.header.cupsBytesPerLine) *
                                  page.header.cupsHeight);
                cupsRasterReadPixels(raster, page.lines.data(),
                                     static_cast<unsigned>(page.lines.size()));
                out.push_back(std::move(page));
                page = RasterPage{};
            }
            if (raster != nullptr) cupsRasterClose(raster);
            close(fd);
        }
        return out;
    }();
    return pages;
}

// Inside the sandbox the packet module program is installed: it is taken away (from the
// sandbox's throw-away layer only) so that jobs take the fallback. False outside the sandbox.
bool InSandboxWithoutProgram() {
    static const bool ready = [] {
        const char *flag = std::getenv("ZV_IN_SANDBOX");
        if (flag == nullptr || std::string(flag) != "1") return false;
        unlink("/usr/bin/zvpkmodulelumor");
        return true;
    }();
    return ready;
}

void BM_PackBitsEncode(benchmark::State &state) {
    const std::vector<RasterPage> &pages = Pages();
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
    const std::vector<RasterPage> &pages = Pages();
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

// One run of the host filter over the raster file with the PackBits model's PPD, output to
// /dev/null; the CPU time the filter process used, or a negative number when it failed.
double RunHostFilter(const std::string &raster) {
    static const std::string ppd = std::string("PPD=") + ZV_SOURCE_DIR + "/ppd/Zorvan-LBP-M100.ppd";
    // posix_spawn (vfork-like) so that none of this process's memory is copied into the child:
    // the child's CPU time is then the filter's own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    }
    const char *argv[] = {"zvrastertozv", "1", "user", "title", "1", "", raster.c_str(), nullptr};
    const char *env[] = {ppd.c_str(), "PATH=/usr/bin:/bin", nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/usr/lib/cups/filter/zvrastertozv", &actions, nullptr,
                                    const_cast<char **>(argv), const_cast<char **>(env));
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_HostFilterRoad(benchmark::State &state) {
    if (!InSandboxWithoutProgram()) {
        state.SkipWithError(
            "needs the driver at its installed paths: run inside tests/support/zv-sandbox");
        return;
    }
    if (Pages().size() != 10) {
        state.SkipWithError("the text document did not render to ten pages");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double cpu = RunHostFilter(RasterFile());
        if (cpu < 0) {
            state.SkipWithError("the host filter failed");
            return;
        }
        state.SetIterationTime(cpu);
        total += cpu;
    }
    state.counters["pages/s"] = static_cast<double>(state.iterations()) * 10.0 / total;
}
BENCHMARK(BM_HostFilterRoad)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
