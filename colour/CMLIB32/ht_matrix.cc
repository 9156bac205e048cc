// Threshold matrices of a matrix record: the defaults, module descriptions, rotation, per-plane
// patterns, tiling, and the two reports clients read them back with.
#include <cstring>
#include <memory>
#include <new>

#include "colour/CMLIB32/halftone.h"
#include "colour/CMLIB32/ht_matrix_access.h"
#include "colour/QEMVX/cmdf_byteorder.h"
#include "colour/portability/wcl.h"

namespace {

// Upper bound on a pattern's side. With at most 15 thresholds per cell, four planes of this side
// hold 4 * 1024 * 1024 * 15 = 62,914,560 values, so a plane's start still fits the 32-bit
// dwOffset.
constexpr uint32_t kMaxSide = 1024;
// A tiled report larger than this is refused: four planes of 1024-sided 4-bit patterns fit.
constexpr uint64_t kMaxTiledValues = uint64_t{4} * 1024 * 1024 * 15;

// Thresholds stored per cell, 2^bits - 1: 15, 3 or 1. The 4-bit mark wins if both marks are set,
// and BitDepthOf tests in the same order so that the two agree.
int LevelsOf(int16_t dither) {
    return (dither & HT_DITHER_4BIT) ? 15 : (dither & HT_DITHER_2BIT) ? 3 : 1;
}
int BitDepthOf(int16_t dither) {
    return (dither & HT_DITHER_4BIT) ? 4 : (dither & HT_DITHER_2BIT) ? 2 : 1;
}
bool IsHq(const HTparmEx &r) {
    return (r.ucp.mode & HT_MODE_HQ) != 0;
}
bool IsColour(const HTparmEx &r) {
    return (r.ucp.mode & HT_MODE_COLOUR) != 0;
}

// The count is in values, not bytes. The block belongs to the caller and goes back through
// zrwclGlobalFree.
template <typename V>
V *AllocValues(uint64_t count) {
    return static_cast<V *>(zrwclGlobalAlloc(0x40, static_cast<size_t>(count * sizeof(V))));
}

// Copies n matrix values handed over by a colour module: bytes as they are, 16-bit values through
// the data file's word reader.
template <typename V>
void CopyModuleValues(V *dst, const V *src, size_t n) {
    // The choice has to be made at compile time: ht_fmemcpyHQ2 takes a uint16_t destination, so
    // its call would not compile for bytes.
    if constexpr (sizeof(V) == 1)
        ht_fmemcpy(dst, src, n);
    else
        ht_fmemcpyHQ2(dst, src, n);
}

// Turns each plane clockwise in place by `angle` quarter turns, with y running downwards. The
// angle is a count from 1 to 3, not degrees; any other value leaves the matrix as it is. All
// planes must share the side n and lie end to end.
template <typename V>
void Rotate(V *m, int n, int levels, int planes, int angle) {
    if (m == nullptr || n <= 0 || levels <= 0 || angle < 1 || angle > 3) return;
    size_t cells = size_t(n) * n;
    std::unique_ptr<V[]> tmp(new (std::nothrow) V[cells * levels]);
    if (!tmp) return;
    for (int p = 0; p < planes; ++p) {
        V *plane = m + cells * levels * p;
        // The plane is read from a copy, because writing a turned cell in place would overwrite
        // one that has not been moved yet. One scratch plane serves all planes in turn.
        std::memcpy(tmp.get(), plane, cells * levels * sizeof(V));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // For n = 4 and angle 1, the cell at x = 1, y = 0 goes to nx = 3, ny = 1: the top
                // row becomes the right column.
                int ny = angle == 1 ? x : angle == 2 ? n - 1 - y : n - 1 - x;
                int nx = angle == 1 ? n - 1 - y : angle == 2 ? n - 1 - x : y;
                // The thresholds of a cell move as one group and keep their order; only the cell's
                // position changes.
                std::memcpy(plane + (size_t(ny) * n + nx) * levels,
                            tmp.get() + (size_t(y) * n + x) * levels, levels * sizeof(V));
            }
    }
}

