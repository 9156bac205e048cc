/*
 * Lets a CUPS filter drive a device through its backend: requests go out as framed blocks on
 * standard output and replies come in on the CUPS back channel. Each step sends one request and
 * then waits for its reply, so steps must not overlap, and a reply has to be consumed before the
 * next header is read. The create step yields the backend's own handle number, which later steps
 * send along. The USB family uses the full open, write, read and close sequence, while the web
 * service family does its exchange in the write call. Notifications are sent without waiting for a
 * reply.
 */
#include "comm/ordo/ordo_relay.h"

#include <cups/sidechannel.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/io.h"

namespace {

constexpr char kMagic[] = "dBMpM`obED|~|###";
// Leaves out the string's terminating zero, which is not part of a packet.
constexpr std::size_t kMagicSize = 16;
// A reply text longer than this is not a transport's information but a broken reply.
constexpr uint32_t kLargestText = 65535;
// Every step waits this long for its reply, plus the caller's time-out in hundredths.
constexpr double kBaseWait = 10.0;

// Words travel in the host's byte order, so both ends must share it. Copying the bytes also works
// at unaligned addresses.
void put_word(uint8_t *at, uint32_t value) {
    std::memcpy(at, &value, sizeof(value));
}

uint32_t get_word(const uint8_t *at) {
    uint32_t value = 0;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

// The monotonic clock keeps a deadline valid when the system time is changed during a wait.
double now_seconds() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads exactly `size` bytes from the back channel before `deadline` (negative: no limit).
// End of file, a failure or the deadline ends it with false.
bool read_back_channel(void *buffer, std::size_t size, double deadline) {
    // Rounding up keeps a remainder of 0.4 ms as a 1 ms wait instead of turning it into an expired
    // deadline.
    const zv::base::Deadline limit =
        deadline < 0 ? zv::base::Deadline::Never()
                     : zv::base::Deadline::After(std::chrono::ceil<std::chrono::milliseconds>(
                           std::chrono::duration<double>(deadline - now_seconds())));
    const auto attempt = [&limit](std::byte *data, std::size_t wanted,
                                  std::chrono::milliseconds wait) -> ssize_t {
        // A deadline that has passed ends the read before it asks again.
        if (!limit.IsNever() && wait.count() <= 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        // CUPS takes the wait in seconds, so 250 ms becomes 0.25, and a negative value waits
        // without limit.
        const double seconds = limit.IsNever() ? -1.0 : static_cast<double>(wait.count()) / 1000.0;
        return cupsBackChannelRead(reinterpret_cast<char *>(data), wanted, seconds);
    };
    return zv::base::ReadWhole(attempt, {static_cast<std::byte *>(buffer), size}, limit).ok();
}

// Reads and drops `size` bytes of a reply that the caller has no room for.
bool drain_back_channel(std::size_t size, double deadline) {
    // All chunks share the caller's deadline. Dropping 10000 bytes takes reads of 4096, 4096 and
    // 1808.
    char sink[4096];
    while (size > 0) {
        const std::size_t n = std::min(size, sizeof(sink));
        if (!read_back_channel(sink, n, deadline)) return false;
        size -= n;
    }
    return true;
}

// A time-out of 500 hundredths gives 10 + 5 = 15 seconds.
double step_wait(int timeout) {
    return kBaseWait + 0.01 * timeout;
}

uktsendHandle *as_relay(void *handle) {
    return static_cast<uktsendHandle *>(handle);
}

// Any family other than the web service one gets the USB reply type. Callers pass the result as
// the only type they accept for the step.
uint32_t reply_type(uint32_t family, uint32_t step) {
    return RELAY_REPLY_BASE + step + (family == RELAY_FAMILY_WS ? RELAY_FAMILY_WS : 0);
}

}  // namespace

extern "C" {

// Fills 28 bytes, the magic and three zero words, so `header` must have room for them.
int backendMakeBasePacket(void *header) {
    if (header == nullptr) return -1;
    auto *p = static_cast<uint8_t *>(header);
    std::memcpy(p, kMagic, kMagicSize);
    std::memset(p + kMagicSize, 0, 12);
    return 0;
}

// Compares only the 16 magic bytes. Lengths and type are left to the caller.
int backendCheckBasePacket(const void *packet) {
    if (packet == nullptr) return -1;
    return std::memcmp(packet, kMagic, kMagicSize) == 0 ? 0 : -1;
}

// Builds one block of header, text and data, in that order, and sends it in a single write. With 5
// bytes of text and 100 of data, the data starts 5 bytes behind the header and the total is the
// header plus 105. extraLength bytes are counted in the total and sent as zeros. Returns 0 once
// all is written, or -1 with nothing sent for bad arguments, an oversized total or no memory.
int sendCommonMakeRequest(uint32_t type, uint32_t handle, uint32_t a, uint32_t b,
                          uint32_t textLength, uint32_t dataLength, uint32_t extraLength,
                          const void *text, const void *data) {
    if ((textLength != 0 && text == nullptr) || (dataLength != 0 && data == nullptr)) return -1;
    // Summed in 64 bits so that large lengths cannot wrap before the check against the 32-bit
    // length field.
    const uint64_t total =
        uint64_t{RELAY_REQUEST_HEADER} + textLength + uint64_t{dataLength} + extraLength;
    if (total > UINT32_MAX) return -1;
    // Zeroed memory supplies the extra bytes and any header bytes not set below.
    auto *block = static_cast<uint8_t *>(std::calloc(1, static_cast<std::size_t>(total)));
    if (block == nullptr) return -1;
    backendMakeBasePacket(block);
    put_word(block + 16, static_cast<uint32_t>(total));
    put_word(block + 20, type);
    put_word(block + 24, 0);
    put_word(block + 28, handle);
    put_word(block + 32, a);
    put_word(block + 36, b);
    put_word(block + 40, textLength);
    put_word(block + 44, dataLength);
    put_word(block + 48, extraLength);
    if (textLength != 0) std::memcpy(block + RELAY_REQUEST_HEADER, text, textLength);
    if (dataLength != 0) std::memcpy(block + RELAY_REQUEST_HEADER + textLength, data, dataLength);
    // The backend takes a request only whole: a cut one would leave it out of step.
    const bool written = zv::base::WriteAll(STDOUT_FILENO, block, static_cast<std::size_t>(total));
    std::free(block);
    return written ? 0 : -1;
}

// Reads one reply and stores what its step delivers. The result is 0 for success, the backend's
// own code when it reports one, or -1 for a failure on this side. One deadline covers the header
// and everything behind it, and a negative `wait` means none.
int sendCommonAnalyzeResponse(uktsendHandle *handle, uint32_t expectedType, double wait,
                              char **text, void *data, int32_t *dataLength) {
    const double deadline = wait < 0 ? -1.0 : now_seconds() + wait;
    uint8_t header[RELAY_REPLY_HEADER];
    if (!read_back_channel(header, sizeof(header), deadline)) return -1;
    if (backendCheckBasePacket(header) != 0) return -1;
    const uint32_t type = get_word(header + 20);
    const uint32_t value = get_word(header + 28);
    const uint32_t text_length = get_word(header + 32);
    const int32_t announced = static_cast<int32_t>(get_word(header + 40));
    const auto result = static_cast<int32_t>(get_word(header + 44));
    // The backend's error code is kept even when the reply has another type. Without such a code
    // the mismatch itself becomes -1.
    if (type != expectedType) return result != 0 ? result : -1;
    if (result != 0) return result;
    // The low byte holds the step, so both families share these cases.
    switch (type & 0xFF) {
        case RELAY_STEP_CREATE:
            if (handle != nullptr) handle->backendHandle = value;
            return result;
        case RELAY_STEP_OPEN: {
            if (text_length == 0) return result;
            if (text_length > kLargestText) return -1;
            // The extra byte is for the terminating zero added after the read.
            auto *copy = static_cast<char *>(std::malloc(text_length + 1));
            if (copy == nullptr) return -1;
            if (!read_back_channel(copy, text_length, deadline)) {
                std::free(copy);
                return -1;
            }
            copy[text_length] = '\0';
            // The text is read even when nobody wants it, because its bytes would otherwise be
            // taken for the next reply's header. When it is handed out, the caller must free it.
            if (text != nullptr) {
                *text = copy;
            } else {
                std::free(copy);
            }
            return result;
        }
        case RELAY_STEP_READ: {
            if (data == nullptr || dataLength == nullptr) return -1;
            // *dataLength comes in as the room in `data` and goes out as the bytes stored. If 700
            // bytes are announced and there is room for 512, then 512 are stored, 188 are dropped
            // and the length becomes 512.
            const int32_t capacity = std::max<int32_t>(*dataLength, 0);
            *dataLength = 0;
            if (announced <= 0) return result;
            const int32_t stored = std::min(announced, capacity);
            // A body that breaks off still returns 0 but leaves *dataLength at 0, so callers have
            // to look at the length as well as the result.
            if (!read_back_channel(data, static_cast<std::size_t>(stored), deadline)) return result;
            if (!drain_back_channel(static_cast<std::size_t>(announced - stored), deadline))
                return result;
            *dataLength = stored;
            return result;
        }
        default: return result;
    }
}

// Makes a handle and asks the backend to create its counterpart for `address`. The address goes
// out as text without its terminating zero. The reply fills in backendHandle through `h`.
void *uktsend_select_zriolibCreate(const char *address, uint32_t family) {
    if (address == nullptr) return nullptr;
    auto *h = static_cast<uktsendHandle *>(std::calloc(1, sizeof(uktsendHandle)));
    if (h == nullptr) return nullptr;
    h->family = family;
    int result =
        sendCommonMakeRequest(family + RELAY_STEP_CREATE, 0, 0, 0,
                              static_cast<uint32_t>(std::strlen(address)), 0, 0, address, nullptr);
    if (result == 0) {
        result = sendCommonAnalyzeResponse(h, reply_type(family, RELAY_STEP_CREATE), kBaseWait,
                                           nullptr, nullptr, nullptr);
    }
    if (result == -1) {
        // Destroy also frees `h`, so it must not be used after this call.
        uktsend_select_zriolibDestroy(h);
        return nullptr;
    }
    return h;
}

// Opens a channel on the backend's handle. The third argument is ignored, and the step uses the
// USB types whatever family the handle has.
int uktsend_select_zriolibOpen(void *handle, int channel, int, void **information, int timeout) {
    uktsendHandle *h = as_relay(handle);
    if (h == nullptr) return -1;
    if (sendCommonMakeRequest(RELAY_FAMILY_USB + RELAY_STEP_OPEN, h->backendHandle,
                              static_cast<uint32_t>(channel), static_cast<uint32_t>(timeout), 0, 0,
                              0, nullptr, nullptr) != 0)
        return -1;
    // The print-data channel opens only when the printer is free, which may take any time.
    const double wait = channel == 0 ? -1.0 : step_wait(timeout);
    char *text = nullptr;
    const int rc = sendCommonAnalyzeResponse(h, reply_type(RELAY_FAMILY_USB, RELAY_STEP_OPEN), wait,
                                             &text, nullptr, nullptr);
    // The caller receives the allocated text and must free it, or gets null when the reply had
    // none or the step failed.
    if (information != nullptr) {
        *information = text;
    } else {
        std::free(text);
    }
    return rc;
}

// Sends *length bytes of `data` and waits for the acknowledgement. *length is only read, so it
// does not tell how much the device took. Null data is accepted only with a length of 0.
int uktsend_select_zriolibWrite(void *handle, int channel, const void *data, int32_t *length,
                                int timeout) {
    uktsendHandle *h = as_relay(handle);
    if (h == nullptr || length == nullptr || *length < 0) return -1;
    if (sendCommonMakeRequest(RELAY_FAMILY_USB + RELAY_STEP_WRITE, h->backendHandle,
                              static_cast<uint32_t>(channel), static_cast<uint32_t>(timeout), 0,
                              static_cast<uint32_t>(*length), 0, nullptr, data) != 0)
        return -1;
    return sendCommonAnalyzeResponse(h, reply_type(RELAY_FAMILY_USB, RELAY_STEP_WRITE),
                                     step_wait(timeout), nullptr, nullptr, nullptr);
}

int uktsend_select_zriolibRead(void *handle, int channel, void *buffer, int32_t *length,
                               int timeout) {
    uktsendHandle *h = as_relay(handle);
    if (h == nullptr || buffer == nullptr || length == nullptr || *length < 0) return -1;
    // The capacity is kept aside because *length is cleared before the request goes out, so a
    // request that cannot be sent reports no bytes.
    const int32_t wanted = *length;
    *length = 0;
    if (sendCommonMakeRequest(RELAY_FAMILY_USB + RELAY_STEP_READ, h->backendHandle,
                              static_cast<uint32_t>(channel), static_cast<uint32_t>(timeout), 0, 0,
                              static_cast<uint32_t>(wanted), nullptr, nullptr) != 0)
        return -1;
    int32_t stored = wanted;
    const int rc = sendCommonAnalyzeResponse(h, reply_type(RELAY_FAMILY_USB, RELAY_STEP_READ),
                                             step_wait(timeout), nullptr, buffer, &stored);
    *length = stored;
    return rc;
}

// Sends nothing and reports no events. The buffer pointer is left as it was.
int uktsend_select_zriolibEventRead(void *, int, void **, int32_t *length, int) {
    if (length != nullptr) *length = 0;
    return 0;
}

// Closes one channel only. The handle stays usable until it is destroyed.
int uktsend_select_zriolibClose(void *handle, int channel) {
    uktsendHandle *h = as_relay(handle);
    if (h == nullptr) return -1;
    if (sendCommonMakeRequest(RELAY_FAMILY_USB + RELAY_STEP_CLOSE, h->backendHandle,
                              static_cast<uint32_t>(channel), 0, 0, 0, 0, nullptr, nullptr) != 0)
        return -1;
    return sendCommonAnalyzeResponse(h, reply_type(RELAY_FAMILY_USB, RELAY_STEP_CLOSE), kBaseWait,
                                     nullptr, nullptr, nullptr);
}

// Tells the backend to drop its handle and then frees ours. The memory is released even when the
// request or its reply fails, so the handle is gone after any result, -1 included, unless it was
// null.
int uktsend_select_zriolibDestroy(void *handle) {
    uktsendHandle *h = as_relay(handle);
    if (h == nullptr) return -1;
    // Any value other than the web service family counts as USB.
    const uint32_t family = h->family == RELAY_FAMILY_WS ? RELAY_FAMILY_WS : RELAY_FAMILY_USB;
    int rc = sendCommonMakeRequest(family + RELAY_STEP_DESTROY, h->backendHandle, 0, 0, 0, 0, 0,
                                   nullptr, nullptr);
    if (rc == 0) {
        rc = sendCommonAnalyzeResponse(h, reply_type(family, RELAY_STEP_DESTROY), kBaseWait,
                                       nullptr, nullptr, nullptr);
    }
    std::free(h);
    return rc;
}

// The names without "select" are the USB family's entry points. They forward their arguments
// unchanged, so handles can be used with either set.
void *uktsend_zriolibCreate(const char *address) {
    return uktsend_select_zriolibCreate(address, RELAY_FAMILY_USB);
}

int uktsend_zriolibOpen(void *handle, int channel, int ignored, void **information, int timeout) {
    return uktsend_select_zriolibOpen(handle, channel, ignored, information, timeout);
}

int uktsend_zriolibWrite(void *handle, int channel, const void *data, int32_t *length,
                         int timeout) {
    return uktsend_select_zriolibWrite(handle, channel, data, length, timeout);
}

int uktsend_zriolibRead(void *handle, int channel, void *buffer, int32_t *length, int timeout) {
    return uktsend_select_zriolibRead(handle, channel, buffer, length, timeout);
}

int uktsend_zriolibEventRead(void *handle, int channel, void **buffer, int32_t *length,
                             int timeout) {
    return uktsend_select_zriolibEventRead(handle, channel, buffer, length, timeout);
}

int uktsend_zriolibClose(void *handle, int channel) {
    return uktsend_select_zriolibClose(handle, channel);
}

int uktsend_zriolibDestroy(void *handle) {
    return uktsend_select_zriolibDestroy(handle);
}

void *uktsend_select_ws_zriolibCreate(const char *address, uint32_t secondWord) {
    uktsendHandle *h = as_relay(uktsend_select_zriolibCreate(address, RELAY_FAMILY_WS));
    // The family has done its work in the create request, and its field now carries the caller's
    // word. Such a handle must go to the web service destroy, which restores the family first.
    if (h != nullptr) h->family = secondWord;
    return h;
}

// No channel needs opening for the web service, so nothing is sent and the information pointer is
// not touched.
int uktsend_select_ws_zriolibOpen(void *, int, int, void **, int) {
    return 0;
}

// One call makes the whole exchange: it sends the packet with the printer's address as text, waits
// for the acknowledgement, then for the answer. *answerLength holds the room in `answer` on entry
// and the bytes stored on success. Each reply gets its own wait, so a time-out of 200 allows 12
// seconds for each and 24 in total.
int uktsend_select_ws_zriolibWrite(void *handle, int channel, const void *packet, int32_t *length,
                                   int timeout, void *answer, int32_t *answerLength,
                                   const char *printerAddress) {
    uktsendHandle *h = as_relay(handle);
    if (h == nullptr || length == nullptr || *length < 0) return -1;
    const uint32_t text_length =
        printerAddress == nullptr ? 0 : static_cast<uint32_t>(std::strlen(printerAddress));
    if (sendCommonMakeRequest(RELAY_FAMILY_WS + RELAY_STEP_WRITE, h->backendHandle,
                              static_cast<uint32_t>(channel), static_cast<uint32_t>(timeout),
                              text_length, static_cast<uint32_t>(*length), 0, printerAddress,
                              packet) != 0)
        return -1;
    const int rc = sendCommonAnalyzeResponse(h, reply_type(RELAY_FAMILY_WS, RELAY_STEP_WRITE),
                                             step_wait(timeout), nullptr, nullptr, nullptr);
    // A refused write has no answer to wait for.
    if (rc != 0) return rc;
    // The printer's answer comes as a read reply of the same family.
    return sendCommonAnalyzeResponse(h, reply_type(RELAY_FAMILY_WS, RELAY_STEP_READ),
                                     step_wait(timeout), nullptr, answer, answerLength);
}

// The write call has already handed out the answer, so there is nothing to fetch, and *length
// stays unchanged.
int uktsend_select_ws_zriolibRead(void *, int, void *, int32_t *, int) {
    return 0;
}

int uktsend_select_ws_zriolibEventRead(void *, int, void **, int32_t *, int) {
    return 0;
}

int uktsend_select_ws_zriolibClose(void *, int) {
    return 0;
}

int uktsend_select_ws_zriolibDestroy(void *handle) {
    uktsendHandle *h = as_relay(handle);
    if (h == nullptr) return -1;
    // The destroy step picks the family from the handle's second word, which the web service
    // uses for its own value.
    h->family = RELAY_FAMILY_WS;
    return uktsend_select_zriolibDestroy(h);
}

// Sends `number` as decimal text, so 42 travels as two characters, followed by the data. No
// backend handle is involved and no reply is read, so 0 means only that the request was written.
int uktsend_select_usb_notifyCommRelay(uint32_t a, int32_t number, const void *data,
                                       int32_t *dataLength, uint32_t b) {
    if (dataLength == nullptr || *dataLength < 0) return -1;
    const std::string text = std::to_string(number);
    return sendCommonMakeRequest(RELAY_NOTIFY, 0, a, b, static_cast<uint32_t>(text.size()),
                                 static_cast<uint32_t>(*dataLength), 0, text.data(), data);
}

}  // extern "C"
