// Matrix screeners: each source value of a plane line is compared with the thresholds of its
// matrix cell, row by line number and column by page position, both wrapping at the side.
#include <cstring>

#include "colour/CMLIB32/blank_span.h"
#include "colour/CMLIB32/halftone.h"
#include "colour/CMLIB32/ht_matrix_access.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Built with ZV_SCREEN_BASELINE_ONLY, the AVX2 row loop is left out, to test the baseline on any
// machine.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(ZV_SCREEN_BASELINE_ONLY)
#include <immintrin.h>
#define ZV_SCREEN_AVX2 1
#endif

namespace {

using zv::cmlib::WordsAllAre;
using zv::ht::Mod;
using zv::ht::PlaneMatrix;

// Every rule compares `source > threshold` on unsigned values, so a zero source (no black) sets
// no bit whatever the cell holds: white stretches are written as zero bytes unscreened.

// Output value of one pixel with source s and the cell thresholds t.
template <typename V>
inline unsigned Rule1(V s, const V *t) {
    return s > t[0];
}

template <typename V>
inline unsigned Rule2(V s, const V *t) {
    if (!(s > t[0])) return 0;
    return s > t[2] ? 3 : s > t[1] ? 2 : 1;
}

// The search over t0 to t14, as four comparisons whose answers pick the next threshold: each
// level of the search tree adds its bit (t7; then t3 or t11; then t1, t5, t9 or t13; then the
// even one below). A source not above t0 gives 0 whatever the others say. Without branches, as
// the image decides every step.
template <typename V>
inline unsigned Rule4(V s, const V *t) {
    const unsigned a = s > t[7];
    const unsigned b = s > t[3 + 8 * a];
    const unsigned c = s > t[1 + 8 * a + 4 * b];
    const unsigned d = s > t[8 * a + 4 * b + 2 * c];
    const unsigned value = 8 * a + 4 * b + 2 * c + d;
    return value & (0u - static_cast<unsigned>(s > t[0]));
}

struct LineSetup {
    int step;
    int pixels;
    int slot;  // first pixel slot inside the first written byte
    uint8_t *out;
};

// Writes the whole zero bytes of the left blank area; false when the geometry is unusable.
bool BeginLine(const HTparmEx &r, uint8_t *dst, int bits, LineSetup &ls) {
    const HTLInfo &g = r.info;
    if (dst == nullptr || g.leftwhite < 0 || g.srcpixels < 0) return false;
    int perByte = 8 / bits;
    std::memset(dst, 0, static_cast<size_t>(g.leftwhite / perByte));
    ls.out = dst + g.leftwhite / perByte;
    ls.slot = g.leftwhite % perByte;
    ls.step = (r.ucp.mode & HT_MODE_COLOUR) ? 4 : 1;
    ls.pixels = g.srcpixels;
    return ls.pixels > 0;  // an empty line has no byte to start
}

template <typename V, int Bits, unsigned (*Rule)(V, const V *)>
void ScreenGeneric(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition) {
    if (lpHT == nullptr || lpSrc == nullptr) return;
    const auto &r = *static_cast<const HTparmEx *>(lpHT);
    constexpr int L = (1 << Bits) - 1;
    PlaneMatrix<V> pm;
    LineSetup ls;
    if (!zv::ht::GetPlane(r, iColor, L, pm) || !BeginLine(r, lpDst, Bits, ls)) return;
    const V *src = static_cast<const V *>(lpSrc);
    const V *row = pm.cells + size_t(Mod(iVposition, pm.side)) * pm.side * L;
    int col = Mod(r.info.hposition, pm.side);
    constexpr int perByte = 8 / Bits;
    int slot = ls.slot;
    unsigned acc = 0;
    uint8_t *out = ls.out;
    for (int k = 0; k < ls.pixels; ++k) {
        // Eight white pixels from a byte start fill `Bits` whole bytes with zeros.
        if (slot == 0 && ls.step == 1) {
            while (ls.pixels - k >= 8 &&
                   WordsAllAre(reinterpret_cast<const uint8_t *>(src + k), sizeof(V), 0)) {
                std::memset(out, 0, Bits);
                out += Bits;
                k += 8;
                col = (col + 8) % pm.side;
            }
            if (k == ls.pixels) break;
        }
        acc |= Rule(src[size_t(k) * ls.step], row + size_t(col) * L)
               << ((perByte - 1 - slot) * Bits);
        if (++slot == perByte) {
            *out++ = static_cast<uint8_t>(acc);
            acc = 0;
            slot = 0;
        }
        if (++col == pm.side) col = 0;
    }
    if (slot != 0) *out = static_cast<uint8_t>(acc);
}

#if defined(__SSE2__)
uint8_t ReverseBits(uint8_t b) {
    b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
    return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

struct ReverseTable {
    uint8_t v[256];
    ReverseTable() {
        for (int i = 0; i < 256; ++i) v[i] = ReverseBits(static_cast<uint8_t>(i));
    }
};
const ReverseTable kReverse;
#endif

#if defined(ZV_SCREEN_AVX2)
// The 1-bit row loop on AVX2 processors, from pixel k on a 16-pixel phase of 0: 32 pixels a
// step, a white stretch (no black) written as zeros unscreened. Each 8-pixel group's bytes are
// reversed before the comparison so the mask comes out most significant pixel first, byte for
// byte as the line is stored. Returns the first pixel not screened.
__attribute__((target("avx2"))) int ScreenRowAvx2(const uint8_t *src, int k, int pixels,
                                                  const uint8_t *aligned, uint8_t *&out) {
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i *>(aligned));
    const __m256i t =
        _mm256_shuffle_epi8(_mm256_xor_si256(_mm256_broadcastsi128_si256(row), flip), reverse);
    for (; pixels - k >= 32; k += 32, out += 4) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + k));
        if (_mm256_testz_si256(s, s)) {
            std::memset(out, 0, 4);
            continue;
        }
        const __m256i v = _mm256_shuffle_epi8(_mm256_xor_si256(s, flip), reverse);
        const uint32_t m = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(v, t)));
        std::memcpy(out, &m, sizeof m);  // little-endian: pixel group 0 is the first byte
    }
    return k;
}

