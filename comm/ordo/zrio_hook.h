// The transport hook: the seven functions through which the protocol client moves packets. Each
// administrative plug-in exports them from its own library, as the one adapter of
// zrio_adapter.cc over its Transport (comm/common/transport.h); the client only calls them.
//
// Every length is an in/out count: on entry what is offered or wanted, on return what was taken
// or delivered. 0 is success; a system failure is reported as 4096 + errno.
#ifndef ZV_COMM_ORDO_ZRIO_HOOK_H
#define ZV_COMM_ORDO_ZRIO_HOOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Channels of one connection. */
enum {
    ZRIO_CHANNEL_PRINT = 0,
    ZRIO_CHANNEL_CONTROL = 1,
    ZRIO_CHANNEL_RESOURCE = 2,
    /* The resource channel as opened when the connection asked for a reservation; only the open
       takes this form. */
    ZRIO_CHANNEL_RESOURCE_FLAGGED = 0x102
};

/* Time-outs in the transport's own unit (tenths or hundredths of a second). */
enum {
    ZRIO_TIMEOUT_OPEN = 1000,
    ZRIO_TIMEOUT_REQUEST = 100,
    ZRIO_TIMEOUT_PRINT = 300,
    ZRIO_TIMEOUT_EVENT = 0
};

/* Result codes with a meaning of their own. */
enum {
    ZRIO_OK = 0,
    ZRIO_SYSTEM_ERROR_BASE = 4096,
    ZRIO_WOULD_BLOCK = 4107, /* ends the exchange at once */
    ZRIO_TIMED_OUT = 4206    /* nothing happened in time; the request may go out again */
};

/* The capacity of the caller's event buffer. */
enum { ZRIO_EVENT_CAPACITY = 4096 };

void *zrioCreate(const char *address);
int zrioOpen(void *handle, int channel, int reserved, void **information, int timeout);
int zrioWrite(void *handle, int channel, const void *bytes, int32_t *length, int timeout);
int zrioRead(void *handle, int channel, void *buffer, int32_t *length, int timeout);
/* Hands out a malloc block of event data in *buffer; the caller frees it. */
int zrioEventRead(void *handle, int channel, void **buffer, int32_t *length, int timeout);
int zrioClose(void *handle, int channel);
void zrioDestroy(void *handle);

#ifdef __cplusplus
}
#endif

#endif
