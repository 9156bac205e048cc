// Per-engine calibration output tables of the level 6 to 8 colour-table getters.
#include "colourdata/ct_engines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "colour/QEMVX/cmdf_byteorder.h"
#include "colour/calib_records.h"
#include "colour/portability/wcl.h"
#include "colourdata/calib_arith.h"
#include "colourdata/ipt_calib.h"
#include "colourdata/ipt_calib_t586.h"

// Turns one calibration record into the output tables of three objects, along two paths. The
// soft-table functions pass a SoftEngine description to SoftKind, which loads two 10-bit table
// sets, reshapes them and lets SoftOutput write them. The patch functions T521 and T586SA feed
// readings to their calibration module and write its 12-bit sets through PatchOutput. On both
// paths SetOf picks, by the object's dither word, which of the two sets an object gets. A result
// of 0 means that nothing was written, and GetParameter then falls back to identity tables.
#define ZV_CBC_DIV \
    { 256, 256, 256, 256, 256, 256, 256, 256, 128, 128, 128, 128, 128, 128, 128, 128, 128 }
// Gain and divisor of the same index form one slope: F = -8 is entry 0 with 192 / 256 = 0.75, F =
// 0 is entry 8 with 128 / 128 = 1, F = 8 is entry 16 with 192 / 128 = 1.5. Changing one list alone
// changes the curve.
#define ZV_CBC_GAIN \
    { 192, 200, 208, 216, 224, 232, 240, 248, 128, 138, 144, 152, 160, 168, 176, 184, 192 }
// Added to the input before the gain, so a negative F also moves the start of the curve: at F = -8
// the inputs 0 to 33 all end at 0 after clamping, while curves from F = 0 upwards start at the
// origin.
#define ZV_CBC_OFFSET \
    { -32, -28, -24, -20, -16, -12, -8, -4, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
// Gives one engine its own three exported tables, with the same 17 values in all four colour rows.
// The suffix is pasted into the names, so it has to match the declarations in the header.
#define ZV_CBC_TABLES(ENGINE)                                                                    \
    ZV_EXPORT_C const int32_t CBC_Div_##ENGINE[4][17] = {ZV_CBC_DIV, ZV_CBC_DIV, ZV_CBC_DIV,     \
                                                         ZV_CBC_DIV};                            \
    ZV_EXPORT_C const int32_t CBC_Gain_##ENGINE[4][17] = {ZV_CBC_GAIN, ZV_CBC_GAIN, ZV_CBC_GAIN, \
                                                          ZV_CBC_GAIN};                          \
    ZV_EXPORT_C const int32_t CBC_Offset_##ENGINE[4][17] = {ZV_CBC_OFFSET, ZV_CBC_OFFSET,        \
                                                            ZV_CBC_OFFSET, ZV_CBC_OFFSET};
ZV_CBC_TABLES(T586MA)
ZV_CBC_TABLES(TAVINDE)
ZV_CBC_TABLES(VORNEL)
ZV_CBC_TABLES(BRELLIN_OSKAVE)
#undef ZV_CBC_TABLES

