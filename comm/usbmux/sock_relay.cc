// The port's side of the socket relay: the server thread and the executor of one request. The
// server gathers the requests of several connections at once, each within its own deadline, so a
// peer that connects and sends nothing holds up nobody else.
#include <fcntl.h>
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
// Connections whose request is still arriving are gathered side by side, so that idle ones cannot
// hold up the others; beyond this many the one that has waited longest gives way.
constexpr std::size_t kPendingLimit = 16;
constexpr int kListenBacklog = 16;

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

// A connection whose request is still arriving, and when it must have arrived.
struct PendingRequest {
    zv::base::UniqueFd connection;
    SockRequestReader reader;
    std::chrono::steady_clock::time_point deadline;
};

void SetTimeouts(int fd) {
    const timeval limit{kConnectionTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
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
    const bool listening =
        ::chmod(path.c_str(), 0660) == 0 && ::listen(listener.get(), kListenBacklog) == 0;
    std::vector<PendingRequest> pending;
    std::vector<pollfd> ready;
    while (listening && !m_bClosing.load()) {
        // Wake for the next deadline of a request in progress, at the latest after a second.
        auto now = std::chrono::steady_clock::now();
        int waitMs = 1000;
        for (const PendingRequest &p : pending) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count();
            waitMs = static_cast<int>(std::clamp<long long>(left + 1, 0, waitMs));
        }
        ready.assign(1, pollfd{listener.get(), POLLIN, 0});
        for (const PendingRequest &p : pending) ready.push_back({p.connection.get(), POLLIN, 0});
        if (zv::base::WaitForEvents(ready, zv::base::Deadline::After(std::chrono::milliseconds(
                                               waitMs))) == zv::base::WaitStatus::kError)
            continue;

        // Requests that have arrived are served in the order their connections came.
        std::vector<PendingRequest> waiting;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            PendingRequest &p = pending[i];
            SockRequestReader::State state = SockRequestReader::State::more;
            if (ready[i + 1].revents != 0) state = p.reader.ReadFrom(p.connection.get());
            if (state == SockRequestReader::State::complete) {
                // The reply is sent whole or until the send time-out, as to a blocking peer.
                const int flags = ::fcntl(p.connection.get(), F_GETFL);
                if (flags >= 0) ::fcntl(p.connection.get(), F_SETFL, flags & ~O_NONBLOCK);
                std::vector<uint8_t> reply;
                if (WriteReadByUSBMultiChannel(p.reader.bytes(), &reply) == 0)
                    // A client that stops taking its reply loses it; the relay does not wait.
                    (void)zv::base::SendWhole(p.connection.get(), std::as_bytes(std::span(reply)),
                                              std::chrono::milliseconds(0));
            }
            now = std::chrono::steady_clock::now();
            if (state == SockRequestReader::State::more && now < p.deadline) {
                waiting.push_back(std::move(p));
            } else {
                ::shutdown(p.connection.get(), SHUT_RDWR);
            }
        }
        pending = std::move(waiting);

        if ((ready[0].revents & POLLIN) == 0) continue;
        zv::base::UniqueFd connection(
            ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection) continue;
        if (!PeerAllowed(connection.get())) {
            std::fprintf(stderr, "DEBUG: ORDOSock: peer refused\n");
            continue;
        }
        SetTimeouts(connection.get());
        if (pending.size() >= kPendingLimit) {
            ::shutdown(pending.front().connection.get(), SHUT_RDWR);
            pending.erase(pending.begin());
        }
        pending.push_back(
            {std::move(connection), SockRequestReader(),
             std::chrono::steady_clock::now() + std::chrono::seconds(kConnectionTimeoutSeconds)});
    }
    for (PendingRequest &p : pending) ::shutdown(p.connection.get(), SHUT_RDWR);
    ::shutdown(listener.get(), SHUT_RDWR);
    listener.reset();
    ::unlink(path.c_str());
    return 0;
}
