// Tetrahedral look-up kernels of colour-table types 1 to 10 over one byte cache. One grid
// lookup, one interpolation and one colour cache serve the types; each type supplies the node
// format, the grid and the steps from the weighted sum to the output.
#include "colour/CMLIB32/ctlut.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "colour/CMLIB32/ctlut_core.h"

namespace zv::ctlut {

namespace {

// A thread's folded type-10 tables and the rows, C, M, Y, K of each curve, they were made from.
struct Type10FoldMemo {
    // Holds what Fold made of the rows copied below. The contents mean something once made is
    // true, and go stale as soon as a caller's rows differ from the copies.
    Type10Folded folded;
    uint16_t cbc[4][CT_TABLE_ENTRIES], dhalf[4][CT_TABLE_ENTRIES];
    uint16_t corvit[4][CT_TABLE_ENTRIES], deflt[4][CT_TABLE_ENTRIES];
    uint32_t pre[4][CT_TABLE_ENTRIES], post[4][CT_TABLE_ENTRIES];
    // A memo created by plain new leaves the row arrays uninitialised, so this flag keeps MadeFrom
    // from comparing against them before the first Make.
    bool made = false;

    // Taking the kept row by reference to an array keeps its length in the type, so sizeof gives
    // the whole row in bytes rather than the size of a pointer. The shared Entry parameter makes
    // the compiler reject a 16-bit row compared with a 32-bit one.
    template <class Entry>
    static bool SameRow(const Entry (&kept)[CT_TABLE_ENTRIES], const Entry *row) {
        return std::memcmp(kept, row, sizeof kept) == 0;
    }
    // Compares contents, not addresses: a table rewritten in place forces a new fold, while equal
    // rows at other addresses reuse the old one. The test covers six kinds of row for four inks,
    // 24 rows in total. If Fold comes to depend on something else in t, that has to be kept and
    // compared here as well.
    bool MadeFrom(const Type10Tables &t) const {
        if (!made) return false;
        for (int x = 0; x < 4; ++x) {
            if (!SameRow(cbc[x], t.cbc[x]) || !SameRow(pre[x], t.pre[x]) ||
                !SameRow(post[x], t.post[x]) || !SameRow(dhalf[x], t.dhalf[x]) ||
                !SameRow(corvit[x], t.corvit[x]) || !SameRow(deflt[x], t.deflt[x]))
                return false;
        }
        return true;
    }
    // Copies the same 24 rows that MadeFrom compares, so the two lists have to change together.
    // The copies are needed because the caller may alter its rows after the fold, which a kept
    // pointer would not reveal.
    void Make(const Type10Tables &t) {
        for (int x = 0; x < 4; ++x) {
            std::memcpy(cbc[x], t.cbc[x], sizeof cbc[x]);
            std::memcpy(pre[x], t.pre[x], sizeof pre[x]);
            std::memcpy(post[x], t.post[x], sizeof post[x]);
            std::memcpy(dhalf[x], t.dhalf[x], sizeof dhalf[x]);
            std::memcpy(corvit[x], t.corvit[x], sizeof corvit[x]);
            std::memcpy(deflt[x], t.deflt[x], sizeof deflt[x]);
        }
        folded.Fold(t);
        made = true;
    }
};

}  // namespace

// Returns the folded tables for t, folding again when the rows differ from those of this thread's
// previous call. The memo keeps one set, so alternating between two sets of rows folds on each
// switch. The pointer stays the memo's property: a later call on the same thread with other rows
// overwrites what it points to, and the end of the thread frees it. Callers must handle nullptr,
// the result when memory runs out.
const Type10Folded *Type10FoldedFor(const Type10Tables &t) {
    // Each thread its own, so that workers converting lines at once never share one.
    thread_local std::unique_ptr<Type10FoldMemo> memo;
    if (!memo) {
        // The nothrow form turns a failed allocation into nullptr instead of an exception. The
        // memo then stays empty, so the next call on this thread tries again.
        memo.reset(new (std::nothrow) Type10FoldMemo);
        if (!memo) return nullptr;
    }
    if (!memo->MadeFrom(t)) memo->Make(t);
    return &memo->folded;
}

}  // namespace zv::ctlut

