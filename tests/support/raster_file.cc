/*
 * Loads a CUPS raster file page by page into memory, keeping the pages read so far when a later
 * one is cut short.
 */
#include "tests/support/raster_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace zv::test {

// Reads every page with the CUPS raster reader.
std::vector<RasterPage> readRasterPages(const std::string &path) {
    std::vector<RasterPage> pages;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return pages;
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    RasterPage page;
    while (raster != nullptr && cupsRasterReadHeader2(raster, &page.header)) {
        // Widened before the multiplication, so a large page does not overflow 32 bits.
        page.lines.resize(static_cast<size_t>(page.header.cupsBytesPerLine) *
                          page.header.cupsHeight);
        if (cupsRasterReadPixels(raster, page.lines.data(),
                                 static_cast<unsigned>(page.lines.size())) != page.lines.size()) {
            break;
        }
        pages.push_back(std::move(page));
        // The moved-from page is replaced, so the next one starts from a clean header.
        page = RasterPage{};
    }
    if (raster != nullptr) cupsRasterClose(raster);
    // cupsRasterClose leaves the descriptor open, as the caller supplied it.
    close(fd);
    return pages;
}

}  // namespace zv::test
