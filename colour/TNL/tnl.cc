/*
 * Adjusts the colour balance, lightness and contrast of 8-bit RGB and gray pixels. A new object is
 * all zero; a SetDefault call gives it the grid and the device's tables, after which TNL_SetColor
 * derives the balance factors and TNL_SetLC the curves. RGB pixels then pass through Shift, which
 * moves the balance and applies the curve, while gray pixels use a curve alone. Defaults must come
 * before both setters, and TNL_SetLC is needed even for neutral settings, because the curves are
 * zero until it runs. Single RGB pixels and packed colours share a one-pixel cache in the object;
 * line and plane calls keep a local one.
 */
#include "colour/TNL/tnl.h"

#include <cstdlib>
#include <cstring>

#include "colour/CMLIB32/prn_id.h"

namespace {

#include "colour/TNL/data/tnl_tables.inc"

// Centre of the 21 by 21 grid: row 10, column 10, so 10 × 21 + 10 = 220.
constexpr int kGridHome = 220;
constexpr int kGridWidth = 21;
constexpr int kGridRadius = 10;
constexpr int kGridPoints = kGridWidth * kGridWidth;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &) const = default;
};

// The last pixel of one call; black converts to black under every curve, so a fresh memory
// never gives a wrong answer.
struct LineCache {
    Rgb in{0, 0, 0};
    Rgb out{0, 0, 0};
};

// Takes 64 bits because the blue remainder in Shift can fall below 0 or rise above 255.
inline uint8_t Clamp(int64_t v) {
    return static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
}

// The channel sum is kept: blue takes what red and green leave.
inline Rgb Shift(const TNL_AdjustTable &at, Rgb p) {
    // s runs from 0 to 765, so la_table is read at 0 to 382. irm and igm are shares of the sum
    // scaled by 1024, and k is the strength, with 65536 meaning all the way to the target.
    const int64_t s = int64_t{p.r} + p.g + p.b;
    const int64_t k = int64_t{at.ivm} * at.la_table[s >> 1];
    const int64_t tr = (s * at.irm) >> 10;
    const int64_t tg = (s * at.igm) >> 10;
    // Moves red from its value towards tr by k / 65536. For pixel 200, 100, 50 with irm and igm
    // 341 and k 32768, s is 350 and both targets are 116, so red becomes 158, green 108 and blue
    // 350 - 158 - 108 = 84, before the curve.
    const int64_t r1 = (int64_t{p.r} * 65536 + (tr - p.r) * k) >> 16;
    const int64_t g1 = (int64_t{p.g} * 65536 + (tg - p.g) * k) >> 16;
    const int64_t b1 = s - r1 - g1;
    return Rgb{at.lc_table[Clamp(r1)], at.lc_table[Clamp(g1)], at.lc_table[Clamp(b1)]};
}

// Runs of equal pixels cost one Shift; only the last input is remembered.
inline Rgb Cached(const TNL_AdjustTable &at, LineCache &cache, Rgb p) {
    if (!(p == cache.in)) {
        cache.in = p;
        cache.out = Shift(at, p);
    }
    return cache.out;
}

// Same idea as Cached, but the memory lives in the object and lasts between calls, so whatever
// changes the factors or curves must clear it.
inline Rgb ObjectCached(TNL_Global &tnl, Rgb p) {
    TNL_Cache &c = tnl.tnl_cache;
    if (c.org_val.c.r == p.r && c.org_val.c.g == p.g && c.org_val.c.b == p.b)
        return Rgb{c.ret_val.c.r, c.ret_val.c.g, c.ret_val.c.b};
    const Rgb out = Shift(tnl.at, p);
    c.org_val.c.r = p.r;
    c.org_val.c.g = p.g;
    c.org_val.c.b = p.b;
    c.ret_val.c.r = out.r;
    c.ret_val.c.g = out.g;
    c.ret_val.c.b = out.b;
    return out;
}

// One pixel through the object cache; R, G, B at byte offsets RI, GI, BI.
template <int RI, int GI, int BI>
int ConvertPixel(TNL_Global *tnl, const uint8_t *src, uint8_t *dst) {
    if (!tnl) return 0;
    // All three source bytes are read before the first write, so src and dst may be the same
    // pixel.
    const Rgb out = ObjectCached(*tnl, Rgb{src[RI], src[GI], src[BI]});
    dst[RI] = out.r;
    dst[GI] = out.g;
    dst[BI] = out.b;
    return 1;
}

