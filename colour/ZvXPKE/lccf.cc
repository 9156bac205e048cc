#include "colour/ZvXPKE/lccf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Built-in neutral rate: 16 leaves a difference as it is.
constexpr int32_t kNeutralRate = 16;

// Sum of the 25 window values, weighted by class. at(r, c) reads row r, column c, -2 to 2.
template <typename At>
int64_t WeightedSum(const int32_t *f, At at) {
    const int64_t direct = at(-1, 0) + at(0, -1) + at(0, 1) + at(1, 0);
    const int64_t diagonal = at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1);
    const int64_t axis2 = at(-2, 0) + at(0, -2) + at(0, 2) + at(2, 0);
    const int64_t knight = at(-2, -1) + at(-2, 1) + at(-1, -2) + at(-1, 2) + at(1, -2) + at(1, 2) +
                           at(2, -1) + at(2, 1);
    const int64_t corner = at(-2, -2) + at(-2, 2) + at(2, -2) + at(2, 2);
    return f[0] * int64_t{at(0, 0)} + f[1] * direct + f[2] * diagonal + f[3] * axis2 +
           f[4] * knight + f[5] * corner;
}

template <typename At>
int64_t AxisMinusCorner(At at) {
    const int64_t axis2 = at(-2, 0) + at(0, -2) + at(0, 2) + at(2, 0);
    const int64_t corner = at(-2, -2) + at(-2, 2) + at(2, -2) + at(2, 2);
    return std::llabs(axis2 - corner);
}

template <typename At>
int64_t WhiteWeight(const int16_t *lutWhite, int divisor, At at) {
    const int64_t w = lutWhite[at(-2, -2) / divisor] + lutWhite[at(-2, 2) / divisor] +
                      lutWhite[at(2, -2) / divisor] + lutWhite[at(2, 2) / divisor] - 128;
    return std::clamp<int64_t>(w, 0, 128);
}

inline int32_t Rate(const _LCCFparam *fp, int64_t diff) {
    return fp->aiNoiseReductionRate[std::clamp<int64_t>(64 + diff / 16, 0, kLccfRates - 1)];
}

// Centre smoothed toward the four corners by the rates of their differences.
template <typename At>
int64_t NoiseReduced(const _LCCFparam *fp, int64_t centre, At at) {
    int64_t sum = centre;
    for (auto [r, c] : {std::pair{-2, -2}, {-2, 2}, {2, -2}, {2, 2}}) {
        const int64_t x = at(r, c);
        sum += ((centre - x) * Rate(fp, centre - x) + 16 * x) >> 4;
    }
    return sum / 5;
}

int64_t SuppressionFactor(const _LCCFparam *fp, int64_t axisMinusCorner) {
    const uint64_t a = static_cast<uint64_t>(axisMinusCorner + 1) * fp->dwSuppressionValue;
    return static_cast<int64_t>(std::min<uint64_t>(a >> 4, 128));
}

inline uint8_t Byte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Strengths and factors from a colour data file can make coefficients beyond 32 bits; they
// saturate rather than wrap.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void CentreCoefficient(int32_t *filter, uint32_t count) {
    const int64_t ring =
        int64_t{filter[1]} + filter[2] + filter[3] + 2 * int64_t{filter[4]} + filter[5];
    filter[0] = count == kLccfMaxFactors ? Saturate(128 - 4 * ring) : 128;
}

int Mirror(int p, int width) {
    if (p < 0) p = -p;
    if (p >= width) p = 2 * (width - 1) - p;
    return std::clamp(p, 0, width - 1);
}

// Runs pixel(window) for column x, the window being five line pointers at its left column. The
// two edge columns on each side get a mirrored copy of their five columns, the others read the
// lines in place.
template <typename T, int Step, typename Pixel>
void OneColumn(const T *const *lines, int width, int x, Pixel pixel) {
    if (x >= 2 && x <= width - 3) {
        const T *window[5];
        for (int r = 0; r < 5; ++r) window[r] = lines[r] + (x - 2) * Step;
        pixel(window);
        return;
    }
    T copy[5][5 * Step];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const int src = Mirror(x - 2 + c, width);
            std::copy_n(lines[r] + src * Step, Step, copy[r] + c * Step);
        }
    const T *copyLines[5] = {copy[0], copy[1], copy[2], copy[3], copy[4]};
    pixel(copyLines);
}

