/*
 * Parses a page-data stream, decodes it to bitmaps and compares these with the expected raster
 * pages, first by count and height, then line by line. A fatal assertion returns from this
 * function only, so a caller carries on unless it checks for the failure itself.
 */
#include "tests/support/raster_pages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace zv::test {

// Compares the decoded stream with the pages, line by line.
void expectStreamDecodesToPages(std::span<const uint8_t> stream,
                                const std::vector<RasterPage> &pages, double maxEncodedShare) {
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
    zvstream::DecodeOptions options;
    options.pluvDecode = zvstream::PluvDecoder();
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed, options);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(decoded.pages.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        const RasterPage &page = pages[i];
        const zvstream::DecodedPage &got = decoded.pages[i];
        const size_t bpl = page.header.cupsBytesPerLine;
        ASSERT_EQ(got.lines[0], static_cast<int>(page.header.cupsHeight));
        // Decoded lines may be padded beyond the raster's, so each side steps by its own line
        // length and only the raster's bytes are compared.
        ASSERT_GE(got.lineBytes, bpl);
        size_t ink = 0;
        for (unsigned y = 0; y < page.header.cupsHeight; ++y) {
            const uint8_t *want = page.lines.data() + y * bpl;
            ASSERT_EQ(std::memcmp(got.plane[0].data() + y * got.lineBytes, want, bpl), 0)
                << "page " << i << " line " << y;
            // Counts bytes with any ink, not pixels. It keeps two blank pages from passing as a
            // match.
            for (size_t x = 0; x < bpl; ++x) ink += want[x] != 0;
        }
        EXPECT_GT(ink, 1000u) << "the rendered page has content";
        // With a share of 0.5, a page of 1,000,000 raster bytes must encode to fewer than 500,000.
        if (maxEncodedShare > 0) {
            EXPECT_LT(static_cast<double>(got.encodedBytes),
                      static_cast<double>(page.lines.size()) * maxEncodedShare)
                << "text pages compress";
        }
    }
}

}  // namespace zv::test
