// TBIC screening: each dot is decided from the texture of the dots already placed around it,
// the level shaken by an anti-correlated noise; the difference is carried right and down.
#include <cstring>

#include "colour/CMLIB32/halftone.h"
#include "colour/CMLIB32/ht_lines.h"

namespace {

using zv::ht::AllocLines;
using zv::ht::FreeBlock;
using zv::ht::GeometryFits;

// The position x of a line sits at x + kPad: the texture looks three dots either way.
constexpr int kPad = 3;
constexpr uint32_t kDefaultLineLen = 30006;
constexpr int kNoiseLen = 32768;

constexpr uint8_t TBIC_err_index_p[3][3] = {{2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
constexpr uint8_t TBIC_bit[8] = {128, 64, 32, 16, 8, 4, 2, 1};
constexpr int kSeedCell[4] = {16, 8, 4, 2};

void FillNoise(int16_t *t0, int16_t *t1, int plane) {
    uint8_t s[26] = {};
    s[kSeedCell[plane]] = 1;
    for (int n = 0; n < kNoiseLen; ++n) {
        uint8_t bit = s[22] ^ s[23] ^ s[24] ^ s[25];
        std::memmove(s + 1, s, 25);
        s[0] = bit;
        int a = 0;
        int b = 0;
        for (int k = 0; k < 10; ++k) {
            a = a * 2 + s[12 + k];
            b = b * 2 + s[2 + k];
        }
        t0[n] = static_cast<int16_t>(((a * 9) >> 10) * (1 - 2 * s[22]));
        t1[n] = static_cast<int16_t>(((b * 9) >> 10) * (1 - 2 * s[2]));
    }
}

template <typename T>
void MoveLines(T *&old, T *grown, uint32_t lines, uint32_t oldLen, uint32_t newLen) {
    if (old != nullptr)
        for (uint32_t l = 0; l < lines; ++l)
            std::memcpy(grown + size_t{l} * newLen, old + size_t{l} * oldLen,
                        size_t{oldLen} * sizeof(T));
    FreeBlock(old);
    old = grown;
}

// Makes the plane's error, dot and noise-value lines hold `need` values, all with one length,
// keeping their content; false (nothing changed) when the memory is not there.
bool PlaneLinesFit(HTparmTBIC &r, int c, uint32_t need) {
    uint32_t len = r.dwLineLen[c];
    bool all = r.lpTBIC_ErrBuf[c] != nullptr && r.lpBI_DATA[c] != nullptr &&
               r.lpTBIC_P[c][0] != nullptr && r.lpTBIC_P[c][1] != nullptr;
    if (all && need <= len) return true;
    uint32_t newLen = need > len + len / 2 ? need : len + len / 2;
    auto *err = AllocLines<int16_t>(3, newLen);
    auto *dots = AllocLines<uint8_t>(3, newLen);
    auto *p0 = AllocLines<int16_t>(1, newLen);
    auto *p1 = AllocLines<int16_t>(1, newLen);
    if (err == nullptr || dots == nullptr || p0 == nullptr || p1 == nullptr) {
        FreeBlock(err);
        FreeBlock(dots);
        FreeBlock(p0);
        FreeBlock(p1);
        return false;
    }
    MoveLines(r.lpTBIC_ErrBuf[c], err, 3, len, newLen);
    MoveLines(r.lpBI_DATA[c], dots, 3, len, newLen);
    MoveLines(r.lpTBIC_P[c][0], p0, 1, len, newLen);
    MoveLines(r.lpTBIC_P[c][1], p1, 1, len, newLen);
    r.dwLineLen[c] = newLen;
    return true;
}

struct Pass {
    const uint8_t *src;  // null: a blank line
    uint8_t *dst;        // null: no output
    int step;
    int n;  // internal line number
    int parity;
};

void RunLine(HTparmTBIC &r, int c, const Pass &p) {
    const HTLInfo &g = r.info;
    size_t len = r.dwLineLen[c];
    const uint8_t *roles = TBIC_err_index_p[p.n % 3];
    uint8_t *cur = r.lpBI_DATA[c] + roles[0] * len + kPad;
    const uint8_t *up1 = r.lpBI_DATA[c] + roles[1] * len + kPad;
    const uint8_t *up2 = r.lpBI_DATA[c] + roles[2] * len + kPad;
    int16_t *right = r.lpTBIC_ErrBuf[c] + kPad;
    int16_t *downRead = r.lpTBIC_ErrBuf[c] + (p.parity ? 1 : 2) * len + kPad;
    int16_t *downWrite = r.lpTBIC_ErrBuf[c] + (p.parity ? 2 : 1) * len + kPad;
    int16_t *P0 = r.lpTBIC_P[c][0] + kPad;
    int16_t *P1 = r.lpTBIC_P[c][1] + kPad;
    const int16_t *T0 = r.lpTBIC_RandTbl[c][0];
    const int16_t *T1 = r.lpTBIC_RandTbl[c][1];
    bool noise = T0 != nullptr && T1 != nullptr;
    const uint8_t *conv = r.lpTBIC_gamma != nullptr ? r.lpTBIC_gamma + c * 256 : nullptr;

    int i = (r.rc[c] + g.hposition) % kNoiseLen;
    int bit = g.hposition & 7;
    uint8_t acc = 0;
    uint8_t *out = p.dst;
    for (int k = 0; k < g.srcpixels; ++k) {
        int x = g.hposition + k;
        int G = 0;
        if (p.src != nullptr) {
            uint8_t s = p.src[size_t(k) * p.step];
            G = conv != nullptr ? conv[s] : s;
        }
        int Z = 0;
        int slot = (x - p.parity) & 3;  // odd lines use the even rule one slot later
        if (noise) {
            switch (slot) {
                case 0: Z = P0[x] = T0[i]; break;
                case 1: Z = P1[x] = T1[i]; break;
                case 2:
                    if (P0[x - 2] != 0) {
                        Z = -P0[x - 2];
                    } else {
                        i = (i + 1) % kNoiseLen;
                        Z = T0[i];
                    }
                    break;
                default:
                    if (P1[x - 2] != 0) {
                        Z = -P1[x - 2];
                    } else {
                        i = (i + 1) % kNoiseLen;
                        Z = T1[i];
                    }
                    break;
            }
        }
        int f = G + Z + 8;
        auto e = static_cast<int16_t>(right[x - 1] + 2 * (f / 17) + downRead[x]);
        int S = 6 * cur[x - 1] + 4 * cur[x - 2] + up1[x - 2] + 3 * up1[x - 1] + 6 * up1[x] +
                3 * up1[x + 1] + up1[x + 2] + up2[x - 1] + 4 * up2[x] + up2[x + 1];
        int T = S;
        if (up1[x] == 0 && ((up2[x - 3] == 0 && up2[x - 2] == 1 && up2[x - 1] == 0 &&
                             up1[x - 2] == 0 && up1[x - 1] == 1) ||
                            (up2[x + 1] == 0 && up2[x + 2] == 1 && up2[x + 3] == 0 &&
                             up1[x + 1] == 1 && up1[x + 2] == 0)))
            T = 30;
        bool dot = G != 0 && (G == 255 || e > 32 || e > T);
        cur[x] = dot ? 1 : 0;
        if (dot) acc |= TBIC_bit[bit];
        int res = e - S;
        int h, v;
        if (res > 11) {
            h = v = 6;
        } else if (res < -11) {
            h = v = -6;
        } else {
            int half = res >> 1;
            int rest = res - half;
            bool odd = ((p.n + x) & 1) != 0;
            h = odd ? half : rest;
            v = odd ? rest : half;
        }
        right[x] = static_cast<int16_t>(h);
        downWrite[x] = static_cast<int16_t>(v);
        if (++bit == 8) {
            if (out != nullptr) *out++ = acc;
            acc = 0;
            bit = 0;
        }
        i = (i + 1) % kNoiseLen;
    }
    if (bit != 0 && out != nullptr) *out = acc;
    r.rc[c] = static_cast<uint16_t>(i);
}

}  // namespace

extern "C" BOOL TBIC_start(LPHTparmTBIC lpHT) {
    if (lpHT == nullptr) return 1;
    TBICparm &t = lpHT->tbicparm;
    t = TBICparm{};
    t.alf = 1;
    t.N2 = 16;
    t.N3 = 254;
    t.N4 = 255;
    t.N5 = 4;
    t.N7 = 1;
    t.A3 = 255;
    t.A4 = 255;
    t.K4 = 16;
    for (int c = 0; c < 4; ++c) {
        lpHT->lpTBIC_ErrBuf[c] = AllocLines<int16_t>(3, kDefaultLineLen);
        lpHT->lpBI_DATA[c] = AllocLines<uint8_t>(3, kDefaultLineLen);
        lpHT->lpTBIC_P[c][0] = AllocLines<int16_t>(1, kDefaultLineLen);
        lpHT->lpTBIC_P[c][1] = AllocLines<int16_t>(1, kDefaultLineLen);
        lpHT->dwLineLen[c] = kDefaultLineLen;
        lpHT->lpTBIC_RandTbl[c][0] = AllocLines<int16_t>(1, kNoiseLen);
        lpHT->lpTBIC_RandTbl[c][1] = AllocLines<int16_t>(1, kNoiseLen);
        if (lpHT->lpTBIC_RandTbl[c][0] != nullptr && lpHT->lpTBIC_RandTbl[c][1] != nullptr)
            FillNoise(lpHT->lpTBIC_RandTbl[c][0], lpHT->lpTBIC_RandTbl[c][1], c);
        lpHT->rc[c] = 0;
        lpHT->iOldVposition[c] = 0;
        lpHT->iTBIC_Vposition[c] = 0;
        lpHT->bTBIC_ErrBufAlreadyClear[c] = 1;
    }
    // Without a table of its own the record converts with the identity (see RunLine).
    lpHT->lpTBIC_gamma = AllocLines<uint8_t>(4, 256);
    if (lpHT->lpTBIC_gamma == nullptr) return 1;
    if (lpHT->ucp.mode & HT_MODE_COLOUR) {
        std::memcpy(lpHT->lpTBIC_gamma, TBIC_Convert_Data_Default, 1024);
    } else {
        const uint8_t *mono = (lpHT->ucp.dither & HT_DITHER_RES1200)  ? TBIC_Convert_Data_Mono1200
                              : (lpHT->ucp.dither & HT_DITHER_RES600) ? TBIC_Convert_Data_Mono600
                                                                      : TBIC_Convert_Data_Mono300;
        for (int c = 0; c < 4; ++c) std::memcpy(lpHT->lpTBIC_gamma + c * 256, mono, 256);
    }
    return 1;
}

extern "C" void TBIC_end(LPHTparmTBIC lpHT) {
    if (lpHT == nullptr) return;
    for (int c = 0; c < 4; ++c) {
        FreeBlock(lpHT->lpTBIC_ErrBuf[c]);
        FreeBlock(lpHT->lpBI_DATA[c]);
        lpHT->lpTBIC_ErrBuf[c] = nullptr;
        lpHT->lpBI_DATA[c] = nullptr;
        for (int k = 0; k < 2; ++k) {
            FreeBlock(lpHT->lpTBIC_P[c][k]);
            FreeBlock(lpHT->lpTBIC_RandTbl[c][k]);
            lpHT->lpTBIC_P[c][k] = nullptr;
            lpHT->lpTBIC_RandTbl[c][k] = nullptr;
        }
        lpHT->dwLineLen[c] = 0;
    }
    FreeBlock(lpHT->lpTBIC_gamma);
    lpHT->lpTBIC_gamma = nullptr;
}

namespace {

void BlankLine(HTparmTBIC &r, int c, int n) {
    RunLine(r, c, Pass{nullptr, nullptr, 1, n, n & 1});
}

}  // namespace

extern "C" void ht1R_1bit_TBIC(LPHTparmTBIC lpHT, uint8_t *lpSrc, uint8_t *lpDst, int Color,
                               int vposition) {
    if (lpHT == nullptr || Color < 0 || Color > 3) return;
    HTparmTBIC &r = *lpHT;
    const HTLInfo &g = r.info;
    if (!GeometryFits(g.hposition, g.leftwhite, g.srcpixels)) return;
    auto need = static_cast<uint32_t>(g.hposition + g.srcpixels + 2 * kPad);
    if (!PlaneLinesFit(r, Color, need)) return;

    int n = vposition;
    if (lpSrc != nullptr) {
        int64_t skip = int64_t{vposition} - r.iOldVposition[Color];
        int32_t &counter = r.iTBIC_Vposition[Color];
        if (skip < 0) counter = 0;
        for (int blank = skip == 2 ? 1 : skip > 2 ? 2 : 0; blank > 0; --blank) {
            BlankLine(r, Color, counter);
            counter = (counter + 1) & 0x7FFFFFFF;
        }
        n = counter;
        r.iOldVposition[Color] = vposition;
        counter = (counter + 1) & 0x7FFFFFFF;
    }
    if (n < 0) n = 0;  // the line roles and parities count from 0
    r.bTBIC_ErrBufAlreadyClear[Color] = 0;
    uint8_t *out = nullptr;
    if (lpDst != nullptr) {
        std::memset(lpDst, 0, static_cast<size_t>(g.leftwhite / 8));
        out = lpDst + g.leftwhite / 8;
    }
    int step = (r.ucp.mode & HT_MODE_COLOUR) ? 4 : 1;
    RunLine(r, Color, Pass{lpSrc, out, step, n, vposition & 1});
}
