/*
 * Encodes and decodes packet headers, sizes the packets of a write, and builds control requests
 * and checks their replies. Nothing is stored between calls, so the caller passes in the channel
 * each reply must match. Two-byte numbers travel high byte first.
 */
#include "comm/usbmux/mlp.h"

#include <algorithm>

namespace zv::usbmux {

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header &h) {
    return {h.psid,   h.ssid,   static_cast<uint8_t>(h.length >> 8), static_cast<uint8_t>(h.length),
            h.credit, h.control};
}

Header DecodeHeader(std::span<const uint8_t, kHeaderSize> b) {
    return {b[0], b[1], static_cast<uint16_t>(b[2] << 8 | b[3]), b[4], b[5]};
}

bool HeaderFitsChannel(const Header &h, uint8_t psid) {
    return h.psid == psid && h.ssid == SocketOf(psid) && h.length >= kHeaderSize;
}

// With largest 64 and 100 bytes left, whole is 106, below 128, so this packet is 53 long and
// carries 47; the 53 bytes left then go as one packet of 59.
uint32_t NextPacketLength(uint64_t remaining, uint32_t largest) {
    const uint64_t whole = remaining + kHeaderSize;
    if (whole <= largest) return static_cast<uint32_t>(whole);
    // Two packets of about half each rather than a full one and a runt; with small packet sizes
    // half may leave no room for data, and a packet that carries none would never finish the write.
    if (whole < 2ull * largest) return std::max(static_cast<uint32_t>(whole / 2), kHeaderSize + 1);
    return largest;
}

std::vector<uint32_t> SplitWrite(uint64_t n, uint32_t largest) {
    std::vector<uint32_t> lengths;
    // The body runs once even for 0 bytes, which gives a single length of 6. Otherwise each packet
    // carries data as long as largest exceeds the header, so n reaches 0.
    do {
        const uint32_t t = NextPacketLength(n, largest);
        lengths.push_back(t);
        n -= t - kHeaderSize;
    } while (n != 0);
    return lengths;
}

std::vector<uint8_t> OpenRequest(uint8_t psid) {
    return {0x01, psid, SocketOf(psid), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
}

std::vector<uint8_t> CloseRequest(uint8_t psid) {
    return {0x02, psid, SocketOf(psid)};
}

std::vector<uint8_t> GetServiceNameRequest(uint8_t socket) {
    return {0x0A, socket};
}

// The first six bytes are a channel 0 header with length 8 and credit 1; two data bytes follow.
std::array<uint8_t, 8> InitRequest() {
    return {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x08};
}

bool InitReplyOk(std::span<const uint8_t> w) {
    return w.size() == 9 && w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 9 && w[6] == 0x80 &&
           w[7] == 0 && w[8] == 8;
}

OpenReply CheckOpenReply(std::span<const uint8_t> d, uint8_t psid) {
    OpenReply reply;
    if (d.size() != 12 || d[0] != 0x81) return reply;
    // A refusal is reported before the channel bytes are compared, but it too must be 12 bytes
    // long.
    if (d[1] != 0) {
        reply.result = kOpenRefused;
        return reply;
    }
    if (d[2] != psid || d[3] != SocketOf(psid)) return reply;
    const uint32_t h2d = static_cast<uint32_t>(d[4] << 8 | d[5]);
    const uint32_t d2h = static_cast<uint32_t>(d[6] << 8 | d[7]);
    // A packet must carry data after its header.
    if (h2d <= kHeaderSize) return reply;
    reply = {kOk, h2d, d2h};
    return reply;
}

bool CloseReplyOk(std::span<const uint8_t> d, uint8_t psid) {
    return d.size() == 4 && d[0] == 0x82 && d[1] == 0 && d[2] == psid && d[3] == SocketOf(psid);
}

// A nonzero second byte still returns kOk, with the name emptied, so callers must test the
// optional as well as the result.
uint32_t CheckServiceNameReply(std::span<const uint8_t> d, uint8_t socket,
                               std::optional<std::string> *name) {
    if (d.size() < 3 || d[0] != 0x8A || d[2] != socket) return kLinkFailure;
    if (name != nullptr) {
        if (d[1] == 0)
            *name = std::string(d.begin() + 3, d.end());
        else
            name->reset();
    }
    return kOk;
}

}  // namespace zv::usbmux
