// Per-engine calibration output tables: the level 6 to 8 colour-table getters call the function of
// the printer's engine, which turns the printer's calibration record into the calibration output
// tables of the three objects (text, graphics, image). Two kinds: measured-patch calibration
// through the patch calibration module (T521, T586SA) and soft-table calibration (T586MA,
// TAVINDE, VORNEL, BRELLIN_OSKAVE).
//
// The calibration record holds bare pointers; every block it names is at least as large as the
// functions read: Dhalf readings 13 bytes (T521) or 20 bytes (T586SA), VELTRA-lite readings one
// byte, soft tables 4 x 4081 WORDs (T521, big-endian) or 4 x 1024 WORDs (soft-table kind, host
// order). Dither gammas handed in hold at least 4093 entries (the getters pad them); indexes are
// held to that.
#ifndef ZV_COLOURDATA_CT_ENGINES_H
#define ZV_COLOURDATA_CT_ENGINES_H

#include <cstdint>

#include "base/export.h"

// Arguments: calibration record (CALIB3), ditherEx[3], dt_CalOutputTABLE2 (BYTE[3][4][4081]),
// colour data image, printer name, mode, lpdt_CalOutputTABLE3 (3 x 4 table pointers, object-
// major), lpDitherGamma[3], lpwAddDmaxTable (3 x 3 table pointers, object-major). Non-zero when
// the tables were written.
#define ZV_CAL_OUTPUT_ARGS                                                                     \
    void *calibration, int16_t *ditherEx, void *calOutputTable2, void *image,                  \
        const char *printerName, int16_t mode, uint16_t **calOutputTable3, void **ditherGamma, \
        uint16_t **addDmaxTables
using LPFN_GETCALOUTPUTTBL = int32_t (*)(ZV_CAL_OUTPUT_ARGS);
using LPFN_GETCBCPARAMETER = void (*)(const int32_t **offset, const int32_t **gain,
                                      const int32_t **divisor);
using LPFN_GETTORLIMIT = void (*)(uint32_t *limit);

// Entries of a gamma table the output steps may index: 4 x 1023 + 1.
inline constexpr uint32_t kDitherGammaEntries = 4093;

ZV_EXPORT_C int32_t GetCalOutputTbl_T521(ZV_CAL_OUTPUT_ARGS);
ZV_EXPORT_C int32_t GetCalOutputTbl_T586SA(ZV_CAL_OUTPUT_ARGS);
ZV_EXPORT_C int32_t GetCalOutputTbl_T586MA(ZV_CAL_OUTPUT_ARGS);
ZV_EXPORT_C int32_t GetCalOutputTbl_TAVINDE(ZV_CAL_OUTPUT_ARGS);
ZV_EXPORT_C int32_t GetCalOutputTbl_VORNEL(ZV_CAL_OUTPUT_ARGS);
ZV_EXPORT_C int32_t GetCalOutputTbl_BRELLIN_OSKAVE(ZV_CAL_OUTPUT_ARGS);

// Hand out the engine's Offset, Gain and Div tables ([4 colours][17 F values]).
ZV_EXPORT_C void GetCBCParameter_T586MA(const int32_t **offset, const int32_t **gain,
                                        const int32_t **divisor);
ZV_EXPORT_C void GetCBCParameter_TAVINDE(const int32_t **offset, const int32_t **gain,
                                         const int32_t **divisor);
// The engine's total toner limit.
ZV_EXPORT_C void GetTORLimit_T586MA(uint32_t *limit);
ZV_EXPORT_C void GetTORLimit_TAVINDE(uint32_t *limit);

// The engines' own identity fills: four channels x 4081 WORDs, entry i = i.
ZV_EXPORT_C void dt_stateCalTableInit12Out12_T521(uint16_t *table);
ZV_EXPORT_C void dt_stateCalTableInit12Out12_T586SA(uint16_t *table);

// Density-adjustment tables, indexed [colour Y, M, C, K][F + 8].
extern "C" {
ZV_EXPORT extern const int32_t CBC_Div_T586MA[4][17];
ZV_EXPORT extern const int32_t CBC_Gain_T586MA[4][17];
ZV_EXPORT extern const int32_t CBC_Offset_T586MA[4][17];
ZV_EXPORT extern const int32_t CBC_Div_TAVINDE[4][17];
ZV_EXPORT extern const int32_t CBC_Gain_TAVINDE[4][17];
ZV_EXPORT extern const int32_t CBC_Offset_TAVINDE[4][17];
ZV_EXPORT extern const int32_t CBC_Div_VORNEL[4][17];
ZV_EXPORT extern const int32_t CBC_Gain_VORNEL[4][17];
ZV_EXPORT extern const int32_t CBC_Offset_VORNEL[4][17];
ZV_EXPORT extern const int32_t CBC_Div_BRELLIN_OSKAVE[4][17];
ZV_EXPORT extern const int32_t CBC_Gain_BRELLIN_OSKAVE[4][17];
ZV_EXPORT extern const int32_t CBC_Offset_BRELLIN_OSKAVE[4][17];
}

#endif
