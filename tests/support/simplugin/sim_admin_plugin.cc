// The simulated printer as an administrative plug-in, for tests only (never staged or
// installed): the protocol client and the device layer over the simulated printer's in-process
// front as the transport. adminStart and adminEnd open and close a connection of the device
// record; the other entries are the ones every administrative plug-in shares. The state file and the record folder come from two
// variables that only tests set.
#include <cstdlib>
#include <memory>
#include <string>

#include "base/export.h"
#include "comm/common/comm_context.h"
#include "comm/common/transport.h"
#include "comm/device/admin_entries.h"
#include "comm/device/ordo_connections.h"
#include "comm/transports/admin_connection.h"
#include "tools/zvsimprinter/record.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/zrio_front.h"

namespace {

constexpr const char *kStateVariable = "ZVSIM_ADMIN_STATE";
constexpr const char *kRecordVariable = "ZVSIM_ADMIN_RECORD";

// The simulated printer behind one device connection: the engine is the transport's own, and
// goes with it.
class SimFrontTransport final : public zv::comm::Transport {
public:
    explicit SimFrontTransport(std::unique_ptr<zvsim::Engine> engine)
        : engine_(std::move(engine)), front_(zvsim::zrio_attach(*engine_)) {}
    ~SimFrontTransport() override { zvsim::zrioDestroy(front_); }
    SimFrontTransport(const SimFrontTransport &) = delete;
    SimFrontTransport &operator=(const SimFrontTransport &) = delete;

    int Open(int channel, void **information, int timeout) override {
        return zvsim::zrioOpen(front_, channel, 0, information, timeout);
    }
    int Read(int channel, void *buffer, int32_t *length, int timeout) override {
        return zvsim::zrioRead(front_, channel, buffer, length, timeout);
    }
    int Write(int channel, const void *bytes, int32_t *length, int timeout) override {
        return zvsim::zrioWrite(front_, channel, bytes, length, timeout);
    }
    int ReadEvent(int channel, void **buffer, int32_t *length, int timeout) override {
        return zvsim::zrioEventRead(front_, channel, buffer, length, timeout);
    }
    int Close(int channel) override { return zvsim::zrioClose(front_, channel); }

private:
    std::unique_ptr<zvsim::Engine> engine_;
    void *front_;
};

}  // namespace

namespace zv::comm {

// The state file (and the record folder, when set) the test named.
std::unique_ptr<Transport> MakeTransport(const char *) {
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
    return std::make_unique<SimFrontTransport>(std::move(engine));
}

}  // namespace zv::comm

extern "C" {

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
