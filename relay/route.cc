// Request routing: which way an administrative request reaches the printer of a queue, the
// rewrite of its device URI to a transport scheme, and the queue look-ups in CUPS.
//
// Results: 0 reply received; -1 bad arguments or no usable device URI or PDL type; -2 USB printer
// whose queue is stopped; -3 direct route failed for a non-USB printer; -4 USB printer offline or
// its route failed; -5 USB printer busy and the direct route failed, or a command job is queued.
#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "devinfo/prot_device_uri.h"
#include "relay/command_file.h"
#include "relay/relay_api.h"

namespace {

bool zStartsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// The device URI of the request: the caller's, or the queue's from CUPS; empty when none.
std::string zDeviceUri(const char *queue, const char *uri) {
    if (uri != nullptr) return uri;
    char *found = nullptr;
    if (queuename_to_cups_device_uri(queue, &found) != 0 || found == nullptr) {
        std::free(found);
        return {};
    }
    std::string copy = found;
    std::free(found);
    return copy;
}

// The URI whose scheme decides the route: the embedded one of a protected device URI; none when a
// protected URI embeds nothing.
std::optional<std::string_view> zJudgedUri(const std::string &uri) {
    if (drivsrctools_ProtDeviceURIUtil_IsProtDeviceURI(uri.c_str()) == 1) {
        const char *embedded = drivsrctools_ProtDeviceURIUtil_GetOrgDeviceURIPos(uri.c_str());
        if (embedded == nullptr) return std::nullopt;
        return std::string_view(embedded);
    }
    return std::string_view(uri);
}

// The device URI of a request and the URI whose scheme decides its route, or nothing when the
// queue has none or a protected URI embeds none.
struct RouteTarget {
    std::string deviceUri;
    std::string judged;
};
std::optional<RouteTarget> zRouteTarget(const char *queue, const char *uri) {
    RouteTarget target{zDeviceUri(queue, uri), {}};
    if (target.deviceUri.empty()) return std::nullopt;
    const std::optional<std::string_view> judged = zJudgedUri(target.deviceUri);
    if (!judged) return std::nullopt;
    target.judged = *judged;
    return target;
}

// Sends the request through a one-shot information session on the rewritten URI; 0 on success.
int zDirectRoute(const char *queue, const std::string &uri, long requestId, const char *xml,
                 long xmlLength, char **reply, uint32_t *replyLength, const char *locale,
                 const char *driverFolder, const char *pdlType) {
    char *route = nullptr;
    if (makeRouteDeviceURI(uri.c_str(), &route, pdlType) != 0) return -1;
    char *serviceReply = nullptr;
    const int result = sendXMLData_CallInfo(queue, xml, xmlLength, &serviceReply, replyLength,
                                            requestId, locale, driverFolder, route);
    std::free(route);
    if (result != 0) return result;
    std::free(*reply);
    *reply = serviceReply;
    return 0;
}

bool zRequestArgumentsOk(const char *queue, const char *xml, long xmlLength, char **reply,
                         uint32_t *replyLength, const char *locale, const char *driverFolder) {
    return queue != nullptr && xml != nullptr && xmlLength > 0 && reply != nullptr &&
           replyLength != nullptr && locale != nullptr && driverFolder != nullptr;
}

}  // namespace

