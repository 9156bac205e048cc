// The front end's entry points: a thin C edge over the job handle. Each forwarded call to the
// page data generator is followed, once it has succeeded, by a flush of the output buffer.
#include "frontend/zroef_api.h"

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "base/log_line.h"
#include "frontend/debug_dump.h"
#include "frontend/job_handle.h"
#include "frontend/job_keys.h"
#include "frontend/option_toolbox.h"
#include "frontend/output_buffer.h"

namespace {

constexpr std::string_view kUnit = "libzorvan_pdlwrapper";

void zLog(int line, int err) {
    zv::base::WriteErrorLine(kUnit, line, err);
}

// Owns a malloc'ed text returned by the toolbox.
struct FreeText {
    void operator()(char *text) const { std::free(text); }
};
using TextPtr = std::unique_ptr<char, FreeText>;

// Failure points of one forwarding entry point.
struct ForwardLines {
    int forwardFailed;
    int flushFailed;
};

// A handle is bound once the page data generator has given it a context.
bool zIsBound(const ZroefHandle *handle) {
    return handle->table != nullptr && handle->context != nullptr;
}

// Flushes all pending bytes of the output buffer to the output descriptor.
int zFlush(ZroefHandle *handle) {
    int length = 0;
    return handle->bufferOps->Buf_FlashOfBuffer(handle->outputBuffer, &length);
}

// Logs a failed forward, or flushes after a successful one.
int zAfterForward(ZroefHandle *handle, int result, ForwardLines lines) {
    if (result != 0) {
        zLog(lines.forwardFailed, result);
        return result;
    }
    int flushed = zFlush(handle);
    if (flushed != 0) zLog(lines.flushFailed, flushed);
    return flushed;
}

// Ends a handle: terminates the page data generator, unloads it, closes the dumps, frees all.
void zEndHandle(ZroefHandle *handle) {
    if (handle->table != nullptr && handle->context != nullptr &&
        handle->table->Pdl_Terminate != nullptr) {
        handle->table->Pdl_Terminate(handle->context);
    }
    handle->context = nullptr;
    handle->outputBuffer = nullptr;
    handle->table.reset();
    handle->library.reset();
    zv::dumpTerminate(handle);
    delete handle;
}

// Looks up the ten page-data entry points; every one but Pdl_InterpData must exist.
bool zBind(zv::base::Library &library, PdlFunctionTable &table) {
    library.Bind("Pdl_Initialize", table.Pdl_Initialize);
    library.Bind("Pdl_StartJob", table.Pdl_StartJob);
    library.Bind("Pdl_StartPage", table.Pdl_StartPage);
    library.Bind("Pdl_RasterData", table.Pdl_RasterData);
    library.Bind("Pdl_AttributeData", table.Pdl_AttributeData);
    library.Bind("Pdl_InterpData", table.Pdl_InterpData);
    library.Bind("Pdl_EndPage", table.Pdl_EndPage);
    library.Bind("Pdl_EndJob", table.Pdl_EndJob);
    library.Bind("Pdl_CancelJob", table.Pdl_CancelJob);
    library.Bind("Pdl_Terminate", table.Pdl_Terminate);
    // A missing entry point would be called through an empty slot: refuse such a library now.
    return table.Pdl_Initialize && table.Pdl_StartJob && table.Pdl_StartPage &&
           table.Pdl_RasterData && table.Pdl_AttributeData && table.Pdl_EndPage &&
           table.Pdl_EndJob && table.Pdl_CancelJob && table.Pdl_Terminate;
}

// Builds the library path: root, page-data path and ".so", run together.
int zLibraryPath(OptionlistEntry *options, std::string &path) {
    char *root = nullptr;
    char *pdl = nullptr;
    Common_Optionlist_GetStrings(options, "ZVDriverRootPath", &root, "");
    TextPtr rootOwner(root);
    Common_Optionlist_GetStrings(options, "ZV_PdlWrapper_PdlPath", &pdl, "");
    TextPtr pdlOwner(pdl);
    try {
        path.assign(root != nullptr ? root : "");
        path.append(pdl != nullptr ? pdl : "");
        path.append(".so");
    } catch (const std::bad_alloc &) {
        zLog(486, 0);
        return 1;
    }
    return 0;
}

// Steps of zroefStartJob after the checks; ends the handle when the generator refuses the job.
int zStartJob(ZroefHandle *handle, OptionlistEntry *options, int registrationMode, int reserved,
              ZROEFDev *device) {
    int result = zv::dumpStartJob(handle, options);
    if (result != 0) return result;

    std::string path;
    if (zLibraryPath(options, path) != 0) return 1;

    handle->table.reset(new (std::nothrow) PdlFunctionTable{});
    if (handle->table == nullptr) {
        zLog(510, 0);
        return 1;
    }
    handle->library = zv::base::Library::Open(path.c_str(), zv::base::Library::Binding::kLazy);
    if (!handle->library || !zBind(handle->library, *handle->table)) {
        handle->table.reset();
        handle->library.reset();
        zLog(514, 0);
        return 1;
    }

    void *context = handle->table->Pdl_Initialize(handle->bufferOps.get(), &handle->outputBuffer,
                                                  handle->modelName.c_str(), handle->outputFd,
                                                  handle->dumpDataFd);
    if (context == nullptr) {
        zLog(596, 0);
        return 1;
    }
    handle->context = context;

    result = handle->table->Pdl_StartJob(context, options, registrationMode, reserved, device);
    if (result != 0) {
        zLog(633, result);
        zEndHandle(handle);
        return result;
    }
    result = zFlush(handle);
    if (result != 0) zLog(647, result);
    return result;
}

}  // namespace

