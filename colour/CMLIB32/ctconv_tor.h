// The total-output limit of one colour as an inline step, shared by ProcessTOR and the type-10
// look-up kernels: common C, M, Y moves into K first, then C, M and Y are scaled to share what the
// limit leaves.
#ifndef ZV_COLOUR_CMLIB32_CTCONV_TOR_H
#define ZV_COLOUR_CMLIB32_CTCONV_TOR_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctconv_common.h"

namespace zv::ctconv {

inline int32_t Clip12(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kTop12));
}

// Curve rows have 4081 entries; an index from a curve's own output is held inside them.
inline uint32_t Lookup(const uint32_t *row, int64_t index) {
    return row[Clip12(index)];
}

// About 4080 x 256 / q, interpolated between the reciprocal nodes.
inline int64_t Reciprocal(int64_t q) {
    if (q > 2039) {
        const int64_t i = std::min<int64_t>(q >> 9, 24);
        const int64_t a = g_TORLimitLut1[i - 1], b = g_TORLimitLut1[i];
        return (a * 512 - (q - i * 512) * (a - b)) >> 9;
    }
    if (q >= 703) {
        const int64_t i = q >> 8;
        const int64_t a = g_TORLimitLut2[i - 1], b = g_TORLimitLut2[i];
        return (a * 256 - (q - i * 256) * (a - b)) >> 8;
    }
    return 0;
}

// The limit on the amounts C, M, Y, K read from the pre curves (as the signed values they stand
// for); `index` receives the entries of the post curves to read, each inside its row.
inline void LimitAmounts(int64_t c, int64_t m, int64_t y, int64_t k, uint32_t limit,
                         uint32_t index[4]) {
    // 64-bit sums keep curves from a module that reach far outside 0..4080 from overflowing.
    const int64_t lim = limit;
    if (c + m + y + k > lim) {
        const int64_t excess = (c + m + y + k - lim) / 2;
        const int64_t t = std::min(excess, std::min({c, m, y}));
        const int64_t k2 = std::min<int64_t>(k + t, kTop12);
        const int64_t d = k2 - k;
        c -= d;
        m -= d;
        y -= d;
        k = k2;
        if (c + m + y + k > lim) {
            const int64_t f = Reciprocal(c + m + y);
            const int64_t g = ((lim - k) * f) >> 8;
            // Amounts and scale from extreme curves reach about 2^33 and 2^44: the products are
            // formed in 128 bits, exact wherever the 64-bit ones were, and never overflow.
            const auto scale = [g](int64_t v) {
                return static_cast<int64_t>(std::clamp<__int128>(
                    static_cast<__int128>(v) * g >> 12, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()));
            };
            c = scale(c);
            m = scale(m);
            y = scale(y);
        }
        c = Clip12(c);
        m = Clip12(m);
        y = Clip12(y);
        k = Clip12(k);
    }
    index[0] = static_cast<uint32_t>(Clip12(c));
    index[1] = static_cast<uint32_t>(Clip12(m));
    index[2] = static_cast<uint32_t>(Clip12(y));
    index[3] = static_cast<uint32_t>(Clip12(k));
}

// Whether amounts, ORed together, all have 12 bits.
inline bool Amounts12(uint32_t any) {
    return (any >> 12) == 0;
}

// The largest sum of three colour amounts that LimitBatch12 forms: moving black takes at most
// 15 from each colour amount of 12 bits back to it.
inline constexpr int32_t kMaxSum12 = 3 * (4095 + 15);

// Reciprocal(q) for q from 0 to kMaxSum12, one read instead of a choice of nodes. Negative sums
// read entry 0, whose reciprocal (0) is theirs too.
inline const uint16_t *Reciprocals() {
    static const auto table = [] {
        std::array<uint16_t, kMaxSum12 + 1> t{};
        for (int32_t q = 0; q <= kMaxSum12; ++q) t[q] = static_cast<uint16_t>(Reciprocal(q));
        return t;
    }();
    return table.data();
}

