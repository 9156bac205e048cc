// Raster page headers come from the job's raster stream: any bytes must be judged safely.
#include <cstdint>
#include <cstring>

#include "platform/hostfilter/raster_page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(&header, data, size < sizeof header ? size : sizeof header);
    zv::hostfilter::RasterPage page = zv::hostfilter::describePage(header);
    if (page.ok && (page.bytesPerLine <= 0 || page.bandLines <= 0)) __builtin_trap();
    return 0;
}
