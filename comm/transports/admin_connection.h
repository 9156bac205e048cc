// What the administrative entries of the serial loader and web-service plug-ins share: the way
// from a context to its device record, and the end of one of the device's connections.
#pragma once

#include "comm/common/comm_context.h"

namespace zv::comm {

// The context's device record, or null when the context, its link or the record is missing.
BidiCommonRec *DeviceRecordOf(CommContext *context);

// Closes the connection of `index` and, when no connection is left open, destroys the device's
// transport; -1 without a record, else 0.
int EndDeviceConnection(BidiCommonRec *common, int index);

}  // namespace zv::comm