// R, G and B at byte offsets RI, GI, BI of pixels Step bytes apart.
template <int RI, int GI, int BI, int Step>
void ConvertLine(const TNL_AdjustTable &at, const uint8_t *src, uint8_t *dst, int32_t count) {
    // A cache local to the call cannot hold results from earlier settings, and the object stays
    // unchanged.
    LineCache cache;
    for (int32_t i = 0; i < count; ++i, src += Step, dst += Step) {
        // Bytes of a pixel outside the three offsets are neither read nor written; with offsets 1,
        // 2, 3 and step 4, byte 0 of the destination keeps its old value.
        const Rgb out = Cached(at, cache, Rgb{src[RI], src[GI], src[BI]});
        dst[RI] = out.r;
        dst[GI] = out.g;
        dst[BI] = out.b;
    }
}

void ConvertBgrx(const TNL_AdjustTable &at, const uint8_t *src, uint8_t *dst, int32_t count) {
    LineCache cache;
    for (int32_t i = 0; i < count; ++i, src += 4, dst += 4) {
        const Rgb out = Cached(at, cache, Rgb{src[2], src[1], src[0]});
        dst[0] = out.b;
        dst[1] = out.g;
        dst[2] = out.r;
        // The fourth byte is always set to 0, even in place, so whatever the source held there is
        // lost.
        dst[3] = 0;
    }
}

// Looks up one byte per pixel at offset within each step; the other bytes of the destination are
// left alone.
void ConvertGray(const TNL_AdjustTable &at, const uint8_t *src, uint8_t *dst, int32_t count,
                 int step, int offset) {
    for (int32_t i = 0; i < count; ++i)
        dst[i * step + offset] = at.lc_table_gray[src[i * step + offset]];
}

// Any order other than RGB and BGR is handled as four-byte BGRX.
void ConvertOrdered(const TNL_AdjustTable &at, const uint8_t *src, uint8_t *dst, int32_t count,
                    int order) {
    if (order == TNL_ORDER_RGB)
        ConvertLine<0, 1, 2, 3>(at, src, dst, count);
    else if (order == TNL_ORDER_BGR)
        ConvertLine<2, 1, 0, 3>(at, src, dst, count);
    else
        ConvertBgrx(at, src, dst, count);
}

// Blends the identity with hi for v >= 0 and with lo for v < 0, in the proportion |v| / r. With r
// 10 and i 100, v 5 and hi 140 give 120, while v -5 and lo 70 give 85. v 0 gives the identity and
// v = ±r the full table. r must not be 0.
void BuildCurve(const uint8_t *hi, const uint8_t *lo, int v, int r, uint8_t *out) {
    for (int i = 0; i < 256; ++i)
        out[i] = static_cast<uint8_t>(v >= 0 ? i + (hi[i] - i) * v / r : i + v * (i - lo[i]) / r);
}

void BuildCurves(TNL_AdjustTable &at, int l, int c, int r, uint8_t *lc) {
    BuildCurve(at.HiL_table, at.DaL_table, l, r, at.li_table);
    BuildCurve(at.HiC_table, at.LoC_table, c, r, at.co_table);
    // Lightness is applied first and contrast to its result; swapping the two lookups would give
    // another curve.
    for (int i = 0; i < 256; ++i) lc[i] = at.co_table[at.li_table[i]];
}

void ClearCache(TNL_Global &tnl) {
    // An all-zero cache answers black with black.
    tnl.tnl_cache = TNL_Cache{};
}

bool InRange(int v) {
    return v >= -kGridRadius && v <= kGridRadius;
}

// Sets the grid and loads the tables but derives nothing from them; that is left to TNL_SetColor
// and TNL_SetLC.
int SetDefault(TNL_Global *tnl, int device, void *module) {
    if (!tnl) return 0;
    tnl->di = TNL_DefaultInfo{kGridHome, kGridWidth, kGridRadius};
    return TNL_Load_Table(tnl, device, module);
}

}  // namespace