bool RunsAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

// Sides 8 and 16: the thresholds of the line's row are gathered once, aligned to the output bit
// positions, so every output byte compares 8 pixels against a fixed run of thresholds.
template <int N>
void Screen1bitRow(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition) {
    if (lpHT == nullptr || lpSrc == nullptr) return;
    const auto &r = *static_cast<const HTparmEx *>(lpHT);
    if (r.info.nMatrixSize != N)
        return ScreenGeneric<uint8_t, 1, Rule1<uint8_t>>(lpHT, lpSrc, lpDst, iColor, iVposition);
    PlaneMatrix<uint8_t> pm;
    LineSetup ls;
    if (!zv::ht::GetPlane(r, iColor, 1, pm) || !BeginLine(r, lpDst, 1, ls)) return;
    const uint8_t *row = pm.cells + size_t(Mod(iVposition, N)) * N;
    int col0 = Mod(r.info.hposition, N);
    // aligned[b] holds the threshold of output bit position b (mod 16) counted from the first
    // written byte; pixel k sits at bit position slot + k.
    alignas(16) uint8_t aligned[16];
    for (int b = 0; b < 16; ++b) aligned[b] = row[Mod(col0 + b - ls.slot, N)];
    const uint8_t *src = static_cast<const uint8_t *>(lpSrc);
    uint8_t *out = ls.out;
    int k = 0;
    int pos = ls.slot;
    if (pos != 0) {
        unsigned acc = 0;
        for (; pos < 8 && k < ls.pixels; ++pos, ++k)
            acc |= unsigned(src[size_t(k) * ls.step] > aligned[pos]) << (7 - pos);
        *out++ = static_cast<uint8_t>(acc);
        if (pos < 8) return;
    }
    // pos is now the bit position of pixel k: 8 when the first byte was partial, else 0.
    int phase = pos & 15;
#if defined(__SSE2__)
    if (ls.step == 1) {
        const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
        if (phase == 8 && ls.pixels - k >= 8) {
            unsigned acc = 0;
            for (int b = 0; b < 8; ++b) acc |= unsigned(src[k + b] > aligned[8 + b]) << (7 - b);
            *out++ = static_cast<uint8_t>(acc);
            k += 8;
            phase = 0;
        }
        if (phase == 0) {
            const __m128i t =
                _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i *>(aligned)), flip);
#if defined(ZV_SCREEN_AVX2)
            if (RunsAvx2()) k = ScreenRowAvx2(src, k, ls.pixels, aligned, out);
#endif
            const __m128i zero = _mm_setzero_si128();
            // 32 pixels a step: a white stretch (no black) is four zero bytes unscreened.
            for (; ls.pixels - k >= 32; k += 32, out += 4) {
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k + 16));
                if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero)) == 0xFFFF) {
                    std::memset(out, 0, 4);
                    continue;
                }
                const unsigned ma = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(a, flip), t)));
                const unsigned mb = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(b, flip), t)));
                out[0] = kReverse.v[ma & 0xFF];
                out[1] = kReverse.v[ma >> 8];
                out[2] = kReverse.v[mb & 0xFF];
                out[3] = kReverse.v[mb >> 8];
            }
            for (; ls.pixels - k >= 16; k += 16) {
                __m128i s = _mm_xor_si128(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + k)), flip);
                unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(s, t)));
                out[0] = kReverse.v[m & 0xFF];
                out[1] = kReverse.v[m >> 8];
                out += 2;
            }
        }
    }
