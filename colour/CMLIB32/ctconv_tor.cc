// Total-output limit of one colour: common C, M, Y moves into K first, then C, M and Y are scaled
// to share what the limit leaves.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctconv_common.h"

// Nearest 4080 x 256 / node, node (j + 1) x 512 and (j + 1) x 256; entries outside the range the
// interpolation uses are 0.
const int32_t g_TORLimitLut1[25] = {0,   0,   0,   510, 408, 340, 291, 255, 227, 204, 185, 170, 157,
                                    146, 136, 128, 120, 113, 107, 102, 97,  93,  89,  85,  0};
const int32_t g_TORLimitLut2[25] = {0, 2040, 1360, 1020, 816, 680, 583, 510};

namespace zv::ctconv {
namespace {

int32_t Clip12(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kTop12));
}

// Curve rows have 4081 entries; an index from a curve's own output is held inside them.
uint32_t Lookup(const uint32_t *row, int64_t index) {
    return row[Clip12(index)];
}

// About 4080 x 256 / q, interpolated between the reciprocal nodes.
int64_t Reciprocal(int64_t q) {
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

}  // namespace
}  // namespace zv::ctconv

void ProcessTOR(uint32_t cIn, uint32_t mIn, uint32_t yIn, uint32_t kIn, uint32_t *cOut,
                uint32_t *mOut, uint32_t *yOut, uint32_t *kOut, uint32_t limit, uint32_t **pre,
                uint32_t **post) {
    using zv::ctconv::Clip12;
    using zv::ctconv::Lookup;
    // Curve values are read as the signed amounts they stand for; 64-bit sums keep curves from a
    // module that reach far outside 0..4080 from overflowing.
    int64_t c = static_cast<int32_t>(Lookup(pre[0], cIn));
    int64_t m = static_cast<int32_t>(Lookup(pre[1], mIn));
    int64_t y = static_cast<int32_t>(Lookup(pre[2], yIn));
    int64_t k = static_cast<int32_t>(Lookup(pre[3], kIn));
    const int64_t lim = limit;
    if (c + m + y + k > lim) {
        const int64_t excess = (c + m + y + k - lim) / 2;
        const int64_t t = std::min(excess, std::min({c, m, y}));
        const int64_t k2 = std::min<int64_t>(k + t, zv::ctconv::kTop12);
        const int64_t d = k2 - k;
        c -= d;
        m -= d;
        y -= d;
        k = k2;
        if (c + m + y + k > lim) {
            const int64_t f = zv::ctconv::Reciprocal(c + m + y);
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
    *cOut = Lookup(post[0], c);
    *mOut = Lookup(post[1], m);
    *yOut = Lookup(post[2], y);
    *kOut = Lookup(post[3], k);
}
