// A scripted colour-table module for tests (libzvfwcm.so, the module name of PDL ID 0x7000, which
// this system never delivers). It answers the colour-table kind at levels 1 to 10 from a script,
// hands out tables from its own work records and logs every call it receives, one line per call.
#ifndef ZV_TESTS_COLOUR_FAKES_CT_FAKE_MODULE_H
#define ZV_TESTS_COLOUR_FAKES_CT_FAKE_MODULE_H

#include <cstdint>

#include "base/export.h"
#include "colour/CMLIB32/ct_records.h"

// The PDL ID whose module name is the fake's, and that of the fake without "CMI_GetEntryPoint".
inline constexpr uint16_t kCtFakePdlID = 0x7000;
inline constexpr uint16_t kCtFakeNoEntryPdlID = 0x6000;

struct CtFakeSubObject {
    bool present;
    CTSUBOBJDATA row;
};

struct CtFakeScript {
    int32_t level = 6;            // what CMI_GetLevelInfo answers for kind 2
    bool tableAtLevel = true;     // CMI_GetEntryPoint answers a table for that level
    bool getterSlot = true;       // the table's getter slot is set
    bool setupStoresWork = true;  // Setup hands out a work record
    int32_t getterAnswer = 1;
    // Transfer IDs the getter writes per kind (levels 1 to 10), or none when 0.
    uint32_t transferID[3] = {};
    uint32_t grayTransferID = 0;  // levels 1 to 5, when not 0
    bool giveLuts = false;        // look-up tables of the IDs' sizes from the work record
    bool giveMonoGamma = false;   // level 5: toner-save gammas
    // Level 8: what the module does with the calibration record it is lent.
    int8_t fvalueAfter = 0;
    uint32_t coverageAfter = 0;
    // Level 10: the curve tables, and the IDs the edge getter writes.
    bool giveCurves = false;
    uint32_t edgeTransferID = 0;
    int32_t subObjectCount = 0;
    CtFakeSubObject subObjects[3] = {};  // answers of indexes 1 to 3
    int32_t edgeFlag = 0;
};

// What the getter found in the record when it ran.
struct CtFakeSeen {
    bool calTables;         // lpdt_CalOutputTABLE3[0][0] was set
    uint16_t calEntry4080;  // and its entry 4080
    bool addDmaxTables;     // lpwAddDmaxTable[0][0] was set
    bool torParam;          // level 10: ctParamMain.lpTORParam was set
    uint32_t coverageY;     // the calibration record's Y coverage
};

extern "C" {
ZV_EXPORT void CtFake_Script(const CtFakeScript *script);
// Every call since the last script, one per line ("Setup", "Release", "GetParameterL6",
// "GetSubObjectData 2", ...).
ZV_EXPORT const char *CtFake_Log();
// Work records Setup handed out and Release has not freed.
ZV_EXPORT int32_t CtFake_LiveWork();
ZV_EXPORT const CtFakeSeen *CtFake_Seen();
}

#endif
