// The communication relay's API: the information service's Info_* functions, served by loading
// the information library of the driver folder a caller names, and one-shot calls that each open
// a session, make one call and close it again. A program includes this header or the service's
// own devinfo/info_api.h, never both: the names are the same, the session handles differ.
#pragma once

#include <stdint.h>

#include "base/export.h"
#include "colour/calib_records.h"
#include "devinfo/info_records.h"
#include "devinfo/ppd_optlist.h"

#ifdef __cplusplus
extern "C" {
#endif

// The information service's own session handle, opaque to the relay.
typedef struct InfoSessionRec *InfoServiceSession;

// The entry points of the information library, in their slot order after its handle. The first
// 21 must be there; the last three (user management) may be missing.
typedef struct InfoLibraryTable {
    // Handle of the loaded library that the entry points below belong to. They can be called only
    // while it stays loaded. With 8-byte pointers the handle is at offset 0 and entry n at offset
    // 8n, so the 21st, Info_SendXmlData, is at 168 and the three optional ones follow at 176, 184
    // and 192. Inserting or reordering members breaks any code that fills the table by slot
    // position.
    void *library;
    // Symbols looked up at run time carry no type information, so these declarations are the only
    // check on how the library is called. A parameter or return type that differs from the
    // library's own compiles cleanly and then fails at the call.
    InfoServiceSession (*Info_Initialize)(const char *, const char *, const char *, uint8_t,
                                          InfoDeviceUriRecord *);
    // Must run while the library is still loaded, because the code that ends the session lives in
    // that library.
    void (*Info_Terminate)(InfoServiceSession);
    int (*Info_CreateUpdatedOptions)(InfoServiceSession, uint8_t, const char *, OptionListItem **);
    // A list from Info_CreateUpdatedOptions goes back through this entry of the same table, so
    // that the library which built the items also releases them.
    void (*Info_DestroyUpdatedOptions)(InfoServiceSession, OptionListItem *);
    int (*Info_UpdateOptions)(InfoServiceSession, OptionListItem *);
    // The yes-or-no entries return int here, while the relay's functions of the same names return
    // uint8_t, so their results are narrowed on the way out.
    int (*Info_CheckDuplex)(InfoServiceSession);
    int (*Info_UseVendorBackend)(InfoServiceSession);
    int (*Info_CapableBiDirection)(InfoServiceSession);
    // Both sizes are long here, but Info_SendXmlData reports its reply size through a uint32_t
    // pointer. Where long has 64 bits the two output variables are not interchangeable.
    int (*Info_Duplex_GetPrinterXML_ByCtrlID)(InfoServiceSession, uint8_t, long, const char *, long,
                                              char **, long *);
    int (*Info_Duplex_EnableManagement)(InfoServiceSession);
    int (*Info_Duplex_CheckManagement)(InfoServiceSession, const char *, const char *, char **);
    int (*Info_Duplex_CheckManagementAndWriteCache)(InfoServiceSession, const char *, const char *);
    int (*Info_GetCheckManagementResultFromCache)(InfoServiceSession, const char *, const char *);
    int (*Info_Duplex_GetDigregData)(InfoServiceSession, DigregGapData *);
    // Returns long, unlike the int entries around it; keep the full width when passing the result
    // on.
    long (*Info_SimplexDuplex_GetCalib3Info)(InfoServiceSession, OptionListItem *, ZRCalib3 *,
                                             const char *);
    int (*Info_CheckCacheFile)(InfoServiceSession, uint8_t *);
    int (*Info_GetJobAccountSettings)(InfoServiceSession, const char *, uint8_t *, char **, char **,
                                      uint8_t *, uint8_t *, char **, char **);
    int (*Info_SaveJobAccountSettings)(InfoServiceSession, const char *, uint8_t, const char *,
                                       const char *, uint8_t, uint8_t, const char *, const char *);
    int (*Info_GetPreferencePrintSettings)(InfoServiceSession, const char *, char **, char **,
                                           char **, uint8_t *, int64_t *, char **, char **,
                                           char **);
    int (*Info_SavePreferencePrintSettings)(InfoServiceSession, const char *, const char *,
                                            const char *, const char *, uint8_t, int64_t,
                                            const char *, const char *, const char *);
    int (*Info_SendXmlData)(InfoServiceSession, const char *, long, char **, uint32_t *, long);
    // From here on an entry may be absent, so test each pointer before calling it. The three are
    // separate pointers, and finding one does not prove the others.
    int (*Info_Duplex_CheckUserManagement)(InfoServiceSession, const char *, const char *);
    int (*Info_Duplex_CheckUserManagementAndWriteCache)(InfoServiceSession, const char *,
                                                        const char *);
    int (*Info_GetCheckUserManagementResultFromCache)(InfoServiceSession, const char *,
                                                      const char *);
} InfoLibraryTable;

// A relay session: the loaded information library and the service's session in it.
typedef struct InfoRelaySession {
    // Needed for every call on the session, including the one that ends it, so the table has to
    // outlive the service session.
    InfoLibraryTable *table;
    // Has meaning only to the library in the table beside it; never pass it to functions of
    // another loaded copy or to the relay's own Info_* functions, which expect an
    // InfoRelaySession.
    InfoServiceSession service;
} InfoRelaySession;

// Loading of the information library.
InfoLibraryTable *zLoadInfoLibrary(const char *path);
// Call this after the last use of any entry point, and after the service session has been
// terminated. Sessions hold a plain pointer to the table, so nothing keeps it alive for them.
void zFreeInfoLibrary(InfoLibraryTable *table);

// Sessions.
ZV_EXPORT InfoRelaySession *Info_Initialize(const char *driverFolder, const char *queue,
                                            const char *locale, uint8_t flag,
                                            InfoDeviceUriRecord *record);
// Release option lists first, since Info_DestroyUpdatedOptions needs a live session. The handle is
// passed by value, so the caller's variable still holds the old pointer afterwards and must not be
// used again.
ZV_EXPORT void Info_Terminate(InfoRelaySession *session);
// Takes the queue before the driver folder, the reverse of Info_Initialize, and has no flag
// parameter. Both are plain strings, so the compiler does not notice a swap.
InfoRelaySession *z_Info_Initialize(const char *queue, const char *driverFolder,
                                    InfoDeviceUriRecord *record, const char *locale);

// Forwarders: the service's call with the service's session, or the default when the session,
// a required argument or the entry point is missing.
ZV_EXPORT int Info_CreateUpdatedOptions(InfoRelaySession *session, uint8_t force,
                                        const char *specId, OptionListItem **list);
ZV_EXPORT void Info_DestroyUpdatedOptions(InfoRelaySession *session, OptionListItem *list);
ZV_EXPORT int Info_UpdateOptions(InfoRelaySession *session, OptionListItem *list);
// Only the low byte of an int survives conversion to uint8_t: -1 would arrive as 255 and 256 as 0.
// Callers should therefore not test these results for negative values.
ZV_EXPORT uint8_t Info_CheckDuplex(InfoRelaySession *session);
ZV_EXPORT uint8_t Info_UseVendorBackend(InfoRelaySession *session);
ZV_EXPORT uint8_t Info_CapableBiDirection(InfoRelaySession *session);
// The request ID comes before the data here but last in Info_SendXmlData; both it and the size are
// long, so mixing them up compiles.
ZV_EXPORT int Info_Duplex_GetPrinterXML_ByCtrlID(InfoRelaySession *session, uint8_t force,
                                                 long requestId, const char *data, long size,
                                                 char **xml, long *xmlSize);
ZV_EXPORT uint8_t Info_Duplex_EnableManagement(InfoRelaySession *session);
// The only management check with an output for a converted ID; the two cache variants below return
// just the result.
ZV_EXPORT uint8_t Info_Duplex_CheckManagement(InfoRelaySession *session, const char *id,
                                              const char *password, char **convertedId);
ZV_EXPORT uint8_t Info_Duplex_CheckManagementAndWriteCache(InfoRelaySession *session,
                                                           const char *id, const char *password);
ZV_EXPORT uint8_t Info_GetCheckManagementResultFromCache(InfoRelaySession *session, const char *id,
                                                         const char *password);
// This and the next two depend on the optional entries. A library without them gives the same
// default as a null session, so the result alone does not tell the caller which case occurred.
ZV_EXPORT uint8_t Info_Duplex_CheckUserManagement(InfoRelaySession *session, const char *user,
                                                  const char *password);
ZV_EXPORT uint8_t Info_Duplex_CheckUserManagementAndWriteCache(InfoRelaySession *session,
                                                               const char *user,
                                                               const char *password);
ZV_EXPORT uint8_t Info_GetCheckUserManagementResultFromCache(InfoRelaySession *session,
                                                             const char *user,
                                                             const char *password);
ZV_EXPORT int Info_Duplex_GetDigregData(InfoRelaySession *session, DigregGapData *gaps);
ZV_EXPORT long Info_SimplexDuplex_GetCalib3Info(InfoRelaySession *session, OptionListItem *options,
                                                ZRCalib3 *calib3, const char *calibrationType);
// The return value and the flag are separate results; read the flag only after checking the return
// value.
ZV_EXPORT int Info_CheckCacheFile(InfoRelaySession *session, uint8_t *flag);
ZV_EXPORT int Info_GetJobAccountSettings(InfoRelaySession *session, const char *loginName,
                                         uint8_t *useJobAccount, char **id, char **password,
                                         uint8_t *monoAccountingOff, uint8_t *confirmPrinting,
                                         char **userManagementMode, char **userPassword);
// Takes its values in the order Info_GetJobAccountSettings hands them out, so settings can be
// read, changed and written back position by position.
ZV_EXPORT int Info_SaveJobAccountSettings(InfoRelaySession *session, const char *loginName,
                                          uint8_t useJobAccount, const char *id,
                                          const char *password, uint8_t monoAccountingOff,
                                          uint8_t confirmPrinting, const char *userManagementMode,
                                          const char *userPassword);
ZV_EXPORT int Info_GetPreferencePrintSettings(InfoRelaySession *session, const char *loginName,
                                              char **userName, char **securedPassword,
                                              char **boxNumber, uint8_t *ipFaxConfirm,
                                              int64_t *nameSetIndex, char **noticeMode,
                                              char **noticeContents, char **noticeAddress);
// Mirrors the order of Info_GetPreferencePrintSettings. The index is int64_t on both sides, so its
// width does not depend on the platform's long.
ZV_EXPORT int Info_SavePreferencePrintSettings(InfoRelaySession *session, const char *loginName,
                                               const char *userName, const char *securedPassword,
                                               const char *boxNumber, uint8_t ipFaxConfirm,
                                               int64_t nameSetIndex, const char *noticeMode,
                                               const char *noticeContents,
                                               const char *noticeAddress);
// The reply length is 32 bits wide although the request size is a long.
ZV_EXPORT int Info_SendXmlData(InfoRelaySession *session, const char *xml, long size, char **reply,
                               uint32_t *replySize, long requestId);

// One-shot calls: 1 for success, 0 for any failure.
ZV_EXPORT int drivsrctools_InfoFunc_SendMirvaCommand(const char *queue, const char *driverFolder,
                                                     InfoDeviceUriRecord *record, const char *xml,
                                                     long length, char **reply,
                                                     uint32_t *replyLength, long requestId,
                                                     const char *locale);
// The locale sits between s6 and s7, not at the end as in the other one-shot calls. By type, s1 to
// s6 and then s7 to s9 line up with the arguments of Info_SavePreferencePrintSettings after its
// session. Exchanging the locale with s7 would compile.
ZV_EXPORT int drivsrctools_InfoFunc_SavePreferencePrintSettings(
    const char *queue, const char *driverFolder, InfoDeviceUriRecord *record, const char *s1,
    const char *s2, const char *s3, const char *s4, uint8_t s5, int64_t s6, const char *locale,
    const char *s7, const char *s8, const char *s9);
// By type, a1 to a8 line up with the arguments of Info_SaveJobAccountSettings after its session;
// here the locale does come last.
ZV_EXPORT int drivsrctools_InfoFunc_SaveJobAccountSettings(
    const char *queue, const char *driverFolder, InfoDeviceUriRecord *record, const char *a1,
    uint8_t a2, const char *a3, const char *a4, uint8_t a5, uint8_t a6, const char *a7,
    const char *a8, const char *locale);
// Since 0 stands for any failure, a refused user and a library that could not be loaded look the
// same to the caller.
ZV_EXPORT int drivsrctools_InfoFunc_GetCheckUserManagementResultFromCache(
    const char *queue, const char *driverFolder, InfoDeviceUriRecord *record, const char *user,
    const char *password, const char *locale);
ZV_EXPORT int drivsrctools_InfoFunc_CheckUserManagementAndWriteCache(
    const char *queue, const char *driverFolder, InfoDeviceUriRecord *record, const char *user,
    const char *password, const char *locale);
ZV_EXPORT int drivsrctools_InfoFunc_CheckUserManagement(const char *queue, const char *driverFolder,
                                                        InfoDeviceUriRecord *record,
                                                        const char *user, const char *password,
                                                        const char *locale);
ZV_EXPORT int drivsrctools_InfoFunc_GetCheckManagementResultFromCache(
    const char *queue, const char *driverFolder, InfoDeviceUriRecord *record, const char *id,
    const char *password, const char *locale);
ZV_EXPORT int drivsrctools_InfoFunc_CheckManagementAndWriteCache(
    const char *queue, const char *driverFolder, InfoDeviceUriRecord *record, const char *id,
    const char *password, const char *locale);
// Has no output for the converted ID that the session form provides; a caller that needs it must
// open a session and use Info_Duplex_CheckManagement.
ZV_EXPORT int drivsrctools_InfoFunc_CheckManagement(const char *queue, const char *driverFolder,
                                                    InfoDeviceUriRecord *record, const char *id,
                                                    const char *password, const char *locale);
// Has no reply or length parameter, so the printer's XML does not come back through this call.
ZV_EXPORT int drivsrctools_InfoFunc_GetPrinterInfo(const char *queue, const char *driverFolder,
                                                   InfoDeviceUriRecord *record, const char *locale);

// Adapters of the request routing: 0 for success, -1 for failure.
int sendXMLData_CallInfo(const char *queue, const char *xml, long length, char **reply,
                         uint32_t *replyLength, long requestId, const char *locale,
                         const char *driverFolder, const char *routeUri);
// Success is 0 here but 1 in the one-shot calls, so a one-shot result cannot be returned
// unchanged: 1 has to become 0, and 0 has to become -1. The locale also comes before the driver
// folder, and the route is given as a URI string where the one-shot calls take a record.
int getPrinterInfo_CallInfo(const char *queue, const char *locale, const char *driverFolder,
                            const char *routeUri);

#ifdef __cplusplus
}
#endif
