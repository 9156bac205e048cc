// Whole jobs as a user's print server runs them, side by side with a peer driver: the installed
// host filter over one CUPS raster file through the fallback (no packet module program) and
// through the packet road, and the Debian peer filter "rastertobrlaser" over the same raster,
// for a 10-page and a one-page 600 dpi text document. Each is a whole filter process (with the
// processes it starts), timed by wall clock from start to exit; the summary gives each as a
// ratio to the peer, and the packet road's cost per page against the fallback's.
//
// The grey and colour roads are measured the same way, each against the Debian peers that print
// such pages, on ten text pages and on one photo page:
//  - grey: the host filter over 8-bit grey raster with the driver's own grey-to-black
//    ("ZVOutputAdjustment=False"), against rastertobrlaser and hpcups (LaserJet 1015 PPD) over
//    Ghostscript's 1-bit raster of the same document;
//  - colour: the host filter over 2-bit banded CMYK raster on the colour sample PPD, against
//    hpcups (Color LaserJet 3500 PPD) over 8-bit RGB raster and, where installed, foo2hp over
//    Ghostscript's 2-bit CMYK bitmap.
// Their runs are interleaved (one job of each filter per round, so that a change of load hits
// them alike) and the summary gives the medians as ratios to each peer. Pin the whole program to
// one core for steadier ratios: `taskset -c 2 bench_whole_road` (the jobs inherit it).
//
// A private cupsd (tests/support) holds the driver's queue, and the filters get the environment
// cupsd gives them (PRINTER, DEVICE_URI, PPD, CUPS_SERVER). The driver must be at its installed
// paths: run inside tests/support/zv-sandbox (scripts/run-bench.sh does so as root), where the
// fallback is had by moving the packet module program aside in the sandbox's throw-away layer.
//
// Options of this program (besides Google Benchmark's):
//   --load=N       keep N other threads busy while measuring (a loaded machine)
//   --callgrind    also count the instructions of one job of each kind (and of each filter of
//                  the grey and colour roads) with callgrind, children included (steadier than
//                  wall time on a noisy machine)
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

extern char **environ;

