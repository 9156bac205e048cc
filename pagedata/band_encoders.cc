#include "pagedata/band_encoders.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pagedata/printer_context.h"

namespace {

constexpr size_t kMaxRun = 128;
static_assert(std::endian::native == std::endian::little, "byte scans read words little-endian");

// End of the run of equal bytes starting at i (at most 128 bytes, within the input). Compares
// eight bytes at a time: blank and solid lines are mostly long runs.
size_t searchContData(const uint8_t *buf, size_t i, size_t length) {
    const size_t limit = std::min(length, i + kMaxRun);
    const uint8_t v = buf[i];
    const uint64_t pattern = 0x0101010101010101ull * v;
    size_t j = i + 1;
    while (j + 8 <= limit) {
        uint64_t w;
        std::memcpy(&w, buf + j, 8);
        if (const uint64_t x = w ^ pattern) return j + static_cast<size_t>(std::countr_zero(x)) / 8 - 1;
        j += 8;
    }
    while (j < limit && buf[j] == v) ++j;
    return j - 1;
}

// End of the literal stretch starting at i: one byte before the first byte (within the next 128)
// that equals its successor, else as far as 128 bytes or the input reach. Looks for equal
// neighbours eight at a time.
size_t searchDescData(const uint8_t *buf, size_t i, size_t length) {
    const size_t pairEnd = std::min(i + kMaxRun, length - 1);  // pair starts lie below this
    auto stopBefore = [i](size_t q) { return q > i ? q - 1 : q; };
    size_t q = i;
    while (q + 8 <= pairEnd) {
        uint64_t a, b;
        std::memcpy(&a, buf + q, 8);
        std::memcpy(&b, buf + q + 1, 8);
        const uint64_t x = a ^ b;  // a zero byte marks a byte equal to its successor
        const uint64_t zero = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;
        if (zero) return stopBefore(q + static_cast<size_t>(std::countr_zero(zero)) / 8);
        q += 8;
    }
    for (; q < pairEnd; ++q)
        if (buf[q] == buf[q + 1]) return stopBefore(q);
    return std::min(length - 1, i + kMaxRun - 1);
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
        // Literal stretches of text raster are mostly a few bytes: a plain loop beats a call.
        for (size_t n = i; n <= k; ++n) out[written++] = in[n];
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
