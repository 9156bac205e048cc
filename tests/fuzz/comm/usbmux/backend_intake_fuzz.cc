// Arbitrary back-channel bytes through the vendor backend relay's intake, fed in pieces whose
// sizes the first byte varies, and every packet's reply fields read as the port reads them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "comm/usbmux/backend_relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = std::size_t{data[0]} + 1;
    std::span<const uint8_t> bytes(data + 1, size - 1);
    zv::usbmux::RelayIntake intake;
    while (!bytes.empty()) {
        const std::size_t wanted = intake.Wanted();
        if (wanted == 0) break;
        const std::size_t n = std::min({piece, wanted, bytes.size()});
        const auto step = intake.Take(bytes.first(n));
        bytes = bytes.subspan(n);
        if (step == zv::usbmux::RelayIntake::Step::ended) break;
        if (step != zv::usbmux::RelayIntake::Step::packet) continue;
        const std::vector<uint8_t> payload = intake.TakePayload();
        if (payload.empty() || payload.size() > zv::usbmux::kRelayLargestPayload) __builtin_trap();
        if (const auto reply = zv::usbmux::ReadRelayReply(payload)) {
            // The data stay inside the packet.
            if (reply->data.data() < payload.data() ||
                reply->data.data() + reply->data.size() > payload.data() + payload.size())
                __builtin_trap();
        }
    }
    return 0;
}
