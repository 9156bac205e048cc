// The information library's binding and the relay's Info_* forwarders.
#include <cstdlib>
#include <cstring>

#include "base/library.h"
#include "comm/common/util_text.h"
#include "relay/relay_api.h"

namespace {

// Loads the information library from a driver folder at run time, binds its entry points by name
// into a table of function pointers and forwards calls through it. Info_Initialize builds the
// path, loads the table and then opens the service's own session; the relay session it returns
// holds both. A forwarder hands the bound entry point the service session in place of the relay
// session. When the session or a slot is missing, calls that return a status give -1 and calls
// that return a byte give 0. Info_Terminate undoes the opening in reverse order, after which the
// session is gone.
constexpr const char *kInfoLibraryFile = "libdevinfor.so";
// The library path is formatted into a buffer of this size; a longer one is refused.
constexpr size_t kPathBufferSize = 1024;

// Duplicates text, keeping null as null; false when memory runs out.
bool zDuplicate(const char *text, char *&copy) {
    // Null text counts as success, so false means only that strdup failed. The copy is null in
    // both cases, which lets zFreeRecord release a half-filled record.
    copy = nullptr;
    if (text == nullptr) return true;
    copy = strdup(text);
    return copy != nullptr;
}

// Meant for the copy made in Info_Initialize, whose parts come from calloc and strdup. A caller's
// own record must not come here: the one in sendXMLData_CallInfo sits on the stack and borrows its
// string. Since free accepts null, a string that was not copied needs no test.
void zFreeRecord(InfoDeviceUriRecord *record) {
    if (record == nullptr) return;
    std::free(record->deviceUri);
    std::free(record->ppdPath);
    std::free(record);
}

// The table of a session, or null when there is none.
const InfoLibraryTable *zTableOf(const InfoRelaySession *session) {
    return session == nullptr ? nullptr : session->table;
}

// Calls the slot's entry point with the service's session, or gives the default when the session
// or slot is missing. The relay's own names never reach the service: it calls what it bound.
template <typename Result, typename Fn, typename... Args>
Result zForward(const InfoRelaySession *session, Fn InfoLibraryTable::*slot, Result fallback,
                Args... args) {
    const InfoLibraryTable *table = zTableOf(session);
    // The slot is tested as well as the table, because a loaded table may still lack the
    // user-management names.
    if (table == nullptr || table->*slot == nullptr) return fallback;
    // A table was found through the session, so the session is not null here. The cast brings the
    // entry point's result to the type of the fallback, so both ways out return the same type.
    return static_cast<Result>((table->*slot)(session->service, args...));
}

}  // namespace

