#include "pagedata/band_encoders.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pagedata/band_pipeline.h"
#include "pagedata/printer_context.h"

namespace {

constexpr size_t kMaxRun = 128;
static_assert(std::endian::native == std::endian::little, "byte scans read words little-endian");

// Pair starts (bytes equal to the byte after them) are kept as bits, 64 positions a word, for a
// window of the input; runs and literal stretches are then found with bit counts, a few
// instructions per run or stretch instead of a scan per byte.
constexpr size_t kWindowWords = 64;
constexpr size_t kWindowBytes = kWindowWords * 64;

// Bit t set when in[at + t] == in[at + t + 1], for the 8 positions from `at` (at + 8 < length).
uint64_t PairBits8(const uint8_t *in, size_t at) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint64_t a, b;
    std::memcpy(&a, in + at, 8);
    std::memcpy(&b, in + at + 1, 8);
    const uint64_t x = a ^ b;
    // High bit of each byte set exactly where the byte of x is zero (no borrow between bytes).
    const uint64_t zero = ~(((x & kLow7) + kLow7) | x) & kHigh;
    // Gathers the eight high bits into the low byte, byte k to bit k.
    return ((zero >> 7) * 0x0102040810204080ull) >> 56;
}

// Bit t set when in[t] == in[t + 1], for the 64 positions from `in` (65 bytes are read). The
// byte compares are a loop the compiler turns into vector compares.
uint64_t PairBits64(const uint8_t *in) {
    uint8_t equal[64];
    for (unsigned t = 0; t < 64; ++t) equal[t] = in[t] == in[t + 1];
    uint64_t bits = 0;
    for (unsigned k = 0; k < 8; ++k) {
        uint64_t ones;  // 0 or 1 in each byte
        std::memcpy(&ones, equal + 8 * k, 8);
        bits |= ((ones * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return bits;
}

// Pair-start bits of positions [base, end): at most kWindowWords words from `base`, the pairs
// that lie inside the input. The words after the filled ones read as zero (no pair), so a look
// up to 127 positions past the input's end finds none.
struct PairWindow {
    size_t base = 0;
    size_t end = 0;      // positions below end are filled in
    size_t refill = 0;   // a position above this needs the next window
    // Left uninitialised: Fill sets every word At can reach, and zeroing the whole array on
    // each call cost as much as coding a short line.
    uint64_t words[kWindowWords + 3];

    void Fill(const uint8_t *in, size_t length, size_t from) {
        base = from;
        end = std::min(length, from + kWindowBytes);
        // Decisions look at most 128 positions ahead; the last window reaches the end.
        refill = end < length ? end - kMaxRun : SIZE_MAX;
        size_t w = 0;
        size_t q = from;
        // Whole words while the byte after them is still input.
        for (; q + 64 < length && q + 64 <= end; q += 64, ++w) words[w] = PairBits64(in + q);
        // The last, partial word, and the two words a look past the end reads.
        words[w] = words[w + 1] = words[w + 2] = 0;
        unsigned t = 0;
        for (; q + t + 8 < length && q + t + 8 <= end; t += 8) words[w] |= PairBits8(in, q + t) << t;
        for (; q + t < end && q + t + 1 < length; ++t) {
            if (in[q + t] == in[q + t + 1]) words[w] |= uint64_t{1} << t;
        }
    }

    // The 64 pair-start bits from position p (base <= p < end + 64).
    uint64_t At(size_t p) const {
        const size_t off = p - base;
        const size_t w = off / 64;
        const unsigned s = off % 64;
        // The second shift is split so that s = 0 shifts by 64 without undefined behaviour.
        return (words[w] >> s) | ((words[w + 1] << 1) << (63 - s));
    }
};

void PutLe32(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace

size_t packbitsCompress(uint8_t *out, const uint8_t *in, size_t length) {
    if (out == nullptr || in == nullptr || length == 0) return 0;
    // Short literal stretches (most of them) are copied as eight bytes where the input and the
    // worst-case output room allow it: the copy may write past the code's end, never past the room.
    const size_t room = packbitsWorstCase(length);
    PairWindow pairs;
    pairs.Fill(in, length, 0);
    // The pair-start bits from position i, `known` of them; the bits above are zero. Most runs
    // and stretches end within them, so the bits are shifted along rather than looked up again.
    uint64_t ahead = 0;
    unsigned known = 0;
    auto advance = [&](size_t n) {
        if (n < known) {
            ahead >>= n;
            known -= static_cast<unsigned>(n);
        } else {
            known = 0;
        }
    };
    size_t written = 0;
    size_t i = 0;
    auto lookAt = [&] {
        if (i > pairs.refill) {
            pairs.Fill(in, length, i);
            known = 0;
        }
        if (known == 0) {
            ahead = pairs.At(i);
            known = 64;
        }
    };
    while (i < length) {
        lookAt();
        if (!(ahead & 1)) {
            // A literal stretch up to the next pair start, at most 128 bytes.
            size_t next = kMaxRun;
            if (ahead != 0) {
                next = static_cast<size_t>(std::countr_zero(ahead));
            } else {
                // No pair start among the known bits: look on the window.
                known = 0;
                if (const uint64_t first = pairs.At(i)) {
                    next = static_cast<size_t>(std::countr_zero(first));
                } else if (const uint64_t later = pairs.At(i + 64)) {
                    next = 64 + static_cast<size_t>(std::countr_zero(later));
                }
            }
            const size_t count = std::min({next, kMaxRun, length - i});
            out[written++] = static_cast<uint8_t>(count - 1);
            if (count <= 8 && i + 8 <= length && written + 8 <= room) {
                std::memcpy(out + written, in + i, 8);
            } else {
                std::memcpy(out + written, in + i, count);
            }
            written += count;
            i += count;
            advance(count);
            // A stretch cut at 128 bytes may be followed by anything; one that stopped at a pair
            // start is followed by a run, which is coded straight away.
            if (count != next || next == kMaxRun) continue;
            lookAt();
        }
        // A run: as many bytes as there are pair starts in a row, plus one, at most 128.
        size_t pairCount = static_cast<size_t>(std::countr_one(ahead));
        if (pairCount >= known) {
            // The run goes on past the known bits: count it on the window.
            pairCount = static_cast<size_t>(std::countr_one(pairs.At(i)));
            if (pairCount == 64) pairCount += static_cast<size_t>(std::countr_one(pairs.At(i + 64)));
            pairCount = std::min(pairCount, kMaxRun - 1);
            known = 0;
        }
        out[written] = static_cast<uint8_t>(-static_cast<int>(pairCount));
        out[written + 1] = in[i];
        written += 2;
        i += pairCount + 1;
        advance(pairCount + 1);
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
        const bool pluvParams = context != nullptr && (context->modelMethod2 & kMethodPluvParams) != 0;
        const uint8_t mark[4] = {0xBD, 0x3C, 0xBC, static_cast<uint8_t>(pluvParams ? 0xBC : 0xDC)};
        std::memcpy(frame + at, mark, sizeof mark);
        at += sizeof mark;
    }
    frame[at++] = 0x80;
    return at;
}
