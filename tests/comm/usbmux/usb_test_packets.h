// Packets the USB port's tests hand it: an Echo of the printer-control protocol and a socket
// relay request.
#ifndef ZV_TESTS_COMM_USBMUX_USB_TEST_PACKETS_H
#define ZV_TESTS_COMM_USBMUX_USB_TEST_PACKETS_H

#include <cstdint>
#include <vector>

#include "comm/usbmux/usb_sock.h"

namespace zv::test {

// An Echo request asking for the version: 20 bytes, closing its message.
inline std::vector<uint8_t> EchoRequest(uint16_t number = 1) {
    std::vector<uint8_t> p(20, 0);
    p[0] = 0xCD;
    p[1] = 0xCA;
    p[2] = 0x10;
    p[3] = 0x04;
    p[5] = 0x01;
    p[6] = static_cast<uint8_t>(number >> 8);
    p[7] = static_cast<uint8_t>(number);
    return p;
}

// A socket relay request: its header and a write's packet.
inline std::vector<uint8_t> SockRequest(uint8_t direction, uint32_t channel, uint32_t timeout,
                                        uint32_t count, const std::vector<uint8_t> &data = {}) {
    USB_Sock_Header h{};
    h.direction = direction;
    h.channel = channel;
    h.timeout = timeout;
    h.length = static_cast<uint32_t>(data.size());
    h.count = count;
    std::vector<uint8_t> out(zv::usbmux::kSockHeaderSize);
    zv::usbmux::WriteSockHeader(h, out.data());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace zv::test

#endif
