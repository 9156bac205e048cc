#include "comm/transports/admin_connection.h"

#include "comm/device/ordo_connections.h"
#include "comm/ordo/zrio_hook.h"

namespace zv::comm {

BidiCommonRec *DeviceRecordOf(CommContext *context) {
    if (context == nullptr || context->bidiRec == nullptr) return nullptr;
    return context->bidiRec->common;
}

int EndDeviceConnection(BidiCommonRec *common, int index) {
    if (common == nullptr) return -1;
    z_ordoClose(common, index);
    if (common->transport != nullptr && common->openBits == 0) {
        zrioDestroy(common->transport);
        common->transport = nullptr;
    }
    return 0;
}

}  // namespace zv::comm
