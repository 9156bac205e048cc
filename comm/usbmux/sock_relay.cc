// The port's side of the socket relay: the server thread and the executor of one request.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "base/io.h"
#include "base/unique_fd.h"
#include "comm/usbmux/usb_sock.h"
#include "comm/usbmux/usbmux.h"

using namespace zv::usbmux;

namespace {

constexpr uint32_t kConnectionTimeoutSeconds = 5;
constexpr std::size_t kPieceSize = 1024;

// Creates a folder level that is missing; the install step makes the relay folder itself
// (root:lp 0775), so that only the spooler's group reaches the sockets.
bool MakeLevel(const char *path) {
    if (::mkdir(path, 0755) == 0 || errno == EEXIST) return true;
    std::fprintf(stderr, "DEBUG: ORDOSock: cannot create %s: %s\n", path, std::strerror(errno));
    return false;
}

// A peer may drive the printer only when it is root, this process's user or its group.
bool PeerAllowed(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == 0 || peer.uid == ::geteuid() || peer.gid == ::getegid();
}

void SetTimeouts(int fd) {
    const timeval limit{kConnectionTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Reads one request: the header, then its announced data. None when the connection fails, the
// peer leaves before the header is complete, or the announced data are larger than any request.
std::optional<std::vector<uint8_t>> ReadRequest(int fd) {
    std::vector<uint8_t> request;
    std::size_t wanted = kSockHeaderSize;
    bool sized = false;
    uint8_t piece[kPieceSize];
    while (request.size() < wanted) {
        const ssize_t n = ::recv(fd, piece, std::min(sizeof piece, wanted - request.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        request.insert(request.end(), piece, piece + n);
        if (!sized && request.size() >= kSockHeaderSize) {
            sized = true;
            const uint32_t length = ReadSockHeader(request)->length;
            if (length > kSockMaxWrite) return std::nullopt;
            wanted += length;
        }
    }
    if (request.size() < kSockHeaderSize) return std::nullopt;
    return request;
}

// A client that stops taking its reply loses it; the relay does not wait for it.
void SendAll(int fd, std::span<const uint8_t> bytes) {
    (void)zv::base::WriteWhole(
        [fd](const std::byte *piece, std::size_t size) {
            return ::send(fd, piece, size, MSG_NOSIGNAL);
        },
        std::as_bytes(bytes), std::chrono::milliseconds(0));
}

}  // namespace

int C_USBPort::WriteReadByUSBMultiChannel(std::span<const uint8_t> request,
                                          std::vector<uint8_t> *reply) {
    if (reply == nullptr) return -1;
    const std::optional<SockRequest> parsed = ParseSockRequest(request);
    if (!parsed) return -1;
    USB_Sock_Header header = parsed->header;
    std::vector<uint8_t> data;
    if (header.direction != 0) {
        data.resize(header.count);
        uint32_t got = 0;
        header.result = m_Channel[parsed->linkChannel].ReadChannel(data.data(), header.count, &got,
                                                                   parsed->readTimeoutMs, true);
        header.count = got;
        data.resize(header.result == kOk ? got : 0);
    } else {
        uint32_t written = 0;
        header.result = WriteChannel(parsed->linkChannel, parsed->data.data(),
                                     static_cast<uint32_t>(parsed->data.size()), &written,
                                     OrdoPacketEndsMessage(parsed->data) ? 1 : 0);
        header.count = written;
    }
    reply->resize(kSockHeaderSize + data.size());
    WriteSockHeader(header, reply->data());
    std::copy(data.begin(), data.end(), reply->begin() + kSockHeaderSize);
    return 0;
}

uint32_t C_USBPort::ORDOSockMain() {
    // Under the vendor backend the relay's requests come through the backend, not a socket.
    if (m_bUseBackend != 0) return ORDOSockBackendMain();
    const std::string path = SockPathOf(m_strQueue);
    if (path.empty()) {
        std::fprintf(stderr, "DEBUG: ORDOSock: queue name unusable for a socket, relay off\n");
        return 0;
    }
    if (!MakeLevel("/var/cache/Zorvan") || !MakeLevel(kSockFolder)) return 0;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        // Only a socket left by an earlier job is ours to replace.
        if (!S_ISSOCK(existing.st_mode) || ::unlink(path.c_str()) != 0) {
            std::fprintf(stderr, "DEBUG: ORDOSock: %s is in the way, relay off\n", path.c_str());
            return 0;
        }
    }
    zv::base::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::bind(listener.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "DEBUG: ORDOSock: bind %s: %s\n", path.c_str(), std::strerror(errno));
        return 0;
    }
    const bool listening = ::chmod(path.c_str(), 0660) == 0 && ::listen(listener.get(), 1) == 0;
    while (listening && !m_bClosing.load()) {
        pollfd ready{listener.get(), POLLIN, 0};
        if (::poll(&ready, 1, 1000) <= 0) continue;
        zv::base::UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) continue;
        if (!PeerAllowed(connection.get())) {
            std::fprintf(stderr, "DEBUG: ORDOSock: peer refused\n");
            continue;
        }
        SetTimeouts(connection.get());
        if (const std::optional<std::vector<uint8_t>> request = ReadRequest(connection.get())) {
            std::vector<uint8_t> reply;
            if (WriteReadByUSBMultiChannel(*request, &reply) == 0) SendAll(connection.get(), reply);
        }
        ::shutdown(connection.get(), SHUT_RDWR);
    }
    ::shutdown(listener.get(), SHUT_RDWR);
    listener.reset();
    ::unlink(path.c_str());
    return 0;
}
