#include "comm/linker/plugin_tables.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/library.h"
#include "comm/linker/comm_api.h"
#include "comm/transports/scheme_type.h"

namespace {

// Plug-in paths are built in a buffer of this size; a longer one is refused, never cut.
constexpr size_t kPathBufferSize = 2048;

constexpr int32_t kNone = -1;
constexpr size_t kModes = 3;  // indexed by COMM_MODE_DAEMON, COMM_MODE_FILTER, COMM_MODE_DIRECT
static_assert(COMM_MODE_DAEMON == 0 && COMM_MODE_FILTER == 1 && COMM_MODE_DIRECT == 2);

// The plug-ins that serve one transport in each communication mode (kNone: the mode does not
// serve it). A new transport is one more row here and, when it has its own files, rows below.
struct TransportRow {
    SchemeType scheme;
    std::array<int32_t, kModes> job;
    std::array<int32_t, kModes> admin;
    // Off the daemon, the administrative plug-in of a DNS-SD printer that offers its USB
    // printing service instead of a network one.
    int32_t usbServiceAdmin = kNone;
};

// The daemon serves every transport itself; a scheme outside this table is served as
// SCHEME_UNKNOWN is.
constexpr std::array<TransportRow, 10> kTransports = {{
    {SCHEME_FILE_OR_VENDOR_USB,
     {JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_OTHER_4, ADMIN_PLUGIN_OTHER_4}},
    {SCHEME_UNKNOWN,
     {JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, kNone, kNone}},
    {SCHEME_USB,
     {JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_OTHER_2, ADMIN_PLUGIN_OTHER_2}},
    {SCHEME_NETWORK,
     {JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_OTHER_1, ADMIN_PLUGIN_OTHER_4}},
    {SCHEME_DNSSD,
     {JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_OTHER_1, ADMIN_PLUGIN_OTHER_4},
     ADMIN_PLUGIN_OTHER_2},
    {SCHEME_MULTI_USB,
     {JOB_PLUGIN_CONOUT, kNone, JOB_PLUGIN_USBMUX},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_USBMUX, ADMIN_PLUGIN_USBMUX}},
    {SCHEME_USB_SOCKET,
     {JOB_PLUGIN_CONOUT, kNone, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_USBPIPE, ADMIN_PLUGIN_USBPIPE}},
    {SCHEME_WEB_SERVICE,
     {JOB_PLUGIN_CONOUT, kNone, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_WSVC, ADMIN_PLUGIN_WSVC}},
    {SCHEME_WEB_SERVICE_WQ,
     {JOB_PLUGIN_CONOUT, kNone, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_WSVC, ADMIN_PLUGIN_WSVC}},
    {SCHEME_USB_CDC,
     {JOB_PLUGIN_CONOUT, kNone, JOB_PLUGIN_CONOUT},
     {ADMIN_PLUGIN_BUILTIN_VLPD, ADMIN_PLUGIN_LUMOZRIO, ADMIN_PLUGIN_LUMOZRIO}},
}};

const TransportRow &TransportOf(SchemeType scheme) {
    const TransportRow *unknown = nullptr;
    for (const TransportRow &row : kTransports) {
        if (row.scheme == scheme) return row;
        if (row.scheme == SCHEME_UNKNOWN) unknown = &row;
    }
    return *unknown;
}

// The file each plug-in type is loaded from; a type without a row has none and never loads.
struct PluginFileRow {
    int32_t type;
    const char *file;
};
constexpr std::array<PluginFileRow, 3> kJobPluginFiles = {{
    {JOB_PLUGIN_CONOUT, "libcomm_conoutr.so"},
    {JOB_PLUGIN_USBMUX, "libcomm_usbmuxr.so"},
    {JOB_PLUGIN_VENDOR_OUT, "libcomm_uktoutr.so"},
}};
constexpr std::array<PluginFileRow, 4> kAdminPluginFiles = {{
    {ADMIN_PLUGIN_USBMUX, "libcomm_usbmuxr.so"},
    {ADMIN_PLUGIN_USBPIPE, "libcomm_usbpiper.so"},
    {ADMIN_PLUGIN_WSVC, "libcomm_wsvcr.so"},
    {ADMIN_PLUGIN_LUMOZRIO, "libcomm_lumozrior.so"},
}};

