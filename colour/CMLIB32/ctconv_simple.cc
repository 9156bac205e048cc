// Complement conversion with black taken out of C, M and Y, through the object's calibration
// output tables, behind an 893-slot direct-mapped cache per keep-gray flag.
#include <algorithm>
#include <cstdint>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctconv_common.h"

namespace zv::ctconv {
namespace {

// 12-bit table indexes of one colour.
struct Indexes {
    // Each index is an 8-bit amount times 16, so it runs from 0 to 4080 in steps of 16. At least
    // one of c, m and y is zero, since their minimum has been moved into k.
    uint32_t c, m, y, k;
};

// Example: R 200, G 100, B 50 has complements 55, 155 and 205. Black takes the smallest, 55, which
// leaves 0, 100 and 150, and the indexes are c 0, m 1600, y 2400, k 880.
Indexes Complement(Rgb p) {
    const uint32_t c = 255u - p.r, m = 255u - p.g, y = 255u - p.b;
    const uint32_t k = std::min({c, m, y});
    return {(c - k) << 4, (m - k) << 4, (y - k) << 4, k << 4};
}

// The largest sum is 255 + 127 + 510 = 892, which fits the 893 slots. Different colours can share
// a slot: red 2, green 4 and blue 1, each alone, all land in slot 2, so callers must compare the
// whole colour.
uint32_t Slot(Rgb p) {
    return p.r + (p.g >> 1) + 2u * p.b;
}

struct Cmyk16 {
    uint32_t c, m, y, k;
};

// The object's tables for the high-precision form: the four calibration tables when the Y one is
// set, else a plain rescale to the output bit count.
struct HighTables {
    // `y` alone is tested, so whoever fills this struct must leave it null unless all four tables
    // are present.
    const uint16_t *y, *m, *c, *k;
    int32_t outBits;

    Cmyk16 operator()(Rgb p) const {
        const Indexes i = Complement(p);
        if (y) return {c[i.c], m[i.m], y[i.y], k[i.k]};
        // Without tables the 12-bit index itself is scaled: k 880 at 10 output bits gives 880 >> 2
        // = 220.
        return {ScaleBits(i.c, 12, outBits), ScaleBits(i.m, 12, outBits),
                ScaleBits(i.y, 12, outBits), ScaleBits(i.k, 12, outBits)};
    }
};

// Looks the colour up in the object's cache and fills the slot on a miss, so even a single-colour
// call writes to the record. The keep-gray flag only chooses which cache is used; the computation
// is the same for both. The reference stays good until another colour takes the slot.
template <class Rec>
colcache_t &Normal(Rec *rec, Rgb p, int keepGray, int object) {
    colcache_t &slot = rec->lutparam[object].dt_ColorCache[keepGray ? 1 : 0][Slot(p)];
    const uint32_t rgb = PackRgb(p);
    // The tag holds the colour and nothing about the tables, so after a table change old results
    // are still returned until the slots are replaced or reset.
    if (slot.dwcolor != rgb) {
        const auto &rows = rec->dt_CalOutputTABLE2[object];
        const Indexes i = Complement(p);
        // The rows are stored in the order Y, M, C, K while the slot is filled as C, M, Y, K,
        // hence the reversed row numbers.
        slot = {rgb, rows[2][i.c], rows[1][i.m], rows[0][i.y], rows[3][i.k]};
    }
    return slot;
}

// Works like Normal but with 16-bit tables, and the cache is optional: without one each pixel is
// computed afresh and nothing is stored.
template <class Rec>
Cmyk16 High(Rec *rec, const HighTables &tables, Rgb p, int keepGray, int object) {
    lpcolcache_t2 cache = rec->lutparamHQ[object].lpdt_ColorCache[keepGray ? 1 : 0];
    if (!cache) return tables(p);
    COLCACHE_T2 &slot = cache[Slot(p)];
    const uint32_t rgb = PackRgb(p);
    if (slot.dwcolor != rgb) {
        const Cmyk16 v = tables(p);
        slot = {rgb, v.c, v.m, v.y, v.k};
    }
    return {slot.dwC, slot.dwM, slot.dwY, slot.dwK};
}

template <class Rec>
HighTables TablesOf(const Rec &rec, int object) {
    uint16_t *const *t = rec.lpdt_CalOutputTABLE3[object];
    // The four tables are allocated as one group; should one be missing, none is read.
    const bool all = t[0] && t[1] && t[2] && t[3];
    // Clearing `y` alone is enough to switch to rescaling, because HighTables tests no other
    // pointer. The source order is Y, M, C, K here too.
    return {all ? t[0] : nullptr, t[1], t[2], t[3], rec.dwOutBitCount[object]};
}

Rgb Unpack(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb >> 16)};
}

// C ends up in the low byte, whereas OneLine writes K first.
template <class Rec>
uint32_t OneColour(Rec *rec, uint32_t rgb, int keepGray, int object) {
    const colcache_t &v = Normal(rec, Unpack(rgb), keepGray, object);
    return v.c | uint32_t{v.m} << 8 | uint32_t{v.y} << 16 | uint32_t{v.k} << 24;
}

