// One-shot information calls: each opens a relay session, makes one call and closes it.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "relay/relay_api.h"

namespace {

// Ends the relay session when the call is over, whatever its result.
struct SessionCloser {
    // unique_ptr skips its deleter for null, so a failed open ends nothing. Since Info_Terminate
    // also closes the library, whatever needs the session must be finished before the pointer
    // leaves scope.
    void operator()(InfoRelaySession *session) const { Info_Terminate(session); }
};
using RelaySession = std::unique_ptr<InfoRelaySession, SessionCloser>;

// Returns an empty pointer when the opening fails, which callers test before they use the session.
// Each call loads the library afresh, and nothing is shared between two one-shot calls.
RelaySession zOpen(const char *queue, const char *driverFolder, InfoDeviceUriRecord *record,
                   const char *locale) {
    return RelaySession(z_Info_Initialize(queue, driverFolder, record, locale));
}

// Opens a session for a check of a name and password and gives 1 when the check passes.
template <typename Check>
int zCheckOnce(const char *queue, const char *driverFolder, InfoDeviceUriRecord *record,
               const char *name, const char *password, const char *locale, Check check) {
    // Tested before the opening, so incomplete arguments cost no library load. The record is left
    // out on purpose: null is allowed for it.
    if (queue == nullptr || driverFolder == nullptr || name == nullptr || password == nullptr ||
        locale == nullptr) {
        return 0;
    }
    RelaySession session = zOpen(queue, driverFolder, record, locale);
    if (!session) return 0;
    // Any non-zero answer becomes 1, so a check that returns 4 still gives 1. The value is
    // computed before the session closes on return.
    return check(session.get(), name, password) != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

// Returns 1 with a reply the caller must release with free, or 0 on any failure. Once the
// arguments pass, *reply is null unless the call succeeds; rejected arguments leave it untouched.
// The length is meaningful only together with a 1.
int drivsrctools_InfoFunc_SendMirvaCommand(const char *queue, const char *driverFolder,
                                           InfoDeviceUriRecord *record, const char *xml,
                                           long length, char **reply, uint32_t *replyLength,
                                           long requestId, const char *locale) {
    if (queue == nullptr || driverFolder == nullptr || xml == nullptr || length <= 0 ||
        reply == nullptr || replyLength == nullptr || locale == nullptr) {
        return 0;
    }
    *reply = nullptr;
    RelaySession session = zOpen(queue, driverFolder, record, locale);
    if (!session) return 0;
    // The service's buffer is kept in a local, so the caller's pointer never refers to memory that
    // is freed below.
    char *serviceReply = nullptr;
    const int result =
        Info_SendXmlData(session.get(), xml, length, &serviceReply, replyLength, requestId);
    int ok = 0;
    // All three conditions are needed: a status of 0 with no buffer or with length 0 still counts
    // as failure, because there would be nothing to hand over.
    if (result == 0 && serviceReply != nullptr && *replyLength > 0) {
        // The caller gets a buffer of exactly the reply's length, its own to free.
        auto *copy = static_cast<char *>(std::calloc(*replyLength, 1));
        // A 12-byte reply gets exactly 12 bytes and no terminator, so the caller has to go by the
        // length and not treat the buffer as a C string. If the allocation fails, the result stays
        // 0.
        if (copy != nullptr) {
            std::memcpy(copy, serviceReply, *replyLength);
            *reply = copy;
            ok = 1;
        }
    }
    // Reached after success, a failed call and a failed copy alike; free accepts the null left
    // when no reply came.
    std::free(serviceReply);  // the service allocates its replies with malloc
    return ok;
}

// The locale sits between s6 and s7 and serves only to open the session; the s arguments are
// forwarded in their numbered order. Each string must be non-null, so a value that is not set has
// to be passed as an empty string.
int drivsrctools_InfoFunc_SavePreferencePrintSettings(const char *queue, const char *driverFolder,
                                                      InfoDeviceUriRecord *record, const char *s1,
                                                      const char *s2, const char *s3,
                                                      const char *s4, uint8_t s5, int64_t s6,
                                                      const char *locale, const char *s7,
                                                      const char *s8, const char *s9) {
    if (queue == nullptr || driverFolder == nullptr || s1 == nullptr || s2 == nullptr ||
        s3 == nullptr || s4 == nullptr || locale == nullptr || s7 == nullptr || s8 == nullptr ||
        s9 == nullptr) {
        return 0;
    }
    RelaySession session = zOpen(queue, driverFolder, record, locale);
    if (!session) return 0;
    // The relay reports success as 0, while these calls report it as 1, so the result is turned
    // round here.
    return Info_SavePreferencePrintSettings(session.get(), s1, s2, s3, s4, s5, s6, s7, s8, s9) == 0
               ? 1
               : 0;
}

// The a arguments keep their order on the way to the relay, and the locale comes last. Only the
// strings are tested; a2, a5 and a6 are plain bytes for which any value is passed on.
int drivsrctools_InfoFunc_SaveJobAccountSettings(const char *queue, const char *driverFolder,
                                                 InfoDeviceUriRecord *record, const char *a1,
                                                 uint8_t a2, const char *a3, const char *a4,
                                                 uint8_t a5, uint8_t a6, const char *a7,
                                                 const char *a8, const char *locale) {
    if (queue == nullptr || driverFolder == nullptr || a1 == nullptr || a3 == nullptr ||
        a4 == nullptr || a7 == nullptr || a8 == nullptr || locale == nullptr) {
        return 0;
    }
    RelaySession session = zOpen(queue, driverFolder, record, locale);
    if (!session) return 0;
    return Info_SaveJobAccountSettings(session.get(), a1, a2, a3, a4, a5, a6, a7, a8) == 0 ? 1 : 0;
}

int drivsrctools_InfoFunc_GetCheckUserManagementResultFromCache(
    const char *queue, const char *driverFolder, InfoDeviceUriRecord *record, const char *user,
    const char *password, const char *locale) {
    // The forwarder itself serves as the check. Its entry is optional in the library, so a library
    // without it gives 0 here, the same as a check that did not pass.
    return zCheckOnce(queue, driverFolder, record, user, password, locale,
                      Info_GetCheckUserManagementResultFromCache);
}

int drivsrctools_InfoFunc_CheckUserManagementAndWriteCache(const char *queue,
                                                           const char *driverFolder,
                                                           InfoDeviceUriRecord *record,
                                                           const char *user, const char *password,
                                                           const char *locale) {
    return zCheckOnce(queue, driverFolder, record, user, password, locale,
                      Info_Duplex_CheckUserManagementAndWriteCache);
}

int drivsrctools_InfoFunc_CheckUserManagement(const char *queue, const char *driverFolder,
                                              InfoDeviceUriRecord *record, const char *user,
                                              const char *password, const char *locale) {
    return zCheckOnce(queue, driverFolder, record, user, password, locale,
                      Info_Duplex_CheckUserManagement);
}

int drivsrctools_InfoFunc_GetCheckManagementResultFromCache(const char *queue,
                                                            const char *driverFolder,
                                                            InfoDeviceUriRecord *record,
                                                            const char *id, const char *password,
                                                            const char *locale) {
    return zCheckOnce(queue, driverFolder, record, id, password, locale,
                      Info_GetCheckManagementResultFromCache);
}

int drivsrctools_InfoFunc_CheckManagementAndWriteCache(const char *queue, const char *driverFolder,
                                                       InfoDeviceUriRecord *record, const char *id,
                                                       const char *password, const char *locale) {
    return zCheckOnce(queue, driverFolder, record, id, password, locale,
                      Info_Duplex_CheckManagementAndWriteCache);
}

int drivsrctools_InfoFunc_CheckManagement(const char *queue, const char *driverFolder,
                                          InfoDeviceUriRecord *record, const char *id,
                                          const char *password, const char *locale) {
    // Info_Duplex_CheckManagement takes one argument more than zCheckOnce supplies, so the lambda
    // fills it with null; the converted id is not wanted here.
    return zCheckOnce(queue, driverFolder, record, id, password, locale,
                      [](InfoRelaySession *session, const char *name, const char *secret) {
                          return Info_Duplex_CheckManagement(session, name, secret, nullptr);
                      });
}

// Gives 1 only when the option list was built and the duplex check answered non-zero.
int drivsrctools_InfoFunc_GetPrinterInfo(const char *queue, const char *driverFolder,
                                         InfoDeviceUriRecord *record, const char *locale) {
    if (queue == nullptr || driverFolder == nullptr || locale == nullptr) return 0;
    RelaySession session = zOpen(queue, driverFolder, record, locale);
    if (!session) return 0;
    OptionListItem *list = nullptr;
    const int updated = Info_CreateUpdatedOptions(session.get(), 1, "0000", &list);
    const uint8_t twoWay = Info_CheckDuplex(session.get());
    // The list is released while the session is still open, because the entry point that frees it
    // belongs to that session's library. It is tested by pointer rather than by status, so a list
    // left behind by a failed call is released too.
    if (list != nullptr) Info_DestroyUpdatedOptions(session.get(), list);
    // A status of 0 with a duplex answer of 1 gives 1; a status of -1 gives 0 whatever the duplex
    // answer was.
    return updated == 0 && twoWay != 0 ? 1 : 0;
}

// Wraps the send call for a caller that has only a route URI, and changes the result convention: 1
// becomes 0 and anything else becomes -1. On success the reply is the caller's to free.
int sendXMLData_CallInfo(const char *queue, const char *xml, long length, char **reply,
                         uint32_t *replyLength, long requestId, const char *locale,
                         const char *driverFolder, const char *routeUri) {
    if (queue == nullptr || xml == nullptr || length <= 0 || reply == nullptr ||
        replyLength == nullptr || locale == nullptr || driverFolder == nullptr ||
        routeUri == nullptr) {
        return -1;
    }
    // The cast only satisfies the field's type: Info_Initialize duplicates the strings and neither
    // changes nor frees the originals. The null second field is copied as null and is no error.
    // The record may live on the stack because it is needed only during the call.
    InfoDeviceUriRecord record{const_cast<char *>(routeUri), nullptr};
    return drivsrctools_InfoFunc_SendMirvaCommand(queue, driverFolder, &record, xml, length, reply,
                                                  replyLength, requestId, locale) == 1
               ? 0
               : -1;
}

// Takes the locale before the folder, the other way round from the call it wraps. A result of -1
// covers bad arguments, a failed opening, a failed option list and a duplex answer of 0 alike.
int getPrinterInfo_CallInfo(const char *queue, const char *locale, const char *driverFolder,
                            const char *routeUri) {
    if (queue == nullptr || locale == nullptr || driverFolder == nullptr || routeUri == nullptr) {
        return -1;
    }
    InfoDeviceUriRecord record{const_cast<char *>(routeUri), nullptr};
    return drivsrctools_InfoFunc_GetPrinterInfo(queue, driverFolder, &record, locale) == 1 ? 0 : -1;
}

}  // extern "C"
