/*
 * The per-device record of an administrative plug-in (BidiCommonRec, comm/common/comm_context.h):
 * how it is made and released, and the protocol-status rule shared by the device layer and the
 * front end.
 */
#ifndef ZV_COMM_DEVICE_BIDI_COMMON_H
#define ZV_COMM_DEVICE_BIDI_COMMON_H

#include "comm/common/comm_context.h"
#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 for the protocol's statuses 1 to 36 (they count as success), else the code unchanged. */
ZV_EXPORT int bidi_common_clear_ordo_error(int code);

#ifdef __cplusplus
}

namespace zv::comm {

// A zero-filled device record holding a copy of the VLPD URI, the wrapper library of the driver
// folder and, unless the locale begins with "none", a copy of the locale; null on any failure.
BidiCommonRec *NewBidiCommonRec(const char *vlpdUri, const char *driverFolder, const char *locale);

// Releases a device record with everything it owns. Its connections and transport must already
// have been closed by the plug-in's adminEnd.
void FreeBidiCommonRec(BidiCommonRec *record);

}  // namespace zv::comm
#endif

#endif