namespace {

constexpr std::size_t kSoftEntries = 1024;  // the soft-table kind works on 10-bit tables
constexpr uint16_t kSoftTop = 1023;
// Index of K in the order Y, M, C, K; a loop that stops before kK covers the three colours only.
constexpr std::size_t kK = 3;
using SoftSet = uint16_t[4][kSoftEntries];

// A zero-filled block of the portability layer, freed when it goes out of scope.
template <typename T>
class GlobalBlock {
public:
    // Allocates raw storage and runs no constructors, so T has to be plain data that is valid when
    // all zero. The allocation can fail: test the block with operator bool before using * or ->.
    explicit GlobalBlock(std::size_t count = 1)
        : block_(static_cast<T *>(zrwclGlobalAlloc(0, count * sizeof(T)))) {}
    ~GlobalBlock() { zrwclGlobalFree(block_); }
    // A second owner of the same block would free it twice.
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;
    explicit operator bool() const { return block_ != nullptr; }
    T *get() const { return block_; }
    T &operator*() const { return *block_; }
    T *operator->() const { return block_; }

private:
    T *block_;
};

// kT521 serves both patch engines through PatchOutput, kOthers the soft-table engines. A word of
// 0x0200 alone picks set 1 under kT521 but set 0 under kOthers.
enum class SetRule { kT521, kOthers };

// The table set an object's dither word selects.
int SetOf(const int16_t *ditherEx, std::size_t object, SetRule rule) {
    const uint16_t d = ditherEx == nullptr ? 0 : static_cast<uint16_t>(ditherEx[object]);
    if (rule == SetRule::kT521) return (d & (0x2000 | 0x0008 | 0x0200 | 0x0400 | 0x0001)) != 0;
    // Tested by priority: 0x2000 wins over 0x0200 and 0x0400, which win over 0x0001 and 0x0008. So
    // 0x0208 gives 0 and 0x2208 gives 1.
    if ((d & 0x2000) != 0) return 1;
    if ((d & (0x0200 | 0x0400)) != 0) return 0;
    return (d & (0x0001 | 0x0008)) != 0 ? 1 : 0;
}

// Object-major, so K of object 2 is entry 2 * 4 + 3 = 11. The answer is null both for a missing
// list and for an empty entry, which lets callers test the result alone.
uint16_t *Table3(uint16_t **tables, std::size_t object, std::size_t colour) {
    return tables == nullptr ? nullptr : tables[object * 4 + colour];
}

// Start of an object's K plane in BYTE[3][4][4081]; for object 1 that is byte 7 * 4081 = 28567.
// table2 has to point to the full block.
uint8_t *Table2K(void *table2, std::size_t object) {
    return static_cast<uint8_t *>(table2) + (object * 4 + kK) * kCalib12Entries;
}

const void *Gamma(void **ditherGamma, std::size_t object) {
    return ditherGamma == nullptr ? nullptr : ditherGamma[object];
}

// Table words are 16 bits wide and can exceed a gamma's 4093 entries; larger indexes read the last
// entry, 4092.
uint32_t GammaIndex(uint32_t index) {
    return std::min(index, kDitherGammaEntries - 1);
}

// The record's F values plus bias, as the patch modules take them; valid when any is set and
// every biased value lies in 1 .. 16. With no F value set the bytes stay 0.
bool BiasedFValues(const CALIB3 &cal, int bias, IptByte (&out)[4]) {
    // Reads Y, M, C and K as one array from chFvalue_Y on, which needs the four members to stay
    // adjacent and in this order.
    const int8_t *f = &cal.chFvalue_Y;
    if (std::none_of(f, f + 4, [](int8_t v) { return v != 0; })) return false;
    bool valid = true;
    for (std::size_t c = 0; c < 4; ++c) {
        const int v = f[c] + bias;
        out[c] = static_cast<IptByte>(v);
        // One value out of range rejects the whole set, though the other bytes are still filled.
        // Bias 9 accepts F values from -8 to 7, bias 8 those from -7 to 8.
        if (v < 1 || v > 16) valid = false;
    }
    return valid;
}

// ---- soft-table kind ----

struct SoftEngine {
    const int32_t (*offset)[17];
    const int32_t (*gain)[17];
    const int32_t (*divisor)[17];
    bool identityWithoutSoftTables;  // else: colour fails, monochrome goes straight to the output
    // When false, SoftOutput writes the table values without a gamma lookup, whatever gammas it is
    // given.
    bool readsGamma;
};

void SoftIdentity(SoftSet &set) {
    for (auto &channel : set)
        for (std::size_t i = 0; i < kSoftEntries; ++i) channel[i] = static_cast<uint16_t>(i);
}

// s[c](i) <- s[c](index(c, i)); index answers inside 0 .. 1023.
template <typename Index>
void Recompose(SoftSet &set, std::size_t colour, Index index) {
    // The old channel is saved first because the loop reads places it has already overwritten:
    // with i / 2, entry 2 needs the old entry 1, which by then holds the old entry 0.
    uint16_t before[kSoftEntries];
    std::memcpy(before, set[colour], sizeof before);
    for (std::size_t i = 0; i < kSoftEntries; ++i) set[colour][i] = before[index(i)];
}

// Compresses the input axis of Y, M and C in both sets for two exact coverage combinations and
// leaves K alone; other combinations change nothing. With colour coverage 70 the top input 1023
// reads entry 1023 * 216 / 256 = 863, with 60 it reads entry 791.
void CoverageStep(const CALIB3 &cal, SoftSet *sets) {
    uint32_t factor = 0;
    if (cal.dwCoverage_K == 100 && cal.dwCoverage_Y == 70 && cal.dwCoverage_M == 70 &&
        cal.dwCoverage_C == 70)
        factor = 216;
    if (cal.dwCoverage_K == 100 && cal.dwCoverage_Y == 60 && cal.dwCoverage_M == 60 &&
        cal.dwCoverage_C == 60)
        factor = 198;
    if (factor == 0) return;
    for (int s = 0; s < 2; ++s)
        for (std::size_t c = 0; c < kK; ++c)
            Recompose(sets[s], c, [&](std::size_t i) { return i * factor / 256; });
}

void FValueStep(const SoftEngine &engine, int8_t fK, SoftSet *sets) {
    // Clamping comes first, so that the index stays within the 17 columns.
    const int f = std::clamp<int>(fK, -8, 8) + 8;
    const int32_t offset = engine.offset[kK][f], gain = engine.gain[kK][f];
    const int32_t divisor = engine.divisor[kK][f];
    for (int s = 0; s < 2; ++s)
        Recompose(sets[s], kK, [&](std::size_t i) {
            // Multiplying before dividing keeps the precision. At F = 8 input 400 gives 400 * 192
            // / 128 = 600; at F = -8 input 432 gives (432 - 32) * 192 / 256 = 300.
            const int32_t v =
                divisor == 0 ? 0 : (offset + static_cast<int32_t>(i)) * gain / divisor;
            // The clamp has to come before the cast, since a negative value would turn into a huge
            // index. At F = 8 inputs above 682 end at 1023.
            return static_cast<std::size_t>(std::clamp<int32_t>(v, 0, kSoftTop));
        });
}

// Bit 0x0001 of the mode asks for four WORD tables per object; otherwise only K is written, as
// bytes or, with 0x0080, as WORDs. The first 1024 entries of an output table are filled, the rest
// is not touched.
void SoftOutput(const SoftEngine &engine, int16_t mode, const int16_t *ditherEx, void *table2,
                uint16_t **table3, void **ditherGamma, const SoftSet *sets) {
    const bool colour = (mode & 0x0001) != 0;
    const bool precise = (mode & 0x0080) != 0;
    for (std::size_t o = 0; o < 3; ++o) {
        const SoftSet &set = sets[SetOf(ditherEx, o, SetRule::kOthers)];
        const void *gamma = engine.readsGamma ? Gamma(ditherGamma, o) : nullptr;
        const auto *gamma8 = static_cast<const uint8_t *>(gamma);
        const auto *gamma16 = static_cast<const uint16_t *>(gamma);
        // Stretches 0 .. 1023 to the gamma index 0 .. 4080 with rounding: 1 gives (4080 + 511) /
        // 1023 = 4, and 1023 gives 4080.
        auto scaled = [](uint16_t v) {
            return GammaIndex((std::min(v, kSoftTop) * 4080u + 511u) / 1023u);
        };
        if (colour) {
            // The first entry stands for the whole list: if it is missing, no object is written.
            if (Table3(table3, 0, 0) == nullptr) continue;
            for (std::size_t c = 0; c < 4; ++c) {
                uint16_t *out = Table3(table3, o, c);
                if (out == nullptr) continue;
                for (std::size_t i = 0; i < kSoftEntries; ++i) {
                    const uint16_t v = set[c][i];
                    // The output is 10-bit either way: without a gamma the value passes as it is,
                    // and an 8-bit gamma value is shifted up, so 255 becomes 1020.
                    if (gamma == nullptr)
                        out[i] = v;
                    else
                        out[i] = precise ? gamma16[scaled(v)]
                                         : static_cast<uint16_t>(gamma8[scaled(v)] << 2);
                }
            }
        } else if (!precise) {
            uint8_t *out = Table2K(table2, o);
            for (std::size_t i = 0; i < kSoftEntries; ++i) {
                const uint16_t v = set[kK][i];
                out[i] = gamma == nullptr ? static_cast<uint8_t>(v >> 2) : gamma8[scaled(v)];
            }
        } else {
            uint16_t *out = Table3(table3, o, kK);
            if (Table3(table3, 0, kK) == nullptr || out == nullptr) continue;
            for (std::size_t i = 0; i < kSoftEntries; ++i) {
                const uint16_t v = set[kK][i];
                // Multiplies by four instead of using scaled, so 1023 reaches index 4092. This top
                // index is what calls for 4093 gamma entries.
                out[i] = gamma == nullptr ? v : gamma16[GammaIndex(4u * std::min(v, kSoftTop))];
            }
        }
    }
}

// Shared body of the four soft-table engines. It gives 0 before any output when the record or the
// memory is missing, or when an engine that cannot do without soft tables is asked for colour.
int32_t SoftKind(const SoftEngine &engine, void *calibration, int16_t *ditherEx, void *table2,
                 int16_t mode, uint16_t **table3, void **ditherGamma) {
    if (calibration == nullptr) return 0;
    const CALIB3 &cal = *static_cast<const CALIB3 *>(calibration);
    GlobalBlock<SoftSet> sets(2);
    if (!sets) return 0;
    const bool colour = (mode & 0x0001) != 0;
    bool adjust = true;
    // Both soft tables are needed, a single one counts as none. They are copied, so the steps
    // below leave the record as it was.
    if (cal.lpCalibTable_SoftCalib_0 != nullptr && cal.lpCalibTable_SoftCalib_1 != nullptr) {
        std::memcpy(sets.get()[0], cal.lpCalibTable_SoftCalib_0, sizeof(SoftSet));
        std::memcpy(sets.get()[1], cal.lpCalibTable_SoftCalib_1, sizeof(SoftSet));
        CoverageStep(cal, sets.get());
    } else {
        // Without soft tables an engine either goes on with identities that the F value and
        // halving still reshape, or refuses colour and writes an unadjusted identity in
        // monochrome.
        if (!engine.identityWithoutSoftTables && colour) return 0;
        SoftIdentity(sets.get()[0]);
        SoftIdentity(sets.get()[1]);
        adjust = engine.identityWithoutSoftTables;
    }
    if (adjust) {
        // Each Recompose acts on the input ahead of the earlier ones, so the order counts. For K
        // at F = 8 with bit 0x0020, input 1000 is halved to 500 and raised to 750; swapped, it
        // would be clamped to 1023 and halved to 511.
        if (!colour && cal.chFvalue_K != 0) FValueStep(engine, cal.chFvalue_K, sets.get());
        if ((mode & 0x0020) != 0)
            for (int s = 0; s < 2; ++s)
                for (std::size_t c = 0; c < 4; ++c)
                    Recompose(sets.get()[s], c, [](std::size_t i) { return i / 2; });
    }
    SoftOutput(engine, mode, ditherEx, table2, table3, ditherGamma, sets.get());
    return 1;
}

// ---- measured-patch kind ----

// The output step of both measured-patch engines over 12-bit table sets.
void PatchOutput(int16_t mode, const int16_t *ditherEx, void *table2, uint16_t **table3,
                 void **ditherGamma, uint16_t **addDmaxTables, const IptTableSet *tables,
                 const IptDensAddSet *densAdd) {
    const bool colour = (mode & 0x0001) != 0;
    const bool precise = (mode & 0x0080) != 0;
    for (std::size_t o = 0; o < 3; ++o) {
        const int s = SetOf(ditherEx, o, SetRule::kT521);
        const IptTableSet &set = tables[s];
        if (colour) {
            // Density-add tables go out in colour only, and before the test on the output list, so
            // they are delivered even without one. T586SA passes null for both arguments.
            if (densAdd != nullptr && addDmaxTables != nullptr && addDmaxTables[0] != nullptr) {
                for (std::size_t c = 0; c < 3; ++c)
                    if (addDmaxTables[o * 3 + c] != nullptr)
                        std::memcpy(addDmaxTables[o * 3 + c], densAdd[s][c], sizeof densAdd[s][c]);
            }
            if (Table3(table3, 0, 0) == nullptr) continue;
            for (std::size_t c = 0; c < 4; ++c)
                if (uint16_t *out = Table3(table3, o, c); out != nullptr)
                    std::memcpy(out, set[c], sizeof set[c]);
            continue;
        }
        const void *gamma = Gamma(ditherGamma, o);
        // Monochrome is written only through a gamma; an object without one keeps what its table
        // held.
        if (gamma == nullptr) continue;
        if (!precise) {
            const auto *gamma8 = static_cast<const uint8_t *>(gamma);
            uint8_t *out = Table2K(table2, o);
            for (std::size_t i = 0; i < kIptEntries; ++i) out[i] = gamma8[GammaIndex(set[kK][i])];
        } else if (Table3(table3, 0, kK) != nullptr && Table3(table3, o, kK) != nullptr) {
            const auto *gamma16 = static_cast<const uint16_t *>(gamma);
            uint16_t *out = Table3(table3, o, kK);
            for (std::size_t i = 0; i < kIptEntries; ++i) out[i] = gamma16[GammaIndex(set[kK][i])];
        }
    }
}

bool AllPresent(void *const *pointers) {
    return std::all_of(pointers, pointers + 4, [](void *p) { return p != nullptr; });
}

// N is deduced from the type of readings and so decides how many bytes are read; each of the four
// blocks must hold at least N.
template <std::size_t N>
void ReadBytes(void *const *blocks, IptWord (*readings)[N]) {
    for (std::size_t c = 0; c < 4; ++c) {
        const auto *bytes = static_cast<const uint8_t *>(blocks[c]);
        for (std::size_t k = 0; k < N; ++k) readings[c][k] = bytes[k];
    }
}

// A big-endian soft table of the calibration record, in host order in a block of our own: the
// record is read again at every page's start, so it is never converted in place.
void HostOrderCopy(const void *stored, IptTable *copy) {
    const auto *bytes = static_cast<const uint8_t *>(stored);
    // The four channels lie back to back, so one index runs through all of them; copy must have
    // room for four tables.
    IptWord *out = copy[0];
    for (std::size_t i = 0; i < 4 * kIptEntries; ++i) {
        uint16_t word;
        std::memcpy(&word, bytes + 2 * i, sizeof word);
        out[i] = CMDF_WORDDATA(word);
    }
}

}  // namespace

