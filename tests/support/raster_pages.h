// CUPS raster pages read from a file, and the check that a page-data stream decodes back to them.
#ifndef ZV_TESTS_SUPPORT_RASTER_PAGES_H
#define ZV_TESTS_SUPPORT_RASTER_PAGES_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tests/support/raster_file.h"

namespace zv::test {

// Decodes a page-data stream with the independent stream reader and checks, with GoogleTest
// assertions, that its pages equal the raster pages pixel for pixel and hold content;
// maxEncodedShare > 0 also bounds each page's encoded bytes by that share of its raster bytes.
void expectStreamDecodesToPages(std::span<const uint8_t> stream,
                                const std::vector<RasterPage> &pages, double maxEncodedShare = 0);

}  // namespace zv::test

#endif
