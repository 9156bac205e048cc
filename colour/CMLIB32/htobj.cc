// The halftone object: its records, their preparation, the choice of record and line function
// for an object type, and the ends. The line function of every kind and sub-object is chosen once
// per geometry, so a line only dispatches.
#include "colour/CMLIB32/htobj.h"

#include <cstring>

#include "colour/CMLIB32/prn_id.h"
#include "colour/common/colour_state.h"

namespace {

// Keeps the halftone records of an object and sends raster lines to the screener that fits them.
// HT_startEx allocates the records, and the first HT_LoopInit on a record prepares its buffers or
// matrix. HT_FuncInit then stores geometry and line functions, HT_1RasterEx draws with what was
// stored, and HT_endEx releases everything. Choose maps an object type to its record for
// preparation, drawing and matrix changes alike, so these steps agree. The dither bits decide a
// record's form at allocation, preparation and release, so they must name the same form for the
// record's whole life.
enum class Form { kMatrix, kDiffusion, kTbic };

// Every record form begins with setFlag, ucp and info, so the head is read as a matrix record.
HTparmEx &Head(void *record) {
    return *static_cast<HTparmEx *>(record);
}

// Diffusion is tested first, so a record with both bits set counts as diffusion here and in
// LineFunction. Size, start and end all follow from this answer.
Form FormOf(int16_t dither) {
    if (dither & HT_DITHER_ED) return Form::kDiffusion;
    if (dither & HT_DITHER_TBIC) return Form::kTbic;
    return Form::kMatrix;
}

std::size_t SizeOf(Form form) {
    switch (form) {
        case Form::kDiffusion: return sizeof(HTparmED);
        case Form::kTbic: return sizeof(HTparmTBIC);
        case Form::kMatrix: return sizeof(HTparmEx);
    }
    return sizeof(HTparmEx);
}

void ScreenDiffusion(void *r, void *src, uint8_t *dst, int color, int v) {
    ht1R_1bit_ED(static_cast<LPHTparmED>(r), static_cast<uint8_t *>(src), dst, color, v);
}
void ScreenTbic(void *r, void *src, uint8_t *dst, int color, int v) {
    ht1R_1bit_TBIC(static_cast<LPHTparmTBIC>(r), static_cast<uint8_t *>(src), dst, color, v);
}

// The line function a prepared record's settings ask for; null when there is none.
HTFUNC LineFunction(const HTparmEx &r) {
    // The tests run in order of precedence: no dithering beats everything, and on the high-quality
    // side 4 bit beats 2 bit, with 1 bit as the remainder.
    const int16_t dither = r.ucp.dither;
    if (r.ucp.mode & HT_MODE_HQ) {
        if (dither & HT_DITHER_NONE) return ht1R_NoDitherHQ;
        if (dither & HT_DITHER_4BIT) return ht1R_4bitExHQ;
        if (dither & HT_DITHER_2BIT) return ht1R_2bitExHQ;
        return ht1R_1bitExHQ;
    }
    if (dither & HT_DITHER_NONE) return ht1R_NoDither;
    // Diffusion and TBIC screen to 1 bit only, so a multi-bit depth combined with either gives
    // null, and HT_1RasterEx then draws nothing for that record.
    const bool multiBit = dither & (HT_DITHER_4BIT | HT_DITHER_2BIT);
    if (dither & HT_DITHER_ED) return multiBit ? nullptr : ScreenDiffusion;
    if (dither & HT_DITHER_TBIC) return multiBit ? nullptr : ScreenTbic;
    if (dither & HT_DITHER_4BIT) return ht1R_4bitEx;
    // Read only after the diffusion and TBIC cases have returned, because the side means something
    // only for a matrix record. Sides other than 8 and 16 use the general functions.
    const int side = r.info.nMatrixSize;
    if (dither & HT_DITHER_2BIT) return side == 16 ? ht1R_2bit_16x16 : ht1R_2bitEx;
    if (side == 8) return ht1R_1bit_8x8;
    if (side == 16) return ht1R_1bit_16x16;
    return ht1R_1bitEx;
}

// Which table and records an object type is chosen among.
struct Set {
    void *const *kinds;
    HTFUNCEX *funcs;  // null for the edge records, which get no line function
    HTSUBOBJINFO *table;
};

Set KindSet(HTparmExNT &obj, bool edge) {
    if (edge)
        return {reinterpret_cast<void *const *>(obj.lpHTEdge), nullptr, obj.lpHtSubObjInfoEdge};
    return {obj.lpHT, obj.htfuncex, obj.lpHtSubObjInfo};
}

// Picks the threshold column by the resolution bits in the text record's dither. With neither bit
// set, a colour record uses the 600 column and a monochrome one the 300 column.
uint32_t ThresholdFor(const HTSUBOBJDATA &row, const HTparmEx *text) {
    switch (text->ucp.dither & 0x06) {
        case 0x02: return row.dwThreshold600;
        case 0x04: return row.dwThreshold1200;
        case 0x06: return row.dwThreshold2400;
        default: return (text->ucp.mode & HT_MODE_COLOUR) ? row.dwThreshold600 : row.dwThreshold300;
    }
}

// The sub-object row an object type names, or null. Rows switched off (type 0) never match.
HTSUBOBJDATA *SubObjectRow(const Set &set, uint32_t type, bool edge) {
    HTSUBOBJINFO &table = *set.table;
    if (type & HT_OBJ_EXPLICIT) {
        // Edge lookups ignore bits 4 to 7 of the type, so a low byte of 0x35 is sought as 0x05.
        // The row's own type is compared unmasked.
        const uint32_t wanted = edge ? (type & 0xFF0F) : type;
        for (uint16_t i = 0; i < table.wSubObjectCount; ++i) {
            HTSUBOBJDATA &row = table.lpData[i];
            if (row.dwSubObjectType != 0 && row.dwSubObjectType == wanted) return &row;
        }
        return nullptr;
    }
    // Record 0 supplies the resolution for the comparison whatever kind is asked for. Without it
    // no threshold can be picked, so no row matches.
    const auto *text = static_cast<const HTparmEx *>(set.kinds[0]);
    if (text == nullptr) return nullptr;
    // Bits 8 to 14 carry the adjective, 0 to 127, and the low two bits the kind, so type 0x1E01
    // means kind 1 with adjective 30.
    const uint32_t adjective = (type >> 8) & 0x7F;
    HTSUBOBJDATA *best = nullptr;
    uint32_t bestThreshold = 0;
    for (uint16_t i = 0; i < table.wSubObjectCount; ++i) {
        HTSUBOBJDATA &row = table.lpData[i];
        if (row.dwSubObjectType == 0 || (row.dwSubObjectType & 3) != (type & 3)) continue;
        const uint32_t threshold = ThresholdFor(row, text);
        // The lowest threshold strictly above the adjective wins, and the earlier row wins a tie.
        // With thresholds 20, 40 and 80, adjective 30 takes the 40 row, adjective 40 takes the 80
        // row, and adjective 90 finds none.
        if (threshold > adjective && (best == nullptr || threshold < bestThreshold)) {
            best = &row;
            bestThreshold = threshold;
        }
    }
    return best;
}

// The record an object type uses and where its line function is kept. A kind of 3 names no
// record: the object has three.
struct Choice {
    void *record = nullptr;
    HTFUNCEX *funcs = nullptr;
};

Choice Choose(HTparmExNT &obj, int iObjType, bool edge = false) {
    const Set set = KindSet(obj, edge);
    const uint32_t type = uint32_t(iObjType) & 0xFFFF;
    // Plain kinds 0 to 2 skip the table, and so do the same values with only bit 15 added, such as
    // 0x8001. A row that has no record of its own also falls through to the kind's record below.
    if (type > 2 && set.table != nullptr && (type & 0x7FFF) > 2) {
        if (HTSUBOBJDATA *row = SubObjectRow(set, type, edge); row && row->lpHTSub) {
            return {row->lpHTSub, &row->htfuncexsub};
        }
    }
    const uint32_t kind = type & 3;
    if (kind == 3) return {};
    return {set.kinds[kind], set.funcs != nullptr ? &set.funcs[kind] : nullptr};
}

HTparmExNT *Object(void *obj) {
    return static_cast<HTparmExNT *>(obj);
}

// The rows' records are ended before the table that points to them is freed. The reference
// parameter lets the owner's pointer be cleared too, so a second call does nothing.
void FreeTable(HTSUBOBJINFO *&table) {
    if (table == nullptr) return;
    for (uint16_t i = 0; i < table->wSubObjectCount; ++i) HT_end(table->lpData[i].lpHTSub);
    zrwclGlobalFree(table);
    table = nullptr;
}

// After a new matrix, every stored line function of the record follows its new form: a function
// chosen for the old depth or side would read past the new matrix.
void RefreshLineFunctions(HTparmExNT &obj, void *record) {
    const auto refresh = [&](HTFUNCEX &f) {
        // Entries without a function are left alone; they get one from HT_FuncInit together with
        // the geometry.
        if (f.lpht == record && f.lpfnht1R != nullptr) f.lpfnht1R = LineFunction(Head(record));
    };
    for (HTFUNCEX &f : obj.htfuncex) refresh(f);
    if (obj.lpHtSubObjInfo != nullptr) {
        for (uint16_t i = 0; i < obj.lpHtSubObjInfo->wSubObjectCount; ++i)
            refresh(obj.lpHtSubObjInfo->lpData[i].htfuncexsub);
    }
}

}  // namespace