// Picks the module's type from the blocks in the record: current readings alone give 3, with soft
// tables 5, with VELTRA-lite readings 9, with both 7. Without readings, valid F values give 10.
// The result is 1 even if the module fails, as the cleared tables are then written.
int32_t GetCalOutputTbl_T521(void *calibration, int16_t *ditherEx, void *calOutputTable2, void *,
                             const char *, int16_t mode, uint16_t **calOutputTable3,
                             void **ditherGamma, uint16_t **addDmaxTables) {
    if (calibration == nullptr) return 0;
    const CALIB3 &cal = *static_cast<const CALIB3 *>(calibration);
    IptByte fValues[4] = {};
    const bool fValid = BiasedFValues(cal, 9, fValues);
    GlobalBlock<IptCalibWork> work;
    if (!work) return 0;
    IptCalibWork &w = *work;
    IptSensors soft[4] = {}, engine[4] = {};
    IptWord veltra[4] = {};
    void *const current[4] = {cal.lpDhalf_Y_Current, cal.lpDhalf_M_Current, cal.lpDhalf_C_Current,
                              cal.lpDhalf_K_Current};
    void *const softDhalf[4] = {cal.lpDhalf_Y_SoftCalib, cal.lpDhalf_M_SoftCalib,
                                cal.lpDhalf_C_SoftCalib, cal.lpDhalf_K_SoftCalib};
    void *const veltraBlocks[4] = {cal.lpVELTRAlite_Y, cal.lpVELTRAlite_M, cal.lpVELTRAlite_C,
                                   cal.lpVELTRAlite_K};
    const bool withSoft = AllPresent(current) && AllPresent(softDhalf) &&
                          cal.lpCalibTable_SoftCalib_0 != nullptr &&
                          cal.lpCalibTable_SoftCalib_1 != nullptr;
    // One unused table is allocated when there are no soft tables, so a null block can only mean
    // that the allocation failed.
    GlobalBlock<IptTable> soft0(withSoft ? 4 : 1), soft1(withSoft ? 4 : 1);
    if (!soft0 || !soft1) return 0;
    IptBool ok = 0;
    auto run = [&](IptDword type) {
        return IPTCalibrationModul(
                   1, type, soft, engine, veltra, w.standardDensities, w.standardLevels,
                   w.standardVeltra, w.tables, w.dhalf, withSoft ? soft0.get() : nullptr,
                   withSoft ? soft1.get() : nullptr, w.densAdd, w.smoothing, fValid ? 1 : 0,
                   w.tonerWork, fValues, nullptr, nullptr, nullptr, nullptr, nullptr) &
               0xFF;
    };
    if (AllPresent(current)) {
        ReadBytes(current, engine);
        IptDword type = 3;
        if (withSoft) {
            ReadBytes(softDhalf, soft);
            HostOrderCopy(cal.lpCalibTable_SoftCalib_0, soft0.get());
            HostOrderCopy(cal.lpCalibTable_SoftCalib_1, soft1.get());
            type = 5;
        }
        if (AllPresent(veltraBlocks)) {
            for (std::size_t c = 0; c < 4; ++c)
                veltra[c] = *static_cast<const uint8_t *>(veltraBlocks[c]);
            type = type == 3 ? 9 : 7;
        }
        ok = run(type);
        if (!ok) {
            IPTCalibBufferClear(w.tables);
            IPTCalibClearDensAddTbale(w.densAdd);
        }
    } else {
        if (fValid) ok = run(10);
        if (!ok) IPTCalibBufferClear(w.tables);
    }
    PatchOutput(mode, ditherEx, calOutputTable2, calOutputTable3, ditherGamma, addDmaxTables,
                w.tables, w.densAdd);
    return 1;
}

