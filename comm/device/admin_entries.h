/*
 * The administrative entries that every administrative plug-in shares (all of the entry table
 * except adminStart and adminEnd, which belong to each plug-in's transport): most answer 0 for
 * this family of printers, a few forward to the protocol client on the device's connections, two
 * read and set the device clock, and analyzeXml runs the device XML commands.
 *
 * Forwarders answer -1 when the context, its link or the device record is missing, otherwise the
 * protocol client's 16-bit result sign-extended.
 */
#ifndef ZV_COMM_DEVICE_ADMIN_ENTRIES_H
#define ZV_COMM_DEVICE_ADMIN_ENTRIES_H

#include <stdint.h>
#include <time.h>

#include "comm/common/comm_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 45 entries in slot order with their slots' types; adminStart and adminEnd are each plug-in's
   own. */
#define ZV_ADMIN_ENTRY_DECLARATION(entry, wrapper, params, args) \
    int32_t entry ZV_ADMIN_PARAMS_WITH_CONTEXT params;
ZV_ADMIN_ENTRIES(ZV_ADMIN_ENTRY_DECLARATION)
#undef ZV_ADMIN_ENTRY_DECLARATION

/* Sets the device clock of a connection to the host's local time; the sign-extended 16-bit
   result of the protocol client, or -1 when the local time cannot be read. */
int32_t z_SetCurrentDateTime(struct ordoGlueRec *glue);

#ifdef __cplusplus
}

namespace zv::comm {

// The context's device record, or null when the context, its link or the record is missing.
BidiCommonRec *DeviceRecordOf(CommContext *context);

// The control connection of a context's device, or null.
ordoGlueRec *ControlConnectionOf(CommContext *context);

// The error kind a clock entry reports for a result on a plug-in type, or 0 for none: 2 for
// failures on the USB and serial plug-ins, 1 on the web-service plug-in, 5 for a device status.
int ClockErrorKind(int32_t adminType, int32_t result);

// The failure byte that a plug-in type writes into an extended method's result when the method
// itself failed: 255 for the USB and serial plug-ins, 254 for the web service, else 0.
uint8_t PluginFailureByte(int32_t adminType);

// The wall clock z_SetCurrentDateTime reads; tests put one of their own in its place (null
// restores time()).
using WallClock = time_t (*)();
void set_wall_clock(WallClock clock);

}  // namespace zv::comm
#endif

#endif
