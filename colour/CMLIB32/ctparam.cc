// Colour-table parameters from the colour module: the module is loaded by the name the printer
// gives, asked for its colour-table level, and that level's getters fill the record. One template
// serves every level of both record versions; the named level functions are its instances.
#include "colour/CMLIB32/ctparam.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "colour/CMLIB32/ctobj.h"
#include "colour/CMLIB32/prn_id.h"
#include "colour/common/colour_state.h"
#include "colour/CMLIB32/ct_common.h"
#include "colour/portability/wcl.h"

namespace zv::ctparam {
namespace {

using namespace zv::ct;

// Size of both name buffers in ParamFromInfoFile. At most 1023 characters are copied into the
// zero-filled path, so its last byte ends the string even for a longer name.
constexpr size_t kPathSize = 1024;
// Rows allocated in a sub-object list and also the highest index asked of the module. Raising it
// enlarges both together, so no row lands past the allocation.
constexpr int kSubObjectRoom = 3;

// Bytes of a level-1 to 5 look-up table, by transfer ID; 0 for IDs whose tables are not copied.
size_t LutCopySize(uint32_t id, bool second) {
    // ID 1 alone has two tables of different sizes, 16384 bytes for the first and 256 for the
    // second. An ID with a size for its first table has one for the second too, which lets
    // EfficientMemory test the first size only.
    switch (id) {
        case 1: return second ? 256 : 16384;
        case 2:
        case 5: return 16384;
        case 3: return 32768;
        case 4: return 262144;
        default: return 0;
    }
}

// A fresh copy of `bytes` bytes, or null.
void *CopyOf(const void *table, size_t bytes) {
    // The caller owns the copy. EfficientMemory records that ownership in FlagAllocated, and
    // ReleaseOwned acts on it.
    void *copy = Allocate(bytes);
    if (copy) std::memcpy(copy, table, bytes);
    return copy;
}

// Makes the record independent of the module's work record: the tables of the three kinds are
// copied and flagged, and the work record is released only when no copy failed. After a failure
// the result is 0 and the work record stays, because some pointers still lead to the module's
// tables.
template <class Rec>
int32_t EfficientMemory(Rec &rec) {
    bool all = true;
    for (int k = 0; k < 3; ++k) {
        LUTPARAM &lut = rec.lutparam[k];
        FLAGALLOCATED &flags = rec.FlagAllocated[k];
        const uint32_t id = rec.dwColorTrasferID[k];
        // A pair is copied only when both tables are present and the ID has a size; skipping a
        // pair does not count as a failure. ID 3, for example, copies 32768 bytes for each of its
        // two tables.
        if (lut.lpLut1 && lut.lpLut2 && LutCopySize(id, false) != 0) {
            // The pointer changes only once the copy exists, so a failed allocation leaves the
            // module's table in place and usable.
            if (void *copy = CopyOf(lut.lpLut1, LutCopySize(id, false))) {
                lut.lpLut1 = copy;
                flags.bAllocatedLut1 = 1;
            } else {
                all = false;
            }
            if (void *copy = CopyOf(lut.lpLut2, LutCopySize(id, true))) {
                lut.lpLut2 = copy;
                flags.bAllocatedLut2 = 1;
            } else {
                all = false;
            }
        }
        // A reference to the record's own member, so the assignment below redirects the record
        // itself. This table is copied whatever the transfer ID is.
        uint8_t *&gamma = rec.monoTonerSaveGamma[k].lpMonoTonerSaveGamma;
        if (gamma) {
            if (void *copy = CopyOf(gamma, 256)) {
                gamma = static_cast<uint8_t *>(copy);
                flags.bAllocatedMonoTonerSaveGamma = 1;
            } else {
                all = false;
            }
        }
    }
    // The release comes after the whole loop because the tables of all three kinds may depend on
    // the one work record. Clearing lpfnRelease marks the work record as given back, so another
    // pass skips the release.
    if (all && rec.lpfnRelease) {
        rec.lpfnRelease(&rec.lpCMIwork);
        rec.lpfnRelease = nullptr;
        // Tables the module handed out without a copy went with its work record; a kernel must
        // never read them.
        for (int k = 0; k < 3; ++k) {
            // The gamma tables need no such step: when `all` is still true, each non-null one has
            // been replaced by a copy.
            if (!rec.FlagAllocated[k].bAllocatedLut1) rec.lutparam[k].lpLut1 = nullptr;
            if (!rec.FlagAllocated[k].bAllocatedLut2) rec.lutparam[k].lpLut2 = nullptr;
        }
    }
    return all ? 1 : 0;
}

// Frees the look-up and gamma tables that EfficientMemory copied. An unflagged pointer is not the
// record's to free and is passed over. The 16-bit tables from SupplyTables have no flag here and
// are not released by this function.
template <class Rec>
void ReleaseOwned(Rec &rec) {
    for (int k = 0; k < 3; ++k) {
        const FLAGALLOCATED &flags = rec.FlagAllocated[k];
        if (flags.bAllocatedLut1) Release(rec.lutparam[k].lpLut1);
        if (flags.bAllocatedLut2) Release(rec.lutparam[k].lpLut2);
        if (flags.bAllocatedMonoTonerSaveGamma)
            Release(rec.monoTonerSaveGamma[k].lpMonoTonerSaveGamma);
    }
}

// The slots of each entry table under one name per role.
#define ZV_CT_GETTER_SLOT(N)                              \
    [[maybe_unused]] auto Getter(const CT_LEVEL_##N &t) { \
        return t.lpfnCTGetParameterL##N;                  \
    }
// The slot names contain the level number, so overloads on the table type let one template reach
// them under a single name. The `auto` result keeps the level's own function pointer type, which
// CallGetter and BuildSubObjects need for the argument check at compile time.
#define ZV_CT_SUBOBJECT_SLOTS(N)                         \
    ZV_CT_GETTER_SLOT(N)                                 \
    [[maybe_unused]] auto Count(const CT_LEVEL_##N &t) { \
        return t.lpfnCTL##N##GetSubObjectCount;          \
    }                                                    \
    [[maybe_unused]] auto Data(const CT_LEVEL_##N &t) {  \
        return t.lpfnCTL##N##GetSubObjectData;           \
    }
// Levels 1 to 5 get the Getter overload alone; Count and Data exist from level 6 on, where
// BuildSubObjects calls them.
ZV_CT_GETTER_SLOT(1)
ZV_CT_GETTER_SLOT(2)
ZV_CT_GETTER_SLOT(3)
ZV_CT_GETTER_SLOT(4)
ZV_CT_GETTER_SLOT(5)
ZV_CT_SUBOBJECT_SLOTS(6)
ZV_CT_SUBOBJECT_SLOTS(7)
ZV_CT_SUBOBJECT_SLOTS(8)
ZV_CT_SUBOBJECT_SLOTS(9)
ZV_CT_SUBOBJECT_SLOTS(10)
#undef ZV_CT_SUBOBJECT_SLOTS
#undef ZV_CT_GETTER_SLOT

// ----- levels 1 to 5 -----

template <int kLevel, class Rec, class Table>
int32_t LowLevel(Rec &rec, const char *name, uint16_t pdlID, const Table &table) {
    // The order is fixed: Setup makes the work record, the getter fills the record through it, and
    // EfficientMemory then copies the tables and gives the work record back.
    const std::string folder = zv::colour::DllDir();
    if (table.Setup) table.Setup(&rec.lpCMIwork, name, folder.c_str());
    // Level 1 alone stops when Setup leaves no work record. The other levels go on and pass the
    // getter the address of a null pointer.
    if (kLevel == 1 && !rec.lpCMIwork) return 0;
    // Stored before the getter runs because EfficientMemory releases the work record through this
    // member, and because an early return below must leave the record able to release it later.
    rec.lpfnRelease = table.Release;
    const auto getter = Getter(table);
    // Without a getter nothing is copied, and the work record lives until the object's end.
    if (!getter) return 0;
    void **work = &rec.lpCMIwork;
    auto &u = rec.ucp;
    // The three-dimensional array is handed over as a pointer to its first byte, so the getters of
    // levels 3 to 5 see one flat block.
    uint8_t *table2 = &rec.dt_CalOutputTABLE2[0][0][0];
    int32_t result = 0;
    // The branch must be taken at compile time, since each level's getter has its own argument
    // list and the other calls would not compile. Level 3 replaces the single calibration by
    // calib2 and ditherEx, level 4 adds the CAD mode and level 5 the toner-save gamma tables.
    if constexpr (kLevel == 1) {
        result = getter(work, name, pdlID, rec.dwColorTrasferID, &rec.dwGrayTrasferID, rec.rfparam);
    } else if constexpr (kLevel == 2) {
        result = getter(work, name, pdlID, u.lpLutID, u.mode, u.iPaperSize, &u.calib,
                        rec.dwColorTrasferID, &rec.dwGrayTrasferID, rec.lutparam,
                        &rec.dt_CalOutputTABLE[0][0]);
    } else if constexpr (kLevel == 3) {
        result = getter(work, name, pdlID, u.lpLutID, u.mode, u.iPaperSize, u.calib2, u.ditherEx,
                        rec.dwColorTrasferID, &rec.dwGrayTrasferID, rec.lutparam, table2);
    } else if constexpr (kLevel == 4) {
        result = getter(work, name, pdlID, u.lpLutID, u.mode, u.iPaperSize, u.calib2, u.ditherEx,
                        rec.dwColorTrasferID, &rec.dwGrayTrasferID, rec.lutparam, table2,
                        &rec.dwCadModeType);
    } else {
        result = getter(work, name, pdlID, u.lpLutID, u.mode, u.iPaperSize, u.calib2, u.ditherEx,
                        rec.dwColorTrasferID, &rec.dwGrayTrasferID, rec.lutparam, table2,
                        &rec.dwCadModeType, rec.monoTonerSaveGamma);
    }
    // Runs whatever the getter answered, and its own result is dropped: after a failed copy the
    // record still works from the module's tables, with the work record kept.
    EfficientMemory(rec);
    return result;
}

// ----- levels 6 to 10 -----

// Copies the CALIB3 members between a CALIB3 and a CALIB4 by name: the two layouts differ in
// size on this build, so no byte count can stand for the CALIB3 part.
template <class From, class To>
void CopyCalib3Part(const From &f, To &t) {
    // Pointers are copied, not the tables behind them, so both structures then refer to the same
    // calibration data. The target's lpUserCalibInfo, which is a CALIB4 member, is left as it was.
    t.lpDhalf_Y_Current = f.lpDhalf_Y_Current;
    t.lpDhalf_M_Current = f.lpDhalf_M_Current;
    t.lpDhalf_C_Current = f.lpDhalf_C_Current;
    t.lpDhalf_K_Current = f.lpDhalf_K_Current;
    t.lpVELTRAlite_Y = f.lpVELTRAlite_Y;
    t.lpVELTRAlite_M = f.lpVELTRAlite_M;
    t.lpVELTRAlite_C = f.lpVELTRAlite_C;
    t.lpVELTRAlite_K = f.lpVELTRAlite_K;
    t.lpDhalf_Y_SoftCalib = f.lpDhalf_Y_SoftCalib;
    t.lpDhalf_M_SoftCalib = f.lpDhalf_M_SoftCalib;
    t.lpDhalf_C_SoftCalib = f.lpDhalf_C_SoftCalib;
    t.lpDhalf_K_SoftCalib = f.lpDhalf_K_SoftCalib;
    t.lpCalibTable_SoftCalib_0 = f.lpCalibTable_SoftCalib_0;
    t.lpCalibTable_SoftCalib_1 = f.lpCalibTable_SoftCalib_1;
    t.dwCoverage_Y = f.dwCoverage_Y;
    t.dwCoverage_M = f.dwCoverage_M;
    t.dwCoverage_C = f.dwCoverage_C;
    t.dwCoverage_K = f.dwCoverage_K;
    t.chFvalue_Y = f.chFvalue_Y;
    t.chFvalue_M = f.chFvalue_M;
    t.chFvalue_C = f.chFvalue_C;
    t.chFvalue_K = f.chFvalue_K;
}

CALIB3 Calib3PartOf(const CALIB4 &c) {
    CALIB3 part{};
    CopyCalib3Part(c, part);
    return part;
}

// Compares member by member, because padding bytes in the structure have no defined value and
// could make a byte comparison fail. One non-null pointer, coverage or F value is enough to make
// the result false.
bool IsZero(const CALIB3 &c) {
    const void *const pointers[] = {
        c.lpDhalf_Y_Current,        c.lpDhalf_M_Current,       c.lpDhalf_C_Current,
        c.lpDhalf_K_Current,        c.lpVELTRAlite_Y,          c.lpVELTRAlite_M,
        c.lpVELTRAlite_C,           c.lpVELTRAlite_K,          c.lpDhalf_Y_SoftCalib,
        c.lpDhalf_M_SoftCalib,      c.lpDhalf_C_SoftCalib,     c.lpDhalf_K_SoftCalib,
        c.lpCalibTable_SoftCalib_0, c.lpCalibTable_SoftCalib_1};
    for (const void *p : pointers)
        if (p) return false;
    return !c.dwCoverage_Y && !c.dwCoverage_M && !c.dwCoverage_C && !c.dwCoverage_K &&
           !c.chFvalue_Y && !c.chFvalue_M && !c.chFvalue_C && !c.chFvalue_K;
}

// A CALIB4 with nothing but lpUserCalibInfo set is not zero. HighLevel then still lends its CALIB3
// part at level 8, although that part is all zero.
bool IsZero(const CALIB4 &c) {
    return IsZero(Calib3PartOf(c)) && !c.lpUserCalibInfo;
}

// Scales a coverage so that 100 becomes 4080, dropping the fraction: 50 gives 2040, and 33 gives
// 134640 / 100 = 1346. The result fits 16 bits up to a coverage of 1606, which gives 65524.
uint16_t Clip(uint32_t coverage) {
    return static_cast<uint16_t>(coverage * 4080u / 100u);
}

// The braces fill TONERCLIPINFO in the order of its declaration, so the sequence Y, M, C, K must
// match that structure.
void SetClips(TONERCLIPINFO &clip, uint32_t y, uint32_t m, uint32_t c, uint32_t k) {
    clip = {Clip(y), Clip(m), Clip(c), Clip(k)};
}

// The twelve 16-bit calibration tables, then the nine additional-Dmax tables, that colour records
// receive before the getter runs.
template <class Rec>
void SupplyTables(Rec &rec) {
    // A record whose mode is not a colour mode keeps its table pointers as they were.
    if (!IsColour(rec.ucp.mode)) return;
    // Bit 0x80 of the mode leaves out the 16-bit calibration tables only; the additional-Dmax
    // tables are still made below.
    if (!(rec.ucp.mode & 0x80)) {
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            for (int c = 0; c < 4; ++c) {
                auto *table = static_cast<uint16_t *>(Allocate(2 * CT_TABLE_ENTRIES));
                rec.lpdt_CalOutputTABLE3[k][c] = table;
                if (!table) {
                    ok = false;
                    break;
                }
                // The start value is a quarter of the index, rounded to nearest with halves going
                // up: 1 gives 0, 2 gives 1, 5 gives 1 and 6 gives 2. A table the getter leaves
                // alone therefore holds this plain ramp.
                for (uint32_t i = 0; i < CT_TABLE_ENTRIES; ++i)
                    table[i] = static_cast<uint16_t>((i + 2) >> 2);
            }
        }
        // All tables or none: one failure frees the whole set and also skips the Dmax tables. The
        // slots the loop never reached pass through Release too, so they must not hold someone
        // else's pointer on entry.
        if (!ok) {
            for (auto &kind : rec.lpdt_CalOutputTABLE3)
                for (auto &table : kind) Release(table);
            return;
        }
    }
    // This loop does not stop at a failure, so each slot holds a new table or null before the
    // clean-up. A failure here drops the Dmax tables alone and keeps the calibration tables made
    // above.
    bool ok = true;
    for (auto &kind : rec.lpwAddDmaxTable)
        for (auto &table : kind) {
            table = static_cast<uint16_t *>(Allocate(2 * 1009));
            ok = ok && table;
        }
    if (!ok) {
        for (auto &kind : rec.lpwAddDmaxTable)
            for (auto &table : kind) Release(table);
    }
}

// The getter of a level on a record, with the level's argument list.
template <int kLevel, class Rec, class Getter>
int32_t CallGetter(Rec &rec, const char *name, uint16_t pdlID, Getter getter, void *calib) {
    // Most arguments are addresses inside the record, so the module writes its answers straight
    // into it. `calib` is a CALIB3 for levels 6 to 8 and a CALIB4 for levels 9 and 10, which is
    // why it arrives as a void pointer.
    auto &u = rec.ucp;
    auto run6 = [&](auto &&...more) {
        return getter(&rec.lpCMIwork, name, pdlID, u.lpLutID, u.mode, calib, u.ditherEx,
                      rec.dwColorTrasferID, rec.lutparam, &rec.dt_CalOutputTABLE2[0][0][0],
                      &rec.dwCadModeType, &rec.lpdt_CalOutputTABLE3[0][0], rec.dwGrayToKTransferID,
                      rec.MonoLutParam, rec.lutparamHQ, rec.dwOutBitCount,
                      &rec.lpwAddDmaxTable[0][0], rec.lpDitherGamma, more...);
    };
    // Later levels only append to the list of level 6: level 9 adds two arguments, and level 10
    // adds five more after those. BuildEdge uses the level-10 form with the edge getter in place
    // of the main one.
    if constexpr (kLevel <= 8) {
        return run6();
    } else if constexpr (kLevel == 9) {
        return run6(&rec.userCalibInfo, rec.dwUserCalibType);
    } else {
        return run6(&rec.userCalibInfo, rec.dwUserCalibType, rec.lpCBCLUT, rec.gammalutparam,
                    &rec.ctParamMain, &rec.ctParamOption, rec.lpdwUserCalibTableTypes);
    }
}

// The header of a sub-object record: the main record's settings, module binding and, by level,
// its user calibration and level-10 parameters.
template <int kLevel, class Rec>
void CopyHeader(const Rec &from, Rec &to) {
    // Conversion tables and transfer IDs of the kinds are left out; CopyKind fills those per slot.
    // The copied lpCMIwork and lpfnRelease name the main record's work record, so the two records
    // share it and it may be released only once.
    to.ctparamexVersion = from.ctparamexVersion;
    to.ucp = from.ucp;
    to.dwGrayTrasferID = from.dwGrayTrasferID;
    to.bMMX = from.bMMX;
    to.pfnGT_1Color = from.pfnGT_1Color;
    to.pfnGT_1Raster = from.pfnGT_1Raster;
    to.hInfoDLL = from.hInfoDLL;
    to.lpCMIwork = from.lpCMIwork;
    to.lpfnRelease = from.lpfnRelease;
    to.dwCadModeType = from.dwCadModeType;
    to.TonerClipInfo = from.TonerClipInfo;
    // These members exist in version-2 records, so the test must be made at compile time for the
    // version-1 instances to build.
    if constexpr (kV2<Rec>) {
        to.userCalibInfo = from.userCalibInfo;
        if constexpr (kLevel >= 9) to.dwUserCalibType = from.dwUserCalibType;
        if constexpr (kLevel == 10) {
            to.ctParamMain = from.ctParamMain;
            to.ctParamOption = from.ctParamOption;
        }
    }
}

// Slot s of the sub-object record takes over the conversion members of kind r.
template <int kLevel, class Rec>
void CopyKind(const Rec &from, int r, Rec &to, int s) {
    // Both r and s index the three kinds. With r = 2 and s = 0, the first slot of the sub-object
    // record converts just as kind 2 of the main record does. Kernel slots are not copied here, as
    // they are chosen later from these IDs and tables.
    to.dwColorTrasferID[s] = from.dwColorTrasferID[r];
    to.dwGrayToKTransferID[s] = from.dwGrayToKTransferID[r];
    to.lutparam[s] = from.lutparam[r];
    to.lutparamHQ[s] = from.lutparamHQ[r];
    to.MonoLutParam[s] = from.MonoLutParam[r];
    to.lpDitherGamma[s] = from.lpDitherGamma[r];
    // This table lies inside the record and is copied by value, while the 16-bit and Dmax tables
    // below are copied as pointers and stay shared with the main record.
    std::memcpy(to.dt_CalOutputTABLE2[s], from.dt_CalOutputTABLE2[r],
                sizeof from.dt_CalOutputTABLE2[r]);
    std::copy(std::begin(from.lpdt_CalOutputTABLE3[r]), std::end(from.lpdt_CalOutputTABLE3[r]),
              to.lpdt_CalOutputTABLE3[s]);
    to.dwOutBitCount[s] = from.dwOutBitCount[r];
    std::copy(std::begin(from.lpwAddDmaxTable[r]), std::end(from.lpwAddDmaxTable[r]),
              to.lpwAddDmaxTable[s]);
    if constexpr (kLevel == 10) {
        to.lpCBCLUT[s] = from.lpCBCLUT[r];
        to.gammalutparam[s] = from.gammalutparam[r];
    }
}

// The sub-object list and record of `rec`: the count asked with one work record, the rows with
// another (both the record's own, but for the edge record). The list has room for the three
// indexes asked, whatever count the module gives; rows past the count are dropped. Returns the last
// answer of the data slot.
template <int kLevel, class Rec, class Table>
int32_t BuildSubObjects(Rec &rec, const char *name, uint16_t pdlID, const Table &table,
                        void **countWork, int32_t answer) {
    const auto count = Count(table);
    const auto data = Data(table);
    // Without a count slot, or with a count of zero or less, the record gets no sub-objects and
    // the caller's answer goes back unchanged.
    if (!count) return answer;
    const int32_t n = count(countWork, name, pdlID);
    if (n <= 0) return answer;
    // One block holds the list head and its rows, so a single Release frees both.
    auto *list = static_cast<CTSUBOBJINFO *>(
        Allocate(sizeof(CTSUBOBJINFO) + kSubObjectRoom * sizeof(CTSUBOBJDATA)));
    auto *sub = static_cast<Rec *>(Allocate(sizeof(Rec)));
    // The list and the record are useful only together. If either is missing, both are given back
    // and the main record keeps working without sub-objects.
    if (!list || !sub) {
        Release(list);
        Release(sub);
        return answer;
    }
    CopyHeader<kLevel>(rec, *sub);
    // A count of 5 is cut to 3. With a count of 2 all three indexes are still asked, and the first
    // two accepted rows are kept.
    const int room = std::min<int32_t>(n, kSubObjectRoom);
    list->wSubObjectCount = static_cast<uint16_t>(room);
    if (data) {
        int written = 0;
        for (uint32_t index = 1; index <= kSubObjectRoom; ++index) {
            // A fresh zeroed row per index keeps values from a refused index out of the next one.
            CTSUBOBJDATA row{};
            answer = data(&rec.lpCMIwork, name, pdlID, index, &row.dwSubObjectType,
                          &row.dwSubObjectInitializeType, &row.dwRefObjectType, &row.dwThreshold300,
                          &row.dwThreshold600, &row.dwThreshold1200, &row.dwThreshold2400);
            // Accepted rows are packed without gaps: if indexes 1 and 3 are accepted and 2 is
            // refused, they become rows 0 and 1. A row's position is therefore not its index less
            // one.
            if (answer && written < room) list->SubObjData[written++] = row;
        }
    }
    rec.lpCtSubObjInfo = list;
    for (int i = 0; i < room; ++i) {
        const CTSUBOBJDATA &row = list->SubObjData[i];
        // Only initialise type 1 takes over an existing kind, and a reference above 2 would index
        // past the three kinds. A row skipped here stays in the list.
        if (row.dwSubObjectInitializeType != 1 || row.dwRefObjectType > 2) continue;
        // When two rows map to the same slot, the later one overwrites the earlier.
        CopyKind<kLevel>(rec, static_cast<int>(row.dwRefObjectType), *sub,
                         SubObjectSlot(row.dwSubObjectType));
    }
    rec.lpNext = sub;
    return answer;
}

// The edge record of level 10: a copy of the main record with a work record of its own, filled
// again by the module's edge getter, with its own sub-objects.
template <class Table>
void BuildEdge(CTPARAMEX2 &rec, const char *name, uint16_t pdlID, const Table &table,
               const std::string &folder) {
    // The edge record needs both slots and a non-zero flag from the module. Without them, or
    // without memory, lpEdge is left alone and the main record is unaffected.
    if (!table.lpfnGetEdgeParameterL10 || !table.lpfnCTL10GetEdgeFlag) return;
    if (!table.lpfnCTL10GetEdgeFlag(&rec.lpCMIwork, name, pdlID)) return;
    auto *edge = static_cast<CTPARAMEX2 *>(Allocate(sizeof(CTPARAMEX2)));
    if (!edge) return;
    // Starts from the filled main record, so whatever the edge getter does not set keeps the main
    // record's value. Pointers are copied as well, so the tables behind them are shared.
    std::memcpy(edge, &rec, sizeof rec);
    // Cleared so that Setup starts from null and the edge does not go on with the main record's
    // work record.
    edge->lpCMIwork = nullptr;
    if (table.Setup) table.Setup(&edge->lpCMIwork, name, folder.c_str());
    CallGetter<10>(*edge, name, pdlID, table.lpfnGetEdgeParameterL10, &edge->ucp.calib4);
    // The copy holds the main record's sub-object pair until its own step replaces it; when that
    // step makes nothing, the pair stays the main record's alone.
    edge->lpCtSubObjInfo = nullptr;
    edge->lpNext = nullptr;
    // The count is asked with the main work record, while the rows come through the edge's own.
    // The answer is dropped, so the edge does not alter the result of the level.
    BuildSubObjects<10>(*edge, name, pdlID, table, &rec.lpCMIwork, 0);
    rec.lpEdge = edge;
}

// Runs Setup, the getter, the sub-objects and the edge in that order on one work record. Unlike
// LowLevel it does not copy the module's tables, so the work record must outlive this call;
// lpfnRelease is stored for its end.
template <int kLevel, class Rec, class Table>
int32_t HighLevel(Rec &rec, const char *name, uint16_t pdlID, const Table &table) {
    const std::string folder = zv::colour::DllDir();
    // Level 8 knows only CALIB3: a version-2 record lends its CALIB4 in that place.
    CALIB3 kept{};
    bool lent = false;
    if constexpr (kLevel == 8 && kV2<Rec>) {
        // A CALIB4 that is all zero lends nothing, and the record's own CALIB3 is used. Otherwise
        // that CALIB3 is kept aside, because the getter and the clips below both read ucp.calib3.
        if (!IsZero(rec.ucp.calib4)) {
            kept = rec.ucp.calib3;
            rec.ucp.calib3 = Calib3PartOf(rec.ucp.calib4);
            lent = true;
        }
    }
    if (table.Setup) table.Setup(&rec.lpCMIwork, name, folder.c_str());
    rec.lpfnRelease = table.Release;
    void *calib = nullptr;
    // The clips come from the same calibration the getter receives, and before it runs, so
    // coverage values the getter changes do not reach them. For a lent CALIB4 they follow its
    // coverage.
    if constexpr (kLevel >= 9) {
        const CALIB4 &c = rec.ucp.calib4;
        SetClips(rec.TonerClipInfo, c.dwCoverage_Y, c.dwCoverage_M, c.dwCoverage_C, c.dwCoverage_K);
        calib = &rec.ucp.calib4;
    } else {
        const CALIB3 &c = rec.ucp.calib3;
        SetClips(rec.TonerClipInfo, c.dwCoverage_Y, c.dwCoverage_M, c.dwCoverage_C, c.dwCoverage_K);
        calib = &rec.ucp.calib3;
    }
    SupplyTables(rec);
    if constexpr (kLevel == 10) {
        // Must be in place before the getter, which receives it through ctParamMain. CopyHeader
        // and the edge copy take over the pointer, so those records refer to this same block.
        rec.ctParamMain.lpTORParam = static_cast<TORPARAM *>(Allocate(sizeof(TORPARAM)));
    }
    int32_t answer = 0;
    if (const auto getter = Getter(table))
        answer = CallGetter<kLevel>(rec, name, pdlID, getter, calib);
    // When the data slot is asked, its last answer replaces the getter's. A getter that answers 1
    // followed by a refused index 3 makes the level return 0.
    answer = BuildSubObjects<kLevel>(rec, name, pdlID, table, &rec.lpCMIwork, answer);
    if constexpr (kLevel == 10) BuildEdge(rec, name, pdlID, table, folder);
    // Comes last among the module calls, because the sub-object and edge steps still pass the main
    // work record to the module.
    if (table.FreeCMDF) table.FreeCMDF(&rec.lpCMIwork);
    if constexpr (kLevel == 8 && kV2<Rec>) {
        // Carries back whatever the getter wrote into the lent part, then restores the record's
        // own CALIB3. Without this the caller would find the CALIB4 values in both places.
        if (lent) {
            CopyCalib3Part(rec.ucp.calib3, rec.ucp.calib4);
            rec.ucp.calib3 = kept;
        }
    }
    return answer;
}

// Ties the level number to the right path at compile time, since the tables of levels 1 to 5 lack
// the slots HighLevel uses. A null table gives 0 before the record is touched.
template <int kLevel, class Rec, class Table>
int32_t Level(Rec &rec, const char *name, uint16_t pdlID, Table *table) {
    if (!table) return 0;
    if constexpr (kLevel <= 5) {
        return LowLevel<kLevel>(rec, name, pdlID, *table);
    } else {
        return HighLevel<kLevel>(rec, name, pdlID, *table);
    }
}

// Asks the loaded module for its level, then for the entry table of that level. A missing export,
// a level of zero or less, or a null table gives 0 with the record unchanged.
template <class Rec>
int32_t ExternalParam(Rec &rec, const char *name, uint16_t pdlID) {
    auto *module = static_cast<WclHandle *>(rec.hInfoDLL);
    auto levelInfo =
        reinterpret_cast<LPFN_CMI_GETLEVELINFO>(zrWclGetProcAddress(module, "CMI_GetLevelInfo"));
    if (!levelInfo) return 0;
    const std::string folder = zv::colour::DllDir();
    const int32_t level = levelInfo(name, pdlID, CT_MODULE_KIND, folder.c_str());
    if (level <= 0) return 0;
    auto entryPoint =
        reinterpret_cast<LPFN_CMI_GETENTRYPOINT>(zrWclGetProcAddress(module, "CMI_GetEntryPoint"));
    if (!entryPoint) return 0;
    void *table = entryPoint(CT_MODULE_KIND, level);
    if (!table) return 0;
    // The level number is the only sign of the table's real type, so each case must cast to the
    // structure of its own number. Levels 9 and 10 have no suffix because they exist for version-2
    // records only.
    if constexpr (kV2<Rec>) {
        switch (level) {
            case 1:
                return ct_GetExternalParamL1_2(&rec, name, pdlID, static_cast<CT_LEVEL_1 *>(table));
            case 2:
                return ct_GetExternalParamL2_2(&rec, name, pdlID, static_cast<CT_LEVEL_2 *>(table));
            case 3:
                return ct_GetExternalParamL3_2(&rec, name, pdlID, static_cast<CT_LEVEL_3 *>(table));
            case 4:
                return ct_GetExternalParamL4_2(&rec, name, pdlID, static_cast<CT_LEVEL_4 *>(table));
            case 5:
                return ct_GetExternalParamL5_2(&rec, name, pdlID, static_cast<CT_LEVEL_5 *>(table));
            case 6:
                return ct_GetExternalParamL6_2(&rec, name, pdlID, static_cast<CT_LEVEL_6 *>(table));
            case 7:
                return ct_GetExternalParamL7_2(&rec, name, pdlID, static_cast<CT_LEVEL_7 *>(table));
            case 8:
                return ct_GetExternalParamL8_2(&rec, name, pdlID, static_cast<CT_LEVEL_8 *>(table));
            case 9:
                return ct_GetExternalParamL9(&rec, name, pdlID, static_cast<CT_LEVEL_9 *>(table));
            case 10:
                return ct_GetExternalParamL10(&rec, name, pdlID, static_cast<CT_LEVEL_10 *>(table));
            default: return 0;
        }
    } else {
        // A version-1 record has no room for the members of levels 9 and 10, so a module reporting
        // level 9 gives 0 here and none of its getters is called.
        switch (level) {
            case 1:
                return ct_GetExternalParamL1(&rec, name, pdlID, static_cast<CT_LEVEL_1 *>(table));
            case 2:
                return ct_GetExternalParamL2(&rec, name, pdlID, static_cast<CT_LEVEL_2 *>(table));
            case 3:
                return ct_GetExternalParamL3(&rec, name, pdlID, static_cast<CT_LEVEL_3 *>(table));
            case 4:
                return ct_GetExternalParamL4(&rec, name, pdlID, static_cast<CT_LEVEL_4 *>(table));
            case 5:
                return ct_GetExternalParamL5(&rec, name, pdlID, static_cast<CT_LEVEL_5 *>(table));
            case 6:
                return ct_GetExternalParamL6(&rec, name, pdlID, static_cast<CT_LEVEL_6 *>(table));
            case 7:
                return ct_GetExternalParamL7(&rec, name, pdlID, static_cast<CT_LEVEL_7 *>(table));
            case 8:
                return ct_GetExternalParamL8(&rec, name, pdlID, static_cast<CT_LEVEL_8 *>(table));
            default: return 0;
        }
    }
}

// Returns 1 once the module is loaded and the kernels are chosen, even if no level filled the
// record. It returns 0 for a null record, when no file name is found or when the load fails.
template <class Rec>
int32_t ParamFromInfoFile(Rec *rec, const char *name, uint16_t pdlID) {
    if (!rec) return 0;
    char file[kPathSize] = {};
    if (!GetInfoFileName(name, pdlID, file)) return 0;
    // Loaded by file name alone, so the library search path finds the module.
    char path[kPathSize] = {};
    std::strncpy(path, file, kPathSize - 1);
    WclHandle *module = zrWclLoadLibrary(path);
    if (!module) return 0;
    // Stored first because ExternalParam reads the module from the record. The module has to stay
    // loaded as long as the record can call lpfnRelease, which points into it.
    rec->hInfoDLL = module;
    ExternalParam(*rec, name, pdlID);
    if constexpr (kV2<Rec>) {
        // Comes after the getters, since the kernel choice depends on the IDs and tables they set.
        // The edge record has its own IDs and tables, so its kernels are chosen separately.
        ct_LoopInitEx2(rec);
        if (rec->lpEdge) ct_LoopInitEx2(rec->lpEdge);
    } else {
        ct_LoopInitEx(rec);
    }
    return 1;
}

// The members both record versions share; pointers are copied, so both records then share the
// tables.
template <class Slot, class Function>
void Take(Slot &slot, Function function) {
    // Only the pointer's type changes, not the address. A kernel must still be called with the
    // signature it was defined with.
    slot = reinterpret_cast<Slot>(function);
}

// Works in both directions by copying member by member, as the two layouts differ. calib4, lpEdge,
// the user calibration and the level-10 members are not carried over. The ownership flags and
// lpfnRelease are, so only one of the two records may release what they share.
template <class From, class To>
void Convert(const From &from, To &to) {
    to.ctparamexVersion = from.ctparamexVersion;
    to.ucp.hh = from.ucp.hh;
    to.ucp.dwPrinterID = from.ucp.dwPrinterID;
    to.ucp.mode = from.ucp.mode;
    to.ucp.dither = from.ucp.dither;
    to.ucp.calib = from.ucp.calib;
    to.ucp.iPaperSize = from.ucp.iPaperSize;
    to.ucp.iOrientation = from.ucp.iOrientation;
    to.ucp.lpLutID = from.ucp.lpLutID;
    std::copy(std::begin(from.ucp.ditherEx), std::end(from.ucp.ditherEx), to.ucp.ditherEx);
    std::copy(std::begin(from.ucp.calib2), std::end(from.ucp.calib2), to.ucp.calib2);
    to.ucp.calib3 = from.ucp.calib3;
    to.dwGrayTrasferID = from.dwGrayTrasferID;
    to.bMMX = from.bMMX;
    // The size is taken from the target, so this array and dt_CalOutputTABLE2 must have the same
    // dimensions in both versions.
    std::memcpy(to.dt_CalOutputTABLE, from.dt_CalOutputTABLE, sizeof to.dt_CalOutputTABLE);
    to.pfnGT_1Color = from.pfnGT_1Color;
    Take(to.pfnGT_1Raster, from.pfnGT_1Raster);
    std::memcpy(to.dt_CalOutputTABLE2, from.dt_CalOutputTABLE2, sizeof to.dt_CalOutputTABLE2);
    to.hInfoDLL = from.hInfoDLL;
    to.lpCMIwork = from.lpCMIwork;
    to.lpfnRelease = from.lpfnRelease;
    to.dwCadModeType = from.dwCadModeType;
    to.TonerClipInfo = from.TonerClipInfo;
    to.lpCtSubObjInfo = from.lpCtSubObjInfo;
    // The record behind lpNext is not converted: it keeps the layout of the source version.
    Take(to.lpNext, from.lpNext);
    for (int k = 0; k < 3; ++k) {
        to.dwColorTrasferID[k] = from.dwColorTrasferID[k];
        to.rfparam[k] = from.rfparam[k];
        to.lutparam[k] = from.lutparam[k];
        Take(to.pfnCT_1Color[k], from.pfnCT_1Color[k]);
        Take(to.pfnCT_1Raster[k], from.pfnCT_1Raster[k]);
        to.monoTonerSaveGamma[k] = from.monoTonerSaveGamma[k];
        to.FlagAllocated[k] = from.FlagAllocated[k];
        Take(to.pfnCT_1ColorHQ[k], from.pfnCT_1ColorHQ[k]);
        std::copy(std::begin(from.lpdt_CalOutputTABLE3[k]), std::end(from.lpdt_CalOutputTABLE3[k]),
                  to.lpdt_CalOutputTABLE3[k]);
        to.dwGrayToKTransferID[k] = from.dwGrayToKTransferID[k];
        Take(to.pfnGrayToK_1Color[k], from.pfnGrayToK_1Color[k]);
        Take(to.pfnGrayToK_1Raster[k], from.pfnGrayToK_1Raster[k]);
        to.MonoLutParam[k] = from.MonoLutParam[k];
        to.lutparamHQ[k] = from.lutparamHQ[k];
        to.dwOutBitCount[k] = from.dwOutBitCount[k];
        std::copy(std::begin(from.lpwAddDmaxTable[k]), std::end(from.lpwAddDmaxTable[k]),
                  to.lpwAddDmaxTable[k]);
        to.lpDitherGamma[k] = from.lpDitherGamma[k];
    }
}

}  // namespace
}  // namespace zv::ctparam

