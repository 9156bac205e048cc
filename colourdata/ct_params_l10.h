// Colour-table parameters of level 10: the getters behind CT_LEVEL_10. Besides what levels 6 to
// 9 hand out, level 10 gives the engine four 12-bit curve tables per object (the CBC LUT and the
// Dhalf, Corvit and Default gammas), the total-output limit curves and the user calibration,
// from curves the printer sent or from the module's default tables.
#ifndef ZV_COLOURDATA_CT_PARAMS_L10_H
#define ZV_COLOURDATA_CT_PARAMS_L10_H

#include <cstdint>

#include "base/export.h"
#include "colour/CMLIB32/ctparam.h"
#include "colourdata/ct_params_slots.h"

ZV_EXPORT_C int32_t CT_GetParameterL10(ZV_CT_GETTER_ARGS_L10);
ZV_EXPORT_C int32_t CT_GetEdgeParameterL10(ZV_CT_GETTER_ARGS_L10);
ZV_EXPORT_C uint32_t ctL10_GetGrayToKID(void **work, const char *printerName, uint16_t pdlID,
                                        uint32_t object);
ZV_EXPORT_C int32_t ctL10_GetDefaultCalibTable(void **work, const char *printerName, int16_t mode,
                                               uint32_t dataID, uint32_t inputDepth,
                                               uint32_t outputDepth, void *table);
ZV_EXPORT_C uint32_t ctL10_GetCalibDataID(USERCALIBINFO *info, int16_t mode, int16_t dither,
                                          uint32_t index);
ZV_EXPORT_C uint32_t ctL10_GetEdgeCalibDataID(USERCALIBINFO *info, int16_t mode, int16_t dither,
                                              uint32_t index);
// Resample a user calibration table (16-bit entries stored little-endian) into a curve table of
// colours x entries; shifts of more than 16 either way are refused.
ZV_EXPORT_C int32_t ctL10_BitShiftCalibration(const uint16_t *source, uint16_t *destination,
                                              uint32_t colours, uint32_t entries,
                                              int16_t inputShift, int16_t outputShift);
ZV_EXPORT_C int32_t ctL10_BitShiftCorvitCalibration(const uint16_t *source, uint16_t *destination,
                                                    uint32_t colours, uint32_t entries,
                                                    int16_t inputShift, int16_t outputShift,
                                                    uint16_t maximum);

// The total-output limit as the data gives it: 256-entry curves before and after the limit.
struct CTL10_TORBLOCK {
    uint32_t dwVersion;
    uint32_t dwSoftTORMode;
    uint32_t dwLimit;
    uint32_t pre[4][256];
    uint32_t post[4][256];
};
ZV_EXPORT_C int32_t ctL10_GetTORParm(void **work, const char *printerName, CTL10_TORBLOCK *block);
// The engine's TORPARAM from a TOR block: the curves resampled to 4081 entries of 0 .. 4080.
ZV_EXPORT_C void ctL10_SetTORParam(const CTL10_TORBLOCK *block, TORPARAM *param);

// Model rows: printers with a default calibration LUT, and printers whose user calibration has
// no per-object tables; each ended by a row whose name is null.
struct CT_DEFAULTLUTINFO_L10 {
    uint32_t dwOne;
    const char *modelName;
    uint32_t dwMediaType;
    uint32_t dwInputDepth;
    uint32_t dwOutputDepth;
    uint32_t dwTargetDensityType;
};
extern "C" {
ZV_EXPORT extern const CT_DEFAULTLUTINFO_L10 CtDefaultLutInfoL10[];
ZV_EXPORT extern const char *const CtNoObjectUserCalibrationTableL10[];
}

#endif
