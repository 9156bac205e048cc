#include "comm/linker/vlpd_uri.h"

#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "comm/common/vlpd_path.h"
#include "comm/transports/scheme_type.h"

namespace {

// A VLPD URI and the device URI it is made from hold at most this many characters.
constexpr size_t kMaxUri = 1023;

// The host part of a network or DNS-SD URI: its first piece between "/" and ":" separators.
std::string_view FirstPiece(std::string_view host) {
    const size_t start = host.find_first_not_of("/:");
    if (start == std::string_view::npos) return {};
    const size_t end = host.find_first_of("/:", start);
    return host.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The bracketed IPv6 address of a host part that begins with "[", with a zone for link-local
// addresses ("en0" when none is given) and the "v1." future format turned into address%zone.
std::string Ipv6Address(std::string_view host) {
    std::string_view bracketed = host.substr(1);
    bracketed = bracketed.substr(0, bracketed.find(']'));
    std::string address(bracketed);

    std::string_view probe = address;
    if (probe.starts_with("[")) probe.remove_prefix(1);
    if (zv::base::StartsWithNoCase(probe, "fe80:")) {
        std::string zone;
        const size_t percent = address.rfind('%');
        const size_t plus = address.rfind('+');
        if (percent != std::string::npos && percent >= 1) {
            zone = address.substr(percent + 1);
        } else if (plus != std::string::npos && plus >= 1) {
            address[plus] = '%';
            zone = address.substr(plus + 1);
        } else {
            address += '%';
        }
        if (zone.empty()) address += "en0";
    }

    if (address.find("v1.") != std::string::npos) {
        address.erase(0, 3);
        if (const size_t plus = address.find('+'); plus != std::string::npos) address[plus] = '%';
    }
    return address;
}

}  // namespace

namespace zv::comm {

// The VLPD URI of a device URI for a driver folder.
std::optional<std::string> VlpdUriFor(std::string_view driverFolder, std::string_view deviceUri) {
    // A cut device URI would name another address, so a longer one is refused rather than cut.
    if (deviceUri.size() > kMaxUri) return std::nullopt;

    std::string_view host;
    if (const size_t sep = deviceUri.find("://"); sep != std::string_view::npos) {
        host = deviceUri.substr(sep + 3);
    } else if (deviceUri.starts_with("file:/")) {
        host = deviceUri.substr(6);
    } else {
        return std::nullopt;
    }

    const std::string uriText(deviceUri);
    std::string_view prefix;
    switch (getSchemeType(uriText.c_str())) {
        case SCHEME_FILE_OR_VENDOR_USB:
        case SCHEME_USB:
        case SCHEME_MULTI_USB:
        case SCHEME_USB_SOCKET: prefix = "usb://"; break;
        case SCHEME_NETWORK:
        case SCHEME_WEB_SERVICE: prefix = host.starts_with("[") ? "net6:" : "net:"; break;
        case SCHEME_DNSSD:
        case SCHEME_WEB_SERVICE_WQ: prefix = "mdns:"; break;
        case SCHEME_USB_CDC: prefix = "lumo_usb_cdc://"; break;
        default:
            if (driverFolder.ends_with("/CUPS_QLMR")) return std::nullopt;
            prefix = "notuse:";
            break;
    }

    const std::string word =
        driverFolder == ZV_DRIVER_FOLDER ? std::string("qlm") : "drv" + std::string(driverFolder);

    std::string address;
    if (prefix == "net6:") {
        address = Ipv6Address(host);
    } else if (prefix == "net:" || prefix == "mdns:") {
        address = FirstPiece(host);
    } else {
        address = host;
    }
    // Without an address the URI would name no printer.
    if (address.empty()) return std::nullopt;

    std::string vlpdUri = std::string(prefix) + address + "/PDLType=" + word;
    // A cut URI would lose or change its PDL word and so name another driver folder.
    if (vlpdUri.size() > kMaxUri) return std::nullopt;
    return vlpdUri;
}

}  // namespace zv::comm

// Builds the VLPD URI of a device URI for a driver folder.
extern "C" int createUriForVlpd(const char *driverFolder, const char *deviceUri, char **vlpdUri) {
    if (driverFolder == nullptr || deviceUri == nullptr || vlpdUri == nullptr) return -1;
    const auto built = zv::comm::VlpdUriFor(driverFolder, deviceUri);
    if (!built) return -1;
    char *copy = strdup(built->c_str());
    if (copy == nullptr) return -1;
    *vlpdUri = copy;
    return 0;
}
