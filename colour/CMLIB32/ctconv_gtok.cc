// Grey to black: every form is one template over the record version, the table type and the
// precision, instantiated under the slot names the object code installs.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctconv_common.h"
#include "colour/CMLIB32/ctlut_core.h"

namespace zv::ctconv {
namespace {

// Converts grey bytes to black amounts, singly or as a line framed by zeros. GreyToBlack picks up
// one object's table pointers from the record when it is built, and its call operator then follows
// a path fixed at compile time by table type and precision, with run-time tests only for absent
// tables. OneValue and OneLine each build one converter per call and switch to the kNot form when
// it reports itself unusable. The record is only read.
enum class Lut { kNot, kType1, kType2, kType3, kType4 };

// Black as the plain complement of grey, the form a record without a toner-save curve takes on
// every page: a loop the compiler makes vector code of, built for AVX2 beside the baseline. The
// line may be converted in place.
ZV_CTLUT_VECTOR_CLONES
void ComplementGreyLine(const uint8_t *in, uint8_t *out, int pixels) {
    for (int i = 0; i < pixels; ++i) out[i] = static_cast<uint8_t>(255 - in[i]);
}

// The black block of a four-colour curve table.
constexpr uint32_t kBlackBlock = 3 * CT_TABLE_ENTRIES;

// One converter bound to one object of one record; `kLine` picks the line form where the two forms
// differ.
template <class Rec, Lut kLut, bool kHq, bool kLine>
class GreyToBlack {
public:
    // Only pointers are copied, so the tables must outlive the converter. Index 3 selects the
    // black plane, and `object` is used as an index without a range check.
    GreyToBlack(const Rec &rec, int object)
        : gamma_(rec.monoTonerSaveGamma[object].lpMonoTonerSaveGamma),
          monoLut_(rec.MonoLutParam[object].lpMonoLut),
          row_(rec.dt_CalOutputTABLE2[object][3]),
          kTable_(rec.lpdt_CalOutputTABLE3[object][3]),
          outBits_(rec.dwOutBitCount[object]) {
        if constexpr (kLut == Lut::kType3) BindUserTable(rec, object);
        if constexpr (kLut == Lut::kType4) {
            cbc_ = rec.lpCBCLUT[object];
            const GAMMALUTPARAM &g = rec.gammalutparam[object];
            dhalf_ = g.lpDhalfLUT;
            corvit_ = g.lpCorvitLUT;
            default_ = g.lpDefaultLUT;
            // The four curves count only as a set; if one is null, none of them is read.
            chain_ = cbc_ && dhalf_ && corvit_ && default_;
        }
    }

    // Whether every pixel is converted by the plain complement.
    bool Complements() const { return kLut == Lut::kNot && !kHq && gamma_ == nullptr; }

    // Types 1 and 2 are only meaningful with a mono LUT; without one the caller converts by
    // complement.
    bool Usable() const {
        return (kLut != Lut::kType1 && kLut != Lut::kType2) || monoLut_ != nullptr;
    }