// Runs pixel(x, window) for every column.
template <typename T, int Step, typename Pixel>
void ForEachColumn(const T *const *lines, int width, Pixel pixel) {
    for (int x = 0; x < width; ++x)
        OneColumn<T, Step>(lines, width, x, [&](const T *const *window) { pixel(x, window); });
}

// The weighted sum of every column of a line, of the value at `channel` of pixels Step apart,
// columns outside the line mirrored. The kernel is symmetric about the centre row, so the five
// rows fold into three column sums first.
template <typename Sum, typename T, int Step>
[[gnu::always_inline]] inline void FoldedSums(const T *const *lines, int width, int channel,
                                              const int32_t *f, Sum *sums) {
    thread_local std::vector<int32_t> outer, inner, middle;
    outer.resize(width + 4), inner.resize(width + 4), middle.resize(width + 4);
    // Plain pointers that alias nothing let both loops run on vectors.
    int32_t *__restrict a = outer.data() + 2;
    int32_t *__restrict b = inner.data() + 2;
    int32_t *__restrict c = middle.data() + 2;
    const T *__restrict l0 = lines[0] + channel, *__restrict l1 = lines[1] + channel;
    const T *__restrict l2 = lines[2] + channel, *__restrict l3 = lines[3] + channel;
    const T *__restrict l4 = lines[4] + channel;
    const auto fold = [&](int p, int column) {
        const int x = column * Step;
        a[p] = l0[x] + l4[x], b[p] = l1[x] + l3[x], c[p] = l2[x];
    };
    // Only the two columns past each end are mirrored; the loop between them stays plain.
    for (int p : {-2, -1, width, width + 1}) fold(p, Mirror(p, width));
    for (int p = 0; p < width; ++p) {
        a[p] = l0[p * Step] + l4[p * Step];
        b[p] = l1[p * Step] + l3[p * Step];
        c[p] = l2[p * Step];
    }
    const Sum f0 = f[0], f1 = f[1], f2 = f[2], f3 = f[3], f4 = f[4], f5 = f[5];
    Sum *__restrict out = sums;
    for (int x = 0; x < width; ++x) {
        out[x] = f5 * (a[x - 2] + a[x + 2]) + f4 * (a[x - 1] + a[x + 1] + b[x - 2] + b[x + 2]) +
                 f3 * (a[x] + c[x - 2] + c[x + 2]) + f2 * (b[x - 1] + b[x + 1]) +
                 f1 * (b[x] + c[x - 1] + c[x + 1]) + f0 * c[x];
    }
}

// The 32-bit sums of a grey line. Multiplying 32-bit lanes takes more than the base x86-64
// instruction set, so a copy for processors with AVX2 is chosen at load time.
#if defined(__x86_64__)
[[gnu::target_clones("avx2", "default")]]
#endif
void GreySums(const uint8_t *const *lines, int width, const int32_t *f, int32_t *sums) {
    FoldedSums<int32_t, uint8_t, 1>(lines, width, 0, f, sums);
}

// Coefficients of the usual size keep the sums within 32 bits (25 values of at most 1020).
bool SmallCoefficients(const int32_t *f) {
    bool small = true;
    for (int k = 0; k < kLccfMaxFactors; ++k) small = small && f[k] >= -65535 && f[k] <= 65535;
    return small;
}

// The weighted sum of every column of a line, of the value at `channel` of pixels Step apart,
// columns outside the line mirrored. The kernel is symmetric about the centre row, so the five
// rows fold into three column sums first. Coefficients of the usual size keep the sums within
// 32 bits (25 values of at most 1020), which lets the loop run on wide vectors; larger ones from
// a colour data file take 64 bits.
template <typename T, int Step>
void LineSums(const T *const *lines, int width, int channel, const int32_t *f,
              std::vector<int64_t> &sums) {
    sums.resize(width);
    if (!SmallCoefficients(f)) {
        FoldedSums<int64_t, T, Step>(lines, width, channel, f, sums.data());
        return;
    }
    thread_local std::vector<int32_t> narrow;
    narrow.resize(width);
    FoldedSums<int32_t, T, Step>(lines, width, channel, f, narrow.data());
    std::copy(narrow.begin(), narrow.end(), sums.begin());
}