extern "C" {

// Returns a table with the library open and the required names bound, or null with the table
// already released. The caller owns the table and gives it back through zFreeInfoLibrary.
InfoLibraryTable *zLoadInfoLibrary(const char *path) {
    if (path == nullptr) return nullptr;
    // Zeroed memory makes each slot start as null, the value zForward reads as "not there", and
    // leaves the library handle null for the early failure below.
    auto *table = static_cast<InfoLibraryTable *>(std::calloc(1, sizeof(InfoLibraryTable)));
    if (table == nullptr) return nullptr;
    zv::base::Library library = zv::base::Library::Open(path, zv::base::Library::Binding::kNow);
    if (!library) {
        zFreeInfoLibrary(table);
        return nullptr;
    }
    // A missing name does not stop the binding; it is noticed once, after the last required name.
    // A new required entry therefore belongs above the completeness test, and an optional one
    // below it.
    library.Bind("Info_Initialize", table->Info_Initialize);
    library.Bind("Info_Terminate", table->Info_Terminate);
    library.Bind("Info_CreateUpdatedOptions", table->Info_CreateUpdatedOptions);
    library.Bind("Info_DestroyUpdatedOptions", table->Info_DestroyUpdatedOptions);
    library.Bind("Info_UpdateOptions", table->Info_UpdateOptions);
    library.Bind("Info_CheckDuplex", table->Info_CheckDuplex);
    library.Bind("Info_UseVendorBackend", table->Info_UseVendorBackend);
    library.Bind("Info_CapableBiDirection", table->Info_CapableBiDirection);
    library.Bind("Info_Duplex_GetPrinterXML_ByCtrlID", table->Info_Duplex_GetPrinterXML_ByCtrlID);
    library.Bind("Info_Duplex_EnableManagement", table->Info_Duplex_EnableManagement);
    library.Bind("Info_Duplex_CheckManagement", table->Info_Duplex_CheckManagement);
    library.Bind("Info_Duplex_CheckManagementAndWriteCache",
                 table->Info_Duplex_CheckManagementAndWriteCache);
    library.Bind("Info_GetCheckManagementResultFromCache",
                 table->Info_GetCheckManagementResultFromCache);
    library.Bind("Info_Duplex_GetDigregData", table->Info_Duplex_GetDigregData);
    library.Bind("Info_SimplexDuplex_GetCalib3Info", table->Info_SimplexDuplex_GetCalib3Info);
    library.Bind("Info_CheckCacheFile", table->Info_CheckCacheFile);
    library.Bind("Info_GetJobAccountSettings", table->Info_GetJobAccountSettings);
    library.Bind("Info_SaveJobAccountSettings", table->Info_SaveJobAccountSettings);
    library.Bind("Info_GetPreferencePrintSettings", table->Info_GetPreferencePrintSettings);
    library.Bind("Info_SavePreferencePrintSettings", table->Info_SavePreferencePrintSettings);
    library.Bind("Info_SendXmlData", table->Info_SendXmlData);
    // Everything up to here is required; the user-management names may be missing.
    const bool complete = library.MissingSymbol().empty();
    // These binds come after the completeness result was taken, so a library without them still
    // loads. A check that needs one of them then gives 0 through zForward, while the rest of the
    // session works normally.
    library.Bind("Info_Duplex_CheckUserManagement", table->Info_Duplex_CheckUserManagement);
    library.Bind("Info_Duplex_CheckUserManagementAndWriteCache",
                 table->Info_Duplex_CheckUserManagementAndWriteCache);
    library.Bind("Info_GetCheckUserManagementResultFromCache",
                 table->Info_GetCheckUserManagementResultFromCache);
    // The handle moves into the table before the completeness result is acted on, so
    // zFreeInfoLibrary closes the library on the refusal path just as it does at the end of a
    // session.
    table->library = library.release();
    if (!complete) {
        zFreeInfoLibrary(table);
        return nullptr;
    }
    return table;
}

void zFreeInfoLibrary(InfoLibraryTable *table) {
    if (table == nullptr) return;
    // The handle is read from the table, so closing has to come before the free. The table's
    // function pointers point into the library and must not be called after this.
    zv::base::Library::Close(table->library);
    std::free(table);
}

// Opens a relay session in stages, with ok carrying the first failure past the remaining stages to
// one shared clean-up. The three strings are required, while a null record is allowed and reaches
// the service as null. A non-null result must be ended with Info_Terminate.
InfoRelaySession *Info_Initialize(const char *driverFolder, const char *queue, const char *locale,
                                  uint8_t flag, InfoDeviceUriRecord *record) {
    if (driverFolder == nullptr || queue == nullptr || locale == nullptr) return nullptr;
    // Zeroing matters for the failure path: Info_Terminate looks at the table pointer to tell how
    // far the opening got.
    auto *session = static_cast<InfoRelaySession *>(std::calloc(1, sizeof(InfoRelaySession)));
    if (session == nullptr) return nullptr;

    InfoDeviceUriRecord *copy = nullptr;
    bool ok = true;
    if (record != nullptr) {
        copy = static_cast<InfoDeviceUriRecord *>(std::calloc(1, sizeof(InfoDeviceUriRecord)));
        // The order of the tests protects the copy: if calloc failed, neither zDuplicate runs. If
        // only the second string fails, the first is already in the record and is freed with it.
        ok = copy != nullptr && zDuplicate(record->deviceUri, copy->deviceUri) &&
             zDuplicate(record->ppdPath, copy->ppdPath);
    }
    // A folder "/opt/drv" gives "/opt/drv/Libs/libdevinfor.so". The fixed part takes 20 characters
    // and the terminator one, which leaves 1003 of the 1024 bytes for the folder.
    char path[kPathBufferSize];
    if (ok) {
        // A folder whose path does not fit is refused rather than cut to another library's path.
        ok = util_sprintf(path, sizeof path, "%s/Libs/%s", driverFolder, kInfoLibraryFile) >= 0;
    }
    if (ok) {
        session->table = zLoadInfoLibrary(path);
        ok = session->table != nullptr;
    }
    if (ok) {
        // The call goes through the table because the plain name Info_Initialize would mean this
        // very function. The service receives the relay's copy of the record, so the caller's
        // strings are never handed to it.
        session->service = session->table->Info_Initialize(driverFolder, queue, locale, flag, copy);
        ok = session->service != nullptr;
    }
    // Runs on success and failure alike, so the record given to the service lasts only for the
    // call above.
    zFreeRecord(copy);
    if (!ok) {
        // Handles any stage of failure: without a table only the session is freed, and with one
        // the library is closed too.
        Info_Terminate(session);
        return nullptr;
    }
    return session;
}

// Accepts null and a partly opened session. The session memory is freed here, so the caller must
// drop its pointer.
void Info_Terminate(InfoRelaySession *session) {
    if (session == nullptr) return;
    if (session->table != nullptr) {
        if (session->table->Info_Terminate != nullptr) {
            // The service has to end before its library is closed, since the code being called
            // lives in that library.
            session->table->Info_Terminate(session->service);
            session->service = nullptr;
        }
        zFreeInfoLibrary(session->table);
        session->table = nullptr;
    }
    std::free(session);
}

// Takes the queue before the folder and the record before the locale, unlike Info_Initialize.
// Queue, folder and locale are all plain strings, so the compiler would not notice a swap. The
// flag is fixed at 0.
InfoRelaySession *z_Info_Initialize(const char *queue, const char *driverFolder,
                                    InfoDeviceUriRecord *record, const char *locale) {
    if (queue == nullptr || driverFolder == nullptr || locale == nullptr) return nullptr;
    return Info_Initialize(driverFolder, queue, locale, 0, record);
}

// Gives -1 for a missing specId or list as well as for a missing session or slot, so the status
// alone does not tell these apart. A list obtained here goes back through
// Info_DestroyUpdatedOptions with the same session.
int Info_CreateUpdatedOptions(InfoRelaySession *session, uint8_t force, const char *specId,
                              OptionListItem **list) {
    if (specId == nullptr || list == nullptr) return -1;
    return zForward(session, &InfoLibraryTable::Info_CreateUpdatedOptions, -1, force, specId, list);
}

void Info_DestroyUpdatedOptions(InfoRelaySession *session, OptionListItem *list) {
    // Written out rather than sent through zForward, which needs a fallback value that a void call
    // cannot have. It must run before Info_Terminate: afterwards neither the session nor the entry
    // point exists.
    const InfoLibraryTable *table = zTableOf(session);
    if (list == nullptr || table == nullptr || table->Info_DestroyUpdatedOptions == nullptr) return;
    table->Info_DestroyUpdatedOptions(session->service, list);
}

int Info_UpdateOptions(InfoRelaySession *session, OptionListItem *list) {
    if (list == nullptr) return -1;
    return zForward(session, &InfoLibraryTable::Info_UpdateOptions, -1, list);
}

uint8_t Info_CheckDuplex(InfoRelaySession *session) {
    // The result type is spelled out because a bare 0 would make zForward deduce int. The same
    // holds for the other byte-returning calls.
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_CheckDuplex, 0);
}

