// Code tables of the band stream, shared by the encoder, the decoder and the bit writer.
#ifndef ZV_CODEC_BRNT_STREAM_H
#define ZV_CODEC_BRNT_STREAM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv::codec {

enum Command : int {
    kCmdUp = 0,
    kCmdCache = 1,
    kCmdXup = 2,
    kCmdRaw = 3,
    kCmdLeft = 4,
    kCmdFar = 5,
    kCmdXleft = 6,
    kCmdHigh = 7,
    kCmdZero = 8,
    kCmdNop = 9,
    kCmdEnd = 10,
    kCmdEnd2 = 11,
    kCommandCount = 12,
};

struct Code {
    std::uint32_t bits;
    unsigned length;
};

inline constexpr std::array<Code, kCommandCount> kCommandCodes{{
    {0b1, 1},
    {0b01, 2},
    {0b0011, 4},
    {0b0010, 4},
    {0b0001, 4},
    {0b00001, 5},
    {0b000001, 6},
    {0b00000011, 8},
    {0b00000010, 8},
    {0b00000000, 8},
    {0b0000000111, 10},
    {0b0000000110, 10},
}};

// True for the commands that carry a count (copies and high).
constexpr bool carriesCount(int command) {
    return command == kCmdUp || command == kCmdXup || command == kCmdLeft || command == kCmdFar ||
           command == kCmdXleft || command == kCmdHigh;
}

// Class code and extra bits of a count from 0 to 127, as one code.
constexpr Code countCode(unsigned n) {
    if (n == 0) return {0, 6};
    unsigned k = 0;
    while ((n >> (k + 1)) != 0) ++k;
    constexpr std::array<Code, 7> classes{
        {{0b11, 2}, {0b10, 2}, {0b01, 2}, {0b001, 3}, {0b0001, 4}, {0b00001, 5}, {0b000001, 6}}};
    const Code c = classes[k];
    return {(c.bits << k) | (n - (1u << k)), c.length + k};
}

inline constexpr auto kCountCodes = [] {
    std::array<Code, 128> table{};
    for (unsigned n = 0; n < 128; ++n) table[n] = countCode(n);
    return table;
}();

// A command followed by its count (0 to 127) as one code of at most 18 bits.
constexpr Code withCount(int command, unsigned n) {
    const Code c = kCommandCodes[command];
    const Code k = kCountCodes[n];
    return {(c.bits << k.length) | k.bits, c.length + k.length};
}

// Code of a copy command (or high) with a count of 0 to 127, by command index and count.
inline constexpr auto kCopyCodes = [] {
    std::array<std::array<Code, 128>, kCmdHigh + 1> table{};
    for (int cmd = 0; cmd <= kCmdHigh; ++cmd)
        if (carriesCount(cmd))
            for (unsigned n = 0; n < 128; ++n) table[cmd][n] = withCount(cmd, n);
    return table;
}();

// The 16-entry most-recently-used byte cache, kept in distance order: entry 0 is the top (the
// most recent), a hit moves its entry to the top and the entries above it down by one, a new
// byte pushes every entry down and drops the last. Entries never written hold 0.
class ByteCache {
public:
    // Distance of the first of the `written` most recent entries that holds v, or -1.
    int find(std::uint8_t v, unsigned written) const {
#if defined(__SSE2__)
        const __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mru_));
        const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(
                                  _mm_cmpeq_epi8(all, _mm_set1_epi8(static_cast<char>(v))))) &
                              ((1u << written) - 1);
        return hits ? __builtin_ctz(hits) : -1;
#else
        for (unsigned d = 0; d < written; ++d)
            if (mru_[d] == v) return static_cast<int>(d);
        return -1;
#endif
    }
    std::uint8_t at(unsigned d) const {
        return mru_[d];
    }
    // Moves the entry at distance d to the top.
    void moveToTop(unsigned d) {
        insertTop(mru_[d], d);
    }
    // Stores a new byte at the top.
    void push(std::uint8_t v) {
        insertTop(v, 15);
    }