template <typename At>
void EnhanceLcc(int64_t sum, const uint8_t *src, uint8_t *dst, const uint16_t *const *win,
                const _LCCFparam *fp, At at) {
    const int64_t c = at(0, 0);
    const int64_t u = std::max<int64_t>(sum, 0) >> 7;
    const int64_t v = (u - c) * fp->gain;
    if (v / 512 == 0) {
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2];
        return;
    }
    const int64_t c1 = int64_t{win[2][2 * 3 + 1]} - 512, c2 = int64_t{win[2][2 * 3 + 2]} - 512;
    const int m = static_cast<int>(std::min<int64_t>(std::llabs(c1) + std::llabs(c2), 512) >> 2);
    const int64_t d =
        v < 0 ? (((-v) / 128 * fp->lut_low[m]) >> 7) * SuppressionFactor(fp, AxisMinusCorner(at))
              : v / 128 * fp->lut_hi[m];
    const int64_t e = (std::min<int64_t>(d >> 7, 128) * WhiteWeight(fp->lut_white, 8, at)) >> 7;
    const int64_t cr = NoiseReduced(fp, c, at);
    const int64_t j = ((e * (std::min<int64_t>(u, 1023) - cr) + 128 * cr) >> 7) * 4;
    dst[0] = Byte((j + 5 * c1 + 2 * c2 + 8) >> 4);
    dst[1] = Byte((j - 3 * c1 + 2 * c2 + 8) >> 4);
    dst[2] = Byte((j + c1 - 6 * c2 + 8) >> 4);
}

// The sharpened value of a grey pixel whose change does not round to nothing: u is the
// filtered value, d four times the pixel, v their gained difference.
template <typename At>
uint8_t SharpenGrey(int64_t u, int64_t d, int64_t v, const _LCCFparam *fp, At at) {
    int64_t l =
        v < 0
            ? (SuppressionFactor(fp, AxisMinusCorner(at)) * (((-v) / 128 * fp->lut_low[0]) >> 7)) >>
                  7
            : (v / 128 * fp->lut_hi[0]) >> 7;
    l = std::min<int64_t>(l, 128);
    const int64_t k = (l * WhiteWeight(fp->lut_white, 2, at)) >> 7;
    const int64_t dr = NoiseReduced(fp, d, at);
    const int64_t value = (std::min<int64_t>(u, 1023) - dr) * k + 128 * dr;
    // Rates from a colour data file may exceed the neutral 16 and pull the value below 0.
    return (value >> 7) > 1020 ? 255 : Byte(value >> 9);
}

template <typename At>
void EnhanceGrey(int64_t sum, uint8_t *dst, const _LCCFparam *fp, At at) {
    const int64_t a = at(0, 0);
    const int64_t u = std::max<int64_t>(sum, 0) >> 5;
    const int64_t d = 4 * a;
    const int64_t v = (u - d) * fp->gain;
    if (v / 512 == 0) {
        *dst = static_cast<uint8_t>(a);
        return;
    }
    *dst = SharpenGrey(u, d, v, fp, at);
}