    uint32_t operator()(uint8_t grey) const {
        const uint32_t c = 255u - grey;
        if constexpr (kLut == Lut::kNot) {
            // The 8-bit complement times 16 is a 12-bit index, at most 255 << 4 = 4080, which is
            // kTop12.
            if constexpr (kHq) {
                return High(c << 4);
            } else {
                // The toner-save curve is indexed by the complement, not by the grey value.
                return gamma_ ? gamma_[c] : c;
            }
        } else if constexpr (kLut == Lut::kType1) {
            // The mono LUT takes the grey itself, so the inversion to black has to be part of its
            // contents.
            const uint32_t m = Clamp12(monoLut_[grey]);
            if constexpr (kHq)
                return High(m);
            else
                return row_[m];
        } else if constexpr (kLut == Lut::kType2) {
            const uint32_t m = Clamp12(monoLut_[grey]);
            // Type 2 tables are addressed with 10 bits, so the clamped value gives an index of at
            // most 4080 >> 2 = 1020.
            const uint32_t m2 = m >> 2;
            if constexpr (kHq) {
                if (kTable_) return kTable_[m2];
                // The line form rescales all 12 bits, the single value only the upper 10. For 4079
                // and 12 output bits that gives 4079 against 1019 << 2 = 4076; at 10 bits or fewer
                // the two agree.
                return kLine ? ScaleBits(m, 12, outBits_) : ScaleBits(m2, 10, outBits_);
            } else {
                return row_[m2];
            }
        } else if constexpr (kLut == Lut::kType3) {
            if (!user_) return c;
            // Fits the 8-bit complement to the table's input depth: 255 becomes 1020 for 10 bits
            // and 15 for 4 bits.
            const uint32_t x = inDepth_ >= 8 ? c << (inDepth_ - 8) : c >> (8 - inDepth_);
            const uint32_t t = user_[x];
            // BindUserTable admits no depth above 16, so the high form passes entries on
            // unshifted. The byte form reduces deeper entries, such as 1023 >> 2 = 255 from 10
            // bits, and leaves shallower ones unstretched.
            if constexpr (kHq)
                return outDepth_ >= 16 ? t >> (outDepth_ - 16) : t;
            else
                return outDepth_ >= 8 ? t >> (outDepth_ - 8) : t;
        } else {
            if constexpr (kLine) {
                // A line needs both the mono LUT and the full chain; lacking either, it is a plain
                // complement, widened to 10 bits in the high form.
                if (monoLut_ && chain_) return Chain(Clamp12(monoLut_[grey]));
                return kHq ? c << 2 : c;
            } else {
                // Unlike the line form, a single value still runs the chain without a mono LUT,
                // starting from the complement. With no chain the 12-bit value is cut down: grey
                // 55 gives 200 << 4 = 3200, then 800 in the high form or 200 as a byte.
                const uint32_t v = monoLut_ ? Clamp12(monoLut_[grey]) : c << 4;
                if (chain_) return Chain(v);
                return kHq ? v >> 2 : v >> 4;
            }
        }
    }

private:
    // The argument must not exceed kTop12, since it indexes the table directly.
    uint32_t High(uint32_t v12) const {
        return kTable_ ? kTable_[v12] : ScaleBits(v12, 12, outBits_);
    }

    // Each result is the index into the next curve, hence the clamp between steps; the last entry
    // is returned as stored. The order of the curves matters.
    uint32_t Chain(uint32_t v) const {
        v = Clamp12(cbc_[kBlackBlock + v]);
        v = Clamp12(dhalf_[kBlackBlock + v]);
        v = Clamp12(corvit_[kBlackBlock + v]);
        return default_[kBlackBlock + v];
    }

    // The first user table for this object; depths outside 1 to 16 bits have no table, since no
    // index could be formed from them.
    void BindUserTable(const CTPARAMEX2 &rec, int object) {
        const USERCALIBINFO &info = rec.userCalibInfo;
        if (!info.lpUserCalibTable) return;
        if (info.dwInputCalibrationDepth < 1 || info.dwInputCalibrationDepth > 16) return;
        if (info.dwOutputCalibrationDepth < 1 || info.dwOutputCalibrationDepth > 16) return;
        inDepth_ = info.dwInputCalibrationDepth;
        outDepth_ = info.dwOutputCalibrationDepth;
        for (uint64_t k = 0; k < info.dwCalibrationTableNum; ++k) {
            const USERCALIBTBL &row = info.lpUserCalibTable[k];
            // Only the low two bits of the IDs are compared, so a row with ID 5 serves object 1.
            if ((row.dwObjectID & 3u) != (static_cast<uint32_t>(object) & 3u)) continue;
            // Black is the fourth block of 2^depth entries, so an 8-bit table is entered at 3 *
            // 256 = 768. A matching row with a null table still ends the search, which leaves
            // `user_` null and the conversion a plain complement.
            if (row.lpCalibrationTable) {
                user_ =
                    static_cast<const uint16_t *>(row.lpCalibrationTable) + 3 * (1u << inDepth_);
            }
            return;
        }
    }

