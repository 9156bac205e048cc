/*
 * Cuts a byte stream into length-prefixed packets and reads the fixed fields of a reply. A caller
 * reads at most Wanted() bytes, hands them to Take, and after a packet step fetches Kind and
 * TakePayload, which makes the intake ready for the next prefix. A prefix that fails its checks
 * ends the intake for good.
 */
#include "comm/usbmux/backend_relay.h"

#include <algorithm>

#include "comm/ordo/ordo_relay.h"

namespace zv::usbmux {
namespace {

// Header words are in the host's byte order: little-endian on the supported machines.
uint32_t Word(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

std::size_t RelayIntake::Wanted() const {
    return ended_ ? 0 : need_ - bytes_.size();
}

RelayIntake::Step RelayIntake::Take(std::span<const uint8_t> bytes) {
    if (ended_) return Step::ended;
    // Bytes beyond Wanted() are dropped, not kept for the next packet.
    bytes = bytes.first(std::min(bytes.size(), Wanted()));
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    if (bytes_.size() < need_) return Step::more;
    if (need_ == kRelayPrefix) {
        if (backendCheckBasePacket(bytes_.data()) != 0) {
            ended_ = true;
            return Step::ended;
        }
        const uint32_t total = Word(bytes_, 16);
        // Totals of 28 or less are refused first, so the unsigned subtraction cannot wrap.
        if (total <= kRelayPrefix || total - kRelayPrefix > kRelayLargestPayload) {
            ended_ = true;
            return Step::ended;
        }
        kind_ = static_cast<uint8_t>(Word(bytes_, 20));
        need_ = total;
        bytes_.reserve(total);
        return Step::more;
    }
    complete_ = true;
    return Step::packet;
}

std::vector<uint8_t> RelayIntake::TakePayload() {
    if (!complete_) return {};
    std::vector<uint8_t> payload(bytes_.begin() + kRelayPrefix, bytes_.end());
    bytes_.clear();
    need_ = kRelayPrefix;
    complete_ = false;
    return payload;
}

std::optional<RelayReply> ReadRelayReply(std::span<const uint8_t> payload) {
    // The fields fill 20 payload bytes: count at 8, length at 12, result at 16.
    constexpr std::size_t kFields = 48 - kRelayPrefix;
    if (payload.size() < kFields) return std::nullopt;
    RelayReply reply;
    reply.count = Word(payload, 36 - kRelayPrefix);
    reply.result = static_cast<int32_t>(Word(payload, 44 - kRelayPrefix));
    const int32_t length = static_cast<int32_t>(Word(payload, 40 - kRelayPrefix));
    const std::size_t held = payload.size() - kFields;
    const std::size_t take =
        length > 0 ? std::min<std::size_t>(static_cast<std::size_t>(length), held) : 0;
    // The data is a view into the caller's payload, which must outlive the reply. A length of 9
    // with 5 bytes held gives 5.
    reply.data = payload.subspan(kFields, take);
    return reply;
}

}  // namespace zv::usbmux
