// The USB port's socket relay: one request per connection on a Unix-domain socket named after the
// CUPS queue, so that other processes reach link channels 2 and 3 while a job holds the link.
// The request and reply formats are shared with the USB-socket client plug-in.
#ifndef ZV_COMM_USBMUX_USB_SOCK_H
#define ZV_COMM_USBMUX_USB_SOCK_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Request and reply header, in the host's byte order (both ends run on one machine).
struct USB_Sock_Header {
    uint8_t direction;  // 0 write, any other value read
    uint8_t padding[3];
    uint32_t channel;  // 1 protocol control, 2 protocol resource
    uint32_t timeout;  // read: tenths of a second
    uint32_t length;   // write: data bytes after the header
    uint32_t count;    // read: bytes wanted; reply: bytes transferred
    uint32_t result;   // reply: result of the channel operation
};
static_assert(sizeof(USB_Sock_Header) == 24);

namespace zv::usbmux {

inline constexpr std::size_t kSockHeaderSize = sizeof(USB_Sock_Header);
inline constexpr char kSockFolder[] = "/var/cache/Zorvan/CUPS_QLMR";
// The largest packet a relayed write may carry and the most bytes a relayed read may ask for.
inline constexpr uint32_t kSockMaxRead = 65535;
inline constexpr uint32_t kSockMaxWrite = kSockMaxRead + 20;
// Relayed reads wait at most this long, however large their time-out field.
inline constexpr uint32_t kSockMaxWaitMs = 24u * 3600u * 1000u;

// The header at the start of `bytes`, or none when fewer than 24 bytes are there.
std::optional<USB_Sock_Header> ReadSockHeader(std::span<const uint8_t> bytes);
void WriteSockHeader(const USB_Sock_Header &header, uint8_t *out);

// True when `packet` is exactly one printer-control packet: the magic and version bytes
// 0xCD 0xCA 0x10 and 20 header bytes plus the body length the header announces.
bool IsWholeOrdoPacket(std::span<const uint8_t> packet);
// Whether the packet's flags close a message on the link (bit 2 set, bit 0 clear).
bool OrdoPacketEndsMessage(std::span<const uint8_t> packet);

// A relayed request checked for execution.
struct SockRequest {
    USB_Sock_Header header;
    uint32_t linkChannel;           // 2 or 3
    std::span<const uint8_t> data;  // a write's packet
    uint32_t readTimeoutMs;         // a read's wait
};
// The request in `bytes` (header and data), or none when it must get no reply: an unknown
// channel, a write that is not one whole packet, a read for more than kSockMaxRead bytes.
std::optional<SockRequest> ParseSockRequest(std::span<const uint8_t> bytes);

// What a reply says: result 0 with the count (and a read's bytes), 110 when the relay's read
// timed out, -1 for any other failure or a reply that does not fit the request.
struct SockReply {
    int result;
    uint32_t count;
    std::span<const uint8_t> data;
};
// The reply in `reply` (header and data) to a read (`read`) or write of `wanted` bytes.
SockReply ReadSockReply(std::span<const uint8_t> reply, uint32_t wanted, bool read);

// Gathers one relayed request from a connection as its bytes arrive: the header, then the data
// it announces, taken in pieces of up to 1024 bytes without waiting for more.
class SockRequestReader {
public:
    enum class State { more, complete, failed };
    // Takes what the connection holds now. Complete once the announced data are in, or when the
    // peer closed its side after a whole header; failed on a read error, a peer that left before
    // the header was whole, or data larger than any request.
    State ReadFrom(int fd);
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t wanted_ = kSockHeaderSize;
    bool sized_ = false;
};

// The socket path of a queue, or empty when the name is not one path component or the path does
// not fit a Unix-domain address.
std::string SockPathOf(std::string_view queue);

}  // namespace zv::usbmux

#endif
