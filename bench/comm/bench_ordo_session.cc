// The protocol client's session over the simulated printer's in-process hook. Targets: at least
// 100 000 Echo exchanges per second on one core, and at least 1 GB/s of print data given in
// 64 KiB calls to a buffered (USB) session.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_session.h"
#include "tools/zvsimprinter/engine.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/zrio_front.h"

namespace {

// Measures the session layer in process: an engine built from a state text is attached as a
// transport handle, a Session binds to that handle, and the timed loop drives it through
// ordoTransact or HVX_ORDO_SendData. The bind mode picks the road, control for exchanges and print
// for buffered data. Both benchmarks take things down in the same order: the session is unbound
// first, then the handle is destroyed, and the engine outlives both.
zvsim::Engine quiet_engine(const char *text) {
    std::string error;
    zvsim::Engine engine(std::move(*zvsim::parse_state(text, error)));
    engine.set_recording(false);
    return engine;
}

// ORDO_Bind gets the addresses of params and peer, so they are members and still exist when the
// destructor unbinds. Do not copy a Session: both copies would unbind the same handle.
struct Session {
    ordoBindParams params{};
    _EndPoint peer{};
    ordoSessionRec *session = nullptr;

    Session(void *transport, uint16_t mode) {
        params.transport = transport;
        params.bindMode = mode;
        params.endPoint.type = ORDO_EP_USB;
        ORDO_Bind(&params, &params.endPoint, &peer, nullptr, &session);
    }
    ~Session() { ORDO_Unbind(session); }
};

// The body is zero-filled and its length is cast to 16 bits, so it must stay below 65536. The
// request number is 0.
std::vector<uint8_t> packet(uint16_t operation, uint8_t flags, std::size_t body) {
    std::vector<uint8_t> p(kOrdoHeaderSize + body, 0);
    ordoMakeHeader(p.data(), kOrdoVersion, flags, operation, 0, static_cast<uint16_t>(body), 0, 0);
    return p;
}

void BM_EchoExchange(benchmark::State &state) {
    zvsim::Engine engine = quiet_engine("echo-version 16\n");
    void *h = zvsim::zrio_attach(engine);
    auto session = std::make_unique<Session>(h, ORDO_BIND_CONTROL);
    for (auto _ : state) {
        ordoSessionRec *s = session->session;
        // Request numbers only rise on one connection: a fresh session before they wrap.
        if (s->nextRequest == 0xFFFF) {
            state.PauseTiming();
            // Unbinds the old session before the new one binds to the same handle; assigning
            // directly would construct the new one first.
            session.reset();
            session = std::make_unique<Session>(h, ORDO_BIND_CONTROL);
            s = session->session;
            state.ResumeTiming();
        }
        // The header is built in the session's own send buffer, so ordoTransact needs only the
        // length.
        ordoMakeHeader(static_cast<uint8_t *>(s->sendBuffer->data), kOrdoVersion, kOrdoFlagRequest,
                       1, s->nextRequest++, 0, 0, 0);
        int32_t received = 0;
        if (ordoTransact(s, kOrdoHeaderSize, &received) != 0 || received != 21) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Must come before zrioDestroy: left to the end of the function, the unbind would run on a
    // destroyed handle.
    session.reset();
    zvsim::zrioDestroy(h);
}
BENCHMARK(BM_EchoExchange);

void BM_PrintDataThroughBufferedSession(benchmark::State &state) {
    zvsim::Engine engine = quiet_engine("");
    void *h = zvsim::zrio_attach(engine);
    {
        // The inner scope ends the session before the handle under it is destroyed.
        Session session(h, ORDO_BIND_PRINT);
        // Three packets go out in one call: bodies of 13, 4 and 4 zero bytes, 21 in all beside the
        // headers.
        std::vector<uint8_t> start = packet(17, 0, 13);
        for (uint16_t op : {20, 23}) {
            const std::vector<uint8_t> p = packet(op, 0, 4);
            start.insert(start.end(), p.begin(), p.end());
        }
        int32_t length = static_cast<int32_t>(start.size());
        HVX_ORDO_SendData(session.session, start.data(), &length, 0);
        // One Send packet of exactly 64 KiB per call.
        std::vector<uint8_t> send = packet(26, 0x02, 64 * 1024 - kOrdoHeaderSize);
        send[kOrdoHeaderSize] = 0x01;
        std::memset(send.data() + kOrdoHeaderSize + 1, 0x5A, send.size() - kOrdoHeaderSize - 1);
        for (auto _ : state) {
            // Set again for each call, because the length is passed by address.
            length = static_cast<int32_t>(send.size());
            if (HVX_ORDO_SendData(session.session, send.data(), &length, 0) != 0) {
                state.SkipWithError("refused");
                break;
            }
        }
        HVX_ORDO_SendData(session.session, nullptr, nullptr, 1);
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                                static_cast<int64_t>(send.size()));
        // Looked at after the last call, so a refusal noted by the engine fails the run even if
        // the sends returned 0.
        if (!engine.refusals().empty()) state.SkipWithError(engine.refusals()[0].reason.c_str());
    }
    zvsim::zrioDestroy(h);
}
BENCHMARK(BM_PrintDataThroughBufferedSession);

}  // namespace
