// The byte encoders of the PackBits and band-codec bands: PackBits runs and the frame around
// one chunk of band-codec output.
#ifndef ZV_PAGEDATA_BAND_ENCODERS_H
#define ZV_PAGEDATA_BAND_ENCODERS_H

#include <cstddef>
#include <cstdint>

struct PrinterContext;

// PackBits code of `length` bytes into `out`, which must hold packbitsWorstCase(length) bytes
// (bytes after the code, within that room, may be overwritten); returns the code's length (0
// when a pointer is missing).
size_t packbitsCompress(uint8_t *out, const uint8_t *in, size_t length);

// Frames `n` bytes of band-codec output for one plane: the plane's eight parameter bytes (given
// as the little-endian words of bytes 0-3 and 4-7), the more-flag, the length, the output and,
// in a frame that ends the page, the end mark. `frame` holds n + 18 bytes; returns its length.
size_t pluvCompressData(const PrinterContext *context, uint32_t params0to3, uint32_t params4to7,
                        uint8_t *frame, size_t n, const uint8_t *codecOutput, bool endsPage);

#endif
