// CUPS raster pages read from a file; shared by the tests and the benchmarks.
#ifndef ZV_TESTS_SUPPORT_RASTER_FILE_H
#define ZV_TESTS_SUPPORT_RASTER_FILE_H

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zv::test {

struct RasterPage {
    cups_page_header2_t header{};
    std::vector<uint8_t> lines;
};

// Every page of a CUPS raster file; empty when it cannot be read.
std::vector<RasterPage> readRasterPages(const std::string &path);

}  // namespace zv::test

#endif
