#include "comm/transports/scheme_type.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

struct SchemeRow {
    std::string_view prefix;
    SchemeType type;
};

// Tried in this order; only the prefix is compared, case-sensitively.
constexpr std::array<SchemeRow, 15> kSchemes = {{
    {"usb", SCHEME_USB},
    {"lpd", SCHEME_NETWORK},
    {"socket", SCHEME_NETWORK},
    {"ipp", SCHEME_NETWORK},
    {"dnssd", SCHEME_DNSSD},
    {"mdns", SCHEME_DNSSD},
    {"zvfile", SCHEME_FILE_OR_VENDOR_USB},
    {"file", SCHEME_FILE_OR_VENDOR_USB},
    {"zvip", SCHEME_NETWORK},
    {"zvusb", SCHEME_FILE_OR_VENDOR_USB},
    {"multi_usb_lumo", SCHEME_MULTI_USB},
    {"sock_usb_lumo", SCHEME_USB_SOCKET},
    {"lumo_usb_cdc", SCHEME_USB_CDC},
    {"websrv_lumo", SCHEME_WEB_SERVICE},
    {"websrv_wq_lumo", SCHEME_WEB_SERVICE_WQ},
}};

}  // namespace

// The scheme family of a transport URI.
extern "C" SchemeType getSchemeType(const char *uri) {
    if (uri == nullptr) return SCHEME_UNKNOWN;
    const std::string_view text(uri);
    for (const SchemeRow &row : kSchemes) {
        if (text.starts_with(row.prefix)) return row.type;
    }
    return SCHEME_UNKNOWN;
}

// Whether a URI names the USB printing service of a DNS-SD printer.
extern "C" int checkServiceTypeIsKvousb(const char *uri) {
    return uri != nullptr && std::strstr(uri, "_kvousbprint") != nullptr ? 1 : 0;
}

// Whether the CUPS device URI routes through the maker's network backend.
extern "C" int checkVenderBackend(void) {
    const char *deviceUri = std::getenv("DEVICE_URI");
    if (deviceUri == nullptr) return 0;
    return std::string_view(deviceUri).starts_with("zorvanuktnet") ? 1 : 0;
}
