#include "devinfo/info_session.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/text.h"
#include "comm/common/vlpd_path.h"
#include "devinfo/info_cache.h"
#include "devinfo/job_ppd.h"
#include "devinfo/prot_device_uri.h"

namespace {

using zv::devinfo::FindOption;
using zv::devinfo::UriClass;

constexpr size_t kPpdPathLimit = 1023;
constexpr size_t kConfLineSize = 512;

// Whether a PPD key holds "True" (any case).
bool zOptionIsTrue(const OptionListItem *list, const char *key) {
    const auto value = FindOption(list, key);
    return value && zv::base::EqualsNoCase(*value, "True");
}

// Whether a two-way mode value switches two-way communication on outright or when cached.
bool zIsBidiModeOn(std::string_view value) {
    return zv::base::EqualsNoCase(value, "Bi_Di") || zv::base::EqualsNoCase(value, "Both_Di");
}

bool zStartsWith(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}

// Whether a device URI names a vendor backend that carries the printer's URI inside it.
bool zIsVendorBackendUri(std::string_view uri) {
    return zStartsWith(uri, "zorvanuktnet") || zStartsWith(uri, "zorvanuktusb");
}

// The two-way flag of a filter-route session: the mode key of the URI's class, and for
// "Both_Di" the device-name reply of an earlier session in the cache.
uint8_t zFilterRouteTwoWay(const InfoSessionRec &session) {
    const std::string uri = zv::devinfo::UriForBidiCheck(session.deviceUri);
    const char *key = nullptr;
    switch (zv::devinfo::FilterRouteClass(uri)) {
        case UriClass::Usb: key = "ZVBidiModeUSB"; break;
        case UriClass::Network: key = "ZVBidiModeIP"; break;
        default: return 0;
    }
    const auto value = FindOption(session.options, key);
    if (!value) return 0;
    if (zv::base::EqualsNoCase(*value, "Bi_Di")) return 1;
    if (!zv::base::EqualsNoCase(*value, "Both_Di")) return 0;
    const auto folder =
        zv::devinfo::CacheFolderPath(session.driverFolder, session.queue, session.printerInfoName);
    if (!folder) return 0;
    return zv::devinfo::ReadCacheFile(*folder + std::string(zv::devinfo::CacheFileName(0x1b000)))
               ? 1
               : 0;
}

// Rewrites the URI to its transport scheme when the PDL type asks for it; true when rewritten.
bool zConvertDeviceUriForPdlType(const InfoSessionRec &session, std::string &uri) {
    const auto type = FindOption(session.options, "ZVPDLType");
    if (!type || !type->starts_with("HB")) return false;
    uri = zv::devinfo::ConvertDeviceUriScheme(uri);
    return true;
}

// The URI the communication context is made with; none when a coded URI does not decode.
std::optional<std::string> zTransportUri(const InfoSessionRec &session) {
    const std::string &uri = session.deviceUri;
    if (drivsrctools_ProtDeviceURIUtil_IsProtDeviceURI(uri.c_str())) {
        auto decoded = zv::devinfo::DecodeEmbeddedUri(zv::devinfo::kProtUriMarker, uri);
        if (decoded) zConvertDeviceUriForPdlType(session, *decoded);
        return decoded;
    }
    if (zIsVendorBackendUri(uri)) {
        auto decoded = zv::devinfo::DecodeEmbeddedUri("://", uri);
        if (decoded && zConvertDeviceUriForPdlType(session, *decoded) &&
            std::getenv("USEZORVANUKTBACKEND") == nullptr) {
            setenv("USEZORVANUKTBACKEND", "YES", 0);
        }
        return decoded;
    }
    return uri;
}

// Ends the job and administrative sides in order and deletes the communication context.
void zCloseCommSession(InfoSessionRec &session) {
    CommLibraryBinding *comm = session.comm;
    if (comm == nullptr || !comm->library || comm->context == nullptr) return;
    if (comm->jobState == 2) {
        if (comm->jobEnd) comm->jobEnd(comm->context);
        comm->jobState = 1;
    }
    if (comm->jobState == 1) {
        if (comm->jobTerminate) comm->jobTerminate(comm->context);
        comm->jobState = 0;
    }
    if (comm->adminState == 2) {
        if (comm->adminEnd) comm->adminEnd(comm->context);
        comm->adminState = 1;
    }
    if (comm->adminState == 1) {
        if (comm->adminTerminate) comm->adminTerminate(comm->context);
        comm->adminState = 0;
    }
    if (comm->deleteContext) comm->deleteContext(comm->context);
    comm->context = nullptr;
}

// Opens the communication context and, as asked, its job and administrative sides.
int zOpenCommSession(InfoSessionRec &session, int32_t mode, bool openJob, bool openAdmin) {
    CommLibraryBinding *comm = session.comm;
    if (comm == nullptr || !comm->library) return -1;
    const uint32_t flags = zv::devinfo::CommOptionFlags(session.options);
    comm->jobState = 0;
    comm->adminState = 0;
    if (!openJob && !openAdmin) return 0;
    const auto transport = zTransportUri(session);
    if (!transport) return -1;
    comm->context =
        comm->createContext(session.queue.c_str(), transport->c_str(), session.driverFolder.c_str(),
                            session.locale.c_str(), mode, flags);
    if (comm->context == nullptr) {
        zCloseCommSession(session);
        return -1;
    }
    // Each side: initialize, then start; a failure closes whatever was opened.
    const auto openSide = [&](auto initialize, auto start, int32_t &state) -> int32_t {
        const int32_t initialized = initialize(comm->context, 0);
        if (initialized != 0) return initialized;
        state = 1;
        const int32_t started = start(comm->context);
        if (started != 0) return started;
        state = 2;
        return 0;
    };
    if (openJob) {
        const int result = openSide(comm->jobInitialize, comm->jobStart, comm->jobState);
        if (result != 0) {
            zCloseCommSession(session);
            return result;
        }
    }
    if (openAdmin) {
        const int result = openSide(comm->adminInitialize, comm->adminStart, comm->adminState);
        if (result != 0) {
            zCloseCommSession(session);
            return result;
        }
    }
    return 0;
}

// Loads the communication front end and binds its fourteen entry points, all required.
int zLoadCommLibrary(InfoSessionRec &session) {
    CommLibraryBinding *comm = session.comm;
    if (comm == nullptr || session.commLibraryPath.empty()) return -1;
    comm->library = zv::base::Library::Open(session.commLibraryPath.c_str());
    if (!comm->library) {
        std::fprintf(stderr, "DEBUG: cannot load %s: %s\n", session.commLibraryPath.c_str(),
                     zv::base::Library::LastError().c_str());
        return -1;
    }
    zv::base::Library &lib = comm->library;
    const bool bound =
        lib.Bind("commCreateContext", comm->createContext) &&
        lib.Bind("commDeleteContext", comm->deleteContext) &&
        lib.Bind("commJobInitialize", comm->jobInitialize) &&
        lib.Bind("commJobStart", comm->jobStart) && lib.Bind("commJobWrite", comm->jobWrite) &&
        lib.Bind("commJobEnd", comm->jobEnd) && lib.Bind("commJobTerminate", comm->jobTerminate) &&
        lib.Bind("commAdminInitialize", comm->adminInitialize) &&
        lib.Bind("commAdminStart", comm->adminStart) &&
        lib.Bind("commAdminCtrl", comm->adminCtrl) &&
        lib.Bind("commAdminGetStatus", comm->adminGetStatus) &&
        lib.Bind("commAdminEnd", comm->adminEnd) &&
        lib.Bind("commAdminTerminate", comm->adminTerminate) &&
        lib.Bind("commAdminGetUtilHandle", comm->adminGetUtilHandle);
    if (!bound) {
        *comm = CommLibraryBinding{.mode = comm->mode};
        return -1;
    }
    return 0;
}

// Unloads the communication front end.
void zFreeCommLibrary(InfoSessionRec &session) {
    if (session.comm != nullptr) session.comm->library.reset();
}

// Loads the analyzer, binds what it has and makes its context when it can.
int zLoadAnalyzeLibrary(InfoSessionRec &session) {
    auto binding = std::make_unique<AnalyzeLibraryBinding>();
    binding->library = zv::base::Library::Open(session.analyzerPath.c_str());
    if (!binding->library) {
        std::fprintf(stderr, "DEBUG: cannot load %s: %s\n", session.analyzerPath.c_str(),
                     zv::base::Library::LastError().c_str());
        return -1;
    }
    if (session.ppdPath.empty()) return -1;
    // The analyzer is optional piece by piece: a name it lacks leaves its slot empty.
    zv::base::Library &lib = binding->library;
    lib.Bind("Analyze_Create", binding->create);
    lib.Bind("Analyze_Info_FromPrinter", binding->fromPrinter);
    lib.Bind("Analyze_Info_FromFunctionVersion", binding->fromFunctionVersion);
    lib.Bind("Analyze_Info_CreateDefault_Calib3Info", binding->createDefaultCalib3);
    lib.Bind("Analyze_Info_CreateDefault_Calib4Info", binding->createDefaultCalib4);
    lib.Bind("Analyze_Info_GetCalib3Settings", binding->getCalib3Settings);
    lib.Bind("Analyze_Info_GetCalib4Settings", binding->getCalib4Settings);
    lib.Bind("Analyze_Destroy", binding->destroy);
    if (binding->create != nullptr) {
        binding->context =
            binding->create(session.bidi, session.queue.c_str(),
                            session.cacheFolder ? session.cacheFolder->c_str() : nullptr);
        if (binding->context == nullptr) return -1;
    }
    session.analyzer = binding.release();
    return 0;
}

// Destroys the analyzer context and unloads the analyzer.
void zFreeAnalyzeLibrary(InfoSessionRec &session) {
    AnalyzeLibraryBinding *binding = session.analyzer;
    if (binding == nullptr) return;
    if (binding->context != nullptr && binding->destroy != nullptr)
        binding->destroy(binding->context);
    delete binding;  // unloads the analyzer after its context is gone
    session.analyzer = nullptr;
}

// Makes the wrapper handle and, off the front-end route, asks the printer daemon for its queues
// and opens a daemon session for this queue when the daemon serves it.
int zInitialize_vlpd_util(InfoSessionRec &session) {
    if (session.driverFolder.empty() || session.queue.empty()) return -1;
    session.bidi = Bidi_Create(session.driverFolder.c_str());
    if (session.bidi == nullptr) return -1;
    if (session.commRoute != 0) return 0;
    int count = 0;
    char **names = nullptr;
    void *listA = nullptr;
    void *listB = nullptr;
    const int listed = Bidi_zvsktwrapQueueListNew(session.bidi, &count, &names, &listA, &listB);
    if (listed != 0) return listed;
    bool served = false;
    if (session.twoWay != 0 && session.cacheOnly == 0 && names != nullptr) {
        // A prefix match would hand this queue another queue's daemon session.
        for (int i = 0; i < count && !served; ++i) {
            served = names[i] != nullptr && session.queue == names[i];
        }
    }
    Bidi_zvsktwrapQueueListDestroy(session.bidi, count, names, listA, listB);
    if (!served) return 0;
    const int opened =
        Bidi_zvsktwrapNew(session.bidi, session.queue.c_str(), session.locale.c_str());
    session.daemonSessionOpen = opened == 0;
    return opened;
}

// Closes the daemon session and releases the wrapper handle.
void zTerminate_vlpd_util(InfoSessionRec &session) {
    if (session.bidi == nullptr) return;
    if (session.cacheOnly == 0) Bidi_zvsktwrapDestroy(session.bidi);
    Bidi_Destroy(session.bidi);
    session.bidi = nullptr;
}

// Whether the printer daemon's configuration lists this queue (the daemon route's two-way flag).
uint8_t zGetCommunicationMode(const InfoSessionRec &session) {
    char *cache = nullptr;
    if (FolderPathToDriverCache(session.driverFolder.c_str(), &cache) != 0 || cache == nullptr) {
        return 0;
    }
    const std::string path = std::string(cache) + "/VLPD" + "/vlpd.conf";
    std::free(cache);
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "re"),
                                                       &std::fclose);
    if (!file) return 0;
    char line[kConfLineSize];
    while (std::fgets(line, sizeof line, file.get()) != nullptr) {
        if (zv::devinfo::PrintQueueNameOfLine(line, kConfLineSize - 1) == session.queue) return 1;
    }
    return 0;
}

