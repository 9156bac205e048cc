// The socket relay's read loop: arbitrary bytes arrive on a connection as a peer would send them,
// in pieces whose sizes the input's first byte picks, and the gathered request goes to the parser.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/io.h"
#include "base/unique_fd.h"
#include "comm/usbmux/usb_sock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = std::size_t{data[0]} * 8 + 1;
    ++data;
    --size;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    zv::base::UniqueFd server(pair[0]), peer(pair[1]);
    // A buffer as large as any input, so the peer's sends never wait on the reader.
    const int room = 1 << 20;
    ::setsockopt(peer.get(), SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(server.get(), SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    zv::usbmux::SockRequestReader reader;
    auto state = zv::usbmux::SockRequestReader::State::more;
    std::size_t sent = 0;
    while (state == zv::usbmux::SockRequestReader::State::more) {
        if (sent < size) {
            const std::size_t n = std::min(piece, size - sent);
            if (::send(peer.get(), data + sent, n, MSG_NOSIGNAL | MSG_DONTWAIT) > 0) sent += n;
        }
        if (sent == size) ::shutdown(peer.get(), SHUT_WR);
        // The reader must never stall.
        if (zv::base::WaitForEvent(server.get(), POLLIN,
                                   zv::base::Deadline::After(std::chrono::seconds(1))) !=
            zv::base::WaitStatus::kReady)
            std::abort();
        state = reader.ReadFrom(server.get());
    }
    if (state == zv::usbmux::SockRequestReader::State::complete) {
        const auto bytes = reader.bytes();
        // A request is never more than its header and the data it announced.
        if (bytes.size() < zv::usbmux::kSockHeaderSize ||
            bytes.size() > zv::usbmux::kSockHeaderSize + zv::usbmux::kSockMaxWrite ||
            bytes.size() > size)
            __builtin_trap();
        (void)zv::usbmux::ParseSockRequest(bytes);
    }
    return 0;
}