private:
    // Entries 0 .. d-1 move down by one over entry d; v becomes entry 0.
    void insertTop(std::uint8_t v, unsigned d) {
#if defined(__SSE2__)
        const __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i *>(mru_));
        const __m128i shifted = _mm_slli_si128(all, 1);
        const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
        const __m128i moved = _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(d + 1)));
        __m128i result = _mm_or_si128(_mm_and_si128(moved, shifted), _mm_andnot_si128(moved, all));
        result = _mm_or_si128(result, _mm_cvtsi32_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(mru_), result);
#else
        std::memmove(mru_ + 1, mru_, d);
        mru_[0] = v;
#endif
    }

    std::uint8_t mru_[16] = {};
};

// Bits of one copy command of `count` bytes (0 to 16383), high command included.
constexpr unsigned copyCodeLength(int command, std::size_t count) {
    unsigned bits = kCopyCodes[command][count & 127].length;
    if (count >= 128) bits += kCopyCodes[kCmdHigh][count >> 7].length;
    return bits;
}

// Most-significant-first bit packing into a byte buffer; every full byte is masked as it is
// stored. The caller guarantees room: only whole bytes are ever stored, never past position().
class BitSink {
public:
    BitSink(std::uint8_t *out, std::uint8_t mask) : out_(out), mask_(mask) {
        mask32_ = 0x01010101u * mask;
    }
    // Resumes a partly written stream: `pos` bytes stored, `pending` bits (fewer than 8) held.
    BitSink(std::uint8_t *out, std::uint8_t mask, std::size_t pos, std::uint32_t pending,
            unsigned pendingBits)
        : BitSink(out, mask) {
        pos_ = pos;
        acc_ = pending;
        nbits_ = pendingBits;
    }

    // Appends `length` (at most 32) bits.
    void put(std::uint32_t bits, unsigned length) {
        acc_ = (acc_ << length) | bits;
        nbits_ += length;
        if (nbits_ >= 32) {
            nbits_ -= 32;
            const std::uint32_t word = static_cast<std::uint32_t>(acc_ >> nbits_) ^ mask32_;
            const std::uint8_t bytes[4] = {
                static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
            std::memcpy(out_ + pos_, bytes, 4);
            pos_ += 4;
        }
    }
    void put(Code code) { put(code.bits, code.length); }

    // Writes a copy command (or high) with any count up to 16383, high part first.
    void putCopy(int command, std::size_t count) {
        if (count >= 128) put(kCopyCodes[kCmdHigh][count >> 7]);
        put(kCopyCodes[command][count & 127]);
    }

    // Stores every full byte still held; fewer than 8 bits stay pending.
    void storeFullBytes() {
        while (nbits_ >= 8) {
            nbits_ -= 8;
            out_[pos_++] = static_cast<std::uint8_t>(acc_ >> nbits_) ^ mask_;
        }
    }

    // Completes the last byte with zero bits and pads with masked zero bytes to a multiple of 4.
    std::size_t closeAligned() {
        storeFullBytes();
        if (nbits_ > 0) {
            out_[pos_++] = static_cast<std::uint8_t>(acc_ << (8 - nbits_)) ^ mask_;
            nbits_ = 0;
        }
        while (pos_ % 4 != 0) out_[pos_++] = mask_;
        return pos_;
    }

    // Bytes the stream takes so far, counting only complete bytes.
    std::size_t position() const { return pos_ + nbits_ / 8; }
    std::uint32_t pendingBits() const {
        return static_cast<std::uint32_t>(acc_ & ((1u << nbits_) - 1));
    }
    unsigned pendingCount() const { return nbits_; }

    struct State {
        std::size_t pos;
        std::uint64_t acc;
        unsigned nbits;
    };
    State save() const { return {pos_, acc_, nbits_}; }
    void restore(const State &s) {
        pos_ = s.pos;
        acc_ = s.acc;
        nbits_ = s.nbits;
    }

private:
    std::uint8_t *out_;
    std::size_t pos_ = 0;
    std::uint64_t acc_ = 0;
    unsigned nbits_ = 0;
    std::uint8_t mask_;
    std::uint32_t mask32_;
};

}  // namespace zv::codec

#endif
