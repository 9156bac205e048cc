/*
 * Turns the bytes of relayed requests and replies into checked structures and back. On the relay's
 * side SockRequestReader collects a request over as many calls as it takes, ParseSockRequest then
 * decides whether it may run, and WriteSockHeader starts the reply; ReadSockReply checks such a
 * reply for the peer that asked. The data in parsed requests and replies are views into the
 * caller's bytes, which must outlive them.
 */
#include "comm/usbmux/usb_sock.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>

#include <algorithm>
#include <cstring>

#include "base/io.h"
#include "comm/ordo/ordo_packet.h"

namespace zv::usbmux {

namespace {

constexpr std::size_t kOrdoHeaderBytes = 20;
constexpr uint8_t kOrdoVersion = 0x10;
constexpr uint32_t kRelayTimedOut = 110;
constexpr std::size_t kSockReadPiece = 1024;

}  // namespace

SockRequestReader::State SockRequestReader::ReadFrom(int fd) {
    uint8_t piece[kSockReadPiece];
    while (bytes_.size() < wanted_) {
        const ssize_t n = zv::base::ReceiveOnce(
            fd, piece, std::min(sizeof piece, wanted_ - bytes_.size()), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return State::more;
        if (n < 0) return State::failed;
        // A peer that closes with part of its data missing still counts as complete here; for a
        // write, IsWholeOrdoPacket later rejects a packet that was cut short.
        if (n == 0) return bytes_.size() >= kSockHeaderSize ? State::complete : State::failed;
        bytes_.insert(bytes_.end(), piece, piece + n);
        // The announced length is added once, when the header is whole: a length of 100 moves
        // wanted_ from 24 to 124. Until then reads are capped at 24 bytes in total, so no data
        // byte comes in with the header.
        if (!sized_ && bytes_.size() >= kSockHeaderSize) {
            sized_ = true;
            const uint32_t length = ReadSockHeader(bytes_)->length;
            if (length > kSockMaxWrite) return State::failed;
            wanted_ += length;
        }
    }
    return State::complete;
}

std::optional<USB_Sock_Header> ReadSockHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() < kSockHeaderSize) return std::nullopt;
    USB_Sock_Header header;
    std::memcpy(&header, bytes.data(), kSockHeaderSize);
    return header;
}

void WriteSockHeader(const USB_Sock_Header &header, uint8_t *out) {
    std::memcpy(out, &header, kSockHeaderSize);
}

bool IsWholeOrdoPacket(std::span<const uint8_t> packet) {
    const std::optional<OrdoHeader> header = ordo_read_header(packet);
    return header && header->version == kOrdoVersion &&
           packet.size() == kOrdoHeaderBytes + header->body_length;
}

bool OrdoPacketEndsMessage(std::span<const uint8_t> packet) {
    return packet.size() > 3 && (packet[3] & 0x04) != 0 && (packet[3] & 0x01) == 0;
}

std::optional<SockRequest> ParseSockRequest(std::span<const uint8_t> bytes) {
    const std::optional<USB_Sock_Header> header = ReadSockHeader(bytes);
    if (!header) return std::nullopt;
    SockRequest request{*header, 0, {}, 0};
    if (header->channel == 1) {
        request.linkChannel = 2;
    } else if (header->channel == 2) {
        request.linkChannel = 3;
    } else {
        return std::nullopt;
    }
    if (header->direction != 0) {
        if (header->count > kSockMaxRead) return std::nullopt;
        // The product is taken in 64 bits because a large field would overflow 32. A field of 50
        // gives 5000 ms, and the capped value fits the result type.
        const uint64_t wait = uint64_t{100} * header->timeout;
        request.readTimeoutMs = static_cast<uint32_t>(std::min<uint64_t>(wait, kSockMaxWaitMs));
        return request;
    }
    request.data = bytes.subspan(kSockHeaderSize);
    if (request.data.size() > kSockMaxWrite || !IsWholeOrdoPacket(request.data))
        return std::nullopt;
    return request;
}

std::string SockPathOf(std::string_view queue) {
    // The explicit length 2 keeps the NUL in the searched set; a plain literal would end before
    // it.
    if (queue.empty() || queue == "." || queue == ".." ||
        queue.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return {};
    std::string path = std::string(kSockFolder) + "/" + std::string(queue);
    // An equal size is refused too, since the relay copies the terminating NUL into sun_path as
    // well.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) return {};
    return path;
}

SockReply ReadSockReply(std::span<const uint8_t> reply, uint32_t wanted, bool read) {
    const std::optional<USB_Sock_Header> header = ReadSockHeader(reply);
    if (!header) return {-1, 0, {}};
    if (header->result != 0) return {header->result == kRelayTimedOut ? 110 : -1, 0, {}};
    if (header->count > wanted) return {-1, 0, {}};
    const std::span<const uint8_t> data = reply.subspan(kSockHeaderSize);
    if (!read) return {0, header->count, {}};
    // A read's reply carries exactly the bytes it counts.
    if (data.size() != header->count) return {-1, 0, {}};
    return {0, header->count, data};
}

}  // namespace zv::usbmux