extern "C" {

int selectSendFunctionFromPdlType(const char *queue, const char *uri, long requestId,
                                  const char *xml, long xmlLength, char **reply,
                                  uint32_t *replyLength, const char *locale,
                                  const char *driverFolder, int port, const char *pdlType) {
    if (!zRequestArgumentsOk(queue, xml, xmlLength, reply, replyLength, locale, driverFolder) ||
        pdlType == nullptr) {
        return -1;
    }
    if (std::strncmp(pdlType, "HCB", 3) == 0) {
        return sendXmlDataOnlyRouteInfo(queue, uri, requestId, xml, xmlLength, reply, replyLength,
                                        locale, driverFolder, port, pdlType);
    }
    if (std::strncmp(pdlType, "HB", 2) == 0) {
        return sendXmlData(queue, uri, requestId, xml, xmlLength, reply, replyLength, locale,
                           driverFolder, port);
    }
    return -1;
}

int sendXmlData(const char *queue, const char *uri, long requestId, const char *xml, long xmlLength,
                char **reply, uint32_t *replyLength, const char *locale, const char *driverFolder,
                int port) {
    if (!zRequestArgumentsOk(queue, xml, xmlLength, reply, replyLength, locale, driverFolder)) {
        return -1;
    }
    const std::optional<RouteTarget> target = zRouteTarget(queue, uri);
    if (!target) return -1;
    const std::string &deviceUri = target->deviceUri;
    const bool usb =
        zStartsWith(target->judged, "zorvanuktusb") || zStartsWith(target->judged, "usb");
    if (!usb) {
        return zDirectRoute(queue, deviceUri, requestId, xml, xmlLength, reply, replyLength, locale,
                            driverFolder, nullptr) == 0
                   ? 0
                   : -3;
    }
    if (isPrinterOffline(queue) == 1) return -4;
    const int state = getPrinterState(queue);
    if (state == IPP_PSTATE_STOPPED) return -2;
    if (state == IPP_PSTATE_IDLE) {
        const int result = sendXMLData_CallCommandFileFilter(queue, xml, xmlLength, reply,
                                                             replyLength, requestId, locale, port);
        if (result == 0 || result == -5) return result;
        return -4;
    }
    return zDirectRoute(queue, deviceUri, requestId, xml, xmlLength, reply, replyLength, locale,
                        driverFolder, nullptr) == 0
               ? 0
               : -5;
}

int sendXmlDataOnlyRouteInfo(const char *queue, const char *uri, long requestId, const char *xml,
                             long xmlLength, char **reply, uint32_t *replyLength,
                             const char *locale, const char *driverFolder, int port,
                             const char *pdlType) {
    (void)port;
    if (!zRequestArgumentsOk(queue, xml, xmlLength, reply, replyLength, locale, driverFolder)) {
        return -1;
    }
    const std::optional<RouteTarget> target = zRouteTarget(queue, uri);
    if (!target) return -1;
    if (zDirectRoute(queue, target->deviceUri, requestId, xml, xmlLength, reply, replyLength,
                     locale, driverFolder, pdlType) == 0) {
        return 0;
    }
    return zStartsWith(target->judged, "usb") ? -4 : -3;
}

int CallCommandFileFilter_getPrinterInfo(const char *queue, const char *a) {
    (void)queue;
    (void)a;
    return 0;  // the printer-information route has nothing to do
}

int getPrinterInfo_CallCommandFileFilter(const char *queue, const char *a) {
    return CallCommandFileFilter_getPrinterInfo(queue, a);
}

int getPrinterInfo(const char *queue, const char *uri, const char *a, const char *b) {
    if (queue == nullptr || a == nullptr || b == nullptr) return -1;
    if (!zRouteTarget(queue, uri)) return -1;
    return getPrinterInfo_CallCommandFileFilter(queue, a);
}

int queuename_to_cups_device_uri(const char *queue, char **uri) {
    if (queue == nullptr || uri == nullptr) return -1;
    *uri = nullptr;
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                30000, nullptr);
    if (http == nullptr) return -1;
    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippSetRequestId(request, 1);
    static const char *const kWanted[] = {"printer-name", "device-uri"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr,
                  kWanted);
    ipp_t *response = cupsDoRequest(http, request, "/");
    int result = -1;
    if (response != nullptr) {
        result = 0;
        // Names and URIs pair up within one printer's group only, so a printer without a URI
        // never lends it the next printer's.
        bool named = false;
        const char *deviceUri = nullptr;
        auto finishGroup = [&] {
            if (named && deviceUri != nullptr && *uri == nullptr) *uri = strdup(deviceUri);
            named = false;
            deviceUri = nullptr;
        };
        for (ipp_attribute_t *attr = ippFirstAttribute(response); attr != nullptr;
             attr = ippNextAttribute(response)) {
            const char *name = ippGetName(attr);
            if (name == nullptr) {
                finishGroup();
                continue;
            }
            if (ippGetGroupTag(attr) != IPP_TAG_PRINTER) continue;
            if (std::strcmp(name, "printer-name") == 0 && ippGetValueTag(attr) == IPP_TAG_NAME) {
                const char *value = ippGetString(attr, 0, nullptr);
                named = value != nullptr && std::strcmp(value, queue) == 0;
            } else if (std::strcmp(name, "device-uri") == 0 &&
                       ippGetValueTag(attr) == IPP_TAG_URI) {
                deviceUri = ippGetString(attr, 0, nullptr);
            }
        }
        finishGroup();
        ippDelete(response);
    }
    cupsLangFlush();
    httpFlush(http);
    httpClose(http);
    return result;
}

int getOption(const char *queue, const char *name, char **value) {
    if (queue == nullptr || name == nullptr || value == nullptr) return 0;
    *value = nullptr;
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue, nullptr);
    if (dest == nullptr) return 0;
    const char *found = cupsGetOption(name, dest->num_options, dest->options);
    if (found != nullptr) *value = strdup(found);
    cupsFreeDests(1, dest);
    return *value != nullptr ? 1 : 0;
}

int isPrinterOffline(const char *queue) {
    char *reasons = nullptr;
    if (getOption(queue, "printer-state-reasons", &reasons) != 1) return 0;
    const bool offline = std::strstr(reasons, "offline-report") != nullptr;
    std::free(reasons);
    return offline ? 1 : 0;
}

int getPrinterState(const char *queue) {
    char *state = nullptr;
    if (getOption(queue, "printer-state", &state) != 1) return IPP_PSTATE_IDLE;
    const int value = static_cast<int>(std::strtol(state, nullptr, 10));
    std::free(state);
    return value;
}

}  // extern "C"
