/*
 * Binds a session to one channel of a transport, exchanges numbered packets over it, and buffers
 * print data. ORDO_Bind must come first: it sizes the buffers, opens the channel and sets the
 * marker that later calls take as proof that the channel is held; ORDO_Unbind closes what is
 * marked and frees the session, but not the transport, which stays the caller's. Requests go
 * through ordoTransact and ordoExchange, which send, read until the reply number matches, and
 * resend within a ten-second limit. Replies and events land in the same receive buffer, so each
 * overwrites the last, and the recorded receive size only grows.
 */
#include "comm/ordo/ordo_session.h"

#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/zrio_hook.h"

namespace zv::ordo {
namespace {

// Null selects the system's monotonic clock. All time-out arithmetic here reads time through
// monotonic_now, so a replacement source governs every limit, though not the real length of a
// pause.
std::atomic<ClockSource> clock_source{nullptr};

struct timeval real_monotonic_now() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    struct timeval tv {};
    tv.tv_sec = ts.tv_sec;
    tv.tv_usec = ts.tv_nsec / 1000;
    return tv;
}

// Ten seconds, in the centiseconds zCheckTimeOut counts.
constexpr uint32_t kExchangeLimit = 1000;

// The mode must be 1 to 3, since it indexes the three-entry rows unchecked; mode 2 on ORDO_EP_IPV4
// gives 4096. An unlisted endpoint gives 0, which ORDO_Bind turns into ORDO_UNKNOWN_ENDPOINT.
int32_t receive_size_for(uint16_t endpoint, uint16_t mode) {
    const int index = mode - 1;
    switch (endpoint) {
        case ORDO_EP_IPV4:
        case ORDO_EP_IPV4_CONTROL:
        case ORDO_EP_IPV6:
        case ORDO_EP_IPV6_CONTROL: return std::array<int32_t, 3>{512, 4096, 65535}[index];
        case ORDO_EP_6:
        case ORDO_EP_USB: return std::array<int32_t, 3>{4096, 4096, 65535}[index];
        case ORDO_EP_7: return std::array<int32_t, 3>{512, 512, 65535}[index];
        case ORDO_EP_16:
        case ORDO_EP_17: return std::array<int32_t, 3>{4096, 512, 65535}[index];
        default: return 0;
    }
}

// The number is big-endian in bytes 6 and 7: 0x01 0x02 is 258. The caller must have checked that
// the request holds a full header.
uint16_t request_number(const uint8_t *request) {
    return static_cast<uint16_t>(request[6] << 8 | request[7]);
}

// Grows a buffer handle to `size`; the system error number is set when the allocator left it 0,
// so that callers that look at it see a failure.
int grow(McdHandle handle, int32_t size) {
    const int rc = Mcd_Mem_SetHandleSize(handle, size);
    if (rc != MCD_NO_ERR && errno == 0) errno = -1;
    return rc;
}

// Only failed comes with an error code; resend means the attempt ran dry and may be repeated while
// time remains.
enum class Step { done, resend, failed };

// The microsecond difference may be negative and still sums correctly: from 1.9 s to 2.1 s is
// 1000000 - 800000 = 200000.
int64_t micros_between(struct timeval from, struct timeval to) {
    return (static_cast<int64_t>(to.tv_sec) - from.tv_sec) * 1000000 +
           (static_cast<int64_t>(to.tv_usec) - from.tv_usec);
}

// Waits out what is left of one attempt's time-out (ZRIO_TIMEOUT_REQUEST centiseconds from
// `attempt`), never past the exchange's limit from `start`. A transport that gives up at once
// then costs no more requests than one that waits its time-out; without this the exchange would
// send the request as fast as the transport refuses it.
void pace_retry(struct timeval attempt, struct timeval start) {
    const struct timeval now = monotonic_now();
    // One centisecond is 10000 microseconds, so the exchange limit of 1000 becomes 10000000.
    const int64_t attempt_left =
        static_cast<int64_t>(ZRIO_TIMEOUT_REQUEST) * 10000 - micros_between(attempt, now);
    const int64_t exchange_left =
        static_cast<int64_t>(kExchangeLimit) * 10000 - micros_between(start, now);
    // Close to the end the exchange's share wins: 9.7 s after the start at most 300000
    // microseconds are waited. A value of zero or less means that one of the two periods is
    // already used up.
    const int64_t wait = std::min(attempt_left, exchange_left);
    if (wait <= 0) return;
    struct timespec pause {};
    // Split because nanosleep needs tv_nsec below one billion: 1250000 microseconds become 1 s and
    // 250000000 ns.
    pause.tv_sec = static_cast<time_t>(wait / 1000000);
    pause.tv_nsec = static_cast<long>(wait % 1000000) * 1000;
    // A signal may end the pause early; the caller's limit check still holds.
    (void)nanosleep(&pause, nullptr);
}

// Moves `length` bytes through one hook call after another (zrioWrite or zrioRead), each going on
// at the first byte not yet moved. A time-out, or a call that moves nothing, asks for a resend; a
// call that claims more than it was given is a failure.
template <typename Bytes, typename Call>
Step move_all(Call call, void *transport, int channel, Bytes *bytes, int32_t length, int &code) {
    // Progress lives only in this call. After a resend result the caller starts again at the first
    // byte. A length of 0, as for an empty body, is done without touching the transport.
    int32_t offset = 0;
    while (offset < length) {
        // Carries the count offered into the call and the count moved out of it.
        int32_t n = length - offset;
        const int rc = call(transport, channel, bytes + offset, &n, ZRIO_TIMEOUT_REQUEST);
        if (rc == ZRIO_TIMED_OUT) return Step::resend;
        if (rc != ZRIO_OK) {
            code = rc;
            return Step::failed;
        }
        // Checked before the offset advances, so the next pointer and remaining length stay inside
        // the buffer.
        if (n < 0 || n > length - offset) {
            code = ORDO_FAILURE;
            return Step::failed;
        }
        // Without this, a transport that reports success but moves nothing would keep the loop
        // spinning, as no clock is checked here.
        if (n == 0) return Step::resend;
        offset += n;
    }
    return Step::done;
}

Step write_all(void *transport, int channel, const uint8_t *bytes, int32_t length, int &code) {
    return move_all(zrioWrite, transport, channel, bytes, length, code);
}

Step read_exact(void *transport, int channel, uint8_t *buffer, int32_t length, int &code) {
    return move_all(zrioRead, transport, channel, buffer, length, code);
}

// Reads packets on `channel` until one carries `expected` or the exchange's limit passes; a
// packet of another number is dropped (it leaves `result` at 0). `done` with `matched` false
// means the limit passed.
Step read_matching(void *transport, int channel, uint16_t expected, McdHandle receive,
                   int32_t *received, int32_t *capacity, struct timeval start, int &result,
                   bool &matched, int &code) {
    matched = false;
    Step step = Step::done;
    // The limit is tested only between packets; a packet already begun is read on until it ends,
    // times out or fails.
    while (!zCheckTimeOut(start, kExchangeLimit)) {
        uint8_t header[kOrdoHeaderSize] = {};
        step = read_exact(transport, channel, header, kOrdoHeaderSize, code);
        if (step != Step::done) return step;
        uint16_t number = 0, body = 0;
        const bool match = ordoCheckPacketHeader(header, sizeof(header), &expected, &number, &body);
        // The body length is used for unmatched packets too, because their bodies must be read off
        // the channel before the next header can be. A 16-bit body plus the header cannot overflow
        // 32 bits.
        const int32_t whole = static_cast<int32_t>(kOrdoHeaderSize) + body;
        // Tests both the caller's idea of the capacity and the handle's real size, so a stale
        // capacity cannot let the body run past the block. The buffer is never shrunk here.
        if (*capacity < whole || receive->size < whole) {
            if (const int rc = grow(receive, whole); rc != MCD_NO_ERR) {
                code = rc;
                return Step::failed;
            }
            *capacity = whole;
        }
        // Fetched after the growth, since resizing may move the block.
        auto *into = static_cast<uint8_t *>(receive->data);
        std::memcpy(into, header, sizeof(header));
        step = read_exact(transport, channel, into + kOrdoHeaderSize, body, code);
        if (step != Step::done) return step;
        *received = whole;
        if (match) {
            matched = true;
            return Step::done;
        }
        result = 0;
    }
    return step;
}

// Closes one channel the session holds; its marker goes whatever the result.
int close_channel(ordoSessionRec *s, int channel) {
    uint8_t *&marker = s->channelMarker[channel];
    if (marker == nullptr) return 0;
    // The marker is cleared even when this fails, so a second ORDO_Unbind passes over this channel
    // and carries on with the rest.
    const int rc = zrioClose(s->transport, channel);
    std::free(marker);
    marker = nullptr;
    // The print buffer goes with its channel. Nulling the pointer keeps the later free in
    // ORDO_Unbind from releasing it twice.
    if (channel == ZRIO_CHANNEL_PRINT) {
        std::free(s->printBuffer);
        s->printBuffer = nullptr;
        s->printHeld = s->printCapacity = 0;
    }
    return rc;
}

}  // namespace

