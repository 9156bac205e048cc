// Bytes from a host into each intake of the simulated printer: the control and print-data
// channels, the USB link, the backend relay, an HTTP exchange, and the state file parser. The
// first byte picks one.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "base/io.h"
#include "tools/zvsimprinter/wire_http.h"
#include "tools/zvsimprinter/wire_link.h"
#include "tools/zvsimprinter/wire_relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    std::string error;
    // Remainder 5 goes to the state parser and returns before an engine is built; 0 to 4 select an
    // intake below. A first byte of 11, for example, gives 5.
    if (data[0] % 6 == 5) {
        zvsim::parse_state(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), error);
        return 0;
    }
    // The fixed state gives the intakes something to answer from. The result is dereferenced at
    // once, so this text has to stay one that parse_state accepts.
    zvsim::Engine engine(std::move(*zvsim::parse_state(
        "attr 601 1 u16:7\nelement 601 5 hex:A1A1\nelement 601 5 hex:A2A2\nresource 2001 text:p1\n"
        "resource 2001 text:p2\nmethod 0 8192 - 1 u8:1\nreserve 19 "
        "hex:00000000000000000000000000000000 u32:1 u16:2\n",
        error)));
    uint8_t out[4096];
    switch (data[0] % 6) {
        case 0:
        case 1: {
            zvsim::Channel channel(
                engine, data[0] % 6 == 0 ? zvsim::kControlChannel : zvsim::kPrintChannel);
            channel.write(bytes);
            // Replies are drained until a read gives nothing; their content is dropped, since only
            // the reading matters here.
            while (channel.read(out) > 0) {}
            break;
        }
        case 2: {
            zvsim::Link link(engine);
            link.take(bytes);
            break;
        }
        case 3: {
            zvsim::Relay relay(engine);
            relay.take(bytes);
            break;
        }
        case 4: {
            int pair[2];
            // One thread writes the whole request before serve_http starts reading, so it must fit
            // in the socket's buffer or the write would block. The size is tested first, so no
            // descriptors are open when an oversized input leaves here.
            if (bytes.size() > 65536 ||
                ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
                break;
            zv::base::WriteAll(pair[0], bytes.data(), bytes.size());
            ::shutdown(pair[0], SHUT_WR);
            // The sending side is already shut down, so the server meets end of file after the
            // last byte rather than waiting for more.
            zvsim::serve_http(engine, pair[1]);
            ::close(pair[0]);
            ::close(pair[1]);
            break;
        }
    }
    return 0;
}
