// Level questions, entry tables and the lifecycle every level shares. The module keeps no state
// between calls: the tables are constant and whatever an engine creates lives in its work record.
#include <cstring>
#include <type_traits>

#include "colour/ZvXPKE/cmdf_reader.h"
#include "colour/portability/wcl.h"
#include "colourdata/cmi_module.h"
#include "colourdata/cms_getters.h"
#include "colourdata/ht_params.h"

namespace {

// One row of built-in levels, one level for each question kind. A row with a null printerName ends
// the table, and its levels are the answer for printers not listed.
struct LevelRow {
    const char *printerName;
    CmiLong ht, ct, cms;
};
// This family lists no printer here: every level comes from the colour data file.
constexpr LevelRow kLevelInfo[] = {{nullptr, 0, 0, 0}};

// An unknown kind answers 0, the same value a row gives for a kind without a level.
CmiLong LevelOfKind(const LevelRow &row, CmiDword kind) {
    switch (kind) {
        case kCmiHalftone: return row.ht;
        case kCmiColourTable: return row.ct;
        case kCmiMatching: return row.cms;
        default: return 0;
    }
}

// Loads the file chosen for the printer, or returns null. The caller owns the image and gives it
// back through ke_CMDFIF_Free.
void *LoadPrinterFile(const char *printerName, const char *dataFolder) {
    char path[kCmiPathSize] = {};
    // The name arguments of the file choice are not const for historical callers; it only reads.
    GetCMDFFileName(const_cast<char *>(printerName), dataFolder, path);
    // The path stays empty when the printer name or folder is null, or when the joined path is too
    // long. A non-empty path is no proof that the file exists, because GetCMDFName leaves its last
    // candidate in the buffer.
    if (path[0] == '\0') return nullptr;
    return ke_CMDFIF_LoadFile(path);
}

// True for records with a bFreeCMDF member. CmiWorkImage and CmiWorkCMS5 have none, so Setup skips
// the flag for them.
template <typename Work>
constexpr bool kHasFreeFlag = requires(Work w) {
    w.bFreeCMDF;
};

// Frees the blocks the getters stored in the record. Each branch is compiled just for records that
// have the named member; for CmiWorkImage, CmiWorkHT3 and CmiWorkCMS5 the function does nothing.
template <typename Work>
void FreeOwnedBlocks(Work &work) {
    if constexpr (requires { work.lpBuffers; }) {
        for (auto &row : work.lpBuffers)
            for (void *&block : row) block = zrwclGlobalFree(block);
    }
    if constexpr (requires { work.lpTables; }) {
        for (auto &row : work.lpTables)
            for (void *&block : row) block = zrwclGlobalFree(block);
    }
    if constexpr (requires { work.lpCurves; }) {
        for (auto &row : work.lpCurves)
            for (void *&block : row) block = zrwclGlobalFree(block);
    }
}

// The record is handed out even when no file loads: the engines test the work pointer, and every
// getter on a record without an image finds no data.
template <typename Work>
CmiBool Setup(void **work, const char *printerName, const char *dataFolder) {
    if (work == nullptr) return 0;
    // The record is raw heap memory cast to Work: no constructor or destructor runs, so the type
    // must not need one.
    static_assert(std::is_trivially_copyable_v<Work>);
    // Setup writes the image and the flag but not the block slots, which Release frees later, so
    // the memory has to arrive zero-filled.
    auto *record = static_cast<Work *>(zrwclGlobalAlloc(0, sizeof(Work)));
    *work = record;
    if (record == nullptr) return 0;
    // 1 lets FreeCMDF drop the image early. The matching getters set it to 0 when they return a
    // pointer that is not a copy held by the record.
    if constexpr (kHasFreeFlag<Work>) record->bFreeCMDF = 1;
    record->lpCMDF = LoadPrinterFile(printerName, dataFolder);
    // After a 0 answer the caller must still call Release if *work is not null.
    return record->lpCMDF != nullptr ? 1 : 0;
}

// Ends the record's life whatever bFreeCMDF says, so pointers into the image and the copies held
// by the record end here too. Clearing *work turns a second call into a no-op.
template <typename Work>
void Release(void **work) {
    if (work == nullptr || *work == nullptr) return;
    auto *record = static_cast<Work *>(*work);
    ke_CMDFIF_Free(record->lpCMDF);
    // The block pointers are read from the record, so this has to come before the record itself is
    // freed.
    FreeOwnedBlocks(*record);
    zrwclGlobalFree(record);
    *work = nullptr;
}

// Drops the image only; what the getters already handed out lives on until Release.
template <typename Work>
void FreeCMDF(void **work) {
    if (work == nullptr || *work == nullptr) return;
    auto *record = static_cast<Work *>(*work);
    // A cleared flag means a caller may still hold a pointer into the image, for example from
    // GetGammaTableL34 when no copy could be allocated. The image then stays until Release.
    if (!record->bFreeCMDF) return;
    ke_CMDFIF_Free(record->lpCMDF);
    // Without this Release would free the same image again, and later getters would read freed
    // memory instead of finding no data.
    record->lpCMDF = nullptr;
}

// The entries are positional and must follow the member order of the struct. Several slots share
// one type, such as the two dither getters of level 3, so a swap would still compile.
constexpr HT_LEVEL_2 ht_Level_2 = {HTL2_Release, HTL2_Setup, HT_GetDitherInfo, HT_GetTbicTable};
constexpr HT_LEVEL_3 ht_Level_3 = {HTL3_Release,          HTL3_Setup,
                                   HTL3_FreeCMDF,         HT_GetDitherInfoL3,
                                   HTL3_GetSubObjectCount, HTL3_GetSubObjectData,
                                   HT_GetTbicTableL3,     HTL3_GetEdgeFlag,
                                   HT_GetEdgeDitherInfoL3};
constexpr CT_LEVEL_N ct_Level_6 = {CTL6_Release, CTL6_Setup, CTL6_FreeCMDF, nullptr, nullptr,
                                   nullptr,      {}};
constexpr CT_LEVEL_N ct_Level_7 = {CTL7_Release, CTL7_Setup, CTL7_FreeCMDF, nullptr, nullptr,
                                   nullptr,      {}};
constexpr CT_LEVEL_N ct_Level_8 = {CTL8_Release, CTL8_Setup, CTL8_FreeCMDF, nullptr, nullptr,
                                   nullptr,      {}};
constexpr CT_LEVEL_N ct_Level_9 = {CTL9_Release, CTL9_Setup, CTL9_FreeCMDF, nullptr, nullptr,
                                   nullptr,      {}};
constexpr CT_LEVEL_10 ct_Level_10 = {CTL10_Release, CTL10_Setup, CTL10_FreeCMDF, nullptr, nullptr,
                                     nullptr,       nullptr,     nullptr,        {}};
// Level 2 has no FreeCMDF slot, so the image, and the gamma pointers CMSL2_GetGammaTable returns
// into it, live until Release.
constexpr CMS_LEVEL_2 cms_Level_2 = {CMSL2_Release,        CMSL2_Setup,
                                     CMSL2_GetProfileName, CMSL2_GetLutID,
                                     CMSL2_GetGammaTable,  CMSL2_GetGammaCorrection,
                                     CMSL2_GetRGBtoGray,   CMSL2_GetUseColorPrfForMono};
// Pastes the level number into every name: L = 3 defines cms_Level_3 from the CMSL3_ functions.
// The closing braces zero the last member.
#define ZV_CMS_LEVEL_TABLE(L)                                               \
    constexpr CMS_LEVEL_N cms_Level_##L = {CMSL##L##_Release,               \
                                           CMSL##L##_Setup,                 \
                                           CMSL##L##_FreeCMDF,              \
                                           CMSL##L##_GetProfileName,        \
                                           CMSL##L##_GetLutID,              \
                                           CMSL##L##_GetGammaTable,         \
                                           CMSL##L##_GetGammaCorrection,    \
                                           CMSL##L##_GetRGBtoGray,          \
                                           CMSL##L##_GetUseColorPrfForMono, \
                                           CMSL##L##_GetLut,                \
                                           CMSL##L##_GetSubObjectCount,     \
                                           CMSL##L##_GetSubObjectData,      \
                                           CMSL##L##_GetProfileName2,       \
                                           {}};
