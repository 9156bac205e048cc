// A stand-in information library for the relay's tests, built as "libdevinfor.so" in variants.
// Each call appends one line to the file named by ZVFAKEINFO_LOG: the entry's name, then its
// arguments, texts by value and pointers by address. Passwords are never written, only whether
// one was given and its address, so a test can still see it passed through unchanged.
// ZVFAKEINFO_RESULT holds "name=value" pairs (comma-separated) for scripted results;
// ZVFAKEINFO_REPLY is the reply text Info_SendXmlData hands out.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/calib_records.h"
#include "devinfo/info_records.h"
#include "devinfo/ppd_optlist.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct FakeSession {
    int magic = 0x5e55;
};

void zLog(const std::string &line) {
    const char *path = std::getenv("ZVFAKEINFO_LOG");
    if (path == nullptr) return;
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string zText(const char *text) {
    return text == nullptr ? "(null)" : std::string(text);
}

std::string zPtr(const void *p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

std::string zSecret(const char *text) {
    return text == nullptr ? "(null)" : "set@" + zPtr(text);
}

// snprintf rather than std::to_string, whose digit table would pin this library in memory.
std::string zNum(long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    return buffer;
}

// The scripted result of an entry, or its fallback.
long long zResult(const char *name, long long fallback) {
    const char *script = std::getenv("ZVFAKEINFO_RESULT");
    if (script == nullptr) return fallback;
    const std::string text(script);
    const std::string key = std::string(name) + "=";
    size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == ',')
            return std::strtoll(text.c_str() + at + key.size(), nullptr, 0);
        at += key.size();
    }
    return fallback;
}

std::string zSession(void *session) {
    return "session=" + zPtr(session);
}

}  // namespace

FAKE_EXPORT void *Info_Initialize(const char *folder, const char *queue, const char *locale,
                                  uint8_t flag, InfoDeviceUriRecord *record) {
    zLog("Info_Initialize folder=" + zText(folder) + " queue=" + zText(queue) +
         " locale=" + zText(locale) + " flag=" + zNum(flag) +
         " uri=" + (record ? zText(record->deviceUri) : "(none)") +
         " ppd=" + (record ? zText(record->ppdPath) : "(none)"));
    if (zResult("Info_Initialize", 1) == 0) return nullptr;
    static FakeSession session;
    return &session;
}

FAKE_EXPORT void Info_Terminate(void *session) {
    zLog("Info_Terminate " + zSession(session));
}

FAKE_EXPORT int Info_CreateUpdatedOptions(void *session, uint8_t force, const char *specId,
                                          OptionListItem **list) {
    zLog("Info_CreateUpdatedOptions " + zSession(session) + " force=" + zNum(force) +
         " spec=" + zText(specId) + " list=" + zPtr(list));
    const int result = static_cast<int>(zResult("Info_CreateUpdatedOptions", 0));
    if (list != nullptr) {
        static OptionListItem item{const_cast<char *>("ZVInfo_AlreadyUpdate"),
                                   const_cast<char *>("True"), nullptr};
        *list = &item;
    }
    return result;
}

FAKE_EXPORT void Info_DestroyUpdatedOptions(void *session, OptionListItem *list) {
    zLog("Info_DestroyUpdatedOptions " + zSession(session) + " list=" + zPtr(list));
}

FAKE_EXPORT int Info_UpdateOptions(void *session, OptionListItem *list) {
    zLog("Info_UpdateOptions " + zSession(session) + " list=" + zPtr(list));
    return static_cast<int>(zResult("Info_UpdateOptions", 0));
}

