// Whole-page MMR (two-dimensional, reference-line) coder for 1-bit pages.
//
// The coded stream has no EOL per line, no uncompressed mode, ends with EOFB, and writes each code
// least significant bit first into its bytes. Coding that would not fit the output capacity (the
// caller passes the raw page size) gives 0, so the caller can fall back to the raw page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zv::pagedata {

// Widest line the coder accepts, in pixels; wider pages are not coded (raw fallback).
inline constexpr std::size_t kMmrMaxWidth = 32767;

// Codes `lines` lines of `lineBytes` bytes (1 = black, first pixel in the most significant bit;
// the coded width is lineBytes * 8 pixels) into `out`. Returns the byte count, or 0 when the page
// could not be coded (no lines, too wide, a line with more changes than the coder allows, or
// output beyond out.size()). `linesCoded` reports how many lines were coded before stopping.
std::size_t encode_to_MMR(std::span<const std::uint8_t> page, std::size_t lineBytes,
                          std::size_t lines, std::span<std::uint8_t> out,
                          std::size_t *linesCoded = nullptr);

}  // namespace zv::pagedata