// Packs four patterns of different sides end to end in the order K, Y, M, C, each turned on its
// own. A given record gets the sides and offsets, but not the block: the caller must install or
// free it. Until it is installed, the record's pattern data describes a matrix that lpMatrix does
// not yet point to.
template <typename V>
V *JoinPlanes(HTparmEx *r, int angle, int levels, const V *const planes[4], const int sides[4]) {
    uint64_t total = 0;
    for (int p = 0; p < 4; ++p) {
        // All planes are checked and counted before the allocation, so a refusal leaves the record
        // untouched. The test for a side of zero or less comes before the unsigned cast, which
        // would turn a negative side into a huge one.
        if (planes[p] == nullptr || sides[p] <= 0 || uint32_t(sides[p]) > kMaxSide) return nullptr;
        total += uint64_t(sides[p]) * sides[p] * levels;
    }
    V *buf = AllocValues<V>(total);
    if (buf == nullptr) return nullptr;
    uint64_t offset = 0;
    for (int p = 0; p < 4; ++p) {
        size_t n = size_t(sides[p]) * sides[p] * levels;
        CopyModuleValues(buf + offset, planes[p], n);
        // Turning happens on the copy, so the source stays unchanged. The plane count is 1 because
        // each plane has its own side.
        Rotate(buf + offset, sides[p], levels, 1, angle);
        if (r != nullptr) {
            r->info.patinfo[p].dwSizeW = r->info.patinfo[p].dwSizeH = uint32_t(sides[p]);
            // Offsets count values, not bytes. With 3 levels and sides 8 and 16 for the first two
            // planes, the second starts at 8 * 8 * 3 = 192 and the third at 192 + 768 = 960.
            r->info.patinfo[p].dwOffset = uint32_t(offset);
        }
        offset += n;
    }
    // A size of -1 tells readers of the record to take sides and offsets from patinfo instead of
    // one common side.
    if (r != nullptr) r->info.nMatrixSize = -1;
    return buf;
}

// Finds the smallest side on which all four patterns repeat whole, or 0 when a side is not
// positive or the result grows too large. Sides 8, 12, 16 and 6 give 8, 24, 48 and 48 in turn.
uint64_t Lcm4(const int sides[4]) {
    uint64_t s = 1;
    for (int p = 0; p < 4; ++p) {
        if (sides[p] <= 0) return 0;
        // Dividing before multiplying keeps the product small. The check below holds s under 2^32
        // - 1 for the next pass, so the remainder leaves it unchanged, and the product of s and a
        // 32-bit side fits 64 bits.
        s = s / ht_GCD(uint32_t(s % 0xFFFFFFFFu), uint32_t(sides[p])) * uint64_t(sides[p]);
        if (s > kMaxTiledValues) return 0;
    }
    return s;
}

// Repeats each pattern over a common square, so that four equal planes lie s * s * levels values
// apart. A given record receives the new side but neither the block nor any change to patinfo. The
// caller frees the result with zrwclGlobalFree.
template <typename V>
V *Tile(HTparmEx *r, int angle, int levels, const V *const planes[4], const int sides[4]) {
    uint64_t s = Lcm4(sides);
    // Lcm4 has already bounded s, so this product cannot wrap in 64 bits. The limit allows a
    // common side of 1024 with 15 levels and 3965 with one.
    if (s == 0 || s * s * 4 * levels > kMaxTiledValues) return nullptr;
    for (int p = 0; p < 4; ++p)
        if (planes[p] == nullptr || uint32_t(sides[p]) > kMaxSide) return nullptr;
    V *buf = AllocValues<V>(s * s * 4 * levels);
    if (buf == nullptr) return nullptr;
    for (int p = 0; p < 4; ++p) {
        size_t n = size_t(sides[p]);
        std::unique_ptr<V[]> pat(new (std::nothrow) V[n * n * levels]);
        if (!pat) {
            // The output block is a raw pointer here, so it has to be freed by hand on this way
            // out; the pattern copy frees itself.
            zrwclGlobalFree(buf);
            return nullptr;
        }
        if constexpr (sizeof(V) == 1)
            ht_fmemcpy(pat.get(), planes[p], n * n * levels);
        else
            ht_fmemcpyHQ(pat.get(), planes[p], n * n * levels);
        // Turning the small pattern before repeating it gives the same result as turning the whole
        // square, since s is a multiple of n, and moves far fewer cells.
        Rotate(pat.get(), int(n), levels, 1, angle);
        V *dst = buf + size_t(p) * s * s * levels;
        // The remainders wrap the pattern: for n = 8, the cell x = 10, y = 3 reads pattern cell 3
        // * 8 + 2 = 26.
        for (uint64_t y = 0; y < s; ++y)
            for (uint64_t x = 0; x < s; ++x)
                std::memcpy(dst + (y * s + x) * levels, pat.get() + ((y % n) * n + x % n) * levels,
                            levels * sizeof(V));
    }
    if (r != nullptr) r->info.nMatrixSize = int(s);
    return buf;
}