void set_clock_source(ClockSource source) {
    clock_source.store(source);
}

struct timeval monotonic_now() {
    // Loaded once, so the null test and the call see the same pointer even if another thread swaps
    // the source in between.
    const ClockSource source = clock_source.load();
    return source != nullptr ? source() : real_monotonic_now();
}

// Waits for a reply without sending anything, for use when the request is already out. The packet
// is left in the session's receive buffer and *received gives its length, header included.
int read_next_reply(ordoSessionRec *session, int channel, uint16_t expected, int32_t *received) {
    if (session == nullptr || received == nullptr || session->transport == nullptr ||
        session->receiveBuffer == nullptr || session->receiveBuffer->data == nullptr)
        return ORDO_PARAM_ERR;
    *received = 0;
    int32_t capacity = 0;
    if (Mcd_Mem_GetHandleSize(session->receiveBuffer, &capacity) != MCD_NO_ERR) return ORDO_FAILURE;
    const struct timeval start = monotonic_now();
    // Nothing can be sent again, so a read that times out is asked again until the limit.
    for (;;) {
        const struct timeval attempt = monotonic_now();
        // Starts as a time-out, so a limit that passes before any packet has come is reported as
        // one.
        int result = ZRIO_TIMED_OUT;
        int code = 0;
        bool matched = false;
        const Step step =
            read_matching(session->transport, channel, expected, session->receiveBuffer, received,
                          &capacity, start, result, matched, code);
        // Recorded before the result is looked at, because the buffer may have grown even in a
        // failed attempt.
        session->receiveSize = std::max(session->receiveSize, capacity);
        if (step == Step::failed) return code;
        if (step == Step::done) return matched ? 0 : result;
        if (zCheckTimeOut(start, kExchangeLimit)) return ZRIO_TIMED_OUT;
        pace_retry(attempt, start);
    }
}

}  // namespace zv::ordo

