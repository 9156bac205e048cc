// Colour balance curves of colour-table level 10: per object four 4081-entry curves (C, M, Y, K)
// that the level-10 getters hand the engine as its CBC LUT. They are built as a chain of straight
// line steps (F values, toner save, coverage, barcode, white gap) and a toner-tune adjustment of
// the tones, by three tone bands or by control points.
#ifndef ZV_COLOURDATA_CT_CBC_H
#define ZV_COLOURDATA_CT_CBC_H

#include <cstdint>

#include "base/export.h"
#include "colour/CMLIB32/ct_records.h"
#include "colour/calib_records.h"

inline constexpr uint32_t kCbcEntries = 4081;
inline constexpr uint32_t kCbcMax = 4080;
inline constexpr uint32_t kCbcKinds = 9;

// Values of one table, LONG[channels][count] in host order.
struct CBCTABLE {
    int32_t *lpValues;
    uint32_t dwChannels;
    uint32_t dwCount;
};
// Kinds: F value, toner save, special image 1 and 2, barcode, white gap, toner-save rate of text,
// graphics and image; each with its offset, gain and divisor tables.
struct CBCPARAM {
    uint32_t dwVersion;
    CBCTABLE table[kCbcKinds][3];
};
struct TONERTUNEBLOCK {
    uint32_t dwVersion;
    int32_t rate[3][17];
    uint16_t signal[3][kCbcEntries];
};
struct CONTROLPOINT {
    uint8_t count;
    uint16_t x[10];
    uint16_t y[10];
};
// One per colour C, M, Y, K.
struct CONTROLPOINTBLOCK {
    CONTROLPOINT colour[4];
};

ZV_EXPORT_C int32_t ctL10_GetCBCParm(void **work, const char *printerName, CBCPARAM *block);
ZV_EXPORT_C int32_t ctL10_ReleaseCBCParm(CBCPARAM *block);
ZV_EXPORT_C int32_t ctL10_GetTonerTuneParam(void **work, const char *printerName,
                                            TONERTUNEBLOCK *block);
// 1 filled, 0 no record, -1 a record that cannot be used. Clamps tune to -8 .. 8 in place first.
ZV_EXPORT_C int32_t ctL10_GetControlPoint(void **work, const char *printerName,
                                          CONTROLPOINTBLOCK *block, int8_t tune[3][4]);
// The smoothed control-point curve of each colour, lut[4][4081].
ZV_EXPORT_C int32_t ctL10_MakeCPTonerTuneLut(const CONTROLPOINTBLOCK *block, uint16_t *lut);
ZV_EXPORT_C int32_t ctL10_MakeCBCLut(CALIB4 *calib, int16_t mode, const CBCPARAM *block,
                                     uint16_t **tables, CTPARAMOPTION *option,
                                     const TONERTUNEBLOCK *tonerTune, const char *printerName,
                                     const CONTROLPOINTBLOCK *controlPoints);

// Whether the printer is one whose toner tune and toner save are switched off; null is not.
bool IsAdditionalOffPrinter(const char *printerName);

// Our own model rows, ended by null.
extern "C" ZV_EXPORT const char *const IsAdditionalOffProduct[];

#endif
