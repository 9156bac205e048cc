// Arithmetic of the image-enhancement engine: RGB to luminance and two chroma values (LCC), the
// 5 x 5 coefficients from the parameter set and the resolution, the noise-reduction rates, and
// the per-pixel edge-enhancement and edge-preserving blur filters with their line drivers.
// All of it is integer arithmetic over caller-owned buffers.
#ifndef ZV_COLOUR_ZVXPKE_LCCF_H
#define ZV_COLOUR_ZVXPKE_LCCF_H

#include <cstdint>

#include "colour/ZvXPKE/ke_types.h"

inline constexpr int kLccfMaxFactors = 6;
inline constexpr int kLccfRates = 128;

extern "C" {

// L = R + 2G + B, C1 = 2R - 2G + 512, C2 = R + G - 2B + 512 for wWidth pixels.
void LCCFcnvRGBtoLCC(const uint8_t *sourceLine, uint16_t *lccLine, const KEImage *image);
void filterTableGen(int32_t power, int32_t level, int32_t *filter, const int16_t *baseFilter,
                    uint32_t count);
int LCCFparamGen(tagKEWork *work, const KEImage *image, const tagDatKEFilter1 *edgeFilter);
void createNoiseReductionRateLUT(const tagDatKENoiseReductionRate *noiseReduction,
                                 const KEImage *image, int32_t level, _LCCFparam *filterParams);
int LCCFblurparamGen(tagKEWork *work, const KEImage *image, const tagDatKEFilter2 *blurFilter);
void setBlurProcessFunc(tagKEWork *work, const KEImage *image);

void LCCFedgeEnhance(tagKEWork *work, const KEImage *image);
void LCCFedgeEnhanceND(tagKEWork *work, const KEImage *image);

// Windows are five line pointers at the window's left column.
void edgeEnhanceFromLCCRect(const uint8_t *sourcePixel, uint8_t *destinationPixel,
                            const uint16_t *const *lccWindow, const _LCCFparam *filterParams);
void edgeEnhanceFromLRect(uint8_t *destinationPixel, const uint8_t *const *greyWindow,
                          const _LCCFparam *filterParams);

}  // extern "C"

template <int Step>
void edgeBlurFromRect(const uint8_t *const *window, uint8_t *destination,
                      const _LCCFparam *filterParams);

// Step bytes per pixel, Channels values filtered in each.
template <int Step, int Channels>
void LCCFedgeBlur(tagKEWork *work, const KEImage *image);

#endif
