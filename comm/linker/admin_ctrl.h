/*
 * Administrative requests: commAdminCtrl and the request table it dispatches through.
 */
#ifndef ZV_COMM_LINKER_ADMIN_CTRL_H
#define ZV_COMM_LINKER_ADMIN_CTRL_H

#include <stdint.h>

#include "comm/common/comm_context.h"
#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A request handler: reads the request XML and hands out a reply text (malloc'd by the XML
 * library, owned by the caller of commAdminCtrl). */
typedef int32_t (*CommRequestHandler)(CommContext *context, const char *requestXml,
                                      int32_t requestLength, char **replyText,
                                      int32_t *replyLength);

typedef struct CommRequestRow {
    intptr_t requestId;
    CommRequestHandler handler;
} CommRequestRow;

enum { COMM_REQUEST_COUNT = 24 };

ZV_EXPORT extern CommRequestRow commReqProcTbl[COMM_REQUEST_COUNT];

/* Writes the reply {"result_error": code}: the XML library's result, or -1 without context, device
 * record or a reply pointer. */
int32_t setResultErrorXML(CommContext *context, int32_t code, char **replyText,
                          int32_t *replyLength);

ZV_EXPORT int32_t commAdminCtrl(CommContext *context, int32_t requestId, const char *requestXml,
                                int32_t requestLength, char **replyText, int32_t *replyLength);

#ifdef __cplusplus
}
#endif

#endif
