// The USB port's side of the vendor backend relay: what the back channel carries in this mode is
// a stream of relay packets (a 28-byte prefix: the magic, the total length, the kind word and one
// more word; then the rest). `RelayIntake` cuts that stream into packets, pure over the bytes it
// is handed; `RelayReply` reads the fields of one packet kept from its byte 28 on.
#ifndef ZV_COMM_USBMUX_BACKEND_RELAY_H
#define ZV_COMM_USBMUX_BACKEND_RELAY_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zv::usbmux {

// Relay kinds of the port (request type = the kind alone; a reply's kind is its low byte).
enum RelayKind : uint32_t {
    kRelayRawWrite = 3,
    kRelayRawRead = 4,
    kRelaySockStart = 9,
    kRelayClose = 10,
    kRelaySock = 11,
};

constexpr std::size_t kRelayPrefix = 28;
// The largest payload (the packet after its prefix) the port takes: a raw read of at most 65535
// bytes behind its reply header.
constexpr std::size_t kRelayLargestPayload = 65535 + 48;

class RelayIntake {
public:
    enum class Step { more, packet, ended };

    // How many bytes the intake wants next; reading no more keeps the next packet's bytes in
    // the stream. 0 once it ended.
    std::size_t Wanted() const;
    // Takes bytes (at most Wanted()). `packet` when one is complete (its kind and payload are
    // then ready); `ended` when the stream is broken: no magic, a payload of 0 or less, or one
    // larger than the port takes. Kinds are not judged here.
    Step Take(std::span<const uint8_t> bytes);
    uint8_t Kind() const { return kind_; }
    // The completed packet from its byte 28 on; the intake starts on the next packet.
    std::vector<uint8_t> TakePayload();

private:
    std::vector<uint8_t> bytes_;
    std::size_t need_ = kRelayPrefix;
    bool ended_ = false, complete_ = false;
    uint8_t kind_ = 0;
};

// The fields of a relay packet kept from its byte 28 on; a payload too short for them reads as
// no reply.
struct RelayReply {
    uint32_t count = 0;             // the word at 36
    int32_t result = 0;             // the word at 44
    std::span<const uint8_t> data;  // the data length at 40, bounded by what the packet holds
};
std::optional<RelayReply> ReadRelayReply(std::span<const uint8_t> payload);

}  // namespace zv::usbmux

#endif