uint8_t Info_UseVendorBackend(InfoRelaySession *session) {
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_UseVendorBackend, 0);
}

uint8_t Info_CapableBiDirection(InfoRelaySession *session) {
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_CapableBiDirection, 0);
}

// Only the session and slot are tested here; the data and output pointers go to the service as
// given. If either test fails, the outputs are not written, so callers should preset them.
int Info_Duplex_GetPrinterXML_ByCtrlID(InfoRelaySession *session, uint8_t force, long requestId,
                                       const char *data, long size, char **xml, long *xmlSize) {
    return zForward(session, &InfoLibraryTable::Info_Duplex_GetPrinterXML_ByCtrlID, -1, force,
                    requestId, data, size, xml, xmlSize);
}

uint8_t Info_Duplex_EnableManagement(InfoRelaySession *session) {
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_Duplex_EnableManagement, 0);
}

uint8_t Info_Duplex_CheckManagement(InfoRelaySession *session, const char *id, const char *password,
                                    char **convertedId) {
    // Only the name and password are required. A null convertedId is passed on, and
    // drivsrctools_InfoFunc_CheckManagement relies on that.
    if (id == nullptr || password == nullptr) return 0;
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_Duplex_CheckManagement, 0, id,
                             password, convertedId);
}

uint8_t Info_Duplex_CheckManagementAndWriteCache(InfoRelaySession *session, const char *id,
                                                 const char *password) {
    if (id == nullptr || password == nullptr) return 0;
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_Duplex_CheckManagementAndWriteCache,
                             0, id, password);
}

uint8_t Info_GetCheckManagementResultFromCache(InfoRelaySession *session, const char *id,
                                               const char *password) {
    if (id == nullptr || password == nullptr) return 0;
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_GetCheckManagementResultFromCache, 0,
                             id, password);
}

