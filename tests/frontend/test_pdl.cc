// A page-data library for tests: exports the ten Pdl_* entry points and records every call as a
// text line written through the front end's output buffer, so the trace reaches the job's
// output descriptor exactly when the front end flushes.
//
// Steering: the model name "ZVTest-NoContext" makes Pdl_Initialize fail; the option
// "ZVTestPdl_Fail" = "<entry point>:<code>" makes that entry point return the code. A job started
// in registration mode 2 whose options carry "ZVNeedInterpData" gets a parameter block with its
// shift arrays in the device record, as the page data generator leaves one for the host to free.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pagedata/DIGREG/digreg_api.h"
#include "frontend/pdl_interface.h"

#define ZV_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct TestContext {
    PdlBufferOps *ops;
    PdlOutBuffer *buffer;
    std::string failAt;
    int failCode = 0;
};

// Appends one trace line to the output buffer.
void zRecord(TestContext *context, const char *format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > static_cast<int>(sizeof line) - 2) n = static_cast<int>(sizeof line) - 2;
    line[n++] = '\n';
    if (context->buffer != nullptr) context->ops->Buf_WriteInBuffer(context->buffer, line, n);
}

// The code the steering option asks this entry point to return, else 0.
int zResult(TestContext *context, std::string_view name) {
    return context->failAt == name ? context->failCode : 0;
}

// Count of set bits, to tell blank bands from printed ones.
long zOnes(const unsigned char *data, long count) {
    long ones = 0;
    for (long i = 0; i < count; ++i) ones += __builtin_popcount(data[i]);
    return ones;
}

}  // namespace

ZV_TEST_EXPORT void *Pdl_Initialize(PdlBufferOps *ops, PdlOutBuffer **outBuffer,
                                    const char *modelName, int outputFd, int dumpFd) {
    if (ops == nullptr || outBuffer == nullptr || modelName == nullptr) return nullptr;
    if (std::strcmp(modelName, "ZVTest-NoContext") == 0) return nullptr;
    auto *context = new TestContext{ops, nullptr, {}, 0};
    context->buffer = ops->Buf_Initialize(outputFd, dumpFd);
    *outBuffer = context->buffer;
    zRecord(context, "Pdl_Initialize model=%s dump=%s", modelName, dumpFd > 0 ? "yes" : "no");
    return context;
}

ZV_TEST_EXPORT int Pdl_StartJob(void *handle, OptionlistEntry *options, int registrationMode,
                                int reserved, ZROEFDev *device) {
    auto *context = static_cast<TestContext *>(handle);
    for (OptionlistEntry *node = options; node != nullptr; node = node->next) {
        if (node->key != nullptr && std::strcmp(node->key, "ZVTestPdl_Fail") == 0 &&
            node->value != nullptr) {
            std::string_view value = node->value;
            size_t colon = value.find(':');
            context->failAt = std::string(value.substr(0, colon));
            context->failCode =
                colon == std::string_view::npos ? -1 : std::atoi(node->value + colon + 1);
        }
    }
    zRecord(context, "Pdl_StartJob registration=%d reserved=%d device=%s", registrationMode,
            reserved, device != nullptr ? "yes" : "no");
    bool wantsBlock = false;
    for (OptionlistEntry *node = options; node != nullptr; node = node->next)
        wantsBlock |= node->key != nullptr && std::strcmp(node->key, "ZVNeedInterpData") == 0;
    if (registrationMode == 2 && device != nullptr && wantsBlock) {
        auto *block = static_cast<DigregParamBlock *>(std::calloc(1, sizeof(DigregParamBlock)));
        if (block != nullptr) {
            for (int8_t *&shifts : block->shift.shifts)
                shifts = static_cast<int8_t *>(std::calloc(128, 1));
        }
        device->registrationData = block;
    }
    for (OptionlistEntry *node = options; node != nullptr; node = node->next) {
        zRecord(context, "option %s=%s", node->key != nullptr ? node->key : "",
                node->value != nullptr ? node->value : "");
    }
    return zResult(context, "Pdl_StartJob");
}

ZV_TEST_EXPORT int Pdl_StartPage(void *handle, int *page) {
    auto *context = static_cast<TestContext *>(handle);
    zRecord(context, "Pdl_StartPage %d %d %d %d %d", page[0], page[1], page[2], page[3], page[4]);
    return zResult(context, "Pdl_StartPage");
}

ZV_TEST_EXPORT int Pdl_RasterData(void *handle, unsigned char *data, int bytesPerLine, int lines) {
    auto *context = static_cast<TestContext *>(handle);
    long count = static_cast<long>(bytesPerLine) * lines;
    zRecord(context, "Pdl_RasterData %d %d ones=%ld", bytesPerLine, lines,
            data != nullptr && count > 0 ? zOnes(data, count) : 0L);
    return zResult(context, "Pdl_RasterData");
}

ZV_TEST_EXPORT int Pdl_AttributeData(void *handle, unsigned char *data, int bytesPerLine,
                                     int unused, int lines, int unused2) {
    auto *context = static_cast<TestContext *>(handle);
    zRecord(context, "Pdl_AttributeData %d %d %d %d", bytesPerLine, unused, lines, unused2);
    return zResult(context, "Pdl_AttributeData");
}

#ifndef ZV_TEST_PDL_NO_INTERP
ZV_TEST_EXPORT int Pdl_InterpData(void *handle, unsigned char *data, int bytesPerLine, int unused,
                                  int lines, int *range) {
    auto *context = static_cast<TestContext *>(handle);
    if (range != nullptr) {
        zRecord(context, "Pdl_InterpData %d %d %d range=%d,%d", bytesPerLine, unused, lines,
                range[0], range[1]);
    } else {
        zRecord(context, "Pdl_InterpData %d %d %d", bytesPerLine, unused, lines);
    }
    return zResult(context, "Pdl_InterpData");
}
#endif

ZV_TEST_EXPORT int Pdl_EndPage(void *handle) {
    auto *context = static_cast<TestContext *>(handle);
    zRecord(context, "Pdl_EndPage");
    return zResult(context, "Pdl_EndPage");
}

ZV_TEST_EXPORT int Pdl_EndJob(void *handle) {
    auto *context = static_cast<TestContext *>(handle);
    zRecord(context, "Pdl_EndJob");
    return zResult(context, "Pdl_EndJob");
}

ZV_TEST_EXPORT int Pdl_CancelJob(void *handle) {
    auto *context = static_cast<TestContext *>(handle);
    zRecord(context, "Pdl_CancelJob");
    return zResult(context, "Pdl_CancelJob");
}

// Records the call, hands everything still pending to the output and releases the buffer.
ZV_TEST_EXPORT int Pdl_Terminate(void *handle) {
    auto *context = static_cast<TestContext *>(handle);
    if (context == nullptr) return -1;
    zRecord(context, "Pdl_Terminate");
    if (context->buffer != nullptr) {
        int length = 0;
        context->ops->Buf_FlashOfBuffer(context->buffer, &length);
        context->ops->Buf_Terminate(context->buffer);
    }
    delete context;
    return 0;
}