// Like T521 but with fewer inputs: type 3 for current readings, otherwise 10 for valid F values.
// With neither, type stays 0, the module is not called and the cleared tables go out.
int32_t GetCalOutputTbl_T586SA(void *calibration, int16_t *ditherEx, void *calOutputTable2, void *,
                               const char *, int16_t mode, uint16_t **calOutputTable3,
                               void **ditherGamma, uint16_t **) {
    if (calibration == nullptr) return 0;
    const CALIB3 &cal = *static_cast<const CALIB3 *>(calibration);
    IptByte fValues[4] = {};
    const bool fValid = BiasedFValues(cal, 8, fValues);
    GlobalBlock<IptCalibWorkT586> work;
    if (!work) return 0;
    IptCalibWorkT586 &w = *work;
    IptSensorsT586 engine[4] = {};
    IptDword messages[5] = {};
    void *const current[4] = {cal.lpDhalf_Y_Current, cal.lpDhalf_M_Current, cal.lpDhalf_C_Current,
                              cal.lpDhalf_K_Current};
    IptDword type = 0;
    if (AllPresent(current)) {
        ReadBytes(current, engine);
        type = 3;
    } else if (fValid) {
        type = 10;
    }
    IptBool ok = 0;
    if (type != 0)
        ok = IPTCalibrationModul_T586(4, type, engine, w.unusedAreas[0], w.unusedAreas[1], w.tables,
                                      w.dhalf, w.smoothing, fValid ? 1 : 0, w.tonerWork, fValues,
                                      &messages[0], &messages[1], &messages[2], &messages[3],
                                      &messages[4]) &
             0xFF;
    if (!ok) IPTCalibBufferClear(w.tables);
    PatchOutput(mode, ditherEx, calOutputTable2, calOutputTable3, ditherGamma, nullptr, w.tables,
                nullptr);
    return 1;
}

