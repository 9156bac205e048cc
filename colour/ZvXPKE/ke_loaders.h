// Loaders of the image-enhancement blocks of a colour data file. Everything a block says is
// checked before the filters can use it; a block that fails keeps its default.
#ifndef ZV_COLOUR_ZVXPKE_KE_LOADERS_H
#define ZV_COLOUR_ZVXPKE_KE_LOADERS_H

#include "colour/ZvXPKE/ke_types.h"

extern "C" {

int ke_GetLevelFilterParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer);
int ke_GetResolFilterParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer);
int ke_GetBrightnessParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer);
int ke_GetWhiteLutParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer);
int ke_GetDpiPowerParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer);
int ke_GetTinyParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer);
int ke_GetBrightnessLowSuppressionParameterFromCMDF(tagDatKEData *set, const void *image,
                                                    const char *printer);
int ke_GetNoiseReductionRateParameterFromCMDF(tagDatKEData *set, const void *image,
                                              const char *printer);

}  // extern "C"

#endif
