// The USB plug-in's jobWrite: 64 MiB in writes of 64 KiB, each write asking the private cupsd
// whether the job still runs, over the simulated printer's link front on descriptors 1 and 3.
// Target: at least 10 MB/s; CPU seconds of the process (the printer's thread left out) per
// 100 MB beside it. With USEZORVANUKTBACKEND=yes in the environment the port runs under the
// vendor backend and the printer is its relay front: every raw step is a relay round trip. The port is one per process and its close is final, so one printer and one
// port serve every repetition. Needs root and the driver's paths: run inside
// tests/support/zv-sandbox (the first job write starts the socket relay under /var/cache).
// Descriptor 1 carries the link for good, so the report goes to a copy of the first standard
// output.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/comm/wired_printer.h"
#include "comm/common/comm_context.h"
#include "comm/usbmux/usbmuxr.h"
#include "tests/support/held_usb_job.h"

extern "C" {
int32_t jobStart(CommContext *context);
int32_t jobWrite(CommContext *context, const void *data, int32_t *length);
}

namespace {

using zv::bench::CpuSeconds;

constexpr char kQueue[] = "zvusbbench";

struct Setup {
    std::unique_ptr<zv::test::HeldUsbJob> held;
    // Wired after the server started, and never unwired: the port outlives the benchmarks.
    zv::bench::Wired *wire = nullptr;
    bool relay = false;
    std::string queue = kQueue;
    CommContext context{};
    std::string error;
};

Setup &TheSetup() {
    static Setup s = [] {
        Setup s;
        const char *flag = std::getenv("ZV_IN_SANDBOX");
        if (flag == nullptr || std::string(flag) != "1") {
            s.error = "run inside tests/support/zv-sandbox";
            return s;
        }
        s.held = std::make_unique<zv::test::HeldUsbJob>(kQueue);
        if (!s.held->processing()) s.error = "the private cupsd holds no processing job";
        return s;
    }();
    if (s.error.empty() && s.wire == nullptr) {
        s.relay = zv::usbmux::BackendChosen(std::getenv("USEZORVANUKTBACKEND"));
        s.wire = new zv::bench::Wired("", s.relay);
        s.context.queueName = s.queue.data();
        if (jobStart(&s.context) != 0) s.error = "jobStart failed";
    }
    return s;
}

void BM_JobWrite64MiB(benchmark::State &state) {
    Setup &s = TheSetup();
    if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    state.SetLabel(s.relay ? "vendor backend relay" : "link");
    const std::vector<uint8_t> chunk(64 * 1024, 0x5A);
    constexpr int kWrites = 1024;
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - s.wire->PrinterCpu();
    for (auto _ : state) {
        for (int i = 0; i < kWrites; ++i) {
            int32_t length = static_cast<int32_t>(chunk.size());
            if (jobWrite(&s.context, chunk.data(), &length) != 0) {
                state.SkipWithError("jobWrite failed");
                return;
            }
        }
    }
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - s.wire->PrinterCpu() - cpu0;
    const double bytes = static_cast<double>(state.iterations()) * kWrites * chunk.size();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["cpu_s_per_100MB"] = bytes > 0 ? cpu / (bytes / 100e6) : 0;
}
BENCHMARK(BM_JobWrite64MiB)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    const int out = ::dup(1);
    std::ofstream report("/proc/self/fd/" + std::to_string(out));
    benchmark::Initialize(&argc, argv);
    benchmark::ConsoleReporter console;
    console.SetOutputStream(&report);
    console.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&console);
    report.flush();
    // The port's threads and the printer's run on; nothing is left to wait for.
    std::_Exit(0);
}
