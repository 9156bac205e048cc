// Colour-table objects: start and end, kernel choice, sub-object and edge selection, and the entry
// points. Both record versions run through one template; the version word at the start of every
// record tells the entry points which one they were given.
#include "colour/CMLIB32/ctobj.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctlut.h"
#include "colour/CMLIB32/ctparam.h"
#include "colour/CMLIB32/prn_id.h"
#include "colour/common/colour_state.h"
#include "colour/CMLIB32/ct_common.h"
#include "colour/portability/wcl.h"

namespace zv::ctobj {
namespace {

using namespace zv::ct;

// Stands for no transfer module: no table check passes for it and no look-up pair exists for it,
// so Choose ends at the simple kernels. Start writes it into all kinds.
constexpr uint32_t kNoModuleID = 9999;
constexpr int16_t kModeCad = 0x40;

// ----- kernel choice -----

// The kernels of one kind; the high-quality line kernels write 16-bit values through the same
// slot type as the byte kernels.
template <class Rec>
struct Kernels {
    using OneColour = uint32_t (*)(Rec *, uint32_t, int, int);
    using OneLine = void (*)(Rec *, uint8_t *, uint8_t *, int, int, int, int);
    using OneColourHq = int (*)(Rec *, uint32_t, uint32_t, uint32_t, uint32_t *, uint32_t *,
                                uint32_t *, uint32_t *, int, int);
    using OneLineHq = void (*)(Rec *, uint8_t *, uint16_t *, int, int, int, int);
    using GreyOne = uint32_t (*)(Rec *, uint32_t, int);
    using GreyLine = int (*)(Rec *, uint8_t *, void *, int, int, int, int);