using namespace zv::ctparam;

extern "C" {

int32_t ct_GetParamFromInfoFile(CTPARAMEX *lpctparamEx, const char *lpcsz, uint16_t pdlID) {
    return ParamFromInfoFile(lpctparamEx, lpcsz, pdlID);
}

int32_t ct_GetParamFromInfoFile2(CTPARAMEX2 *lpctparamEx2, const char *lpcsz, uint16_t pdlID) {
    return ParamFromInfoFile(lpctparamEx2, lpcsz, pdlID);
}

// Fills a record whose module is already loaded; without one it returns 0. Unlike
// ct_GetParamFromInfoFile it does not choose kernels, so the slots keep their earlier choice until
// ct_LoopInitEx runs.
int32_t ct_GetExternalParam(CTPARAMEX *lpctparamEx, const char *lpcsz, uint16_t pdlID) {
    return lpctparamEx && lpctparamEx->hInfoDLL ? ExternalParam(*lpctparamEx, lpcsz, pdlID) : 0;
}

int32_t ct_GetExternalParam2(CTPARAMEX2 *lpctparamEx2, const char *lpcsz, uint16_t pdlID) {
    return lpctparamEx2 && lpctparamEx2->hInfoDLL ? ExternalParam(*lpctparamEx2, lpcsz, pdlID) : 0;
}

// Gives each level a C name: SUFFIX is _2 where a version-1 function of the same level exists and
// empty otherwise. A null record is caught here, a null table in Level.
#define ZV_CT_LEVEL_DEFINE(N, REC, SUFFIX)                                                  \
    int32_t ct_GetExternalParamL##N##SUFFIX(REC *record, const char *lpcsz, uint16_t pdlID, \
                                            CT_LEVEL_##N *table) {                          \
        return record ? Level<N>(*record, lpcsz, pdlID, table) : 0;                         \
    }
