/*
 * Stands in for the transport layer: the zrio functions take requests from the client code and
 * serve packets made from the fuzzer's bytes. A write notes the request's number, and the next
 * read builds a reply around it and hands it out in pieces. This state lives in globals, so one
 * run at a time is possible, and begin_run must come before anything that reads or asks for the
 * time. When the input is used up, reads time out, which ends the exchange.
 */
#include "tests/fuzz/comm/ordo/fuzzed_printer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_session.h"
#include "comm/ordo/zrio_hook.h"

namespace {

FuzzedDataProvider *g_input = nullptr;
struct timeval g_now {};
uint16_t g_lastNumber = 0;
std::vector<uint8_t> g_pending;

// Each look adds 0.3 seconds and carries whole seconds over: 900000 microseconds become 1200000,
// stored as one second and 200000. The time isn't reset between runs, so it never steps back.
struct timeval moving_clock() {
    g_now.tv_usec += 300000;
    g_now.tv_sec += g_now.tv_usec / 1000000;
    g_now.tv_usec %= 1000000;
    return g_now;
}

// The next reply packet from the input: a header for the last request (or another number), a
// status, the more flag now and then, and a body of fuzzed length.
void makeReply() {
    static const uint16_t kStatuses[] = {1, 1, 1, 4, 29, 2, 5, 9, 11, 33, 34, 3};
    // One byte makes three choices. For 0x53 the low half isn't zero, so the reply keeps the last
    // number; the high half 5 picks status 2; bit 0x10 sets the more flag.
    const uint8_t shape = g_input->ConsumeIntegral<uint8_t>();
    const uint16_t number =
        (shape & 0x0F) == 0 ? g_input->ConsumeIntegral<uint16_t>() : g_lastNumber;
    const uint16_t status = kStatuses[(shape >> 4) % (sizeof kStatuses / sizeof kStatuses[0])];
    const uint8_t flags = uint8_t(kOrdoFlagStatusValid | ((shape & 0x10) != 0 ? kOrdoFlagMore : 0));
    const std::vector<uint8_t> body =
        g_input->ConsumeBytes<uint8_t>(g_input->ConsumeIntegralInRange<std::size_t>(0, 600));
    g_pending.assign(kOrdoHeaderSize, 0);
    // The header states the body's real size, since ConsumeBytes gives fewer bytes than asked when
    // the input runs short.
    ordoMakeHeader(g_pending.data(), kOrdoVersion, flags, 0, number, uint16_t(body.size()), 0, 0);
    g_pending[18] = uint8_t(status >> 8);
    g_pending[19] = uint8_t(status);
    g_pending.insert(g_pending.end(), body.begin(), body.end());
}

}  // namespace

extern "C" {

void *zrioCreate(const char *) {
    return nullptr;
}
int zrioOpen(void *, int, int, void **information, int) {
    *information = nullptr;
    return 0;
}
int zrioWrite(void *, int, const void *bytes, int32_t *length, int) {
    if (*length >= 8) {
        const auto *p = static_cast<const uint8_t *>(bytes);
        // The number is big-endian in bytes 6 and 7; a shorter write keeps the previous one.
        g_lastNumber = uint16_t(p[6] << 8 | p[7]);
    }
    // Drops the unread rest of an older reply, so the next read starts at a header.
    g_pending.clear();
    return 0;
}
int zrioRead(void *, int, void *buffer, int32_t *length, int) {
    if (g_pending.empty()) {
        if (g_input->remaining_bytes() == 0) return ZRIO_TIMED_OUT;
        makeReply();
    }
    // A short read leaves the rest queued, so header and body can be fetched separately.
    const std::size_t n = std::min<std::size_t>(std::size_t(*length), g_pending.size());
    std::memcpy(buffer, g_pending.data(), n);
    g_pending.erase(g_pending.begin(), g_pending.begin() + long(n));
    *length = int32_t(n);
    return 0;
}
int zrioEventRead(void *, int, void **, int32_t *length, int) {
    *length = 0;
    return 0;
}
int zrioClose(void *, int) {
    return 0;
}
void zrioDestroy(void *) {}

}  // extern "C"

namespace zv::ordo::fuzz {

void begin_run(FuzzedDataProvider &input) {
    g_input = &input;
    g_pending.clear();
    zv::ordo::set_clock_source(moving_clock);
}

void end_run() {
    // Both are undone because the provider belongs to the caller's frame and is about to vanish.
    zv::ordo::set_clock_source(nullptr);
    g_input = nullptr;
}

bool bind_control(ordoGlueRec &glue) {
    static int transport;
    ordoBindParams params{};
    params.address = "usb://fuzz";
    params.transport = &transport;
    params.glue = &glue;
    params.bindMode = ORDO_BIND_CONTROL;
    params.endPoint.type = ORDO_EP_USB;
    _EndPoint peer{};
    return ORDO_Bind(&params, &params.endPoint, &peer, nullptr, &glue.session) == 1;
}

void unbind_control(ordoGlueRec &glue) {
    ORDO_Unbind(glue.session);
    std::free(glue.transportInformation);
}

}  // namespace zv::ordo::fuzz