namespace {

using namespace zv::ctlut;

// The sums serve as indices into the calibration rows, so each row must reach as far as the
// largest sum its type produces. Rows arrive in the order Y, M, C, K but Pack takes C, M, Y, K;
// all the rows share one pointer type, so the compiler cannot catch a swap.
uint32_t Calibrate(const Sums &v, const uint8_t *y, const uint8_t *m, const uint8_t *c,
                   const uint8_t *k) {
    return Pack(c[v.c], m[v.m], y[v.y], k[v.k]);
}

// Fixed codes of the eight pure colours, K Y M C from the high byte, indexed by which of R, G and
// B are full. The two kinds differ only in the second toner of the two-toner colours.
constexpr uint32_t dwCADKYMC[8] = {0xFF000000, 0x00CCFF00, 0x00CC00FF, 0x00FF0000,
                                   0x0000CCFF, 0x0000FF00, 0x000000FF, 0x00000000};
// Red (index 1) shows the difference: magenta is 0xFF in both kinds, while yellow is 0xB3 (179)
// here and 0xCC (204) in the first kind.
constexpr uint32_t dwCADKYMC_Type2[8] = {0xFF000000, 0x00B3FF00, 0x00B300FF, 0x00FF0000,
                                         0x0000B3FF, 0x0000FF00, 0x000000FF, 0x00000000};

// Expects r, g and b to be 0 or 255. Other values still give an index from 0 to 7, but one taken
// from stray low bits, so callers test with IsCADRGB first or pass the duty on to their own
// caller.
uint32_t FixedCode(const uint32_t (&codes)[8], uint8_t r, uint8_t g, uint8_t b, const uint8_t *y,
                   const uint8_t *m, const uint8_t *c, const uint8_t *k) {
    // A full channel has all its bits set, so one different bit from each builds the index without
    // shifts. Pure red gives 1, pure green 2, pure blue 4 and white 7.
    const uint32_t code = codes[(r & 1) | (g & 2) | (b & 4)];
    // Multiplying by 16 takes a code byte from 0..255 to 0..4080, so the calibration rows need at
    // least 4081 entries. For red of the first kind, code 0x00CCFF00 reads M at 16 x 255 = 4080
    // and Y at 16 x 204 = 3264, with C and K at 0.
    return Calibrate({16 * (code & 0xFF), 16 * ((code >> 8) & 0xFF), 16 * ((code >> 16) & 0xFF),
                      16 * (code >> 24)},
                     y, m, c, k);
}

// Returns a reference to the array, which keeps the length of 8 that FixedCode's parameter
// demands. A kind other than 2 gets the first set.
constexpr const uint32_t (&Codes(int cad))[8] {
    return cad == 2 ? dwCADKYMC_Type2 : dwCADKYMC;
}

// The conversion of one colour that missed the cache, with every table it reads taken from the
// record once, when a line or a colour starts. kCad 0 is the plain conversion; 1 and 2 print the
// pure colours with the fixed codes of that kind.
template <int kType, int kCad = 0>
class Converter {
public:
    // Rec is a template parameter so that CTPARAMEX and CTPARAMEX2 share this code. The converter
    // stores pointers into the record's tables, which must therefore outlive it. A keepGray value
    // other than 1 counts as off here.
    template <class Rec>
    Converter(Rec &rec, int keepGray, int object) : keepGray_(keepGray == 1) {
        // The object index picks the node tables for every type. Calibration rows follow it from
        // type 3 on, while types 1 and 2 use one set for the whole record.
        const LUTPARAM &lut = rec.lutparam[object];
        // Type 1 keeps its table for every colour and takes grey from the second one.
        nodes_ = (kType != 1 && keepGray_) ? lut.lpLut2 : lut.lpLut1;
        grey_ = static_cast<const uint8_t *>(lut.lpLut2);
        if constexpr (kType <= 2) {
            for (int x = 0; x < 4; ++x) cal_[x] = rec.dt_CalOutputTABLE[x];
        } else if constexpr (kType <= 5) {
            for (int x = 0; x < 4; ++x) cal_[x] = rec.dt_CalOutputTABLE2[object][x];
        } else if constexpr (kType == 8) {
            for (int x = 0; x < 4; ++x) calib_[x] = rec.lpdt_CalOutputTABLE3[object][x];
        } else {
            uint16_t *const *calib = rec.lpdt_CalOutputTABLE3[object];
            uint16_t *const *add = rec.lpwAddDmaxTable[object];
            dmax_ = {{calib[0], calib[1], calib[2], calib[3]},
                     {add[0], add[1], add[2]},
                     rec.TonerClipInfo};
            // The dither gamma is one block of four consecutive rows in the order Y, M, C, K, the
            // order FinishDmax is also given by ct_LUT6 and ct_LUT7. With CT_TABLE_ENTRIES as the
            // stride, the K row starts three strides in.
            const auto *gamma = static_cast<const uint8_t *>(rec.lpDitherGamma[object]);
            for (int x = 0; x < 4; ++x) gamma_[x] = gamma + x * CT_TABLE_ENTRIES;
            status_ = AddDmaxStatusOf(rec, keepGray, object);
        }
    }

