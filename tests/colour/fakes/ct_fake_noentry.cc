// A colour module that answers the level question but has no "CMI_GetEntryPoint" (libzvkdcmr.so,
// the module name of PDL ID 0x6000, which this system never delivers).
#include <cstdint>

#include "base/export.h"

extern "C" ZV_EXPORT int32_t CMI_GetLevelInfo(const char *, uint16_t, uint32_t kind, const char *) {
    return kind == 2 ? 6 : 0;
}