// One description, whatever its version, as the installation needs it.
struct Description {
    uint32_t version = 0;
    // When false, slot 0 of the arrays below describes the whole matrix; when true, the four slots
    // stand for K, Y, M and C.
    bool perPlane = false;
    uint32_t colours = 1;
    uint32_t width[4] = {};
    uint32_t height[4] = {};
    uint32_t bitDepth = 0;
    uint32_t angle = 0;
    // Zero means the description gives no input depth, and the record then keeps its own.
    uint32_t inBitCount = 0;
    // Borrowed pointers into the module's data: they must stay valid until the values have been
    // copied.
    const void *matrix[4] = {};
};

// Brings each version's layout into one Description and checks it. On false, d may be partly
// filled and must not be used; the record is not involved yet.
bool Parse(const void *raw, Description &d) {
    // The version is read first from the leading bytes, because it decides which structure the
    // rest may be read as.
    std::memcpy(&d.version, raw, sizeof(d.version));
    // Versions 1, 3 and 5 carry one matrix, possibly of four planes of equal size, so they fill
    // slot 0 and leave perPlane false.
    auto single = [&](uint32_t count, uint32_t w, uint32_t h, uint32_t depth, uint32_t angle,
                      uint32_t inBits, const void *m) {
        d.colours = count;
        d.width[0] = w;
        d.height[0] = h;
        d.bitDepth = depth;
        d.angle = angle;
        d.inBitCount = inBits;
        d.matrix[0] = m;
    };
    switch (d.version) {
        case 1: {
            auto &v = *static_cast<const DITHERINFO *>(raw);
            single(v.dwColorCount, v.dwMatrixWidth, v.dwMatrixHeight, v.dwBitDepth, v.dwAngle, 0,
                   v.lpDitherMatrix);
            break;
        }
        case 3: {
            auto &v = *static_cast<const DITHERV3 *>(raw);
            single(v.dwColorCount, v.dwMatrixWidth, v.dwMatrixHeight, v.dwBitDepth, v.dwAngle,
                   v.dwInBitCount, v.lpDitherMatrix);
            break;
        }
        case 5: {
            auto &v = *static_cast<const DITHERV5 *>(raw);
            single(v.dwColorCount, v.dwMatrixWidth, v.dwMatrixHeight, v.dwBitDepth, v.dwAngle,
                   v.dwInBitCount, v.lpDitherMatrix);
            break;
        }
        case 2:
        case 4: {
            // Versions 2 and 4 share their layout up to the angle.
            auto &v = *static_cast<const DITHERV2 *>(raw);
            // Width and height alternate, so plane p finds its pair at 2 * p and 2 * p + 1.
            const uint32_t wh[8] = {v.dwMatrixWidthK,  v.dwMatrixHeightK, v.dwMatrixWidthY,
                                    v.dwMatrixHeightY, v.dwMatrixWidthM,  v.dwMatrixHeightM,
                                    v.dwMatrixWidthC,  v.dwMatrixHeightC};
            for (int p = 0; p < 4; ++p) {
                d.width[p] = wh[2 * p];
                d.height[p] = wh[2 * p + 1];
            }
            d.bitDepth = v.dwBitDepth;
            d.angle = v.dwAngle;
            // Past the angle the two layouts part, so the pointers must be read through the
            // structure of the actual version.
            if (d.version == 2) {
                d.matrix[0] = v.lpDitherMatrixK;
                d.matrix[1] = v.lpDitherMatrixY;
                d.matrix[2] = v.lpDitherMatrixM;
                d.matrix[3] = v.lpDitherMatrixC;
            } else {
                auto &v4 = *static_cast<const DITHERV4 *>(raw);
                d.inBitCount = v4.dwInBitCount;
                d.matrix[0] = v4.lpDitherMatrixK;
                d.matrix[1] = v4.lpDitherMatrixY;
                d.matrix[2] = v4.lpDitherMatrixM;
                d.matrix[3] = v4.lpDitherMatrixC;
            }
            d.perPlane = true;
            d.colours = 4;
            break;
        }
        case 6: {
            auto &v = *static_cast<const DITHERV6 *>(raw);
            for (int p = 0; p < 4; ++p) {
                d.width[p] = v.plane[p].dwMatrixWidth;
                d.height[p] = v.plane[p].dwMatrixHeight;
            }
            d.bitDepth = v.dwBitDepth;
            d.angle = v.dwAngle;
            d.inBitCount = v.dwInBitCount;
            d.matrix[0] = v.lpDitherMatrixK;
            d.matrix[1] = v.lpDitherMatrixY;
            d.matrix[2] = v.lpDitherMatrixM;
            d.matrix[3] = v.lpDitherMatrixC;
            d.perPlane = true;
            d.colours = 4;
            break;
        }
        default: return false;
    }
    // Other depths have no form in the dither marks, and the record knows either one plane or
    // four.
    if (d.bitDepth != 1 && d.bitDepth != 2 && d.bitDepth != 4) return false;
    if (d.colours != 1 && d.colours != 4) return false;
    for (int p = 0; p < (d.perPlane ? 4 : 1); ++p) {
        // The width later serves as the side of a square pattern, so a lower height would leave
        // too few rows for it. Zero sides are refused here too.
        if (d.width[p] < 1 || d.width[p] > kMaxSide || d.height[p] < d.width[p]) return false;
        if (d.matrix[p] == nullptr) return false;
    }
    return true;
}

