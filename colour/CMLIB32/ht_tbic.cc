// TBIC screening: each dot is decided from the texture of the dots already placed around it,
// the level shaken by an anti-correlated noise; the difference is carried right and down.
#include <algorithm>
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
        // The new bit goes into cell 0 before the cells move up, so cells 0 and 1 both hold it
        // and the old cell 0 drops out: the tables depend on exactly this order.
        s[0] = s[22] ^ s[23] ^ s[24] ^ s[25];
        std::memmove(s + 1, s, 25);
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

// Pixels per pass. The level, noise, downward carry and the texture of the two dot lines above
// are gathered for a run first, where nothing depends on the dots being placed; only the
// current line's dots and the rightward carry then run one by one.
constexpr int kRun = 256;

struct Run {
    int16_t level[kRun];
    int16_t drive[kRun];     // 2 x ((level + noise + 8) / 17) + downward carry
    uint8_t above[kRun];     // texture count of the lines above
    uint8_t isolated[kRun];  // threshold raised to 30
};

void RunLine(HTparmTBIC &r, int c, const Pass &p) {
    const HTLInfo &g = r.info;
    size_t len = r.dwLineLen[c];
    const uint8_t *roles = TBIC_err_index_p[p.n % 3];
    uint8_t *cur = r.lpBI_DATA[c] + roles[0] * len + kPad;
    const uint8_t *up1 = r.lpBI_DATA[c] + roles[1] * len + kPad;
    const uint8_t *up2 = r.lpBI_DATA[c] + roles[2] * len + kPad;
    int16_t *right = r.lpTBIC_ErrBuf[c] + kPad;
    const int16_t *downRead = r.lpTBIC_ErrBuf[c] + (p.parity ? 1 : 2) * len + kPad;
    int16_t *downWrite = r.lpTBIC_ErrBuf[c] + (p.parity ? 2 : 1) * len + kPad;
    int16_t *P0 = r.lpTBIC_P[c][0] + kPad;
    int16_t *P1 = r.lpTBIC_P[c][1] + kPad;
    const int16_t *T0 = r.lpTBIC_RandTbl[c][0];
    const int16_t *T1 = r.lpTBIC_RandTbl[c][1];
    bool noise = T0 != nullptr && T1 != nullptr;
    const uint8_t *conv = r.lpTBIC_gamma != nullptr ? r.lpTBIC_gamma + c * 256 : nullptr;

    unsigned i = (unsigned{r.rc[c]} + unsigned(g.hposition)) % kNoiseLen;
    int bit = g.hposition & 7;
    unsigned acc = 0;
    uint8_t *out = p.dst;
    int x0 = g.hposition;
    int carry = right[x0 - 1];
    int c1 = cur[x0 - 1];
    int c2 = cur[x0 - 2];
    Run run;
    for (int first = 0; first < g.srcpixels; first += kRun) {
        int count = g.srcpixels - first < kRun ? g.srcpixels - first : kRun;
        int xs = x0 + first;
        if (p.src == nullptr) {
            for (int k = 0; k < count; ++k) run.level[k] = 0;
        } else {
            const uint8_t *src = p.src + size_t(first) * p.step;
            for (int k = 0; k < count; ++k) {
                uint8_t v = src[size_t(k) * p.step];
                run.level[k] = conv != nullptr ? conv[v] : v;
            }
        }
        for (int k = 0; k < count; ++k) {
            int x = xs + k;
            int Z = 0;
            if (noise) {
                switch ((x - p.parity) & 3) {  // odd lines use the even rule one slot later
                    case 0: Z = P0[x] = T0[i]; break;
                    case 1: Z = P1[x] = T1[i]; break;
                    case 2:
                        if (P0[x - 2] != 0) {
                            Z = -P0[x - 2];
                        } else {
                            i = (i + 1) & (kNoiseLen - 1);
                            Z = T0[i];
                        }
                        break;
                    default:
                        if (P1[x - 2] != 0) {
                            Z = -P1[x - 2];
                        } else {
                            i = (i + 1) & (kNoiseLen - 1);
                            Z = T1[i];
                        }
                        break;
                }
            }
            i = (i + 1) & (kNoiseLen - 1);
            int f = run.level[k] + Z + 8;
            run.drive[k] = static_cast<int16_t>(2 * int(unsigned(f) / 17) + downRead[x]);  // f >= 0
        }
        for (int k = 0; k < count; ++k) {
            int x = xs + k;
            run.above[k] =
                static_cast<uint8_t>(up1[x - 2] + 3 * up1[x - 1] + 6 * up1[x] + 3 * up1[x + 1] +
                                     up1[x + 2] + up2[x - 1] + 4 * up2[x] + up2[x + 1]);
            // Bitwise, so the whole run is compared at once.
            unsigned fromLeft = (up2[x - 3] == 0) & (up2[x - 2] == 1) & (up2[x - 1] == 0) &
                                (up1[x - 2] == 0) & (up1[x - 1] == 1);
            unsigned fromRight = (up2[x + 1] == 0) & (up2[x + 2] == 1) & (up2[x + 3] == 0) &
                                 (up1[x + 1] == 1) & (up1[x + 2] == 0);
            run.isolated[k] = static_cast<uint8_t>((up1[x] == 0) & (fromLeft | fromRight));
        }
        int odd = (p.n + xs) & 1;
        for (int k = 0; k < count; ++k, odd ^= 1) {
            int x = xs + k;
            int G = run.level[k];
            int e = static_cast<int16_t>(carry + run.drive[k]);
            int S = run.above[k] + 6 * c1 + 4 * c2;
            int T = run.isolated[k] ? 30 : S;
            // Written without branches: the decisions follow the image, not a pattern.
            bool dot = (G != 0) & ((G == 255) | (e > 32) | (e > T));
            cur[x] = dot;
            c2 = c1;
            c1 = dot;
            int res = e - S;
            int half = res >> 1;
            int rest = res - half;
            int h = odd ? half : rest;
            int v = odd ? rest : half;
            // A residual beyond 11 either way carries 6 each way. Within 11 both halves already
            // lie within -6 to 6, and beyond it each half is at least 6 on its side, so the cap
            // is a clamp of each half: two selections instead of branches the image would steer.
            h = std::min(std::max(h, -6), 6);
            v = std::min(std::max(v, -6), 6);
            right[x] = static_cast<int16_t>(h);
            downWrite[x] = static_cast<int16_t>(v);
            carry = static_cast<int16_t>(h);
            acc |= TBIC_bit[bit] & (0u - unsigned(dot));
            if (++bit == 8) {
                if (out != nullptr) *out++ = static_cast<uint8_t>(acc);
                acc = 0;
                bit = 0;
            }
        }
    }
    if (bit != 0 && out != nullptr) *out = static_cast<uint8_t>(acc);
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
