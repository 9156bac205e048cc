// zvsimprinter [--private-network] --state FILE [--record DIR] --wire WIRE: the simulated printer on a wire.
//   fd:N       bare packets on descriptor N (a socket) until the peer closes
//   unix:PATH  bare packets on each connection to a new Unix socket at PATH, until killed
//   pty        the serial wire on a new pseudo-terminal; prints "pty <slave path>"; each host that
//              opens the line and closes it again is one connection
//   link:IN:OUT   the USB link, host bytes read from descriptor IN, answers written to OUT
//   usblink:PATH  the USB link on each connection to a new Unix socket at PATH, until killed
//   usbrelay:PATH the backend relay on each connection to a new Unix socket at PATH, until killed
//   relay:IN:OUT  the backend relay on the same pair of descriptors
//   http:PORT     the web service, one exchange per connection, until killed; with
//                 --private-network it first moves into a network of its own (loopback up)
//   tcp:PORT      bare packets on each TCP connection to PORT (a raw job port), until killed
// --wire may be given more than once for http:, tcp:, unix: and pty wires: one engine, state and
// record behind all of them.
// Exits 3 when it refused a packet, 2 on a usage or set-up fault, else 0.
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zvsimprinter/record.h"
#include "tools/zvsimprinter/wire_http.h"
#include "tools/zvsimprinter/wire_link.h"
#include "tools/zvsimprinter/wire_many.h"
#include "tools/zvsimprinter/wire_relay.h"
#include "tools/zvsimprinter/wire_stream.h"

namespace {

int usage() {
    std::fputs(
        "usage: zvsimprinter [--private-network] --state FILE [--record DIR]\n"
        "                    --wire fd:N|unix:PATH|usblink:PATH|usbrelay:PATH|pty|link:IN:OUT|"
        "relay:IN:OUT|"
        "http:PORT|tcp:PORT [--wire ...]\n",
        stderr);
    return 2;
}

// Tells about refusals not told yet; true when there was any.
bool tell_refusals(const zvsim::Engine &engine, std::size_t &told) {
    for (; told < engine.refusals().size(); ++told) {
        const zvsim::Refusal &r = engine.refusals()[told];
        std::fprintf(stderr, "zvsimprinter: refused a packet on channel %d at offset %zu: %s\n",
                     r.channel, r.offset, r.reason.c_str());
    }
    return told > 0;
}

// Serves each connection to `listener` in turn until accepting fails, then `after` each one.
template <typename Serve, typename After>
void serve_each(zvsim::Engine &engine, int listener, Serve serve, After after) {
    for (;;) {
        zv::base::UniqueFd peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer) {
            if (errno == EINTR) continue;
            return;
        }
        engine.refresh_state();
        serve(peer.get());
        after();
    }
}

}  // namespace

int main(int argc, char **argv) {
    // A host that goes away mid-job (a cancel) must cost it that connection only: a write to
    // its closed end fails with EPIPE, and the printer serves the next one.
    std::signal(SIGPIPE, SIG_IGN);
    std::string state_path, record_path, wire;
    std::vector<std::string> more_wires;
    bool private_network = false;
    if (argc > 1 && std::string(argv[1]) == "--private-network") {
        private_network = true;
        --argc;
        ++argv;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--state") {
            state_path = argv[i + 1];
        } else if (option == "--record") {
            record_path = argv[i + 1];
        } else if (option == "--wire" && !wire.empty()) {
            more_wires.push_back(argv[i + 1]);
        } else if (option == "--wire") {
            wire = argv[i + 1];
        } else {
            return usage();
        }
    }
    if (argc % 2 == 0 || state_path.empty() || wire.empty()) return usage();
    std::string error;
    std::optional<zvsim::State> state = zvsim::load_state(state_path, error);
    if (!state) {
        std::fprintf(stderr, "zvsimprinter: %s: %s\n", state_path.c_str(), error.c_str());
        return 2;
    }
    zvsim::Engine engine(std::move(*state));
    engine.watch_state_file(state_path);
    if (!record_path.empty()) {
        auto record = zvsim::Record::open(record_path, error);
        if (!record) {
            std::fprintf(stderr, "zvsimprinter: %s\n", error.c_str());
            return 2;
        }
        engine.set_record(std::move(record));
    }
    if (private_network && !zvsim::enter_private_network(error)) {
        std::fprintf(stderr, "zvsimprinter: %s\n", error.c_str());
        return 2;
    }
    std::size_t told = 0;
    if (!more_wires.empty() || wire.rfind("tcp:", 0) == 0 || wire == "pty") {
        more_wires.insert(more_wires.begin(), wire);
        zvsim::serve_wires(
            engine, more_wires, [&] { tell_refusals(engine, told); }, error);
        std::fprintf(stderr, "zvsimprinter: %s\n", error.c_str());
        return 2;
    }
    int in_fd = -1, out_fd = -1;
    if ((wire.rfind("link:", 0) == 0 || wire.rfind("relay:", 0) == 0) &&
        std::sscanf(wire.c_str() + wire.find(':') + 1, "%d:%d", &in_fd, &out_fd) == 2 &&
        in_fd >= 0 && out_fd >= 0) {
        if (wire[0] == 'l') {
            zvsim::serve_link(engine, in_fd, out_fd);
        } else {
            zvsim::serve_relay(engine, in_fd, out_fd);
        }
    } else if (wire.rfind("http:", 0) == 0) {
        char *end = nullptr;
        const long port = std::strtol(wire.c_str() + 5, &end, 10);
        if (*end != '\0' || port <= 0 || port > 65535) return usage();
        const zv::base::UniqueFd listener = zvsim::listen_tcp(static_cast<int>(port), error);
        if (!listener) {
            std::fprintf(stderr, "zvsimprinter: %s\n", error.c_str());
            return 2;
        }
        std::printf("listening %s\n", wire.c_str());
        std::fflush(stdout);
        serve_each(
            engine, listener.get(), [&](int peer) { zvsim::serve_http(engine, peer); },
            [&] { tell_refusals(engine, told); });
    } else if (wire.rfind("fd:", 0) == 0) {
        char *end = nullptr;
        const long fd = std::strtol(wire.c_str() + 3, &end, 10);
        if (*end != '\0' || fd < 0 || fd > 65535) return usage();
        zvsim::serve_stream(engine, static_cast<int>(fd));
    } else if (wire.rfind("unix:", 0) == 0 || wire.rfind("usblink:", 0) == 0 ||
               wire.rfind("usbrelay:", 0) == 0) {
        const bool link = wire.rfind("usblink:", 0) == 0;
        const bool relay = wire.rfind("usbrelay:", 0) == 0;
        const std::string path = wire.substr(wire.find(':') + 1);
        const zv::base::UniqueFd listener = zvsim::listen_unix(path, error);
        if (!listener) {
            std::fprintf(stderr, "zvsimprinter: %s\n", error.c_str());
            return 2;
        }
        std::printf("listening %s\n", path.c_str());
        std::fflush(stdout);
        // A USB printer (or the vendor backend's relay front) behind the test backend: the host's
        // bytes and the printer's answers share the connection.
        serve_each(
            engine, listener.get(),
            [&](int peer) {
                if (link) {
                    zvsim::serve_link(engine, peer, peer);
                } else if (relay) {
                    zvsim::serve_relay(engine, peer, peer);
                } else {
                    zvsim::serve_stream(engine, peer);
                }
            },
            [&] { tell_refusals(engine, told); });
    } else {
        return usage();
    }
    return tell_refusals(engine, told) ? 3 : 0;
}
