// Device URIs (protected, vendor-backend and plain) through every decoder and rewriter of the
// information service, and daemon configuration lines through the queue-name reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "devinfo/info_session.h"
#include "devinfo/prot_device_uri.h"

// Runs one C decoder and frees what it hands out.
template <typename Fn>
static void zDecode(Fn fn, const char *text) {
    char *out = nullptr;
    fn(text, &out);
    std::free(out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *uri = text.c_str();
    zDecode(drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromProtDeviceURI, uri);
    zDecode(drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromVenderBackend, uri);
    zDecode(drivsrctools_ProtDeviceURIUtil_GetPortNumFromProtDeviceURI, uri);
    char *built = nullptr;
    drivsrctools_ProtDeviceURIUtil_CreateProtDeviceURI(uri, "9100", &built);
    std::free(built);
    (void)drivsrctools_ProtDeviceURIUtil_GetOrgDeviceURIPos(uri);
    (void)zv::devinfo::ConvertDeviceUriScheme(text);
    (void)zv::devinfo::CheckBidiCapability(nullptr, zv::devinfo::UriForBidiCheck(text), true);
    (void)zv::devinfo::FilterRouteClass(text);
    (void)zv::devinfo::PrintQueueNameOfLine(text, size % 600);
    return 0;
}