ZV_CMS_LEVEL_TABLE(3)
ZV_CMS_LEVEL_TABLE(4)
#undef ZV_CMS_LEVEL_TABLE

}  // namespace

// The module's data file reader: images come from the portability layer's heap.
void *ke_CMDFIF_LoadFile(const char *fileName) {
    // The reader gets its allocator and its release function from here. Both must use the same
    // heap as ke_CMDFIF_Free, which later frees the image.
    return zv::cmdf::LoadImage(
        fileName, [](std::size_t size) { return zrwclGlobalAlloc(0, size); },
        [](void *block) { zrwclGlobalFree(block); });
}

int ke_CMDFIF_Free(void *image) {
    zv::cmdf::FreeImage(image, [](void *block) { zrwclGlobalFree(block); });
    return 1;
}

// The return value says whether the printer is listed, not whether level was written. With the
// single closing row, a non-null name gets level 0 and the answer 0.
CmiBool cmi_GetLevelInfo(const char *printerName, CmiWord, CmiDword kind, CmiLong *level) {
    if (printerName == nullptr || level == nullptr) return 0;
    for (const LevelRow &row : kLevelInfo) {
        // This test has to come before strcmp, which must not be given the closing row's null
        // name.
        if (row.printerName == nullptr) {
            *level = LevelOfKind(row, kind);
            return 0;
        }
        if (std::strcmp(row.printerName, printerName) == 0) {
            *level = LevelOfKind(row, kind);
            return 1;
        }
    }
    return 0;
}