    OneColour colour = nullptr;
    OneLine line = nullptr;
    // Filled instead of colour when highQuality is set; Install uses that flag to pick the slot it
    // writes.
    OneColourHq colourHq = nullptr;
    GreyOne greyOne = nullptr;
    GreyLine greyLine = nullptr;
    bool highQuality = false;
};

// A function pointer survives a cast to another function type and back, but may only be called
// through its true type. RasterHq therefore casts it back to OneLineHq before the call.
template <class Rec>
typename Kernels<Rec>::OneLine HqLine(typename Kernels<Rec>::OneLineHq line) {
    // The slot holds either form; the entry points call it with the destination type of the
    // record's mode.
    return reinterpret_cast<typename Kernels<Rec>::OneLine>(line);
}

bool AllFour(uint16_t *const tables[4]) {
    return tables[0] && tables[1] && tables[2] && tables[3];
}

// The tables a look-up kernel of type t reads for kind k of a record, high quality or not. A kernel
// is chosen only when they exist, so a module that set an ID without its tables, or a high-quality
// allocation that failed, never reaches a kernel.
template <class Rec>
bool TablesExist(const Rec &rec, int k, uint32_t t, bool hq) {
    const void *lut1 = hq ? rec.lutparamHQ[k].lpLut1 : rec.lutparam[k].lpLut1;
    const void *lut2 = hq ? rec.lutparamHQ[k].lpLut2 : rec.lutparam[k].lpLut2;
    // Both node tables are required because each call chooses between them by its keepGray value,
    // long after the kernel was installed.
    const bool nodes = lut1 && lut2;
    switch (t) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: return nodes;
        case 6:
        case 7: {
            // Kind 0's first Dmax row is taken as the sign that Dmax is in use. If it is null the
            // check passes; if it is set, kind k needs its own three rows as well.
            uint16_t *const *add = rec.lpwAddDmaxTable[k];
            const bool dmax = !rec.lpwAddDmaxTable[0][0] || (add[0] && add[1] && add[2]);
            return nodes && AllFour(rec.lpdt_CalOutputTABLE3[k]) && rec.lpDitherGamma[k] && dmax;
        }
        case 8: return nodes && AllFour(rec.lpdt_CalOutputTABLE3[k]);
        case 9: return true;
        case 10:
            // This block is compiled only for CTPARAMEX2; for version 1 the answer for type 10 is
            // always false.
            if constexpr (kV2<Rec>) {
                const GAMMALUTPARAM &g = rec.gammalutparam[k];
                return nodes && rec.lpCBCLUT[k] && g.lpDhalfLUT && g.lpCorvitLUT &&
                       g.lpDefaultLUT && rec.ctParamMain.lpTORParam;
            }
            return false;
        default: return false;
    }
}

#define ZV_KERNEL_PAIR(NAME) \
    { &ct1C_##NAME, &ct1R_##NAME }

template <class Rec>
struct Pair {
    typename Kernels<Rec>::OneColour colour;
    typename Kernels<Rec>::OneLine line;
};
template <class Rec>
struct PairHq {
    typename Kernels<Rec>::OneColourHq colour;
    typename Kernels<Rec>::OneLineHq line;
};

// The byte kernels of look-up type t (1 to 10) and CAD variant (0 plain, 1, 2), or none.
Pair<CTPARAMEX> LutPair(CTPARAMEX *, uint32_t t, int cad) {
    // The unnamed pointer only selects the overload and is passed as null. Types without a CAD
    // variant drop through to the plain switch, whose empty default pair Choose replaces with the
    // simple kernels.
    if (cad == 1) {
        if (t == 3) return ZV_KERNEL_PAIR(LUT_Type3_CAD);
        if (t == 4) return ZV_KERNEL_PAIR(LUT_Type4_CAD);
        if (t == 5) return ZV_KERNEL_PAIR(LUT_Type5_CAD);
    } else if (cad == 2) {
        if (t == 3) return ZV_KERNEL_PAIR(LUT_Type3_CAD_Type2);
        if (t == 4) return ZV_KERNEL_PAIR(LUT_Type4_CAD_Type2);
        if (t == 5) return ZV_KERNEL_PAIR(LUT_Type5_CAD_Type2);
    }
    switch (t) {
        case 1: return ZV_KERNEL_PAIR(LUT_Type1);
        case 2: return ZV_KERNEL_PAIR(LUT_Type2);
        case 3: return ZV_KERNEL_PAIR(LUT_Type3);
        case 4: return ZV_KERNEL_PAIR(LUT_Type4);
        case 5: return ZV_KERNEL_PAIR(LUT_Type5);
        case 6: return ZV_KERNEL_PAIR(LUT_Type6);
        case 7: return ZV_KERNEL_PAIR(LUT_Type7);
        case 8: return ZV_KERNEL_PAIR(LUT_Type8);
        default: return {nullptr, nullptr};
    }
}

Pair<CTPARAMEX2> LutPair(CTPARAMEX2 *, uint32_t t, int cad) {
    if (cad == 1) {
        if (t == 3) return ZV_KERNEL_PAIR(LUT_Type3_CAD_2);
        if (t == 4) return ZV_KERNEL_PAIR(LUT_Type4_CAD_2);
        if (t == 5) return ZV_KERNEL_PAIR(LUT_Type5_CAD_2);
    } else if (cad == 2) {
        if (t == 3) return ZV_KERNEL_PAIR(LUT_Type3_CAD_Type2_2);
        if (t == 4) return ZV_KERNEL_PAIR(LUT_Type4_CAD_Type2_2);
        if (t == 5) return ZV_KERNEL_PAIR(LUT_Type5_CAD_Type2_2);
    }
    switch (t) {
        case 1: return ZV_KERNEL_PAIR(LUT_Type1_2);
        case 2: return ZV_KERNEL_PAIR(LUT_Type2_2);
        case 3: return ZV_KERNEL_PAIR(LUT_Type3_2);
        case 4: return ZV_KERNEL_PAIR(LUT_Type4_2);
        case 5: return ZV_KERNEL_PAIR(LUT_Type5_2);
        case 6: return ZV_KERNEL_PAIR(LUT_Type6_2);
        case 7: return ZV_KERNEL_PAIR(LUT_Type7_2);
        case 8: return ZV_KERNEL_PAIR(LUT_Type8_2);
        case 9: return ZV_KERNEL_PAIR(LUT_Type9);
        case 10: return ZV_KERNEL_PAIR(LUT_Type10);
        default: return {nullptr, nullptr};
    }
}

// Never returns an empty pair: types 1 to 5 and kNoModuleID have no high-quality look-up kernel
// here and get the simple one.
PairHq<CTPARAMEX> HqPair(CTPARAMEX *, uint32_t t) {
    switch (t) {
        case 6: return ZV_KERNEL_PAIR(LUT_Type6HQ);
        case 7: return ZV_KERNEL_PAIR(LUT_Type7HQ);
        case 8: return ZV_KERNEL_PAIR(LUT_Type8HQ);
        default: return ZV_KERNEL_PAIR(SIMPLEHQ);
    }
}

PairHq<CTPARAMEX2> HqPair(CTPARAMEX2 *, uint32_t t) {
    switch (t) {
        case 6: return ZV_KERNEL_PAIR(LUT_Type6HQ_2);
        case 7: return ZV_KERNEL_PAIR(LUT_Type7HQ_2);
        case 8: return ZV_KERNEL_PAIR(LUT_Type8HQ_2);
        case 9: return ZV_KERNEL_PAIR(LUT_Type9HQ);
        case 10: return ZV_KERNEL_PAIR(LUT_Type10HQ);
        default: return ZV_KERNEL_PAIR(SIMPLEHQ_2);
    }
}

Pair<CTPARAMEX> SimplePair(CTPARAMEX *) {
    return ZV_KERNEL_PAIR(SIMPLE);
}
Pair<CTPARAMEX2> SimplePair(CTPARAMEX2 *) {
    return ZV_KERNEL_PAIR(SIMPLE_2);
}
Pair<CTPARAMEX> RfPair(CTPARAMEX *) {
    return ZV_KERNEL_PAIR(RF);
}
Pair<CTPARAMEX2> RfPair(CTPARAMEX2 *) {
    return ZV_KERNEL_PAIR(RF_2);
}

template <class Rec>
void ChooseGreyTransfer(Rec &rec) {
    // IDs other than 2 and 3 mean NTSC_TEMS. The one-colour functions take just the colour and
    // serve both versions, while the raster ones take the record and so come in one form per
    // version.
    const uint32_t id = rec.dwGrayTrasferID;
    if constexpr (kV2<Rec>) {
        rec.pfnGT_1Color = id == 2 ? gt1C_sRGB : id == 3 ? gt1C_NTSC_PCL : gt1C_NTSC_TEMS;
        rec.pfnGT_1Raster = id == 2 ? gt1R_sRGB_2 : id == 3 ? gt1R_NTSC_PCL_2 : gt1R_NTSC_TEMS_2;
    } else {
        rec.pfnGT_1Color = id == 2 ? gt1C_sRGB : id == 3 ? gt1C_NTSC_PCL : gt1C_NTSC_TEMS;
        rec.pfnGT_1Raster = id == 2 ? gt1R_sRGB : id == 3 ? gt1R_NTSC_PCL : gt1R_NTSC_TEMS;
    }
}

#define ZV_GTOK_PAIR(NAME) \
    { &gtok1C_##NAME, &gtok1R_##NAME }

template <class Rec>
struct GreyToK {
    typename Kernels<Rec>::GreyOne one;
    typename Kernels<Rec>::GreyLine line;
};

GreyToK<CTPARAMEX> GreyToKPair(CTPARAMEX *, uint32_t g, bool hq) {
    if (hq) {
        if (g == 1) return ZV_GTOK_PAIR(LUT_Type1_HQ);
        if (g == 2) return ZV_GTOK_PAIR(LUT_Type2_HQ);
        return ZV_GTOK_PAIR(NOT_HQ);
    }
    if (g == 1) return ZV_GTOK_PAIR(LUT_Type1);
    if (g == 2) return ZV_GTOK_PAIR(LUT_Type2);
    return ZV_GTOK_PAIR(NOT);
}

GreyToK<CTPARAMEX2> GreyToKPair(CTPARAMEX2 *, uint32_t g, bool hq) {
    if (hq) {
        switch (g) {
            case 1: return ZV_GTOK_PAIR(LUT_Type1_HQ_2);
            case 2: return ZV_GTOK_PAIR(LUT_Type2_HQ_2);
            case 3: return ZV_GTOK_PAIR(LUT_Type3_HQ);
            case 4: return ZV_GTOK_PAIR(LUT_Type4_HQ);
            default: return ZV_GTOK_PAIR(NOT_HQ_2);
        }
    }
    switch (g) {
        case 1: return ZV_GTOK_PAIR(LUT_Type1_2);
        case 2: return ZV_GTOK_PAIR(LUT_Type2_2);
        case 3: return ZV_GTOK_PAIR(LUT_Type3);
        case 4: return ZV_GTOK_PAIR(LUT_Type4);
        default: return ZV_GTOK_PAIR(NOT_2);
    }
}

// The kernels for kind k of `ids` (its transfer ID and mode), checked against the tables of kind
// kt of `tables`: the record itself, or the sub-object record whose slot kt takes them over.
template <class Rec>
Kernels<Rec> Choose(const Rec &ids, int k, const Rec &tables, int kt) {
    // A typed null pointer that is never dereferenced here; it steers the overloads to the record
    // version.
    Rec *tag = nullptr;
    Kernels<Rec> out;
    const int16_t mode = ids.ucp.mode;
    const uint32_t t = ids.dwColorTrasferID[k];
    const auto grey = GreyToKPair(tag, ids.dwGrayToKTransferID[k], IsHighQuality(mode));
    out.greyOne = grey.one;
    out.greyLine = grey.line;
    if (IsHighQuality(mode)) {
        // A missing table turns the ID into kNoModuleID, so HqPair answers with the simple
        // kernels. CAD types play no part in high-quality mode.
        const uint32_t chosen = TablesExist(tables, kt, t, true) ? t : kNoModuleID;
        const auto hq = HqPair(tag, chosen);
        out.colourHq = hq.colour;
        out.line = HqLine<Rec>(hq.line);
        out.highQuality = true;
        return out;
    }
    Pair<Rec> pair{nullptr, nullptr};
    const uint32_t cad = (mode & kModeCad) ? ids.dwCadModeType : 0;
    // CAD types 1 and 2 accept just look-up types 3 to 5, and kind 2 keeps the plain kernel. With
    // CAD type 1 and t = 4, kinds 0 and 1 get LUT_Type4_CAD and kind 2 gets LUT_Type4. Any other t
    // leaves the pair empty.
    if (cad == 1 || cad == 2) {
        if (t >= 3 && t <= 5) pair = LutPair(tag, t, k == 2 ? 0 : static_cast<int>(cad));
    } else if (cad == 3) {
        if (t >= 6 && t <= (kV2<Rec> ? 10u : 8u)) pair = LutPair(tag, t, 0);
    } else if (cad == 0) {
        // Type 0 has kernels of its own only outside CAD mode. TablesExist answers false for type
        // 0, which is why the check below leaves it out.
        pair = t == 0 ? RfPair(tag) : LutPair(tag, t, 0);
    }
    if (pair.colour && t != 0 && !TablesExist(tables, kt, t, false)) pair = {nullptr, nullptr};
    // Last resort for an empty pair, an unknown CAD type or missing tables, so a byte-mode record
    // always gets both kernels.
    if (!pair.colour) pair = SimplePair(tag);
    out.colour = pair.colour;
    out.line = pair.line;
    return out;
}

template <class Rec>
void Install(Rec &rec, int k, const Kernels<Rec> &kernels) {
    // Only one of the two one-colour slots is written; the other keeps its contents. The raster
    // slot is shared by both modes.
    if (kernels.highQuality) {
        rec.pfnCT_1ColorHQ[k] = kernels.colourHq;
    } else {
        rec.pfnCT_1Color[k] = kernels.colour;
    }
    rec.pfnCT_1Raster[k] = kernels.line;
    rec.pfnGrayToK_1Color[k] = kernels.greyOne;
    rec.pfnGrayToK_1Raster[k] = kernels.greyLine;
}

template <class Rec>
void LoopInit(Rec &rec) {
    // Kernels are chosen here and not at call time, so this must run again after IDs, mode or
    // tables change. The record's three kinds come first, then the sub-object slots of lpNext, if
    // there is such a record.
    for (int k = 0; k < 3; ++k) Install(rec, k, Choose(rec, k, rec, k));
    ChooseGreyTransfer(rec);
    const CTSUBOBJINFO *info = rec.lpCtSubObjInfo;
    Rec *next = rec.lpNext;
    if (!info || !next) return;
    for (uint32_t i = 0; i < info->wSubObjectCount; ++i) {
        const CTSUBOBJDATA &row = info->SubObjData[i];
        // A reference outside the three kinds names no kernels to take over.
        if (row.dwSubObjectInitializeType != 1 || row.dwRefObjectType > 2) continue;
        const int s = SubObjectSlot(row.dwSubObjectType);
        const int r = static_cast<int>(row.dwRefObjectType);
        // IDs and mode come from the main record's kind r, but the tables are checked in the
        // sub-object record at slot s, because the kernel will later be called with that record
        // and that slot.
        Install(*next, s, Choose(rec, r, *next, s));
    }
}

// ----- start -----

template <class Rec>
void FillHighQuality(Rec &rec) {
    const bool colour = IsColour(rec.ucp.mode);
    if (colour) {
        bool ok = true;
        for (int k = 0; k < 3 && ok; ++k) {
            for (int g = 0; g < 2 && ok; ++g) {
                lpcolcache_t2 cache = AllocateArray<COLCACHE_T2>(CT_CACHE_SLOTS);
                rec.lutparamHQ[k].lpdt_ColorCache[g] = cache;
                if (!cache) {
                    ok = false;
                    break;
                }
                // Seeds every slot with white and no ink. A white pixel therefore hits at once and
                // yields zeros without a conversion, while any other colour misses until it has
                // been converted.
                for (int i = 0; i < CT_CACHE_SLOTS; ++i) cache[i] = {0xFFFFFF, 0, 0, 0, 0};
            }
        }
        // One failed allocation drops all the caches. The look-up kernels still work then, because
        // ConvertOneHq converts each colour anew when the cache is null.
        if (!ok) {
            for (auto &hq : rec.lutparamHQ)
                for (auto &cache : hq.lpdt_ColorCache) Release(cache);
        }
    }
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
        for (int c = colour ? 0 : 3; c < 4; ++c) {
            uint16_t *table = AllocateArray<uint16_t>(CT_TABLE_ENTRIES);
            rec.lpdt_CalOutputTABLE3[k][c] = table;
            if (!table) {
                ok = false;
                break;
            }
            // A quarter of the index, rounded to the nearest with halves going up: 5 gives 7 >> 2
            // = 1 and 6 gives 8 >> 2 = 2.
            for (uint32_t i = 0; i < CT_TABLE_ENTRIES; ++i) table[i] = (i + 2) >> 2;
        }
    }
    // All tables or none, so that after a failed allocation AllFour cannot pass for one kind and
    // fail for another.
    if (!ok) {
        for (auto &kind : rec.lpdt_CalOutputTABLE3)
            for (auto &table : kind) Release(table);
    }
    for (auto &bits : rec.dwOutBitCount) bits = 10;
}

// Depths a user calibration can be copied with: an index of up to 16 bits, a shift of up to 31.
bool UserDepthsUsable(const USERCALIBINFO &info) {
    return info.dwInputCalibrationDepth >= 1 && info.dwInputCalibrationDepth <= 16 &&
           info.dwOutputCalibrationDepth >= 1 && info.dwOutputCalibrationDepth <= 31;
}

void CopyUserCalibration(CTPARAMEX2 &rec) {
    const USERCALIBINFO *given = rec.ucp.calib4.lpUserCalibInfo;
    if (!given || !given->lpUserCalibTable) return;
    USERCALIBINFO &own = rec.userCalibInfo;
    own.dwInputCalibrationDepth = given->dwInputCalibrationDepth;
    own.dwOutputCalibrationDepth = given->dwOutputCalibrationDepth;
    const uint64_t rows = given->dwCalibrationTableNum;
    // Guards the size calculation: beyond this limit the row count times the struct size would
    // overflow size_t.
    if (rows == 0 || rows > SIZE_MAX / sizeof(USERCALIBTBL)) return;
    own.lpUserCalibTable = AllocateArray<USERCALIBTBL>(rows);
    rec.lpdwUserCalibTableTypes = AllocateArray<uint32_t>(rows);
    if (!own.lpUserCalibTable || !rec.lpdwUserCalibTableTypes) {
        Release(own.lpUserCalibTable);
        Release(rec.lpdwUserCalibTableTypes);
        return;
    }
    // Set only once both arrays exist, as FreeOwnTables walks this many rows when it releases the
    // tables.
    own.dwCalibrationTableNum = rows;
    const bool usable = UserDepthsUsable(own);
    const bool colour = IsColour(rec.ucp.mode);
    // Entries of one channel: an input depth of 8 gives 256, and each row then holds 4 * 256 =
    // 1024 values.
    const size_t entries = usable ? size_t{1} << own.dwInputCalibrationDepth : 0;
    for (uint64_t k = 0; k < rows; ++k) {
        const USERCALIBTBL &from = given->lpUserCalibTable[k];
        USERCALIBTBL &to = own.lpUserCalibTable[k];
        to.dwTargetDensityType = from.dwTargetDensityType;
        to.dwObjectID = from.dwObjectID;
        to.dwMediaType = from.dwMediaType;
        uint32_t type = 2;
        if (usable) {
            auto *table = AllocateArray<uint16_t>(4 * entries);
            // Stored before the source is tested, so the record owns the table and releases it
            // even when there was nothing to copy.
            to.lpCalibrationTable = table;
            const auto *source = static_cast<const uint8_t *>(from.lpCalibrationTable);
            if (table && source) {
                // The caller's tables are big-endian; monochrome work keeps only black.
                const size_t first = colour ? 0 : 3 * entries;
                // Source bytes 0x12, 0x34 become 0x1234. With 256 entries a monochrome copy starts
                // at 768, the black quarter of the row.
                for (size_t i = first; i < 4 * entries; ++i)
                    table[i] = static_cast<uint16_t>(source[2 * i] << 8 | source[2 * i + 1]);
                type = 1;
            }
        }
        rec.lpdwUserCalibTableTypes[k] = type;
        // Overwritten by each row, so after the loop it holds the type of the last one.
        rec.dwUserCalibType = type;
    }
}

void CopyAdditionalParameters(CTPARAMEX2 &rec) {
    const CMS_ADDITIONALPARAM *extra = rec.ucp.lpAdditionalParam;
    if (!extra) return;
    // An entry counts only if its dwID matches its position: 0 in slot 0, 1 in slot 1. The record
    // takes its own copy, released by FreeOwnTables; if the allocation fails the option is just
    // not set.
    if (const auto *tune = static_cast<const TONERTUNEPARAM *>(extra->lpParam[0]);
        tune && tune->dwID == 0) {
        if (auto *copy = AllocateArray<TONERTUNEPARAM>(1)) {
            *copy = *tune;
            rec.ctParamOption.lpTonerTuneParam = copy;
        }
    }
    if (const auto *save = static_cast<const TONERSAVEPARAM *>(extra->lpParam[1]);
        save && save->dwID == 1) {
        if (auto *copy = AllocateArray<TONERSAVEPARAM>(1)) {
            *copy = *save;
            rec.ctParamOption.lpTonerSaveParam = copy;
        }
    }
}

template <class Rec, class StartRecord>
Rec *Start(const StartRecord *start) {
    if (!start) return nullptr;
    auto *rec = AllocateArray<Rec>(1);
    if (!rec) return nullptr;
    // Copies the parameters, yet pointers inside them still lead to the caller's memory. User
    // calibration and additional parameters are therefore copied separately further down.
    rec->ucp = *start;
    for (auto &lut : rec->lutparam)
        for (auto &row : lut.dt_ColorCache)
            for (auto &slot : row) slot = {0xFFFFFF, 0, 0, 0, 0};
    for (auto &kind : rec->dt_CalOutputTABLE2)
        for (auto &row : kind)
            for (uint32_t i = 0; i < CT_TABLE_ENTRIES; ++i)
                row[i] = static_cast<uint8_t>((i + 8) >> 4);
    // No module has supplied an ID yet, so the first kernel choice below settles on the simple
    // kernels for all kinds.
    for (auto &id : rec->dwColorTrasferID) id = kNoModuleID;
    const uint32_t printer = rec->ucp.dwPrinterID;
    // Printer IDs up to 20 give transfer 1, 21 to 99 give 2 and 100 upwards 3; ChooseGreyTransfer
    // reads them as NTSC_TEMS, sRGB and NTSC_PCL.
    rec->dwGrayTrasferID = printer >= 100 ? 3 : printer <= 20 ? 1 : 2;
    if (IsHighQuality(rec->ucp.mode)) FillHighQuality(*rec);
    rec->ctparamexVersion = kV2<Rec> ? CTPARAMEX2_VERSION : CTPARAMEX_VERSION;
    for (auto &id : rec->dwGrayToKTransferID) id = 0;
    if constexpr (kV2<Rec>) {
        for (auto &gamma : rec->gammalutparam) gamma.dwVersion = 1;
        rec->dwUserCalibType = 0;
        CopyUserCalibration(*rec);
        CopyAdditionalParameters(*rec);
        ct_LoopInitEx2(rec);
    } else {
        ct_LoopInitEx(rec);
    }
    rec->bMMX = IsAvailableMMX();
    return rec;
}

// ----- end -----

template <class Rec>
void FreeOwnTables(Rec &rec) {
    // Dmax rows, and for version 2 the TOR parameters, are released here too, so whatever fills
    // those fields must give them memory that Release can free and that the record alone owns.
    for (int k = 0; k < 3; ++k) {
        for (auto &cache : rec.lutparamHQ[k].lpdt_ColorCache) Release(cache);
        for (auto &table : rec.lpdt_CalOutputTABLE3[k]) Release(table);
        for (auto &table : rec.lpwAddDmaxTable[k]) Release(table);
    }
    if constexpr (kV2<Rec>) {
        USERCALIBINFO &own = rec.userCalibInfo;
        if (own.lpUserCalibTable) {
            for (uint64_t k = 0; k < own.dwCalibrationTableNum; ++k)
                Release(own.lpUserCalibTable[k].lpCalibrationTable);
        }
        Release(own.lpUserCalibTable);
        Release(rec.lpdwUserCalibTableTypes);
        Release(rec.ctParamOption.lpTonerTuneParam);
        Release(rec.ctParamOption.lpTonerSaveParam);
        Release(rec.ctParamMain.lpTORParam);
    }
}

template <class Rec>
void EndExt(Rec *rec) {
    void *module = rec->hInfoDLL;
    // The module's release runs for every work record before the module is unloaded.
    if (rec->lpfnRelease) rec->lpfnRelease(&rec->lpCMIwork);
    if constexpr (kV2<Rec>) {
        // The edge goes while lpfnRelease and the main record's pointers are still valid: the
        // first is needed for its module work, the second for the ownership tests below.
        if (CTPARAMEX2 *edge = rec->lpEdge) {
            if (rec->lpfnRelease) rec->lpfnRelease(&edge->lpCMIwork);
            // An edge still holding the main record's sub-object pair does not own it.
            if (edge->lpCtSubObjInfo != rec->lpCtSubObjInfo) Release(edge->lpCtSubObjInfo);
            if (edge->lpNext != rec->lpNext) Release(edge->lpNext);
            Release(rec->lpEdge);
        }
    }
    // Unloading waits until the last lpfnRelease call is done. Both fields are then cleared so
    // that nothing calls into the unloaded module through this record.
    if (module) zrWclFreeLibrary(static_cast<WclHandle *>(module));
    rec->hInfoDLL = nullptr;
    rec->lpfnRelease = nullptr;
    Release(rec->lpCtSubObjInfo);
    Release(rec->lpNext);
}

template <class Rec>
void End(Rec *rec) {
    if constexpr (kV2<Rec>) {
        ct_ReleaseMemory2(rec);
    } else {
        ct_ReleaseMemory(rec);
    }
    FreeOwnTables(*rec);
    Release(rec);
}

// ----- selection and entry points -----

template <class Rec>
Rec *SubObject(Rec *rec, int *type) {
    // The pointer is not tested here; callers check lpCtSubObjInfo first. On return *type holds
    // the kind or slot to use with the returned record, so the two belong together.
    const CTSUBOBJINFO *info = rec->lpCtSubObjInfo;
    const int kindBits = *type & 3;
    const CTSUBOBJDATA *chosen = nullptr;
    if (*type & 0x8000) {
        // With the top bit set the type must match a row exactly. Version 2 first masks out bits 4
        // to 7, among them the edge bit 0x10 that Select has already used: 0x8112 looks for
        // 0x8102.
        const uint32_t wanted = static_cast<uint32_t>(*type) & (kV2<Rec> ? 0xFF0Fu : 0xFFFFu);
        for (uint32_t i = 0; i < info->wSubObjectCount && !chosen; ++i)
            if (info->SubObjData[i].dwSubObjectType == wanted) chosen = &info->SubObjData[i];
    } else {
        // Bits 8 to 14 carry the adjective: 0x1402 means adjective 20 for kind 2.
        const uint32_t adjective = (static_cast<uint32_t>(*type) >> 8) & 0x7F;
        const int16_t dither = kindBits < 3 ? rec->ucp.ditherEx[kindBits] : 0;
        const auto threshold = [&](const CTSUBOBJDATA &row) {
            // Dither bits choose the threshold column, with bit 0x04 winning. Colour work uses at
            // least the 600 column; 300 is left to monochrome without either bit.
            if (dither & 0x04) return row.dwThreshold1200;
            if ((dither & 0x02) || IsColour(rec->ucp.mode)) return row.dwThreshold600;
            return row.dwThreshold300;
        };
        for (uint32_t i = 0; i < info->wSubObjectCount; ++i) {
            const CTSUBOBJDATA &row = info->SubObjData[i];
            if (static_cast<int>(row.dwSubObjectType & 3) != kindBits) continue;
            // The search keeps the smallest threshold strictly above the adjective. With
            // thresholds 10, 30 and 50, adjective 20 picks 30, adjective 30 picks 50 and adjective
            // 50 finds none. Among equal thresholds the first row stays.
            if (threshold(row) <= adjective) continue;
            if (!chosen || threshold(row) < threshold(*chosen)) chosen = &row;
        }
    }
    // Without a sub-object record the row has no kernels to serve it: the record itself does.
    if (!chosen || !rec->lpNext) {
        *type = kindBits;
        // Kind 3 does not exist, so the type is refused rather than used as an index into
        // three-entry arrays.
        return kindBits < 3 ? rec : nullptr;
    }
    *type = SubObjectSlot(chosen->dwSubObjectType);
    return rec->lpNext;
}

// The record and kind serving an object type, or null when the type names no kind.
template <class Rec>
Rec *Select(Rec *rec, int *type) {
    if constexpr (kV2<Rec>) {
        // Switching to the edge record comes first, so that its own sub-object data is what gets
        // searched.
        if ((*type & 0x10) && rec->lpEdge) rec = rec->lpEdge;
    }
    // The top bit alone does not make a sub-object: 0x8001 is plain kind 1. Without sub-object
    // data every type is cut to its low two bits, and 3 is refused.
    if ((*type & 0x7FFF) > 2 && rec->lpCtSubObjInfo) return SubObject(rec, type);
    *type &= 3;
    return *type < 3 ? rec : nullptr;
}

bool IsVersion2(const void *obj) {
    uint32_t version;
    std::memcpy(&version, obj, sizeof version);
    return version == CTPARAMEX2_VERSION;
}

// Runs `body` on the object as the record version its version word names.
template <class Body>
auto Dispatch(void *obj, Body &&body) {
    // A version word other than CTPARAMEX2_VERSION is taken as version 1. The body is compiled for
    // both record types and must return the same type from each.
    if (IsVersion2(obj)) return body(static_cast<CTPARAMEX2 *>(obj));
    return body(static_cast<CTPARAMEX *>(obj));
}

int KeepGrayRow(int keepGray) {
    // Only 1 selects the second row. Kernels use the result as an index into a pair of caches, so
    // other values must not get through.
    return keepGray == 1 ? 1 : 0;
}

template <class Rec>
uint8_t MonoByte(const Rec &rec, uint32_t rgb, int kind) {
    uint8_t k = rec.pfnGT_1Color(rgb);
    if (const uint8_t *gamma = rec.monoTonerSaveGamma[kind].lpMonoTonerSaveGamma) k = gamma[k];
    return k;
}

template <class Rec>
int RasterHq(Rec *rec, uint8_t *src, uint16_t *dst, int left, int middle, int right, int order,
             int keepGray, int type) {
    // This path serves colour only. The source must already point past the left skip, which the
    // callers see to.
    if (!rec || !IsColour(rec->ucp.mode)) return -1;
    // Negative counts act as zero. Raster has done this already, ct_1RasterExHQ and
    // ct_1RasterExHQ2 have not.
    left = std::max(left, 0);
    middle = std::max(middle, 0);
    right = std::max(right, 0);
    rec = Select(rec, &type);
    if (!rec || !rec->pfnCT_1Raster[type]) return -1;
    // Skipped pixels are written as zeros, four 16-bit values each: left 2, middle 5, right 1
    // gives 8 zeros, 20 converted values and 4 zeros. Nothing is written if the checks above fail.
    std::fill_n(dst, 4 * left, uint16_t{0});
    auto line = reinterpret_cast<typename Kernels<Rec>::OneLineHq>(rec->pfnCT_1Raster[type]);
    line(rec, src, dst + 4 * left, middle, order, KeepGrayRow(keepGray), type);
    std::fill_n(dst + 4 * (left + middle), 4 * right, uint16_t{0});
    return 0;
}

template <class Rec>
int Raster(Rec *rec, uint8_t *src, uint8_t *dst, int left, int middle, int right, int order,
           int keepGray, int type) {
    left = std::max(left, 0);
    middle = std::max(middle, 0);
    right = std::max(right, 0);
    // The source also covers the skipped pixels: left 10 moves on 30 bytes in order 0 and 40 in
    // order 1.
    src += static_cast<ptrdiff_t>(left) * (order == 1 ? 4 : 3);
    // The type is still unresolved here, as RasterHq runs Select itself. Selecting twice would
    // read a slot number as an object type.
    if (IsHighQuality(rec->ucp.mode)) {
        return RasterHq(rec, src, reinterpret_cast<uint16_t *>(dst), left, middle, right, order,
                        keepGray, type);
    }
    rec = Select(rec, &type);
    if (!rec) return -1;
    if (IsColour(rec->ucp.mode)) {
        if (!rec->pfnCT_1Raster[type]) return -1;
        std::fill_n(dst, 4 * left, uint8_t{0});
        rec->pfnCT_1Raster[type](rec, src, dst + 4 * left, middle, order, KeepGrayRow(keepGray),
                                 type);
        std::fill_n(dst + 4 * (left + middle), 4 * right, uint8_t{0});
        return 0;
    }
    // Monochrome output has one byte a pixel, so the counts are used unscaled.
    std::fill_n(dst, left, uint8_t{0});
    uint8_t *out = dst + left;
    rec->pfnGT_1Raster(rec, src, out, middle, order, KeepGrayRow(keepGray));
    if (const uint8_t *gamma = rec->monoTonerSaveGamma[type].lpMonoTonerSaveGamma) {
        for (int i = 0; i < middle; ++i) out[i] = gamma[out[i]];
    }
    std::fill_n(out + middle, right, uint8_t{0});
    return 0;
}

template <class Rec>
const CTSUBOBJDATA *FindRow(const Rec &rec, uint32_t type) {
    const CTSUBOBJINFO *info = rec.lpCtSubObjInfo;
    if (!info) return nullptr;
    for (uint32_t i = 0; i < info->wSubObjectCount; ++i)
        if (info->SubObjData[i].dwSubObjectType == type) return &info->SubObjData[i];
    return nullptr;
}

// Kinds that keep grey under each grey-out setting: bit 0 text, 1 graphics, 2 image.
uint32_t KeepGrayKinds(uint16_t grayout) {
    // Setting 7 gives 0b101, text and image but not graphics. Setting 3 and those above 9 keep no
    // grey.
    switch (grayout) {
        case 0:
        case 1:
        case 4: return 0b011;
        case 2: return 0b001;
        case 5: return 0b010;
        case 6: return 0b100;
        case 7: return 0b101;
        case 8: return 0b110;
        case 9: return 0b111;
        default: return 0;
    }
}

}  // namespace
}  // namespace zv::ctobj