// Grey edge enhancement of a line from its filtered sums, the same arithmetic as EnhanceGrey
// rearranged for a whole line. Most pixels of a page change by less than rounds to anything and
// keep their value; a first pass finds the others without a branch (which noisy pages would
// mispredict), testing |u - 4a| x gain <= 511 for (u - 4a) x gain / 512 == 0. The sharpening then
// reads per-column sums of the outer rows and a table of the noise-reduction terms by difference,
// made once per line, instead of looking up each corner of each window.
template <typename Sum>
void EnhanceGreyLine(const uint8_t *const *lines, int width, const Sum *sums, uint8_t *dst,
                     const _LCCFparam *fp) {
    const uint8_t *top = lines[0], *centre = lines[2], *bottom = lines[4];
    std::copy_n(centre, width, dst);
    const int64_t limit = fp->gain == 0 ? INT64_MAX : 511 / fp->gain;
    thread_local std::vector<int32_t> changed, outer, white;
    changed.resize(width);
    int count = 0;
    for (int x = 0; x < width; ++x) {
        const int64_t diff = (std::max<int64_t>(sums[x], 0) >> 5) - 4 * int64_t{centre[x]};
        changed[count] = x;
        count += (diff > limit) | (diff < -limit);
    }
    if (count == 0) return;

    outer.resize(width), white.resize(width);
    for (int x = 0; x < width; ++x) {
        outer[x] = top[x] + bottom[x];
        white[x] = fp->lut_white[top[x] / 2] + fp->lut_white[bottom[x] / 2];
    }
    // ((c - x) x rate + 16 x) >> 4 is x + ((c - x) x rate >> 4); c - x runs from -255 to 1020.
    std::array<int64_t, 1276> noise;
    for (int diff = -255; diff <= 1020; ++diff)
        noise[diff + 255] = int64_t{diff} * Rate(fp, diff) >> 4;

    // The changed columns come in order: at most two mirrored ones at each end, the plain ones
    // between them. Everything the plain loop reads is held in locals, which the byte stores to
    // the line cannot change (the compiler would otherwise read each again after every store).
    const int *first = changed.data(), *last = first + count;
    const auto mirrored = [&](int x) {
        const int64_t u = std::max<int64_t>(sums[x], 0) >> 5, d = 4 * int64_t{centre[x]};
        OneColumn<uint8_t, 1>(lines, width, x, [&](const uint8_t *const *win) {
            auto at = [win](int r, int c) -> int64_t { return win[r + 2][c + 2]; };
            dst[x] = SharpenGrey(u, d, (u - d) * fp->gain, fp, at);
        });
    };
    while (first != last && *first < 2) mirrored(*first++);
    while (last != first && last[-1] > width - 3) mirrored(*--last);
    const int32_t *outerSums = outer.data(), *whites = white.data();
    const int64_t *noiseOf = noise.data() + 255;
    const int64_t gain = fp->gain, low = fp->lut_low[0], high = fp->lut_hi[0];
    const uint64_t suppressionValue = fp->dwSuppressionValue;
    for (const int *at = first; at != last; ++at) {
        const int x = *at;
        const int64_t u = std::max<int64_t>(sums[x], 0) >> 5, d = 4 * int64_t{centre[x]};
        const int64_t v = (u - d) * gain;
        const int64_t corners = int64_t{outerSums[x - 2]} + outerSums[x + 2];
        const int64_t axis = int64_t{outerSums[x]} + centre[x - 2] + centre[x + 2];
        const uint64_t suppression = std::min<uint64_t>(
            static_cast<uint64_t>(std::llabs(axis - corners) + 1) * suppressionValue >> 4, 128);
        const int64_t q = std::llabs(v) / 128;
        const int64_t darker = static_cast<int64_t>(suppression) * ((q * low) >> 7) >> 7;
        const int64_t l = std::min<int64_t>(v < 0 ? darker : (q * high) >> 7, 128);
        const int64_t k =
            (l * std::clamp<int64_t>(whites[x - 2] + whites[x + 2] - 128, 0, 128)) >> 7;
        const int64_t dr = (d + corners + noiseOf[d - top[x - 2]] + noiseOf[d - top[x + 2]] +
                            noiseOf[d - bottom[x - 2]] + noiseOf[d - bottom[x + 2]]) /
                           5;
        const int64_t value = (std::min<int64_t>(u, 1023) - dr) * k + 128 * dr;
        dst[x] = (value >> 7) > 1020 ? 255 : Byte(value >> 9);
    }
}

inline uint8_t Blur(int64_t sum, int64_t b) {
    int64_t m = std::max<int64_t>(sum, 0) >> 7;
    const int64_t o = std::llabs(m - b);
    m = std::min<int64_t>(m, 255);
    return Byte((128 * m + std::min<int64_t>(o, 128) * (b - m)) >> 7);
}

}  // namespace

