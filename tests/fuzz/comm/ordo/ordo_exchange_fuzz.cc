// The exchange's intake: a transport hook that serves the fuzzed bytes as replies and events,
// cut at fuzzed points and mixed with time-outs and odd lengths. The clock moves on with every
// look so that no run waits.
#include <fuzzer/FuzzedDataProvider.h>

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

struct timeval moving_clock() {
    g_now.tv_usec += 300000;
    g_now.tv_sec += g_now.tv_usec / 1000000;
    g_now.tv_usec %= 1000000;
    return g_now;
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
int zrioWrite(void *, int, const void *, int32_t *length, int) {
    if (g_input->ConsumeIntegralInRange<int>(0, 15) == 0) return ZRIO_TIMED_OUT;
    return 0;
}
int zrioRead(void *, int, void *buffer, int32_t *length, int) {
    const int kind = g_input->ConsumeIntegralInRange<int>(0, 31);
    if (g_input->remaining_bytes() == 0) return 4096 + 5;
    if (kind == 0) return ZRIO_TIMED_OUT;
    if (kind == 1) {
        *length = g_input->ConsumeIntegralInRange<int32_t>(*length, *length + 2);
        return 0;
    }
    const std::size_t want =
        g_input->ConsumeIntegralInRange<std::size_t>(0, static_cast<std::size_t>(*length));
    const std::vector<uint8_t> bytes = g_input->ConsumeBytes<uint8_t>(want);
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    *length = static_cast<int32_t>(bytes.size());
    return 0;
}
int zrioEventRead(void *, int, void **buffer, int32_t *length, int) {
    const std::vector<uint8_t> bytes =
        g_input->ConsumeBytes<uint8_t>(g_input->ConsumeIntegralInRange<std::size_t>(0, 5000));
    if (bytes.empty()) {
        *length = 0;
        return 0;
    }
    const int32_t reported = g_input->ConsumeBool() ? static_cast<int32_t>(bytes.size())
                                                    : g_input->ConsumeIntegral<int32_t>();
    // A transport's block holds at least what it reports (the session cannot see its size);
    // what the length claims beyond the bytes reads as zeros.
    const std::size_t block_size = std::max<std::size_t>(
        bytes.size(), static_cast<std::size_t>(std::clamp(reported, 0, 8192)));
    void *block = std::calloc(1, block_size);
    std::memcpy(block, bytes.data(), bytes.size());
    // The session's own block stays the session's to free.
    *buffer = block;
    *length = reported;
    return 0;
}
int zrioClose(void *, int) {
    return 0;
}
void zrioDestroy(void *) {}

}  // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    g_input = &input;
    zv::ordo::set_clock_source(moving_clock);
    static int transport;
    ordoBindParams params{};
    params.transport = &transport;
    params.bindMode = ORDO_BIND_CONTROL;
    params.endPoint.type = input.ConsumeBool() ? ORDO_EP_USB : ORDO_EP_7;
    _EndPoint peer{};
    ordoSessionRec *session = nullptr;
    if (ORDO_Bind(&params, &params.endPoint, &peer, nullptr, &session) != 1) return 0;
    for (int round = 0; round < 4 && input.remaining_bytes() > 0; ++round) {
        if (input.ConsumeBool()) {
            auto *request = static_cast<uint8_t *>(session->sendBuffer->data);
            ordoMakeHeader(request, kOrdoVersion, kOrdoFlagRequest, 1, session->nextRequest++, 0, 0,
                           0);
            int32_t received = 0;
            if (ordoTransact(session, kOrdoHeaderSize, &received) == 0 && received > 0) {
                // What the exchange says arrived must lie inside the receive buffer.
                if (received > session->receiveBuffer->size) std::abort();
                const uint8_t *body = nullptr;
                uint16_t body_length = 0;
                ordoCheckReply(static_cast<const uint8_t *>(session->receiveBuffer->data),
                               static_cast<std::size_t>(received), 1, &body, &body_length, nullptr);
            }
        } else if (HVX_ORDO_RecieveEvent(session) == 1 && session->eventLength > 0) {
            if (session->eventLength > session->receiveBuffer->size) std::abort();
        }
    }
    ORDO_Unbind(session);
    zv::ordo::set_clock_source(nullptr);
    return 0;
}
