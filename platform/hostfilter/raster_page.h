// Checks a CUPS raster page header and describes the page for the front end.
#ifndef ZV_PLATFORM_HOSTFILTER_RASTER_PAGE_H
#define ZV_PLATFORM_HOSTFILTER_RASTER_PAGE_H

#include <cups/raster.h>

#include <string>

#include "frontend/pdl_interface.h"

namespace zv::hostfilter {

struct RasterPage {
    bool ok = false;
    std::string error;        // why the header was rejected
    int bytesPerLine = 0;     // of a whole raster line, every plane
    int planes = 1;           // 4 for banded CMYK: C, M, Y and K one after another per line
    int bitsPerPixel = 1;     // per plane
    int bandLines = 0;        // lines handed over per zroefRasterData call
    bool grey = false;        // 8-bit grey for the grey-to-black path, with an attribute map
    int description[5] = {};  // PdlPageDesc
};

// Accepts black (K) raster and banded CMYK raster of 1, 2 or 4 bits per pixel and colour whose
// fields agree with each other, and, when the job takes the grey-to-black path, 8-bit grey (W
// or SW) raster.
RasterPage describePage(const cups_page_header2_t &header, bool greyToBlack = false);

// Image type of 8-bit grey pages of the grey-to-black path.
inline constexpr int kGreyImageType = 134;

}  // namespace zv::hostfilter

#endif
