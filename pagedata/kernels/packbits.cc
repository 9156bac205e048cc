#include "pagedata/kernels/packbits.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Bit t set when in[t] == in[t + 1], for the 64 positions from `in` (65 bytes are read).
uint64_t PairBits64(const uint8_t *in) {
#if defined(__SSE2__)
    uint64_t bits = 0;
    for (unsigned k = 0; k < 4; ++k) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * k + 1));
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        bits |= static_cast<uint64_t>(mask) << (16 * k);
    }
    return bits;
#else
    // Byte compares the compiler turns into vector compares, gathered eight bits at a time.
    uint8_t equal[64];
    for (unsigned t = 0; t < 64; ++t) equal[t] = in[t] == in[t + 1];
    uint64_t bits = 0;
    for (unsigned k = 0; k < 8; ++k) {
        uint64_t ones;  // 0 or 1 in each byte
        std::memcpy(&ones, equal + 8 * k, 8);
        bits |= ((ones * 0x0102040810204080ull) >> 56) << (8 * k);
    }
    return bits;
#endif
}

// Pair-start bits of positions [base, end): at most kWindowWords words from `base`, the pairs
// that lie inside the input. The words after the filled ones read as zero (no pair), so a look
// up to 191 positions past the window's end finds none.
struct PairWindow {
    size_t base = 0;
    size_t end = 0;     // positions below end are filled in
    size_t refill = 0;  // a position above this needs the next window
    // Left uninitialised: Fill sets every word At can reach, and zeroing the whole array on
    // each call cost as much as coding a short line.
    uint64_t words[kWindowWords + 5];

    void Fill(const uint8_t *in, size_t length, size_t from) {
        base = from;
        end = std::min(length, from + kWindowBytes);
        // Decisions look at most 128 positions ahead; the last window reaches the end.
        refill = end < length ? end - kMaxRun : SIZE_MAX;
        size_t w = 0;
        size_t q = from;
        // Whole words while the byte after them is still input.
        for (; q + 64 < length && q + 64 <= end; q += 64, ++w) words[w] = PairBits64(in + q);
        // The last, partial word, and the words a look past the end reads.
        for (size_t z = w; z < w + 5; ++z) words[z] = 0;
        unsigned t = 0;
        for (; q + t + 8 < length && q + t + 8 <= end; t += 8)
            words[w] |= PairBits8(in, q + t) << t;
        for (; q + t < end && q + t + 1 < length; ++t) {
            if (in[q + t] == in[q + t + 1]) words[w] |= uint64_t{1} << t;
        }
    }

    // The pair-start bits from position p (base <= p < end + 128) as one unaligned load of the
    // bit string: `valid` (57 to 64) of them, the bits above those zero.
    uint64_t At(size_t p, unsigned &valid) const {
        const size_t off = p - base;
        uint64_t bits;
        std::memcpy(&bits, reinterpret_cast<const uint8_t *>(words) + off / 8, sizeof bits);
        valid = 64 - static_cast<unsigned>(off % 8);
        return bits >> (off % 8);
    }

    // Pair starts in a row from p, at most 127 (the longest run codes 128 bytes).
    size_t RunFrom(size_t p) const {
        size_t n = 0;
        while (n < kMaxRun - 1) {
            unsigned valid;
            const auto ones = static_cast<unsigned>(std::countr_one(At(p + n, valid)));
            n += ones;
            if (ones < valid) break;
        }
        return std::min(n, kMaxRun - 1);
    }

    // Positions from p before the next pair start, at most `limit`.
    size_t GapFrom(size_t p, size_t limit) const {
        size_t n = 0;
        while (n < limit) {
            unsigned valid;
            const uint64_t bits = At(p + n, valid);
            if (bits != 0) return std::min(limit, n + static_cast<size_t>(std::countr_zero(bits)));
            n += valid;
        }
        return limit;
    }
};

}  // namespace

size_t packbitsCompress(uint8_t *out, const uint8_t *in, size_t length) {
    if (out == nullptr || in == nullptr || length == 0) return 0;
    // Short literal stretches (most of them) are copied as sixteen bytes where the input and the
    // worst-case output room allow it: the copy may write past the code's end, never past the room.
    const size_t room = packbitsWorstCase(length);
    PairWindow pairs;
    size_t written = 0;
    size_t i = 0;
    auto putRun = [&](size_t pairCount) {
        out[written] = static_cast<uint8_t>(-static_cast<int>(pairCount));
        out[written + 1] = in[i];
        written += 2;
        i += pairCount + 1;
    };
    auto putLiteral = [&](size_t count) {
        out[written] = static_cast<uint8_t>(count - 1);
        if (count <= 16 && i + 16 <= length && written + 17 <= room) {
            std::memcpy(out + written + 1, in + i, 16);
        } else {
            std::memcpy(out + written + 1, in + i, count);
        }
        written += count + 1;
        i += count;
    };
    while (i < length) {
        pairs.Fill(in, length, i);
        const size_t stop = pairs.refill < length ? pairs.refill + 1 : length;
        while (i < stop) {
            unsigned valid;
            uint64_t bits = pairs.At(i, valid);
            if (bits & 1) {
                if (static_cast<unsigned>(std::countr_one(bits)) >= valid) {
                    putRun(pairs.RunFrom(i));
                    continue;
                }
            } else if (bits == 0) {
                putLiteral(pairs.GapFrom(i, std::min(kMaxRun, length - i)));
                continue;
            }
            // Codes that end within the bits are taken from them, shifted along.
            for (;;) {
                if (bits & 1) {
                    const auto ones = static_cast<unsigned>(std::countr_one(bits));
                    if (ones >= valid) break;
                    putRun(ones);
                    bits = (bits >> ones) >> 1;
                    valid -= ones + 1;
                } else {
                    if (bits == 0) break;
                    const auto count = static_cast<unsigned>(std::countr_zero(bits));
                    putLiteral(count);
                    bits >>= count;
                    valid -= count;
                }
            }
        }
    }
    return written;
}

size_t packbitsCompress(std::span<uint8_t> out, std::span<const uint8_t> in) {
    if (in.empty() || out.size() < packbitsWorstCase(in.size())) return 0;
    return packbitsCompress(out.data(), in.data(), in.size());
}