// Loads and frees the whole file for each question, so nothing is kept between calls. On failure
// level is left untouched.
CmiBool cmi_GetLevelInfoFromCMDF(const char *printerName, CmiWord, CmiDword kind, CmiLong *level,
                                 const char *dataFolder) {
    if (level == nullptr) return 0;
    void *image = LoadPrinterFile(printerName, dataFolder);
    if (image == nullptr) return 0;
    uint32_t fileLevel = 0;
    const int found = ke_CMDFIF_GetLevelInfo(image, printerName, kind, &fileLevel);
    // Freed before the result is tested, so both outcomes release the image; fileLevel is already
    // a copy.
    ke_CMDFIF_Free(image);
    if (!found) return 0;
    // A level too large for the answer's type would read as negative, which means "none".
    *level = CmiLong(fileLevel);
    return 1;
}

// Asks the built-in table first and then the colour data file. The answer is 0 when neither knows
// a level.
CmiLong _CMI_GetLevelInfo(const char *printerName, CmiWord pdlID, CmiDword kind,
                          const char *dataFolder) {
    CmiLong level = 0;
    if (!cmi_GetLevelInfo(printerName, pdlID, kind, &level) && dataFolder != nullptr &&
        printerName != nullptr) {
        // Drops the closing row's level that cmi_GetLevelInfo has just written, so a failed file
        // lookup answers 0. Without a folder that row's level stands.
        level = 0;
        cmi_GetLevelInfoFromCMDF(printerName, pdlID, kind, &level, dataFolder);
    }
    return level;
}

// Returns null for an unknown kind or level. The tables have different layouts behind one untyped
// pointer, so the caller must cast by the same kind and level it asked for.
void *_CMI_GetEntryPoint(CmiDword kind, CmiLong level) {
    const void *table = nullptr;
    switch (kind) {
        case kCmiHalftone:
            if (level == 2) table = &ht_Level_2;
            if (level == 3) table = &ht_Level_3;
            break;
        case kCmiColourTable: {
            constexpr const void *kTables[] = {&ct_Level_6, &ct_Level_7, &ct_Level_8, &ct_Level_9,
                                               &ct_Level_10};
            // The range test guards the index: level 8 reads kTables[2], which is ct_Level_8.
            if (level >= 6 && level <= 10) table = kTables[level - 6];
            break;
        }
        case kCmiMatching: {
            constexpr const void *kTables[] = {&cms_Level_2, &cms_Level_3, &cms_Level_4};
            // Level 5 has no table and gives null here.
            if (level >= 2 && level <= 4) table = kTables[level - 2];
            break;
        }
        default: break;
    }
    // The engines take the table as a plain pointer and never write through it.
    return const_cast<void *>(table);
}

