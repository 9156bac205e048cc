// The scripted colour-table module: every getter writes what the script says into the record
// members it is handed, from tables its work records own, and every call leaves a log line.
#include "tests/colour/fakes/ct_fake_module.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "colour/CMLIB32/ctparam.h"

namespace {

// Answers a colour-table caller from one shared script: CtFake_Script stores it, CMI_GetLevelInfo
// and CMI_GetEntryPoint lead the caller to a table of function pointers, and the getters in that
// table write the scripted IDs and tables into the caller's slots. Setup creates the work record
// that owns the handed-out tables and Release destroys it, so those tables can be read only until
// Release. The getters of levels 1 to 5 meet in Low, those of levels 6 to 10 in High or Level10.
// Script, log, live count and observations are plain globals without a lock, so calls must come
// from one thread at a time.
CtFakeScript g_script;
std::string g_log;
// Goes up in Setup and down in Release only. A new script does not reset it, so a record left over
// from an earlier script still counts.
int32_t g_live = 0;
CtFakeSeen g_seen;

// Each table is its own heap block, so growing the vector moves the owning pointers but leaves
// addresses already handed out valid.
struct Work {
    std::vector<std::unique_ptr<uint8_t[]>> tables;
};

void Log(const std::string &line) {
    g_log += line;
    g_log += '\n';
}

// A table of `bytes` bytes owned by the work record, filled with a pattern; null without a record.
void *Table(void **work, size_t bytes) {
    // A size of 0 is how LutBytes reports an unknown ID, so such an ID gets a null slot and adds
    // nothing to the record.
    if (!work || !*work || bytes == 0) return nullptr;
    auto &tables = static_cast<Work *>(*work)->tables;
    tables.push_back(std::make_unique_for_overwrite<uint8_t[]>(bytes));
    // The pattern repeats every 256 bytes: one period, then copies of what is filled so far.
    uint8_t *table = tables.back().get();
    // The count is taken after the push, so tables of one record differ: the first starts 1, 8, 15
    // and the second 2, 9, 16. A test can thus tell which table landed in which slot.
    for (size_t i = 0; i < std::min<size_t>(bytes, 256); ++i)
        table[i] = uint8_t(i * 7 + tables.size());
    // The filled part doubles with each copy, so 16384 bytes need six copies after the first 256.
    // The min cuts the last copy when the size is not a power of two times 256; tables of up to
    // 256 bytes skip the loop.
    for (size_t done = 256; done < bytes; done *= 2)
        std::memcpy(table + done, table, std::min(done, bytes - done));
    return table;
}

// Gives the byte size of the first or second table of a transfer ID. Only ID 1 has tables of
// different sizes, 16384 and 256 bytes; for the other IDs listed `second` makes no difference.
size_t LutBytes(uint32_t id, bool second) {
    switch (id) {
        case 1: return second ? 256 : 16384;
        case 2:
        case 5: return 16384;
        case 3: return 32768;
        case 4: return 262144;
        case 6: return 32 * 32 * 32 * 4;
        case 7:
        case 8:
        case 10: return 16 * 16 * 16 * 4;
        default: return 0;
    }
}

// Deleting the record frees its tables as well, so pointers the getters gave out dangle from here
// on. The handle is cleared so that a second Release through it is logged but neither deletes
// again nor lowers the count.
void Release(void **work) {
    Log("Release");
    if (!work || !*work) return;
    delete static_cast<Work *>(*work);
    *work = nullptr;
    --g_live;
}

// A refusal by script still clears the caller's handle, so a later Release or Table call through
// it sees null and does nothing with it.
int32_t Setup(void **work, const char *, const char *) {
    Log("Setup");
    if (!work) return 0;
    *work = nullptr;
    if (!g_script.setupStoresWork) return 0;
    *work = new Work;
    ++g_live;
    return 1;
}

void FreeCMDF(void **) {
    Log("FreeCMDF");
}

int32_t SubObjectCount(void **, const char *, uint16_t) {
    Log("GetSubObjectCount");
    return g_script.subObjectCount;
}

int32_t SubObjectData(void **, const char *, uint16_t, uint32_t index, uint32_t *type,
                      uint32_t *init, uint32_t *ref, uint32_t *t300, uint32_t *t600,
                      uint32_t *t1200, uint32_t *t2400) {
    Log("GetSubObjectData " + std::to_string(index));
    // Indexes count from 1, so index 2 reads subObjects[1]. For an index outside 1 to 3 or a row
    // not marked present, the seven outputs keep what the caller had in them.
    if (index < 1 || index > 3 || !g_script.subObjects[index - 1].present) return 0;
    const CTSUBOBJDATA &row = g_script.subObjects[index - 1].row;
    *type = row.dwSubObjectType;
    *init = row.dwSubObjectInitializeType;
    *ref = row.dwRefObjectType;
    *t300 = row.dwThreshold300;
    *t600 = row.dwThreshold600;
    *t1200 = row.dwThreshold1200;
    *t2400 = row.dwThreshold2400;
    return 1;
}

int32_t EdgeFlag(void **, const char *, uint16_t) {
    Log("GetEdgeFlag");
    return g_script.edgeFlag;
}

// Transfer IDs and look-up tables as the script says, into the byte or high-quality slots.
void GiveLuts(void **work, uint32_t *ids, LUTPARAM *lut, LUTPARAMHQ *hq, const uint32_t *wanted) {
    for (int k = 0; k < 3; ++k) {
        if (!wanted[k]) continue;
        ids[k] = wanted[k];
        // Level 1 receives no look-up table slots.
        if (!g_script.giveLuts || (!lut && !hq)) continue;
        // Two tables are taken for each kind, first then second, so with a fresh record and three
        // IDs set, kind 0 holds tables 1 and 2, kind 1 holds 3 and 4, kind 2 holds 5 and 6.
        void *one = Table(work, LutBytes(wanted[k], false));
        void *two = Table(work, LutBytes(wanted[k], true));
        if (hq) {
            hq[k].lpLut1 = one;
            hq[k].lpLut2 = two;
        } else {
            lut[k].lpLut1 = one;
            lut[k].lpLut2 = two;
        }
    }
}

// The shared end of levels 1 to 5. A gray ID of 0 leaves the caller's value alone, and the
// scripted answer is returned even when it says failure, after the outputs were written.
int32_t Low(void **work, uint32_t *ids, uint32_t *gray, LUTPARAM *lut) {
    GiveLuts(work, ids, lut, nullptr, g_script.transferID);
    if (g_script.grayTransferID) *gray = g_script.grayTransferID;
    return g_script.getterAnswer;
}

int32_t GetL1(void **work, const char *, uint16_t, uint32_t *ids, uint32_t *gray, RFPARAM *) {
    Log("GetParameterL1");
    return Low(work, ids, gray, nullptr);
}

int32_t GetL2(void **work, const char *, uint16_t, ZRLUTInfo *, int16_t, int16_t, CALIB *,
              uint32_t *ids, uint32_t *gray, LUTPARAM *lut, uint8_t *) {
    Log("GetParameterL2");
    return Low(work, ids, gray, lut);
}

int32_t GetL3(void **work, const char *, uint16_t, ZRLUTInfo *, int16_t, int16_t, CALIB2 *,
              int16_t *, uint32_t *ids, uint32_t *gray, LUTPARAM *lut, uint8_t *) {
    Log("GetParameterL3");
    return Low(work, ids, gray, lut);
}

int32_t GetL4(void **work, const char *, uint16_t, ZRLUTInfo *, int16_t, int16_t, CALIB2 *,
              int16_t *, uint32_t *ids, uint32_t *gray, LUTPARAM *lut, uint8_t *, uint32_t *cad) {
    Log("GetParameterL4");
    *cad = 0;
    return Low(work, ids, gray, lut);
}

int32_t GetL5(void **work, const char *, uint16_t, ZRLUTInfo *, int16_t, int16_t, CALIB2 *,
              int16_t *, uint32_t *ids, uint32_t *gray, LUTPARAM *lut, uint8_t *, uint32_t *cad,
              MONOTONERSAVEGAMMA *gamma) {
    Log("GetParameterL5");
    *cad = 0;
    // The gammas are taken before the look-up tables, so on a fresh record they are tables 1 to 3
    // and the look-up tables start with pattern value 4. Without a work record the slots become
    // null.
    if (g_script.giveMonoGamma)
        for (int k = 0; k < 3; ++k)
            gamma[k].lpMonoTonerSaveGamma = static_cast<uint8_t *>(Table(work, 256));
    return Low(work, ids, gray, lut);
}

// The part of levels 6 to 10 every getter shares.
int32_t High(int level, ZV_CT_GETTER_ARGS_L6) {
    (void)printerName, (void)pdlID, (void)lpLutID, (void)ditherEx, (void)dt_CalOutputTABLE2;
    (void)dwGrayToKTransferID, (void)MonoLutParam, (void)dwOutBitCount, (void)lpDitherGamma;
    (void)dwCadModeType;
    g_seen.calTables = lpdt_CalOutputTABLE3[0] != nullptr;
    // Entry 4080 is read only when the first table is present; otherwise 0 is noted, and calTables
    // tells that 0 from a real entry of 0.
    g_seen.calEntry4080 = g_seen.calTables ? lpdt_CalOutputTABLE3[0][4080] : 0;
    g_seen.addDmaxTables = lpwAddDmaxTable[0] != nullptr;
    // Bit 0x80 of the mode decides which slots receive the tables: mode 0x81 fills lutparamHQ,
    // mode 0x01 fills lutparam.
    const bool hq = (mode & 0x80) != 0;
    GiveLuts(work, dwColorTrasferID, lutparam, hq ? lutparamHQ : nullptr, g_script.transferID);
    // Levels 6 to 8 are lent a CALIB3, levels 9 and 10 a CALIB4; both begin alike.
    auto *c = static_cast<CALIB3 *>(calib);
    g_seen.coverageY = c->dwCoverage_Y;
    // The level 8 edits show whether a caller picks up changes made to the record it lent. The F
    // value is overwritten even with the default 0, while a coverage of 0 means leave it as it is.
    if (level == 8) {
        c->chFvalue_Y = g_script.fvalueAfter;
        if (g_script.coverageAfter) c->dwCoverage_M = g_script.coverageAfter;
    }
    return g_script.getterAnswer;
}

// Levels 6, 7 and 8 share one argument list, so a single template serves them; the level number
// reaches the log line and the level 8 branch in High.
template <int kLevel>
int32_t GetHigh(ZV_CT_GETTER_ARGS_L6) {
    Log("GetParameterL" + std::to_string(kLevel));
    return High(kLevel, work, printerName, pdlID, lpLutID, mode, calib, ditherEx, dwColorTrasferID,
                lutparam, dt_CalOutputTABLE2, dwCadModeType, lpdt_CalOutputTABLE3,
                dwGrayToKTransferID, MonoLutParam, lutparamHQ, dwOutBitCount, lpwAddDmaxTable,
                lpDitherGamma);
}
// Drops the user calibration arguments, because High takes the level 6 list.
int32_t GetL9(ZV_CT_GETTER_ARGS_L9) {
    Log("GetParameterL9");
    (void)userCalibInfo, (void)dwUserCalibType;
    return High(9, work, printerName, pdlID, lpLutID, mode, calib, ditherEx, dwColorTrasferID,
                lutparam, dt_CalOutputTABLE2, dwCadModeType, lpdt_CalOutputTABLE3,
                dwGrayToKTransferID, MonoLutParam, lutparamHQ, dwOutBitCount, lpwAddDmaxTable,
                lpDitherGamma);
}

// Serves both level 10 getters. The edge call goes round High, so the calibration fields of g_seen
// keep what the last ordinary getter call found; only torParam is noted again.
int32_t Level10(bool edge, ZV_CT_GETTER_ARGS_L10) {
    (void)userCalibInfo, (void)dwUserCalibType, (void)ctParamOption, (void)lpdwUserCalibTableTypes;
    g_seen.torParam = ctParamMain->lpTORParam != nullptr;
    // One scripted edge ID stands for all three kinds; with 0, GiveLuts writes nothing.
    const uint32_t edgeIDs[3] = {g_script.edgeTransferID, g_script.edgeTransferID,
                                 g_script.edgeTransferID};
    if (edge) {
        GiveLuts(work, dwColorTrasferID, lutparam, (mode & 0x80) ? lutparamHQ : nullptr, edgeIDs);
    } else {
        High(10, work, printerName, pdlID, lpLutID, mode, calib, ditherEx, dwColorTrasferID,
             lutparam, dt_CalOutputTABLE2, dwCadModeType, lpdt_CalOutputTABLE3, dwGrayToKTransferID,
             MonoLutParam, lutparamHQ, dwOutBitCount, lpwAddDmaxTable, lpDitherGamma);
    }
    if (g_script.giveCurves) {
        for (int k = 0; k < 3; ++k) {
            uint16_t *curves[4];
            // Built once, on first use: four rows that each map an entry to itself, so entry
            // CT_TABLE_ENTRIES + 5 holds 5.
            static const std::vector<uint16_t> identity = [] {
                std::vector<uint16_t> rows(4 * CT_TABLE_ENTRIES);
                for (int i = 0; i < 4 * CT_TABLE_ENTRIES; ++i) rows[i] = i % CT_TABLE_ENTRIES;
                return rows;
            }();
            for (auto &curve : curves) {
                curve = static_cast<uint16_t *>(Table(work, 2 * identity.size()));
                // Without a work record no curve can be owned, so the call fails here whatever
                // getterAnswer says, with IDs and other outputs already written.
                if (!curve) return 0;
                std::memcpy(curve, identity.data(), 2 * identity.size());
            }
            lpCBCLUT[k] = curves[0];
            gammalutparam[k].lpDhalfLUT = curves[1];
            gammalutparam[k].lpCorvitLUT = curves[2];
            gammalutparam[k].lpDefaultLUT = curves[3];
        }
        if (TORPARAM *tor = ctParamMain->lpTORParam) {
            tor->dwTORLimit = 16320;
            for (int x = 0; x < 4; ++x)
                for (uint32_t i = 0; i < CT_TABLE_ENTRIES; ++i)
                    tor->dwTORPreLut[x][i] = tor->dwTORPostLut[x][i] = i;
        }
    }
    return g_script.getterAnswer;
}

// These names are the parameters declared by ZV_CT_GETTER_ARGS_L10 and must stay in the order of
// that list, since Level10 takes them by position.
#define ZV_FAKE_L10_ARGS                                                                        \
    work, printerName, pdlID, lpLutID, mode, calib, ditherEx, dwColorTrasferID, lutparam,       \
        dt_CalOutputTABLE2, dwCadModeType, lpdt_CalOutputTABLE3, dwGrayToKTransferID,           \
        MonoLutParam, lutparamHQ, dwOutBitCount, lpwAddDmaxTable, lpDitherGamma, userCalibInfo, \
        dwUserCalibType, lpCBCLUT, gammalutparam, ctParamMain, ctParamOption,                   \
        lpdwUserCalibTableTypes

int32_t GetL10(ZV_CT_GETTER_ARGS_L10) {
    Log("GetParameterL10");
    return Level10(false, ZV_FAKE_L10_ARGS);
}

int32_t GetEdgeL10(ZV_CT_GETTER_ARGS_L10) {
    Log("GetEdgeParameterL10");
    return Level10(true, ZV_FAKE_L10_ARGS);
}

}  // namespace

