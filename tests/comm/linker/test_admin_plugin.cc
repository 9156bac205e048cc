// An administrative plug-in for tests: every entry answers 0 and notes its call in the log that the
// test hands over through the context's flags; adminStart and adminEnd also mark the control
// connection open and closed in the device record.
#include <cstring>

#include "comm/common/comm_context.h"
#include "tests/comm/linker/test_plugin_log.h"

namespace {

// Notes one call and does what the entry stands for.
int32_t Handle(CommContext *context, const char *entry) {
    if (context == nullptr) return -1;
    auto *log = reinterpret_cast<TestPluginLog *>(context->flags);
    if (log != nullptr) {
        ++log->calls;
        std::strncpy(log->lastEntry, entry, sizeof log->lastEntry - 1);
    }
    BidiCommonRec *record = context->bidiRec != nullptr ? context->bidiRec->common : nullptr;
    if (std::strcmp(entry, "adminStart") == 0) {
        if (log != nullptr) ++log->starts;
        if (record == nullptr || record->vlpdUri == nullptr) return -1;
        record->openBits |= BIDI_OPEN_CONTROL;
        // Proves the plug-in reads the shared layout: the length of the device's VLPD URI.
        return static_cast<int32_t>(std::strlen(record->vlpdUri));
    }
    if (std::strcmp(entry, "adminEnd") == 0) {
        if (log != nullptr) ++log->ends;
        if (record != nullptr) record->openBits &= ~static_cast<uint32_t>(BIDI_OPEN_CONTROL);
    }
    return 0;
}

}  // namespace

#define ZV_TEST_ENTRY(entry, wrapper, params, args)     \
    extern "C" __attribute__((visibility("default")))   \
    int32_t entry ZV_ADMIN_PARAMS_WITH_CONTEXT params { \
        return Handle(context, #entry);                 \
    }
ZV_ADMIN_ENTRIES(ZV_TEST_ENTRY)
#undef ZV_TEST_ENTRY