extern "C" {

void LCCFcnvRGBtoLCC(const uint8_t *src, uint16_t *lcc, const KEImage *image) {
    for (int x = 0; x < image->wWidth; ++x, src += 3, lcc += 3) {
        const int r = src[0], g = src[1], b = src[2];
        lcc[0] = static_cast<uint16_t>(r + 2 * g + b);
        lcc[1] = static_cast<uint16_t>(2 * r - 2 * g + 512);
        lcc[2] = static_cast<uint16_t>(r + g - 2 * b + 512);
    }
}

void filterTableGen(int32_t power, int32_t level, int32_t *filter, const int16_t *baseFilter,
                    uint32_t count) {
    const uint32_t n = std::min<uint32_t>(count, kLccfMaxFactors);
    for (uint32_t i = 1; i < n; ++i)
        filter[i] =
            Saturate(int64_t{power} * baseFilter[static_cast<int64_t>(count) * level + i] / 100);
    CentreCoefficient(filter, count);
}

int LCCFparamGen(tagKEWork *work, const KEImage *image, const tagDatKEFilter1 *edge) {
    if (!work || !image || !edge || !work->lpDatData || !work->lccFparam ||
        !work->lpDatData->lpDpiPower)
        return KE_ERR_PARAM;
    const tagDatKEData &set = *work->lpDatData;
    const tagDatKEDpiPower &dp = *set.lpDpiPower;
    const int n = static_cast<int>(dp.dwFactorSize);
    if (n < 1 || !dp.lpData) return KE_ERR_PARAM;
    const int16_t *dpi = dp.lpData;
    const int16_t *pw = dp.lpData + n;
    const int32_t reso = std::min<int32_t>(std::min(image->wXreso, image->wYreso), dpi[0]);
    int i = 1;
    while (i < n && dpi[i] >= reso) ++i;
    int64_t s;
    if (i >= n) {
        // At or below the lowest point, which the image check passes through: its strength.
        s = pw[n - 1];
    } else {
        const int32_t span = dpi[i - 1] - dpi[i];
        if (span <= 0) return KE_ERR_PARAM;
        s = (int64_t{pw[i - 1]} * (reso - dpi[i]) + int64_t{pw[i]} * (dpi[i - 1] - reso)) / span;
    }
    if (s == 0) return KE_OK;
    int64_t power = s;
    if (image->chOrder == 2 && set.dwGrayPowerDivideByNum != 0)
        power = static_cast<int64_t>(static_cast<double>(s) * set.dwGrayPowerDivideNum /
                                     set.dwGrayPowerDivideByNum);
    _LCCFparam &fp = *work->lccFparam;
    filterTableGen(Saturate(power), work->UIParam.chUILevel - set.iEdgeUI[0], fp.filter,
                   edge->lpData, edge->dwFactorSize);
    const int64_t gain = std::max<int64_t>(int64_t{edge->dwGainBeseNum} - s, edge->dwGainMinNum);
    fp.gain = static_cast<uint8_t>(gain);
    return KE_OK;
}

void createNoiseReductionRateLUT(const tagDatKENoiseReductionRate *nr, const KEImage *image,
                                 int32_t level, _LCCFparam *fp) {
    if (!fp || !nr || !image) return;
    const uint32_t f = std::min<uint32_t>(nr->dwFactorSize, kLccfRates);
    const int64_t reso = std::min(image->wXreso, image->wYreso);
    const int64_t lo = nr->dwResoMinNum, hi = nr->dwResoMaxNum;
    for (uint32_t i = 0; i < f; ++i) {
        const int32_t d = kNeutralRate;
        if (reso <= lo) {
            fp->aiNoiseReductionRate[i] = d;
            continue;
        }
        const int32_t v = nr->lpData[int64_t{level} * nr->dwFactorSize + i];
        if (reso >= hi || hi <= lo)
            fp->aiNoiseReductionRate[i] = v;
        else
            fp->aiNoiseReductionRate[i] = static_cast<int32_t>(
                static_cast<double>(v * (reso - lo) + d * (hi - reso)) / (hi - lo) + 0.5);
    }
}

int LCCFblurparamGen(tagKEWork *work, const KEImage *image, const tagDatKEFilter2 *b) {
    if (!work || !image || !b || !work->lccFparam || !b->lpData) return KE_ERR_PARAM;
    const uint32_t f = b->dwFactorSize;
    const int16_t *r0 = b->lpData, *r1 = b->lpData + f;
    const int64_t reso = std::min<int64_t>(std::min(image->wXreso, image->wYreso), b->dwResoMaxNum);
    int32_t *filter = work->lccFparam->filter;
    const uint32_t n = std::min<uint32_t>(f, kLccfMaxFactors);
    for (uint32_t i = 1; i < n; ++i) {
        if (reso < b->dwResoNum) {
            if (b->dwDivideByNum == 0) return KE_ERR_PARAM;
            filter[i] = static_cast<int32_t>(r1[i] * (reso - int64_t{b->dwResoMinNum}) /
                                             int64_t{b->dwDivideByNum});
        } else {
            const int64_t span = int64_t{b->dwResoMaxNum} - b->dwResoNum;
            filter[i] = span == 0 ? r0[i]
                                  : static_cast<int32_t>((r1[i] * (b->dwResoMaxNum - reso) +
                                                          r0[i] * (reso - b->dwResoNum)) /
                                                         span);
        }
    }
    CentreCoefficient(filter, f);
    return static_cast<int>(reso);
}

void setBlurProcessFunc(tagKEWork *work, const KEImage *image) {
    if (!work || !image) return;
    work->lpfnKELCCFcnv = nullptr;
    work->lpfnKELCCFedge = image->chOrder == 0 ? LCCFedgeBlur<3, 3> : LCCFedgeBlur<1, 1>;
}

void edgeEnhanceFromLCCRect(const uint8_t *src, uint8_t *dst, const uint16_t *const *win,
                            const _LCCFparam *fp) {
    auto at = [win](int r, int c) -> int64_t { return win[r + 2][(c + 2) * 3]; };
    EnhanceLcc(WeightedSum(fp->filter, at), src, dst, win, fp, at);
}

void edgeEnhanceFromLRect(uint8_t *dst, const uint8_t *const *win, const _LCCFparam *fp) {
    auto at = [win](int r, int c) -> int64_t { return win[r + 2][c + 2]; };
    EnhanceGrey(WeightedSum(fp->filter, at), dst, fp, at);
}

void LCCFedgeEnhance(tagKEWork *work, const KEImage *image) {
    const _LCCFparam *fp = work->lccFparam;
    const uint8_t *src = work->lpSrcPtr[2];
    uint8_t *dst = work->lpDstPtr;
    thread_local std::vector<int64_t> sums;
    LineSums<uint16_t, 3>(work->lpLCCPtr, image->wWidth, 0, fp->filter, sums);
    ForEachColumn<uint16_t, 3>(
        work->lpLCCPtr, image->wWidth, [&](int x, const uint16_t *const *win) {
            auto at = [win](int r, int c) -> int64_t { return win[r + 2][(c + 2) * 3]; };
            EnhanceLcc(sums[x], src + 3 * x, dst + 3 * x, win, fp, at);
        });
}

void LCCFedgeEnhanceND(tagKEWork *work, const KEImage *image) {
    const _LCCFparam *fp = work->lccFparam;
    const int width = image->wWidth;
    const uint8_t *const *lines = work->lpSrcPtr;
    thread_local std::vector<int32_t> narrow;
    thread_local std::vector<int64_t> wide;
    if (SmallCoefficients(fp->filter)) {
        narrow.resize(width);
        GreySums(lines, width, fp->filter, narrow.data());
        EnhanceGreyLine(lines, width, narrow.data(), work->lpDstPtr, fp);
    } else {
        wide.resize(width);
        FoldedSums<int64_t, uint8_t, 1>(lines, width, 0, fp->filter, wide.data());
        EnhanceGreyLine(lines, width, wide.data(), work->lpDstPtr, fp);
    }
}

}  // extern "C"

