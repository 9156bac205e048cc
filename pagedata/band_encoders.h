// The frame around one chunk of band-codec output (PackBits itself is a kernel:
// kernels/packbits.h).
#ifndef ZV_PAGEDATA_BAND_ENCODERS_H
#define ZV_PAGEDATA_BAND_ENCODERS_H

#include <cstddef>
#include <cstdint>

struct PrinterContext;

// Frames `n` bytes of band-codec output for one plane: the plane's eight parameter bytes (given
// as the little-endian words of bytes 0-3 and 4-7), the more-flag, the length, the output and,
// in a frame that ends the page, the end mark. `frame` holds n + 18 bytes; returns its length.
size_t pluvCompressData(const PrinterContext *context, uint32_t params0to3, uint32_t params4to7,
                        uint8_t *frame, size_t n, const uint8_t *codecOutput, bool endsPage);

#endif