    // Order matters: pure colours leave before the interpolation, which would otherwise give them
    // the blended table value instead of the fixed code. The `if constexpr` tests drop the
    // branches of other types, so a kernel does not pay for steps it lacks. The result has C in
    // the low byte and K in the high byte.
    [[gnu::always_inline]] uint32_t operator()(uint32_t rgb) const {
        const uint8_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
        if constexpr (kCad != 0) {
            // The kernels with fixed codes are those of types 3 to 5, for which the constructor
            // fills cal_. For types 6 to 8 these pointers stay null, so a fixed-code variant of
            // those would need its own calibration step.
            if (IsCADRGB(r, g, b))
                return FixedCode(Codes(kCad), r, g, b, cal_[0], cal_[1], cal_[2], cal_[3]);
        }
        if constexpr (kType == 1) {
            // Neutral colours skip the grid and print with black alone. The grey table runs from
            // light to dark: white (255) reads entry 0 and black (0) reads entry 255. The byte
            // found there is the index into the K calibration row, and the other inks take entry 0
            // of theirs.
            if (keepGray_ && r == g && g == b)
                return Calibrate({0, 0, 0, grey_[255 - r]}, cal_[0], cal_[1], cal_[2], cal_[3]);
        }
        const Sums v = Interpolate<kType>(nodes_, r, g, b);
        if constexpr (kType == 8) {
            // Quarter's results are wider than the output, and the masks keep their low bytes.
            // They wrap rather than clamp, so 256 would become 0; ct_LUT8 hands out the same
            // values whole.
            const Sums q = Quarter(v, calib_);
            return Pack(q.c & 0xFF, q.m & 0xFF, q.y & 0xFF, q.k & 0xFF);
        } else if constexpr (kType == 6 || kType == 7) {
            return FinishDmax(v, status_, dmax_, gamma_);
        } else {
            return Calibrate(v, cal_[0], cal_[1], cal_[2], cal_[3]);
        }
    }

private:
    // Consulted after construction by type 1 alone; the other types have already settled the
    // choice in nodes_.
    bool keepGray_;
    // Untyped because the node format depends on kType; Interpolate<kType> gives it its meaning,
    // so the pointer must belong to a table of that same type.
    const void *nodes_;
    const uint8_t *grey_;
    const uint8_t *cal_[4] = {};  // 8-bit calibration rows Y, M, C, K (types 1 to 5)
    uint16_t *calib_[4] = {};     // 16-bit calibration rows Y, M, C, K (type 8)
    DmaxTables dmax_{};           // types 6 and 7
    const uint8_t *gamma_[4] = {};
    uint32_t status_ = kNoAddDmax;
};

// The result bytes of a cache slot, C in the low byte; on a little-endian machine they are one
// word, read and written whole.
static_assert(offsetof(colcache_t, k) == offsetof(colcache_t, c) + 3);
constexpr bool kWordCache = std::endian::native == std::endian::little;

// Both branches return C in the low byte, so callers do not depend on the byte order. The copy
// through memcpy avoids an unaligned or wrongly typed access to the four byte fields. The
// assertion above fixes the distance from c to k, while m and y must also lie between them in that
// order.
uint32_t ReadValue(const colcache_t &entry) {
    if constexpr (kWordCache) {
        uint32_t cmyk;
        std::memcpy(&cmyk, &entry.c, 4);
        return cmyk;
    } else {
        return Pack(entry.c, entry.m, entry.y, entry.k);
    }
}

// Fills the result bytes but not the tag; Cached sets dwcolor, and an entry is valid when both
// belong to the same colour.
void WriteValue(colcache_t &entry, uint32_t cmyk) {
    if constexpr (kWordCache) {
        std::memcpy(&entry.c, &cmyk, 4);
    } else {
        entry.c = uint8_t(cmyk), entry.m = uint8_t(cmyk >> 8);
        entry.y = uint8_t(cmyk >> 16), entry.k = uint8_t(cmyk >> 24);
    }
}

// Looks the colour up in a cache row; on a miss `miss()` converts it and the slot takes it.
template <class Miss>
[[gnu::always_inline]] inline uint32_t Cached(colcache_t *row, uint32_t rgb, Miss &&miss) {
    // A colour has one possible slot, so two colours that share it evict each other, and the full
    // colour in the tag tells them apart. The tag says nothing of the type, the fixed-code kind or
    // the tables: whoever changes these must reset the row, or old results come back. Unused slots
    // need a tag that no colour has, since colour 0 would match a zeroed one. There is no locking,
    // so threads must not share a row.
    colcache_t &entry = row[CacheSlot(rgb)];
    if (entry.dwcolor == rgb) return ReadValue(entry);
    const uint32_t cmyk = miss();
    entry.dwcolor = rgb;
    WriteValue(entry, cmyk);
    return cmyk;
}

// The conversion of a cache miss for one record, kind and keep-gray row. Types 9 and 10 find
// their tables once here rather than on every miss.
template <int kType, int kCad, class Rec>
auto MissOf(Rec &rec, int keepGray, int object) {
    // Each branch returns a different type, which works because `if constexpr` leaves one return
    // per instantiation. The caller's loop is then compiled against that exact type and needs no
    // indirect call per miss.
    if constexpr (kType == 9) {
        // The rows and bit counts are captured by value, since the lambda outlives this function.
        // Type9 returns its values in the order C, M, Y, K, matching Pack.
        return [u = UserRowsOf(rec.userCalibInfo, object)](uint32_t rgb) {
            const auto v = Type9(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF, u.rows,
                                 u.inBits, u.outBits, 8);
            return Pack(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF, v[3] & 0xFF);
        };
    } else if constexpr (kType == 10) {
        const LUTPARAM &lut = rec.lutparam[object];
        // Type 10 has no interpolation of its own: it reads its nodes with the type 7 step and
        // then sends the sums through Type10Chain. Its node tables must therefore have the type 7
        // format.
        return [nodes = keepGray == 1 ? lut.lpLut2 : lut.lpLut1,
                t = Type10TablesOf(rec, object)](uint32_t rgb) {
            const auto v = Type10Chain(
                Interpolate<7>(nodes, rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF), t);
            return Pack(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF, v[3] & 0xFF);
        };
    } else {
        return Converter<kType, kCad>(rec, keepGray, object);
    }
}

// The single-colour form of ConvertLine. Both use the same cache row for an object and keepGray,
// so a colour converted by one is a hit for the other.
template <int kType, int kCad = 0, class Rec>
uint32_t ConvertOne(Rec &rec, uint32_t rgb, int keepGray, int object) {
    // Type 8 tags by the colour alone, so the unused high byte never causes a miss.
    if constexpr (kType == 8) rgb &= 0xFFFFFF;
    // This set-up runs even when the cache then hits; a line does it once for all its pixels.
    const auto miss = MissOf<kType, kCad>(rec, keepGray, object);
    // keepGray is an array index here as well as a switch, so it must be a valid row number.
    // Separate rows are needed because the same colour can convert differently with grey kept.
    // Outside type 8 the tag includes the high byte of rgb, so callers should leave it 0 to share
    // entries with the line kernels.
    return Cached(rec.lutparam[object].dt_ColorCache[keepGray], rgb, [&] { return miss(rgb); });
}

// A pixel of 3 or 4 bytes as one word, low byte first.
uint32_t Word(const uint8_t *p) {
    // Reads four bytes even for a 3-byte pixel, so the caller must know that a fourth byte exists.
    // memcpy allows for pixels that are not aligned to a word.
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// Output bytes K, Y, M, C: the packed value's bytes reversed.
void PutKYMC(uint8_t *dst, uint32_t cmyk) {
    // The packed value has C lowest, which a little-endian store would write first; the swap puts
    // K first. A big-endian store already gives that order. For example, 0x00CCFF00 is written as
    // 00 CC FF 00: K 0, Y 0xCC, M 0xFF, C 0.
    if constexpr (std::endian::native == std::endian::little) cmyk = __builtin_bswap32(cmyk);
    std::memcpy(dst, &cmyk, 4);
}

// Source pixels: R G B, B G R, or B G R and an unused byte.
enum class Layout { kRgb, kBgr, kBgrx };

// Converts count pixels from src to 4-byte output, with the layout fixed at compile time so that
// the loop does not test it per pixel. Repeats reuse the last result, other colours go to the
// cache, and misses go to `miss`. A count of 0 touches neither buffer.
template <Layout kLayout, class Miss>
void RunPixels(colcache_t *row, const uint8_t *src, uint8_t *dst, int count, const Miss &miss) {
    constexpr int kStep = kLayout == Layout::kBgrx ? 4 : 3;
    // A pixel equal to the one before it would hit the entry that pixel just left in the cache;
    // reusing its result skips the lookup in runs of one colour. No colour has bits above 23, so
    // the first pixel never matches.
    uint32_t previous = 0xFFFFFFFF;
    uint32_t cmyk = 0;
    for (int i = 0; i < count; ++i, src += kStep, dst += 4) {
        // Each pixel is read as one word, except the last 3-byte pixel, whose word would end past
        // the line.
        uint32_t rgb;
        if (kStep == 4 || i + 1 < count) {
            const uint32_t word = Word(src);
            // The fourth byte of the word is the next pixel's first byte or the unused one, and
            // must not reach the cache tag. R G B masks it off. For B G R the bytes 10 20 30 xx
            // load as 0xxx302010, swap to 0x102030xx and shift to 0x102030, which leaves R (30) in
            // the low byte.
            rgb = kLayout == Layout::kRgb ? word & 0xFFFFFF : __builtin_bswap32(word) >> 8;
        } else if (kLayout == Layout::kRgb) {
            rgb = src[0] | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
        } else {
            rgb = src[2] | uint32_t{src[1]} << 8 | uint32_t{src[0]} << 16;
        }
        if (rgb != previous) {
            cmyk = Cached(row, rgb, [&] { return miss(rgb); });
            previous = rgb;
        }
        PutKYMC(dst, cmyk);
    }
}

// Runs a line through a cache row, converting misses with `miss(rgb)`.
template <class Miss>
void RunLine(colcache_t *row, const uint8_t *src, uint8_t *dst, int count, int order,
             const Miss &miss) {
    // Order 0 is R G B in 3 bytes and order 1 is B G R with an unused byte; other values are taken
    // as B G R in 3 bytes. A wrong order therefore also changes how many source bytes are read.
    if (order == 0) {
        RunPixels<Layout::kRgb>(row, src, dst, count, miss);
    } else if (order == 1) {
        RunPixels<Layout::kBgrx>(row, src, dst, count, miss);
    } else {
        RunPixels<Layout::kBgr>(row, src, dst, count, miss);
    }
}

// Types 1 to 9 go through RunPixels, but here Type10Line walks the pixels and uses the cache row
// itself, handing finished values to the lambda. The function takes plain tables instead of a
// record, so it needs no template parameter for the record type.
ZV_CTLUT_VECTOR_CLONES void Type10LineOfBytes(colcache_t *row, const void *nodes,
                                              const Type10Tables &tables, const uint8_t *src,
                                              uint8_t *dst, int count, int order) {
    // The values come as C, M, Y, K and are stored reversed, as PutKYMC does, with the low byte of
    // each kept. The target address is computed from i, so the lambda does not rely on pixels
    // finishing in order.
    Type10Line(row, nodes, tables, src, count, order, [dst](int i, const Type10Values &v) {
        const uint8_t out[4] = {static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[2]),
                                static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[0])};
        std::memcpy(dst + 4 * i, out, 4);
    });
}

