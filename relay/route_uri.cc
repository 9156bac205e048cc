// The rewrite of a queue's device URI to the transport URI its administrative requests take;
// also used by the settings program zvbidi-query, which opens sessions on that URI itself.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "devinfo/prot_device_uri.h"
#include "relay/command_file.h"

namespace {

bool zStartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

}  // namespace

extern "C" {

int makeRouteDeviceURI(const char *uri, char **routeUri, const char *pdlType) {
    if (routeUri == nullptr) return -1;
    *routeUri = nullptr;
    if (uri == nullptr) return -1;
    const std::string_view whole(uri);
    size_t at = 0;
    if (drivsrctools_ProtDeviceURIUtil_IsProtDeviceURI(uri) == 1) {
        const char *embedded = drivsrctools_ProtDeviceURIUtil_GetOrgDeviceURIPos(uri);
        if (embedded != nullptr) at = static_cast<size_t>(embedded - uri);
    } else if ((zStartsWith(whole, "zorvanuktnet") || zStartsWith(whole, "zorvanuktusb")) &&
               whole.find("://") != std::string_view::npos) {
        at = whole.find("://") + 3;
        // The backend's own URI is routed directly, not through the backend relay.
        setenv("USEZORVANUKTBACKEND", "NO", 0);
    }
    const std::string_view judged = whole.substr(at);
    std::string_view replaced, replacement;
    if (zStartsWith(judged, "usb")) {
        replaced = "usb";
        if (pdlType == nullptr) {
            replacement = "sock_usb_lumo";
        } else if (std::strncmp(pdlType, "HCB", 3) == 0) {
            replacement = "lumo_usb_cdc";
        }
    } else {
        static constexpr std::pair<std::string_view, std::string_view> kNetwork[] = {
            {"lpd", "websrv_lumo"},      {"socket", "websrv_lumo"},  {"ipp", "websrv_lumo"},
            {"dnssd", "websrv_wq_lumo"}, {"mdns", "websrv_wq_lumo"},
        };
        for (const auto &[scheme, route] : kNetwork) {
            if (zStartsWith(judged, scheme)) {
                replaced = scheme;
                replacement = route;
                break;
            }
        }
    }
    std::string route;
    if (replacement.empty()) {
        route = whole;
    } else {
        route = std::string(whole.substr(0, at)) + std::string(replacement) +
                std::string(judged.substr(replaced.size()));
    }
    *routeUri = strdup(route.c_str());
    return *routeUri != nullptr ? 0 : -1;
}

}  // extern "C"
