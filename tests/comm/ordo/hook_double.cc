/*
 * Defines the transport functions the protocol client calls, so that a test can watch and steer
 * its traffic. They ignore the handle they are given and work on the double behind g_hook, which
 * must be set before a channel call is made. A channel call is recorded first, then answered from
 * the script if there is one, and otherwise passed to the simulated printer. Without a printer,
 * writes and closes succeed and reads time out. The remaining helpers build an engine, a bound
 * session and a raw reply packet.
 */
#include "tests/comm/ordo/hook_double.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/zrio_hook.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/zrio_front.h"

namespace zv::ordo::test {

HookDouble *g_hook = nullptr;

std::vector<std::string> HookDouble::names() const {
    std::vector<std::string> out;
    for (const HookCall &c : calls) out.push_back(c.name);
    return out;
}

// The filter looks at the name alone, so calls on different channels come back together in the
// order they were made. They are copies and stay valid when the test clears the record.
std::vector<HookCall> HookDouble::on(const std::string &name) const {
    std::vector<HookCall> out;
    for (const HookCall &c : calls) {
        if (c.name == name) out.push_back(c);
    }
    return out;
}

// There is one global double, so a second SimHook alive at the same time would take over the first
// one's calls.
SimHook::SimHook(zvsim::Engine &engine) {
    hook_.sim = zvsim::zrio_attach(engine);
    g_hook = &hook_;
}

SimHook::~SimHook() {
    zvsim::zrioDestroy(hook_.sim);
    g_hook = nullptr;
}

zvsim::Engine make_engine(const std::string &state) {
    std::string error;
    auto parsed = zvsim::parse_state(state, error);
    // This failure does not stop the test, so an engine with an empty state is still returned
    // below.
    if (!parsed) ADD_FAILURE() << "state: " << error;
    return zvsim::Engine(parsed ? std::move(*parsed) : zvsim::State{});
}

ordoSessionRec *bind_session(void *transport, ordoGlueRec &glue, ordoBindParams &params,
                             uint16_t mode, uint16_t endpoint) {
    params = {};
    params.address = "usb://sim";
    params.transport = transport;
    params.glue = &glue;
    params.bindMode = mode;
    params.endPoint.type = endpoint;
    ordoSessionRec *session = nullptr;
    // ORDO_Bind reports success as 1, not 0.
    if (ORDO_Bind(&params, &params.endPoint, &params.peerEndPoint, nullptr, &session) != 1)
        return nullptr;
    return session;
}

Bytes reply_packet(uint16_t number, uint16_t status, const Bytes &body) {
    Bytes p(kOrdoHeaderSize + body.size());
    ordoMakeHeader(p.data(), kOrdoVersion, kOrdoFlagStatusValid, 0, number,
                   static_cast<uint16_t>(body.size()), 0, 0);
    // The status goes in after the header has been made, high byte first: 0x0401 is stored as 04
    // 01.
    p[18] = static_cast<uint8_t>(status >> 8);
    p[19] = static_cast<uint8_t>(status);
    if (!body.empty()) std::memcpy(p.data() + kOrdoHeaderSize, body.data(), body.size());
    return p;
}

}  // namespace zv::ordo::test

using zv::ordo::test::g_hook;
using zv::ordo::test::HookCall;

extern "C" {

void *zrioCreate(const char *) {
    return g_hook;
}

int zrioOpen(void *, int channel, int reserved, void **information, int timeout) {
    g_hook->calls.push_back({"open", channel, timeout, 0, {}});
    if (g_hook->open_result) return *g_hook->open_result;
    const int rc = zvsim::zrioOpen(g_hook->sim, channel, reserved, information, timeout);
    // Only a successful open hands out the block, which replaces whatever the printer's front
    // stored there; the test can then see whether the client deals with it.
    if (rc == 0 && g_hook->hand_out_information && information != nullptr) {
        *information = std::malloc(16);
    }
    return rc;
}

int zrioWrite(void *, int channel, const void *bytes, int32_t *length, int timeout) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    // Recorded before the script may shorten the length, so the record holds the full offer even
    // when a scripted write takes only part of it.
    g_hook->calls.push_back({"write", channel, timeout, *length, {p, p + *length}});
    if (!g_hook->writes.empty()) {
        const auto s = g_hook->writes.front();
        g_hook->writes.pop_front();
        if (s.take >= 0) *length = s.take;
        return s.result;
    }
    if (g_hook->sim == nullptr) return 0;
    return zvsim::zrioWrite(g_hook->sim, channel, bytes, length, timeout);
}

int zrioRead(void *, int channel, void *buffer, int32_t *length, int timeout) {
    g_hook->calls.push_back({"read", channel, timeout, *length, {}});
    if (!g_hook->reads.empty()) {
        auto &s = g_hook->reads.front();
        // A scripted answer may span several reads: 10 bytes read with room for 4 deliver 4 and
        // leave 6 at the front of the queue.
        const int32_t n = std::min<int32_t>(*length, static_cast<int32_t>(s.bytes.size()));
        // A take of 0 or more replaces the reported length, so a script can claim more or fewer
        // bytes than were copied.
        const int32_t reported = s.take >= 0 ? s.take : n;
        if (n > 0) std::memcpy(buffer, s.bytes.data(), static_cast<std::size_t>(n));
        const int rc = s.result;
        s.bytes.erase(s.bytes.begin(), s.bytes.begin() + n);
        // An error or a fixed take uses up the entry at once, even with bytes left over.
        if (s.bytes.empty() || rc != 0 || s.take >= 0) g_hook->reads.pop_front();
        *length = rc == 0 ? reported : 0;
        return rc;
    }
    if (g_hook->sim == nullptr) {
        *length = 0;
        return ZRIO_TIMED_OUT;
    }
    return zvsim::zrioRead(g_hook->sim, channel, buffer, length, timeout);
}

int zrioEventRead(void *, int channel, void **buffer, int32_t *length, int timeout) {
    g_hook->calls.push_back({"event", channel, timeout, *length, {}});
    if (!g_hook->events.empty()) {
        const auto e = g_hook->events.front();
        g_hook->events.pop_front();
        // The extra byte keeps the request above zero, so an empty event still gets a real block.
        void *block = std::malloc(e.size() + 1);
        if (!e.empty()) std::memcpy(block, e.data(), e.size());
        *buffer = block;
        *length = g_hook->event_length_override.value_or(static_cast<int32_t>(e.size()));
        return 0;
    }
    if (g_hook->sim == nullptr) {
        *length = 0;
        return 0;
    }
    return zvsim::zrioEventRead(g_hook->sim, channel, buffer, length, timeout);
}

int zrioClose(void *, int channel) {
    g_hook->calls.push_back({"close", channel, 0, 0, {}});
    if (!g_hook->closes.empty()) {
        const int rc = g_hook->closes.front();
        g_hook->closes.pop_front();
        return rc;
    }
    if (g_hook->sim == nullptr) return 0;
    return zvsim::zrioClose(g_hook->sim, channel);
}

// Nothing is released here: the handle is the test's own double, and SimHook's destructor lets go
// of the printer's front.
void zrioDestroy(void *) {}

}  // extern "C"