extern "C" {

TNL_Global *TNL_start(const UCparm *ucparm) {
    // The zero fill matters: map_r 0 makes TNL_SetLC refuse until the defaults are set, and the
    // cache starts cleared.
    auto *tnl = static_cast<TNL_Global *>(std::calloc(1, sizeof(TNL_Global)));
    if (tnl && ucparm) {
        tnl->hh = ucparm->hh;
        tnl->dwPrinterID = ucparm->dwPrinterID;
    }
    return tnl;
}

TNL_Global *TNL_startExt(const UCparm *ucparm, const char *printerName, uint16_t pdlID) {
    // Working on a copy leaves the caller's record alone and lets a null ucparm stand for an
    // all-zero one; its printer ID is replaced by the looked-up one.
    UCparm copy{};
    if (ucparm) copy = *ucparm;
    copy.dwPrinterID = GetPrnID(printerName, pdlID);
    return TNL_start(&copy);
}

int TNL_end(TNL_Global *tnl) {
    if (!tnl) return 0;
    std::free(tnl);
    return 1;
}

int TNL_endExt(TNL_Global *tnl) {
    return TNL_end(tnl);
}

int TNL_SetDefaultForPrinter(TNL_Global *tnl, void *module) {
    return SetDefault(tnl, 1, module);
}

int TNL_SetDefaultForDisplay(TNL_Global *tnl, void *module) {
    return SetDefault(tnl, 2, module);
}

// Device 1 takes the first table set, any other value the second. Factors and curves already
// derived stay as they are until the setters run again.
int TNL_Load_Table(TNL_Global *tnl, int device, void * /*module*/) {
    if (!tnl) return 0;
    const int set = device == 1 ? 0 : 1;
    TNL_AdjustTable &at = tnl->at;
    std::memcpy(at.rmap, kRmap[set], sizeof at.rmap);
    std::memcpy(at.gmap, kGmap[set], sizeof at.gmap);
    std::memcpy(at.vmap, kVmap[set], sizeof at.vmap);
    std::memcpy(at.la_table, kLaTbl[set], sizeof at.la_table);
    std::memcpy(at.HiL_table, kHilTbl[set], sizeof at.HiL_table);
    std::memcpy(at.DaL_table, kDalTbl[set], sizeof at.DaL_table);
    std::memcpy(at.HiC_table, kHicTbl[set], sizeof at.HiC_table);
    std::memcpy(at.LoC_table, kLocTbl[set], sizeof at.LoC_table);
    return 1;
}

// Picks a balance point from the grid: x moves along a row and y up by whole rows. x 3, y 2 gives
// 3 + 220 - 42 = 181; the corners reach 0 and 440.
int TNL_SetColor(TNL_Global *tnl, int x, int y) {
    if (!tnl || !InRange(x) || !InRange(y)) return 0;
    // An object whose grid was never set up has no centre; its index would leave the grid.
    const int64_t index = int64_t{x} + tnl->di.home - int64_t{y} * tnl->di.map_w;
    if (index < 0 || index >= kGridPoints) return 0;
    TNL_AdjustTable &at = tnl->at;
    // The scale factors match the shifts in Shift: 1024 is undone by >> 10, and 256 is half of the
    // >> 16, the other half coming from la_table.
    at.irm = static_cast<uint32_t>(at.rmap[index] * 1024);
    at.igm = static_cast<uint32_t>(at.gmap[index] * 1024);
    at.ivm = static_cast<uint32_t>(at.vmap[index] * 256);
    // The remembered result was made with the old factors.
    ClearCache(*tnl);
    return 1;
}

int TNL_SetLC(TNL_Global *tnl, int lightness, int contrast) {
    if (!tnl || !InRange(lightness) || !InRange(contrast)) return 0;
    // Without the defaults the divisor is 0.
    const int r = tnl->di.map_r;
    if (r <= 0) return 0;
    // Colour and gray get identical curves, kept in separate tables.
    BuildCurves(tnl->at, lightness, contrast, r, tnl->at.lc_table);
    BuildCurves(tnl->at, lightness, contrast, r, tnl->at.lc_table_gray);
    ClearCache(*tnl);
    return 1;
}

int TNL_1Pixel_RGB_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst) {
    return ConvertPixel<0, 1, 2>(tnl, src, dst);
}

int TNL_1Pixel_RGB_S2S(TNL_Global *tnl, uint8_t *pixel) {
    return TNL_1Pixel_RGB_S2D(tnl, pixel, pixel);
}

int TNL_1Pixel_BGR_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst) {
    return ConvertPixel<2, 1, 0>(tnl, src, dst);
}

int TNL_1Pixel_BGR_S2S(TNL_Global *tnl, uint8_t *pixel) {
    return TNL_1Pixel_BGR_S2D(tnl, pixel, pixel);
}

int TNL_1Line_RGB_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count) {
    if (!tnl) return 0;
    ConvertLine<0, 1, 2, 3>(tnl->at, src, dst, count);
    return 1;
}

int TNL_1Line_RGB_S2S(TNL_Global *tnl, uint8_t *line, int32_t count) {
    return TNL_1Line_RGB_S2D(tnl, line, line, count);
}