#endif
    while (k < ls.pixels) {
        const uint8_t *t = aligned + phase;
        unsigned acc = 0;
        int n = ls.pixels - k < 8 ? ls.pixels - k : 8;
        const uint8_t *s = src + size_t(k) * ls.step;
        if (n == 8 && ls.step == 1 && WordsAllAre(s, 1, 0)) {
            *out++ = 0;
            k += 8;
            phase ^= 8;
            continue;
        }
        for (int b = 0; b < n; ++b) acc |= unsigned(s[size_t(b) * ls.step] > t[b]) << (7 - b);
        *out++ = static_cast<uint8_t>(acc);
        k += n;
        phase ^= 8;
    }
}

// Side 16, 2 bits: the same row gathering, four pixels a byte.
void Screen2bit16(void *lpHT, void *lpSrc, uint8_t *lpDst, int iColor, int iVposition) {
    if (lpHT == nullptr || lpSrc == nullptr) return;
    const auto &r = *static_cast<const HTparmEx *>(lpHT);
    if (r.info.nMatrixSize != 16)
        return ScreenGeneric<uint8_t, 2, Rule2<uint8_t>>(lpHT, lpSrc, lpDst, iColor, iVposition);
    PlaneMatrix<uint8_t> pm;
    LineSetup ls;
    if (!zv::ht::GetPlane(r, iColor, 3, pm) || !BeginLine(r, lpDst, 2, ls)) return;
    const uint8_t *row = pm.cells + size_t(Mod(iVposition, 16)) * 16 * 3;
    int col0 = Mod(r.info.hposition, 16);
    uint8_t t0[16], t1[16], t2[16];
    for (int b = 0; b < 16; ++b) {
        const uint8_t *cell = row + Mod(col0 + b - ls.slot, 16) * 3;
        t0[b] = cell[0];
        t1[b] = cell[1];
        t2[b] = cell[2];
    }
    const uint8_t *src = static_cast<const uint8_t *>(lpSrc);
    uint8_t *out = ls.out;
    int pos = ls.slot;
    unsigned acc = 0;
    for (int k = 0; k < ls.pixels; ++k) {
        uint8_t s = src[size_t(k) * ls.step];
        int b = pos & 15;
        unsigned v = s > t0[b] ? (s > t2[b] ? 3u : s > t1[b] ? 2u : 1u) : 0u;
        acc |= v << ((3 - (pos & 3)) * 2);
        ++pos;
        if ((pos & 3) == 0) {
            *out++ = static_cast<uint8_t>(acc);
            acc = 0;
        }
    }
    if ((pos & 3) != 0) *out = static_cast<uint8_t>(acc);
}