// The most colours LimitBatch12 takes at once.
inline constexpr int kLimitBatch = 256;

// LimitAmounts for n colours (at most kLimitBatch) whose amounts all have 12 bits (0 to 4095), as
// curves made for the limit hold. Such amounts keep every step inside 32 bits, so the steps run
// as passes over all the colours without branches, and the compiler makes vector code of them.
// One colour at a time, the steps branch on where the colour falls, which varies from colour to
// colour, and form a chain too long to overlap with the next colour's. The results are those of
// LimitAmounts.
[[gnu::always_inline]] inline void LimitBatch12(int n, const int32_t (*amount)[kLimitBatch],
                                                uint32_t limit, uint32_t (*index)[kLimitBatch]) {
    // No sum of four amounts reaches 2^14, so a larger limit acts as 2^14 does: nothing is cut.
    const int32_t lim = static_cast<int32_t>(std::min<uint32_t>(limit, 1u << 14));
    const int32_t *c = amount[0], *m = amount[1], *y = amount[2], *k = amount[3];
    int32_t moved[4][kLimitBatch], cut[kLimitBatch], scale[kLimitBatch], at[kLimitBatch];
    for (int i = 0; i < n; ++i) {
        const int32_t over = -static_cast<int32_t>(c[i] + m[i] + y[i] + k[i] > lim);
        // Above the limit the black moved is never negative; holding it at 0 below the limit
        // keeps the unused values of those colours small enough for 32 bits.
        const int32_t t = std::max(0, std::min((c[i] + m[i] + y[i] + k[i] - lim) >> 1,
                                               std::min(c[i], std::min(m[i], y[i]))));
        const int32_t d = std::min<int32_t>(k[i] + t, kTop12) - k[i];
        moved[0][i] = c[i] - d;
        moved[1][i] = m[i] - d;
        moved[2][i] = y[i] - d;
        moved[3][i] = k[i] + d;
        const int32_t q = moved[0][i] + moved[1][i] + moved[2][i];
        cut[i] = over;
        scale[i] = over & -static_cast<int32_t>(q + moved[3][i] > lim);
        at[i] = std::clamp(q, 0, kMaxSum12);
    }
    const uint16_t *reciprocal = Reciprocals();
    int32_t g[kLimitBatch];
    for (int i = 0; i < n; ++i) g[i] = reciprocal[at[i]];
    for (int i = 0; i < n; ++i) g[i] = ((lim - moved[3][i]) * g[i]) >> 8;
    for (int x = 0; x < 4; ++x) {
        for (int i = 0; i < n; ++i) {
            // Masks pick the value: scaled, moved or as it came.
            const int32_t v0 = amount[x][i], v1 = moved[x][i];
            const int32_t v2 = x == 3 ? v1 : (v1 * g[i]) >> 12;
            const int32_t v = v0 ^ ((v1 ^ v0) & cut[i]) ^ ((v2 ^ v1) & scale[i]);
            index[x][i] = static_cast<uint32_t>(std::clamp<int32_t>(v, 0, kTop12));
        }
    }
}

// Inputs and outputs in the order C, M, Y, K; rows of 4081 entries each.
inline void LimitTotalOutput(const uint32_t in[4], uint32_t out[4], uint32_t limit,
                             const uint32_t *const pre[4], const uint32_t *const post[4]) {
    uint32_t index[4];
    LimitAmounts(static_cast<int32_t>(Lookup(pre[0], in[0])),
                 static_cast<int32_t>(Lookup(pre[1], in[1])),
                 static_cast<int32_t>(Lookup(pre[2], in[2])),
                 static_cast<int32_t>(Lookup(pre[3], in[3])), limit, index);
    for (int x = 0; x < 4; ++x) out[x] = post[x][index[x]];
}

}  // namespace zv::ctconv

#endif  // ZV_COLOUR_CMLIB32_CTCONV_TOR_H
