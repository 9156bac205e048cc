#include "comm/linker/comm_api.h"

#include <cstdlib>
#include <cstring>

#include "comm/device/bidi_common.h"
#include "comm/linker/plugin_tables.h"
#include "comm/linker/vlpd_uri.h"

namespace {

// Whether the administrative side holds a connection, a transport or a daemon session.
bool AdminSideOpen(const CommContext *context) {
    if (context->bidiRec == nullptr || context->bidiRec->common == nullptr) return false;
    const BidiCommonRec *record = context->bidiRec->common;
    return record->openBits != 0 || record->transport != nullptr ||
           (record->bidi != nullptr && record->bidi->daemonSession != nullptr);
}

// Copies a text into a context field; false when memory runs out.
bool CopyInto(char **field, const char *text) {
    *field = strdup(text);
    return *field != nullptr;
}

}  // namespace

// Makes the communication context of a queue.
extern "C" CommContext *commCreateContext(const char *queueName, const char *deviceUri,
                                          const char *driverFolder, const char *locale,
                                          int32_t mode, uintptr_t flags) {
    if (queueName == nullptr || deviceUri == nullptr || driverFolder == nullptr ||
        locale == nullptr) {
        return nullptr;
    }
    auto *context = static_cast<CommContext *>(std::calloc(1, sizeof(CommContext)));
    if (context == nullptr) return nullptr;
    bool ok = CopyInto(&context->queueName, queueName) && CopyInto(&context->deviceUri, deviceUri);
    if (ok) {
        if (mode == COMM_MODE_FILTER || mode == COMM_MODE_DIRECT) {
            ok = createUriForVlpd(driverFolder, deviceUri, &context->vlpdUri) == 0;
        } else {
            ok = CopyInto(&context->vlpdUri, deviceUri);
        }
    }
    ok = ok && CopyInto(&context->driverFolder, driverFolder) && CopyInto(&context->locale, locale);
    if (!ok) {
        commDeleteContext(context);
        return nullptr;
    }
    context->mode = mode;
    context->flags = flags;
    return context;
}

// Frees a context; an administrative side still open is ended first, so no device record or
// connection outlives the plug-in code that serves it.
extern "C" void commDeleteContext(CommContext *context) {
    if (context == nullptr) return;
    if (context->adminTable != nullptr && AdminSideOpen(context)) commAdminEnd(context);
    if (context->adminTable != nullptr || context->bidiRec != nullptr) commAdminTerminate(context);
    unloadJobAPI(context->jobTable);
    std::free(context->queueName);
    std::free(context->deviceUri);
    std::free(context->vlpdUri);
    std::free(context->driverFolder);
    std::free(context->locale);
    std::free(context->adminBuffer);
    std::free(context);
}

// Loads the job plug-in of a type (0 chooses it from the URI and mode).
extern "C" int32_t commJobInitialize(CommContext *context, int32_t type) {
    if (context == nullptr) return -1;
    unloadJobAPI(context->jobTable);
    context->jobTable = nullptr;
    context->jobType = -1;
    if (type == 0) type = selectJobPluginAuto(context->deviceUri, context->mode);
    context->jobTable = loadJobAPI(type, context->driverFolder);
    if (context->jobTable == nullptr) {
        commJobTerminate(context);
        return -1;
    }
    context->jobType = type;
    return 0;
}

// Starts a job on the job plug-in.
extern "C" int32_t commJobStart(CommContext *context) {
    if (context == nullptr || context->jobTable == nullptr ||
        context->jobTable->jobStart == nullptr) {
        return -1;
    }
    return context->jobTable->jobStart(context);
}

// Hands print data to the job plug-in; the length comes back as the count it took.
extern "C" int32_t commJobWrite(CommContext *context, const void *data, int32_t *length) {
    if (context == nullptr || data == nullptr || length == nullptr ||
        context->jobTable == nullptr || context->jobTable->jobWrite == nullptr) {
        return -1;
    }
    return context->jobTable->jobWrite(context, data, length);
}

// Ends a job on the job plug-in.
extern "C" int32_t commJobEnd(CommContext *context) {
    if (context == nullptr || context->jobTable == nullptr ||
        context->jobTable->jobEnd == nullptr) {
        return -1;
    }
    return context->jobTable->jobEnd(context);
}

// Unloads the job plug-in.
extern "C" void commJobTerminate(CommContext *context) {
    if (context == nullptr) return;
    unloadJobAPI(context->jobTable);
    context->jobTable = nullptr;
    context->jobType = -1;
}

// Loads the administrative plug-in of a type (0 chooses it) and makes the device record.
extern "C" int32_t commAdminInitialize(CommContext *context, int32_t type) {
    if (context == nullptr) return -1;
    // A second initialisation must not leave the first plug-in or record behind.
    if (context->adminTable != nullptr || context->bidiRec != nullptr) commAdminTerminate(context);
    context->adminType = -1;
    if (type == 0) type = selectAdminPluginAuto(context->deviceUri, context->mode);
    context->adminTable = loadAdminAPI(type, context->driverFolder);
    if (context->adminTable == nullptr) {
        commAdminTerminate(context);
        return -1;
    }
    context->adminType = type;
    const int32_t made = commBidiNew(context);
    if (made != 0) {
        commAdminTerminate(context);
        return made;
    }
    return 0;
}

// Opens the plug-in's control connection.
extern "C" int32_t commAdminStart(CommContext *context) {
    if (context == nullptr) return -1;
    return pluginAdminStart(context, BIDI_CONNECTION_CONTROL);
}

// The plug-in's status entry with the caller's arguments.
extern "C" int32_t commAdminGetStatus(CommContext *context, void *a, void *b) {
    return pluginGetStatus(context, a, b);
}

// Releases the reply buffer and closes the plug-in's control connection.
extern "C" int32_t commAdminEnd(CommContext *context) {
    if (context == nullptr) return -1;
    std::free(context->adminBuffer);
    context->adminBuffer = nullptr;
    return pluginAdminEnd(context, BIDI_CONNECTION_CONTROL);
}

// Unloads the administrative plug-in and releases the device record.
extern "C" void commAdminTerminate(CommContext *context) {
    if (context == nullptr) return;
    unloadAdminAPI(context->adminTable);
    context->adminTable = nullptr;
    context->adminType = -1;
    commBidiDestroy(context);
}

// The wrapper library handle of the device record.
extern "C" BidiHandle commAdminGetUtilHandle(CommContext *context) {
    if (context == nullptr || context->bidiRec == nullptr || context->bidiRec->common == nullptr) {
        return nullptr;
    }
    return context->bidiRec->common->bidi;
}

// Makes the context's link and device record.
extern "C" int32_t commBidiNew(CommContext *context) {
    if (context == nullptr) return -1;
    commBidiDestroy(context);
    context->bidiRec = static_cast<CommBidiRec *>(std::calloc(1, sizeof(CommBidiRec)));
    if (context->bidiRec != nullptr) {
        context->bidiRec->common =
            zv::comm::NewBidiCommonRec(context->vlpdUri, context->driverFolder, context->locale);
    }
    if (context->bidiRec == nullptr || context->bidiRec->common == nullptr) {
        commBidiDestroy(context);
        return -1;
    }
    return 0;
}

// Releases the context's link and device record.
extern "C" void commBidiDestroy(CommContext *context) {
    if (context == nullptr || context->bidiRec == nullptr) return;
    zv::comm::FreeBidiCommonRec(context->bidiRec->common);
    std::free(context->bidiRec);
    context->bidiRec = nullptr;
}
