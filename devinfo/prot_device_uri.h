// Protected device URIs: a local socket address that carries the printer's own device URI, and
// the vendor-backend URIs that carry one the same way. Linked into the information service and
// the communication relay. Results are 0 for success and -1 for failure; texts handed out are
// malloc'd and freed by the caller.
#ifndef ZV_DEVINFO_PROT_DEVICE_URI_H
#define ZV_DEVINFO_PROT_DEVICE_URI_H

#ifdef __cplusplus
extern "C" {
#endif

int drivsrctools_ProtDeviceURIUtil_IsProtDeviceURI(const char *uri);
const char *drivsrctools_ProtDeviceURIUtil_GetOrgDeviceURIPos(const char *uri);
int drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromProtDeviceURI(const char *uri, char **out);
int drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromVenderBackend(const char *uri, char **out);
int drivsrctools_ProtDeviceURIUtil_GetPortNumFromProtDeviceURI(const char *uri, char **out);
int drivsrctools_ProtDeviceURIUtil_CreateProtDeviceURI(const char *deviceUri, const char *port,
                                                       char **out);

#ifdef __cplusplus
}

#include <optional>
#include <string>
#include <string_view>

namespace zv::devinfo {

inline constexpr std::string_view kProtUriHead = "socket://localhost:";
inline constexpr std::string_view kProtUriMarker = "/?snmp=false/";

// The embedded device URI after the first marker, with the first "SP/" after it turned back
// into "://"; nothing when the marker or the "SP/" is missing.
std::optional<std::string> DecodeEmbeddedUri(std::string_view marker, std::string_view uri);

}  // namespace zv::devinfo
#endif

#endif  // ZV_DEVINFO_PROT_DEVICE_URI_H
