// The socket relay's request parser (ZV_FUZZ_REQUEST) or the USB-socket client's reply reader over
// arbitrary bytes. For the reply, the first byte picks a read or a write and the next two the
// count the request wanted.
#include <cstddef>
#include <cstdint>
#include <span>

#include "comm/usbmux/usb_sock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::span<const uint8_t> bytes(data, size);
#ifdef ZV_FUZZ_REQUEST
    if (const auto request = zv::usbmux::ParseSockRequest(bytes)) {
        // Every accepted write is one whole packet inside the request.
        if (request->header.direction == 0 &&
            (request->data.size() < 20 ||
             request->data.data() + request->data.size() != data + size))
            __builtin_trap();
        if (request->readTimeoutMs > zv::usbmux::kSockMaxWaitMs) __builtin_trap();
    }
#else
    if (size < 3) return 0;
    const bool read = (data[0] & 1) != 0;
    const uint32_t wanted = static_cast<uint32_t>(data[1]) << 8 | data[2];
    const auto reply = zv::usbmux::ReadSockReply(bytes.subspan(3), wanted, read);
    if (reply.result == 0 && (reply.count > wanted || reply.data.size() > wanted)) __builtin_trap();
#endif
    return 0;
}
