/*
 * Plays the server side of one multipart SOAP exchange on a real socket. The constructor binds a
 * port chosen by the kernel and starts a thread; that thread accepts one connection, reads the
 * whole POST, picks out host, namespace and packet, and only then acts out the requested
 * behaviour. The answer reuses the namespace found in the request. The results are written without
 * a lock, so a reader has to call join() first.
 */
#include "tests/comm/transports/wsvc/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string_view>

#include "base/io.h"

namespace zv::test {

namespace {

constexpr char kBoundary[] = "=_peer_boundary_9";

// The value of a header line "Name: value" of an HTTP header block.
std::string HeaderValue(const std::string &header, const std::string &name) {
    // Starting the match at the preceding line end keeps a name from matching inside another
    // header or in the request line. The comparison is case-sensitive, and an absent header gives
    // an empty string.
    const std::size_t at = header.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    // The 4 counts the leading CR LF and the ": " after the name, so for "Host" the value starts 8
    // bytes after `at`.
    const std::size_t from = at + 4 + name.size();
    return header.substr(from, header.find("\r\n", from) - from);
}

// Builds a complete reply whose SOAP part refers to the packet by "cid:peer@body", matching the
// Content-ID of the second part. Content-Length covers everything from the CR LF before the first
// delimiter to the final "--".
std::string Answer(const std::string &ns, const std::vector<uint8_t> &packet) {
    const std::string line = std::string("\r\n--") + kBoundary + "\r\n";
    const std::string soap =
        "<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope "
        "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xop=\"http://www.w3.org/2004/08/xop/include\" xmlns:ordo=\"" +
        ns +
        "\"><SOAP-ENV:Header/><SOAP-ENV:Body><ordo:OrdoMessageResponse><ordo:OrdoData>"
        "<xop:Include href=\"cid:peer@body\"/></ordo:OrdoData></ordo:OrdoMessageResponse>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
    std::string body = line +
                       "Content-Type: application/xop+xml\r\nContent-ID: <soap@soap>\r\n\r\n" +
                       soap + line +
                       "Content-Type: application/octet-stream\r\nContent-ID: "
                       "<peer@body>\r\n\r\n";
    body.append(packet.begin(), packet.end());
    body += std::string("\r\n--") + kBoundary + "--";
    return std::string("HTTP/1.1 200 OK\r\nContent-Type: Multipart/Related;boundary=") + kBoundary +
           ";type=\"application/xop+xml\";start=\"<soap@soap>\";start-info=\"application/"
           "soap+xml\"\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, so the loop drops what went out and goes on.
        // MSG_NOSIGNAL turns a client that hung up into a false return; otherwise SIGPIPE would
        // end the test process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

LoopbackPeer::LoopbackPeer(Behaviour behaviour, std::vector<uint8_t> packet, int family)
    : behaviour_(behaviour), answer_(std::move(packet)) {
    listener_.reset(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_any;
        size = sizeof(*a);
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof(*a);
    }
    // The port is still 0 from the zeroed address, so the kernel picks a free one, which
    // getsockname reads back. If bind fails, port_ stays 0 and no thread starts.
    if (::bind(listener_.get(), reinterpret_cast<sockaddr *>(&address), size) != 0) return;
    socklen_t got = sizeof(address);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr *>(&address), &got);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
    // The socket stays bound without listening, which reserves the port while connections to it
    // are refused.
    if (behaviour_ == Behaviour::kNone) return;
    ::listen(listener_.get(), 4);
    thread_ = std::thread(&LoopbackPeer::Serve, this);
}

std::string LoopbackPeer::kindPath() const {
    const std::string prefix = "http://" + host_;
    return ns_.rfind(prefix, 0) == 0 ? ns_.substr(prefix.size()) : std::string();
}

void LoopbackPeer::Serve() {
    // The limit keeps join() from hanging for good when the test never connects.
    if (base::WaitForEvent(listener_.get(), POLLIN,
                           base::Deadline::After(std::chrono::seconds(20))) !=
        base::WaitStatus::kReady)
        return;
    const base::UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) return;
    std::string in;
    char buffer[16384];
    std::size_t header_end;
    // The whole buffer is searched after each read, so an empty line split over two reads is still
    // found.
    while ((header_end = in.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = base::ReadOnce(peer.get(), buffer, sizeof buffer);
        if (n <= 0) return;
        in.append(buffer, static_cast<size_t>(n));
    }
    // One CR LF is kept after the last header line because HeaderValue looks for it as the end of
    // the value.
    const std::string header = in.substr(0, header_end + 2);
    const std::size_t length =
        std::strtoul(HeaderValue(header, "Content-Length").c_str(), nullptr, 10);
    // A header ending at offset 200 with Content-Length 500 needs 704 bytes in all. Without that
    // header strtoul yields 0 and no body is awaited.
    while (in.size() < header_end + 4 + length) {
        const ssize_t n = base::ReadOnce(peer.get(), buffer, sizeof buffer);
        if (n <= 0) return;
        in.append(buffer, static_cast<size_t>(n));
    }
    const std::string body = in.substr(header_end + 4);
    host_ = HeaderValue(header, "Host");
    const std::size_t ns_at = body.find("xmlns:ordo=\"");
    if (ns_at != std::string::npos) {
        // 12 is the length of the searched text up to and including its opening quote.
        const std::size_t from = ns_at + 12;
        ns_ = body.substr(from, body.find('"', from) - from);
    }
    const std::string type = HeaderValue(header, "Content-Type");
    const std::size_t b = type.find("boundary=");
    const std::string boundary = type.substr(b + 9, type.find(';', b) - b - 9);
    const std::size_t binary = body.find("application/octet-stream");
    const std::size_t data = body.find("\r\n\r\n", binary);
    // The packet lies between the first empty line after the binary part's type and the last close
    // delimiter. Searching backwards keeps similar bytes inside the packet from cutting it short.
    // If a mark is missing, packet_ stays empty.
    const std::size_t end = body.rfind("\r\n--" + boundary + "--");
    if (binary != std::string::npos && data != std::string::npos && end != std::string::npos &&
        end >= data + 4)
        packet_.assign(body.begin() + static_cast<long>(data + 4),
                       body.begin() + static_cast<long>(end));

    const std::string answer = Answer(ns_, answer_);
    switch (behaviour_) {
        case Behaviour::kAnswer: SendAll(peer.get(), answer); break;
        case Behaviour::kPartialClose:
            SendAll(peer.get(), std::string_view(answer).substr(0, answer.size() / 2));
            break;
        case Behaviour::kStatus503:
            SendAll(peer.get(), "HTTP/1.1 503 Refused\r\nContent-Length: 0\r\n\r\n");
            break;
        case Behaviour::kSilent:
            // Reading on until the client closes holds the connection open. Returning at once
            // would close it, and the client would see end of input instead of silence.
            while (base::ReadOnce(peer.get(), buffer, sizeof buffer) > 0) {}
            break;
        case Behaviour::kDribble:
            // An answer of 1000 bytes takes at least 20 seconds this way; the loop ends early once
            // the client is gone.
            for (char c : answer) {
                if (!SendAll(peer.get(), std::string_view(&c, 1))) break;
                ::usleep(20000);
            }
            break;
        case Behaviour::kNone: break;
    }
}

}  // namespace zv::test
