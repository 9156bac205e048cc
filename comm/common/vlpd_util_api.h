/*
 * The 36 functions of the XML and socket wrapper library libvlpd_utilr.so: the printer daemon's
 * socket session and the XML dictionary writer and reader. The library lies in the driver folder's
 * "Bidi" subfolder and is only reached through the Bidi_* forwarders (comm/common/bidi_handle.h).
 *
 * Ownership: texts and byte blocks that the library hands out (documents, strings, binary values,
 * daemon replies) are allocated with malloc and freed by the caller with free. Writers and readers
 * are released by their Destroy function.
 *
 * Lengths are byte counts without a terminator. Integers are C longs; queries answer non-zero when
 * the value was found and leave the output unchanged otherwise.
 */
#ifndef ZV_COMM_COMMON_VLPD_UTIL_API_H
#define ZV_COMM_COMMON_VLPD_UTIL_API_H

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZvXmlWriter ZvXmlWriter;
typedef struct ZvXmlReader ZvXmlReader;
typedef struct ZvSktSession ZvSktSession;

/*
 * X(name, result type, parameter list) for every function, in binding order.
 */
#define ZV_VLPD_UTIL_FUNCTIONS(X)                                                                  \
    X(zvsktwrapQueueListNew, int,                                                                  \
      (const char *driverFolder, int *count, char ***names, void **listA, void **listB))           \
    X(zvsktwrapQueueListDestroy, void, (int count, char **names, void *listA, void *listB))        \
    X(zvsktwrapNew, ZvSktSession *,                                                                \
      (const char *queue, const char *locale, const char *driverFolder, int port))                 \
    X(zvsktwrapControl, int,                                                                       \
      (ZvSktSession * session, int requestId, const char *data, int size, char **reply,            \
       int *replySize))                                                                            \
    X(zvsktwrapDestroy, void, (ZvSktSession * session))                                            \
    X(zvxmlwrapCleanup, void, (void))                                                              \
    X(zvxmlwrapSet_New, ZvXmlWriter *, (void))                                                     \
    X(zvxmlwrapSet_OpenDict, int, (ZvXmlWriter * writer, const char *key, int index))              \
    X(zvxmlwrapSet_Long, int, (ZvXmlWriter * writer, const char *key, long value))                 \
    X(zvxmlwrapSet_Double, int, (ZvXmlWriter * writer, const char *key, double value))             \
    X(zvxmlwrapSet_String, int,                                                                    \
      (ZvXmlWriter * writer, const char *key, const char *text, int length, const char *encoding)) \
    X(zvxmlwrapSet_Binary, int,                                                                    \
      (ZvXmlWriter * writer, const char *key, const void *data, int length))                       \
    X(zvxmlwrapSet_OpenArray, int, (ZvXmlWriter * writer, const char *key))                        \
    X(zvxmlwrapSet_LongToArray, int, (ZvXmlWriter * writer, long value))                           \
    X(zvxmlwrapSet_DoubleToArray, int, (ZvXmlWriter * writer, double value))                       \
    X(zvxmlwrapSet_StringToArray, int,                                                             \
      (ZvXmlWriter * writer, const char *text, int length, const char *encoding))                  \
    X(zvxmlwrapSet_BinaryToArray, int, (ZvXmlWriter * writer, const void *data, int length))       \
    X(zvxmlwrapSet_CloseArray, int, (ZvXmlWriter * writer))                                        \
    X(zvxmlwrapSet_CloseDict, int, (ZvXmlWriter * writer))                                         \
    X(zvxmlwrapSet_Destroy, int, (ZvXmlWriter * writer, char **text, int *length, int flag))       \
    X(zvxmlwrapGet_New, ZvXmlReader *, (const char *text, int length))                             \
    X(zvxmlwrapGet_DictCount, int, (ZvXmlReader * reader, const char *key, int *count))            \
    X(zvxmlwrapGet_OpenDict, int, (ZvXmlReader * reader, const char *key, int index))              \
    X(zvxmlwrapGet_Long, int, (ZvXmlReader * reader, const char *key, long *value, int flag))      \
    X(zvxmlwrapGet_Double, int, (ZvXmlReader * reader, const char *key, double *value, int flag))  \
    X(zvxmlwrapGet_String, int,                                                                    \
      (ZvXmlReader * reader, const char *key, char **text, int *length, const char *encoding,      \
       const char *fallback))                                                                      \
    X(zvxmlwrapGet_Binary, int, (ZvXmlReader * reader, const char *key, void **data, int *length)) \
    X(zvxmlwrapGet_ArrayCount, int, (ZvXmlReader * reader, const char *key, int *count))           \
    X(zvxmlwrapGet_OpenArray, int, (ZvXmlReader * reader, const char *key))                        \
    X(zvxmlwrapGet_LongFromArray, int, (ZvXmlReader * reader, int index, long *value, int flag))   \
    X(zvxmlwrapGet_DoubleFromArray, int,                                                           \
      (ZvXmlReader * reader, int index, double *value, int flag))                                  \
    X(zvxmlwrapGet_StringFromArray, int,                                                           \
      (ZvXmlReader * reader, int index, char **text, int *length, const char *encoding,            \
       const char *fallback))                                                                      \
    X(zvxmlwrapGet_BinaryFromArray, int,                                                           \
      (ZvXmlReader * reader, int index, void **data, int *length))                                 \
    X(zvxmlwrapGet_CloseArray, int, (ZvXmlReader * reader))                                        \
    X(zvxmlwrapGet_CloseDict, int, (ZvXmlReader * reader))                                         \
    X(zvxmlwrapGet_Destroy, int, (ZvXmlReader * reader))

/* One function-pointer type per library function: <name>Fn. */
#define ZV_VLPD_UTIL_FN_TYPE(name, result, params) typedef result(*name##Fn) params;
ZV_VLPD_UTIL_FUNCTIONS(ZV_VLPD_UTIL_FN_TYPE)
#undef ZV_VLPD_UTIL_FN_TYPE

/* The library's own declarations (only the library defines them). */
#define ZV_VLPD_UTIL_DECLARE(name, result, params) ZV_EXPORT result name params;
ZV_VLPD_UTIL_FUNCTIONS(ZV_VLPD_UTIL_DECLARE)
#undef ZV_VLPD_UTIL_DECLARE

#ifdef __cplusplus
}
#endif

#endif
