// libtiff's CCITT Group 4 coder used as an independent reference: decodes MMR strips that our
// coder wrote and encodes pages for side-by-side comparisons. Works on in-memory TIFF files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zv::testing {

// Decodes one G4 strip (codes least significant bit first, 1 = black) of `width` x `lines`
// into lines of width / 8 bytes; none when libtiff reports an error.
std::optional<std::vector<std::uint8_t>> tiffDecodeG4(std::span<const std::uint8_t> coded,
                                                      std::uint32_t width, std::uint32_t lines);

// Encodes a page of lines of width / 8 bytes with libtiff's G4 coder (least significant bit
// first), returning the coded strip; none on error.
std::optional<std::vector<std::uint8_t>> tiffEncodeG4(std::span<const std::uint8_t> page,
                                                      std::uint32_t width, std::uint32_t lines);

}  // namespace zv::testing
