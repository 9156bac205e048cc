// A scripted halftone colour module for tests (libzvrwcm.so, the module name of PDL ID 192, which
// this system never delivers). It answers the halftone kind at levels 1 to 3 from a script and
// logs every call it receives, one line per call.
#ifndef ZV_TESTS_COLOUR_FAKES_HT_FAKE_MODULE_H
#define ZV_TESTS_COLOUR_FAKES_HT_FAKE_MODULE_H

#include <cstdint>

#include "colour/CMLIB32/dither_info.h"

// The PDL ID whose module name is the fake's.
inline constexpr uint16_t kHtFakePdlID = 192;

struct HtFakeSubObject {
    bool present;
    uint32_t type, initializeType, referenceType;
    uint32_t threshold300, threshold600, threshold1200, threshold2400;
};

struct HtFakeScript {
    int32_t level = 3;         // the halftone level CMI_GetLevelInfo answers
    bool tableAtLevel = true;  // CMI_GetEntryPoint answers a table for that level
    bool setupStoresWork = true;
    // The description the dither getters answer with (copied whole), or none.
    bool answerDither = false;
    DITHERV6 dither{};
    bool answerEdgeDither = false;
    DITHERV6 edgeDither{};
    // TBIC: the answer, and the byte the table is filled with on TRUE.
    int32_t tbicAnswer = 0;
    uint8_t tbicFill = 0;
    int32_t subObjectCount = 0;
    HtFakeSubObject subObjects[3] = {};
    int32_t edgeFlag = 0;
    // Level 1: side, angle code and matrix of the monochrome dither, or none.
    bool answerMono = false;
    uint32_t monoSide = 0, monoAngle = 0;
    const void *monoMatrix = nullptr;
};

// The test's hooks, found by name in the loaded fake.
extern "C" {
void HtFake_Script(const HtFakeScript *script);
// Every call since the last script, one per line ("Setup", "Release", "GetDitherInfoL3 0x0080",
// "GetSubObjectData 2", ...).
const char *HtFake_Log();
// Work records Setup handed out and Release has not freed.
int32_t HtFake_LiveWork();
}

#endif