// Copies a matrix whose planes follow one another under a single pointer, then turns all of them
// by the same angle. It does not touch the record; the caller owns the result.
template <typename V>
void *CopySingle(const Description &d, int levels, bool rotate) {
    const size_t count = size_t(d.width[0]) * d.height[0] * levels * d.colours;
    V *m;
    // The two copy functions return different pointer types, so the choice cannot wait until run
    // time.
    if constexpr (sizeof(V) == 1)
        m = ht_GetDither(d.matrix[0], count);
    else
        m = ht_GetDitherHQ(d.matrix[0], count);
    if (m == nullptr) return nullptr;
    if (rotate) Rotate(m, int(d.width[0]), levels, int(d.colours), int(d.angle));
    return m;
}

// Hands four separately stored planes to JoinPlanes with their widths as sides. On success the
// record's patinfo and nMatrixSize already describe the new block, which the caller must then
// install.
template <typename V>
void *CopyPlanes(HTparmEx &r, const Description &d, int levels, int angle) {
    const V *planes[4];
    int sides[4];
    for (int p = 0; p < 4; ++p) {
        // The cast only names the value type: 16-bit values are still read bytewise through
        // CopyModuleValues, so an unaligned module pointer is acceptable.
        planes[p] = static_cast<const V *>(d.matrix[p]);
        sides[p] = int(d.width[p]);
    }
    PATTERNINFO saved[4];
    std::memcpy(saved, r.info.patinfo, sizeof(saved));
    V *m = JoinPlanes<V>(&r, angle, levels, planes, sides);
    if (m == nullptr) std::memcpy(r.info.patinfo, saved, sizeof(saved));
    return m;
}

}  // namespace