extern "C" {

ZroefHandle *zroefInit(const char *modelName, int outputFd) {
    ZroefHandle *handle = new (std::nothrow) ZroefHandle;
    if (handle == nullptr) {
        zLog(398, 0);
        zLog(433, 1);
        zroefTerm(nullptr);
        return nullptr;
    }
    handle->outputFd = outputFd;
    handle->bufferOps.reset(new (std::nothrow) PdlBufferOps(zv::outputBufferOps()));
    if (handle->bufferOps == nullptr) {
        zLog(416, 0);
        zLog(433, 1);
        zroefTerm(handle);
        return nullptr;
    }
    bool copied = false;
    if (modelName != nullptr) {
        try {
            handle->modelName = modelName;
            copied = true;
        } catch (const std::bad_alloc &) {}
    }
    if (!copied) {
        zLog(427, 0);
        zLog(433, 1);
        zroefTerm(handle);
        return nullptr;
    }
    return handle;
}

int zroefStartJob(ZroefHandle *handle, OptionlistEntry *options, int registrationMode, int reserved,
                  ZROEFDev *device) {
    // A handle starts one job: a second start would orphan the loaded generator and its dumps.
    if (handle == nullptr || options == nullptr || handle->library.loaded() ||
        !handle->dumpFolder.empty()) {
        zLog(455, 0);
        return 1;
    }
    // The host filter drops what a job may not set; this catches any spelling that got past it
    // before the dumps, the page data generator or the packet module read the list.
    options = zv::jobkeys::dropGuardedDuplicates(options);
    if (options == nullptr) {
        zLog(455, 0);
        return 1;
    }
    return zStartJob(handle, options, registrationMode, reserved, device);
}

int zroefStartPage(ZroefHandle *handle, int *page) {
    if (handle == nullptr) {
        zLog(668, 0);
        return 1;
    }
    int result = zv::dumpStartPage(handle, page);
    if (result != 0) return result;
    if (!zIsBound(handle)) return 0;
    return zAfterForward(handle, handle->table->Pdl_StartPage(handle->context, page), {703, 715});
}

int zroefRasterData(ZroefHandle *handle, unsigned char *data, int bytesPerLine, int reserved,
                    int lines) {
    if (handle == nullptr) {
        zLog(743, 0);
        return 1;
    }
    int result = zv::dumpRasterData(handle, data, bytesPerLine, lines);
    if (result != 0) return result;
    if (!zIsBound(handle)) return 0;
    return zAfterForward(handle,
                         handle->table->Pdl_RasterData(handle->context, data, bytesPerLine, lines),
                         {782, 794});
}

int zroefAttributeData(ZroefHandle *handle, unsigned char *data, int bytesPerLine, int unused,
                       int lines, int unused2) {
    if (handle == nullptr) {
        zLog(819, 0);
        return 1;
    }
    if (!zIsBound(handle)) return 0;
    return zAfterForward(handle,
                         handle->table->Pdl_AttributeData(handle->context, data, bytesPerLine,
                                                          unused, lines, unused2),
                         {857, 869});
}

int zroefInterpData(ZroefHandle *handle, unsigned char *data, int bytesPerLine, int unused,
                    int lines, int *range) {
    if (handle == nullptr) {
        zLog(919, 0);
        return 1;
    }
    if (bytesPerLine < 1 || lines < 1 || (range != nullptr && range[0] >= range[1])) {
        zLog(925, 0);
        return 1;
    }
    if (!zIsBound(handle)) return 0;
    if (handle->table->Pdl_InterpData == nullptr) {
        zLog(969, 0);
        return 1;
    }
    return zAfterForward(
        handle,
        handle->table->Pdl_InterpData(handle->context, data, bytesPerLine, unused, lines, range),
        {952, 964});
}

int zroefEndPage(ZroefHandle *handle) {
    if (handle == nullptr) {
        zLog(985, 0);
        return 1;
    }
    int result = zv::dumpEndPage(handle);
    if (result != 0) return result;
    if (!zIsBound(handle)) return 0;
    return zAfterForward(handle, handle->table->Pdl_EndPage(handle->context), {1018, 1030});
}

int zroefEndJob(ZroefHandle *handle) {
    if (handle == nullptr) {
        zLog(1050, 0);
        return 1;
    }
    if (zIsBound(handle)) {
        int result =
            zAfterForward(handle, handle->table->Pdl_EndJob(handle->context), {1078, 1090});
        if (result != 0) return result;
    }
    return zv::dumpEndJob(handle);
}

int zroefCancelJob(ZroefHandle *handle) {
    if (handle == nullptr) {
        zLog(1115, 0);
        return 1;
    }
    if (!zIsBound(handle)) return 0;
    return zAfterForward(handle, handle->table->Pdl_CancelJob(handle->context), {1143, 1155});
}

int zroefTerm(ZroefHandle *handle) {
    if (handle == nullptr) {
        zLog(1175, 0);
        return 1;
    }
    zEndHandle(handle);
    return 0;
}

}  // extern "C"
