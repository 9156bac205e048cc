/*
 * Closes one connection of a device record and then, if no open bit remains, destroys the
 * transport that the record's connections share.
 */
#include "comm/transports/admin_connection.h"

#include "comm/device/ordo_connections.h"
#include "comm/ordo/zrio_hook.h"

namespace zv::comm {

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
