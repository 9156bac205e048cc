// The colour-data module (libzvlumocmr.so): the colour engines load it by bare name, ask it for a
// level per kind and receive a constant table of functions for that level. Every function here is
// exported by name; the module's own copies of the portability layer and of the colour data
// reader stay hidden so they never stand in for the colour engine's copies in one process.
#ifndef ZV_COLOURDATA_CMI_MODULE_H
#define ZV_COLOURDATA_CMI_MODULE_H

#include <cstddef>
#include <cstdint>

#include "base/export.h"
#include "colour/QEMVX/cms_module.h"

using CmiBool = int32_t;
using CmiLong = int32_t;
using CmiDword = uint32_t;
using CmiWord = uint16_t;

// Path buffers the callers hand in are this large and zero-filled.
inline constexpr std::size_t kCmiPathSize = 1024;

// Kinds of the level question.
inline constexpr CmiDword kCmiHalftone = 1;
inline constexpr CmiDword kCmiColourTable = 2;
inline constexpr CmiDword kCmiMatching = 3;

// Work records, one per level family; the engines keep them opaque. The per-object buffers and
// tables belong to the getters that fill them and are freed by Release.
struct CmiWorkImage {  // halftone 2, matching 2
    void *lpCMDF;
};
struct CmiWorkHT3 {
    void *lpCMDF;
    CmiDword dwUnused;
    CmiDword bFreeCMDF;
};
struct CmiWorkCMS {  // matching 3 and 4
    void *lpCMDF;
    void *lpBuffers[2][3];
    CmiDword bFreeCMDF;
};
struct CmiWorkCT {  // colour table 6 to 9
    void *lpCMDF;
    void *lpTables[4][3];
    CmiDword bFreeCMDF;
};
struct CmiWorkCT10 {
    void *lpCMDF;
    void *lpTables[4][3];
    void *lpCurves[4][3];
    CmiDword bFreeCMDF;
};
struct CmiWorkCMS5 {
    CmiDword dwZero;
    void *lpCMDF;
};

using CmiRelease = void (*)(void **work);
using CmiSetup = CmiBool (*)(void **work, const char *printerName, const char *dataFolder);
using CmiFreeCMDF = void (*)(void **work);
using CmiSubObjectCount = CmiLong (*)(void **work, const char *printerName, CmiWord pdlID);
using CmiSubObjectData = CmiBool (*)(void **work, const char *printerName, CmiWord pdlID,
                                     CmiDword index, CmiDword *subObjectType,
                                     CmiDword *initializeType, CmiDword *referenceType,
                                     CmiDword *threshold300, CmiDword *threshold600,
                                     CmiDword *threshold1200, CmiDword *threshold2400);
using CmiEdgeFlag = CmiBool (*)(void **work, const char *printerName, CmiWord pdlID);
using CmiDitherInfo = void *(*)(void **work, const char *printerName, CmiWord pdlID,
                                void *description, int16_t mode, int16_t dither, int16_t paperSize,
                                int16_t orientation);
using CmiTbicTable = CmiBool (*)(void **work, const char *printerName, CmiWord pdlID, int16_t mode,
                                 int16_t dither, uint8_t *table);
// Slots whose argument lists belong to the colour-table and matching getters.
using CmiGetterSlot = void (*)();

struct HT_LEVEL_2 {
    CmiRelease Release;
    CmiSetup Setup;
    CmiDitherInfo lpfnHTGetDitherInfo;
    CmiTbicTable lpfnHTGetTbicTable;
};
struct HT_LEVEL_3 {
    CmiRelease Release;
    CmiSetup Setup;
    CmiFreeCMDF FreeCMDF;
    CmiDitherInfo lpfnHTGetDitherInfoL3;
    CmiSubObjectCount lpfnHTL3GetSubObjectCount;
    CmiSubObjectData lpfnHTL3GetSubObjectData;
    CmiTbicTable lpfnHTGetTbicTableL3;
    CmiEdgeFlag lpfnHTL3GetEdgeFlag;
    CmiDitherInfo lpfnHTGetEdgeDitherInfoL3;
};
// Colour table 6 to 9 share one layout; 10 swaps two reserved slots for its edge getters.
struct CT_LEVEL_N {
    CmiRelease Release;
    CmiSetup Setup;
    CmiFreeCMDF FreeCMDF;
    CmiGetterSlot lpfnCTGetParameter;
    CmiSubObjectCount lpfnCTGetSubObjectCount;
    CmiSubObjectData lpfnCTGetSubObjectData;
    CmiGetterSlot lpfnReserved[3];
};
struct CT_LEVEL_10 {
    CmiRelease Release;
    CmiSetup Setup;
    CmiFreeCMDF FreeCMDF;
    CmiGetterSlot lpfnCTGetParameterL10;
    CmiSubObjectCount lpfnCTL10GetSubObjectCount;
    CmiSubObjectData lpfnCTL10GetSubObjectData;
    CmiEdgeFlag lpfnCTL10GetEdgeFlag;
    CmiGetterSlot lpfnGetEdgeParameterL10;
    CmiGetterSlot lpfnReserved[1];
};
// Matching tables are declared with the engine that calls them.

