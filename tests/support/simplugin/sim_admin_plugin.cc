// The simulated printer as an administrative plug-in, for tests only (never staged or
// installed): the protocol client and the device layer over the simulated printer's in-process
// front as the transport. adminStart and adminEnd open and close a connection of the device
// record; the other entries are the ones every administrative plug-in shares. The state file and the record folder come from two
// variables that only tests set.
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/export.h"
#include "comm/common/comm_context.h"
#include "comm/device/admin_entries.h"
#include "comm/device/ordo_connections.h"
#include "comm/ordo/zrio_hook.h"
#include "comm/transports/admin_connection.h"
#include "tools/zvsimprinter/record.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/zrio_front.h"

namespace {

constexpr const char *kStateVariable = "ZVSIM_ADMIN_STATE";
constexpr const char *kRecordVariable = "ZVSIM_ADMIN_RECORD";

// The engines behind the front handles this plug-in made.
std::mutex g_mutex;
std::map<void *, std::unique_ptr<zvsim::Engine>> g_engines;

}  // namespace

extern "C" {

ZV_EXPORT void *zrioCreate(const char *) {
    const char *statePath = std::getenv(kStateVariable);
    if (statePath == nullptr) return nullptr;
    std::string error;
    auto state = zvsim::load_state(statePath, error);
    if (!state) return nullptr;
    auto engine = std::make_unique<zvsim::Engine>(std::move(*state));
    if (const char *folder = std::getenv(kRecordVariable); folder != nullptr) {
        auto record = zvsim::Record::open(folder, error);
        if (!record) return nullptr;
        engine->set_record(std::move(record));
    }
    void *front = zvsim::zrio_attach(*engine);
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_engines[front] = std::move(engine);
    return front;
}

ZV_EXPORT int zrioOpen(void *handle, int channel, int reserved, void **information, int timeout) {
    return zvsim::zrioOpen(handle, channel, reserved, information, timeout);
}

ZV_EXPORT int zrioWrite(void *handle, int channel, const void *bytes, int32_t *length,
                        int timeout) {
    return zvsim::zrioWrite(handle, channel, bytes, length, timeout);
}

ZV_EXPORT int zrioRead(void *handle, int channel, void *buffer, int32_t *length, int timeout) {
    return zvsim::zrioRead(handle, channel, buffer, length, timeout);
}

ZV_EXPORT int zrioEventRead(void *handle, int channel, void **buffer, int32_t *length,
                            int timeout) {
    return zvsim::zrioEventRead(handle, channel, buffer, length, timeout);
}

ZV_EXPORT int zrioClose(void *handle, int channel) {
    return zvsim::zrioClose(handle, channel);
}

ZV_EXPORT void zrioDestroy(void *handle) {
    zvsim::zrioDestroy(handle);
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_engines.erase(handle);
}

// Opens a connection of the device record.
ZV_EXPORT int32_t adminStart(CommContext *context, int index) {
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    if (record == nullptr) return -1;
    return z_ordoOpen(record, index, true);
}

// Closes a connection of the device record; the transport goes with the last connection.
ZV_EXPORT int32_t adminEnd(CommContext *context, int index) {
    return zv::comm::EndDeviceConnection(zv::comm::DeviceRecordOf(context), index);
}

}  // extern "C"
