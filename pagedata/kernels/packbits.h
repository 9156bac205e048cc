// PackBits coding of one line: runs of two to 128 equal bytes as a repeat, the bytes between
// them as literal stretches of at most 128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Largest output of the PackBits encoder for n input bytes: a literal byte between runs of two
// costs two bytes for one, so the worst case is a third above the input, not n + n/128.
constexpr size_t packbitsWorstCase(size_t n) {
    return n + (n + 2) / 3 + 1;
}

// PackBits code of `length` bytes into `out`, which must hold packbitsWorstCase(length) bytes
// (bytes after the code, within that room, may be overwritten); returns the code's length (0
// when a pointer is missing).
size_t packbitsCompress(uint8_t *out, const uint8_t *in, size_t length);

// The same over spans: 0, with nothing written, when `out` is shorter than
// packbitsWorstCase(in.size()).
size_t packbitsCompress(std::span<uint8_t> out, std::span<const uint8_t> in);