using namespace zv::ordo;

extern "C" {

int zCheckTimeOut(struct timeval start, uint32_t limit) {
    const struct timeval now = monotonic_now();
    int64_t seconds = static_cast<int64_t>(now.tv_sec) - start.tv_sec;
    int64_t micros = static_cast<int64_t>(now.tv_usec) - start.tv_usec;
    if (micros < 0) {
        --seconds;
        micros += 1000000;
    }
    return seconds * 100 + micros / 10000 >= static_cast<int64_t>(limit);
}

int ORDO_AllocMemory(uint32_t size, void **pointer) {
    // With nowhere to store a block there is nothing to do, and that counts as success.
    if (pointer == nullptr) return ORDO_SESSION_OK;
    *pointer = nullptr;
    // A larger size would be cut to 16 bits and hand out a shorter block than asked for.
    if (size > 0xFFFF) return ORDO_MEM_FULL;
    // The block is zeroed, and a size of 0 still allocates one byte, so success always yields a
    // non-null pointer for ORDO_FreeMemory.
    void *block = std::calloc(1, std::max<uint32_t>(size, 1));
    if (block == nullptr) return ORDO_MEM_FULL;
    *pointer = block;
    return ORDO_SESSION_OK;
}

void ORDO_FreeMemory(void *pointer) {
    std::free(pointer);
}

int32_t RecievePacketSize(const ordoSessionRec *session) {
    return session == nullptr ? 0 : session->receiveSize;
}

int32_t SendPacketSize(const ordoSessionRec *session) {
    return session == nullptr ? 0 : session->sendSize;
}

int IsPAPPort(const ordoBindParams *params) {
    if (params == nullptr) return 0;
    const uint16_t type = params->endPoint.type;
    return type == ORDO_EP_IPV4_CONTROL || type == ORDO_EP_7 || type == ORDO_EP_IPV6_CONTROL;
}

// Channels close first, while the transport and markers are still in place; the buffers and the
// session follow. After ORDO_SESSION_OK the pointer must not be used again. Channels without a
// marker are skipped, which lets this also take down a session that ORDO_Bind has only half built.
int ORDO_Unbind(ordoSessionRec *session) {
    if (session == nullptr) return ORDO_SESSION_OK;
    for (const int channel : {ZRIO_CHANNEL_PRINT, ZRIO_CHANNEL_RESOURCE, ZRIO_CHANNEL_CONTROL}) {
        // A failed close leaves the session so that the caller can close it again.
        if (const int rc = close_channel(session, channel); rc != 0) return rc;
    }
    // Still set when a USB print session was bound without a marker, in which case close_channel
    // returned before freeing it.
    std::free(session->printBuffer);
    if (session->sendBuffer != nullptr) Mcd_Mem_DisposeHandle(session->sendBuffer);
    if (session->receiveBuffer != nullptr) Mcd_Mem_DisposeHandle(session->receiveBuffer);
    std::free(session);
    return ORDO_SESSION_OK;
}

// Builds the session in stages and stores it in *out only at the very end, so *out stays null on
// every failure. The transport, address and client record are taken from `params` as pointers or
// values and are not freed with the session.
int ORDO_Bind(ordoBindParams *params, _EndPoint *endPoint, _EndPoint *peerEndPoint, void *,
              ordoSessionRec **out) {
    if (out != nullptr) *out = nullptr;
    if (params == nullptr || endPoint == nullptr || peerEndPoint == nullptr || out == nullptr)
        return ORDO_PARAM_ERR;
    // The zeroed record matters: ORDO_Unbind relies on null markers and buffers to tell what was
    // never set up.
    auto *s = static_cast<ordoSessionRec *>(std::calloc(1, sizeof(ordoSessionRec)));
    if (s == nullptr) return ORDO_MEM_FULL;
    s->address = params->address;
    s->transport = params->transport;
    s->glue = params->glue;
    s->nextRequest = 1;
    s->sendBuffer = Mcd_Mem_NewHandleClear(512);

    const auto fail = [s](int code) {
        ORDO_Unbind(s);
        return code;
    };
    const uint16_t mode = params->bindMode;
    // An unknown mode borrows the control sizes, so the endpoint is judged first: an unknown
    // endpoint gives ORDO_UNKNOWN_ENDPOINT whatever the mode, and a bad mode on a known endpoint
    // reaches ORDO_FAILURE in the switch.
    const int32_t receive = mode >= ORDO_BIND_PRINT && mode <= ORDO_BIND_RESOURCE
                                ? receive_size_for(endPoint->type, mode)
                                : receive_size_for(endPoint->type, ORDO_BIND_CONTROL);
    if (receive == 0) return fail(ORDO_UNKNOWN_ENDPOINT);
    s->receiveBuffer = Mcd_Mem_NewHandleClear(receive);
    if (s->sendBuffer == nullptr || s->receiveBuffer == nullptr) return fail(ORDO_MEM_FULL);
    s->sendSize = 512;
    s->receiveSize = receive;

    int channel = 0, open_as = 0;
    switch (mode) {
        case ORDO_BIND_CONTROL: channel = open_as = ZRIO_CHANNEL_CONTROL; break;
        case ORDO_BIND_RESOURCE:
            // The flagged number is used only for opening. The marker, and so the later close, use
            // the plain resource channel.
            channel = ZRIO_CHANNEL_RESOURCE;
            open_as = params->reserve != 0 || params->secondOpenFlag != 0
                          ? ZRIO_CHANNEL_RESOURCE_FLAGGED
                          : ZRIO_CHANNEL_RESOURCE;
            break;
        case ORDO_BIND_PRINT: channel = open_as = ZRIO_CHANNEL_PRINT; break;
        default: return fail(ORDO_FAILURE);
    }
    void *information = nullptr;
    const int rc = zrioOpen(s->transport, open_as, 0, &information, ZRIO_TIMEOUT_OPEN);
    if (rc == 0) {
        // Only the pointer being non-null counts; the byte itself is not set.
        s->channelMarker[channel] = static_cast<uint8_t *>(std::malloc(1));
        // The client record owns the information; without one nobody would release it.
        if (s->glue != nullptr) {
            // An earlier bind through the same client record may have left information here, which
            // would leak if overwritten.
            std::free(s->glue->transportInformation);
            s->glue->transportInformation = information;
        } else {
            std::free(information);
        }
        if (s->channelMarker[channel] == nullptr) return fail(ORDO_FAILURE);
    } else if (rc == 1) {
        // Result 1 keeps the session but sets no marker, so ORDO_Unbind will not close the channel
        // and HVX_ORDO_SendData refuses data on it.
        std::free(information);
    } else {
        std::free(information);
        return fail(rc);
    }
    if (mode == ORDO_BIND_PRINT) {
        s->chunkSize = s->printHeld = s->printCapacity = 0;
        s->printFailed = 0;
        // Only USB printing gets a buffer. Elsewhere chunkSize stays 0, which makes
        // HVX_ORDO_SendData write straight through.
        if (endPoint->type == ORDO_EP_USB) {
            s->printBuffer = static_cast<uint8_t *>(std::malloc(ORDO_USB_PRINT_CHUNK));
            if (s->printBuffer == nullptr) return fail(ORDO_FAILURE);
            s->chunkSize = s->printCapacity = ORDO_USB_PRINT_CHUNK;
        }
    }
    *out = s;
    return ORDO_SESSION_OK;
}

// Sends the whole request, then reads until a packet with its number arrives; a time-out in either
// half repeats both. Returns 0 on a match, and at once on a transport failure. *capacity is
// updated when the receive buffer grows, so the caller can record it.
int ordoExchange(void *transport, int channel, McdHandle send, int32_t requestLength,
                 McdHandle receive, int32_t *received, int32_t *capacity) {
    if (transport == nullptr || send == nullptr || receive == nullptr || received == nullptr ||
        capacity == nullptr || send->data == nullptr || receive->data == nullptr)
        return ORDO_FAILURE;
    // The request must hold a full header, as its number is read from there, and must lie within
    // the send buffer.
    if (requestLength < static_cast<int32_t>(kOrdoHeaderSize) || requestLength > send->size)
        return ORDO_FAILURE;
    *received = 0;
    const struct timeval start = monotonic_now();
    int result = 0;
    const auto *request = static_cast<const uint8_t *>(send->data);
    // Resends carry the same number, so a late reply to an earlier sending is still accepted.
    const uint16_t expected = request_number(request);
    for (bool first = true;; first = false) {
        // On later rounds `result` holds the time-out of the attempt before, and that is what the
        // caller gets.
        if (zCheckTimeOut(start, kExchangeLimit)) return result;
        const struct timeval attempt = first ? start : monotonic_now();
        int code = 0;
        Step step = write_all(transport, channel, request, requestLength, code);
        if (step == Step::failed) return code;
        if (step == Step::done) {
            bool matched = false;
            step = read_matching(transport, channel, expected, receive, received, capacity, start,
                                 result, matched, code);
            if (step == Step::failed) return code;
            if (step == Step::done) return matched ? 0 : result;
        }
        result = ZRIO_TIMED_OUT;
        pace_retry(attempt, start);
    }
}

// Runs the request already laid out in the session's send buffer on the control channel; the reply
// replaces what the receive buffer held.
int ordoTransact(ordoSessionRec *session, int32_t requestLength, int32_t *received) {
    if (session == nullptr || requestLength == 0 || received == nullptr) return ORDO_PARAM_ERR;
    int32_t capacity = 0;
    if (Mcd_Mem_GetHandleSize(session->receiveBuffer, &capacity) != MCD_NO_ERR) return ORDO_FAILURE;
    const int rc = ordoExchange(session->transport, ZRIO_CHANNEL_CONTROL, session->sendBuffer,
                                requestLength, session->receiveBuffer, received, &capacity);
    session->receiveSize = std::max(session->receiveSize, capacity);
    return rc;
}

// Without a chunk size, data goes directly to the transport. Otherwise it is appended to the print
// buffer and written in whole chunks, the rest waiting for more data or a flush. Were the chunk
// 4096, two calls of 3000 bytes would write nothing and then 4096, leaving 1904. An error with
// *length unchanged means the buffer has taken the data; *length 0 means the caller must offer it
// again.
int HVX_ORDO_SendData(ordoSessionRec *session, const void *data, int32_t *length, int flush) {
    if (session == nullptr) return ORDO_PARAM_ERR;
    const bool can_send =
        session->transport != nullptr && session->channelMarker[ZRIO_CHANNEL_PRINT] != nullptr;
    const bool has_data = data != nullptr && length != nullptr && *length > 0;
    if (!can_send) {
        // Data that cannot go anywhere is reported, not dropped in silence.
        if (has_data) {
            *length = 0;
            return ORDO_FAILURE;
        }
        return 0;
    }
    if (session->chunkSize == 0) {
        // Nothing is buffered in this mode, so a flush without data has no work.
        if (!has_data) return 0;
        return zrioWrite(session->transport, ZRIO_CHANNEL_PRINT, data, length, ZRIO_TIMEOUT_PRINT);
    }
    // Data that cannot be taken in while an earlier write failed is reported with length 0.
    bool refused = false;
    if (has_data) {
        // New data is turned away after a failure, but the loop below still retries the bytes
        // already held.
        if (session->printFailed != 0) {
            refused = true;
        } else {
            // Summed in 64 bits so that a total beyond the 32-bit counters is seen instead of
            // wrapping.
            const uint64_t need = static_cast<uint64_t>(session->printHeld) + *length;
            if (need > UINT32_MAX) return ORDO_FAILURE;
            if (session->printCapacity < need) {
                // Kept in its own pointer because a failed realloc leaves the old block, with the
                // held data, valid.
                auto *bigger = static_cast<uint8_t *>(std::realloc(session->printBuffer, need));
                if (bigger == nullptr) return ORDO_FAILURE;
                session->printBuffer = bigger;
                session->printCapacity = static_cast<uint32_t>(need);
            }
            std::memcpy(session->printBuffer + session->printHeld, data,
                        static_cast<std::size_t>(*length));
            session->printHeld = static_cast<uint32_t>(need);
        }
    }
    // Copied now because the first successful write clears the field, while a refused call must
    // still report the earlier failure.
    const int held = session->printFailure;
    for (;;) {
        uint32_t offer = 0;
        if (flush != 0) {
            // A flush offers everything held at once, not chunk by chunk.
            offer = session->printHeld;
        } else if (session->printHeld >= session->chunkSize) {
            offer = session->chunkSize;
        }
        if (offer == 0) break;
        // The transport counts in signed 32 bits, so a larger offer is capped and the loop takes
        // the remainder.
        int32_t n = static_cast<int32_t>(std::min<uint32_t>(offer, INT32_MAX));
        int rc = zrioWrite(session->transport, ZRIO_CHANNEL_PRINT, session->printBuffer, &n,
                           ZRIO_TIMEOUT_PRINT);
        // A transport that claims to have taken nothing, or more than offered, has failed.
        if (rc == 0 && (n <= 0 || static_cast<uint32_t>(n) > offer)) rc = ORDO_FAILURE;
        if (rc != 0) {
            // The unwritten bytes stay at the front of the buffer, and the next call starts with
            // them.
            session->printFailed = 1;
            session->printFailure = rc;
            if (refused) *length = 0;
            return rc;
        }
        // The transport may take only part of the offer. The remainder moves to the front, and
        // since the ranges can overlap this must be memmove.
        std::memmove(session->printBuffer, session->printBuffer + n, session->printHeld - n);
        session->printHeld -= static_cast<uint32_t>(n);
        session->printFailed = 0;
        session->printFailure = 0;
    }
    if (refused) {
        *length = 0;
        return held;
    }
    return 0;
}

// Reads one event into the session's receive buffer and records its length. An empty event sets
// the length to 0 and leaves the buffer alone; a failed read or a malformed packet leaves the
// earlier event length as it was.
int HVX_ORDO_RecieveEvent(ordoSessionRec *session) {
    if (session == nullptr) return ORDO_PARAM_ERR;
    int32_t size = 0;
    if (const int rc = Mcd_Mem_GetHandleSize(session->receiveBuffer, &size); rc != MCD_NO_ERR)
        return rc;
    if (session->transport == nullptr || session->receiveBuffer == nullptr) return ORDO_FAILURE;
    void *block = std::malloc(ZRIO_EVENT_CAPACITY);
    if (block == nullptr) return ORDO_FAILURE;
    // Remembered because the call below may replace `block`, and the original must then be freed
    // separately.
    void *const ours = block;
    int32_t length = ZRIO_EVENT_CAPACITY;
    int rc = zrioEventRead(session->transport, ZRIO_CHANNEL_CONTROL, &block, &length,
                           ZRIO_TIMEOUT_EVENT);
    // The transport may hand back a block of its own in place of ours.
    if (block != ours) std::free(ours);
    if (rc == 0 && length != 0) {
        uint16_t number = 0, body = 0;
        // The length and pointer come back from the transport, so they are checked before the
        // header is read through them.
        if (length < 0 || length > ZRIO_EVENT_CAPACITY || block == nullptr) {
            rc = ORDO_FAILURE;
        } else if (!ordoCheckPacketHeader(static_cast<const uint8_t *>(block),
                                          static_cast<std::size_t>(length), nullptr, &number,
                                          &body) ||
                   kOrdoHeaderSize + body > static_cast<std::size_t>(length)) {
            rc = ORDO_FAILURE;
        } else if (size < length && grow(session->receiveBuffer, length) != MCD_NO_ERR) {
            rc = ORDO_FAILURE;
        } else {
            // The header and all received bytes are copied, including any beyond the declared
            // body.
            std::memcpy(session->receiveBuffer->data, block, static_cast<std::size_t>(length));
            session->receiveSize = std::max(session->receiveSize, length);
            session->eventLength = length;
        }
    } else if (rc == 0) {
        session->eventLength = 0;
    }
    // Frees whichever block is current, ours or the transport's, so a block handed back must come
    // from malloc.
    std::free(block);
    return rc == 0 ? ORDO_SESSION_OK : rc;
}

int HVX_ORDO_SetAbort(ordoSessionRec *session, int flag) {
    if (session == nullptr) return ORDO_PARAM_ERR;
    // Only records the flag; the call itself does not interrupt a transfer in progress.
    session->abortFlag = static_cast<uint8_t>(flag);
    return 0;
}

}  // extern "C"
