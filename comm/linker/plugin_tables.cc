#include "comm/linker/plugin_tables.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "comm/common/dl_bind.h"
#include "comm/linker/comm_api.h"
#include "comm/transports/scheme_type.h"

namespace {

// Plug-in paths are built in a buffer of this size; a longer one is refused, never cut.
constexpr size_t kPathBufferSize = 2048;

// The file of a job plug-in type, or null when this system has none.
const char *JobPluginFile(int32_t type) {
    switch (type) {
        case JOB_PLUGIN_CONOUT: return "libcomm_conoutr.so";
        case JOB_PLUGIN_USBMUX: return "libcomm_usbmuxr.so";
        case JOB_PLUGIN_VENDOR_OUT: return "libcomm_uktoutr.so";
        default: return nullptr;
    }
}

// The file of an administrative plug-in type, or null when this system has none.
const char *AdminPluginFile(int32_t type) {
    switch (type) {
        case ADMIN_PLUGIN_USBMUX: return "libcomm_usbmuxr.so";
        case ADMIN_PLUGIN_USBPIPE: return "libcomm_usbpiper.so";
        case ADMIN_PLUGIN_WSVC: return "libcomm_wsvcr.so";
        case ADMIN_PLUGIN_LUMOZRIO: return "libcomm_lumozrior.so";
        default: return nullptr;
    }
}

// "<folder>/Bidi/<file>" as a malloc'd text, or null when it does not fit its buffer.
char *PluginPath(const char *folder, const char *file) {
    if (folder == nullptr || file == nullptr) return nullptr;
    const std::string path = std::string(folder) + "/Bidi/" + file;
    if (path.size() >= kPathBufferSize) return nullptr;
    return strdup(path.c_str());
}

// Opens a plug-in file with immediate binding; null when it cannot be loaded.
void *OpenPlugin(char *path) {
    if (path == nullptr) return nullptr;
    void *library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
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
    if (transportUri == nullptr) return -1;
    const SchemeType scheme = getSchemeType(transportUri);
    switch (mode) {
        case COMM_MODE_FILTER:
            return scheme >= SCHEME_FILE_OR_VENDOR_USB && scheme <= SCHEME_DNSSD ? JOB_PLUGIN_CONOUT
                                                                                 : -1;
        case COMM_MODE_DIRECT:
            return scheme == SCHEME_MULTI_USB ? JOB_PLUGIN_USBMUX : JOB_PLUGIN_CONOUT;
        case COMM_MODE_DAEMON: return JOB_PLUGIN_CONOUT;
        default: return -1;
    }
}

// The administrative plug-in for a transport URI and communication mode.
extern "C" int32_t selectAdminPluginAuto(const char *transportUri, int32_t mode) {
    if (transportUri == nullptr) return -1;
    const SchemeType scheme = getSchemeType(transportUri);
    if (mode == COMM_MODE_DAEMON) return ADMIN_PLUGIN_BUILTIN_VLPD;
    if (mode < COMM_MODE_DAEMON || mode > COMM_MODE_DIRECT) return -1;
    const int32_t network = mode == COMM_MODE_DIRECT ? ADMIN_PLUGIN_OTHER_4 : ADMIN_PLUGIN_OTHER_1;
    switch (scheme) {
        case SCHEME_FILE_OR_VENDOR_USB: return ADMIN_PLUGIN_OTHER_4;
        case SCHEME_USB: return ADMIN_PLUGIN_OTHER_2;
        case SCHEME_NETWORK: return network;
        case SCHEME_DNSSD:
            return checkServiceTypeIsKvousb(transportUri) ? ADMIN_PLUGIN_OTHER_2 : network;
        case SCHEME_MULTI_USB: return ADMIN_PLUGIN_USBMUX;
        case SCHEME_USB_SOCKET: return ADMIN_PLUGIN_USBPIPE;
        case SCHEME_WEB_SERVICE:
        case SCHEME_WEB_SERVICE_WQ: return ADMIN_PLUGIN_WSVC;
        case SCHEME_USB_CDC: return ADMIN_PLUGIN_LUMOZRIO;
        default: return -1;
    }
}

// The path of a job plug-in type's file.
extern "C" char *makePathOfJobPlugin(int32_t type, const char *driverFolder) {
    return PluginPath(driverFolder, JobPluginFile(type));
}

// The path of an administrative plug-in type's file.
extern "C" char *makePathOfAdminPlugin(int32_t type, const char *driverFolder) {
    return PluginPath(driverFolder, AdminPluginFile(type));
}

// Loads a job plug-in and binds its three entries.
extern "C" JobFunctionTable *loadJobAPI(int32_t type, const char *driverFolder) {
    if (driverFolder == nullptr) return nullptr;
    auto *table = static_cast<JobFunctionTable *>(std::calloc(1, sizeof(JobFunctionTable)));
    if (table == nullptr) return nullptr;
    if (type >= JOB_PLUGIN_CONOUT && type <= JOB_PLUGIN_VENDOR_OUT) {
        table->library = OpenPlugin(makePathOfJobPlugin(type, driverFolder));
    }
    const bool complete = table->library != nullptr &&
                          zv::comm::BindSymbol(table->library, "jobStart", table->jobStart) &&
                          zv::comm::BindSymbol(table->library, "jobWrite", table->jobWrite) &&
                          zv::comm::BindSymbol(table->library, "jobEnd", table->jobEnd);
    if (!complete) {
        unloadJobAPI(table);
        return nullptr;
    }
    return table;
}

// Closes a job plug-in and frees its table.
extern "C" void unloadJobAPI(JobFunctionTable *table) {
    if (table == nullptr) return;
    if (table->library != nullptr) dlclose(table->library);
    std::memset(table, 0, sizeof *table);
    std::free(table);
}

// Loads an administrative plug-in with all 45 entries, or fills a built-in table.
extern "C" AdminFunctionTable *loadAdminAPI(int32_t type, const char *driverFolder) {
    if (driverFolder == nullptr) return nullptr;
    auto *table = static_cast<AdminFunctionTable *>(std::calloc(1, sizeof(AdminFunctionTable)));
    if (table == nullptr) return nullptr;
    switch (type) {
        case ADMIN_PLUGIN_BUILTIN_UNI: FillRefusingEntries(table); return table;
        case ADMIN_PLUGIN_BUILTIN_VLPD:
            FillRefusingEntries(table);
            table->adminStart = &AdminStartBuiltInVlpd;
            table->adminEnd = &AdminEndBuiltInVlpd;
            return table;
        case ADMIN_PLUGIN_OTHER_1:
        case ADMIN_PLUGIN_OTHER_2:
        case ADMIN_PLUGIN_OTHER_3:
        case ADMIN_PLUGIN_OTHER_4:
        case ADMIN_PLUGIN_USBMUX:
        case ADMIN_PLUGIN_USBPIPE:
        case ADMIN_PLUGIN_WSVC:
        case ADMIN_PLUGIN_LUMOZRIO:
            table->library = OpenPlugin(makePathOfAdminPlugin(type, driverFolder));
            break;
        default: break;
    }
    if (table->library == nullptr) {
        unloadAdminAPI(table);
        return nullptr;
    }
    bool complete = true;
#define ZV_BIND(entry, wrapper, params, args) \
    complete = complete && zv::comm::BindSymbol(table->library, #entry, table->entry);
    ZV_ADMIN_ENTRIES(ZV_BIND)
#undef ZV_BIND
    if (!complete) {
        unloadAdminAPI(table);
        return nullptr;
    }
    return table;
}

// Closes an administrative plug-in and frees its table.
extern "C" void unloadAdminAPI(AdminFunctionTable *table) {
    if (table == nullptr) return;
    if (table->library != nullptr) dlclose(table->library);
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
