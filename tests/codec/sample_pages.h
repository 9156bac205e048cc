// Synthetic 1-bit pages for codec tests and benchmarks: text-like, halftone-like, random, blank.
#ifndef ZV_TESTS_CODEC_SAMPLE_PAGES_H
#define ZV_TESTS_CODEC_SAMPLE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::samples {

// A page of `lines` lines of `width` bytes (8 pixels each, most significant bit first).
struct Page {
    std::size_t width;
    std::size_t lines;
    std::vector<std::uint8_t> bytes;
};

// Lines of words made of glyph-like strokes, at 600 dpi proportions, with page margins.
Page textPage(std::size_t width, std::size_t lines, unsigned seed);
// A smooth picture screened with an 8x8 ordered dither.
Page halftonePage(std::size_t width, std::size_t lines, unsigned seed);
// Independent random bytes.
Page randomPage(std::size_t width, std::size_t lines, unsigned seed);
// All zero.
Page blankPage(std::size_t width, std::size_t lines);

// An A4 page at 600 dpi: 4960 x 7016 pixels.
inline constexpr std::size_t kA4Width = 620;
inline constexpr std::size_t kA4Lines = 7016;

// The A4 pages the benchmarks use, made once: 0 text, 1 halftone, 2 blank.
const Page &a4Sample(int kind);
// "text", "halftone" or "blank".
const char *a4SampleName(int kind);

}  // namespace zv::samples

#endif