extern "C" {

ZV_EXPORT int32_t CMI_GetLevelInfo(const char *, uint16_t, uint32_t kind, const char *) {
    Log("GetLevelInfo " + std::to_string(kind));
    return kind == 2 ? g_script.level : 0;
}

ZV_EXPORT void *CMI_GetEntryPoint(uint32_t kind, int32_t level) {
    Log("GetEntryPoint " + std::to_string(level));
    if (kind != 2 || !g_script.tableAtLevel) return nullptr;
    // The tables below are static and refilled on each request, so a caller gets the same address
    // for a level each time. A changed getterSlot takes effect at the next request, and then also
    // for holders of the earlier pointer.
    const bool g = g_script.getterSlot;
    static CT_LEVEL_1 l1;
    static CT_LEVEL_2 l2;
    static CT_LEVEL_3 l3;
    static CT_LEVEL_4 l4;
    static CT_LEVEL_5 l5;
    static CT_LEVEL_6 l6;
    static CT_LEVEL_7 l7;
    static CT_LEVEL_8 l8;
    static CT_LEVEL_9 l9;
    static CT_LEVEL_10 l10;
    // The level asked for selects the table, not the scripted level, so a caller can probe any
    // level from 1 to 10.
    switch (level) {
        case 1: l1 = {Release, Setup, g ? GetL1 : nullptr, nullptr}; return &l1;
        case 2: l2 = {Release, Setup, g ? GetL2 : nullptr, nullptr}; return &l2;
        case 3: l3 = {Release, Setup, g ? GetL3 : nullptr, nullptr}; return &l3;
        case 4: l4 = {Release, Setup, g ? GetL4 : nullptr, nullptr}; return &l4;
        case 5: l5 = {Release, Setup, g ? GetL5 : nullptr, nullptr}; return &l5;
        case 6:
            l6 = {Release,        Setup,         FreeCMDF, g ? GetHigh<6> : nullptr,
                  SubObjectCount, SubObjectData, {}};
            return &l6;
        case 7:
            l7 = {Release,        Setup,         FreeCMDF, g ? GetHigh<7> : nullptr,
                  SubObjectCount, SubObjectData, {}};
            return &l7;
        case 8:
            l8 = {Release,        Setup,         FreeCMDF, g ? GetHigh<8> : nullptr,
                  SubObjectCount, SubObjectData, {}};
            return &l8;
        case 9:
            l9 = {Release, Setup, FreeCMDF, g ? GetL9 : nullptr, SubObjectCount, SubObjectData, {}};
            return &l9;
        case 10:
            // Only the ordinary getter follows getterSlot; the edge getter is set in either case.
            l10 = {
                Release,  Setup,      FreeCMDF, g ? GetL10 : nullptr, SubObjectCount, SubObjectData,
                EdgeFlag, GetEdgeL10, {}};
            return &l10;
        default: return nullptr;
    }
}

// Copies the script, so the caller's object may go away afterwards. Live work records and their
// tables are not touched.
void CtFake_Script(const CtFakeScript *script) {
    g_script = *script;
    g_log.clear();
    g_seen = {};
}

// The pointer is into the live log string; a further logged call or a new script can invalidate
// it, so copy the text if it must last.
const char *CtFake_Log() {
    return g_log.c_str();
}

int32_t CtFake_LiveWork() {
    return g_live;
}

const CtFakeSeen *CtFake_Seen() {
    return &g_seen;
}

}  // extern "C"