extern "C" {

// Null pointers and a zero length make this a no-op, which lets callers pass on a failed
// allocation without a test of their own. The two ranges must not overlap.
void ht_fmemcpy(void *dst, const void *src, size_t n) {
    if (dst != nullptr && src != nullptr && n != 0) std::memcpy(dst, src, n);
}

// Here n counts 16-bit values, which become bytes for the plain copy.
void ht_fmemcpyHQ(uint16_t *dst, const uint16_t *src, size_t n) {
    ht_fmemcpy(dst, src, n * sizeof(uint16_t));
}

void ht_fmemcpyHQ2(uint16_t *dst, const void *src, size_t n) {
    if (dst == nullptr || src == nullptr) return;
    const auto *bytes = static_cast<const uint8_t *>(src);
    for (size_t i = 0; i < n; ++i) {
        uint16_t stored;
        std::memcpy(&stored, bytes + 2 * i, sizeof stored);  // module data need not be aligned
        dst[i] = CMDF_REVWORDDATA(stored);
    }
}

uint8_t *ht_GetDither(const void *lpSrc, size_t n) {
    if (lpSrc == nullptr || n == 0) return nullptr;
    auto *m = AllocValues<uint8_t>(n);
    // If the allocation failed, the copy does nothing and the null is returned as the failure.
    ht_fmemcpy(m, lpSrc, n);
    return m;
}

uint16_t *ht_GetDitherHQ(const void *lpSrc, size_t n) {
    if (lpSrc == nullptr || n == 0) return nullptr;
    auto *m = AllocValues<uint16_t>(n);
    ht_fmemcpyHQ2(m, lpSrc, n);
    return m;
}

// Euclid's algorithm: 24 and 16 become 16 and 8, then 8 and 0, giving 8. If one argument is zero
// the other is returned, so the result is zero only when both are.
uint32_t ht_GCD(uint32_t a, uint32_t b) {
    while (b != 0) {
        uint32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void ht_RotateDither2(uint8_t *m, int n, int levels, int planes, int angle) {
    Rotate(m, n, levels, planes, angle);
}
void ht_RotateDither2HQ(uint16_t *m, int n, int levels, int planes, int angle) {
    Rotate(m, n, levels, planes, angle);
}

// Passing a null record gives the joined block alone; otherwise its pattern data is updated,
// though lpMatrix is left for the caller to replace.
uint8_t *ht_NoExpandWithRotate(LPHTparmEx r, int angle, int levels, const uint8_t *k, int sk,
                               const uint8_t *y, int sy, const uint8_t *m, int sm, const uint8_t *c,
                               int sc) {
    const uint8_t *planes[4] = {k, y, m, c};
    const int sides[4] = {sk, sy, sm, sc};
    return JoinPlanes<uint8_t>(r, angle, levels, planes, sides);
}

uint16_t *ht_NoExpandWithRotateHQ(LPHTparmEx r, int angle, int levels, const uint16_t *k, int sk,
                                  const uint16_t *y, int sy, const uint16_t *m, int sm,
                                  const uint16_t *c, int sc) {
    const uint16_t *planes[4] = {k, y, m, c};
    const int sides[4] = {sk, sy, sm, sc};
    return JoinPlanes<uint16_t>(r, angle, levels, planes, sides);
}

uint8_t *ht_expandWithRotate2(LPHTparmEx r, int angle, int levels, const uint8_t *k, int sk,
                              const uint8_t *y, int sy, const uint8_t *m, int sm, const uint8_t *c,
                              int sc) {
    const uint8_t *planes[4] = {k, y, m, c};
    const int sides[4] = {sk, sy, sm, sc};
    return Tile<uint8_t>(r, angle, levels, planes, sides);
}

// The pointer is cleared so that a second call does nothing. setFlag stays as it was, which is why
// Prepared tests the pointer as well.
void HT_FreeMatrix(LPHTparmEx r) {
    if (r == nullptr || r->lpMatrix == nullptr) return;
    zrwclGlobalFree(r->lpMatrix);
    r->lpMatrix = nullptr;
}

// Picks the built-in table from the record's colour, depth and quality marks and installs a copy
// of it. On 0 the record is unchanged.
BOOL ht_SetDefaultDither(LPHTparmEx r) {
    if (r == nullptr) return 0;
    bool colour = IsColour(*r);
    int levels = LevelsOf(r->ucp.dither);
    const void *table;
    size_t bytes;
    if (IsHq(*r)) {
        table = levels == 15  ? (colour ? Dither_Color_4bitHQ : Dither_Mono_4bitHQ)
                : levels == 3 ? (colour ? Dither_Color_2bitHQ : Dither_Mono_2bitHQ)
                              : (colour ? Dither_Color_1bitHQ : Dither_Mono_1bitHQ);
        // The sizes must be picked by the same conditions as the tables, since the chosen pointer
        // no longer carries its array length.
        bytes = levels == 15  ? (colour ? sizeof(Dither_Color_4bitHQ) : sizeof(Dither_Mono_4bitHQ))
                : levels == 3 ? (colour ? sizeof(Dither_Color_2bitHQ) : sizeof(Dither_Mono_2bitHQ))
                              : (colour ? sizeof(Dither_Color_1bitHQ) : sizeof(Dither_Mono_1bitHQ));
    } else {
        table = levels == 15  ? (colour ? Dither_Color_4bit : Dither_Mono_4bit)
                : levels == 3 ? (colour ? Dither_Color_2bit : Dither_Mono_2bit)
                              : (colour ? Dither_Color_1bit : Dither_Mono_1bit);
        bytes = levels == 15  ? (colour ? sizeof(Dither_Color_4bit) : sizeof(Dither_Mono_4bit))
                : levels == 3 ? (colour ? sizeof(Dither_Color_2bit) : sizeof(Dither_Mono_2bit))
                              : (colour ? sizeof(Dither_Color_1bit) : sizeof(Dither_Mono_1bit));
    }
    // The record gets its own copy because HT_FreeMatrix later frees whatever lpMatrix holds,
    // which a constant table would not survive.
    void *copy = zrwclGlobalAlloc(0x40, bytes);
    if (copy == nullptr) return 0;
    std::memcpy(copy, table, bytes);
    HT_FreeMatrix(r);
    r->lpMatrix = copy;
    // The 4-bit tables hold 64 cells per plane, so their side is 8; the others hold 256, a side of
    // 16.
    r->info.nMatrixSize = levels == 15 ? 8 : 16;
    // An input depth already set is kept. The 10 bits assumed for high quality match the shift by
    // 2 with which HT_GetMatrix returns to 8 bits.
    if (r->info.dwInBitCount == 0) r->info.dwInBitCount = IsHq(*r) ? 10 : 8;
    r->setFlag = 1;
    return 1;
}

// Installs a module's matrix in a record: check, copy, then replace. If a step before the
// replacement fails, it returns 0 and the record keeps its old matrix.
BOOL ht_SetDitherInfo(LPHTparmEx r, void *lpDitherInfo) {
    if (r == nullptr || lpDitherInfo == nullptr) return 0;
    Description d;
    // A description is checked whole before anything of the record changes.
    if (!Parse(lpDitherInfo, d)) return 0;
    // Depths 1, 2 and 4 give 1, 3 and 15 thresholds per cell. The new description decides here,
    // not the record's old depth marks.
    int levels = (1 << d.bitDepth) - 1;
    bool unrotated = (r->ucp.dither & HT_DITHER_UNROTATED) != 0;
    int angle = unrotated ? 0 : int(d.angle);
    // Versions 1 and 2 are read as 8-bit values even on a high quality record; from version 3 on,
    // the record's mode decides the width.
    bool wide = d.version >= 3 && IsHq(*r);
    void *m = nullptr;
    int side = r->info.nMatrixSize;
    if (d.perPlane) {
        m = wide ? CopyPlanes<uint16_t>(*r, d, levels, angle)
                 : CopyPlanes<uint8_t>(*r, d, levels, angle);
        side = -1;
    } else {
        m = wide ? CopySingle<uint16_t>(d, levels, !unrotated)
                 : CopySingle<uint8_t>(d, levels, !unrotated);
        side = int(d.width[0]);
    }
    if (m == nullptr) return 0;
    // The old matrix goes only once the new copy is complete, so a failed copy never leaves the
    // record without one.
    HT_FreeMatrix(r);
    r->lpMatrix = m;
    r->info.nMatrixSize = side;
    // Versions 1 and 2 replace the mode whole, clearing its other bits. Later versions only add
    // the colour mark, so a one-colour matrix can end up on a colour record.
    switch (d.version) {
        case 1: r->ucp.mode = d.colours == 4 ? 1 : 0; break;
        case 2: r->ucp.mode = 1; break;
        default:
            if (d.colours == 4) r->ucp.mode |= HT_MODE_COLOUR;
            break;
    }
    // A one-colour matrix on a record that stays in colour mode: the four planes share it. The
    // planes of a colour record would otherwise be looked for past its end.
    if (!d.perPlane && d.colours == 1 && IsColour(*r)) {
        r->info.nMatrixSize = -1;
        for (PATTERNINFO &p : r->info.patinfo) p = PATTERNINFO{d.width[0], d.width[0], 0};
    }
    if (d.inBitCount != 0) r->info.dwInBitCount = d.inBitCount;
    auto &sf = r->sfDitherInfo;
    if (d.version == 5) {
        auto &v = *static_cast<const DITHERV5 *>(lpDitherInfo);
        // A zero field leaves the record's earlier value standing, here and in version 6.
        if (v.dwShift != 0) sf.dwShift = v.dwShift;
        if (v.dwMatrixBaseWidth != 0) sf.dwMatrixBaseWidth = v.dwMatrixBaseWidth;
    }
    if (d.version == 6) {
        auto &v = *static_cast<const DITHERV6 *>(lpDitherInfo);
        uint32_t *dst[4][3] = {{&sf.dwShiftK, &sf.dwMatrixBaseWidthK, &sf.dwMatrixBaseHeightK},
                               {&sf.dwShiftY, &sf.dwMatrixBaseWidthY, &sf.dwMatrixBaseHeightY},
                               {&sf.dwShiftM, &sf.dwMatrixBaseWidthM, &sf.dwMatrixBaseHeightM},
                               {&sf.dwShiftC, &sf.dwMatrixBaseWidthC, &sf.dwMatrixBaseHeightC}};
        for (int p = 0; p < 4; ++p) {
            const uint32_t src[3] = {v.plane[p].dwShift, v.plane[p].dwMatrixBaseWidth,
                                     v.plane[p].dwMatrixBaseHeight};
            for (int k = 0; k < 3; ++k)
                if (src[k] != 0) *dst[p][k] = src[k];
        }
    }
    // Both depth marks are cleared first, since 1 bit is shown by having neither. LevelsOf must
    // match the new matrix, or readers would step through its cells with the wrong stride.
    r->ucp.dither = int16_t(r->ucp.dither & ~(HT_DITHER_4BIT | HT_DITHER_2BIT));
    if (d.bitDepth == 2) r->ucp.dither = int16_t(r->ucp.dither | HT_DITHER_2BIT);
    if (d.bitDepth == 4) r->ucp.dither = int16_t(r->ucp.dither | HT_DITHER_4BIT);
    r->setFlag = 1;
    return 1;
}

namespace {

// Diffusion and TBIC records share only their first fields with HTparmEx, so this must be tested
// before the matrix fields are read.
bool HasMatrixForm(const HTparmEx &r) {
    return (r.ucp.dither & (HT_DITHER_ED | HT_DITHER_TBIC)) == 0;
}

// A record without a matrix gets the default one, so asking for a report can change the record.
bool Prepared(HTparmEx &r) {
    if (r.setFlag && r.lpMatrix != nullptr) return true;
    return ht_SetDefaultDither(&r) != 0;
}

uint32_t ValueAt(const HTparmEx &r, const void *cells, size_t i) {
    return IsHq(r) ? static_cast<const uint16_t *>(cells)[i]
                   : static_cast<const uint8_t *>(cells)[i];
}

}  // namespace

// Called with a null buffer it returns the bytes needed; with a buffer it fills it and returns 0,
// not the length. Failures give -1. The angle turns the reported copy, while the record's matrix
// stays as it is.
int32_t HT_GetMatrix2(void *lpHT, void *lpMatrixInfo, int32_t iAngle, int32_t) {
    if (lpHT == nullptr) return -1;
    auto &r = *static_cast<HTparmEx *>(lpHT);
    if (!HasMatrixForm(r) || !Prepared(r)) return -1;
    bool none = (r.ucp.dither & HT_DITHER_NONE) != 0;
    int planes = IsColour(r) ? 4 : 1;
    int levels = LevelsOf(r.ucp.dither);
    uint32_t bitCount = r.info.dwInBitCount;
    // Input bits are rounded up to whole bytes, so 10 bits take 2 bytes per value.
    uint32_t valueBytes = (bitCount + 7) / 8;
    uint32_t pixBytes = uint32_t(levels) * valueBytes;
    int sides[4];
    uint64_t total = 16;
    for (int p = 0; p < planes; ++p) {
        sides[p] = none                       ? 16
                   : r.info.nMatrixSize == -1 ? int(r.info.patinfo[p].dwSizeW)
                                              : r.info.nMatrixSize;
        // Each plane takes 28 bytes of header and its values padded to a multiple of 4. A single
        // 16 by 16 plane of one-byte thresholds makes the total 16 + 28 + 256 = 300.
        total += 28 + (uint64_t(sides[p]) * sides[p] * pixBytes + 3) / 4 * 4;
    }
    if (total > 0x7FFFFFFF) return -1;
    if (lpMatrixInfo == nullptr) return int32_t(total);
    auto *out = static_cast<uint8_t *>(lpMatrixInfo);
    // Words are copied bytewise because the caller's buffer need not be aligned; they are stored
    // in host byte order.
    auto put = [&out](uint32_t v) {
        std::memcpy(out, &v, 4);
        out += 4;
    };
    put(1);
    put(16);
    put(uint32_t(planes));
    put(1);
    for (int p = 0; p < planes; ++p) {
        size_t n = size_t(sides[p]);
        size_t matrixBytes = n * n * pixBytes;
        size_t padded = (matrixBytes + 3) / 4 * 4;
        put(uint32_t(28 + padded));
        put(1);
        put(uint32_t(BitDepthOf(r.ucp.dither)));
        put(bitCount);
        put(pixBytes);
        put(uint32_t(n));
        put(uint32_t(n));
        // Clearing first gives the padding, the unused high bytes of wide values and the whole
        // body of an undithered plane their zeros.
        std::memset(out, 0, padded);
        if (!none) {
            const void *cells = nullptr;
            if (r.info.nMatrixSize == -1) {
                size_t off = r.info.patinfo[p].dwOffset;
                cells =
                    IsHq(r)
                        ? static_cast<const void *>(static_cast<const uint16_t *>(r.lpMatrix) + off)
                        : static_cast<const void *>(static_cast<const uint8_t *>(r.lpMatrix) + off);
            } else {
                // Planes of one common side lie evenly spaced, so the start follows from the plane
                // number, again in values.
                size_t off = p * n * n * levels;
                cells =
                    IsHq(r)
                        ? static_cast<const void *>(static_cast<const uint16_t *>(r.lpMatrix) + off)
                        : static_cast<const void *>(static_cast<const uint8_t *>(r.lpMatrix) + off);
            }
            size_t values = n * n * levels;
            if (valueBytes <= 1) {
                std::unique_ptr<uint8_t[]> tmp(new (std::nothrow) uint8_t[values]);
                if (!tmp) return -1;
                for (size_t i = 0; i < values; ++i) tmp[i] = uint8_t(ValueAt(r, cells, i));
                // The turn is made on a temporary array, since the record must keep its own
                // orientation.
                Rotate(tmp.get(), int(n), levels, 1, iAngle);
                std::memcpy(out, tmp.get(), values);
            } else {
                std::unique_ptr<uint16_t[]> tmp(new (std::nothrow) uint16_t[values]);
                if (!tmp) return -1;
                for (size_t i = 0; i < values; ++i) tmp[i] = uint16_t(ValueAt(r, cells, i));
                Rotate(tmp.get(), int(n), levels, 1, iAngle);
                // Values wider than 16 bits keep their low 16 bits; the rest of each stays 0.
                for (size_t i = 0; i < values; ++i) std::memcpy(out + i * valueBytes, &tmp[i], 2);
            }
        }
        out += padded;
    }
    return 0;
}

// Writes three 16-bit words, the plane count and the side twice, then one byte per threshold. It
// returns the full length both when filling the buffer and when asked with a null one.
int HT_GetMatrix(void *lpHT, uint8_t *lpDither, int iKYMC4bit) {
    if (lpHT == nullptr) return -1;
    auto &r = *static_cast<HTparmEx *>(lpHT);
    if (!HasMatrixForm(r) || !Prepared(r)) return -1;
    bool none = (r.ucp.dither & HT_DITHER_NONE) != 0;
    int count = iKYMC4bit == 1 ? 4 : IsColour(r) ? 3 : 1;
    int levels = LevelsOf(r.ucp.dither);
    int planesHeld = IsColour(r) ? 4 : 1;
    uint64_t side = none ? 16 : uint64_t(r.info.nMatrixSize);
    // Owns the tiled block, if one is made, and frees it on every return; cells merely points into
    // it.
    std::unique_ptr<uint8_t, void *(*)(void *)> tiled(nullptr, zrwclGlobalFree);
    const void *cells = r.lpMatrix;
    if (!none && r.info.nMatrixSize == -1) {
        int sides[4];
        for (int p = 0; p < 4; ++p) sides[p] = int(r.info.patinfo[p].dwSizeW);
        // The common side is enough to answer a size query, so the tiling itself waits until there
        // is a buffer to fill.
        side = Lcm4(sides);
        if (side == 0) return -1;
        if (lpDither != nullptr) {
            void *buf;
            if (IsHq(r)) {
                const uint16_t *base = static_cast<const uint16_t *>(r.lpMatrix);
                const uint16_t *planes[4];
                for (int p = 0; p < 4; ++p) planes[p] = base + r.info.patinfo[p].dwOffset;
                // No record is passed, so its nMatrixSize of -1 is not overwritten. The angle is 0
                // because the stored patterns were already turned at installation.
                buf = Tile<uint16_t>(nullptr, 0, levels, planes, sides);
            } else {
                const uint8_t *base = static_cast<const uint8_t *>(r.lpMatrix);
                const uint8_t *planes[4];
                for (int p = 0; p < 4; ++p) planes[p] = base + r.info.patinfo[p].dwOffset;
                buf = Tile<uint8_t>(nullptr, 0, levels, planes, sides);
            }
            if (buf == nullptr) return -1;
            tiled.reset(static_cast<uint8_t *>(buf));
            cells = buf;
            planesHeld = 4;
        }
    }
    uint64_t perColour = side * side * levels;
    uint64_t bytes = 6 + perColour * count;
    // The side must fit a 16-bit header word and the length the int result. Testing before the
    // null check makes a size query fail just as the filling call would.
    if (side > 0xFFFF || bytes > 0x7FFFFFFF) return -1;
    if (lpDither == nullptr) return int(bytes);
    const uint16_t head[3] = {uint16_t(count), uint16_t(side), uint16_t(side)};
    std::memcpy(lpDither, head, 6);
    uint8_t *out = lpDither + 6;
    if (none) {
        // The fill equals a threshold of 0 in each form: 0 as it stands for four planes, 254 - 0 =
        // 254 for the inverted one.
        std::memset(out, count == 4 ? 0 : 254, perColour * count);
        return int(bytes);
    }
    // Thresholds are reported on the 8-bit scale whatever the record screens with.
    int shift = IsHq(r) ? 2 : 0;
    for (int c = 0; c < count; ++c) {
        // A monochrome record holds one plane: it stands for every colour asked for.
        int plane = count == 4 && c < planesHeld ? c : 0;
        for (uint64_t i = 0; i < perColour; ++i) {
            uint32_t t = ValueAt(r, cells, plane * perColour + i) >> shift;
            // The cap keeps the inverted value from going negative: a 10-bit 1023 shifts to 255
            // and is held at 254, giving 0. A threshold of 200 is written as 200 with four planes
            // and as 54 otherwise.
            if (t > 254) t = 254;
            *out++ = uint8_t(count == 4 ? t : 254 - t);
        }
    }
    return int(bytes);
}

}  // extern "C"
