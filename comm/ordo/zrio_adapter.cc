// The transport hook's exported names over the Transport of the plug-in they are linked into:
// the handle is the transport itself, and the arguments every transport would check are checked
// here once.
#include <stdint.h>

#include "base/export.h"
#include "comm/common/transport.h"
#include "comm/ordo/zrio_hook.h"

namespace {

zv::comm::Transport *TransportOf(void *handle) {
    return static_cast<zv::comm::Transport *>(handle);
}

}  // namespace

extern "C" {

ZV_EXPORT void *zrioCreate(const char *address) {
    return zv::comm::MakeTransport(address).release();
}

ZV_EXPORT void zrioDestroy(void *handle) {
    delete TransportOf(handle);
}

ZV_EXPORT int zrioOpen(void *handle, int channel, int, void **information, int timeout) {
    if (handle == nullptr) return -1;
    return TransportOf(handle)->Open(channel, information, timeout);
}

ZV_EXPORT int zrioRead(void *handle, int channel, void *buffer, int32_t *length, int timeout) {
    if (handle == nullptr || buffer == nullptr || length == nullptr || *length < 0) return -1;
    return TransportOf(handle)->Read(channel, buffer, length, timeout);
}

ZV_EXPORT int zrioWrite(void *handle, int channel, const void *bytes, int32_t *length,
                        int timeout) {
    if (handle == nullptr || bytes == nullptr || length == nullptr || *length < 0) return -1;
    return TransportOf(handle)->Write(channel, bytes, length, timeout);
}

ZV_EXPORT int zrioEventRead(void *handle, int channel, void **buffer, int32_t *length,
                            int timeout) {
    if (handle == nullptr || buffer == nullptr || length == nullptr) return -1;
    return TransportOf(handle)->ReadEvent(channel, buffer, length, timeout);
}

ZV_EXPORT int zrioClose(void *handle, int channel) {
    if (handle == nullptr) return -1;
    return TransportOf(handle)->Close(channel);
}

}  // extern "C"
