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

#include "bench/comm/wired_printer.h"
#include "comm/usbmux/usbmux.h"

namespace {

using zv::bench::CpuSeconds;
using zv::bench::Wired;

// One iteration writes 16 chunks of 1 MiB, 16777216 bytes. The benchmark argument goes into the
// printer's state text as its link-open-size.
void BM_PrintDataChannel1(benchmark::State &state) {
    // Declared before the port, so that descriptors 1 and 3 are wired when the port starts and are
    // given back only after the port object is gone.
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
    // The printer runs on a thread of this process, so its clock is taken off at both ends. If the
    // process goes from 1.0 to 3.0 s and the printer from 0.2 to 1.2 s, the port and the benchmark
    // loop used 1.8 - 0.8 = 1.0 s.
    const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - wire.PrinterCpu();
    for (auto _ : state) {
        for (int i = 0; i < kChunks; ++i) {
            uint32_t written = 0;
            // The last argument is true just for the sixteenth chunk, which ends the iteration's
            // data.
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
    // Seconds per 100 million bytes: 0.5 s over ten iterations, 167772160 bytes, gives about 0.30.
    // The test avoids a division by zero when no iteration counted.
    state.counters["port_cpu_s_per_100MB"] = bytes > 0 ? cpu / (bytes / 100e6) : 0;
    port->CloseChannel(1);
    port->ClosePort();
}
// Wall time sets the rate, since the calling thread's CPU time would miss the work and waiting on
// other threads.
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
    // Counts from 1 and goes into bytes 6 and 7 of the packet, high byte first: 300 becomes 0x01,
    // 0x2C. The 12 bytes not listed are zero.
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
        // Started after the packet is built, and read again before the vector can grow, so a
        // sample holds just the round trip.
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
        // With 2000 samples this is index 1980 of the sorted list, leaving 19 above it. The index
        // stays below the size for any non-empty list.
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
        state.counters["p50_us"] = micros[micros.size() / 2];
    }
    port->ClosePort();
}
// A fixed count keeps enough samples in the tail for the 99th percentile to mean something.
BENCHMARK(BM_ControlRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