template <class Rec>
void ConvertLine10(Rec &rec, const uint8_t *src, uint8_t *dst, int count, int order, int keepGray,
                   int object) {
    LUTPARAM &lut = rec.lutparam[object];
    Type10LineOfBytes(lut.dt_ColorCache[keepGray], keepGray == 1 ? lut.lpLut2 : lut.lpLut1,
                      Type10TablesOf(rec, object), src, dst, count, order);
}

// Picks the route for a whole line: type 10 has its own loop, long type 9 lines may use prepared
// tables, and the rest convert misses one at a time through MissOf.
template <int kType, int kCad = 0, class Rec>
void ConvertLine(Rec &rec, const uint8_t *src, uint8_t *dst, int count, int order, int keepGray,
                 int object) {
    if constexpr (kType == 10) {
        ConvertLine10(rec, src, dst, count, order, keepGray, object);
        return;
    }
    colcache_t *row = rec.lutparam[object].dt_ColorCache[keepGray];
    if constexpr (kType == 9) {
        // Each channel's result depends on its own 8-bit value only.
        const UserRows u = UserRowsOf(rec.userCalibInfo, object);
        // Preparing the tables has a fixed cost that a short line would not earn back, so lines
        // below kType9TableLine stay with the conversion per miss. Lines refused by
        // Type9Calibrates do too. Both routes fill the same cache row, so they must agree on the
        // result for a colour.
        if (count >= kType9TableLine && Type9Calibrates(u.rows, u.inBits, u.outBits)) {
            const Type9LineTables<uint8_t> tables(u.rows, u.inBits, u.outBits);
            RunLine(row, src, dst, count, order, [&tables](uint32_t rgb) {
                // The last shift needs no mask, because RunPixels passes colours whose bits above
                // 23 are clear. The tables hold bytes, so Pack needs no masks either.
                const auto v = tables(rgb & 0xFF, (rgb >> 8) & 0xFF, rgb >> 16);
                return Pack(v[0], v[1], v[2], v[3]);
            });
            return;
        }
    }
    RunLine(row, src, dst, count, order, MissOf<kType, kCad>(rec, keepGray, object));
}