template <size_t N>
const char *FileOf(const std::array<PluginFileRow, N> &files, int32_t type) {
    for (const PluginFileRow &row : files) {
        if (row.type == type) return row.file;
    }
    return nullptr;
}

bool KnownMode(int32_t mode) {
    return mode >= 0 && static_cast<size_t>(mode) < kModes;
}

// "<folder>/Bidi/<file>" as a malloc'd text, or null when it does not fit its buffer.
char *PluginPath(const char *folder, const char *file) {
    if (folder == nullptr || file == nullptr) return nullptr;
    const std::string path = std::string(folder) + "/Bidi/" + file;
    if (path.size() >= kPathBufferSize) return nullptr;
    return strdup(path.c_str());
}

// Opens a plug-in file with immediate binding; empty when it cannot be loaded.
zv::base::Library OpenPlugin(char *path) {
    if (path == nullptr) return {};
    zv::base::Library library = zv::base::Library::Open(path);
    std::free(path);
    return library;
}

// An administrative entry that fails without any effect, for every slot signature.
template <typename Fn>
struct Refuse;
template <typename... Args>
struct Refuse<int32_t (*)(CommContext *, Args...)> {
    static int32_t Call(CommContext *, Args...) { return -1; }
};

// The daemon route: opens the printer daemon session when the daemon serves this queue.
int32_t AdminStartBuiltInVlpd(CommContext *context, int) {
    if (context == nullptr) return -1;
    BidiHandle handle = commAdminGetUtilHandle(context);
    if (handle == nullptr) return 0;
    int count = 0;
    char **names = nullptr;
    void *listA = nullptr;
    void *listB = nullptr;
    const int listed = Bidi_zvsktwrapQueueListNew(handle, &count, &names, &listA, &listB);
    if (listed != 0) return listed;
    int32_t result = 0;
    for (int i = 0; names != nullptr && i < count; ++i) {
        // The whole name must match: a daemon queue "Office" is not the queue "Office2".
        if (names[i] != nullptr && context->queueName != nullptr &&
            std::strcmp(names[i], context->queueName) == 0) {
            result = Bidi_zvsktwrapNew(handle, context->queueName, context->locale);
            break;
        }
    }
    Bidi_zvsktwrapQueueListDestroy(handle, count, names, listA, listB);
    return result;
}

// The daemon route: closes the printer daemon session.
int32_t AdminEndBuiltInVlpd(CommContext *context, int) {
    if (context == nullptr) return -1;
    if (BidiHandle handle = commAdminGetUtilHandle(context)) Bidi_zvsktwrapDestroy(handle);
    return 0;
}

// Fills every slot with its refusing entry (the built-in "uni" table).
void FillRefusingEntries(AdminFunctionTable *table) {
#define ZV_REFUSE(entry, wrapper, params, args) table->entry = &Refuse<entry##Fn>::Call;
    ZV_ADMIN_ENTRIES(ZV_REFUSE)
#undef ZV_REFUSE
}

// Wrapper arguments are passed on as they are, except a missing authentication list.
template <typename... Args>
bool AcceptArguments(Args...) {
    return true;
}
bool AcceptArguments(AuthTypeList *types) {
    return types != nullptr;
}

}  // namespace

// The job plug-in for a transport URI and communication mode.
extern "C" int32_t selectJobPluginAuto(const char *transportUri, int32_t mode) {
    if (transportUri == nullptr || !KnownMode(mode)) return -1;
    return TransportOf(getSchemeType(transportUri)).job[static_cast<size_t>(mode)];
}

// The administrative plug-in for a transport URI and communication mode.
extern "C" int32_t selectAdminPluginAuto(const char *transportUri, int32_t mode) {
    if (transportUri == nullptr || !KnownMode(mode)) return -1;
    const TransportRow &row = TransportOf(getSchemeType(transportUri));
    if (mode != COMM_MODE_DAEMON && row.usbServiceAdmin != kNone &&
        checkServiceTypeIsKvousb(transportUri)) {
        return row.usbServiceAdmin;
    }
    return row.admin[static_cast<size_t>(mode)];
}