    const uint8_t *gamma_;
    const uint16_t *monoLut_;
    const uint8_t *row_;
    const uint16_t *kTable_;
    int32_t outBits_;
    const uint16_t *user_ = nullptr;
    uint32_t inDepth_ = 8;
    uint32_t outDepth_ = 8;
    const uint16_t *cbc_ = nullptr;
    const uint16_t *dhalf_ = nullptr;
    const uint16_t *corvit_ = nullptr;
    const uint16_t *default_ = nullptr;
    bool chain_ = false;
};

// The fallback goes one level deep at most, because the kNot form is always usable. Only the low
// byte of `grey` counts.
template <class Rec, Lut kLut, bool kHq>
uint32_t OneValue(Rec *rec, uint32_t grey, int object) {
    const GreyToBlack<Rec, kLut, kHq, false> convert(*rec, object);
    if (!convert.Usable()) return OneValue<Rec, Lut::kNot, kHq>(rec, grey, object);
    return convert(static_cast<uint8_t>(grey));
}

template <class Rec, Lut kLut, bool kHq>
int OneLine(Rec *rec, uint8_t *source, void *destination, int left, int middle, int right,
            int object) {
    const GreyToBlack<Rec, kLut, kHq, true> convert(*rec, object);
    if (!convert.Usable()) {
        return OneLine<Rec, Lut::kNot, kHq>(rec, source, destination, left, middle, right, object);
    }
    using Out = std::conditional_t<kHq, uint16_t, uint8_t>;
    // A negative count is treated as zero; a negative `left` would otherwise move the source
    // pointer backwards.
    left = std::max(left, 0);
    middle = std::max(middle, 0);
    right = std::max(right, 0);
    Out *out = static_cast<Out *>(destination);
    std::fill_n(out, left, Out{0});
    // The left skip applies to source and destination alike: left 2, middle 5, right 1 reads
    // source[2] to source[6] and writes eight entries.
    const uint8_t *in = source + left;
    out += left;
    // Only the byte form can be a plain complement, and ComplementGreyLine takes byte pointers, so
    // this branch is not compiled for 16-bit output.
    if constexpr (std::is_same_v<Out, uint8_t>) {
        if (convert.Complements()) {
            ComplementGreyLine(in, out, middle);
            std::fill_n(out + middle, right, Out{0});
            return 1;
        }
    }
    for (int i = 0; i < middle; ++i) out[i] = static_cast<Out>(convert(in[i]));
    std::fill_n(out + middle, right, Out{0});
    return 1;
}

}  // namespace
}  // namespace zv::ctconv

using zv::ctconv::Lut;

#define ZV_GTOK_DEFINE(NAME, REC, LUT, HQ)                                               \
    uint32_t gtok1C_##NAME(REC *record, uint32_t grey, int object) {                     \
        return zv::ctconv::OneValue<REC, LUT, HQ>(record, grey, object);                 \
    }                                                                                    \
    int gtok1R_##NAME(REC *record, uint8_t *source, void *destination, int iLeftskip,    \
                      int iMiddlepixels, int iRightskip, int object) {                   \
        return zv::ctconv::OneLine<REC, LUT, HQ>(record, source, destination, iLeftskip, \
                                                 iMiddlepixels, iRightskip, object);     \
    }

// Type 3 exists for CTPARAMEX2 alone, the record BindUserTable takes; Type 4 is likewise
// instantiated only for it.
ZV_GTOK_DEFINE(NOT, CTPARAMEX, Lut::kNot, false)
ZV_GTOK_DEFINE(NOT_HQ, CTPARAMEX, Lut::kNot, true)
ZV_GTOK_DEFINE(LUT_Type1, CTPARAMEX, Lut::kType1, false)
ZV_GTOK_DEFINE(LUT_Type1_HQ, CTPARAMEX, Lut::kType1, true)
ZV_GTOK_DEFINE(LUT_Type2, CTPARAMEX, Lut::kType2, false)
ZV_GTOK_DEFINE(LUT_Type2_HQ, CTPARAMEX, Lut::kType2, true)
ZV_GTOK_DEFINE(NOT_2, CTPARAMEX2, Lut::kNot, false)
ZV_GTOK_DEFINE(NOT_HQ_2, CTPARAMEX2, Lut::kNot, true)
ZV_GTOK_DEFINE(LUT_Type1_2, CTPARAMEX2, Lut::kType1, false)
ZV_GTOK_DEFINE(LUT_Type1_HQ_2, CTPARAMEX2, Lut::kType1, true)
ZV_GTOK_DEFINE(LUT_Type2_2, CTPARAMEX2, Lut::kType2, false)
ZV_GTOK_DEFINE(LUT_Type2_HQ_2, CTPARAMEX2, Lut::kType2, true)
ZV_GTOK_DEFINE(LUT_Type3, CTPARAMEX2, Lut::kType3, false)
ZV_GTOK_DEFINE(LUT_Type3_HQ, CTPARAMEX2, Lut::kType3, true)
ZV_GTOK_DEFINE(LUT_Type4, CTPARAMEX2, Lut::kType4, false)
ZV_GTOK_DEFINE(LUT_Type4_HQ, CTPARAMEX2, Lut::kType4, true)
