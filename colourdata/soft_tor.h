// The software toner-ratio limit: before the colour-table getters of levels 7 to 9 copy the
// colour LUTs out of the loaded colour data image, the LUT entries (C, M, Y, K bytes of a 16 x 16
// x 16 grid) get a density adjustment chosen by the user's F values, go through an under gamma
// into a toner-amount scale, have their total toner limited (grey moved into K, then C, M, Y
// scaled down) and come back through the matching upper gamma. The image is changed in place;
// a fresh Setup loads the file again.
#ifndef ZV_COLOURDATA_SOFT_TOR_H
#define ZV_COLOURDATA_SOFT_TOR_H

#include <cstdint>

#include "base/export.h"

// Entries of a LUT the limiter rewrites, and the bytes they take from the payload's start.
inline constexpr uint32_t kSoftTorEntries = 4096;
inline constexpr uint32_t kSoftTorBytes = 4 * kSoftTorEntries;

// fValues: the calibration record's chFvalue_Y, M, C, K, cleared when the limit ran. The tables
// are LONG[4][17] (colours C, M, Y, K). A null printer name takes the default gamma pair. 4 when
// the limit ran, else 0.
ZV_EXPORT_C int32_t SoftTOR(void *image, const char *printerName, int16_t mode, char *fValues,
                            const int32_t *offset, const int32_t *gain, const int32_t *divisor,
                            int32_t limit);
// The same with its tables, gammas and limit from the data's records, or the built-ins.
ZV_EXPORT_C int32_t SoftTOR2(void *image, const char *printerName, int16_t mode, char *fValues);
// The limiter over up to three LUTs of 4096 entries; a null table is skipped.
ZV_EXPORT_C void SoftTOR_main(uint8_t **tables, int32_t limit);
ZV_EXPORT_C void SoftTOR_main2(uint8_t **tables, int32_t limit);

// The model names that choose the PELMORAST and BROSKEL gamma pairs in SoftTOR: two of the
// level-7 model rows (SoftTOR runs for level 7 only).
inline constexpr const char *kSoftTorPelmorastModel = "Zorvan LBP-C711 KD";
inline constexpr const char *kSoftTorBroskelModel = "Zorvan LBP-C731 KD";

extern "C" {
ZV_EXPORT extern const uint8_t SoftTOR_UnderGamma[4 * 256];
ZV_EXPORT extern const uint8_t SoftTOR_UpperGamma[4 * 256];
ZV_EXPORT extern const uint8_t SoftTOR_UnderGamma_PELMORAST[4 * 256];
ZV_EXPORT extern const uint8_t SoftTOR_UpperGamma_PELMORAST[4 * 256];
ZV_EXPORT extern const uint8_t SoftTOR_UnderGamma_BROSKEL[4 * 256];
ZV_EXPORT extern const uint8_t SoftTOR_UpperGamma_BROSKEL[4 * 256];
ZV_EXPORT extern const uint32_t preLut_Default[4 * 256];
ZV_EXPORT extern const uint32_t postLut_Default[4 * 256];
ZV_EXPORT extern const int32_t CBC_Offset_Default[4][20];
ZV_EXPORT extern const int32_t CBC_Gain_Default[4][20];
ZV_EXPORT extern const int32_t CBC_Div_Default[4][20];
}

#endif