// The path of a job plug-in type's file.
extern "C" char *makePathOfJobPlugin(int32_t type, const char *driverFolder) {
    return PluginPath(driverFolder, FileOf(kJobPluginFiles, type));
}

// The path of an administrative plug-in type's file.
extern "C" char *makePathOfAdminPlugin(int32_t type, const char *driverFolder) {
    return PluginPath(driverFolder, FileOf(kAdminPluginFiles, type));
}

// Loads a job plug-in and binds its three entries; a type without a file loads nothing.
extern "C" JobFunctionTable *loadJobAPI(int32_t type, const char *driverFolder) {
    if (driverFolder == nullptr) return nullptr;
    auto *table = static_cast<JobFunctionTable *>(std::calloc(1, sizeof(JobFunctionTable)));
    if (table == nullptr) return nullptr;
    zv::base::Library library = OpenPlugin(makePathOfJobPlugin(type, driverFolder));
    const bool complete = library && library.Bind("jobStart", table->jobStart) &&
                          library.Bind("jobWrite", table->jobWrite) &&
                          library.Bind("jobEnd", table->jobEnd);
    if (!complete) {
        unloadJobAPI(table);
        return nullptr;
    }
    table->library = library.release();
    return table;
}

// Closes a job plug-in and frees its table.
extern "C" void unloadJobAPI(JobFunctionTable *table) {
    if (table == nullptr) return;
    zv::base::Library::Close(table->library);
    std::memset(table, 0, sizeof *table);
    std::free(table);
}

// Loads an administrative plug-in with all 45 entries, or fills a built-in table; a type
// without a file loads nothing.
extern "C" AdminFunctionTable *loadAdminAPI(int32_t type, const char *driverFolder) {
    if (driverFolder == nullptr) return nullptr;
    auto *table = static_cast<AdminFunctionTable *>(std::calloc(1, sizeof(AdminFunctionTable)));
    if (table == nullptr) return nullptr;
    if (type == ADMIN_PLUGIN_BUILTIN_UNI || type == ADMIN_PLUGIN_BUILTIN_VLPD) {
        FillRefusingEntries(table);
        if (type == ADMIN_PLUGIN_BUILTIN_VLPD) {
            table->adminStart = &AdminStartBuiltInVlpd;
            table->adminEnd = &AdminEndBuiltInVlpd;
        }
        return table;
    }
    zv::base::Library library = OpenPlugin(makePathOfAdminPlugin(type, driverFolder));
    bool complete = library.loaded();
#define ZV_BIND(entry, wrapper, params, args) \
    complete = complete && library.Bind(#entry, table->entry);
    ZV_ADMIN_ENTRIES(ZV_BIND)
#undef ZV_BIND
    if (!complete) {
        unloadAdminAPI(table);
        return nullptr;
    }
    table->library = library.release();
    return table;
}

// Closes an administrative plug-in and frees its table.
extern "C" void unloadAdminAPI(AdminFunctionTable *table) {
    if (table == nullptr) return;
    zv::base::Library::Close(table->library);
    std::memset(table, 0, sizeof *table);
    std::free(table);
}

#define ZV_ADMIN_WRAPPER(entry, wrapper, params, args)                        \
    extern "C" int32_t wrapper ZV_ADMIN_PARAMS_WITH_CONTEXT params {          \
        if (context == nullptr || context->adminTable == nullptr ||           \
            context->adminTable->entry == nullptr || !AcceptArguments args) { \
            return -1;                                                        \
        }                                                                     \
        return context->adminTable->entry ZV_ADMIN_ARGS_WITH_CONTEXT args;    \
    }
#define ZV_ADMIN_ARGS_WITH_CONTEXT(...) (context, __VA_ARGS__)
ZV_ADMIN_ENTRIES(ZV_ADMIN_WRAPPER)
#undef ZV_ADMIN_WRAPPER
#undef ZV_ADMIN_ARGS_WITH_CONTEXT
