/*
 * Runs one request and its reply over a fresh TCP connection: connect, send the whole HTTP
 * message, collect the answer in chunks until the parser calls it complete, then close. C_MySock
 * keeps the resolved address list and the descriptor between calls, so SetHostInfo must come
 * before MySocket and that before MyConnect. C_WebService drives these steps and uses a new
 * C_OrdoOverHttp for each direction. Success is 0, while time-outs and unusable replies have codes
 * of their own beside -1.
 */
#include "comm/transports/web_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

#include "base/io.h"
#include "comm/transports/ordo_http.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 10240;

// Waits for events on fd at most milliseconds: 1 ready, 0 time passed, -1 on error.
int WaitFor(int fd, short events, int milliseconds) {
    switch (zv::base::WaitForEvent(
        fd, events, zv::base::Deadline::After(std::chrono::milliseconds(milliseconds)))) {
        case zv::base::WaitStatus::kReady: return 1;
        case zv::base::WaitStatus::kTimedOut: return 0;
        case zv::base::WaitStatus::kError: break;
    }
    return -1;
}

}  // namespace

// Returns getaddrinfo's own code, which Open passes on unchanged. The list from an earlier call is
// freed first, even when the new host is empty.
int C_MySock::SetHostInfo(const char *host, uint16_t port) {
    m_strHost = host != nullptr ? host : "";
    if (m_pAddrInfo != nullptr) {
        ::freeaddrinfo(m_pAddrInfo);
        m_pAddrInfo = nullptr;
    }
    if (m_strHost.empty()) return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const std::string service = std::to_string(port);
    const int result = ::getaddrinfo(m_strHost.c_str(), service.c_str(), &hints, &m_pAddrInfo);
    // The pointer is not to be relied on after a failure; null keeps later calls from using or
    // freeing it.
    if (result != 0) m_pAddrInfo = nullptr;
    return result;
}

// Takes only the first resolved address. A descriptor from an earlier call is closed so that it
// does not leak.
int C_MySock::MySocket() {
    if (m_pAddrInfo == nullptr) return -1;
    if (m_nSocket >= 0) ::close(m_nSocket);
    m_nSocket = ::socket(m_pAddrInfo->ai_family, m_pAddrInfo->ai_socktype | SOCK_CLOEXEC,
                         m_pAddrInfo->ai_protocol);
    return m_nSocket >= 0 ? 0 : -1;
}

int C_MySock::MyConnect() {
    if (m_pAddrInfo == nullptr || m_nSocket < 0) return -1;
    return zConnect(m_nSocket, m_pAddrInfo->ai_addr, m_pAddrInfo->ai_addrlen);
}

// The socket is non-blocking for the connect alone, so that the wait is bounded by kConnectLimit
// and not by the system's own limit.
int C_MySock::zConnect(int socket, const sockaddr *address, socklen_t length) {
    if (address == nullptr) return -1;
    if (zSetBlockMode(socket, O_NONBLOCK) != 0) return -1;
    bool failed = false;
    if (::connect(socket, address, length) != 0) {
        if (errno == ECONNREFUSED || errno == ECONNRESET) {
            failed = true;
        } else {
            const int limit = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(kConnectLimit).count());
            if (WaitFor(socket, POLLOUT, limit) != 1) {
                failed = true;
            } else {
                // A socket turns writable when a pending connect fails as well as when it
                // succeeds; SO_ERROR tells which.
                int error = 0;
                socklen_t size = sizeof(error);
                failed =
                    ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0;
            }
        }
    }
    zSetBlockMode(socket, 0);
    return failed ? -1 : 0;
}

int C_MySock::zSetBlockMode(int socket, int flags) {
    return ::fcntl(socket, F_SETFL, flags) == 0 ? 0 : errno;
}

// Readable also covers a peer that has closed, which then shows as a zero count in MyReceive.
int C_MySock::MySelect(int milliseconds) {
    const int ready = WaitFor(m_nSocket, POLLIN, milliseconds);
    if (ready < 0) return -1;
    return ready == 1 ? 0 : kWebServiceTimedOut;
}

int C_MySock::MyReceive(void *buffer, std::size_t size, long &count) {
    if (buffer == nullptr) return -1;
    const ssize_t got = zv::base::ReceiveOnce(m_nSocket, buffer, size, 0);
    count = static_cast<long>(got);
    return got < 0 ? static_cast<int>(got) : 0;
}

