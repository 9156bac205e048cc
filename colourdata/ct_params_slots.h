// The level 6 to 9 colour-table functions the module's entry tables hold, in plain types, so the
// tables (cmi_module.cc) need not see the engine's records.
#ifndef ZV_COLOURDATA_CT_PARAMS_SLOTS_H
#define ZV_COLOURDATA_CT_PARAMS_SLOTS_H

#include <cstdint>

#include "base/export.h"

// Per level n (6 to 9): how many of the three sub-object records exist; one record's words
// (index 1 to 3, else FALSE); the grey-to-K switch; the dither gamma identifier; the three
// objects' dither gammas.
#define ZV_CT_LEVEL_HELPERS(N)                                                           \
    ZV_EXPORT_C int32_t CTL##N##_GetSubObjectCount(void **work, const char *printerName, \
                                                   uint16_t pdlID);                      \
    ZV_EXPORT_C int32_t CTL##N##_GetSubObjectData(                                       \
        void **work, const char *printerName, uint16_t pdlID, uint32_t index,            \
        uint32_t *subObjectType, uint32_t *initializeType, uint32_t *refObjectType,      \
        uint32_t *threshold300, uint32_t *threshold600, uint32_t *threshold1200,         \
        uint32_t *threshold2400);                                                        \
    ZV_EXPORT_C uint32_t ctL##N##_GetGrayToKID(void **work, const char *printerName,     \
                                               uint16_t pdlID, uint32_t object);         \
    ZV_EXPORT_C uint32_t ctL##N##_GetHtGammaDataID(int16_t mode, int16_t dither);        \
    ZV_EXPORT_C int32_t ctL##N##_GetHtDitherGamma(void **work, const char *printerName,  \
                                                  int16_t mode, int16_t *ditherEx,       \
                                                  int32_t *dwOutBitCount, void **lpDitherGamma);
ZV_CT_LEVEL_HELPERS(6)
ZV_CT_LEVEL_HELPERS(7)
ZV_CT_LEVEL_HELPERS(8)
ZV_CT_LEVEL_HELPERS(9)
#undef ZV_CT_LEVEL_HELPERS

// Level 10's sub-object functions and its edge flag: word 1 of the edge record is not 0.
ZV_EXPORT_C int32_t CTL10_GetSubObjectCount(void **work, const char *printerName, uint16_t pdlID);
ZV_EXPORT_C int32_t CTL10_GetSubObjectData(void **work, const char *printerName, uint16_t pdlID,
                                           uint32_t index, uint32_t *subObjectType,
                                           uint32_t *initializeType, uint32_t *refObjectType,
                                           uint32_t *threshold300, uint32_t *threshold600,
                                           uint32_t *threshold1200, uint32_t *threshold2400);
ZV_EXPORT_C int32_t CTL10_GetEdgeFlag(void **work, const char *printerName, uint16_t pdlID);

// The parameter getter of a level (6 to 9) as the entry tables' generic slot; level 10's main
// or edge getter.
using CtGetterSlotFn = void (*)();
CtGetterSlotFn CtParameterGetterSlot(int level);
CtGetterSlotFn CtL10GetterSlot(bool edge);

#endif
