/*
 * Constant tables that a parameter set points at without copying, which is why its records flag
 * whether their table came from a file.
 */
#include "colour/ZvXPKE/ke_defaults.h"

extern "C" {

const int16_t KE_Default_LCCP_base_filter[2][18] = {
    {152, 45, 6, -23, -15, -4, 262, 44, 2, -33, -22, -3, 316, 62, 3, -46, -31, -4},
    {164, 65, 9, -33, -22, -6, 324, 64, 3, -48, -32, -4, 316, 62, 3, -46, -31, -4},
};

const int16_t KE_Default_LCCP_blur_filter[12] = {20, 14, 8, 2, 1, 1, 52, 19, 7, -4, -1, -1};

const int16_t KE_Default_DpiPower[12] = {600, 450, 300, 200, 133, 60, 170, 145, 106, 58, 31, 6};

}  // extern "C"