CmiLong CMI_GetLevelInfo(const char *printerName, CmiWord pdlID, CmiDword kind,
                         const char *dataFolder) {
    return _CMI_GetLevelInfo(printerName, pdlID, kind, dataFolder);
}

void *CMI_GetEntryPoint(CmiDword kind, CmiLong level) {
    return _CMI_GetEntryPoint(kind, level);
}

// Turns the templates into functions with the exported names the entry tables point to. Setup and
// Release of one prefix must share a Work type, because both cast the same untyped pointer.
#define ZV_CMI_LIFECYCLE(prefix, Work)                                                     \
    void prefix##_Release(void **work) {                                                   \
        Release<Work>(work);                                                               \
    }                                                                                      \
    CmiBool prefix##_Setup(void **work, const char *printerName, const char *dataFolder) { \
        return Setup<Work>(work, printerName, dataFolder);                                 \
    }
// Kept apart from the lifecycle macro because FreeCMDF reads bFreeCMDF and does not compile for
// CmiWorkImage.
#define ZV_CMI_FREE(prefix, Work)         \
    void prefix##_FreeCMDF(void **work) { \
        FreeCMDF<Work>(work);             \
    }

ZV_CMI_LIFECYCLE(HTL2, CmiWorkImage)
ZV_CMI_LIFECYCLE(HTL3, CmiWorkHT3)
ZV_CMI_FREE(HTL3, CmiWorkHT3)
ZV_CMI_LIFECYCLE(CTL6, CmiWorkCT)
ZV_CMI_FREE(CTL6, CmiWorkCT)
ZV_CMI_LIFECYCLE(CTL7, CmiWorkCT)
ZV_CMI_FREE(CTL7, CmiWorkCT)
ZV_CMI_LIFECYCLE(CTL8, CmiWorkCT)
ZV_CMI_FREE(CTL8, CmiWorkCT)
ZV_CMI_LIFECYCLE(CTL9, CmiWorkCT)
ZV_CMI_FREE(CTL9, CmiWorkCT)
ZV_CMI_LIFECYCLE(CTL10, CmiWorkCT10)
ZV_CMI_FREE(CTL10, CmiWorkCT10)
ZV_CMI_LIFECYCLE(CMSL2, CmiWorkImage)
ZV_CMI_LIFECYCLE(CMSL3, CmiWorkCMS)
ZV_CMI_FREE(CMSL3, CmiWorkCMS)
ZV_CMI_LIFECYCLE(CMSL4, CmiWorkCMS)
ZV_CMI_FREE(CMSL4, CmiWorkCMS)
#undef ZV_CMI_LIFECYCLE
#undef ZV_CMI_FREE

// Level 5 checks the work pointer before anything else and looks for a file only when it has
// both a printer and a folder.
CmiBool CMSL5_Setup(void **work, const char *printerName, const char *dataFolder) {
    if (work == nullptr) return 0;
    auto *record = static_cast<CmiWorkCMS5 *>(zrwclGlobalAlloc(0, sizeof(CmiWorkCMS5)));
    *work = record;
    if (record == nullptr) return 0;
    // If either is null nothing is loaded: the record still exists, the answer is 0, and the
    // caller still has to release it.
    if (printerName != nullptr && dataFolder != nullptr)
        record->lpCMDF = LoadPrinterFile(printerName, dataFolder);
    return record->lpCMDF != nullptr ? 1 : 0;
}

void CMSL5_Release(void **work) {
    Release<CmiWorkCMS5>(work);
}

// Takes the record itself, not the address of the caller's pointer as the other levels do; the
// compiler accepts either for a void pointer. This record has no flag, so the image is dropped
// unconditionally.
void CMSL5_FreeCMDF(void *work) {
    if (work == nullptr) return;
    auto *record = static_cast<CmiWorkCMS5 *>(work);
    ke_CMDFIF_Free(record->lpCMDF);
    record->lpCMDF = nullptr;
}
