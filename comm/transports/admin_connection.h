// What the administrative entries of the serial loader and web-service plug-ins share: the way
// from a context to its device record, and the end of one of the device's connections.
#pragma once

#include "comm/common/comm_context.h"
#include "comm/device/admin_entries.h"

namespace zv::comm {

// Closes the connection of `index` and, when no connection is left open, destroys the device's
// transport; -1 without a record, else 0.
int EndDeviceConnection(BidiCommonRec *common, int index);

}  // namespace zv::comm
