// Tone adjustment of 8-bit RGB and grey pixels: a shift of the colour balance toward a point
// of a 21 x 21 grid, then a brightness and a contrast curve. Integer work per pixel once the
// point and the curves are set. One object serves one thread at a time: every colour conversion
// updates its one-pixel cache.
#ifndef ZV_COLOUR_TNL_TNL_H
#define ZV_COLOUR_TNL_TNL_H

#include <cstdint>

#include "base/export.h"
#include "colour/calib_records.h"

extern "C" {

struct TNL_DefaultInfo {
    int32_t home;   // index of the grid centre
    int32_t map_w;  // grid width
    int32_t map_r;  // grid radius and curve divisor
};

struct TNL_AdjustTable {
    float rmap[441];
    float gmap[441];
    float vmap[441];
    uint32_t la_table[383];
    uint8_t li_table[256];
    uint8_t co_table[256];
    uint8_t lc_table[256];
    uint8_t lc_table_gray[256];
    uint8_t HiL_table[256];
    uint8_t DaL_table[256];
    uint8_t HiC_table[256];
    uint8_t LoC_table[256];
    uint32_t irm;
    uint32_t igm;
    uint32_t ivm;
};

union TNL_RGB_t {
    struct {
        uint8_t r, g, b, spare;
    } c;
    uint32_t word;
};

struct TNL_Cache {
    TNL_RGB_t org_val;
    TNL_RGB_t ret_val;
};

struct TNL_Global {
    void *hh;
    TNL_DefaultInfo di;
    TNL_AdjustTable at;
    uint32_t dwPrinterID;
    TNL_Cache tnl_cache;
};

// Pixel orders of the line, plane and colour converters.
enum { TNL_ORDER_RGB = 0, TNL_ORDER_BGR = 1, TNL_ORDER_BGRX = 2 };

ZV_EXPORT TNL_Global *TNL_start(const UCparm *ucparm);
ZV_EXPORT TNL_Global *TNL_startExt(const UCparm *ucparm, const char *printerName, uint16_t pdlID);
ZV_EXPORT int TNL_end(TNL_Global *tnl);
ZV_EXPORT int TNL_endExt(TNL_Global *tnl);
ZV_EXPORT int TNL_SetDefaultForPrinter(TNL_Global *tnl, void *module);
ZV_EXPORT int TNL_SetDefaultForDisplay(TNL_Global *tnl, void *module);
ZV_EXPORT int TNL_Load_Table(TNL_Global *tnl, int device, void *module);
ZV_EXPORT int TNL_SetColor(TNL_Global *tnl, int x, int y);
ZV_EXPORT int TNL_SetLC(TNL_Global *tnl, int lightness, int contrast);

ZV_EXPORT int TNL_1Pixel_RGB_S2S(TNL_Global *tnl, uint8_t *pixel);
ZV_EXPORT int TNL_1Pixel_RGB_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst);
ZV_EXPORT int TNL_1Pixel_BGR_S2S(TNL_Global *tnl, uint8_t *pixel);
ZV_EXPORT int TNL_1Pixel_BGR_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst);
ZV_EXPORT int TNL_1Line_RGB_S2S(TNL_Global *tnl, uint8_t *line, int32_t count);
ZV_EXPORT int TNL_1Line_RGB_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count);
ZV_EXPORT int TNL_1Line_ARGB_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count,
                                 int alpha);
ZV_EXPORT int TNL_1Line_BGR_S2S(TNL_Global *tnl, uint8_t *line, int32_t count);
ZV_EXPORT int TNL_1Line_BGR_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count);
ZV_EXPORT int TNL_1Pixel_GRAY_S2S(TNL_Global *tnl, uint8_t *pixel);
ZV_EXPORT int TNL_1Pixel_GRAY_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst);
ZV_EXPORT int TNL_1Line_GRAY_S2S(TNL_Global *tnl, uint8_t *line, int32_t count);
ZV_EXPORT int TNL_1Line_GRAY_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count);
ZV_EXPORT int TNL_1Line_AGRAY_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count,
                                  int alpha);
ZV_EXPORT int TNL_1Line_forPlane(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count,
                                 int order);
ZV_EXPORT int TNL_1Plane_S2S_DIB(TNL_Global *tnl, uint8_t *plane, int32_t width, int32_t height,
                                 int order);
ZV_EXPORT int TNL_1Plane_S2D_DIB(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t width,
                                 int32_t height, int order);
ZV_EXPORT int TNL_1Line_S2S(TNL_Global *tnl, uint8_t *line, int32_t count, int order);
ZV_EXPORT int TNL_1Line_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count,
                            int order);
ZV_EXPORT uint32_t TNL_1color(TNL_Global *tnl, uint32_t colour, int order);

}  // extern "C"

#endif
