// The halftone object's side of the colour-module exchange: the module is named from the printer,
// loaded by bare name, asked for its halftone level and entry table, and its answers are installed
// into the kind, sub-object and edge records. Every failure leaves a working object on its
// built-in matrices and tables.
#include <cstring>
#include <string>

#include "colour/CMLIB32/htobj.h"
#include "colour/CMLIB32/prn_id.h"
#include "colour/common/colour_state.h"
#include "colourdata/cmi_module.h"

namespace {

using LevelInfoFn = CmiLong (*)(const char *, CmiWord, CmiDword, const char *);
using EntryPointFn = void *(*)(CmiDword, CmiLong);

constexpr CmiDword kHalftoneKind = 1;

// Room for the largest description a module may answer with.
union DescriptionBuffer {
    DITHERINFO v1;
    DITHERV2 v2;
    DITHERV3 v3;
    DITHERV4 v4;
    DITHERV5 v5;
    DITHERV6 v6;
};

HTparmExNT &Object(void *obj) {
    return *static_cast<HTparmExNT *>(obj);
}
HTparmEx &Head(void *record) {
    return *static_cast<HTparmEx *>(record);
}

bool Skipped(int16_t dither) {
    return (dither & (HT_DITHER_NONE | HT_DITHER_ED)) != 0;
}

// The getters a level offers; level 2 has no sub-objects or edges.
struct Getters {
    CmiDitherInfo dither = nullptr;
    CmiTbicTable tbic = nullptr;
    CmiSubObjectCount subCount = nullptr;
    CmiSubObjectData subData = nullptr;
    CmiEdgeFlag edgeFlag = nullptr;
    CmiDitherInfo edgeDither = nullptr;
};

// One query: the module's work handle, the printer, and the result of the last call that counts.
struct Query {
    HTparmExNT &obj;
    const char *printer;
    CmiWord pdlID;
    BOOL result = 0;

    void *AskDither(CmiDitherInfo getter, void *record, DescriptionBuffer &buffer) {
        const UCparm &u = Head(record).ucp;
        std::memset(&buffer, 0, sizeof buffer);
        void *answer = getter(&obj.lpCMIwork, printer, pdlID, &buffer, u.mode, u.dither,
                              u.iPaperSize, u.iOrientation);
        result = answer != nullptr;
        return answer;
    }

    // A matrix record takes the module's description; false when the module answered and the
    // record refused it.
    bool InstallDither(CmiDitherInfo getter, void *record) {
        DescriptionBuffer buffer;
        void *answer = AskDither(getter, record, buffer);
        if (answer == nullptr) return true;
        result = ht_SetDitherInfo(&Head(record), answer);
        return result != 0;
    }

    // A TBIC record is prepared and its conversion table comes from the module, or the default.
    void FillTbic(CmiTbicTable getter, void *record) {
        ht_s(record);
        auto &r = *static_cast<HTparmTBIC *>(record);
        // Without a table (its allocation failed) there is nothing to hand the module.
        if (r.lpTBIC_gamma == nullptr) return;
        result = getter(&obj.lpCMIwork, printer, pdlID, r.ucp.mode, r.ucp.dither, r.lpTBIC_gamma);
        if (!result) std::memcpy(r.lpTBIC_gamma, TBIC_Convert_Data_Default, 1024);
    }

    void KindRecords(const Getters &g) {
        for (void *record : obj.lpHT) {
            const int16_t dither = Head(record).ucp.dither;
            if (Skipped(dither)) continue;
            if (dither & HT_DITHER_TBIC) {
                if (g.tbic != nullptr) FillTbic(g.tbic, record);
            } else if (g.dither != nullptr) {
                InstallDither(g.dither, record);
            }
        }
    }