int TNL_1Line_ARGB_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count,
                       int alpha) {
    if (!tnl) return 0;
    // alpha 0 means the line is plain three-byte RGB; otherwise each pixel has four bytes with
    // alpha first, and that alpha is not copied to dst.
    if (alpha == 0) return TNL_1Line_RGB_S2D(tnl, src, dst, count);
    ConvertLine<1, 2, 3, 4>(tnl->at, src, dst, count);
    return 1;
}

int TNL_1Line_BGR_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count) {
    if (!tnl) return 0;
    ConvertLine<2, 1, 0, 3>(tnl->at, src, dst, count);
    return 1;
}

int TNL_1Line_BGR_S2S(TNL_Global *tnl, uint8_t *line, int32_t count) {
    return TNL_1Line_BGR_S2D(tnl, line, line, count);
}

int TNL_1Pixel_GRAY_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst) {
    // Gray has no balance to shift, so neither Shift nor the cache is involved.
    if (!tnl) return 0;
    *dst = tnl->at.lc_table_gray[*src];
    return 1;
}

int TNL_1Pixel_GRAY_S2S(TNL_Global *tnl, uint8_t *pixel) {
    return TNL_1Pixel_GRAY_S2D(tnl, pixel, pixel);
}

int TNL_1Line_GRAY_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count) {
    if (!tnl) return 0;
    ConvertGray(tnl->at, src, dst, count, 1, 0);
    return 1;
}

int TNL_1Line_GRAY_S2S(TNL_Global *tnl, uint8_t *line, int32_t count) {
    return TNL_1Line_GRAY_S2D(tnl, line, line, count);
}

int TNL_1Line_AGRAY_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count,
                        int alpha) {
    if (!tnl) return 0;
    // With alpha the gray value is the second byte of each two-byte pixel; without it the pixels
    // are single bytes.
    if (alpha == 0)
        ConvertGray(tnl->at, src, dst, count, 1, 0);
    else
        ConvertGray(tnl->at, src, dst, count, 2, 1);
    return 1;
}

int TNL_1Line_forPlane(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count,
                       int order) {
    // A null object converts nothing instead of being read.
    if (!tnl) return 0;
    ConvertOrdered(tnl->at, src, dst, count, order);
    return 1;
}

int TNL_1Plane_S2D_DIB(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t width,
                       int32_t height, int order) {
    if (!tnl) return 0;
    // An empty plane counts as success.
    if (width <= 0 || height <= 0) return 1;
    const int64_t bytes = int64_t{width} * (order == TNL_ORDER_BGRX ? 4 : 3);
    // Rows start on four-byte boundaries: 5 pixels of 3 bytes take 15 bytes, so the stride is 16.
    // The padding is not written, and 64-bit arithmetic keeps large planes from overflowing.
    const int64_t stride = (bytes + 3) & ~int64_t{3};
    for (int32_t row = 0; row < height; ++row)
        ConvertOrdered(tnl->at, src + row * stride, dst + row * stride, width, order);
    return 1;
}

int TNL_1Plane_S2S_DIB(TNL_Global *tnl, uint8_t *plane, int32_t width, int32_t height, int order) {
    return TNL_1Plane_S2D_DIB(tnl, plane, plane, width, height, order);
}

// Return values differ from the other line calls: 0 is success and -1 a null object.
int TNL_1Line_S2D(TNL_Global *tnl, const uint8_t *src, uint8_t *dst, int32_t count, int order) {
    if (!tnl) return -1;
    ConvertOrdered(tnl->at, src, dst, count, order);
    return 0;
}

int TNL_1Line_S2S(TNL_Global *tnl, uint8_t *line, int32_t count, int order) {
    return TNL_1Line_S2D(tnl, line, line, count, order);
}

uint32_t TNL_1color(TNL_Global *tnl, uint32_t colour, int order) {
    // A converted colour has a zero top byte, so this error value cannot be mistaken for one.
    if (!tnl) return 0xFFFFFFFFu;
    const uint8_t lo = colour & 0xFF, mid = (colour >> 8) & 0xFF, hi = (colour >> 16) & 0xFF;
    // The cache keeps R, G, B in that order for every caller, so a colour packed blue-first is
    // turned round before it is compared.
    const Rgb in = order == TNL_ORDER_RGB ? Rgb{lo, mid, hi} : Rgb{hi, mid, lo};
    const Rgb out = ObjectCached(*tnl, in);
    // Packs the result in the caller's order again: red lowest for RGB, blue lowest for any other
    // order.
    const uint32_t first = order == TNL_ORDER_RGB ? out.r : out.b;
    const uint32_t last = order == TNL_ORDER_RGB ? out.b : out.r;
    return first | (uint32_t{out.g} << 8) | (last << 16);
}

}  // extern "C"
