#include "devinfo/prot_device_uri.h"

#include <cstdlib>
#include <cstring>

namespace {

using zv::devinfo::kProtUriHead;
using zv::devinfo::kProtUriMarker;

// Hands a copy of text out through out; false when memory runs out.
bool zHandOut(std::string_view text, char **out) {
    char *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    *out = copy;
    return true;
}

}  // namespace

namespace zv::devinfo {

// Takes the embedded device URI out of a coded URI.
std::optional<std::string> DecodeEmbeddedUri(std::string_view marker, std::string_view uri) {
    const size_t at = uri.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    // The search starts at the marker itself, so an "SP/" that overlaps the marker's end counts.
    std::string fromMarker(uri.substr(at));
    const size_t sp = fromMarker.find("SP/");
    if (sp == std::string::npos) return std::nullopt;
    fromMarker.replace(sp, 3, "://");
    return fromMarker.substr(marker.size());
}

}  // namespace zv::devinfo

// Whether a device URI is a protected device URI.
extern "C" int drivsrctools_ProtDeviceURIUtil_IsProtDeviceURI(const char *uri) {
    return uri != nullptr && std::string_view(uri).starts_with(kProtUriHead) ? 1 : 0;
}

// Where the embedded device URI of a protected device URI begins.
extern "C" const char *drivsrctools_ProtDeviceURIUtil_GetOrgDeviceURIPos(const char *uri) {
    if (uri == nullptr) return nullptr;
    const char *at = std::strstr(uri, kProtUriMarker.data());
    return at == nullptr ? nullptr : at + kProtUriMarker.size();
}

// The device URI embedded in a protected device URI.
extern "C" int drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromProtDeviceURI(const char *uri,
                                                                                  char **out) {
    if (uri == nullptr || out == nullptr) return -1;
    const auto decoded = zv::devinfo::DecodeEmbeddedUri(kProtUriMarker, uri);
    return decoded && zHandOut(*decoded, out) ? 0 : -1;
}

// The device URI embedded in a vendor-backend URI.
extern "C" int drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromVenderBackend(const char *uri,
                                                                                  char **out) {
    if (uri == nullptr || out == nullptr) return -1;
    const auto decoded = zv::devinfo::DecodeEmbeddedUri("://", uri);
    return decoded && zHandOut(*decoded, out) ? 0 : -1;
}

// The port text of a protected device URI; an empty port succeeds and hands out nothing.
extern "C" int drivsrctools_ProtDeviceURIUtil_GetPortNumFromProtDeviceURI(const char *uri,
                                                                          char **out) {
    if (uri == nullptr || out == nullptr) return -1;
    const std::string_view text(uri);
    const size_t head = text.find(kProtUriHead);
    if (head == std::string_view::npos) return -1;
    const size_t start = head + kProtUriHead.size();
    const size_t marker = text.find(kProtUriMarker, start);
    if (marker == std::string_view::npos) return -1;
    if (marker == start) return 0;
    return zHandOut(text.substr(start, marker - start), out) ? 0 : -1;
}

// Builds a protected device URI for a device URI and a port.
extern "C" int drivsrctools_ProtDeviceURIUtil_CreateProtDeviceURI(const char *deviceUri,
                                                                  const char *port, char **out) {
    if (deviceUri == nullptr || port == nullptr || out == nullptr) return -1;
    const std::string_view device(deviceUri);
    const size_t separator = device.find("://");
    if (separator == std::string_view::npos) return -1;
    std::string built = std::string(kProtUriHead) + port + std::string(kProtUriMarker);
    const size_t embeddedAt = built.size();
    built += device;
    built.replace(embeddedAt + separator, 3, "SP/");
    return zHandOut(built, out) ? 0 : -1;
}