// The conversion without a record: no cache and no grey handling, with the node table and
// calibration rows supplied by the caller. For the same tables it gives what Converter gives on a
// miss.
template <int kType, int kCad>
uint32_t CadPrimitive(void *lut, uint8_t r, uint8_t g, uint8_t b, uint8_t *y, uint8_t *m,
                      uint8_t *c, uint8_t *k) {
    if (IsCADRGB(r, g, b)) return FixedCode(Codes(kCad), r, g, b, y, m, c, k);
    return Calibrate(Interpolate<kType>(lut, r, g, b), y, m, c, k);
}

}  // namespace

// Defines five functions for one type and fixed-code kind: one colour and one line for each of the
// two record types, and the primitive on bare tables. CAD selects the codes while SUFFIX merely
// forms the names, so the two arguments must be kept in step: 1 with _CAD and 2 with _CAD_Type2.
#define ZV_CTLUT_DEFINE_CAD(N, CAD, SUFFIX)                                                        \
    uint32_t ct1C_LUT_Type##N##SUFFIX(CTPARAMEX *rec, uint32_t rgb, int keepGray, int object) {    \
        return ConvertOne<N, CAD>(*rec, rgb, keepGray, object);                                    \
    }                                                                                              \
    void ct1R_LUT_Type##N##SUFFIX(CTPARAMEX *rec, uint8_t *src, uint8_t *dst, int count,           \
                                  int order, int keepGray, int object) {                           \
        ConvertLine<N, CAD>(*rec, src, dst, count, order, keepGray, object);                       \
    }                                                                                              \
    uint32_t ct1C_LUT_Type##N##SUFFIX##_2(CTPARAMEX2 *rec, uint32_t rgb, int keepGray,             \
                                          int object) {                                            \
        return ConvertOne<N, CAD>(*rec, rgb, keepGray, object);                                    \
    }                                                                                              \
    void ct1R_LUT_Type##N##SUFFIX##_2(CTPARAMEX2 *rec, uint8_t *src, uint8_t *dst, int count,      \
                                      int order, int keepGray, int object) {                       \
        ConvertLine<N, CAD>(*rec, src, dst, count, order, keepGray, object);                       \
    }                                                                                              \
    uint32_t ct_LUT##N##SUFFIX(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY, \
                               uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK) {          \
        return CadPrimitive<N, CAD>(lpLut, r8, g8, b8, lpCalibY, lpCalibM, lpCalibC, lpCalibK);    \
    }

