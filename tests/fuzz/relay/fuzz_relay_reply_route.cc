// The relay's readers of outside text: the reply length a peer on the loopback port sends, and
// the device URI (from CUPS or a caller) that the routing rewrites. The first byte picks the PDL
// type the rewrite is given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "relay/command_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
    if (const auto length = zv::relay::ParseReplyLength(bytes)) {
        if (*length <= 0 || *length > zv::relay::kMaxReplyLength) std::abort();
    }
    static const char *const kTypes[] = {nullptr, "HCB", "HB", "PS"};
    const std::string uri(bytes.substr(0, bytes.find('\0')));
    char *route = nullptr;
    if (makeRouteDeviceURI(uri.c_str(), &route, kTypes[data[0] % 4]) == 0) {
        // The rewrite only ever replaces the scheme word: what follows it is kept whole.
        if (route == nullptr || std::strlen(route) < uri.size()) std::abort();
        std::free(route);
    }
    return 0;
}
