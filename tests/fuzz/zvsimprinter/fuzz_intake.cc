// Bytes from a host into each intake of the simulated printer: the control and print-data
// channels, the USB link, the backend relay, and the state file parser. The first byte picks one.
#include <cstdint>
#include <string_view>

#include "tools/zvsimprinter/wire_link.h"
#include "tools/zvsimprinter/wire_relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    std::string error;
    if (data[0] % 5 == 4) {
        zvsim::parse_state(
            std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()), error);
        return 0;
    }
    zvsim::Engine engine(std::move(*zvsim::parse_state(
        "attr 601 1 u16:7\nelement 601 5 hex:A1A1\nelement 601 5 hex:A2A2\nresource 2001 text:p1\n"
        "resource 2001 text:p2\nmethod 0 8192 - 1 u8:1\nreserve 19 "
        "hex:00000000000000000000000000000000 u32:1 u16:2\n",
        error)));
    uint8_t out[4096];
    switch (data[0] % 5) {
        case 0:
        case 1: {
            zvsim::Channel channel(
                engine, data[0] % 5 == 0 ? zvsim::kControlChannel : zvsim::kPrintChannel);
            channel.write(bytes);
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
    }
    return 0;
}