template <class Rec>
void OneLine(Rec *rec, const uint8_t *source, uint8_t *destination, int pixels, int order,
             int keepGray, int object) {
    ForEachPixel(source, pixels, order, [&](Rgb p, int i) {
        const colcache_t &v = Normal(rec, p, keepGray, object);
        uint8_t *out = destination + 4 * i;
        out[0] = v.k;
        out[1] = v.y;
        out[2] = v.m;
        out[3] = v.c;
    });
}

// Components above 255 lose their upper bits. The four output pointers are written without a test,
// and the result is 1 in every case.
template <class Rec>
int OneColourHigh(Rec *rec, uint32_t r, uint32_t g, uint32_t b, uint32_t *k, uint32_t *y,
                  uint32_t *m, uint32_t *c, int keepGray, int object) {
    const Rgb p{static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
    const Cmyk16 v = High(rec, TablesOf(*rec, object), p, keepGray, object);
    *k = v.k;
    *y = v.y;
    *m = v.m;
    *c = v.c;
    return 1;
}

template <class Rec>
void OneLineHigh(Rec *rec, const uint8_t *source, uint16_t *destination, int pixels, int order,
                 int keepGray, int object) {
    // The table set is resolved once per line, as it does not depend on the pixel.
    const HighTables tables = TablesOf(*rec, object);
    ForEachPixel(source, pixels, order, [&](Rgb p, int i) {
        const Cmyk16 v = High(rec, tables, p, keepGray, object);
        uint16_t *out = destination + 4 * i;
        out[0] = static_cast<uint16_t>(v.k);
        out[1] = static_cast<uint16_t>(v.y);
        out[2] = static_cast<uint16_t>(v.m);
        out[3] = static_cast<uint16_t>(v.c);
    });
}

}  // namespace
}  // namespace zv::ctconv

#define ZV_SIMPLE_DEFINE(SUFFIX, REC)                                                             \
    uint32_t ct1C_SIMPLE##SUFFIX(REC *record, uint32_t rgb, int iKeepGray, int object) {          \
        return zv::ctconv::OneColour(record, rgb, iKeepGray, object);                             \
    }                                                                                             \
    void ct1R_SIMPLE##SUFFIX(REC *record, uint8_t *source, uint8_t *destination,                  \
                             int iMiddlepixels, int iOrder, int iKeepGray, int object) {          \
        zv::ctconv::OneLine(record, source, destination, iMiddlepixels, iOrder, iKeepGray,        \
                            object);                                                              \
    }                                                                                             \
    int ct1C_SIMPLEHQ##SUFFIX(REC *record, uint32_t r, uint32_t g, uint32_t b, uint32_t *k,       \
                              uint32_t *y, uint32_t *m, uint32_t *c, int iKeepGray, int object) { \
        return zv::ctconv::OneColourHigh(record, r, g, b, k, y, m, c, iKeepGray, object);         \
    }                                                                                             \
    void ct1R_SIMPLEHQ##SUFFIX(REC *record, uint8_t *source, uint16_t *destination,               \
                               int iMiddlepixels, int iOrder, int iKeepGray, int object) {        \
        zv::ctconv::OneLineHigh(record, source, destination, iMiddlepixels, iOrder, iKeepGray,    \
                                object);                                                          \
    }

// The empty suffix yields the plain names for CTPARAMEX, and `_2` those for CTPARAMEX2.
ZV_SIMPLE_DEFINE(, CTPARAMEX)
ZV_SIMPLE_DEFINE(_2, CTPARAMEX2)

uint32_t ct_SIMPLE(uint8_t r, uint8_t g, uint8_t b, uint8_t *yRow, uint8_t *mRow, uint8_t *cRow,
                   uint8_t *kRow) {
    // A missing row gives 0 for the whole colour. Rows must reach index 4080; no cache is
    // involved.
    if (!yRow || !mRow || !cRow || !kRow) return 0;
    const auto i = zv::ctconv::Complement({r, g, b});
    return cRow[i.c] | uint32_t{mRow[i.m]} << 8 | uint32_t{yRow[i.y]} << 16 |
           uint32_t{kRow[i.k]} << 24;
}

// If an output pointer is null, none of the outputs is written. `outputBits` matters only when the
// table set is incomplete.
void ct_SIMPLEHQ(uint8_t r, uint8_t g, uint8_t b, uint32_t *y, uint32_t *m, uint32_t *c,
                 uint32_t *k, uint16_t *yTable, uint16_t *mTable, uint16_t *cTable,
                 uint16_t *kTable, uint32_t outputBits) {
    if (!y || !m || !c || !k) return;
    // The Y table stands for all four, as in the record forms; a partial set is no set.
    const bool tables = yTable && mTable && cTable && kTable;
    // The limit is applied while the count is still unsigned, so a huge value becomes 24 rather
    // than turning negative in the cast.
    const zv::ctconv::HighTables convert{tables ? yTable : nullptr, mTable, cTable, kTable,
                                         static_cast<int32_t>(std::min<uint32_t>(outputBits, 24))};
    const auto v = convert({r, g, b});
    *y = v.y;
    *m = v.m;
    *c = v.c;
    *k = v.k;
}
