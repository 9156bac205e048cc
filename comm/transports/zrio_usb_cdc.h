/*
 * The serial I/O library for USB CDC-ACM printers (libzrio_usb_cdcr.so): finds the printer's
 * terminal by the maker's USB vendor id and the serial number in the address, opens it raw and
 * moves bytes through a reader and a writer thread, so that every call waits with a time-out
 * instead of blocking in the terminal.
 *
 * Channels and lengths are those of the transport hook (comm/ordo/zrio_hook.h). Time-outs are in
 * units of 10 ms. Results: 0 success; -1 bad arguments or a failed allocation; 4107 a channel
 * rule forbids the call; any other failure c (an errno value, 16 for a device that cannot be
 * opened, 110 for a time-out) as 4096 + c.
 *
 * Writes: a write that times out (4206) stays with the writer thread; the next write waits for
 * it within its own time-out and then writes its own data (still pending: 4206, nothing taken).
 * Reads: a reader failure (the printer gone) is reported by the next read once the bytes that
 * came before it have been taken.
 */
#ifndef ZV_COMM_TRANSPORTS_ZRIO_USB_CDC_H
#define ZV_COMM_TRANSPORTS_ZRIO_USB_CDC_H

#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 after every zriolibCreate; while it is 0 the threads move no data and a close leaves the
   terminal settings as they are. */
ZV_EXPORT extern uint8_t bUseClassDriver;

ZV_EXPORT void *zriolibCreate(const char *address);
/* Does not close an open device: callers close every channel first. */
ZV_EXPORT void zriolibDestroy(void *context);
/* info, when given, is a 32-byte block that receives endpoint type 15 in its first 16-bit field;
   addressOut, when given, receives a malloc'd copy of the decoded address. */
ZV_EXPORT int zriolibOpen(void *context, int channel, void *info, char **addressOut, int timeout);
ZV_EXPORT int zriolibClose(void *context, int channel);
ZV_EXPORT int zriolibRead(void *context, int channel, void *buffer, int32_t *length, int timeout);
ZV_EXPORT int zriolibEventRead(void *context, int channel, void **buffer, int32_t *length,
                               int timeout);
ZV_EXPORT int zriolibWrite(void *context, int channel, const void *data, int32_t *length,
                           int timeout);

#ifdef __cplusplus
}
#endif

#endif
