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

// Rounds sum / 48 to the nearest, halves away from zero.
inline int RoundDiv48(int16_t sum) {
    int q = sum / 48;
    int r = sum % 48;
    if (r >= 24) ++q;
    if (r <= -24) --q;
    return q;
}

inline int PixelValue(int sum16, uint8_t curve, uint8_t rnd, bool &dot) {
    int value = RoundDiv48(static_cast<int16_t>(sum16)) + curve;
    int threshold = (rnd + 127) & 0xFF;
    dot = threshold < value;
    return dot ? value - 255 : value;
}

// Left to right: the newest errors of the current line lie to the left.
void ED_Follow(const uint8_t *src, uint8_t *out, int step, int hposition, int pixels,
               const Lines &l, const uint8_t *curve, const uint8_t *rnd) {
    int bit = hposition & 7;
    uint8_t acc = 0;
    const int16_t *P = l.up1;
    const int16_t *Q = l.up2;
    int16_t *C = l.cur;
    for (int k = 0; k < pixels; ++k) {
        int i = hposition + k + kPad;
        int sum = 7 * C[i - 1] + 5 * C[i - 2] + 3 * P[i - 2] + 5 * P[i - 1] + 7 * P[i] +
                  5 * P[i + 1] + 3 * P[i + 2] + Q[i - 2] + 3 * Q[i - 1] + 5 * Q[i] + 3 * Q[i + 1] +
                  Q[i + 2];
        bool dot;
        C[i] =
            static_cast<int16_t>(PixelValue(sum, curve[src[size_t(k) * step]], rnd[k & 31], dot));
        if (dot) acc |= ED_bit[bit];
        if (++bit == 8) {
            *out++ = acc;
            acc = 0;
            bit = 0;
        }
    }
    if (bit != 0) *out = acc;
}

// Right to left: the newest errors lie to the right; the bytes are written from the last one.
void ED_Rewind(const uint8_t *src, uint8_t *out, int step, int hposition, int pixels,
               const Lines &l, const uint8_t *curve, const uint8_t *rnd) {
    if (pixels == 0) return;
    int first = hposition & 7;
    int lastPos = first + pixels - 1;
    uint8_t *byte = out + lastPos / 8;
    int bit = lastPos & 7;
    uint8_t acc = 0;
    const int16_t *P = l.up1;
    const int16_t *Q = l.up2;
    int16_t *C = l.cur;
    for (int j = pixels - 1; j >= 0; --j) {
        int i = hposition + j + kPad;
        int sum = 7 * C[i + 1] + 5 * C[i + 2] + 3 * P[i - 2] + 5 * P[i - 1] + 7 * P[i] +
                  5 * P[i + 1] + 3 * P[i + 2] + Q[i - 2] + 3 * Q[i - 1] + 5 * Q[i] + 3 * Q[i + 1] +
                  Q[i + 2];
        bool dot;
        C[i] = static_cast<int16_t>(
            PixelValue(sum, curve[src[size_t(j) * step]], rnd[(pixels - j) & 31], dot));
        if (dot) acc |= ED_bit[bit];
        if (bit == 0) {
            *byte-- = acc;
            acc = 0;
            bit = 7;
        } else {
            --bit;
        }
    }
    if (bit != 7) *byte = acc;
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
    const uint8_t *curve = lpHT->lpED_gamma + Color * 256;
    if ((v & 1) == 0)
        ED_Follow(lpSrc, out, step, g.hposition, g.srcpixels, lines, curve, rnd);
    else
        ED_Rewind(lpSrc, out, step, g.hposition, g.srcpixels, lines, curve, rnd);
}
