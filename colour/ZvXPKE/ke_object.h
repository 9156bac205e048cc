// The image-enhancement work object: preparation from the user level, the per-image check and
// preparation, and filtering of a whole plane (into another or in place) or one band line at a
// time over a five-line window whose lines outside the image are mirrored.
#ifndef ZV_COLOUR_ZVXPKE_KE_OBJECT_H
#define ZV_COLOUR_ZVXPKE_KE_OBJECT_H

#include <cstdint>

#include "colour/ZvXPKE/ke_types.h"

extern "C" {

int ke_SetDefaultParameter(tagKEWork *work);
int ke_FreeWorkTmpMemory(tagKEWork *work);
int ke_PrepareParameter(const KEParam *param, tagKEWork *work, const char *printerName,
                        uint16_t pdlID, const char *dataDir);
int ke_PrepareProcess(tagKEWork *work, const KEImage *image);

tagKEWork *KE_Prepare(const KEParam *param, const char *printerName, uint16_t pdlID,
                      const char *dataDir);
int KE_CheckParameter(tagKEWork *work, const KEImage *image);
int KE_Execute1PlaneS2D(tagKEWork *work, const KEImage *image, const uint8_t *source,
                        uint8_t *destination);
int KE_Execute1PlaneS2S(tagKEWork *work, const KEImage *image, uint8_t *plane);
int KE_Execute1BandLine(tagKEWork *work, const KEImage *image, const KEBandLine *bandLine,
                        uint8_t *destinationLine);
int KE_Finish(tagKEWork *work);

}  // extern "C"

int ke_FreeLutData(tagDatKEFilter1 *record);
int ke_FreeLutData(tagDatKEFilter2 *record);
int ke_FreeLutData(tagDatKEBrightness *record);
int ke_FreeLutData(tagDatKEWhiteLut *record);
int ke_FreeLutData(tagDatKEDpiPower *record);
int ke_FreeLutData(tagDatKEBrightnessLowSuppression *record);
int ke_FreeLutData(tagDatKENoiseReductionRate *record);

#endif
