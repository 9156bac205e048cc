// Feeds arbitrary bytes to the web-service reply parser as received chunks, and extracts the
// packet of whatever completes; the first byte picks the chunk size and the exchange kind.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/transports/ordo_http.h"
#include "comm/transports/soap_xml.h"

namespace {

constexpr char kHost[] = "192.0.2.1";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 1 || size > 256 * 1024) return 0;
    const uint8_t control = bytes[0];
    const int kind = (control & 0x40) ? kOrdoHttpKindResource : kOrdoHttpKindAdmin;
    const uint8_t *data = bytes + 1;
    const size_t count = size - 1;

    if (control & 0x80) {
        // The reply envelope on its own, as the parser would hand it over.
        const std::string text(reinterpret_cast<const char *>(data), count);
        C_SoapXml soap;
        std::string reference;
        if (soap.LoadXml(text.c_str())) {
            soap.ParseXop(OrdoHttpNamespace(kind, kHost).c_str(), reference);
        }
        return 0;
    }

    const size_t chunk = (control & 0x3f) == 0 ? count : (control & 0x3f);
    C_OrdoHttpParser parser;
    int result = 0;
    for (size_t at = 0; at < count && result == 0; at += chunk) {
        result = parser.Set(data + at, std::min(chunk, count - at));
    }
    if (result == 1) {
        const size_t packet = parser.Parse(kind, kHost);
        std::vector<uint8_t> out(packet);
        if (packet) parser.GetParseData(out.data(), out.size());
    }
    return 0;
}