// The gamma argument is dropped and readsGamma is false, so the tables carry the calibration curve
// alone.
int32_t GetCalOutputTbl_T586MA(void *calibration, int16_t *ditherEx, void *calOutputTable2, void *,
                               const char *, int16_t mode, uint16_t **calOutputTable3, void **,
                               uint16_t **) {
    static constexpr SoftEngine kEngine{CBC_Offset_T586MA, CBC_Gain_T586MA, CBC_Div_T586MA, false,
                                        false};
    return SoftKind(kEngine, calibration, ditherEx, calOutputTable2, mode, calOutputTable3,
                    nullptr);
}

int32_t GetCalOutputTbl_TAVINDE(void *calibration, int16_t *ditherEx, void *calOutputTable2, void *,
                                const char *, int16_t mode, uint16_t **calOutputTable3, void **,
                                uint16_t **) {
    static constexpr SoftEngine kEngine{CBC_Offset_TAVINDE, CBC_Gain_TAVINDE, CBC_Div_TAVINDE,
                                        false, false};
    return SoftKind(kEngine, calibration, ditherEx, calOutputTable2, mode, calOutputTable3,
                    nullptr);
}

// Works without soft tables too, starting from identities, and runs the result through the dither
// gammas where they are given.
int32_t GetCalOutputTbl_VORNEL(void *calibration, int16_t *ditherEx, void *calOutputTable2, void *,
                               const char *, int16_t mode, uint16_t **calOutputTable3,
                               void **ditherGamma, uint16_t **) {
    static constexpr SoftEngine kEngine{CBC_Offset_VORNEL, CBC_Gain_VORNEL, CBC_Div_VORNEL, true,
                                        true};
    return SoftKind(kEngine, calibration, ditherEx, calOutputTable2, mode, calOutputTable3,
                    ditherGamma);
}