// Level questions and entry tables.
ZV_EXPORT_C CmiLong CMI_GetLevelInfo(const char *printerName, CmiWord pdlID, CmiDword kind,
                                     const char *dataFolder);
ZV_EXPORT_C void *CMI_GetEntryPoint(CmiDword kind, CmiLong level);
ZV_EXPORT_C CmiLong _CMI_GetLevelInfo(const char *printerName, CmiWord pdlID, CmiDword kind,
                                      const char *dataFolder);
ZV_EXPORT_C void *_CMI_GetEntryPoint(CmiDword kind, CmiLong level);
// TRUE when the built-in table lists the printer; the level is written whenever the name is set.
ZV_EXPORT_C CmiBool cmi_GetLevelInfo(const char *printerName, CmiWord pdlID, CmiDword kind,
                                     CmiLong *level);
ZV_EXPORT_C CmiBool cmi_GetLevelInfoFromCMDF(const char *printerName, CmiWord pdlID, CmiDword kind,
                                             CmiLong *level, const char *dataFolder);

// Choice of the colour data file (cmdf_name.cc).
ZV_EXPORT_C char *GetCMDFFileName(char *printerName, const char *dataFolder, char *path);
ZV_EXPORT_C CmiBool GetCMDFCRCName(char *printerName, const char *dataFolder, char *path);
ZV_EXPORT_C char *GetCMDFName(const char *printerName, const char *dataFolder, char *path);
ZV_EXPORT_C CmiBool IsExistFile(const char *path);
ZV_EXPORT_C void GetPDLString(char *out);
ZV_EXPORT_C int GetPrnCount();
ZV_EXPORT_C int GetPrnName(int index, char *out);

// Setup, Release and FreeCMDF of every level.
#define ZV_CMI_LEVEL_LIFECYCLE(prefix)                                       \
    ZV_EXPORT_C void prefix##_Release(void **work);                          \
    ZV_EXPORT_C CmiBool prefix##_Setup(void **work, const char *printerName, \
                                       const char *dataFolder);
#define ZV_CMI_LEVEL_FREE(prefix) ZV_EXPORT_C void prefix##_FreeCMDF(void **work);

ZV_CMI_LEVEL_LIFECYCLE(HTL2)
ZV_CMI_LEVEL_LIFECYCLE(HTL3)
ZV_CMI_LEVEL_FREE(HTL3)
ZV_CMI_LEVEL_LIFECYCLE(CTL6)
ZV_CMI_LEVEL_FREE(CTL6)
ZV_CMI_LEVEL_LIFECYCLE(CTL7)
ZV_CMI_LEVEL_FREE(CTL7)
ZV_CMI_LEVEL_LIFECYCLE(CTL8)
ZV_CMI_LEVEL_FREE(CTL8)
ZV_CMI_LEVEL_LIFECYCLE(CTL9)
ZV_CMI_LEVEL_FREE(CTL9)
ZV_CMI_LEVEL_LIFECYCLE(CTL10)
ZV_CMI_LEVEL_FREE(CTL10)
ZV_CMI_LEVEL_LIFECYCLE(CMSL2)
ZV_CMI_LEVEL_LIFECYCLE(CMSL3)
ZV_CMI_LEVEL_FREE(CMSL3)
ZV_CMI_LEVEL_LIFECYCLE(CMSL4)
ZV_CMI_LEVEL_FREE(CMSL4)
ZV_CMI_LEVEL_LIFECYCLE(CMSL5)
#undef ZV_CMI_LEVEL_LIFECYCLE
#undef ZV_CMI_LEVEL_FREE
// Matching level 5 is reached by name only; its FreeCMDF takes the record itself.
ZV_EXPORT_C void CMSL5_FreeCMDF(void *work);

#endif