    // A sub-object table of rows 1 to 3 as the module answers them, each with a record made
    // from the reference record's settings when its initialize type asks for one.
    HTSUBOBJINFO *SubObjects(const Getters &g, void *const references[3],
                             CmiDitherInfo matrixSource) {
        if (g.subCount == nullptr || g.subData == nullptr) return nullptr;
        const CmiLong count = g.subCount(&obj.lpCMIwork, printer, pdlID);
        result = count > 0;
        // Only rows 1 to 3 can be filled; a larger count would only size a useless table.
        if (count <= 0 || count > HT_MAX_SUBOBJECTS) return nullptr;
        const std::size_t bytes = sizeof(HTSUBOBJINFO) + std::size_t(count) * sizeof(HTSUBOBJDATA);
        auto *table = static_cast<HTSUBOBJINFO *>(zrwclGlobalAlloc(0x40, bytes));
        if (table == nullptr) return nullptr;
        table->wSubObjectCount = uint16_t(count);
        table->lpData = reinterpret_cast<HTSUBOBJDATA *>(table + 1);
        CmiLong filled = 0;
        for (CmiDword index = 1; index <= 3 && filled < count; ++index) {
            HTSUBOBJDATA &row = table->lpData[filled];
            result =
                g.subData(&obj.lpCMIwork, printer, pdlID, index, &row.dwSubObjectType,
                          &row.dwSubObjectInitializeType, &row.dwRefObjectType, &row.dwThreshold300,
                          &row.dwThreshold600, &row.dwThreshold1200, &row.dwThreshold2400);
            if (!result) {
                row = HTSUBOBJDATA{};
                continue;
            }
            ++filled;
            if (row.dwSubObjectInitializeType == 1) MakeSubRecord(row, references, matrixSource);
        }
        return table;
    }

    void MakeSubRecord(HTSUBOBJDATA &row, void *const references[3], CmiDitherInfo matrixSource) {
        // Only three reference records exist.
        void *reference = row.dwRefObjectType < 3 ? references[row.dwRefObjectType] : nullptr;
        if (reference == nullptr) {
            row.dwSubObjectType = 0;
            return;
        }
        // The record takes the form its settings ask for, so preparing it never writes past it.
        UCparm ucp = Head(reference).ucp;
        void *record = HT_start(&ucp);
        if (record == nullptr) {
            row.dwSubObjectType = 0;
            return;
        }
        const int16_t dither = Head(record).ucp.dither;
        if (!Skipped(dither)) {
            if (dither & HT_DITHER_TBIC) {
                // The TBIC getter of the level is the one the kind records used.
                if (tbic != nullptr) FillTbic(tbic, record);
            } else if (matrixSource == nullptr || !InstallDither(matrixSource, record)) {
                HT_end(record);
                row.dwSubObjectType = 0;
                return;
            }
        }
        row.lpHTSub = record;
    }

    CmiTbicTable tbic = nullptr;
};

BOOL Level2or3(void *obj, const char *lpcsz, uint16_t pdlID, CmiSetup setup, CmiRelease release,
               const Getters &g, bool level3, CmiFreeCMDF freeCMDF) {
    HTparmExNT &o = Object(obj);
    if (setup == nullptr) return 0;
    const std::string folder = zv::colour::DllDir();
    setup(&o.lpCMIwork, lpcsz, folder.c_str());
    if (o.lpCMIwork == nullptr) return 0;
    o.lpfnRelease = release;
    Query q{o, lpcsz, pdlID};
    q.tbic = g.tbic;
    q.KindRecords(g);
    if (level3) {
        o.lpHtSubObjInfo = q.SubObjects(g, o.lpHT, g.dither);
        if (g.edgeDither != nullptr && g.edgeFlag != nullptr &&
            (q.result = g.edgeFlag(&o.lpCMIwork, lpcsz, pdlID)) != 0) {
            for (int k = 0; k < 3; ++k) {
                auto *edge = static_cast<LPHTparmEx>(zrwclGlobalAlloc(0x40, sizeof(HTparmEx)));
                if (edge == nullptr) continue;
                edge->ucp = Head(o.lpHT[k]).ucp;
                edge->info.dwInBitCount = (edge->ucp.mode & HT_MODE_HQ) ? 10 : 8;
                o.lpHTEdge[k] = edge;
                q.InstallDither(g.edgeDither, edge);
            }
            void *edges[3] = {o.lpHTEdge[0], o.lpHTEdge[1], o.lpHTEdge[2]};
            o.lpHtSubObjInfoEdge = q.SubObjects(g, edges, g.edgeDither);
        }
        if (freeCMDF != nullptr) freeCMDF(&o.lpCMIwork);
    } else {
        // A level-2 module is released as soon as it has answered.
        if (release != nullptr) release(&o.lpCMIwork);
        o.lpfnRelease = nullptr;
    }
    return q.result;
}

}  // namespace