int32_t GetCalOutputTbl_BRELLIN_OSKAVE(void *calibration, int16_t *ditherEx, void *calOutputTable2,
                                       void *, const char *, int16_t mode,
                                       uint16_t **calOutputTable3, void **ditherGamma,
                                       uint16_t **) {
    static constexpr SoftEngine kEngine{CBC_Offset_BRELLIN_OSKAVE, CBC_Gain_BRELLIN_OSKAVE,
                                        CBC_Div_BRELLIN_OSKAVE, true, true};
    return SoftKind(kEngine, calibration, ditherEx, calOutputTable2, mode, calOutputTable3,
                    ditherGamma);
}

// The pointers lead to the first of four rows of 17 values, so colour c starts at entry 17 * c.
void GetCBCParameter_T586MA(const int32_t **offset, const int32_t **gain, const int32_t **divisor) {
    *offset = CBC_Offset_T586MA[0];
    *gain = CBC_Gain_T586MA[0];
    *divisor = CBC_Div_T586MA[0];
}

void GetCBCParameter_TAVINDE(const int32_t **offset, const int32_t **gain,
                             const int32_t **divisor) {
    *offset = CBC_Offset_TAVINDE[0];
    *gain = CBC_Gain_TAVINDE[0];
    *divisor = CBC_Div_TAVINDE[0];
}

void GetTORLimit_T586MA(uint32_t *limit) {
    *limit = 511;
}

void GetTORLimit_TAVINDE(uint32_t *limit) {
    *limit = 511;
}

void dt_stateCalTableInit12Out12_T521(uint16_t *table) {
    dt_stateCalTableInit12Out12(table);
}

void dt_stateCalTableInit12Out12_T586SA(uint16_t *table) {
    dt_stateCalTableInit12Out12(table);
}
