// The in-process front under the hook's own names with C linkage, so that a test can load the
// simulated printer as a transport library ("sim:<state file>" as the device address).
#include <cstdint>

#include "base/export.h"
#include "tools/zvsimprinter/zrio_front.h"

ZV_EXPORT_C void *zrioCreate(const char *address) {
    return zvsim::zrioCreate(address);
}

ZV_EXPORT_C int zrioOpen(void *handle, int channel, int reserved, void **information, int timeout) {
    return zvsim::zrioOpen(handle, channel, reserved, information, timeout);
}

ZV_EXPORT_C int zrioWrite(void *handle, int channel, const void *bytes, int32_t *length,
                          int timeout) {
    return zvsim::zrioWrite(handle, channel, bytes, length, timeout);
}

ZV_EXPORT_C int zrioRead(void *handle, int channel, void *buffer, int32_t *length, int timeout) {
    return zvsim::zrioRead(handle, channel, buffer, length, timeout);
}

ZV_EXPORT_C int zrioEventRead(void *handle, int channel, void **buffer, int32_t *length,
                              int timeout) {
    return zvsim::zrioEventRead(handle, channel, buffer, length, timeout);
}

ZV_EXPORT_C int zrioClose(void *handle, int channel) {
    return zvsim::zrioClose(handle, channel);
}

ZV_EXPORT_C void zrioDestroy(void *handle) {
    zvsim::zrioDestroy(handle);
}
