// A simulated printer's USB link front on a thread of the benchmark, wired to descriptors 1 and
// 3 as CUPS wires a filter, and the CPU clocks the benchmarks report.
#ifndef ZV_BENCH_COMM_WIRED_PRINTER_H
#define ZV_BENCH_COMM_WIRED_PRINTER_H

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "base/unique_fd.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/wire_link.h"
#include "tools/zvsimprinter/wire_relay.h"

namespace zv::bench {

inline double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A printer on a thread, wired to descriptors 1 and 3 for as long as the object lives; the
// benchmark's own output goes back to descriptor 1 afterwards.
class Wired {
public:
    // With `relay` the printer is the vendor backend's relay front over the same link (descriptor
    // 1 then blocks, as a filter's standard output does).
    explicit Wired(const std::string &state, bool relay = false) {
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
        if (!relay) ::fcntl(1, F_SETFL, ::fcntl(1, F_GETFL) | O_NONBLOCK);
        ::fcntl(3, F_SETFL, ::fcntl(3, F_GETFL) | O_NONBLOCK);
        printer_ = std::thread([this, relay, in = std::move(printerIn)] {
            pthread_getcpuclockid(pthread_self(), &printerClock_);
            ready_ = true;
            zvsim::PrintSink sink = [this](std::span<const uint8_t> b) { printed += b.size(); };
            if (relay) {
                zvsim::serve_relay(*engine_, in.get(), printerOut_.get(), {sink, {}, {}});
            } else {
                zvsim::serve_link(*engine_, in.get(), printerOut_.get(), sink);
            }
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

}  // namespace zv::bench

#endif
