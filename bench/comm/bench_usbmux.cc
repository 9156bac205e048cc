// The USB multi-channel port against the simulated printer's link front on a pipe pair.
// Targets: channel-1 print data at least 100 MB/s with packets of 0x4000 bytes, at most 1 CPU
// second of the port per 100 MB; the 20-byte control round trip at most 1 ms at the 99th
// percentile.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/unique_fd.h"
#include "comm/usbmux/usbmux.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/wire_link.h"

namespace {

double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A printer on a thread, wired to descriptors 1 and 3 for as long as the object lives; the
// benchmark's own output goes back to descriptor 1 afterwards.
class Wired {
public:
    explicit Wired(const std::string &state) {
        ::signal(SIGPIPE, SIG_IGN);
        std::string error;
        engine_ = std::make_unique<zvsim::Engine>(*zvsim::parse_state(state, error));
        engine_->set_recording(false);
        // Kept above 3, which is about to be taken.
        savedOut_ = ::fcntl(1, F_DUPFD_CLOEXEC, 10);
        savedIn_ = ::fcntl(3, F_GETFD) >= 0 ? ::fcntl(3, F_DUPFD_CLOEXEC, 10) : -1;
        // Descriptor 3 taken first, so that no pipe end lands on it.
        const int null = ::open("/dev/null", O_RDONLY);
        if (null != 3) {
            ::dup2(null, 3);
            ::close(null);
        }
        zv::base::UniqueFd printerIn, hostOut, hostIn;
        zv::base::MakePipe(printerIn, hostOut);
        zv::base::MakePipe(hostIn, printerOut_);
        ::dup2(hostOut.get(), 1);
        ::dup2(hostIn.get(), 3);
        ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
        ::fcntl(3, F_SETFL, ::fcntl(3, F_GETFL) | O_NONBLOCK);
        printer_ = std::thread([this, in = std::move(printerIn)] {
            pthread_getcpuclockid(pthread_self(), &printerClock_);
            ready_ = true;
            zvsim::serve_link(*engine_, in.get(), printerOut_.get(),
                              [this](std::span<const uint8_t> b) { printed += b.size(); });
            printerOut_.reset();
        });
        while (!ready_) std::this_thread::yield();
    }
    ~Wired() {
        std::fflush(stdout);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 3);
        ::close(null);
        printer_.join();
        ::dup2(savedOut_, 1);
        ::close(savedOut_);
        if (savedIn_ >= 0) {
            ::dup2(savedIn_, 3);
            ::close(savedIn_);
        } else {
            ::close(3);
        }
    }
    double PrinterCpu() const { return CpuSeconds(printerClock_); }

    uint64_t printed = 0;

private:
    std::unique_ptr<zvsim::Engine> engine_;
    int savedOut_ = -1, savedIn_ = -1;
    zv::base::UniqueFd printerOut_;
    std::thread printer_;
    clockid_t printerClock_{};
    std::atomic<bool> ready_{false};
};

void BM_PrintDataChannel1(benchmark::State &state) {
    Wired wire("fault link-open-size " + std::to_string(state.range(0)));
    auto port = std::make_unique<C_USBPort>();
    port->Initialize(0);
    if (const uint32_t r = port->OpenChannel(1)) {
        state.SkipWithError(("open failed: " + std::to_string(r)).c_str());
        port->ClosePort();
        return;
    }
    const std::vector<uint8_t> chunk(1 << 20, 0x5A);
    constexpr int kChunks = 16;
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - wire.PrinterCpu();
    for (auto _ : state) {
        for (int i = 0; i < kChunks; ++i) {
            uint32_t written = 0;
            if (port->WriteChannel(1, chunk.data(), chunk.size(), &written, i == kChunks - 1) !=
                zv::usbmux::kOk) {
                state.SkipWithError("write failed");
                break;
            }
        }
    }
    const double cpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - wire.PrinterCpu() - cpu0;
    const double bytes = static_cast<double>(state.iterations()) * kChunks * chunk.size();
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["port_cpu_s_per_100MB"] = bytes > 0 ? cpu / (bytes / 100e6) : 0;
    port->CloseChannel(1);
    port->ClosePort();
}
BENCHMARK(BM_PrintDataChannel1)
    ->Arg(0x4000)
    ->Arg(0xFFFF)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ControlRoundTrip(benchmark::State &state) {
    Wired wire("");
    auto port = std::make_unique<C_USBPort>();
    port->Initialize(0);
    if (const uint32_t r = port->OpenChannel(2)) {
        state.SkipWithError(("open failed: " + std::to_string(r)).c_str());
        port->ClosePort();
        return;
    }
    std::vector<double> micros;
    uint16_t number = 0;
    for (auto _ : state) {
        ++number;
        const uint8_t echo[20] = {0xCD,
                                  0xCA,
                                  0x10,
                                  0x04,
                                  0x00,
                                  0x01,
                                  static_cast<uint8_t>(number >> 8),
                                  static_cast<uint8_t>(number)};
        uint8_t reply[4096];
        uint32_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        if (port->WriteReadChannel(2, echo, sizeof echo, reply, sizeof reply, &got, 3000) !=
            zv::usbmux::kOk) {
            state.SkipWithError("round trip failed");
            break;
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
        state.counters["p50_us"] = micros[micros.size() / 2];
    }
    port->ClosePort();
}
BENCHMARK(BM_ControlRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
