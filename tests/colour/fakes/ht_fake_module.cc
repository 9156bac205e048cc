// The scripted halftone module: every answer comes from the script the test set, every call is
// logged. It is only ever built for tests.
#include "tests/colour/fakes/ht_fake_module.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "colour/CMLIB32/htobj.h"
#include "colourdata/cmi_module.h"

// Answers a halftone caller from one shared script: CMI_GetLevelInfo and CMI_GetEntryPoint lead to
// one of three constant tables, whose functions copy scripted values into the caller's buffers.
// HtFake_Script must run before the calls it is meant to steer, and it clears the log but not the
// count of live work. Script, log and count are unguarded globals, so calls must not overlap
// between threads.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HtFakeScript gScript;
std::string gLog;
int32_t gLiveWork = 0;
// Only its address matters: each Setup hands out the same non-null handle, there is nothing to
// free, and gLiveWork alone tells how many are out.
int gWorkToken;  // the work handle Setup hands out

// A negative value means no value, and the line is the bare name. Others are printed in hex with
// at least four digits, so index 2 gives "GetSubObjectData 0x0002".
void Log(const char *name, long value = -1) {
    char line[96];
    if (value < 0)
        std::snprintf(line, sizeof line, "%s\n", name);
    else
        std::snprintf(line, sizeof line, "%s 0x%04lx\n", name, value);
    gLog += line;
}

// Clearing the handle keeps a repeated Release through it from lowering the count twice.
void Release(void **work) {
    Log("Release");
    if (work != nullptr && *work != nullptr) {
        --gLiveWork;
        *work = nullptr;
    }
}

CmiBool Setup(void **work, const char *, const char *) {
    Log("Setup");
    // On refusal the caller's handle is left as it was, not cleared.
    if (!gScript.setupStoresWork) return 0;
    *work = &gWorkToken;
    ++gLiveWork;
    return 1;
}

void FreeCMDF(void **) {
    Log("FreeCMDF");
}

// Copies a whole DITHERV6, so the buffer must hold at least that many bytes. The result is the
// caller's own buffer, or null with the buffer untouched.
void *Answer(bool answer, const DITHERV6 &description, void *buffer) {
    if (!answer) return nullptr;
    std::memcpy(buffer, &description, sizeof description);
    return buffer;
}

void *GetDitherInfo(void **, const char *, CmiWord, void *buffer, int16_t, int16_t dither, int16_t,
                    int16_t) {
    // The cast keeps a negative dither number from reading as "no value" in Log: -1 is logged as
    // 0xffff.
    Log("GetDitherInfo", uint16_t(dither));
    return Answer(gScript.answerDither, gScript.dither, buffer);
}

void *GetDitherInfoL3(void **, const char *, CmiWord, void *buffer, int16_t, int16_t dither,
                      int16_t, int16_t) {
    Log("GetDitherInfoL3", uint16_t(dither));
    return Answer(gScript.answerDither, gScript.dither, buffer);
}

void *GetEdgeDitherInfoL3(void **, const char *, CmiWord, void *buffer, int16_t, int16_t dither,
                          int16_t, int16_t) {
    Log("GetEdgeDitherInfoL3", uint16_t(dither));
    return Answer(gScript.answerEdgeDither, gScript.edgeDither, buffer);
}

CmiBool GetTbicTable(void **, const char *, CmiWord, int16_t, int16_t dither, uint8_t *table) {
    Log("GetTbicTable", uint16_t(dither));
    // The table must have room for 1024 bytes. It is filled only when the scripted answer is not
    // 0.
    if (gScript.tbicAnswer) std::memset(table, gScript.tbicFill, 1024);
    return gScript.tbicAnswer;
}

CmiLong GetSubObjectCount(void **, const char *, CmiWord) {
    Log("GetSubObjectCount");
    return gScript.subObjectCount;
}

CmiBool GetSubObjectData(void **, const char *, CmiWord, CmiDword index, CmiDword *type,
                         CmiDword *initialize, CmiDword *reference, CmiDword *t300, CmiDword *t600,
                         CmiDword *t1200, CmiDword *t2400) {
    Log("GetSubObjectData", long(index));
    // Indexes count from 1; a refused index leaves the outputs unwritten.
    if (index < 1 || index > 3 || !gScript.subObjects[index - 1].present) return 0;
    const HtFakeSubObject &row = gScript.subObjects[index - 1];
    *type = row.type;
    *initialize = row.initializeType;
    *reference = row.referenceType;
    *t300 = row.threshold300;
    *t600 = row.threshold600;
    *t1200 = row.threshold1200;
    *t2400 = row.threshold2400;
    return 1;
}

CmiBool GetEdgeFlag(void **, const char *, CmiWord) {
    Log("GetEdgeFlag");
    return gScript.edgeFlag;
}

// The matrix is lent, not copied: the caller receives the pointer from the script, so the test has
// to keep that memory alive while it is in use.
BOOL GetMonoDitherInfo(void **, const char *, uint16_t, int16_t dither, int16_t, int16_t,
                       uint32_t *side, uint32_t *angle, void **matrix) {
    Log("GetMonoDitherInfo", uint16_t(dither));
    if (!gScript.answerMono) return 0;
    *side = gScript.monoSide;
    *angle = gScript.monoAngle;
    *matrix = const_cast<void *>(gScript.monoMatrix);
    return 1;
}

// Level 1 has no Setup, so its caller has no work handle from this module.
const HT_LEVEL_1 kLevel1 = {Release, GetMonoDitherInfo};
const HT_LEVEL_2 kLevel2 = {Release, Setup, GetDitherInfo, GetTbicTable};
const HT_LEVEL_3 kLevel3 = {
    Release,          Setup,        FreeCMDF,    GetDitherInfoL3,    GetSubObjectCount,
    GetSubObjectData, GetTbicTable, GetEdgeFlag, GetEdgeDitherInfoL3};

}  // namespace

FAKE_EXPORT CmiLong CMI_GetLevelInfo(const char *, CmiWord, CmiDword kind, const char *) {
    Log("CMI_GetLevelInfo", long(kind));
    return kind == 1 ? gScript.level : 0;
}

FAKE_EXPORT void *CMI_GetEntryPoint(CmiDword kind, CmiLong level) {
    Log("CMI_GetEntryPoint", long(level));
    if (kind != 1 || !gScript.tableAtLevel) return nullptr;
    switch (level) {
        // The const is cast away only to fit the void pointer result; the tables are constants and
        // must not be written through it.
        case 1: return const_cast<HT_LEVEL_1 *>(&kLevel1);
        case 2: return const_cast<HT_LEVEL_2 *>(&kLevel2);
        case 3: return const_cast<HT_LEVEL_3 *>(&kLevel3);
        default: return nullptr;
    }
}

// Takes a copy of the script, but pointers inside it, such as the mono matrix, still refer to the
// test's memory.
FAKE_EXPORT void HtFake_Script(const HtFakeScript *script) {
    gScript = *script;
    gLog.clear();
}

FAKE_EXPORT const char *HtFake_Log() {
    return gLog.c_str();
}

FAKE_EXPORT int32_t HtFake_LiveWork() {
    return gLiveWork;
}