// The path of the queue's PPD: the caller's, else inside a job of the queue the one the server
// named, else a copy fetched from CUPS.
int zGetPPDFilePath(InfoSessionRec &session) {
    session.ppdPath.clear();
    session.ppdIsCupsCopy = false;
    if (session.record && session.record->ppdPath) {
        // A cut path would name another file.
        if (session.record->ppdPath->size() > kPpdPathLimit) return -1;
        session.ppdPath = *session.record->ppdPath;
        return 0;
    }
    // The server's own file is never removed; one that cannot be read is fetched instead.
    if (const auto job = zv::devinfo::JobPpdPath(session.queue.c_str());
        job && job->size() <= kPpdPathLimit && access(job->c_str(), R_OK) == 0) {
        session.ppdPath = *job;
        return 0;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char *fetched = cupsGetPPD(session.queue.c_str());
#pragma GCC diagnostic pop
    if (fetched == nullptr) return -1;
    session.ppdPath = fetched;
    session.ppdIsCupsCopy = true;
    if (session.ppdPath.size() > kPpdPathLimit) return -1;
    return 0;
}

// Copies a key's value out of the session's option list; none when absent.
std::optional<std::string> zOptionCopy(const InfoSessionRec &session, const char *key) {
    const auto value = FindOption(session.options, key);
    if (!value) return std::nullopt;
    return std::string(*value);
}

// Closes everything a (possibly partial) session holds, in order, and frees it.
void zTerminate(InfoSessionRec *session) {
    if (session == nullptr) return;
    zFreeAnalyzeLibrary(*session);
    zTerminate_vlpd_util(*session);
    zCloseCommSession(*session);
    zFreeCommLibrary(*session);
    delete session->comm;
    session->comm = nullptr;
    // Only the copy this session fetched from CUPS is removed; a PPD the caller named is the
    // caller's file.
    if (session->ppdIsCupsCopy && !session->ppdPath.empty()) unlink(session->ppdPath.c_str());
    info_common_optlist_destroy(session->options);
    delete session;
}

// The steps of the filter-route opening; false on the first failure.
bool zOpenFilterRoute(InfoSessionRec &s, uint8_t openJob) {
    const char *deviceUri = std::getenv("DEVICE_URI");
    if (deviceUri == nullptr) {
        std::fprintf(stderr, "DEBUG: DEVICE_URI is not set\n");
        return false;
    }
    s.deviceUri = deviceUri;
    if (zInitialize_vlpd_util(s) != 0) return false;
    s.options = info_common_optlist_create(s.queue.c_str());
    if (s.options == nullptr) return false;
    s.printerInfoName = zOptionCopy(s, "ZVPrinterInfoName");
    if (const auto type = FindOption(s.options, "ZVPDLType"); type && type->starts_with("HB")) {
        s.deviceUri = zv::devinfo::ConvertDeviceUriScheme(s.deviceUri);
    }
    s.comm->mode = zv::devinfo::FilterCommunicationMode(s.options);
    s.twoWay = zFilterRouteTwoWay(s);
    const auto libraryPath = zOptionCopy(s, "ZVInfo_CUPSCommLibPath");
    if (!libraryPath) return false;
    s.commLibraryPath = *libraryPath;
    if (zLoadCommLibrary(s) != 0) return false;
    if (s.twoWay != 0) {
        if (zOpenCommSession(s, s.comm->mode, openJob != 0, true) != 0) {
            s.twoWay = 0;
            if (zOpenCommSession(s, s.comm->mode, openJob != 0, false) != 0) return false;
        }
    } else if (zOpenCommSession(s, s.comm->mode, openJob != 0, false) != 0) {
        return false;
    }
    if (s.twoWay != 0 && zv::devinfo::MakeCacheFolder(s) != 0) return false;
    if (zGetPPDFilePath(s) != 0) return false;
    const auto analyzerPath = zOptionCopy(s, "ZVInfo_AnalyzeLibPath");
    if (!analyzerPath) return false;
    s.analyzerPath = *analyzerPath;
    return zLoadAnalyzeLibrary(s) == 0;
}

// The steps of the direct, daemon and cache-only openings; false on the first failure.
bool zOpenOtherRoute(InfoSessionRec &s, uint8_t cacheOnly, const InfoDeviceUriRecord *record) {
    if (record != nullptr) {
        if (record->deviceUri == nullptr) return false;
        InfoSessionRec::CallerRecord copy{record->deviceUri, std::nullopt};
        if (record->ppdPath != nullptr) copy.ppdPath = record->ppdPath;
        s.record = std::move(copy);
        s.deviceUri = record->deviceUri;
    }
    s.cacheOnly = cacheOnly;
    if (record != nullptr && cacheOnly == 0) {
        s.commRoute = 1;
        s.comm = new (std::nothrow) CommLibraryBinding{.mode = COMM_MODE_DIRECT};
        if (s.comm == nullptr) return false;
    }
    s.options = info_common_optlist_create(s.queue.c_str());
    if (s.options == nullptr) return false;
    s.twoWay = record != nullptr ? zv::devinfo::CheckBidiCapability(
                                       s.options, zv::devinfo::UriForBidiCheck(s.deviceUri), false)
                                 : zGetCommunicationMode(s);
    if (zInitialize_vlpd_util(s) != 0) return false;
    s.printerInfoName = zOptionCopy(s, "ZVPrinterInfoName");
    if (s.twoWay != 0 && zv::devinfo::MakeCacheFolder(s) != 0) return false;
    if (record != nullptr && cacheOnly == 0 && s.twoWay != 0) {
        const auto libraryPath = zOptionCopy(s, "ZVInfo_CUPSCommLibPath");
        if (!libraryPath) return false;
        s.commLibraryPath = *libraryPath;
        if (zLoadCommLibrary(s) != 0) return false;
        if (zOpenCommSession(s, COMM_MODE_DIRECT, false, true) != 0) {
            s.twoWay = 0;
            zOpenCommSession(s, COMM_MODE_DIRECT, false, false);
        }
    }
    if (zGetPPDFilePath(s) != 0) return false;
    const auto analyzerPath = zOptionCopy(s, "ZVInfo_AnalyzeLibPath");
    if (!analyzerPath) return false;
    s.analyzerPath = *analyzerPath;
    if (zLoadAnalyzeLibrary(s) != 0) return false;
    if (cacheOnly != 0 && s.twoWay != 0 && zv::devinfo::GetPrinterXML(s, false) != 0) {
        s.cacheFileFlag = 1;
        s.twoWay = 0;
    }
    return true;
}

// A new session with the caller's identity, or none when an argument is missing.
InfoSessionRec *zNewSession(const char *driverFolder, const char *queue, const char *locale) {
    if (driverFolder == nullptr || queue == nullptr || locale == nullptr) return nullptr;
    auto *session = new (std::nothrow) InfoSessionRec;
    if (session == nullptr) return nullptr;
    session->driverFolder = driverFolder;
    session->queue = queue;
    session->locale = locale;
    return session;
}

}  // namespace