extern "C" {

BOOL ht_GetExternalParamL1(void *obj, const char *lpcsz, uint16_t pdlID, void *table) {
    const auto &t = *static_cast<const HT_LEVEL_1 *>(table);
    if (t.lpfnHTGetMonoDitherInfo == nullptr) return 0;
    HTparmExNT &o = Object(obj);
    BOOL result = 0;
    for (void *record : o.lpHT) {
        HTparmEx &r = Head(record);
        // Diffusion, TBIC and no-screening records have no matrix to take the answer.
        if (r.ucp.dither & (HT_DITHER_ED | HT_DITHER_TBIC | HT_DITHER_NONE)) continue;
        uint32_t side = 0, angle = 0;
        void *matrix = nullptr;
        if (!t.lpfnHTGetMonoDitherInfo(&o.lpCMIwork, lpcsz, pdlID, r.ucp.dither, r.ucp.iPaperSize,
                                       r.ucp.iOrientation, &side, &angle, &matrix))
            continue;
        const uint32_t depth = (r.ucp.dither & HT_DITHER_4BIT)   ? 4
                               : (r.ucp.dither & HT_DITHER_2BIT) ? 2
                                                                 : 1;
        DITHERINFO d{1, 1, side, side, depth, angle, matrix};
        result = ht_SetDitherInfo(&r, &d);
    }
    return result;
}

BOOL ht_GetExternalParamL2(void *obj, const char *lpcsz, uint16_t pdlID, void *table) {
    const auto &t = *static_cast<const HT_LEVEL_2 *>(table);
    Getters g;
    g.dither = t.lpfnHTGetDitherInfo;
    g.tbic = t.lpfnHTGetTbicTable;
    return Level2or3(obj, lpcsz, pdlID, t.Setup, t.Release, g, false, nullptr);
}

BOOL ht_GetExternalParamL3(void *obj, const char *lpcsz, uint16_t pdlID, void *table) {
    const auto &t = *static_cast<const HT_LEVEL_3 *>(table);
    Getters g;
    g.dither = t.lpfnHTGetDitherInfoL3;
    g.tbic = t.lpfnHTGetTbicTableL3;
    g.subCount = t.lpfnHTL3GetSubObjectCount;
    g.subData = t.lpfnHTL3GetSubObjectData;
    g.edgeFlag = t.lpfnHTL3GetEdgeFlag;
    g.edgeDither = t.lpfnHTGetEdgeDitherInfoL3;
    return Level2or3(obj, lpcsz, pdlID, t.Setup, t.Release, g, true, t.FreeCMDF);
}

BOOL ht_GetExternalParam(void *obj, const char *lpcsz, uint16_t pdlID) {
    HTparmExNT &o = Object(obj);
    auto levelInfo =
        reinterpret_cast<LevelInfoFn>(zrWclGetProcAddress(o.hInfoDLL, "CMI_GetLevelInfo"));
    if (levelInfo == nullptr) return 0;
    const std::string folder = zv::colour::DllDir();
    const CmiLong level = levelInfo(lpcsz, pdlID, kHalftoneKind, folder.c_str());
    if (level <= 0) return 0;
    auto entryPoint =
        reinterpret_cast<EntryPointFn>(zrWclGetProcAddress(o.hInfoDLL, "CMI_GetEntryPoint"));
    if (entryPoint == nullptr) return 0;
    void *table = entryPoint(kHalftoneKind, level);
    if (table == nullptr) return 0;
    switch (level) {
        case 1: return ht_GetExternalParamL1(obj, lpcsz, pdlID, table);
        case 2: return ht_GetExternalParamL2(obj, lpcsz, pdlID, table);
        case 3: return ht_GetExternalParamL3(obj, lpcsz, pdlID, table);
        default: return 0;
    }
}

BOOL ht_GetParamFromInfoFile(void *obj, const char *lpcsz, uint16_t pdlID) {
    if (obj == nullptr) return 0;
    char name[1024] = {};
    if (GetInfoFileName(lpcsz, pdlID, name) == nullptr) return 0;
    HTparmExNT &o = Object(obj);
    // The module stays loaded for the object's life; the end unloads it.
    o.hInfoDLL = zrWclLoadLibrary(name);
    if (o.hInfoDLL == nullptr) return 0;
    return ht_GetExternalParam(obj, lpcsz, pdlID);
}

}  // extern "C"
