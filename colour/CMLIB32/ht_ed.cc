// Error diffusion: serpentine, twelve weights over two lines below, a tone curve in front and a
// threshold of 127 shaken by a random row per line.
#include <cstring>

#include "colour/CMLIB32/halftone.h"
#include "colour/CMLIB32/ht_lines.h"

namespace {

using zv::ht::AllocLines;
using zv::ht::FreeBlock;
using zv::ht::GeometryFits;
using zv::ht::GrowLines;

// The position x of a line sits at x + kPad, so two neighbours on either side always exist.
constexpr int kPad = 2;
constexpr uint32_t kDefaultLineLen = 10004;

constexpr uint8_t err_index_p[3][3] = {{2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
constexpr uint8_t ED_bit[8] = {128, 64, 32, 16, 8, 4, 2, 1};

struct Lines {
    int16_t *cur;
    const int16_t *up1;
    const int16_t *up2;
};

// Pixels per pass: the terms of the two lines above are summed for a run of pixels first, where
// nothing depends on the dots being placed, and only the current line's terms run one by one.
constexpr int kRun = 256;

// Rounds (rest + 7 * c1) / 48 to the nearest, halves away from zero: floor((sum + 24) / 48), or
// floor((sum + 23) / 48) below zero; c1 is the newest error of the current line. The sum is a
// signed 16-bit value, but it never wraps: every error this diffusion stores lies within -143 to
// 143 (a value above the threshold, at most 143, loses 255; a weighted sum of stored errors over
// the weights' total, 48, stays within the same bound, and the tone curve adds 0 to 255), so
// |sum| < 48 * 144. On that range x = sum + 24 + 48 * 150 is positive and x * ceil(2^20 / 48)
// fits 32 bits: its top bits are floor(x / 48), and its low 20 bits stay below 2^14 exactly when
// 48 divides x. This is the chain from one pixel to the next, so the part of `rest` is
// multiplied while c1 is still being computed, and the step down of an exact half below zero,
// one pixel in about a hundred, is a branch the chain does not wait for.
inline int RoundDiv48(int rest, int c1) {
    constexpr unsigned kFactor = 21846u;
    constexpr int kBias = 48 * 150;
    const unsigned early = static_cast<unsigned>(rest + 24 + kBias) * kFactor;
    const unsigned product = early + static_cast<unsigned>(7 * c1) * kFactor;
    unsigned quotient = product >> 20;
    if ((product & 0xFFFFFu) < 0x4000u && quotient <= 150) [[unlikely]]
        --quotient;
    return static_cast<int>(quotient) - 150;
}

// 1 when the threshold is below the value. Dots follow the image, so a branch on them would be
// mispredicted on every other pixel of a mid-tone: the comparison is arithmetic (both sides are
// far inside int).
inline unsigned Dot(int threshold, int value) {
    return static_cast<unsigned>(threshold - value) >> 31;
}

struct Run {
    int32_t above[kRun];  // weighted errors of the two lines above
    uint8_t level[kRun];  // tone curve of the source
};

// Fills a run of `count` pixels starting at pixel `first` (index from the left).
void Prepare(Run &run, const uint8_t *src, int step, int hposition, int first, int count,
             const Lines &l, const uint8_t *curve) {
    const int16_t *P = l.up1;
    const int16_t *Q = l.up2;
    for (int j = 0; j < count; ++j) {
        int i = hposition + first + j + kPad;
        run.above[j] = 3 * P[i - 2] + 5 * P[i - 1] + 7 * P[i] + 5 * P[i + 1] + 3 * P[i + 2] +
                       Q[i - 2] + 3 * Q[i - 1] + 5 * Q[i] + 3 * Q[i + 1] + Q[i + 2];
    }
    for (int j = 0; j < count; ++j) run.level[j] = curve[src[size_t(first + j) * step]];
}

// Left to right: the newest errors of the current line lie to the left.
void ED_Follow(const uint8_t *src, uint8_t *out, int step, int hposition, int pixels,
               const Lines &l, const uint8_t *curve, const uint8_t *threshold) {
    int bit = hposition & 7;
    unsigned acc = 0;
    int16_t *C = l.cur;
    int c1 = C[hposition + kPad - 1];
    int c2 = C[hposition + kPad - 2];
    Run run;
    for (int first = 0; first < pixels; first += kRun) {
        int count = pixels - first < kRun ? pixels - first : kRun;
        Prepare(run, src, step, hposition, first, count, l, curve);
        int16_t *c = C + hposition + kPad + first;
        for (int j = 0; j < count; ++j) {
            int value = RoundDiv48(run.above[j] + 5 * c2, c1) + run.level[j];
            const int limit = threshold[(first + j) & 31];
            const unsigned dot = Dot(limit, value);
            const int lowered = value - 255;
            value = limit < value ? lowered : value;
            c[j] = static_cast<int16_t>(value);
            c2 = c1;
            c1 = value;
            acc |= ED_bit[bit] & (0u - dot);
            if (++bit == 8) {
                *out++ = static_cast<uint8_t>(acc);
                acc = 0;
                bit = 0;
            }
        }
    }
    if (bit != 0) *out = static_cast<uint8_t>(acc);
}

// Right to left: the newest errors lie to the right; the bytes are written from the last one.
void ED_Rewind(const uint8_t *src, uint8_t *out, int step, int hposition, int pixels,
               const Lines &l, const uint8_t *curve, const uint8_t *threshold) {
    if (pixels == 0) return;
    int lastPos = (hposition & 7) + pixels - 1;
    uint8_t *byte = out + lastPos / 8;
    int bit = lastPos & 7;
    unsigned acc = 0;
    int16_t *C = l.cur;
    int c1 = C[hposition + kPad + pixels];
    int c2 = C[hposition + kPad + pixels + 1];
    Run run;
    for (int end = pixels; end > 0; end -= kRun) {
        int first = end > kRun ? end - kRun : 0;
        int count = end - first;
        Prepare(run, src, step, hposition, first, count, l, curve);
        int16_t *c = C + hposition + kPad + first;
        for (int j = count - 1; j >= 0; --j) {
            int value = RoundDiv48(run.above[j] + 5 * c2, c1) + run.level[j];
            const int limit = threshold[(pixels - first - j) & 31];
            const unsigned dot = Dot(limit, value);
            const int lowered = value - 255;
            value = limit < value ? lowered : value;
            c[j] = static_cast<int16_t>(value);
            c2 = c1;
            c1 = value;
            acc |= ED_bit[bit] & (0u - dot);
            if (bit == 0) {
                *byte-- = static_cast<uint8_t>(acc);
                acc = 0;
                bit = 7;
            } else {
                --bit;
            }
        }
    }
    if (bit != 7) *byte = static_cast<uint8_t>(acc);
}

}  // namespace

extern "C" void ED_start(LPHTparmED lpHT) {
    if (lpHT == nullptr) return;
    for (int c = 0; c < 4; ++c) {
        lpHT->lpErrBuf[c] = AllocLines<int16_t>(3, kDefaultLineLen);
        lpHT->dwErrLineLen[c] = lpHT->lpErrBuf[c] != nullptr ? kDefaultLineLen : 0;
        lpHT->bED_ErrBufAlreadyClear[c] = 1;
    }
    lpHT->lpED_rndptn = AllocLines<uint8_t>(32, 32);
    if (lpHT->lpED_rndptn != nullptr) std::memcpy(lpHT->lpED_rndptn, ED_rndptn, 32 * 32);
    lpHT->lpED_gamma = AllocLines<uint8_t>(4, 256);
    if (lpHT->lpED_gamma != nullptr)
        std::memcpy(lpHT->lpED_gamma, ED_Convert_Data_P320, sizeof(ED_Convert_Data_P320));
}

extern "C" void ED_end(LPHTparmED lpHT) {
    if (lpHT == nullptr) return;
    for (int c = 0; c < 4; ++c) {
        FreeBlock(lpHT->lpErrBuf[c]);
        lpHT->lpErrBuf[c] = nullptr;
        lpHT->dwErrLineLen[c] = 0;
    }
    FreeBlock(lpHT->lpED_rndptn);
    FreeBlock(lpHT->lpED_gamma);
    lpHT->lpED_rndptn = nullptr;
    lpHT->lpED_gamma = nullptr;
}

extern "C" void ht1R_1bit_ED(LPHTparmED lpHT, uint8_t *lpSrc, uint8_t *lpDst, int Color,
                             int vposition) {
    if (lpHT == nullptr || lpSrc == nullptr || lpDst == nullptr || Color < 0 || Color > 3) return;
    const HTLInfo &g = lpHT->info;
    if (!GeometryFits(g.hposition, g.leftwhite, g.srcpixels)) return;
    if (lpHT->lpED_rndptn == nullptr || lpHT->lpED_gamma == nullptr) return;
    auto need = static_cast<uint32_t>(g.hposition + g.srcpixels + 2 * kPad);
    if (!GrowLines(lpHT->lpErrBuf[Color], lpHT->dwErrLineLen[Color], 3, need)) return;

    lpHT->bED_ErrBufAlreadyClear[Color] = 0;
    std::memset(lpDst, 0, static_cast<size_t>(g.leftwhite / 8));
    uint8_t *out = lpDst + g.leftwhite / 8;
    int step = (lpHT->ucp.mode & HT_MODE_COLOUR) ? 4 : 1;

    unsigned v = static_cast<unsigned>(vposition);
    int row = static_cast<int>(vposition % 3);
    if (row < 0) row += 3;
    const uint8_t *roles = err_index_p[row];
    int16_t *block = lpHT->lpErrBuf[Color];
    size_t len = lpHT->dwErrLineLen[Color];
    Lines lines{block + roles[0] * len, block + roles[1] * len, block + roles[2] * len};
    const uint8_t *rnd = lpHT->lpED_rndptn + (v & 31) * 32;
    uint8_t threshold[32];
    for (int k = 0; k < 32; ++k) threshold[k] = static_cast<uint8_t>(rnd[k] + 127);
    const uint8_t *curve = lpHT->lpED_gamma + Color * 256;
    if ((v & 1) == 0)
        ED_Follow(lpSrc, out, step, g.hposition, g.srcpixels, lines, curve, threshold);
    else
        ED_Rewind(lpSrc, out, step, g.hposition, g.srcpixels, lines, curve, threshold);
}