extern "C" {

void ht_s(void *lpHT) {
    if (lpHT == nullptr) return;
    HTparmEx &head = Head(lpHT);
    // Marks the record prepared so that HT_LoopInit comes here once. Another run on a TBIC record
    // would store new buffers over the old pointers without freeing them.
    head.setFlag = 1;
    switch (FormOf(head.ucp.dither)) {
        case Form::kDiffusion:
            ED_start(static_cast<LPHTparmED>(lpHT));
            HT_ClrErrBuf(lpHT);
            break;
        case Form::kTbic:
            TBIC_start(static_cast<LPHTparmTBIC>(lpHT));
            HT_ClrErrBuf(lpHT);
            break;
        case Form::kMatrix: ht_SetDefaultDither(&head); break;
    }
}

void *HT_start(LPUCparm lpucparm) {
    if (lpucparm == nullptr) return nullptr;
    UCparm ucp = *lpucparm;
    // The high-quality screeners have no diffusion or TBIC form and read a matrix: such a record
    // is a matrix record, and its settings say so to everything that tells forms by them.
    if ((ucp.mode & HT_MODE_HQ) && (ucp.dither & (HT_DITHER_ED | HT_DITHER_TBIC)))
        ucp.dither = int16_t(ucp.dither & ~(HT_DITHER_ED | HT_DITHER_TBIC));
    // The size must come from the adjusted local settings, not the caller's: they are what the
    // record stores, and HT_end later reads its form from there.
    void *record = zrwclGlobalAlloc(0x40, SizeOf(FormOf(ucp.dither)));
    if (record == nullptr) return nullptr;
    HTparmEx &head = Head(record);
    head.ucp = ucp;
    // Zero postpones the buffers or matrix to the first HT_LoopInit, so an unused record costs
    // only its own block.
    head.setFlag = 0;
    head.info.nMatrixSize = 0;
    head.info.dwInBitCount = (ucp.mode & HT_MODE_HQ) ? 10 : 8;
    return record;
}

void HT_end(void *lpHT) {
    if (lpHT == nullptr) return;
    switch (FormOf(Head(lpHT).ucp.dither)) {
        case Form::kDiffusion: ED_end(static_cast<LPHTparmED>(lpHT)); break;
        case Form::kTbic: TBIC_end(static_cast<LPHTparmTBIC>(lpHT)); break;
        case Form::kMatrix: HT_FreeMatrix(&Head(lpHT)); break;
    }
    zrwclGlobalFree(lpHT);
}

void *HT_startEx(LPUCparm lpucparm) {
    if (lpucparm == nullptr) return nullptr;
    auto *obj = static_cast<HTparmExNT *>(zrwclGlobalAlloc(0x40, sizeof(HTparmExNT)));
    if (obj == nullptr) return nullptr;
    obj->hh = lpucparm->hh;
    for (int k = 0; k < 3; ++k) {
        UCparm kind = *lpucparm;
        // Each kind takes its dither from ditherEx; the caller's plain dither field has no effect
        // here.
        kind.dither = lpucparm->ditherEx[k];
        obj->lpHT[k] = HT_start(&kind);
        if (obj->lpHT[k] == nullptr) {
            // Only the records before k exist at this point: a failure at k = 2 ends records 0 and
            // 1, then frees the object.
            for (int j = 0; j < k; ++j) HT_end(obj->lpHT[j]);
            zrwclGlobalFree(obj);
            return nullptr;
        }
    }
    return obj;
}

void *HT_startExExt(LPUCparm lpucparm, const char *lpcsz, uint16_t pdlID, char *pDataDir) {
    if (lpucparm == nullptr) return nullptr;
    UCparm ucp = *lpucparm;
    ucp.dwPrinterID = GetPrnID(lpcsz, pdlID);
    // A folder that does not fit is refused and the previous one stays.
    zv::colour::SetDllDir(pDataDir);
    void *obj = HT_startEx(&ucp);
    // The outcome is not checked, so the caller receives the object whether or not parameters were
    // found.
    if (obj != nullptr) ht_GetParamFromInfoFile(obj, lpcsz, pdlID);
    return obj;
}

void HT_endEx(void *p) {
    HTparmExNT *obj = Object(p);
    if (obj == nullptr) return;
    // The release callback must run before the library is unloaded, since a callback living in
    // that library could no longer be called afterwards.
    if (obj->lpfnRelease != nullptr) {
        obj->lpfnRelease(&obj->lpCMIwork);
        obj->lpfnRelease = nullptr;
    }
    if (obj->hInfoDLL != nullptr) {
        zrWclFreeLibrary(obj->hInfoDLL);
        obj->hInfoDLL = nullptr;
    }
    for (void *&record : obj->lpHT) {
        HT_end(record);
        record = nullptr;
    }
    FreeTable(obj->lpHtSubObjInfo);
    // Edge records are matrix records whatever their copied settings say.
    for (LPHTparmEx &edge : obj->lpHTEdge) {
        if (edge == nullptr) continue;
        HT_FreeMatrix(edge);
        zrwclGlobalFree(edge);
        edge = nullptr;
    }
    FreeTable(obj->lpHtSubObjInfoEdge);
    zrwclGlobalFree(obj);
}

void HT_endExExt(void *obj) {
    HT_endEx(obj);
}

HTFUNC HT_LoopInit(void *lpHT, int hposition, int leftwhite, int srcpixels, int rightwhite,
                   uint8_t *palp) {
    if (lpHT == nullptr) return nullptr;
    HTparmEx &head = Head(lpHT);
    // Preparation has to precede LineFunction, which reads the matrix side, and HT_start leaves
    // that at 0.
    if (!head.setFlag) ht_s(lpHT);
    head.info.hposition = hposition;
    head.info.leftwhite = leftwhite;
    head.info.srcpixels = srcpixels;
    head.info.rightwhite = rightwhite;
    // Only the pointer is kept, so the caller's data must stay valid while lines are drawn.
    head.info.palp = palp;
    return LineFunction(head);
}

HTFUNCEX HT_LoopInitEx(void *p, int hposition, int leftwhite, int srcpixels, int rightwhite,
                       uint8_t *palp, int iObjType) {
    HTFUNCEX out{};
    HTparmExNT *obj = Object(p);
    if (obj == nullptr) return out;
    out.lpht = Choose(*obj, iObjType).record;
    // A type that names no record passes null on, and HT_LoopInit answers null, so both fields
    // come back empty.
    out.lpfnht1R = HT_LoopInit(out.lpht, hposition, leftwhite, srcpixels, rightwhite, palp);
    return out;
}

void HT_FuncInit(void *p, int hposition, int leftwhite, int srcpixels, int rightwhite,
                 uint8_t *palp) {
    HTparmExNT *obj = Object(p);
    if (obj == nullptr) return;
    for (int k = 0; k < 3; ++k)
        obj->htfuncex[k] = HT_LoopInitEx(obj, hposition, leftwhite, srcpixels, rightwhite, palp, k);
    if (obj->lpHtSubObjInfo == nullptr) return;
    for (uint16_t i = 0; i < obj->lpHtSubObjInfo->wSubObjectCount; ++i) {
        HTSUBOBJDATA &row = obj->lpHtSubObjInfo->lpData[i];
        // The row's own type goes through Choose again. A switched-off row has type 0 and so
        // receives the kind 0 record, but SubObjectRow never selects that row for drawing.
        row.htfuncexsub = HT_LoopInitEx(obj, hposition, leftwhite, srcpixels, rightwhite, palp,
                                        int(row.dwSubObjectType));
    }
}

void HT_1RasterEx(void *p, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition, int iObjType) {
    HTparmExNT *obj = Object(p);
    if (obj == nullptr) return;
    const Choice choice = Choose(*obj, iObjType);
    // Lines are dropped silently when the type has no prepared function, so HT_FuncInit must come
    // before the first line.
    if (choice.funcs == nullptr || choice.funcs->lpfnht1R == nullptr) return;
    choice.funcs->lpfnht1R(choice.funcs->lpht, lpSrc, lpDst, iColor, iVposition);
}

BOOL HT_SetMatrixEx(void *p, void *lpDitherInfo, int iObjType) {
    HTparmExNT *obj = Object(p);
    if (obj == nullptr) return 0;
    void *record = Choose(*obj, iObjType).record;
    // A diffusion or TBIC record has no matrix fields: its error-line state lies there.
    if (record == nullptr || FormOf(Head(record).ucp.dither) != Form::kMatrix) return 0;
    if (!ht_SetDitherInfo(&Head(record), lpDitherInfo)) return 0;
    // A 1-bit record going from side 8 to side 16, for example, must switch from ht1R_1bit_8x8 to
    // ht1R_1bit_16x16 before the next line.
    RefreshLineFunctions(*obj, record);
    return 1;
}

int32_t HT_GetMatrixEx2(void *p, void *lpMatrixInfo, int32_t iAngle, int32_t iInfoType,
                        int32_t iObjType) {
    HTparmExNT *obj = Object(p);
    if (obj == nullptr) return -1;
    void *record = Choose(*obj, iObjType, (iObjType & HT_OBJ_EDGE) != 0).record;
    if (record == nullptr) return -1;
    return HT_GetMatrix2(record, lpMatrixInfo, iAngle, iInfoType);
}

int HT_GetMatrixEx(void *p, uint8_t *lpDither, int iKYMC4bit, int iObjType) {
    HTparmExNT *obj = Object(p);
    // Just the low two bits count, so a sub-object type reads its kind's base record here, while
    // HT_GetMatrixEx2 finds the sub-object's own.
    const int kind = iObjType & 3;
    if (obj == nullptr || kind == 3) return -1;
    return HT_GetMatrix(obj->lpHT[kind], lpDither, iKYMC4bit);
}

BOOL HT_GetSubObjThreshold(void *p, uint16_t wSubObject, uint16_t wResolution,
                           uint16_t *lpwAdjective) {
    HTparmExNT *obj = Object(p);
    const HTSUBOBJINFO *table = obj != nullptr ? obj->lpHtSubObjInfo : nullptr;
    for (uint16_t i = 0; table != nullptr && i < table->wSubObjectCount; ++i) {
        const HTSUBOBJDATA &row = table->lpData[i];
        if (row.dwSubObjectType != wSubObject) continue;
        // A resolution other than 300, 600 or 1200 is answered from the 2400 column.
        const uint32_t threshold = wResolution == 300    ? row.dwThreshold300
                                   : wResolution == 600  ? row.dwThreshold600
                                   : wResolution == 1200 ? row.dwThreshold1200
                                                         : row.dwThreshold2400;
        if (lpwAdjective != nullptr) *lpwAdjective = uint16_t(threshold);
        return 1;
    }
    // With no matching row the adjective is set to 0, so the return value is what tells a missing
    // row from a threshold of 0.
    if (lpwAdjective != nullptr) *lpwAdjective = 0;
    return 0;
}

}  // extern "C"
