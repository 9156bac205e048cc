/*
 * Turns PostScript into raster files through Ghostscript and measures the installed host filter
 * over them. RenderedDocument renders and reads a document on first request and hands out the
 * stored copy afterwards; TimeHostFilterRoad takes such a document, checks the sandbox and runs
 * the filter once per iteration. The scratch folder, file counter, document map and sandbox answer
 * are function-local statics that last as long as the process. The counter and the map have no
 * lock, so documents must be requested from one thread at a time.
 */
#include "bench/pagedata/raster_doc.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <tuple>

namespace zv::bench {
namespace {

// The process's scratch folder, removed when the process ends.
const std::string &ScratchFolder() {
    static const std::string folder = [] {
        // Static because mkdtemp writes the final name into it and the exit handler, which can
        // capture nothing, reads it after this lambda has returned.
        static char dir[] = "/tmp/zv-bench.XXXXXX";
        if (mkdtemp(dir) == nullptr) return std::string();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        });
        return std::string(dir);
    }();
    return folder;
}

}  // namespace

std::string RenderRaster(const char *postscript, int colorSpace, int bits) {
    if (ScratchFolder().empty()) return {};
    static int serial = 0;
    // The counter keeps renderings apart: doc0, doc1 and so on.
    const std::string base = ScratchFolder() + "/doc" + std::to_string(serial++);
    const std::string ps = base + ".ps";
    const std::string ras = base + ".ras";
    if (FILE *f = std::fopen(ps.c_str(), "w")) {
        std::fputs(postscript, f);
        std::fclose(f);
    }
    // These strings need names of their own: argv holds pointers into them until the spawn.
    const std::string output = "-sOutputFile=" + ras;
    const std::string space = "-dcupsColorSpace=" + std::to_string(colorSpace);
    const std::string depth = "-dcupsBitsPerColor=" + std::to_string(bits);
    const char *argv[] = {
        "gs",          "-q",          "-dBATCH", "-dNOPAUSE",      "-dSAFER",      "-sDEVICE=cups",
        space.c_str(), depth.c_str(), "-r600",   "-sPAPERSIZE=a4", output.c_str(), ps.c_str(),
        nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/usr/bin/gs", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    unlink(ps.c_str());
    // Only a normal exit with status 0 yields the path; a signal or an error code gives an empty
    // string.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ras : std::string();
}

double RunHostFilter(const std::string &raster, const std::string &ppd,
                     const std::string &options) {
    const std::string ppdEnv = "PPD=" + ppd;
    // posix_spawn (vfork-like) so that none of this process's memory is copied into the child:
    // the child's CPU time is then the filter's own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    }
    const char *argv[] = {"zvrastertozv", "1",    "user", "title", "1", options.c_str(),
                          raster.c_str(), nullptr};
    // The filter sees only these two variables, so the caller's environment cannot sway the
    // result.
    const char *env[] = {ppdEnv.c_str(), "PATH=/usr/bin:/bin", nullptr};
    pid_t pid = -1;
    // posix_spawn returns an error number rather than -1, hence the test against 0 below.
    const int spawned = posix_spawn(&pid, "/usr/lib/cups/filter/zvrastertozv", &actions, nullptr,
                                    const_cast<char **>(argv), const_cast<char **>(env));
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and reports the usage of this run alone, not a sum over earlier
    // children.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto seconds = [](const timeval &t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const RasterDocument &RenderedDocument(const char *postscript, int colorSpace, int bits) {
    // The key compares the pointer, not the text, so callers should pass a constant that lives as
    // long as the process. Map nodes do not move, so returned references survive later insertions.
    static std::map<std::tuple<const char *, int, int>, RasterDocument> documents;
    const auto key = std::make_tuple(postscript, colorSpace, bits);
    auto found = documents.find(key);
    if (found == documents.end()) {
        RasterDocument document;
        // A failed rendering is stored too, with an empty path, and is not tried again.
        document.path = RenderRaster(postscript, colorSpace, bits);
        document.pages = zv::test::readRasterPages(document.path);
        found = documents.emplace(key, std::move(document)).first;
    }
    return found->second;
}

bool InSandboxWithoutProgram() {
    static const bool ready = [] {
        const char *flag = std::getenv("ZV_IN_SANDBOX");
        // This test must stay ahead of the unlink, which would otherwise delete the program from
        // the real system.
        if (flag == nullptr || std::string(flag) != "1") return false;
        unlink("/usr/bin/zvpkmodulelumor");
        return true;
    }();
    return ready;
}

}  // namespace zv::bench

namespace zv::bench {

// Benchmarks calling this must be registered with UseManualTime, since the time comes from
// SetIterationTime.
void TimeHostFilterRoad(benchmark::State &state, const RasterDocument &document,
                        const std::string &options) {
    if (!InSandboxWithoutProgram()) {
        state.SkipWithError(
            "needs the driver at its installed paths: run inside tests/support/zv-sandbox");
        return;
    }
    // The rate below assumes ten pages per run.
    if (document.pages.size() != 10) {
        state.SkipWithError("the document did not render to ten pages");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double cpu =
            RunHostFilter(document.path, ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd", options);
        if (cpu < 0) {
            state.SkipWithError("the host filter failed");
            return;
        }
        state.SetIterationTime(cpu);
        total += cpu;
    }
    // For example, 20 runs using 4 s of CPU in total give 20 * 10 / 4 = 50 pages/s.
    state.counters["pages/s"] = static_cast<double>(state.iterations()) * 10.0 / total;
}

}  // namespace zv::bench
