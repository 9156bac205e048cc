// The multi-channel link's packets as pure functions: the 6-byte header, the four control
// transactions of channel 0 and the rule that splits a write into packets.
#ifndef ZV_COMM_USBMUX_MLP_H
#define ZV_COMM_USBMUX_MLP_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zv::usbmux {

inline constexpr uint32_t kHeaderSize = 6;
inline constexpr uint8_t kControlEnd = 2;
// Channel 0's packet sizes each way after Init, header included.
inline constexpr uint32_t kControlPacketSize = 64;

// Result codes of the port.
inline constexpr uint32_t kOk = 0;
inline constexpr uint32_t kWouldBlock = 11;
inline constexpr uint32_t kBadChannel = 22;
inline constexpr uint32_t kReadTimeout = 110;
inline constexpr uint32_t kOpenRefused = 111;
inline constexpr uint32_t kTooBig = 122;
inline constexpr uint32_t kPartialWrite = 10024;
inline constexpr uint32_t kLinkFailure = 100000003;
inline constexpr uint32_t kNotOpen = 100000016;

struct Header {
    uint8_t psid = 0;
    uint8_t ssid = 0;
    uint16_t length = 0;  // header included
    uint8_t credit = 1;
    uint8_t control = 0;
};

constexpr uint8_t SocketOf(uint8_t psid) {
    return static_cast<uint8_t>(psid * 0x10);
}

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header &header);
Header DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes);
// Whether a received header may be handed to channel `psid`.
bool HeaderFitsChannel(const Header &header, uint8_t psid);

// The total length of the next packet of a write with `remaining` bytes unsent over a channel whose
// largest host-to-device packet is `largest` (more than the header).
uint32_t NextPacketLength(uint64_t remaining, uint32_t largest);
// Every packet length of an n-byte write; one header-only packet for 0 bytes.
std::vector<uint32_t> SplitWrite(uint64_t n, uint32_t largest);

// Control transactions: the request's data bytes (after the header).
std::vector<uint8_t> OpenRequest(uint8_t psid);
std::vector<uint8_t> CloseRequest(uint8_t psid);
std::vector<uint8_t> GetServiceNameRequest(uint8_t socket);
// The whole Init request, header included.
std::array<uint8_t, 8> InitRequest();

// Reply checks. `data` is the reply's data after the header.
bool InitReplyOk(std::span<const uint8_t> whole);
struct OpenReply {
    uint32_t result = kLinkFailure;  // kOk, kOpenRefused or kLinkFailure
    uint32_t hostToDevice = 0;
    uint32_t deviceToHost = 0;
};
OpenReply CheckOpenReply(std::span<const uint8_t> data, uint8_t psid);
bool CloseReplyOk(std::span<const uint8_t> data, uint8_t psid);
// kOk (with the name when the printer gave one) or kLinkFailure.
uint32_t CheckServiceNameReply(std::span<const uint8_t> data, uint8_t socket,
                               std::optional<std::string> *name);

}  // namespace zv::usbmux

#endif
