// The simulated printer with recording off: requests through the in-process hook (target at
// least 200 000 per second on one core) and the print-data sink's intake (at least 1 GB/s).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zvsimprinter/zrio_front.h"

namespace {

// Builds a 20-byte packet header. The op, number and body length are stored high byte first, so op
// 102 becomes 0x00 0x66. The length field has 16 bits and counts only the body, which the caller
// appends; a size above 65535 would lose its high bits.
std::vector<uint8_t> header(uint16_t op, uint8_t flags, uint16_t number, std::size_t body) {
    return {0xCD,
            0xCA,
            0x10,
            flags,
            static_cast<uint8_t>(op >> 8),
            static_cast<uint8_t>(op),
            static_cast<uint8_t>(number >> 8),
            static_cast<uint8_t>(number),
            static_cast<uint8_t>(body >> 8),
            static_cast<uint8_t>(body),
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0};
}

zvsim::Engine quiet_engine(const char *text) {
    std::string error;
    zvsim::Engine engine(std::move(*zvsim::parse_state(text, error)));
    engine.set_recording(false);
    return engine;
}

// One Get2 of one object and two attributes, written and its reply read, per iteration.
void BM_Get2ThroughTheHook(benchmark::State &state) {
    zvsim::Engine engine = quiet_engine("attr 601 1 u16:7\nattr 601 2 text:ready\n");
    void *h = zvsim::zrio_attach(engine);
    zvsim::zrioOpen(h, 1, 0, nullptr, 1000);
    // The bytes 0x02 0x59 are 601, and the closing pairs are 2, 1 and 2: the object and the two
    // attributes set in the state text above. Changing one side means changing the other.
    const std::vector<uint8_t> body = {0x01, 0xEC, 0, 0, 0, 1, 0, 0, 0x02, 0x59, 0, 2, 0, 1, 0, 2};
    uint16_t number = 1;
    uint8_t reply[512];
    for (auto _ : state) {
        // Built anew in each iteration, so the measured time includes assembling the request.
        std::vector<uint8_t> request = header(102, 0x04, number, body.size());
        request.insert(request.end(), body.begin(), body.end());
        // Wraps from 0xFFFF to 1, so 0 is never used as a number.
        number = static_cast<uint16_t>(number == 0xFFFF ? 1 : number + 1);
        int32_t length = static_cast<int32_t>(request.size());
        zvsim::zrioWrite(h, 1, request.data(), &length, 100);
        // The same variable now carries the capacity of the reply buffer instead of the request
        // size.
        length = sizeof(reply);
        if (zvsim::zrioRead(h, 1, reply, &length, 100) != 0) state.SkipWithError("no reply");
        benchmark::DoNotOptimize(reply);
    }
    state.SetItemsProcessed(state.iterations());
    zvsim::zrioDestroy(h);
}
BENCHMARK(BM_Get2ThroughTheHook);

// Send packets of the largest size into the print-data channel, inside one open document.
void BM_PrintDataIntake(benchmark::State &state) {
    zvsim::Engine engine = quiet_engine("");
    void *h = zvsim::zrio_attach(engine);
    zvsim::zrioOpen(h, 0, 0, nullptr, 1000);
    // Three packets go out in one write before timing starts: 22 + 24 + 24 = 70 bytes.
    std::vector<uint8_t> start = header(107, 0, 1, 2);
    start.insert(start.end(), {0, 0});
    for (uint16_t op : {20, 23}) {
        const std::vector<uint8_t> h4 = header(op, 0, 1, 4);
        start.insert(start.end(), h4.begin(), h4.end());
        start.insert(start.end(), 4, 0);
    }
    int32_t length = static_cast<int32_t>(start.size());
    zvsim::zrioWrite(h, 0, start.data(), &length, 300);
    // 65535 is the most the length field can hold: one byte 0x01 and 65534 bytes of filler. The
    // packet is built once, outside the timed loop.
    std::vector<uint8_t> send = header(26, 0x02, 1, 65535);
    send.push_back(0x01);
    send.resize(send.size() + 65534, 0x5A);
    for (auto _ : state) {
        length = static_cast<int32_t>(send.size());
        if (zvsim::zrioWrite(h, 0, send.data(), &length, 300) != 0) state.SkipWithError("refused");
    }
    // Counts whole packets, header included: 65555 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(send.size()));
    zvsim::zrioDestroy(h);
}
BENCHMARK(BM_PrintDataIntake);

}  // namespace