using namespace zv::ctobj;

extern "C" {

CTPARAMEX *CT_startEx(LPUCparm lpucparm) {
    return Start<CTPARAMEX>(lpucparm);
}

CTPARAMEX2 *CT_startEx2(LPUCparmEx lpucparm) {
    return Start<CTPARAMEX2>(lpucparm);
}

CTPARAMEX *CT_startExExt(LPUCparm lpucparm, const char *lpcsz, uint16_t pdlID, char *pDataDir) {
    if (!lpucparm) return nullptr;
    // A local copy leaves the caller's printer ID as it was. The data directory is set before
    // ct_GetParamFromInfoFile runs, and a null one is not passed on. The record is returned
    // whatever that call yields.
    UCparm start = *lpucparm;
    start.dwPrinterID = GetPrnID(lpcsz, pdlID);
    if (pDataDir) zv::colour::SetDllDir(pDataDir);
    CTPARAMEX *rec = CT_startEx(&start);
    if (rec) ct_GetParamFromInfoFile(rec, lpcsz, pdlID);
    return rec;
}

CTPARAMEX2 *CT_startExExt2(LPUCparmEx lpucparm, const char *lpcsz, uint16_t pdlID, char *pDataDir) {
    if (!lpucparm) return nullptr;
    UCparmEx start = *lpucparm;
    start.dwPrinterID = GetPrnID(lpcsz, pdlID);
    if (pDataDir) zv::colour::SetDllDir(pDataDir);
    CTPARAMEX2 *rec = CT_startEx2(&start);
    if (rec) ct_GetParamFromInfoFile2(rec, lpcsz, pdlID);
    return rec;
}

int32_t CT_endExExt(void *obj) {
    if (!obj) return 0;
    // Module, edge and sub-object parts go first, while the record is whole; CT_endEx then frees
    // the rest. It reads the version word again, so EndExt must leave the record itself alive.
    Dispatch(obj, [](auto *rec) {
        EndExt(rec);
        return 0;
    });
    return CT_endEx(obj);
}

int32_t CT_endEx(void *obj) {
    if (!obj) return 0;
    Dispatch(obj, [](auto *rec) {
        End(rec);
        return 0;
    });
    return 1;
}

void ct_LoopInitEx(CTPARAMEX *lpctparamEx) {
    if (lpctparamEx) LoopInit(*lpctparamEx);
}

void ct_LoopInitEx2(CTPARAMEX2 *lpctparamEx2) {
    if (lpctparamEx2) LoopInit(*lpctparamEx2);
}

CTPARAMEX *SetSubObjParamCT(CTPARAMEX *lpctparamEx, int *iObjType) {
    // The object type is both input and output. Null comes back for missing arguments, no
    // sub-object data, or an unmatched type of kind 3.
    if (!lpctparamEx || !iObjType || !lpctparamEx->lpCtSubObjInfo) return nullptr;
    return SubObject(lpctparamEx, iObjType);
}

CTPARAMEX2 *SetSubObjParamCT2(CTPARAMEX2 *lpctparamEx2, int *iObjType) {
    if (!lpctparamEx2 || !iObjType || !lpctparamEx2->lpCtSubObjInfo) return nullptr;
    return SubObject(lpctparamEx2, iObjType);
}

uint32_t CT_1colorEx(void *obj, uint32_t dwColorSrc, int iKeepGray, int iObjType) {
    if (!obj) return 0xFFFFFFFF;
    return Dispatch(obj, [&](auto *rec) -> uint32_t {
        int type = iObjType;
        rec = Select(rec, &type);
        if (!rec) return 0xFFFFFFFF;
        if (!IsColour(rec->ucp.mode)) return MonoByte(*rec, dwColorSrc, type);
        // A high-quality object has no byte kernel in this slot.
        if (!rec->pfnCT_1Color[type]) return 0xFFFFFFFF;
        return rec->pfnCT_1Color[type](rec, dwColorSrc, KeepGrayRow(iKeepGray), type);
    });
}

int32_t CT_1colorEx2(void *obj, uint32_t dwR, uint32_t dwG, uint32_t dwB, uint32_t *lpdwK,
                     uint32_t *lpdwY, uint32_t *lpdwM, uint32_t *lpdwC, int iKeepGray,
                     int iObjType) {
    if (!obj) return 0;
    return Dispatch(obj, [&](auto *rec) -> int32_t {
        int type = iObjType;
        rec = Select(rec, &type);
        if (!rec) return 0;
        const int keep = KeepGrayRow(iKeepGray);
        // Red goes in the low byte for the byte and monochrome paths. The high-quality look-up
        // kernels take the values unpacked and cut them to 8 bits themselves.
        const uint32_t rgb = (dwR & 0xFF) | (dwG & 0xFF) << 8 | (dwB & 0xFF) << 16;
        const bool colour = IsColour(rec->ucp.mode);
        if (IsHighQuality(rec->ucp.mode)) {
            if (!colour || !lpdwK || !lpdwY || !lpdwM || !lpdwC) return 0;
            if (!rec->pfnCT_1ColorHQ[type]) return 0;
            return rec->pfnCT_1ColorHQ[type](rec, dwR, dwG, dwB, lpdwK, lpdwY, lpdwM, lpdwC, keep,
                                             type);
        }
        if (colour) {
            if (!lpdwK || !lpdwY || !lpdwM || !lpdwC || !rec->pfnCT_1Color[type]) return 0;
            // Cyan is the low byte, black the high one: 0x40302010 splits into C 0x10, M 0x20, Y
            // 0x30, K 0x40.
            const uint32_t cmyk = rec->pfnCT_1Color[type](rec, rgb, keep, type);
            *lpdwC = cmyk & 0xFF;
            *lpdwM = (cmyk >> 8) & 0xFF;
            *lpdwY = (cmyk >> 16) & 0xFF;
            *lpdwK = cmyk >> 24;
            return 1;
        }
        if (!lpdwK) return 0;
        *lpdwK = MonoByte(*rec, rgb, type);
        // Monochrome needs only the black pointer; the colour outputs may be null and are zeroed
        // if given.
        for (uint32_t *other : {lpdwY, lpdwM, lpdwC})
            if (other) *other = 0;
        return 1;
    });
}

int CT_1RasterEx(void *obj, uint8_t *lpSrc, uint8_t *lpDst, int iLeftskip, int iMiddlepixels,
                 int iRightskip, int iOrder, int iKeepGray, int iObjType) {
    if (!obj) return -1;
    return Dispatch(obj, [&](auto *rec) {
        // The source starts at the first pixel of the line, skipped ones included. Raster returns
        // 0 on success and -1 on failure, unlike CT_1colorEx2, where 0 is the failure.
        return Raster(rec, lpSrc, lpDst, iLeftskip, iMiddlepixels, iRightskip, iOrder, iKeepGray,
                      iObjType);
    });
}

int ct_1RasterExHQ(CTPARAMEX *lpctparamEx, uint8_t *lpSrc, uint16_t *lpDst, int iLeftskip,
                   int iMiddlepixels, int iRightskip, int iOrder, int iKeepGray, int iObjType) {
    // RasterHq expects a source already past the left skip, so it is moved here, with a negative
    // skip as 0; RasterHq clamps the count itself.
    return RasterHq(lpctparamEx,
                    lpSrc + static_cast<ptrdiff_t>(std::max(iLeftskip, 0)) * (iOrder == 1 ? 4 : 3),
                    lpDst, iLeftskip, iMiddlepixels, iRightskip, iOrder, iKeepGray, iObjType);
}

int ct_1RasterExHQ2(CTPARAMEX2 *lpctparamEx2, uint8_t *lpSrc, uint16_t *lpDst, int iLeftskip,
                    int iMiddlepixels, int iRightskip, int iOrder, int iKeepGray, int iObjType) {
    return RasterHq(lpctparamEx2,
                    lpSrc + static_cast<ptrdiff_t>(std::max(iLeftskip, 0)) * (iOrder == 1 ? 4 : 3),
                    lpDst, iLeftskip, iMiddlepixels, iRightskip, iOrder, iKeepGray, iObjType);
}

uint32_t CT_GrayToK1colorEx(void *obj, uint32_t dwGraySrc, int iObjType) {
    if (!obj) return 0xFFFFFFFF;
    return Dispatch(obj, [&](auto *rec) -> uint32_t {
        int type = iObjType;
        rec = Select(rec, &type);
        if (!rec || !rec->pfnGrayToK_1Color[type]) return 0xFFFFFFFF;
        return rec->pfnGrayToK_1Color[type](rec, dwGraySrc, type);
    });
}

int32_t CT_GrayToK1RasterEx(void *obj, uint8_t *lpSrc, void *lpDst, int iLeftskip,
                            int iMiddlepixels, int iRightskip, int iObjType) {
    if (!obj) return 0;
    return Dispatch(obj, [&](auto *rec) -> int32_t {
        int type = iObjType;
        rec = Select(rec, &type);
        if (!rec || !rec->pfnGrayToK_1Raster[type]) return 0;
        return rec->pfnGrayToK_1Raster[type](rec, lpSrc, lpDst, iLeftskip, iMiddlepixels,
                                             iRightskip, type);
    });
}

int32_t CT_GetSubObjThreshold(void *obj, uint16_t wSubObject, uint16_t wResolution,
                              uint16_t *lpwAdjective) {
    const CTSUBOBJDATA *row =
        obj ? Dispatch(obj, [&](auto *rec) { return FindRow(*rec, wSubObject); }) : nullptr;
    if (!row) {
        if (lpwAdjective) *lpwAdjective = 0;
        return 0;
    }
    // Any resolution but 300, 600 and 1200 reads the 2400 column.
    const uint32_t threshold = wResolution == 300    ? row->dwThreshold300
                               : wResolution == 600  ? row->dwThreshold600
                               : wResolution == 1200 ? row->dwThreshold1200
                                                     : row->dwThreshold2400;
    if (lpwAdjective) *lpwAdjective = static_cast<uint16_t>(threshold);
    return 1;
}

int32_t CT_GetKeepGray(void *lpCT, uint16_t wObjectType, uint16_t wGrayout, int32_t *lpbKeepGray) {
    if (!lpCT || !lpbKeepGray) return 0;
    uint32_t kind = wObjectType & 3u;
    // A plain kind is used as it is; a sub-object follows the kind its row refers to. With setting
    // 7, 0b101, a row referring to kind 2 gives 1 and one referring to kind 1 gives 0. A reference
    // above 2 gives 0, yet the call still returns 1.
    if ((wObjectType & 0x7FFF) > 2) {
        const CTSUBOBJDATA *row =
            Dispatch(lpCT, [&](auto *rec) { return FindRow(*rec, wObjectType); });
        if (!row) {
            *lpbKeepGray = 0;
            return 0;
        }
        kind = row->dwRefObjectType;
    }
    *lpbKeepGray = kind < 3 && (KeepGrayKinds(wGrayout) >> kind & 1u) ? 1 : 0;
    return 1;
}

int32_t IsAvailableMMX(void) {
    // Always 0, so Start stores 0 in bMMX for every record.
    return 0;
}

}  // extern "C"
