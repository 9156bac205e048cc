// The web-service plug-in's administrative start and end: the channel of the connection index
// and the device connection over the hook.
#include "base/export.h"
#include "comm/device/ordo_connections.h"
#include "comm/transports/admin_connection.h"
#include "comm/transports/wsvc_hook.h"

extern "C" {

ZV_EXPORT int32_t adminStart(CommContext *context, int index) {
    if (context == nullptr ||
        (index != BIDI_CONNECTION_CONTROL && index != BIDI_CONNECTION_RESOURCE))
        return -1;
    if (const int result = zv::wsvc::SetUpChannel(context, index); result != 0) return result;
    BidiCommonRec *common = zv::comm::DeviceRecordOf(context);
    // A context without a device record only gets its channel.
    if (common == nullptr) return 0;
    const int result = z_ordoOpen(common, index, false);
    if (result != 0) zv::wsvc::ReleaseChannel(index);
    return result;
}

ZV_EXPORT int32_t adminEnd(CommContext *context, int index) {
    if (context == nullptr) return -1;
    BidiCommonRec *common = zv::comm::DeviceRecordOf(context);
    const int result = common != nullptr ? zv::comm::EndDeviceConnection(common, index) : -1;
    if (zv::wsvc::ReleaseChannel(index) != 0) return -1;
    return result;
}

}  // extern "C"
