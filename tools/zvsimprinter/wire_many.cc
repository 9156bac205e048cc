#include "tools/zvsimprinter/wire_many.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "base/io.h"
#include "base/unique_fd.h"
#include "tools/zvsimprinter/wire_http.h"
#include "tools/zvsimprinter/wire_stream.h"

namespace zvsim {
namespace {

enum class Kind { http_listener, stream_listener, stream };

struct Source {
    Source(Kind k, zv::base::UniqueFd f, std::unique_ptr<StreamSession> s = nullptr)
        : kind(k), fd(std::move(f)), session(std::move(s)) {}
    Kind kind;
    zv::base::UniqueFd fd;
    // The wire it belongs to, as given; each new connection is a line of the record.
    std::string wire;
    std::unique_ptr<StreamSession> session;
    bool pty = false;
    // A serial line without a host: its master reads EIO until a host opens the line again.
    bool line_idle = false;
    // Whether the line's present connection has carried any bytes.
    bool line_used = false;
};

// How long a serial line without a host is left out of the wait before it is looked at again.
constexpr int kIdleLineMs = 20;

void announce(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The port of "NAME:PORT", or nullopt when it is not a port number.
std::optional<int> port_of(const std::string &wire) {
    char *end = nullptr;
    const char *digits = wire.c_str() + wire.find(':') + 1;
    const long port = std::strtol(digits, &end, 10);
    if (end == digits || *end != '\0' || port <= 0 || port > 65535) return std::nullopt;
    return static_cast<int>(port);
}

// Opens one wire as a source; false with `error` when it cannot.
bool open_wire(const std::string &wire, std::vector<Source> &sources, std::string &error) {
    if (wire.rfind("http:", 0) == 0 || wire.rfind("tcp:", 0) == 0) {
        const std::optional<int> port = port_of(wire);
        if (!port) {
            error = wire + ": not a port";
            return false;
        }
        zv::base::UniqueFd listener = listen_tcp(*port, error);
        if (!listener) return false;
        sources.emplace_back(wire[0] == 'h' ? Kind::http_listener : Kind::stream_listener,
                             std::move(listener));
        sources.back().wire = wire;
        announce("listening " + wire);
        return true;
    }
    if (wire.rfind("unix:", 0) == 0) {
        const std::string path = wire.substr(5);
        zv::base::UniqueFd listener = listen_unix(path, error);
        if (!listener) return false;
        sources.emplace_back(Kind::stream_listener, std::move(listener));
        sources.back().wire = wire;
        announce("listening " + path);
        return true;
    }
    if (wire == "pty") {
        Pty pty = open_pty(error);
        if (!pty.master) return false;
        // The slave side is not held open here: each host that opens the line and closes it
        // again is one connection, whose request numbers start afresh.
        sources.emplace_back(Kind::stream, std::move(pty.master));
        sources.back().wire = wire;
        sources.back().pty = true;
        announce("pty " + pty.slave_path);
        return true;
    }
    error = wire + ": not a wire that can be served beside others";
    return false;
}

}  // namespace

bool serve_wires(Engine &engine, const std::vector<std::string> &wires,
                 const std::function<void()> &after, std::string &error) {
    std::vector<Source> sources;
    for (const std::string &wire : wires) {
        if (!open_wire(wire, sources, error)) return false;
    }
    for (Source &source : sources) {
        if (source.kind == Kind::stream) {
            source.session = std::make_unique<StreamSession>(engine, source.fd.get());
        }
    }
    std::vector<pollfd> polled;
    uint8_t buffer[65536];
    for (;;) {
        polled.clear();
        int timeout = -1;
        for (Source &source : sources) {
            // An idle line is left out of one wait, then looked at again.
            polled.push_back({source.line_idle ? -1 : source.fd.get(), POLLIN, 0});
            if (source.line_idle) timeout = kIdleLineMs;
            source.line_idle = false;
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            error = "poll failed";
            return false;
        }
        // New connections join at the end, after this round's descriptors.
        const std::size_t count = polled.size();
        std::vector<std::size_t> ended;
        for (std::size_t i = 0; i < count; ++i) {
            if (polled[i].revents == 0) continue;
            Source &source = sources[i];
            if (source.kind != Kind::stream) {
                zv::base::UniqueFd peer(::accept4(source.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
                if (!peer) continue;
                engine.refresh_state();
                if (source.kind == Kind::http_listener) {
                    serve_http(engine, peer.get());
                    after();
                    continue;
                }
                const int fd = peer.get();
                const std::string wire = source.wire;  // the reference ends with the next line
                sources.emplace_back(Kind::stream, std::move(peer),
                                     std::make_unique<StreamSession>(engine, fd));
                sources.back().wire = wire;
                engine.note("connection on " + wire);
                continue;
            }
            const ssize_t n = zv::base::ReadOnce(source.fd.get(), buffer, sizeof(buffer));
            if (n > 0 && source.pty && !source.line_used) engine.note("connection on pty");
            if (n > 0) source.line_used = true;
            const bool more =
                n > 0 && source.session->take(std::span(buffer, static_cast<std::size_t>(n)));
            if (more) continue;
            if (!source.pty) {
                ended.push_back(i);
                continue;
            }
            // The serial line stays: its host went away (EIO), or the printer dropped what it
            // was sent; the next host starts a new connection.
            source.line_idle = n <= 0;
            if (n <= 0 && source.line_used) engine.note("connection on pty ended");
            if (n > 0 || source.line_used) {
                source.session = std::make_unique<StreamSession>(engine, source.fd.get());
                after();
            }
            source.line_used = false;
        }
        for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
            sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(*it));
            after();
        }
    }
}

}  // namespace zvsim
