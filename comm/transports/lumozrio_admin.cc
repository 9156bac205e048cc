// The serial loader plug-in's administrative start and end: a device connection over the hook.
#include "base/export.h"
#include "comm/device/ordo_connections.h"
#include "comm/transports/admin_connection.h"

extern "C" {

ZV_EXPORT int32_t adminStart(CommContext *context, int index) {
    BidiCommonRec *common = zv::comm::DeviceRecordOf(context);
    if (common == nullptr) return -1;
    return z_ordoOpen(common, index, false);
}

ZV_EXPORT int32_t adminEnd(CommContext *context, int index) {
    return zv::comm::EndDeviceConnection(zv::comm::DeviceRecordOf(context), index);
}

}  // extern "C"
