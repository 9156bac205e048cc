#include "tools/zvsimprinter/wire_many.h"

#include <fcntl.h>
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
    std::unique_ptr<StreamSession> session;
    bool pty = false;
};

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
bool open_wire(const std::string &wire, std::vector<Source> &sources,
               std::vector<zv::base::UniqueFd> &held, std::string &error) {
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
        announce("listening " + wire);
        return true;
    }
    if (wire.rfind("unix:", 0) == 0) {
        const std::string path = wire.substr(5);
        zv::base::UniqueFd listener = listen_unix(path, error);
        if (!listener) return false;
        sources.emplace_back(Kind::stream_listener, std::move(listener));
        announce("listening " + path);
        return true;
    }
    if (wire == "pty") {
        Pty pty = open_pty(error);
        if (!pty.master) return false;
        // Holding the slave side open keeps the master readable until a host has come and gone.
        held.emplace_back(::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        sources.emplace_back(Kind::stream, std::move(pty.master));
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
    std::vector<zv::base::UniqueFd> held;
    for (const std::string &wire : wires) {
        if (!open_wire(wire, sources, held, error)) return false;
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
        for (const Source &source : sources) polled.push_back({source.fd.get(), POLLIN, 0});
        if (::poll(polled.data(), polled.size(), -1) < 0) {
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
                sources.emplace_back(Kind::stream, std::move(peer),
                                     std::make_unique<StreamSession>(engine, fd));
                continue;
            }
            const ssize_t n = zv::base::ReadOnce(source.fd.get(), buffer, sizeof(buffer));
            if (n <= 0) {
                ended.push_back(i);
            } else if (!source.session->take(std::span(buffer, static_cast<std::size_t>(n)))) {
                // The serial line stays after the printer dropped what it was sent; a socket
                // connection ends.
                if (source.pty) {
                    source.session = std::make_unique<StreamSession>(engine, source.fd.get());
                    after();
                } else {
                    ended.push_back(i);
                }
            }
        }
        for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
            sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(*it));
            after();
        }
    }
}

}  // namespace zvsim