namespace zv::devinfo {

// The first option value whose key begins with key.
std::optional<std::string_view> FindOption(const OptionListItem *list, const char *key) {
    const OptionListItem *item = info_common_optlist_find(const_cast<OptionListItem *>(list), key);
    if (item == nullptr || item->value == nullptr) return std::nullopt;
    return std::string_view(item->value);
}

// The class of a URI for the filter route's two-way decision.
UriClass FilterRouteClass(std::string_view uri) {
    if (zStartsWith(uri, "usb")) return UriClass::Usb;
    if (zStartsWith(uri, "dnssd") || zStartsWith(uri, "mdns")) {
        return uri.find("_kvousbprint") != std::string_view::npos ? UriClass::Usb
                                                                  : UriClass::Network;
    }
    if (zStartsWith(uri, "zvfile")) return UriClass::None;
    for (std::string_view usb : {"multi_usb_lumo", "sock_usb_lumo"}) {
        if (zStartsWith(uri, usb)) return UriClass::Usb;
    }
    for (std::string_view net :
         {"lpd", "socket", "ipp", "zvip", "zvusb", "websrv_lumo", "websrv_wq_lumo"}) {
        if (zStartsWith(uri, net)) return UriClass::Network;
    }
    return UriClass::None;
}

// The class of a URI for the capability check.
UriClass CapabilityClass(std::string_view uri) {
    if (zStartsWith(uri, "usb")) return UriClass::Usb;
    if (zStartsWith(uri, "dnssd") || zStartsWith(uri, "mdns")) {
        return uri.find("_kvousbprint") != std::string_view::npos ? UriClass::Usb
                                                                  : UriClass::Network;
    }
    if (zStartsWith(uri, "zvfile")) return UriClass::None;
    for (std::string_view transport :
         {"multi_usb_lumo", "sock_usb_lumo", "lumo_usb_cdc", "websrv_lumo", "websrv_wq_lumo"}) {
        if (zStartsWith(uri, transport)) return UriClass::Transport;
    }
    for (std::string_view net : {"lpd", "socket", "ipp", "zvip", "zvusb"}) {
        if (zStartsWith(uri, net)) return UriClass::Network;
    }
    return UriClass::None;
}

// The device URI rewritten to its transport scheme.
std::string ConvertDeviceUriScheme(std::string_view uri) {
    if (uri.starts_with(kProtUriHead)) return std::string(uri);
    struct Row {
        std::string_view scheme;
        std::string_view transport;
    };
    static constexpr Row kRows[] = {
        {"usb", "multi_usb_lumo"}, {"lpd", "websrv_lumo"},      {"socket", "websrv_lumo"},
        {"ipp", "websrv_lumo"},    {"dnssd", "websrv_wq_lumo"}, {"mdns", "websrv_wq_lumo"},
    };
    for (const Row &row : kRows) {
        if (uri.starts_with(row.scheme)) {
            return std::string(row.transport) + std::string(uri.substr(row.scheme.size()));
        }
    }
    return std::string(uri);
}

// The URI that decides two-way communication.
std::string UriForBidiCheck(std::string_view uri) {
    if (uri.starts_with(kProtUriHead)) return DecodeEmbeddedUri(kProtUriMarker, uri).value_or("");
    if (zIsVendorBackendUri(uri)) return DecodeEmbeddedUri("://", uri).value_or("");
    return std::string(uri);
}

// The communication option flags handed to the front end.
uint32_t CommOptionFlags(const OptionListItem *list) {
    static constexpr const char *kKeys[] = {
        "ZVCommDoReserveOperation",      "ZVCommUseResourcePort9013",
        "ZVCommNoGetInputTrayMediaName", "ZVCommSoftResetForEachJobWithUSB",
        "ZVCommGetPaperNameV1",          "ZVCommGetPaperNameOptDeckSpecial1",
    };
    uint32_t flags = 0;
    for (size_t bit = 0; bit < std::size(kKeys); ++bit) {
        if (zOptionIsTrue(list, kKeys[bit])) flags |= 1u << bit;
    }
    return flags;
}

// Filter mode only when the PPD asks for it by name.
int32_t FilterCommunicationMode(const OptionListItem *list) {
    const auto value = FindOption(list, "ZVFilterCommunicationMode");
    return value && zv::base::EqualsNoCase(*value, "Filter") ? COMM_MODE_FILTER : COMM_MODE_DIRECT;
}

// Two-way communication as the capability check sees it.
uint8_t CheckBidiCapability(const OptionListItem *list, std::string_view uri, bool usbAllowed) {
    switch (CapabilityClass(uri)) {
        case UriClass::Transport: return 1;
        case UriClass::Usb: {
            if (!usbAllowed) return 0;
            const auto value = FindOption(list, "ZVBidiModeUSB");
            return value && zIsBidiModeOn(*value) ? 1 : 0;
        }
        case UriClass::Network: {
            const auto value = FindOption(list, "ZVBidiModeIP");
            return !value || zIsBidiModeOn(*value) ? 1 : 0;
        }
        case UriClass::None: break;
    }
    return 0;
}

// The name of a "<Printer name>" line.
std::string PrintQueueNameOfLine(std::string_view line, size_t limit) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos) return {};
    if (line[at] == '#' || line[at] == '\n' || line[at] == '\r') return {};
    constexpr std::string_view kHead = "<Printer ";
    if (line.substr(at, kHead.size()) != kHead) return {};
    at += kHead.size();
    const size_t close = line.find('>', at);
    if (close == std::string_view::npos) return {};
    const size_t end = std::min(close, std::max(limit, at));
    return std::string(line.substr(at, end - at));
}

}  // namespace zv::devinfo