// No screening: any non-zero value sets every bit of its pixel.
template <typename V>
void ScreenNone(void *lpHT, void *lpSrc, uint8_t *lpDst, int, int) {
    if (lpHT == nullptr || lpDst == nullptr) return;
    const auto &r = *static_cast<const HTparmEx *>(lpHT);
    const HTLInfo &g = r.info;
    if (g.leftwhite < 0 || g.srcpixels < 0 || g.rightwhite < 0) return;
    int bits = (r.ucp.dither & HT_DITHER_4BIT) ? 4 : (r.ucp.dither & HT_DITHER_2BIT) ? 2 : 1;
    int64_t total = (int64_t{g.leftwhite} + g.srcpixels + g.rightwhite) * bits;
    std::memset(lpDst, 0, static_cast<size_t>((total + 7) / 8));
    if (lpSrc == nullptr) return;
    const V *src = static_cast<const V *>(lpSrc);
    int step = (r.ucp.mode & HT_MODE_COLOUR) ? 4 : 1;
    unsigned ones = (1u << bits) - 1;
    int64_t pos = int64_t{g.leftwhite} * bits;
    for (int k = 0; k < g.srcpixels; ++k, pos += bits)
        if (src[size_t(k) * step] != 0)
            lpDst[pos / 8] |= static_cast<uint8_t>(ones << (8 - bits - pos % 8));
}

}  // namespace

extern "C" {

void ht1R_1bitEx(void *r, void *s, uint8_t *d, int c, int v) {
    ScreenGeneric<uint8_t, 1, Rule1<uint8_t>>(r, s, d, c, v);
}
void ht1R_2bitEx(void *r, void *s, uint8_t *d, int c, int v) {
    ScreenGeneric<uint8_t, 2, Rule2<uint8_t>>(r, s, d, c, v);
}
void ht1R_4bitEx(void *r, void *s, uint8_t *d, int c, int v) {
    ScreenGeneric<uint8_t, 4, Rule4<uint8_t>>(r, s, d, c, v);
}
void ht1R_1bit_8x8(void *r, void *s, uint8_t *d, int c, int v) {
    Screen1bitRow<8>(r, s, d, c, v);
}
void ht1R_1bit_16x16(void *r, void *s, uint8_t *d, int c, int v) {
    Screen1bitRow<16>(r, s, d, c, v);
}
void ht1R_2bit_16x16(void *r, void *s, uint8_t *d, int c, int v) {
    Screen2bit16(r, s, d, c, v);
}
void ht1R_NoDither(void *r, void *s, uint8_t *d, int c, int v) {
    ScreenNone<uint8_t>(r, s, d, c, v);
}
void ht1R_1bitExHQ(void *r, void *s, uint8_t *d, int c, int v) {
    ScreenGeneric<uint16_t, 1, Rule1<uint16_t>>(r, s, d, c, v);
}
void ht1R_2bitExHQ(void *r, void *s, uint8_t *d, int c, int v) {
    ScreenGeneric<uint16_t, 2, Rule2<uint16_t>>(r, s, d, c, v);
}
void ht1R_4bitExHQ(void *r, void *s, uint8_t *d, int c, int v) {
    ScreenGeneric<uint16_t, 4, Rule4<uint16_t>>(r, s, d, c, v);
}
void ht1R_NoDitherHQ(void *r, void *s, uint8_t *d, int c, int v) {
    ScreenNone<uint16_t>(r, s, d, c, v);
}

}  // extern "C"