int C_MySock::MySend(const void *data, std::size_t length, int milliseconds) {
    // A partial send is only a start: the printer must get the whole request, and a peer that
    // stops taking bytes for the time-out must not hold the caller.
    const zv::base::WriteResult result =
        zv::base::SendWhole(m_nSocket, {static_cast<const std::byte *>(data), length},
                            std::chrono::milliseconds(std::max(milliseconds, 0)), MSG_DONTWAIT);
    if (result.ok()) return 0;
    // A stall and a would-block error both mean the peer took nothing more in time, so they share
    // the time-out code; other errors give -1.
    const bool nothingMoving = result.status == zv::base::WriteStatus::kStalled ||
                               result.error == EAGAIN || result.error == EWOULDBLOCK;
    return nothingMoving ? kWebServiceTimedOut : -1;
}

int C_MySock::MySocketClose() {
    int result = 0;
    if (m_nSocket >= 0) {
        result = ::close(m_nSocket);
        m_nSocket = -1;
    }
    if (m_pAddrInfo != nullptr) {
        ::freeaddrinfo(m_pAddrInfo);
        m_pAddrInfo = nullptr;
    }
    return result;
}

bool C_MySock::IsIpv6() const {
    return m_pAddrInfo != nullptr && m_pAddrInfo->ai_family == AF_INET6;
}

int C_WebService::Open() {
    if (const int result = m_sock.SetHostInfo(m_strAddress.c_str(), m_uPort); result != 0)
        return result;
    if (const int result = m_sock.MySocket(); result != 0) return result;
    return m_sock.MyConnect();
}

// For an IPv6 address the zone suffix from '%' on is cut off and brackets are added; without a
// '%', find gives npos and substr keeps everything. The family comes from the address list, so
// this must run between SetHostInfo and MySocketClose.
std::string C_WebService::HostText() const {
    std::string host = m_sock.host();
    if (!m_sock.IsIpv6()) return host;
    host = host.substr(0, host.find('%'));
    return "[" + host + "]";
}

int C_WebService::Write(int kind, const void *data, std::size_t length, int milliseconds) {
    C_OrdoOverHttp message;
    std::size_t size = 0;
    const std::string host = HostText();
    int result = message.m_creator.PostRequest(kind, host.c_str(), data, length, size);
    if (size != 0) {
        std::vector<uint8_t> request(size);
        if (!message.m_creator.Get(request.data(), request.size())) return -1;
        if (const int sent = m_sock.MySend(request.data(), request.size(), milliseconds); sent != 0)
            result = sent;
    }
    return result;
}

int C_WebService::Read(int kind, void *buffer, std::size_t capacity, int milliseconds,
                       std::size_t &count) {
    C_OrdoOverHttp message;
    std::vector<uint8_t> chunk(kChunk);
    // Each chunk may take the time-out; the whole reply three times that, so a peer that dribbles
    // bytes cannot hold the caller without end.
    const Clock::time_point deadline =
        Clock::now() + 3 * std::chrono::milliseconds(std::max(milliseconds, 0));
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return kWebServiceTimedOut;
        // The shorter of the two limits wins: with 5000 ms the deadline lies at 15000, so 12000 ms
        // in, the wait is 3000. A time-out of 0 or less ends at the check above without a receive.
        const int wait = static_cast<int>(std::min<long>(left.count(), milliseconds));
        if (const int ready = m_sock.MySelect(wait); ready != 0) return ready;
        long got = 0;
        if (const int result = m_sock.MyReceive(chunk.data(), chunk.size(), got); result != 0)
            return -1;
        // The parser ends a reply at its close delimiter, so a connection closed before that means
        // an incomplete reply.
        if (got <= 0) return kWebServiceNoReply;
        const int state = message.m_parser.Set(chunk.data(), static_cast<size_t>(got));
        if (state == 0) continue;
        if (state != 1) return kWebServiceNoReply;
        // Parse gets the same host text that Write gave PostRequest, as the host is part of the
        // protocol namespace.
        const std::string host = HostText();
        const std::size_t size = message.m_parser.Parse(kind, host.c_str());
        if (size == 0) return kWebServiceNoReply;
        if (!message.m_parser.GetParseData(buffer, capacity)) return -1;
        count = size;
        return 0;
    }
}

int C_WebService::WriteRead(int kind, const void *data, std::size_t length, void *buffer,
                            std::size_t capacity, std::size_t &count, int milliseconds) {
    if ((kind != kOrdoHttpKindAdmin && kind != kOrdoHttpKindResource) || data == nullptr ||
        length == 0 || buffer == nullptr || capacity == 0)
        return -1;
    // Bytes after a short reply read as zero: 100 bytes into a buffer of 1024 leave 100 to 1023
    // cleared.
    std::memset(buffer, 0, capacity);
    count = 0;
    std::size_t got = 0;
    int result = Open();
    if (result == 0) result = Write(kind, data, length, milliseconds);
    if (result == 0) result = Read(kind, buffer, capacity, milliseconds, got);
    if (result == 0) count = got;
    // Runs after a failed Open too, since that may already have resolved the address or made the
    // socket.
    Close();
    return result;
}