ZV_CT_LEVEL_DEFINE(1, CTPARAMEX, )
ZV_CT_LEVEL_DEFINE(2, CTPARAMEX, )
ZV_CT_LEVEL_DEFINE(3, CTPARAMEX, )
ZV_CT_LEVEL_DEFINE(4, CTPARAMEX, )
ZV_CT_LEVEL_DEFINE(5, CTPARAMEX, )
ZV_CT_LEVEL_DEFINE(6, CTPARAMEX, )
ZV_CT_LEVEL_DEFINE(7, CTPARAMEX, )
ZV_CT_LEVEL_DEFINE(8, CTPARAMEX, )
ZV_CT_LEVEL_DEFINE(1, CTPARAMEX2, _2)
ZV_CT_LEVEL_DEFINE(2, CTPARAMEX2, _2)
ZV_CT_LEVEL_DEFINE(3, CTPARAMEX2, _2)
ZV_CT_LEVEL_DEFINE(4, CTPARAMEX2, _2)
ZV_CT_LEVEL_DEFINE(5, CTPARAMEX2, _2)
ZV_CT_LEVEL_DEFINE(6, CTPARAMEX2, _2)
ZV_CT_LEVEL_DEFINE(7, CTPARAMEX2, _2)
ZV_CT_LEVEL_DEFINE(8, CTPARAMEX2, _2)
ZV_CT_LEVEL_DEFINE(9, CTPARAMEX2, )
ZV_CT_LEVEL_DEFINE(10, CTPARAMEX2, )
#undef ZV_CT_LEVEL_DEFINE

