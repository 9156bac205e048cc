// The information session behind the Info_* API: the record every operation runs in, the bound
// communication front end and analyzer, and the helpers the session and the cache share.
#ifndef ZV_DEVINFO_INFO_SESSION_H
#define ZV_DEVINFO_INFO_SESSION_H

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/library.h"
#include "comm/common/bidi_handle.h"
#include "comm/linker/admin_ctrl.h"
#include "comm/linker/comm_api.h"
#include "devinfo/cache_path.h"
#include "devinfo/info_api.h"
#include "digest/analyze_api.h"

// The loaded communication front end, its context and the states of its two sides.
struct CommLibraryBinding {
    zv::base::Library library{};
    CommContext *context = nullptr;
    decltype(&commCreateContext) createContext = nullptr;
    decltype(&commDeleteContext) deleteContext = nullptr;
    decltype(&commJobInitialize) jobInitialize = nullptr;
    decltype(&commJobStart) jobStart = nullptr;
    decltype(&commJobWrite) jobWrite = nullptr;
    decltype(&commJobEnd) jobEnd = nullptr;
    decltype(&commJobTerminate) jobTerminate = nullptr;
    decltype(&commAdminInitialize) adminInitialize = nullptr;
    decltype(&commAdminStart) adminStart = nullptr;
    decltype(&commAdminCtrl) adminCtrl = nullptr;
    decltype(&commAdminGetStatus) adminGetStatus = nullptr;
    decltype(&commAdminEnd) adminEnd = nullptr;
    decltype(&commAdminTerminate) adminTerminate = nullptr;
    decltype(&commAdminGetUtilHandle) adminGetUtilHandle = nullptr;
    int32_t jobState = 0;    // 0 closed, 1 initialized, 2 started
    int32_t adminState = 0;  // 0 closed, 1 initialized, 2 started
    int32_t mode = 0;        // COMM_MODE_FILTER or COMM_MODE_DIRECT
};

// The loaded analyzer and its context; a name the analyzer lacks leaves its slot empty.
struct AnalyzeLibraryBinding {
    zv::base::Library library{};
    AnalyzeHandle context = nullptr;
    decltype(&Analyze_Create) create = nullptr;
    decltype(&Analyze_Info_FromPrinter) fromPrinter = nullptr;
    decltype(&Analyze_Info_FromFunctionVersion) fromFunctionVersion = nullptr;
    decltype(&Analyze_Info_CreateDefault_Calib3Info) createDefaultCalib3 = nullptr;
    decltype(&Analyze_Info_CreateDefault_Calib4Info) createDefaultCalib4 = nullptr;
    decltype(&Analyze_Info_GetCalib3Settings) getCalib3Settings = nullptr;
    decltype(&Analyze_Info_GetCalib4Settings) getCalib4Settings = nullptr;
    decltype(&Analyze_Destroy) destroy = nullptr;
};

struct InfoSessionRec {
    std::string driverFolder;
    std::string queue;
    std::optional<std::string> printerInfoName;
    std::string locale;
    std::optional<std::string> cacheFolder;  // none while two-way communication is off
    std::string analyzerPath;
    uint8_t twoWay = 0;
    BidiHandle bidi = nullptr;
    AnalyzeLibraryBinding *analyzer = nullptr;
    uint8_t printerAsked = 0;
    int64_t specVersion = 0;
    OptionListItem *options = nullptr;
    uint8_t commRoute = 0;  // 1: administrative requests through the front end
    std::string deviceUri;
    std::string commLibraryPath;
    CommLibraryBinding *comm = nullptr;
    uint8_t cacheOnly = 0;
    uint8_t cacheFileFlag = 0;
    struct CallerRecord {
        std::string deviceUri;
        std::optional<std::string> ppdPath;
    };
    std::optional<CallerRecord> record;
    std::string ppdPath;         // the caller's PPD, else the copy CUPS made
    bool ppdIsCupsCopy = false;  // only a copy this session fetched is ever deleted
    bool daemonSessionOpen = false;
};

namespace zv::devinfo {

// Classes of a device URI for the two-way decision.
enum class UriClass { None, Usb, Network, Transport };

// The class of a URI on the filter route, and for the capability check (which knows the
// transport schemes as a class of their own).
UriClass FilterRouteClass(std::string_view uri);
UriClass CapabilityClass(std::string_view uri);

// The value of the first option whose key begins with key; none when absent or without value.
std::optional<std::string_view> FindOption(const OptionListItem *list, const char *key);

// The device URI rewritten to its transport scheme (protected device URIs stay as they are).
std::string ConvertDeviceUriScheme(std::string_view uri);

// The device URI that decides two-way communication: the embedded one of a protected or
// vendor-backend URI, else the URI itself.
std::string UriForBidiCheck(std::string_view uri);

// The communication option flags of a PPD option list.
uint32_t CommOptionFlags(const OptionListItem *list);

// The communication mode a filter-route session uses.
int32_t FilterCommunicationMode(const OptionListItem *list);

// Two-way communication for the capability check (USB counted only when allowed).
uint8_t CheckBidiCapability(const OptionListItem *list, std::string_view uri, bool usbAllowed);

// The queue name of a "<Printer name>" line of the daemon configuration, cut at limit.
std::string PrintQueueNameOfLine(std::string_view line, size_t limit);

// Creates the session's cache folder (only the path for cache-only sessions).
int MakeCacheFolder(InfoSessionRec &session);

// Fetches every printer-information reply, from the cache or (forced) from the printer.
int GetPrinterXML(InfoSessionRec &session, bool force);

// Sends one administrative request; repeat asks again while the printer reports itself busy.
int BidiControl(InfoSessionRec &session, long requestId, const char *data, long size, char **reply,
                long *replySize, bool repeat);

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_INFO_SESSION_H
