// The simulated printer as an administrative plug-in, for tests only (never staged or
// installed): the protocol client and the device layer over the simulated printer's in-process
// front as the transport. adminStart and adminEnd open and close a connection of the device
// record; the other entries answer 0. The state file and the record folder come from two
// variables that only tests set.
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/export.h"
#include "comm/common/comm_context.h"
#include "comm/device/ordo_connections.h"
#include "comm/ordo/zrio_hook.h"
#include "tools/zvsimprinter/record.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/zrio_front.h"

namespace {

constexpr const char *kStateVariable = "ZVSIM_ADMIN_STATE";
constexpr const char *kRecordVariable = "ZVSIM_ADMIN_RECORD";

// The engines behind the front handles this plug-in made.
std::mutex g_mutex;
std::map<void *, std::unique_ptr<zvsim::Engine>> g_engines;

BidiCommonRec *recordOf(CommContext *context) {
    return context != nullptr && context->bidiRec != nullptr ? context->bidiRec->common : nullptr;
}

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

}  // extern "C"

namespace {

// The call of one entry: adminStart and adminEnd, the two entries that take a connection index,
// open and close that connection; every other entry answers 0.
struct Entry {
    std::string_view name;
    CommContext *context;

    template <typename... Args>
    int32_t operator()(Args...) const {
        return 0;
    }
    int32_t operator()(int index) const {
        BidiCommonRec *record = recordOf(context);
        if (record == nullptr) return -1;
        if (name == "adminStart") return z_ordoOpen(record, index, true);
        z_ordoClose(record, index);
        // The transport goes with the last connection.
        if (record->openBits == 0 && record->transport != nullptr) {
            zrioDestroy(record->transport);
            record->transport = nullptr;
        }
        return 0;
    }
};

}  // namespace

#define ZV_SIM_ENTRY(entry, wrapper, params, args)                  \
    ZV_EXPORT_C int32_t entry ZV_ADMIN_PARAMS_WITH_CONTEXT params { \
        return Entry{#entry, context} args;                         \
    }
ZV_ADMIN_ENTRIES(ZV_SIM_ENTRY)
#undef ZV_SIM_ENTRY
