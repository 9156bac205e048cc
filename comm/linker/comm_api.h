/*
 * The communication API of libCUPS_Linkerr, bound by name by the printer information service.
 * Results are 32-bit signed; -1 means failure.
 */
#ifndef ZV_COMM_LINKER_COMM_API_H
#define ZV_COMM_LINKER_COMM_API_H

#include <stdint.h>

#include "comm/common/comm_context.h"
#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

ZV_EXPORT CommContext *commCreateContext(const char *queueName, const char *deviceUri,
                                         const char *driverFolder, const char *locale, int32_t mode,
                                         uintptr_t flags);
ZV_EXPORT void commDeleteContext(CommContext *context);
ZV_EXPORT int32_t commJobInitialize(CommContext *context, int32_t type);
ZV_EXPORT int32_t commJobStart(CommContext *context);
ZV_EXPORT int32_t commJobWrite(CommContext *context, const void *data, int32_t *length);
ZV_EXPORT int32_t commJobEnd(CommContext *context);
ZV_EXPORT void commJobTerminate(CommContext *context);
ZV_EXPORT int32_t commAdminInitialize(CommContext *context, int32_t type);
ZV_EXPORT int32_t commAdminStart(CommContext *context);
ZV_EXPORT int32_t commAdminGetStatus(CommContext *context, void *a, void *b);
ZV_EXPORT int32_t commAdminEnd(CommContext *context);
ZV_EXPORT void commAdminTerminate(CommContext *context);
ZV_EXPORT BidiHandle commAdminGetUtilHandle(CommContext *context);
ZV_EXPORT int32_t commBidiNew(CommContext *context);
ZV_EXPORT void commBidiDestroy(CommContext *context);

/* commAdminCtrl(context, requestId, requestXml, requestLength, replyText, replyLength) belongs to
 * the request dispatch. */

#ifdef __cplusplus
}
#endif

#endif
