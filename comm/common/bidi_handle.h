/*
 * BidiHandle: the XML and socket wrapper library loaded from "<driver folder>/Bidi" and its
 * forwarders. Every user makes its own handle with Bidi_Create and reaches each library function
 * through the Bidi_* forwarder of the same name (see comm/common/vlpd_util_api.h for the
 * arguments and for who frees what).
 *
 * A forwarder whose entry is empty answers -1; those that hand out a writer, a reader or a truth
 * value answer 0 (null or false) instead.
 */
#ifndef ZV_COMM_COMMON_BIDI_HANDLE_H
#define ZV_COMM_COMMON_BIDI_HANDLE_H

#include <stdint.h>

#include "comm/common/vlpd_util_api.h"
#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The bound library: its handle, then one entry per function in binding order. */
typedef struct VlpdUtilLibrary {
    void *library;
#define ZV_VLPD_UTIL_SLOT(name, result, params) name##Fn name;
    ZV_VLPD_UTIL_FUNCTIONS(ZV_VLPD_UTIL_SLOT)
#undef ZV_VLPD_UTIL_SLOT
} VlpdUtilLibrary;

typedef struct BidiHandleRec {
    VlpdUtilLibrary *table;
    ZvSktSession *daemonSession; /* from Bidi_zvsktwrapNew until Bidi_zvsktwrapDestroy */
    char *driverFolder;
    int32_t daemonControlPort;
} BidiHandleRec;
typedef BidiHandleRec *BidiHandle;

/* Loads the library of the folder with every one of its 36 functions bound; null on failure. */
ZV_EXPORT BidiHandle Bidi_Create(const char *driverFolder);
/* Unloads the library and frees the handle; the daemon session is closed by its owner first. */
ZV_EXPORT void Bidi_Destroy(BidiHandle handle);

VlpdUtilLibrary *z_LoadBidiLibrary(const char *path);
void z_FreeBidiLibrary(VlpdUtilLibrary *table);

ZV_EXPORT int Bidi_zvsktwrapQueueListNew(BidiHandle handle, int *count, char ***names, void **listA,
                                         void **listB);
ZV_EXPORT void Bidi_zvsktwrapQueueListDestroy(BidiHandle handle, int count, char **names,
                                              void *listA, void *listB);
ZV_EXPORT int Bidi_zvsktwrapNew(BidiHandle handle, const char *queue, const char *locale);
ZV_EXPORT int Bidi_zvsktwrapControl(BidiHandle handle, int requestId, const char *data, int size,
                                    char **reply, int *replySize);
ZV_EXPORT void Bidi_zvsktwrapDestroy(BidiHandle handle);

ZV_EXPORT ZvXmlWriter *Bidi_zvxmlwrapSet_New(BidiHandle handle);
ZV_EXPORT int Bidi_zvxmlwrapSet_OpenDict(BidiHandle handle, ZvXmlWriter *writer, const char *key,
                                         int index);
ZV_EXPORT int Bidi_zvxmlwrapSet_Long(BidiHandle handle, ZvXmlWriter *writer, const char *key,
                                     long value);
ZV_EXPORT int Bidi_zvxmlwrapSet_Double(BidiHandle handle, ZvXmlWriter *writer, const char *key,
                                       double value);
ZV_EXPORT int Bidi_zvxmlwrapSet_String(BidiHandle handle, ZvXmlWriter *writer, const char *key,
                                       const char *text, int length, const char *encoding);
ZV_EXPORT int Bidi_zvxmlwrapSet_Binary(BidiHandle handle, ZvXmlWriter *writer, const char *key,
                                       const void *data, int length);
ZV_EXPORT int Bidi_zvxmlwrapSet_OpenArray(BidiHandle handle, ZvXmlWriter *writer, const char *key);
ZV_EXPORT int Bidi_zvxmlwrapSet_LongToArray(BidiHandle handle, ZvXmlWriter *writer, long value);
ZV_EXPORT int Bidi_zvxmlwrapSet_DoubleToArray(BidiHandle handle, ZvXmlWriter *writer, double value);
ZV_EXPORT int Bidi_zvxmlwrapSet_StringToArray(BidiHandle handle, ZvXmlWriter *writer,
                                              const char *text, int length, const char *encoding);
ZV_EXPORT int Bidi_zvxmlwrapSet_BinaryToArray(BidiHandle handle, ZvXmlWriter *writer,
                                              const void *data, int length);
ZV_EXPORT int Bidi_zvxmlwrapSet_CloseArray(BidiHandle handle, ZvXmlWriter *writer);
ZV_EXPORT int Bidi_zvxmlwrapSet_CloseDict(BidiHandle handle, ZvXmlWriter *writer);
ZV_EXPORT int Bidi_zvxmlwrapSet_Destroy(BidiHandle handle, ZvXmlWriter *writer, char **text,
                                        int *length, int flag);

ZV_EXPORT ZvXmlReader *Bidi_zvxmlwrapGet_New(BidiHandle handle, const char *text, int length);
ZV_EXPORT int Bidi_zvxmlwrapGet_DictCount(BidiHandle handle, ZvXmlReader *reader, const char *key,
                                          int *count);
ZV_EXPORT int Bidi_zvxmlwrapGet_OpenDict(BidiHandle handle, ZvXmlReader *reader, const char *key,
                                         int index);
ZV_EXPORT int Bidi_zvxmlwrapGet_Long(BidiHandle handle, ZvXmlReader *reader, const char *key,
                                     long *value, int flag);
ZV_EXPORT int Bidi_zvxmlwrapGet_Double(BidiHandle handle, ZvXmlReader *reader, const char *key,
                                       double *value, int flag);
ZV_EXPORT int Bidi_zvxmlwrapGet_String(BidiHandle handle, ZvXmlReader *reader, const char *key,
                                       char **text, int *length, const char *encoding,
                                       const char *fallback);
ZV_EXPORT int Bidi_zvxmlwrapGet_Binary(BidiHandle handle, ZvXmlReader *reader, const char *key,
                                       void **data, int *length);
ZV_EXPORT int Bidi_zvxmlwrapGet_ArrayCount(BidiHandle handle, ZvXmlReader *reader, const char *key,
                                           int *count);
ZV_EXPORT int Bidi_zvxmlwrapGet_OpenArray(BidiHandle handle, ZvXmlReader *reader, const char *key);
ZV_EXPORT int Bidi_zvxmlwrapGet_LongFromArray(BidiHandle handle, ZvXmlReader *reader, int index,
                                              long *value, int flag);
ZV_EXPORT int Bidi_zvxmlwrapGet_DoubleFromArray(BidiHandle handle, ZvXmlReader *reader, int index,
                                                double *value, int flag);
ZV_EXPORT int Bidi_zvxmlwrapGet_StringFromArray(BidiHandle handle, ZvXmlReader *reader, int index,
                                                char **text, int *length, const char *encoding,
                                                const char *fallback);
ZV_EXPORT int Bidi_zvxmlwrapGet_BinaryFromArray(BidiHandle handle, ZvXmlReader *reader, int index,
                                                void **data, int *length);
ZV_EXPORT int Bidi_zvxmlwrapGet_CloseArray(BidiHandle handle, ZvXmlReader *reader);
ZV_EXPORT int Bidi_zvxmlwrapGet_CloseDict(BidiHandle handle, ZvXmlReader *reader);
ZV_EXPORT int Bidi_zvxmlwrapGet_Destroy(BidiHandle handle, ZvXmlReader *reader);

#ifdef __cplusplus
}
#endif

#endif
