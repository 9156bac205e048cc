// Renders real documents to 1-bit rasters with Ghostscript, for end-to-end encoder checks and
// benchmarks on pages like those a printer gets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zv::testing {

// One bi-level page: lines of `lineBytes` bytes, 1 = black, first pixel in the top bit.
struct BitmapPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t lineBytes = 0;
    std::vector<std::uint8_t> bits;
};

// Renders the first page of `document` (PDF or PostScript) on A4 at `dpi`; none when Ghostscript
// is missing or fails.
std::optional<BitmapPage> renderFirstPage(const std::string &document, int dpi);

// Writes a PostScript file of dense running text (an A4 letter-like page) into `dir` and
// returns its path.
std::string writeTextPagePostScript(const std::string &dir);

}  // namespace zv::testing