template <int Step>
void edgeBlurFromRect(const uint8_t *const *win, uint8_t *dst, const _LCCFparam *fp) {
    auto at = [win](int r, int c) -> int64_t { return win[r + 2][(c + 2) * Step]; };
    *dst = Blur(WeightedSum(fp->filter, at), at(0, 0));
}

template <int Step, int Channels>
void LCCFedgeBlur(tagKEWork *work, const KEImage *image) {
    const _LCCFparam *fp = work->lccFparam;
    const int width = image->wWidth;
    const uint8_t *centre = work->lpSrcPtr[2];
    uint8_t *dst = work->lpDstPtr;
    thread_local std::vector<int64_t> sums;
    for (int ch = 0; ch < Channels; ++ch) {
        LineSums<uint8_t, Step>(work->lpSrcPtr, width, ch, fp->filter, sums);
        for (int x = 0; x < width; ++x) dst[Step * x + ch] = Blur(sums[x], centre[Step * x + ch]);
    }
}

template void edgeBlurFromRect<1>(const uint8_t *const *, uint8_t *, const _LCCFparam *);
template void edgeBlurFromRect<3>(const uint8_t *const *, uint8_t *, const _LCCFparam *);
template void LCCFedgeBlur<1, 1>(tagKEWork *, const KEImage *);
template void LCCFedgeBlur<3, 3>(tagKEWork *, const KEImage *);