#define FAKE_SESSION_ONLY(name, fallback)                  \
    FAKE_EXPORT int name(void *session) {                  \
        zLog(#name " " + zSession(session));               \
        return static_cast<int>(zResult(#name, fallback)); \
    }
FAKE_SESSION_ONLY(Info_CheckDuplex, 1)
FAKE_SESSION_ONLY(Info_UseVendorBackend, 0)
FAKE_SESSION_ONLY(Info_CapableBiDirection, 1)
FAKE_SESSION_ONLY(Info_Duplex_EnableManagement, 1)

FAKE_EXPORT int Info_Duplex_GetPrinterXML_ByCtrlID(void *session, uint8_t force, long requestId,
                                                   const char *data, long size, char **xml,
                                                   long *xmlSize) {
    zLog("Info_Duplex_GetPrinterXML_ByCtrlID " + zSession(session) + " force=" + zNum(force) +
         " id=" + zNum(requestId) + " data=" + zPtr(data) + " size=" + zNum(size) +
         " xml=" + zPtr(xml) + " xmlSize=" + zPtr(xmlSize));
    return static_cast<int>(zResult("Info_Duplex_GetPrinterXML_ByCtrlID", 0));
}

FAKE_EXPORT int Info_Duplex_CheckManagement(void *session, const char *id, const char *password,
                                            char **converted) {
    zLog("Info_Duplex_CheckManagement " + zSession(session) + " id=" + zText(id) +
         " password=" + zSecret(password) + " converted=" + zPtr(converted));
    return static_cast<int>(zResult("Info_Duplex_CheckManagement", 1));
}

#define FAKE_NAME_AND_SECRET(name, label)                                        \
    FAKE_EXPORT int name(void *session, const char *who, const char *password) { \
        zLog(#name " " + zSession(session) + " " label "=" + zText(who) +        \
             " password=" + zSecret(password));                                  \
        return static_cast<int>(zResult(#name, 1));                              \
    }
FAKE_NAME_AND_SECRET(Info_Duplex_CheckManagementAndWriteCache, "id")
FAKE_NAME_AND_SECRET(Info_GetCheckManagementResultFromCache, "id")
#ifndef ZVFAKEINFO_NO_USER_MANAGEMENT
FAKE_NAME_AND_SECRET(Info_Duplex_CheckUserManagement, "user")
FAKE_NAME_AND_SECRET(Info_Duplex_CheckUserManagementAndWriteCache, "user")
FAKE_NAME_AND_SECRET(Info_GetCheckUserManagementResultFromCache, "user")
#endif

FAKE_EXPORT int Info_Duplex_GetDigregData(void *session, DigregGapData *gaps) {
    zLog("Info_Duplex_GetDigregData " + zSession(session) + " gaps=" + zPtr(gaps));
    return static_cast<int>(zResult("Info_Duplex_GetDigregData", 0));
}

#ifndef ZVFAKEINFO_NO_CALIB3
FAKE_EXPORT long Info_SimplexDuplex_GetCalib3Info(void *session, OptionListItem *options,
                                                  ZRCalib3 *record, const char *type) {
    zLog("Info_SimplexDuplex_GetCalib3Info " + zSession(session) + " options=" + zPtr(options) +
         " record=" + zPtr(record) + " type=" + zText(type));
    return static_cast<long>(zResult("Info_SimplexDuplex_GetCalib3Info", 0));
}
#endif

FAKE_EXPORT int Info_CheckCacheFile(void *session, uint8_t *flag) {
    zLog("Info_CheckCacheFile " + zSession(session) + " flag=" + zPtr(flag));
    return static_cast<int>(zResult("Info_CheckCacheFile", 0));
}

FAKE_EXPORT int Info_GetJobAccountSettings(void *session, const char *login, uint8_t *use,
                                           char **id, char **password, uint8_t *monoOff,
                                           uint8_t *confirm, char **mode, char **userPassword) {
    zLog("Info_GetJobAccountSettings " + zSession(session) + " login=" + zText(login) +
         " outs=" + zPtr(use) + "," + zPtr(id) + "," + zPtr(password) + "," + zPtr(monoOff) + "," +
         zPtr(confirm) + "," + zPtr(mode) + "," + zPtr(userPassword));
    return static_cast<int>(zResult("Info_GetJobAccountSettings", 0));
}

FAKE_EXPORT int Info_SaveJobAccountSettings(void *session, const char *login, uint8_t use,
                                            const char *id, const char *password, uint8_t monoOff,
                                            uint8_t confirm, const char *mode,
                                            const char *userPassword) {
    zLog("Info_SaveJobAccountSettings " + zSession(session) + " login=" + zText(login) +
         " use=" + zNum(use) + " id=" + zText(id) + " password=" + zSecret(password) +
         " monoOff=" + zNum(monoOff) + " confirm=" + zNum(confirm) + " mode=" + zText(mode) +
         " userPassword=" + zSecret(userPassword));
    return static_cast<int>(zResult("Info_SaveJobAccountSettings", 0));
}

FAKE_EXPORT int Info_GetPreferencePrintSettings(void *session, const char *login, char **user,
                                                char **secured, char **box, uint8_t *confirm,
                                                int64_t *index, char **mode, char **contents,
                                                char **address) {
    zLog("Info_GetPreferencePrintSettings " + zSession(session) + " login=" + zText(login) +
         " outs=" + zPtr(user) + "," + zPtr(secured) + "," + zPtr(box) + "," + zPtr(confirm) + "," +
         zPtr(index) + "," + zPtr(mode) + "," + zPtr(contents) + "," + zPtr(address));
    return static_cast<int>(zResult("Info_GetPreferencePrintSettings", 0));
}

FAKE_EXPORT int Info_SavePreferencePrintSettings(void *session, const char *login, const char *user,
                                                 const char *secured, const char *box,
                                                 uint8_t confirm, int64_t index, const char *mode,
                                                 const char *contents, const char *address) {
    zLog("Info_SavePreferencePrintSettings " + zSession(session) + " login=" + zText(login) +
         " user=" + zText(user) + " secured=" + zSecret(secured) + " box=" + zText(box) +
         " confirm=" + zNum(confirm) + " index=" + zNum(index) + " mode=" + zText(mode) +
         " contents=" + zText(contents) + " address=" + zText(address));
    return static_cast<int>(zResult("Info_SavePreferencePrintSettings", 0));
}

FAKE_EXPORT int Info_SendXmlData(void *session, const char *xml, long size, char **reply,
                                 uint32_t *replySize, long requestId) {
    zLog("Info_SendXmlData " + zSession(session) + " xml=" + zText(xml) + " size=" + zNum(size) +
         " reply=" + zPtr(reply) + " replySize=" + zPtr(replySize) + " id=" + zNum(requestId));
    const char *text = std::getenv("ZVFAKEINFO_REPLY");
    if (reply != nullptr) *reply = nullptr;
    if (replySize != nullptr) *replySize = 0;
    if (text != nullptr && reply != nullptr && replySize != nullptr) {
        *replySize = static_cast<uint32_t>(std::strlen(text));
        *reply = static_cast<char *>(std::malloc(*replySize + 1));
        std::memcpy(*reply, text, *replySize + 1);
    }
    return static_cast<int>(zResult("Info_SendXmlData", 0));
}
