// The backend relay: transport steps carried out by the CUPS backend on the filter's behalf.
// Requests go out on standard output (which CUPS hands to the backend); replies come back on the
// CUPS back channel. Header words are 32-bit in the host's byte order.
#ifndef ZV_COMM_ORDO_ORDO_RELAY_H
#define ZV_COMM_ORDO_ORDO_RELAY_H

#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RELAY_REQUEST_HEADER = 52,
    RELAY_REPLY_HEADER = 48,
    RELAY_FAMILY_USB = 0x10000,
    RELAY_FAMILY_WS = 0x100,
    RELAY_REPLY_BASE = 0x1000000,
    RELAY_NOTIFY = 0x20C,
    /* Steps of a family: request type = family + step. */
    RELAY_STEP_CREATE = 1,
    RELAY_STEP_OPEN = 2,
    RELAY_STEP_WRITE = 3,
    RELAY_STEP_READ = 4,
    RELAY_STEP_CLOSE = 5,
    RELAY_STEP_DESTROY = 6
};

typedef struct uktsendHandle {
    uint32_t backendHandle;
    /* The family of a USB-family handle; the create call's second argument for the web
       service. */
    uint32_t family;
} uktsendHandle;

ZV_EXPORT int backendMakeBasePacket(void *header);
ZV_EXPORT int backendCheckBasePacket(const void *packet);
ZV_EXPORT int sendCommonMakeRequest(uint32_t type, uint32_t handle, uint32_t a, uint32_t b,
                                    uint32_t textLength, uint32_t dataLength, uint32_t extraLength,
                                    const void *text, const void *data);
/* Reads one reply. `dataLength` holds the capacity of `data` on entry (a step passes no more than
   the count it wants) and the count stored on return; what does not fit is read and dropped. A
   negative wait waits without limit. */
ZV_EXPORT int sendCommonAnalyzeResponse(uktsendHandle *handle, uint32_t expectedType, double wait,
                                        char **text, void *data, int32_t *dataLength);

ZV_EXPORT void *uktsend_select_zriolibCreate(const char *address, uint32_t family);
ZV_EXPORT int uktsend_select_zriolibOpen(void *handle, int channel, int ignored, void **information,
                                         int timeout);
ZV_EXPORT int uktsend_select_zriolibWrite(void *handle, int channel, const void *data,
                                          int32_t *length, int timeout);
ZV_EXPORT int uktsend_select_zriolibRead(void *handle, int channel, void *buffer, int32_t *length,
                                         int timeout);
ZV_EXPORT int uktsend_select_zriolibEventRead(void *handle, int channel, void **buffer,
                                              int32_t *length, int timeout);
ZV_EXPORT int uktsend_select_zriolibClose(void *handle, int channel);
ZV_EXPORT int uktsend_select_zriolibDestroy(void *handle);

ZV_EXPORT void *uktsend_zriolibCreate(const char *address);
ZV_EXPORT int uktsend_zriolibOpen(void *handle, int channel, int ignored, void **information,
                                  int timeout);
ZV_EXPORT int uktsend_zriolibWrite(void *handle, int channel, const void *data, int32_t *length,
                                   int timeout);
ZV_EXPORT int uktsend_zriolibRead(void *handle, int channel, void *buffer, int32_t *length,
                                  int timeout);
ZV_EXPORT int uktsend_zriolibEventRead(void *handle, int channel, void **buffer, int32_t *length,
                                       int timeout);
ZV_EXPORT int uktsend_zriolibClose(void *handle, int channel);
ZV_EXPORT int uktsend_zriolibDestroy(void *handle);

ZV_EXPORT void *uktsend_select_ws_zriolibCreate(const char *address, uint32_t secondWord);
ZV_EXPORT int uktsend_select_ws_zriolibOpen(void *handle, int channel, int ignored,
                                            void **information, int timeout);
ZV_EXPORT int uktsend_select_ws_zriolibWrite(void *handle, int channel, const void *packet,
                                             int32_t *length, int timeout, void *answer,
                                             int32_t *answerLength, const char *printerAddress);
ZV_EXPORT int uktsend_select_ws_zriolibRead(void *handle, int channel, void *buffer,
                                            int32_t *length, int timeout);
ZV_EXPORT int uktsend_select_ws_zriolibEventRead(void *handle, int channel, void **buffer,
                                                 int32_t *length, int timeout);
ZV_EXPORT int uktsend_select_ws_zriolibClose(void *handle, int channel);
ZV_EXPORT int uktsend_select_ws_zriolibDestroy(void *handle);

ZV_EXPORT int uktsend_select_usb_notifyCommRelay(uint32_t a, int32_t number, const void *data,
                                                 int32_t *dataLength, uint32_t b);

#ifdef __cplusplus
}
#endif

#endif