// A 0 has several causes: a null argument, no session, a library without this optional entry, or
// the service's own answer. The two cache variants below behave alike.
uint8_t Info_Duplex_CheckUserManagement(InfoRelaySession *session, const char *user,
                                        const char *password) {
    if (user == nullptr || password == nullptr) return 0;
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_Duplex_CheckUserManagement, 0, user,
                             password);
}

uint8_t Info_Duplex_CheckUserManagementAndWriteCache(InfoRelaySession *session, const char *user,
                                                     const char *password) {
    if (user == nullptr || password == nullptr) return 0;
    return zForward<uint8_t>(session,
                             &InfoLibraryTable::Info_Duplex_CheckUserManagementAndWriteCache, 0,
                             user, password);
}

uint8_t Info_GetCheckUserManagementResultFromCache(InfoRelaySession *session, const char *user,
                                                   const char *password) {
    if (user == nullptr || password == nullptr) return 0;
    return zForward<uint8_t>(session, &InfoLibraryTable::Info_GetCheckUserManagementResultFromCache,
                             0, user, password);
}

int Info_Duplex_GetDigregData(InfoRelaySession *session, DigregGapData *gaps) {
    if (gaps == nullptr) return -1;
    return zForward(session, &InfoLibraryTable::Info_Duplex_GetDigregData, -1, gaps);
}

long Info_SimplexDuplex_GetCalib3Info(InfoRelaySession *session, OptionListItem *options,
                                      ZRCalib3 *calib3, const char *calibrationType) {
    if (calib3 == nullptr) return -1;
    // The fallback is -1L so that the result type is deduced as long; a plain -1 would squeeze the
    // service's long through int.
    return zForward(session, &InfoLibraryTable::Info_SimplexDuplex_GetCalib3Info, -1L, options,
                    calib3, calibrationType);
}

int Info_CheckCacheFile(InfoRelaySession *session, uint8_t *flag) {
    return zForward(session, &InfoLibraryTable::Info_CheckCacheFile, -1, flag);
}

// On a missing session or slot this returns -1 with none of the outputs written, so a caller
// should look at them only after a 0 or preset them.
int Info_GetJobAccountSettings(InfoRelaySession *session, const char *loginName,
                               uint8_t *useJobAccount, char **id, char **password,
                               uint8_t *monoAccountingOff, uint8_t *confirmPrinting,
                               char **userManagementMode, char **userPassword) {
    return zForward(session, &InfoLibraryTable::Info_GetJobAccountSettings, -1, loginName,
                    useJobAccount, id, password, monoAccountingOff, confirmPrinting,
                    userManagementMode, userPassword);
}

int Info_SaveJobAccountSettings(InfoRelaySession *session, const char *loginName,
                                uint8_t useJobAccount, const char *id, const char *password,
                                uint8_t monoAccountingOff, uint8_t confirmPrinting,
                                const char *userManagementMode, const char *userPassword) {
    return zForward(session, &InfoLibraryTable::Info_SaveJobAccountSettings, -1, loginName,
                    useJobAccount, id, password, monoAccountingOff, confirmPrinting,
                    userManagementMode, userPassword);
}

int Info_GetPreferencePrintSettings(InfoRelaySession *session, const char *loginName,
                                    char **userName, char **securedPassword, char **boxNumber,
                                    uint8_t *ipFaxConfirm, int64_t *nameSetIndex, char **noticeMode,
                                    char **noticeContents, char **noticeAddress) {
    return zForward(session, &InfoLibraryTable::Info_GetPreferencePrintSettings, -1, loginName,
                    userName, securedPassword, boxNumber, ipFaxConfirm, nameSetIndex, noticeMode,
                    noticeContents, noticeAddress);
}

int Info_SavePreferencePrintSettings(InfoRelaySession *session, const char *loginName,
                                     const char *userName, const char *securedPassword,
                                     const char *boxNumber, uint8_t ipFaxConfirm,
                                     int64_t nameSetIndex, const char *noticeMode,
                                     const char *noticeContents, const char *noticeAddress) {
    return zForward(session, &InfoLibraryTable::Info_SavePreferencePrintSettings, -1, loginName,
                    userName, securedPassword, boxNumber, ipFaxConfirm, nameSetIndex, noticeMode,
                    noticeContents, noticeAddress);
}

// The request id comes last here, after the reply outputs, while
// Info_Duplex_GetPrinterXML_ByCtrlID takes it before the data. A reply buffer is the caller's to
// free.
int Info_SendXmlData(InfoRelaySession *session, const char *xml, long size, char **reply,
                     uint32_t *replySize, long requestId) {
    return zForward(session, &InfoLibraryTable::Info_SendXmlData, -1, xml, size, reply, replySize,
                    requestId);
}

}  // extern "C"