int32_t ct_EfficientMemory(CTPARAMEX *lpctparamEx) {
    return lpctparamEx ? EfficientMemory(*lpctparamEx) : 0;
}

int32_t ct_EfficientMemory2(CTPARAMEX2 *lpctparamEx2) {
    return lpctparamEx2 ? EfficientMemory(*lpctparamEx2) : 0;
}

// Returns 1 for a null record too, so the result says nothing about whether anything was freed.
int32_t ct_ReleaseMemory(CTPARAMEX *lpctparamEx) {
    if (lpctparamEx) ReleaseOwned(*lpctparamEx);
    return 1;
}

int32_t ct_ReleaseMemory2(CTPARAMEX2 *lpctparamEx2) {
    if (lpctparamEx2) ReleaseOwned(*lpctparamEx2);
    return 1;
}

// Both records must exist, and the target is written in place. Members without a counterpart in
// the version-1 record are left behind.
int32_t ConvertCtparamEx2ToCtparamEx(CTPARAMEX2 *from, CTPARAMEX *to) {
    if (!from || !to) return 0;
    Convert(*from, *to);
    return 1;
}

// Members that only the version-2 record has keep whatever the target held before the call, so a
// new target should be zeroed first.
int32_t ConvertCtparamExToCtparamEx2(CTPARAMEX *from, CTPARAMEX2 *to) {
    if (!from || !to) return 0;
    Convert(*from, *to);
    return 1;
}

}  // extern "C"
