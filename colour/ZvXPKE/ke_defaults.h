// Built-in parameter tables of the image-enhancement engine that the colour data file may
// override: index 0 of the versioned tables is version 0, index 1 version 1.
#ifndef ZV_COLOUR_ZVXPKE_KE_DEFAULTS_H
#define ZV_COLOUR_ZVXPKE_KE_DEFAULTS_H

#include <cstdint>

extern "C" {

// Three edge levels of six coefficients each.
extern const int16_t KE_Default_LCCP_base_filter[2][18];
// The row at the highest resolution, then the row at the middle one.
extern const int16_t KE_Default_LCCP_blur_filter[12];
// Six DPI points, falling, then their strengths.
extern const int16_t KE_Default_DpiPower[12];

}  // extern "C"

#endif