namespace {

constexpr char kHostFilter[] = "/usr/lib/cups/filter/zvrastertozv";
constexpr char kPeerFilter[] = "/usr/lib/cups/filter/rastertobrlaser";
constexpr char kProgram[] = "/usr/bin/zvpkmodulelumor";
constexpr char kProgramAside[] = "/usr/bin/zvpkmodulelumor.bench-aside";
constexpr char kQueue[] = "zvbench";
constexpr int kRuns = 7;

// Ten pages of monospaced text.
const char kTextDocument[] =
    "%!PS\n/Courier findfont 10 scalefont setfont\n"
    "1 1 10 { /p exch def 1 1 64 { /l exch def 40 800 l 12 mul sub moveto "
    "(Whole road benchmark: the quick brown fox jumps over the lazy dog 0123456789.) show "
    "} for showpage } for\n";

enum class Road { kPeer, kFallback, kPacket };

const char *RoadName(Road road) {
    switch (road) {
        case Road::kPeer: return "peer";
        case Road::kFallback: return "fallback";
        case Road::kPacket: return "packet road";
    }
    return "";
}

bool InSandbox() {
    const char *flag = std::getenv("ZV_IN_SANDBOX");
    return flag != nullptr && std::string(flag) == "1";
}

// The set-up shared by every measurement: rasters, the private server and its queue.
struct Setup {
    zv::test::TempDir dir{"zvbench-road"};
    std::string textPs;
    std::string raster10;
    std::string raster1;
    std::string ppd;
    std::string deviceUri;
    std::unique_ptr<zv::test::CupsdFixture> cups;
    std::string error;
};

// Renders pages 1 to `lastPage` of a document at 600 dpi with the device and page arguments
// given (CUPS 1-bit black raster on A4 when none are given).
std::string Render(const zv::test::TempDir &dir, const std::string &ps, int lastPage,
                   const std::string &name = "",
                   const std::vector<std::string> &device = {"-sDEVICE=cups", "-dcupsColorSpace=3",
                                                             "-dcupsBitsPerColor=1",
                                                             "-sPAPERSIZE=a4"}) {
    const std::string ras =
        dir.file(name.empty() ? "doc" + std::to_string(lastPage) + ".ras" : name);
    std::vector<std::string> argv = {"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER"};
    argv.insert(argv.end(), device.begin(), device.end());
    for (const std::string &arg :
         {std::string("-r600"), std::string("-dFirstPage=1"),
          "-dLastPage=" + std::to_string(lastPage), "-sOutputFile=" + ras, ps})
        argv.push_back(arg);
    const zv::test::RunResult r = zv::test::runProgram(argv);
    return r.exitCode == 0 ? ras : std::string();
}

void Prepare(Setup &s) {
    if (!InSandbox()) {
        s.error = "needs the driver at its installed paths: run inside tests/support/zv-sandbox";
        return;
    }
    if (access(kPeerFilter, X_OK) != 0) {
        s.error = "the peer filter is missing: install printer-driver-brlaser";
        return;
    }
    const std::string ps = s.dir.file("doc.ps");
    s.textPs = ps;
    zv::test::writeFile(ps, kTextDocument);
    s.raster10 = Render(s.dir, ps, 10);
    s.raster1 = Render(s.dir, ps, 1);
    if (s.raster10.empty() || s.raster1.empty()) {
        s.error = "Ghostscript did not render the document";
        return;
    }
    chmod(s.dir.path().c_str(), 0755);
    try {
        zv::test::CupsdOptions options;
        options.filters = {kHostFilter};
        s.cups = std::make_unique<zv::test::CupsdFixture>(options);
        s.deviceUri = "file://" + s.dir.file("device.out");
        s.cups->addQueue(kQueue, ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd", s.deviceUri);
        s.ppd = s.cups->root() + "/etc/ppd/" + kQueue + ".ppd";
    } catch (const std::exception &e) {
        s.error = std::string("the private cupsd failed: ") + e.what();
    }
}

Setup &TheSetup() {
    static Setup setup;
    static const bool prepared = (Prepare(setup), true);
    (void)prepared;
    return setup;
}

// Puts the packet module program in place or aside (inside the sandbox only).
bool UseProgram(bool wanted) {
    const bool present = access(kProgram, F_OK) == 0;
    if (present == wanted) return true;
    return wanted ? rename(kProgramAside, kProgram) == 0 : rename(kProgram, kProgramAside) == 0;
}

struct Job {
    std::string program;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string input = "/dev/null";  // standard input
};

Job MakeJob(const Setup &s, Road road, int pages) {
    const std::string &raster = pages == 10 ? s.raster10 : s.raster1;
    Job job;
    job.program = road == Road::kPeer ? kPeerFilter : kHostFilter;
    job.argv = {road == Road::kPeer ? "rastertobrlaser" : "zvrastertozv",
                "1",
                "user",
                "title",
                "1",
                "",
                raster};
    job.env = {"PATH=/usr/bin:/bin",
               "LANG=C",
               "CONTENT_TYPE=application/vnd.cups-raster",
               "PRINTER=" + std::string(kQueue),
               "DEVICE_URI=" + s.deviceUri,
               "CUPS_SERVER=" + s.cups->server(),
               "CUPS_ENCRYPTION=Never",
               "ZV_IN_SANDBOX=1"};
    if (road != Road::kPeer) job.env.push_back("PPD=" + s.ppd);
    return job;
}

std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> out;
    for (std::string &t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// Runs one job with its output to a file; the wall time in seconds, or -1 when it failed or
// printed nothing.
double RunJob(Job job, const std::string &output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, job.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv = Pointers(job.argv);
    std::vector<char *> env = Pointers(job.env);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, job.program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    struct stat st {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || stat(output.c_str(), &st) != 0 ||
        st.st_size == 0)
        return -1;
    return took.count();
}

// Median wall times by road and page count, for the summary.
std::map<std::pair<Road, int>, double> gMedians;

void BM_Job(benchmark::State &state, Road road, int pages) {
    Setup &s = TheSetup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    if (road != Road::kPeer && !UseProgram(road == Road::kPacket)) {
        state.SkipWithError("the packet module program could not be moved");
        return;
    }
    const Job job = MakeJob(s, road, pages);
    const std::string output = s.dir.file("out.bin");
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = RunJob(job, output);
        if (seconds < 0) {
            state.SkipWithError("the job failed");
            break;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    UseProgram(true);
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    gMedians[{road, pages}] = times[times.size() / 2];
    state.counters["pages"] = pages;
}

void Register() {
    for (int pages : {10, 1}) {
        for (Road road : {Road::kPeer, Road::kFallback, Road::kPacket}) {
            const std::string name = std::string("WholeJob/") +
                                     (road == Road::kPeer       ? "peer"
                                      : road == Road::kFallback ? "fallback"
                                                                : "packet") +
                                     "/pages:" + std::to_string(pages);
            benchmark::RegisterBenchmark(name.c_str(), BM_Job, road, pages)
                ->UseManualTime()
                ->Iterations(kRuns)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

// Instructions of one job with every process it starts, counted by callgrind; -1 on failure.
long long JobInstructions(Job job) {
    Setup &s = TheSetup();
    const std::string folder = s.dir.file("callgrind");
    mkdir(folder.c_str(), 0755);
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind", "--trace-children=yes",
                                     "--callgrind-out-file=" + folder + "/cg.%p", job.program};
    argv.insert(argv.end(), job.argv.begin() + 1, job.argv.end());
    job.argv = argv;
    job.program = "/usr/bin/valgrind";
    const double ran = RunJob(job, s.dir.file("out-cg.bin"));
    long long total = ran < 0 ? -1 : 0;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *entry = readdir(d)) {
            const std::string name = entry->d_name;
            if (!name.starts_with("cg.")) continue;
            std::ifstream in(folder + "/" + name);
            for (std::string line; std::getline(in, line);) {
                if (line.starts_with("summary:") || line.starts_with("totals:")) {
                    if (total >= 0) total += std::atoll(line.c_str() + line.find(':') + 1);
                    break;
                }
            }
            unlink((folder + "/" + name).c_str());
        }
        closedir(d);
    }
    return total;
}

long long Instructions(Road road, int pages) {
    Setup &s = TheSetup();
    if (!s.error.empty() || (road != Road::kPeer && !UseProgram(road == Road::kPacket))) return -1;
    const long long total = JobInstructions(MakeJob(s, road, pages));
    UseProgram(true);
    return total;
}

void PrintSummary(bool callgrind) {
    std::printf("\nWhole jobs as ratios to the peer (median of %d runs, wall time):\n", kRuns);
    for (int pages : {10, 1}) {
        const auto peer = gMedians.find({Road::kPeer, pages});
        if (peer == gMedians.end()) continue;
        for (Road road : {Road::kFallback, Road::kPacket}) {
            const auto it = gMedians.find({road, pages});
            if (it == gMedians.end()) continue;
            std::printf("  %2d page(s), %-11s %8.1f ms = %5.2f x the peer's %.1f ms\n", pages,
                        RoadName(road), it->second * 1e3, it->second / peer->second,
                        peer->second * 1e3);
        }
    }
    const auto perPage = [](Road road) {
        const auto ten = gMedians.find({road, 10});
        const auto one = gMedians.find({road, 1});
        return ten == gMedians.end() || one == gMedians.end() ? -1.0
                                                              : (ten->second - one->second) / 9;
    };
    const double packet = perPage(Road::kPacket);
    const double fallback = perPage(Road::kFallback);
    if (packet > 0 && fallback > 0) {
        std::printf("  per page: packet road %.2f ms, fallback %.2f ms: %.2f x\n", packet * 1e3,
                    fallback * 1e3, packet / fallback);
    }
    if (!callgrind) return;
    std::printf("\nInstructions of one job, every process included (callgrind):\n");
    std::map<std::pair<Road, int>, long long> counts;
    for (int pages : {10, 1}) {
        for (Road road : {Road::kPeer, Road::kFallback, Road::kPacket}) {
            counts[{road, pages}] = Instructions(road, pages);
        }
        const long long peer = counts[{Road::kPeer, pages}];
        for (Road road : {Road::kPeer, Road::kFallback, Road::kPacket}) {
            const long long n = counts[{road, pages}];
            if (n < 0) {
                std::printf("  %2d page(s), %-11s failed\n", pages, RoadName(road));
            } else {
                std::printf("  %2d page(s), %-11s %14lld = %5.2f x the peer\n", pages,
                            RoadName(road), n, peer > 0 ? static_cast<double>(n) / peer : 0.0);
            }
        }
    }
    const auto cgPerPage = [&](Road road) {
        return static_cast<double>(counts[{road, 10}] - counts[{road, 1}]) / 9;
    };
    if (counts[{Road::kFallback, 10}] > 0 && counts[{Road::kPacket, 10}] > 0) {
        std::printf("  per page: packet road %.0f, fallback %.0f: %.2f x\n",
                    cgPerPage(Road::kPacket), cgPerPage(Road::kFallback),
                    cgPerPage(Road::kPacket) / cgPerPage(Road::kFallback));
    }
}

// The grey and colour roads.

constexpr char kHpcups[] = "/usr/lib/cups/filter/hpcups";
constexpr char kFoo2hp[] = "/usr/bin/foo2hp";
constexpr char kDriverd[] = "/usr/lib/cups/daemon/cups-driverd";
constexpr char kColourQueue[] = "zvbenchc";

// One photo page: a picture of smooth light and shade with finer detail over most of the page.
const char kPhotoDocument[] =
    "%!PS\n"
    "/clip {cvi dup 0 lt {pop 0} if dup 255 gt {pop 255} if} def\n"
    "/w 400 def /h 560 def /row w 3 mul string def /y -1 def\n"
    "gsave 40 60 translate 515 720 scale\n"
    "w h 8 [w 0 0 h neg 0 h]\n"
    "{ /y y 1 add def\n"
    "  0 1 w 1 sub { /x exch def\n"
    "    row x 3 mul x 0.8 mul sin y 0.6 mul cos mul 90 mul 128 add\n"
    "      x 7 mul y 3 mul add sin 30 mul add clip put\n"
    "    row x 3 mul 1 add x 0.5 mul y 0.4 mul add cos 90 mul 128 add\n"
    "      y 9 mul sin 30 mul add clip put\n"
    "    row x 3 mul 2 add y 0.7 mul sin x 0.3 mul 40 add sin mul 90 mul 128 add\n"
    "      x 11 mul cos 30 mul add clip put\n"
    "  } for row }\n"
    "false 3 colorimage grestore showpage\n";

// A filter of a contest, with the job it runs; the driver's filter comes first.
struct Contender {
    std::string name;
    Job job;
};

struct Contest {
    std::string name;  // "grey/text:10"
    std::vector<Contender> contenders;
    std::map<std::string, double> medians;  // by contender
};

struct RoadSetup {
    std::vector<Contest> contests;
    std::string error;
};

// The PPD of one model of a CUPS driver file, as the print server would hand it out.
std::string DriverFilePpd(const Setup &s, const std::string &uri, const std::string &file) {
    const zv::test::RunResult r = zv::test::runProgram({kDriverd, "cat", uri});
    if (r.exitCode != 0 || !r.out.starts_with("*PPD-Adobe")) return {};
    const std::string path = s.dir.file(file);
    zv::test::writeFile(path, r.out);
    return path;
}

// A filter run the way the print server runs it on the queue: options, the raster file.
Job FilterJob(const Setup &s, const std::string &program, const std::string &queue,
              const std::string &ppd, const std::string &options, const std::string &raster) {
    Job job;
    job.program = program;
    job.argv = {program.substr(program.rfind('/') + 1), "1", "user", "title", "1", options, raster};
    job.env = {"PATH=/usr/bin:/bin",
               "LANG=C",
               "CONTENT_TYPE=application/vnd.cups-raster",
               "PRINTER=" + queue,
               "DEVICE_URI=" + s.deviceUri,
               "CUPS_SERVER=" + s.cups->server(),
               "CUPS_ENCRYPTION=Never",
               "ZV_IN_SANDBOX=1"};
    if (!ppd.empty()) job.env.push_back("PPD=" + ppd);
    return job;
}

void PrepareRoads(RoadSetup &r) {
    Setup &s = TheSetup();
    if (!s.error.empty()) {
        r.error = s.error;
        return;
    }
    if (access(kHpcups, X_OK) != 0) {
        r.error = "the peer filter hpcups is missing: install printer-driver-hpcups";
        return;
    }
    const std::string lj1015 =
        DriverFilePpd(s, "drv:///hpcups.drv/hp-laserjet_1015.ppd", "hp-laserjet_1015.ppd");
    const std::string clj3500 = DriverFilePpd(s, "drv:///hpcups.drv/hp-color_laserjet_3500.ppd",
                                              "hp-color_laserjet_3500.ppd");
    if (lj1015.empty() || clj3500.empty()) {
        r.error = "cups-driverd did not give the hpcups PPDs";
        return;
    }
    std::string colourPpd;
    try {
        s.cups->addQueue(kColourQueue, ZV_SOURCE_DIR "/ppd/Zorvan-LBP-C510.ppd", s.deviceUri);
        colourPpd = s.cups->root() + "/etc/ppd/" + kColourQueue + ".ppd";
    } catch (const std::exception &e) {
        r.error = std::string("the colour queue could not be added: ") + e.what();
        return;
    }
    const std::string photoPs = s.dir.file("photo.ps");
    zv::test::writeFile(photoPs, kPhotoDocument);
    const bool foo2hp = access(kFoo2hp, X_OK) == 0;
    const std::vector<std::string> a4 = {"-sPAPERSIZE=a4"};
    auto cups = [&](int space, int bits, int order = 0) {
        std::vector<std::string> device = {"-sDEVICE=cups",
                                           "-dcupsColorSpace=" + std::to_string(space),
                                           "-dcupsBitsPerColor=" + std::to_string(bits),
                                           "-dcupsColorOrder=" + std::to_string(order)};
        device.insert(device.end(), a4.begin(), a4.end());
        return device;
    };
    struct Document {
        const char *name;
        std::string ps;
        int pages;
    };
    for (const Document &doc : {Document{"text", s.textPs, 10}, Document{"photo", photoPs, 1}}) {
        const std::string tag = std::string(doc.name) + std::to_string(doc.pages);
        auto render = [&](const std::string &kind, const std::vector<std::string> &device) {
            const std::string path = Render(s.dir, doc.ps, doc.pages, tag + "-" + kind, device);
            if (path.empty()) r.error = "Ghostscript did not render the " + tag + " document";
            return path;
        };
        const std::string mono = render("mono.ras", cups(3, 1));
        const std::string grey = render("grey.ras", cups(0, 8));
        const std::string cmyk = render("cmyk.ras", cups(6, 2, 1));
        const std::string rgb = render("rgb.ras", cups(1, 8));
        const std::string bitcmyk =
            foo2hp ? render("cmyk.bit", {"-sDEVICE=bitcmyk", "-g4960x7016"}) : std::string();
        if (!r.error.empty()) return;
        const std::string pages = ":" + std::to_string(doc.pages);
        Contest greyRoad{std::string("grey/") + doc.name + pages, {}, {}};
        greyRoad.contenders = {
            {"driver", FilterJob(s, kHostFilter, kQueue, s.ppd, "ZVOutputAdjustment=False", grey)},
            {"brlaser", FilterJob(s, kPeerFilter, kQueue, "", "", mono)},
            {"hpcups", FilterJob(s, kHpcups, kQueue, lj1015, "", mono)}};
        Contest colourRoad{std::string("colour/") + doc.name + pages, {}, {}};
        colourRoad.contenders = {
            {"driver", FilterJob(s, kHostFilter, kColourQueue, colourPpd, "", cmyk)},
            {"hpcups", FilterJob(s, kHpcups, kColourQueue, clj3500, "", rgb)}};
        if (foo2hp) {
            Job job;
            job.program = kFoo2hp;
            job.argv = {"foo2hp", "-r600x600", "-g4960x7016", "-p9", "-c"};
            job.input = bitcmyk;
            colourRoad.contenders.push_back({"foo2hp", job});
        }
        r.contests.push_back(std::move(greyRoad));
        r.contests.push_back(std::move(colourRoad));
    }
}

RoadSetup &TheRoads() {
    static RoadSetup roads;
    static const bool prepared = (PrepareRoads(roads), true);
    (void)prepared;
    return roads;
}

// One contest: kRuns rounds of one job of each filter, in turn; the driver's wall time is the
// iteration's, every filter's median goes to the summary.
void BM_Contest(benchmark::State &state, const char *name) {
    RoadSetup &r = TheRoads();
    const auto found = std::find_if(r.contests.begin(), r.contests.end(),
                                    [&](const Contest &c) { return c.name == name; });
    if (!r.error.empty() || found == r.contests.end()) {
        state.SkipWithError(r.error.empty() ? "no such contest" : r.error.c_str());
        return;
    }
    Contest &contest = *found;
    if (!UseProgram(true)) {
        state.SkipWithError("the packet module program is not in place");
        return;
    }
    const std::string output = TheSetup().dir.file("out-road.bin");
    std::map<std::string, std::vector<double>> times;
    bool failed = false;
    for (auto _ : state) {
        for (int round = 0; round < kRuns && !failed; ++round) {
            for (const Contender &c : contest.contenders) {
                const double seconds = RunJob(c.job, output);
                if (seconds < 0) {
                    state.SkipWithError((c.name + " failed").c_str());
                    failed = true;
                    break;
                }
                times[c.name].push_back(seconds);
            }
        }
        if (failed) break;
        std::vector<double> &driver = times[contest.contenders.front().name];
        std::sort(driver.begin(), driver.end());
        state.SetIterationTime(driver[driver.size() / 2]);
    }
    if (failed) return;
    for (auto &[name, list] : times) {
        std::sort(list.begin(), list.end());
        contest.medians[name] = list[list.size() / 2];
        state.counters[name + "_ms"] = list[list.size() / 2] * 1e3;
    }
}

// The contests' names (as PrepareRoads makes them), known before their rasters are made.
const char *const kContestNames[] = {"grey/text:10", "colour/text:10", "grey/photo:1",
                                     "colour/photo:1"};

void RegisterRoads() {
    for (const char *name : kContestNames) {
        benchmark::RegisterBenchmark((std::string("Road/") + name).c_str(), BM_Contest, name)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

void PrintRoadSummary(bool callgrind) {
    RoadSetup &r = TheRoads();
    if (!r.error.empty()) return;
    std::printf(
        "\nGrey and colour roads: the driver's filter as ratios to each peer "
        "(medians of %d interleaved runs, wall time):\n",
        kRuns);
    for (const Contest &contest : r.contests) {
        const auto driver = contest.medians.find("driver");
        if (driver == contest.medians.end()) continue;
        std::printf("  %-15s driver %8.1f ms", contest.name.c_str(), driver->second * 1e3);
        for (const auto &[name, median] : contest.medians) {
            if (name == "driver") continue;
            std::printf("  = %5.2f x %s's %.1f ms", driver->second / median, name.c_str(),
                        median * 1e3);
        }
        std::printf("\n");
    }
    if (!callgrind || !UseProgram(true)) return;
    std::printf("\nInstructions of one job of each filter, every process included (callgrind):\n");
    for (const Contest &contest : r.contests) {
        if (contest.medians.empty()) continue;  // not run (filtered out or failed)
        long long driver = -1;
        std::printf("  %-15s", contest.name.c_str());
        for (const Contender &c : contest.contenders) {
            const long long n = JobInstructions(c.job);
            if (c.name == "driver") driver = n;
            if (n < 0) {
                std::printf("  %s failed", c.name.c_str());
            } else if (c.name == "driver" || driver <= 0) {
                std::printf("  %s %lld", c.name.c_str(), n);
            } else {
                std::printf("  %s %lld (driver %.2f x)", c.name.c_str(), n,
                            static_cast<double>(driver) / static_cast<double>(n));
            }
        }
        std::printf("\n");
    }
}
}  // namespace

int main(int argc, char **argv) {
    int load = 0;
    bool callgrind = false;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--load=", 7) == 0) {
            load = std::atoi(argv[i] + 7);
        } else if (std::strcmp(argv[i], "--callgrind") == 0) {
            callgrind = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    Register();
    RegisterRoads();
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < load; ++i) {
        busy.emplace_back([&stop] {
            volatile unsigned long spin = 0;
            while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    }
    benchmark::RunSpecifiedBenchmarks();
    stop = true;
    for (std::thread &t : busy) t.join();
    PrintSummary(callgrind);
    PrintRoadSummary(callgrind);
    benchmark::Shutdown();
    return 0;
}
