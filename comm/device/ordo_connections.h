/*
 * The protocol connections of a device record (BidiCommonRec): open and close of the control,
 * print-data and resource connections, print data with a retry buffer, the device state, the
 * another-user flag and the job helpers that tell a job path to skip or give up.
 *
 * Results: 0 for success, -1 without a record, else the cleared protocol or transport code.
 */
#ifndef ZV_COMM_DEVICE_ORDO_CONNECTIONS_H
#define ZV_COMM_DEVICE_ORDO_CONNECTIONS_H

#include <stdbool.h>
#include <stdint.h>
#include <time.h>

#include "base/export.h"
#include "comm/common/comm_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results that tell another user holds the device. */
enum { Z_ORDO_BUSY = 4200, Z_ORDO_NO_ANSWER = 4206, Z_ORDO_ANOTHER_USER = 4207 };

/* Opens connection `index` (BIDI_CONNECTION_*) once; the transport is made on the first open.
   A print-data open that gets no answer reads the device state and reports 4207 when the device
   is there but taken. An open the printer refuses with a status returns that status. */
ZV_EXPORT int z_ordoOpen(BidiCommonRec *record, int index, bool notify);
/* Closes connection `index` when it is open. A connection whose channel refused to close stays
   in its slot and is closed again by the next open of that index. */
ZV_EXPORT int z_ordoClose(BidiCommonRec *record, int index);
/* Sends print data on connection `index` (1 or 2; any other index means 0). With data: 0 when
   sent, or when what the connection did not take is kept as pending data for the next flush
   (*size then 0; the caller must not send it again); -1 with *size 0 when it could neither be
   sent nor kept (data already pending); else the state read's result. Without data the pending
   data are sent (*size 0xFFFF). */
ZV_EXPORT int z_ordoSend(BidiCommonRec *record, int index, const void *data, int *size, bool flush);
ZV_EXPORT int z_ordoCheckStatus(BidiCommonRec *record, uint8_t *state);
ZV_EXPORT void z_SetAnotherUserUsingFlag(BidiCommonRec *record, int result);
ZV_EXPORT BidiCommonRec *z_resetJobInfo(BidiCommonRec *record);
ZV_EXPORT int z_CheckSkippingJobAPI(BidiCommonRec *record);
/* The monotonic clock in milliseconds: the unit of cancelStartClock and of the limits below. */
ZV_EXPORT clock_t z_MonotonicMilliseconds(void);
/* True when at least `limit` milliseconds passed since `start` (both z_MonotonicMilliseconds). */
ZV_EXPORT bool z_CheckTimeoutForJobCancel(clock_t start, clock_t limit);
/* 0 for result 0; -3 when the job path should skip (busy, or cancelled and still waiting or the
   job still queued); -1 when the job should be given up (6 s after cancelStartClock the job
   is no longer among CUPS's active jobs). */
ZV_EXPORT int z_SetVLPDRetData(BidiCommonRec *record, int result, bool keepGoing);
ZV_EXPORT int z_NotifyToBackGrounder(BidiCommonRec *record, uint8_t state, uint32_t code);

#ifdef __cplusplus
}

namespace zv::comm {
// The millisecond clock z_MonotonicMilliseconds reads; tests put one of their own in its place
// (null restores the real one).
using MillisecondClock = clock_t (*)();
void set_millisecond_clock(MillisecondClock clock);
}  // namespace zv::comm
#endif

#endif
