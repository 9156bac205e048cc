/*
 * Wraps one chunk of codec output for the stream: a 13-byte header with its words in little-endian
 * order, the data, a four-byte mark if the page ends, and a closing 0x80. A 100-byte chunk becomes
 * 114 bytes, or 118 at page end.
 */
#include "pagedata/band_encoders.h"

#include <cstdint>
#include <cstring>

#include "pagedata/printer_context.h"

namespace {

void PutLe32(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

size_t pluvCompressData(const PrinterContext *context, uint32_t params0to3, uint32_t params4to7,
                        uint8_t *frame, size_t n, const uint8_t *codecOutput, bool endsPage) {
    PutLe32(frame, params0to3);
    PutLe32(frame + 4, params4to7);
    frame[8] = endsPage ? 0 : 1;
    PutLe32(frame + 9, static_cast<uint32_t>(n + 4));
    std::memcpy(frame + 13, codecOutput, n);
    size_t at = 13 + n;
    if (endsPage) {
        const bool pluvParams =
            context != nullptr && (context->modelMethod2 & kMethodPluvFromOptions) != 0;
        // The last mark byte depends on the model flag; a null context takes 0xDC.
        const uint8_t mark[4] = {0xBD, 0x3C, 0xBC, static_cast<uint8_t>(pluvParams ? 0xBC : 0xDC)};
        std::memcpy(frame + at, mark, sizeof mark);
        at += sizeof mark;
    }
    frame[at++] = 0x80;
    return at;
}
