#include "pagedata/band_encoders.h"

#include <cstring>

#include "pagedata/printer_context.h"

namespace {

constexpr size_t kMaxRun = 128;

// End of the run of equal bytes starting at i (at most 128 bytes, within the input).
size_t searchContData(const uint8_t *buf, size_t i, size_t length) {
    size_t j = i;
    while (j + 1 < length && buf[j + 1] == buf[j] && j - i + 1 < kMaxRun) ++j;
    return j;
}

// End of the literal stretch starting at i: one byte before the next pair of equal bytes.
size_t searchDescData(const uint8_t *buf, size_t i, size_t length) {
    size_t k = i;
    while (k + 1 < length && k - i + 1 < kMaxRun && buf[k + 1] != buf[k]) ++k;
    // Stop before a byte that starts a run.
    if (k + 1 < length && buf[k + 1] == buf[k] && k > i) --k;
    return k;
}

void PutLe32(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

size_t packbitsCompress(uint8_t *out, const uint8_t *in, size_t length) {
    if (out == nullptr || in == nullptr) return 0;
    size_t written = 0;
    size_t i = 0;
    while (i < length) {
        const size_t j = searchContData(in, i, length);
        if (j > i) {
            out[written++] = static_cast<uint8_t>(static_cast<int>(i) - static_cast<int>(j));
            out[written++] = in[i];
            i = j + 1;
            continue;
        }
        const size_t k = searchDescData(in, i, length);
        out[written++] = static_cast<uint8_t>(k - i);
        std::memcpy(out + written, in + i, k - i + 1);
        written += k - i + 1;
        i = k + 1;
    }
    return written;
}

size_t pluvCompressData(const PrinterContext *context, uint32_t params0to3, uint32_t params4to7,
                        uint8_t *frame, size_t n, const uint8_t *codecOutput, bool endsPage) {
    PutLe32(frame, params0to3);
    PutLe32(frame + 4, params4to7);
    frame[8] = endsPage ? 0 : 1;
    PutLe32(frame + 9, static_cast<uint32_t>(n + 4));
    std::memcpy(frame + 13, codecOutput, n);
    size_t at = 13 + n;
    if (endsPage) {
        const bool pluvParams = context != nullptr && (context->modelMethod2 & 0x4) != 0;
        const uint8_t mark[4] = {0xBD, 0x3C, 0xBC, static_cast<uint8_t>(pluvParams ? 0xBC : 0xDC)};
        std::memcpy(frame + at, mark, sizeof mark);
        at += sizeof mark;
    }
    frame[at++] = 0x80;
    return at;
}