// Opens the packet module program's session: job data through the front end's job plug-in.
extern "C" InfoSession Info_Initialize_FilterCalled(const char *driverFolder, const char *queue,
                                                    const char *locale, uint8_t openJob) {
    InfoSessionRec *session = zNewSession(driverFolder, queue, locale);
    if (session == nullptr) return nullptr;
    session->comm = new (std::nothrow) CommLibraryBinding;
    session->commRoute = 1;
    if (session->comm == nullptr || !zOpenFilterRoute(*session, openJob)) {
        zTerminate(session);
        return nullptr;
    }
    return session;
}

// Opens a direct, daemon or cache-only session.
extern "C" InfoSession Info_Initialize(const char *driverFolder, const char *queue,
                                       const char *locale, uint8_t cacheOnly,
                                       InfoDeviceUriRecord *record) {
    InfoSessionRec *session = zNewSession(driverFolder, queue, locale);
    if (session == nullptr) return nullptr;
    if (!zOpenOtherRoute(*session, cacheOnly, record)) {
        zTerminate(session);
        return nullptr;
    }
    return session;
}

// Closes a session.
extern "C" void Info_Terminate(InfoSession session) {
    zTerminate(session);
}

// Hands one piece of job data to the front end's job plug-in.
extern "C" int Info_commJobWrite(InfoSession session, const void *data, int32_t *length) {
    if (session == nullptr || data == nullptr || length == nullptr || session->comm == nullptr ||
        session->comm->jobWrite == nullptr) {
        return -1;
    }
    return session->comm->jobWrite(session->comm->context, data, length);
}

// The front end's status entry.
extern "C" int Info_commAdminGetStatus(InfoSession session, void *a, void *b) {
    if (session == nullptr || session->comm == nullptr ||
        session->comm->adminGetStatus == nullptr) {
        return -1;
    }
    return session->comm->adminGetStatus(session->comm->context, a, b);
}

// The session's two-way flag.
extern "C" uint8_t Info_CheckDuplex(InfoSession session) {
    return session == nullptr ? 0 : session->twoWay;
}

// Vendor backends are never used by this service.
extern "C" int Info_UseVendorBackend(InfoSession) {
    return 0;
}

// The cache-file flag of a cache-only session.
extern "C" int Info_CheckCacheFile(InfoSession session, uint8_t *flag) {
    if (session == nullptr || flag == nullptr) return -1;
    *flag = session->cacheFileFlag;
    return 0;
}

// Whether the queue's device URI allows two-way communication at all.
extern "C" int Info_CapableBiDirection(InfoSession session) {
    if (session == nullptr) return 0;
    return zv::devinfo::CheckBidiCapability(session->options,
                                            zv::devinfo::UriForBidiCheck(session->deviceUri), true);
}