// Leaves out the primitive that the macro above defines, because the plain ct_LUT functions have
// different parameters from type to type and are written out below.
#define ZV_CTLUT_DEFINE(N)                                                                       \
    uint32_t ct1C_LUT_Type##N(CTPARAMEX *rec, uint32_t rgb, int keepGray, int object) {          \
        return ConvertOne<N>(*rec, rgb, keepGray, object);                                       \
    }                                                                                            \
    void ct1R_LUT_Type##N(CTPARAMEX *rec, uint8_t *src, uint8_t *dst, int count, int order,      \
                          int keepGray, int object) {                                            \
        ConvertLine<N>(*rec, src, dst, count, order, keepGray, object);                          \
    }                                                                                            \
    uint32_t ct1C_LUT_Type##N##_2(CTPARAMEX2 *rec, uint32_t rgb, int keepGray, int object) {     \
        return ConvertOne<N>(*rec, rgb, keepGray, object);                                       \
    }                                                                                            \
    void ct1R_LUT_Type##N##_2(CTPARAMEX2 *rec, uint8_t *src, uint8_t *dst, int count, int order, \
                              int keepGray, int object) {                                        \
        ConvertLine<N>(*rec, src, dst, count, order, keepGray, object);                          \
    }

extern "C" {

// True for the eight corners of the RGB cube, black and white included. A near miss such as 254
// fails and takes the normal interpolation.
int IsCADRGB(uint8_t r8, uint8_t g8, uint8_t b8) {
    const auto pure = [](uint8_t v) { return v == 0 || v == 255; };
    return pure(r8) && pure(g8) && pure(b8) ? 1 : 0;
}

// Does not check the colour itself; call it after IsCADRGB has returned 1. Black gives K alone at
// full code, and white gives code 0 for all four inks.
uint32_t ct_CAD(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY, uint8_t *lpCalibM,
                uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return FixedCode(dwCADKYMC, r8, g8, b8, lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

uint32_t ct_CAD_Type2(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY, uint8_t *lpCalibM,
                      uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return FixedCode(dwCADKYMC_Type2, r8, g8, b8, lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

// These expansions must stay inside the extern "C" block so that the generated names are exported
// unmangled.
ZV_CTLUT_DEFINE_CAD(3, 1, _CAD)
ZV_CTLUT_DEFINE_CAD(4, 1, _CAD)
ZV_CTLUT_DEFINE_CAD(5, 1, _CAD)
ZV_CTLUT_DEFINE_CAD(3, 2, _CAD_Type2)
ZV_CTLUT_DEFINE_CAD(4, 2, _CAD_Type2)
ZV_CTLUT_DEFINE_CAD(5, 2, _CAD_Type2)

ZV_CTLUT_DEFINE(1)
ZV_CTLUT_DEFINE(2)
ZV_CTLUT_DEFINE(3)
ZV_CTLUT_DEFINE(4)
ZV_CTLUT_DEFINE(5)
ZV_CTLUT_DEFINE(6)
ZV_CTLUT_DEFINE(7)
ZV_CTLUT_DEFINE(8)

uint32_t ct1C_LUT_Type9(CTPARAMEX2 *rec, uint32_t rgb, int keepGray, int object) {
    return ConvertOne<9>(*rec, rgb, keepGray, object);
}
// Types 9 and 10 exist for CTPARAMEX2 alone, so they are written out instead of using the macro,
// which would also define CTPARAMEX versions.
void ct1R_LUT_Type9(CTPARAMEX2 *rec, uint8_t *src, uint8_t *dst, int count, int order, int keepGray,
                    int object) {
    ConvertLine<9>(*rec, src, dst, count, order, keepGray, object);
}
uint32_t ct1C_LUT_Type10(CTPARAMEX2 *rec, uint32_t rgb, int keepGray, int object) {
    return ConvertOne<10>(*rec, rgb, keepGray, object);
}
void ct1R_LUT_Type10(CTPARAMEX2 *rec, uint8_t *src, uint8_t *dst, int count, int order,
                     int keepGray, int object) {
    ConvertLine<10>(*rec, src, dst, count, order, keepGray, object);
}

// Gives the type 1 sums before calibration, narrowed to bytes. The type 1 kernels use the same
// sums as indices into the calibration rows instead.
void ct_LUT(void *lpLut, RGB8COLOR *lprgb, CMYK8COLOR *lpcmyk) {
    const Sums v = Interpolate<1>(lpLut, lprgb->r, lprgb->g, lprgb->b);
    *lpcmyk = {static_cast<uint8_t>(v.c), static_cast<uint8_t>(v.m), static_cast<uint8_t>(v.y),
               static_cast<uint8_t>(v.k)};
}

// Packs the type 2 sums without calibration, so its result differs from ct1C_LUT_Type2 unless the
// calibration rows map each index to itself.
uint32_t ct_LUT2(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8) {
    const Sums v = Interpolate<2>(lpLut, r8, g8, b8);
    return Pack(v.c, v.m, v.y, v.k);
}

// This and the next two functions differ in the type given to Interpolate, so lpLut must match the
// number in the name. The rows come in the order Y, M, C, K.
uint32_t ct_LUT3(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                 uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return Calibrate(Interpolate<3>(lpLut, r8, g8, b8), lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

uint32_t ct_LUT4(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                 uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return Calibrate(Interpolate<4>(lpLut, r8, g8, b8), lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

uint32_t ct_LUT5(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint8_t *lpCalibY,
                 uint8_t *lpCalibM, uint8_t *lpCalibC, uint8_t *lpCalibK) {
    return Calibrate(Interpolate<5>(lpLut, r8, g8, b8), lpCalibY, lpCalibM, lpCalibC, lpCalibK);
}

// Runs the same finish as the type 6 kernels, but the caller supplies the status that those derive
// from the record. There are extra Dmax rows for Y, M and C and none for K.
uint32_t ct_LUT6(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint16_t *lpCalibY,
                 uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,
                 uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,
                 uint16_t *lpAddDmaxC, uint8_t *lpDitherGammaY, uint8_t *lpDitherGammaM,
                 uint8_t *lpDitherGammaC, uint8_t *lpDitherGammaK, TONERCLIPINFO TonerClipInfo) {
    // Here the gamma rows may lie apart, unlike the single block in a record, so they are gathered
    // into the array of row pointers that FinishDmax takes.
    const uint8_t *const gamma[4] = {lpDitherGammaY, lpDitherGammaM, lpDitherGammaC,
                                     lpDitherGammaK};
    return FinishDmax(Interpolate<6>(lpLut, r8, g8, b8), dwAddDmaxStatus,
                      {{lpCalibY, lpCalibM, lpCalibC, lpCalibK},
                       {lpAddDmaxY, lpAddDmaxM, lpAddDmaxC},
                       TonerClipInfo},
                      gamma);
}

uint32_t ct_LUT7(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint16_t *lpCalibY,
                 uint16_t *lpCalibM, uint16_t *lpCalibC, uint16_t *lpCalibK,
                 uint32_t dwAddDmaxStatus, uint16_t *lpAddDmaxY, uint16_t *lpAddDmaxM,
                 uint16_t *lpAddDmaxC, uint8_t *lpDitherGammaY, uint8_t *lpDitherGammaM,
                 uint8_t *lpDitherGammaC, uint8_t *lpDitherGammaK, TONERCLIPINFO TonerClipInfo) {
    const uint8_t *const gamma[4] = {lpDitherGammaY, lpDitherGammaM, lpDitherGammaC,
                                     lpDitherGammaK};
    // Identical to ct_LUT6 from here on; the two types part in Interpolate.
    return FinishDmax(Interpolate<7>(lpLut, r8, g8, b8), dwAddDmaxStatus,
                      {{lpCalibY, lpCalibM, lpCalibC, lpCalibK},
                       {lpAddDmaxY, lpAddDmaxM, lpAddDmaxC},
                       TonerClipInfo},
                      gamma);
}

void ct_LUT8(void *lpLut, uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwY, uint32_t *lpdwM,
             uint32_t *lpdwC, uint32_t *lpdwK, uint16_t *lpCalibY, uint16_t *lpCalibM,
             uint16_t *lpCalibC, uint16_t *lpCalibK) {
    uint16_t *const calib[4] = {lpCalibY, lpCalibM, lpCalibC, lpCalibK};
    // The results go out at full width, one word per ink, where the type 8 kernels keep 8 bits of
    // each.
    const Sums v = Quarter(Interpolate<8>(lpLut, r8, g8, b8), calib);
    *lpdwY = v.y;
    *lpdwM = v.m;
    *lpdwC = v.c;
    *lpdwK = v.k;
}

}  // extern "C"

extern "C" {

void ct_LUT9(uint8_t r8, uint8_t g8, uint8_t b8, uint32_t *lpdwC, uint32_t *lpdwM, uint32_t *lpdwY,
             uint32_t *lpdwK, uint16_t *lpCalibC, uint16_t *lpCalibM, uint16_t *lpCalibY,
             uint16_t *lpCalibK, uint32_t calibInBit, uint32_t calibOutBit) {
    // Type9 takes its rows in the order C, M, Y, K, unlike the Y, M, C, K of types 1 to 8, and
    // returns its values in that order too.
    const uint16_t *const rows[4] = {lpCalibC, lpCalibM, lpCalibY, lpCalibK};
    const auto v = Type9(r8, g8, b8, rows, calibInBit, calibOutBit, 8);
    *lpdwC = v[0];
    *lpdwM = v[1];
    *lpdwY = v[2];
    *lpdwK = v[3];
}

uint32_t ct_LUT10(uint8_t r8, uint8_t g8, uint8_t b8, void *lpLut, uint16_t *lpCbcC,
                  uint16_t *lpCbcM, uint16_t *lpCbcY, uint16_t *lpCbcK, uint16_t *lpDhalfC,
                  uint16_t *lpDhalfM, uint16_t *lpDhalfY, uint16_t *lpDhalfK, uint16_t *lpCorvitC,
                  uint16_t *lpCorvitM, uint16_t *lpCorvitY, uint16_t *lpCorvitK,
                  uint16_t *lpDefaultC, uint16_t *lpDefaultM, uint16_t *lpDefaultY,
                  uint16_t *lpDefaultK, uint32_t dwTORLimit, uint32_t **lpdwPreLut,
                  uint32_t **lpdwPostLut) {
    // The high-quality primitive runs the same chain and keeps the whole Default entries.
    uint32_t v[4];
    ct_LUT10HQ(r8, g8, b8, &v[0], &v[1], &v[2], &v[3], lpLut, lpCbcC, lpCbcM, lpCbcY, lpCbcK,
               lpDhalfC, lpDhalfM, lpDhalfY, lpDhalfK, lpCorvitC, lpCorvitM, lpCorvitY, lpCorvitK,
               lpDefaultC, lpDefaultM, lpDefaultY, lpDefaultK, dwTORLimit, lpdwPreLut, lpdwPostLut);
    // Reduces the whole entries to the packed form of the type 10 kernels. The masks wrap instead
    // of clamping, so Default entries meant for this path have to lie within 0..255.
    return Pack(v[0] & 0xFF, v[1] & 0xFF, v[2] & 0xFF, v[3] & 0xFF);
}

}  // extern "C"
