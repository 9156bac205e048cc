// Colour balance curves of colour-table level 10.
#include "colourdata/ct_cbc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "colour/QEMVX/cmdf_byteorder.h"
#include "colour/portability/wcl.h"
#include "colourdata/cmi_work.h"
#include "colourdata/ct_record.h"

// The closing nullptr ends the search in IsAdditionalOffPrinter, so new names go above it. Names
// are compared whole and case-sensitively.
ZV_EXPORT_C const char *const IsAdditionalOffProduct[] = {
    "Zorvan LBP-C1060 KD",
    "Zorvan MF-C1061 KD",
    nullptr,
};

namespace {

using zv::colourdata::CtRecord;

// These three ids lie above the curve tables' ids, whose top bytes are 0x0D, 0x0E and 0x0F.
constexpr uint32_t kControlPointRecord = 0x17000000;
constexpr uint32_t kTuneRateRecord = 0x15000000;
constexpr uint32_t kTuneSignalRecord = 0x16000000;
// Entries needed per kind, indexed like Kind: 17 for steps -8 to 8 stored at 0 to 16, 10 for toner
// save patterns 0 to 9, and 1 where entry 0 is the one applied.
constexpr uint32_t kCountOfKind[kCbcKinds] = {17, 1, 1, 1, 1, 1, 10, 10, 10};
// The order is part of the data format, since the value goes into the record id. kRateText is the
// first of three consecutive kinds, one per object, reached as kRateText + o.
enum Kind { kFValue, kTonerSave, kSpecial1, kSpecial2, kBarcode, kWhiteGap, kRateText };

// Every built-in value is 256: no shift, and gain equal to divisor.
constexpr std::array<int32_t, 4 * 17> kBuiltInValues = [] {
    // Four channels by 17 entries is the largest fallback needed; a bigger number in kCountOfKind
    // needs a bigger array here, or BuiltInTable reads past its end.
    std::array<int32_t, 4 * 17> v{};
    v.fill(256);
    return v;
}();

// Hundredths of the band's signal, indexed by tune + 8. Column 8 is zero, so a tune of 0 changes
// nothing; tune 8 in the first band gives 140, that is 1.4 times the signal.
constexpr int32_t CBC_TonerTuneRate[3][17] = {
    {-140, -122, -105, -87, -70, -52, -35, -17, 0, 17, 35, 52, 70, 87, 105, 122, 140},
    {-86, -75, -64, -53, -43, -32, -21, -10, 0, 10, 21, 32, 43, 53, 64, 75, 86},
    {-160, -140, -120, -100, -80, -60, -40, -20, 0, 20, 40, 60, 80, 100, 120, 140, 160},
};

// Tone-band signals: bells of our own, non-zero from lo to hi with their peak at top.
struct Bell {
    // Needs lo <= top <= hi, with hi below kCbcEntries because the positions index the signal
    // array directly.
    int lo, top, hi, peak;
};
// Neighbouring bells overlap, at 1078 to 1660 and 2063 to 3170, so a tone there is moved by two
// bands at once.
constexpr Bell kBells[3] = {{2, 719, 1660, 365}, {1078, 2196, 3170, 701}, {2063, 3728, 4080, 773}};

constexpr auto CBC_TonerTuneSignal = [] {
    std::array<std::array<uint16_t, kCbcEntries>, 3> s{};
    for (int r = 0; r < 3; ++r) {
        const Bell b = kBells[r];
        for (int x = b.lo; x <= b.hi; ++x) {
            // The extra 1 in each divisor keeps t strictly between -1 and 1, so u stays above zero
            // at both ends. For the first bell at x = 2, t is -717/718.
            const double t = x <= b.top ? double(x - b.top) / (b.top - b.lo + 1)
                                        : double(x - b.top) / (b.hi + 1 - b.top);
            const double u = 1 - t * t;
            // Starting from 1 keeps the signal non-zero across the whole bell even when the
            // product truncates to 0; at top, u is 1 and the result is exactly peak.
            s[r][x] = static_cast<uint16_t>(1 + static_cast<int>((b.peak - 1) * u * u));
        }
    }
    return s;
}();

// Adding 8 to the result always gives an index from 0 to 16, which fits the 17-entry tables.
int8_t ClampTune(int8_t t) {
    return static_cast<int8_t>(std::clamp<int>(t, -8, 8));
}

// Copying through memcpy lets the value start at any address, so payloads need no alignment.
uint32_t ReadLE(const uint8_t *at) {
    uint32_t stored;
    std::memcpy(&stored, at, sizeof stored);
    return CMDF_REVDWORDDATA(stored);
}

// A CBC table record when it is whole: at least four channels and the entries the kind's steps
// read, and exactly as many values as channels x entries.
CBCTABLE ReadCbcTable(void *image, const char *printerName, uint32_t id, uint32_t needCount) {
    const CtRecord record = CtRecord::Find(image, printerName, id);
    CBCTABLE out{};
    const auto type = record.Word(0), channels = record.Word(3), count = record.Word(4);
    // An absent type word becomes 0 and is refused like a wrong type.
    if (type.value_or(0) != 2 || !channels || !count) return out;
    // The upper limits also bound the allocation: 4096 x 4096 x 4 bytes is 64 MiB. A count above
    // needCount is accepted, and the surplus entries go unused.
    if (*channels < 4 || *channels > 4096 || *count < needCount || *count > 4096) return out;
    const std::span<uint8_t> payload = record.Payload(24);
    if (payload.data() == nullptr || payload.size() != std::size_t{*channels} * *count * 4)
        return out;
    // Ownership passes to the caller with the returned table; ctL10_ReleaseCBCParm frees it.
    auto *values = static_cast<int32_t *>(zrwclGlobalAlloc(0, payload.size()));
    if (values == nullptr) return out;
    for (std::size_t i = 0; i < payload.size() / 4; ++i)
        values[i] = static_cast<int32_t>(ReadLE(payload.data() + 4 * i));
    return {values, *channels, *count};
}

// Gives a heap copy rather than a pointer to the constant, so that ctL10_ReleaseCBCParm can free
// it like a table read from the file. If the allocation fails lpValues is null, and Present then
// reports the kind as missing.
CBCTABLE BuiltInTable(uint32_t count) {
    auto *values = static_cast<int32_t *>(zrwclGlobalAlloc(0, 4 * count * sizeof(int32_t)));
    if (values == nullptr) return {};
    std::copy_n(kBuiltInValues.begin(), 4 * count, values);
    return {values, 4, count};
}

// A kind's three tables, borrowed.
struct Tables {
    const CBCTABLE *t;  // offset, gain, divisor
};

// A step needs offset, gain and divisor together, so one null table disables the whole kind.
bool Present(const CBCTABLE *t) {
    return t != nullptr && t[0].lpValues != nullptr && t[1].lpValues != nullptr &&
           t[2].lpValues != nullptr;
}

// Values are stored channel by channel with the table's own count as stride: with 17 entries,
// channel 2 entry 8 is value 42. Nothing is checked here, so c and e must lie inside the table.
int32_t Value(const CBCTABLE &t, uint32_t c, uint32_t e) {
    return t.lpValues[std::size_t{c} * t.dwCount + e];
}

using Curve = std::array<uint16_t, kCbcEntries>;

// The step's straight line of colour c at entry e.
void StepCurve(const CBCTABLE *t, uint32_t c, uint32_t e, Curve &curve) {
    // The low 16 bits are taken as signed, in units of 16 around 256: 256 gives 0, 264 gives 128
    // and 240 gives -256.
    const int32_t off = static_cast<int16_t>(Value(t[0], c, e) & 0xFFFF) * 16 - 4096;
    const uint32_t gain = static_cast<uint32_t>(Value(t[1], c, e));
    const uint32_t divisor = static_cast<uint32_t>(Value(t[2], c, e));
    // A zero divisor makes the scale 0, which turns the whole curve to 0 instead of dividing by
    // zero.
    const float scale = divisor == 0 ? 0.0f : float(gain) / float(divisor);
    for (int32_t m = 0; m <= int32_t(kCbcMax); ++m) {
        // With offset 128, gain 128 and divisor 256, m = 1000 gives (1000 + 128) * 0.5 = 564.
        const float v = float(m + off) * scale;
        // The limits are tested before the cast because converting an out-of-range float to
        // uint16_t is undefined.
        curve[m] = v <= 0.0f ? 0 : v >= float(kCbcMax) ? kCbcMax : static_cast<uint16_t>(v);
    }
}

using Working = std::array<uint16_t, 4 * kCbcEntries>;

// new[c][m] = old[c][curve[c][m]].
void ApplyStep(const CBCTABLE *t, uint32_t e, Working &w) {
    // The step bends the index, not the stored output, so a step applied later acts on the input
    // before the earlier ones do. Changing the order of steps can therefore change the result.
    Curve curve;
    for (uint32_t c = 0; c < 4; ++c) {
        StepCurve(t, c, e, curve);
        uint16_t *row = w.data() + c * kCbcEntries;
        // The row is overwritten while curve points back into it, so lookups must read from a
        // copy.
        Curve old;
        std::copy_n(row, kCbcEntries, old.begin());
        for (uint32_t m = 0; m < kCbcEntries; ++m) row[m] = old[curve[m]];
    }
}

// A kind with a missing table leaves all three objects as they were.
void ApplyToAll(const CBCTABLE *t, uint32_t e, std::span<Working, 3> w) {
    if (!Present(t)) return;
    for (Working &object : w) ApplyStep(t, e, object);
}

}  // namespace

// A null name counts as not listed, so toner tuning stays available for it.
bool IsAdditionalOffPrinter(const char *printerName) {
    if (printerName == nullptr) return false;
    for (const char *const *row = IsAdditionalOffProduct; *row != nullptr; ++row)
        if (std::strcmp(*row, printerName) == 0) return true;
    return false;
}

// Returns 1 even for a null block or a failed allocation, so success has to be judged by the table
// pointers. Pointers already in the block are overwritten without being freed.
int32_t ctL10_GetCBCParm(void **work, const char *printerName, CBCPARAM *block) {
    if (block == nullptr) return 1;
    void *image =
        work != nullptr && *work != nullptr ? static_cast<CmiWorkCT10 *>(*work)->lpCMDF : nullptr;
    block->dwVersion = 1;
    for (uint32_t k = 0; k < kCbcKinds; ++k) {
        for (uint32_t p = 0; p < 3; ++p) {
            // Adds the part to the top byte and the kind to the second: kind 6, part 1 (gain)
            // gives 0x0E070000.
            const uint32_t id = 0x0D010000u + p * 0x01000000u + k * 0x10000u;
            CBCTABLE t = ReadCbcTable(image, printerName, id, kCountOfKind[k]);
            // The fallback is chosen per table, so a kind may combine, say, offsets from the file
            // with a built-in gain of 256.
            if (t.lpValues == nullptr) t = BuiltInTable(kCountOfKind[k]);
            block->table[k][p] = t;
        }
    }
    return 1;
}

// Frees the block as well as its tables, so the block itself must come from zrwclGlobalAlloc and
// the caller's pointer is dead afterwards. The tables go first because their pointers live inside
// the block.
int32_t ctL10_ReleaseCBCParm(CBCPARAM *block) {
    if (block == nullptr) return 0;
    for (auto &kind : block->table)
        for (CBCTABLE &t : kind) t.lpValues = static_cast<int32_t *>(zrwclGlobalFree(t.lpValues));
    zrwclGlobalFree(block);
    return 1;
}

// Rates and signals fall back to the built-in values independently, each when its payload is
// absent or not exactly the expected size.
int32_t ctL10_GetTonerTuneParam(void **work, const char *printerName, TONERTUNEBLOCK *block) {
    if (block == nullptr) return 1;
    void *image =
        work != nullptr && *work != nullptr ? static_cast<CmiWorkCT10 *>(*work)->lpCMDF : nullptr;
    block->dwVersion = 1;
    const CtRecord rates = CtRecord::Find(image, printerName, kTuneRateRecord);
    const std::span<uint8_t> r = rates.Payload(20);
    if (r.data() != nullptr && r.size() == sizeof block->rate) {
        // Stored rates are biased by 256: 116 becomes -140 and 256 becomes 0. The unsigned
        // subtraction wraps and the cast restores the sign.
        for (std::size_t i = 0; i < 3 * 17; ++i)
            (&block->rate[0][0])[i] = static_cast<int32_t>(ReadLE(r.data() + 4 * i) - 256);
    } else {
        std::memcpy(block->rate, CBC_TonerTuneRate, sizeof block->rate);
    }
    const CtRecord signals = CtRecord::Find(image, printerName, kTuneSignalRecord);
    const std::span<uint8_t> s = signals.Payload(20);
    if (s.data() != nullptr && s.size() == 3 * kCbcEntries * 4) {
        for (std::size_t i = 0; i < 3 * kCbcEntries; ++i)
            (&block->signal[0][0])[i] = static_cast<uint16_t>(ReadLE(s.data() + 4 * i) & 0xFFFF);
    } else {
        for (std::size_t b = 0; b < 3; ++b)
            std::copy(CBC_TonerTuneSignal[b].begin(), CBC_TonerTuneSignal[b].end(),
                      block->signal[b]);
    }
    return 1;
}

// Returns 1 on success, 0 for a null argument or no record, and -1 for a record that cannot be
// used. The caller's tune values are clamped in place before the lookup, so they may change even
// when 0 or -1 comes back.
int32_t ctL10_GetControlPoint(void **work, const char *printerName, CONTROLPOINTBLOCK *block,
                              int8_t tune[3][4]) {
    if (tune == nullptr || block == nullptr) return 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) tune[r][c] = ClampTune(tune[r][c]);
    void *image =
        work != nullptr && *work != nullptr ? static_cast<CmiWorkCT10 *>(*work)->lpCMDF : nullptr;
    const CtRecord record = CtRecord::Find(image, printerName, kControlPointRecord);
    if (!record.found()) return 0;
    const std::span<uint8_t> payload = record.Payload(12);
    // 17 x 17 x 17 = 4913 nodes, one per combination of three tune steps, each holding a count,
    // ten x values and ten y values.
    constexpr std::size_t kOneByteGrid = 4913 * 21;
    // Bytes per stored value, deduced from the payload size alone; 0 means no width fits.
    std::size_t w = 0;
    if (payload.size() == kOneByteGrid)
        w = 1;
    else if (payload.size() == 2 * kOneByteGrid)
        w = 2;
    else if (payload.size() == 4 * kOneByteGrid)
        w = 4;
    if (w == 0 || payload.data() == nullptr) return -1;
    for (int c = 0; c < 4; ++c) {
        // The first band varies slowest. Tunes of 0, 0, 0 give 2312 + 136 + 8 = 2456, the middle
        // node, and 8, 8, 8 gives the last, 4912.
        const std::size_t node = 289 * (tune[0][c] + 8) + 17 * (tune[1][c] + 8) + (tune[2][c] + 8);
        const uint8_t *at = payload.data() + 21 * node * w;
        const uint8_t n = at[0];
        // Colours before this one have already been written, so after -1 the block may be partly
        // filled.
        if (n < 1 || n > 10) return -1;
        CONTROLPOINT &points = block->colour[c];
        points.count = n;
        for (std::size_t i = 0; i < 10; ++i) {
            // Only the first byte of each value is used, whatever its width; times 16 it spans 0
            // to 4080. All ten slots are copied, but those from count onwards carry no meaning.
            points.x[i] = static_cast<uint16_t>(16 * at[(1 + i) * w]);
            points.y[i] = static_cast<uint16_t>(16 * at[(11 + i) * w]);
        }
    }
    return 1;
}

// Joins each colour's points with straight lines, then smooths the result. The lut must have room
// for 4 * kCbcEntries values, and a colour with no points comes out as all zeros.
int32_t ctL10_MakeCPTonerTuneLut(const CONTROLPOINTBLOCK *block, uint16_t *lut) {
    if (block == nullptr || lut == nullptr) return 0;
    for (int c = 0; c < 4; ++c) {
        const CONTROLPOINT &cp = block->colour[c];
        const int n = std::min<int>(cp.count, 10);
        int32_t s[10] = {};
        // Slopes are in 256ths, truncated: from (0, 0) to (48, 16) the slope is 85, so position 24
        // gives 2040 / 256 = 7. Equal x values get slope 0 to avoid dividing by zero.
        for (int i = 1; i < n; ++i)
            s[i] = cp.x[i] == cp.x[i - 1]
                       ? 0
                       : (int32_t(cp.y[i]) - cp.y[i - 1]) * 256 / (int32_t(cp.x[i]) - cp.x[i - 1]);
        std::array<uint16_t, kCbcEntries> p{};
        // Index of the next point to reach; while it is 0, positions before the first point give
        // 0.
        int k = 0;
        // Once set it stays set for this colour. With two points at x = 160, the second can never
        // be matched, so from 161 on the first one's y is held.
        bool stopped = false;
        uint16_t last = 0;
        for (int32_t l = 0; l <= int32_t(kCbcMax); ++l) {
            if (!stopped && k < n && l == cp.x[k]) {
                p[l] = cp.y[k];
                last = p[l];
                ++k;
            } else if (!stopped && k > 0 && k < n && l < cp.x[k]) {
                const int32_t step = (l - int32_t(cp.x[k - 1])) * s[k];
                // Floor division by 256, also for falling segments.
                const int32_t floor256 = step >= 0 ? step / 256 : -((-step + 255) / 256);
                p[l] = static_cast<uint16_t>(cp.y[k - 1] + floor256);
            } else {
                // Past the last point, or past a point the curve can no longer reach: the last
                // point's output stays.
                if (k > 0 && (k == n || l > cp.x[k])) stopped = true;
                p[l] = stopped ? last : 0;
            }
            // Points read from the file stop at 4080, but a block filled elsewhere may hold larger
            // values.
            if (p[l] > kCbcMax) p[l] = kCbcMax;
        }
        // The 257-wide moving average (narrower at both ends) as differences of running sums.
        std::array<uint32_t, kCbcEntries + 1> sum{};
        // sum[l] is the total of the first l values, so any window costs one subtraction.
        for (uint32_t l = 0; l < kCbcEntries; ++l) sum[l + 1] = sum[l] + p[l];
        uint16_t *out = lut + c * kCbcEntries;
        for (int32_t m = 0; m <= int32_t(kCbcMax); ++m) {
            // The half-width shrinks to fit the row: 0 at either end, which keeps the end values
            // exact, 10 at m = 10 (21 values), and 128 away from the ends.
            const int32_t r = std::min({m, int32_t(kCbcMax) - m, 128});
            out[m] = static_cast<uint16_t>((sum[m + r + 1] - sum[m - r]) / uint32_t(2 * r + 1));
        }
    }
    return 1;
}

// Changes the three objects' tables in place, each four rows of kCbcEntries. The steps run on
// working copies, so a return of 0 leaves the caller's tables untouched.
int32_t ctL10_MakeCBCLut(CALIB4 *calib, int16_t mode, const CBCPARAM *block, uint16_t **tables,
                         CTPARAMOPTION *option, const TONERTUNEBLOCK *tonerTune,
                         const char *printerName, const CONTROLPOINTBLOCK *controlPoints) {
    if (block == nullptr || tables == nullptr) return 0;
    for (int o = 0; o < 3; ++o)
        if (tables[o] == nullptr) return 0;
    const bool listed = IsAdditionalOffPrinter(printerName);
    std::unique_ptr<Working[]> working(new (std::nothrow) Working[3]);
    if (!working) return 0;
    std::span<Working, 3> w(working.get(), 3);
    for (int o = 0; o < 3; ++o) std::copy_n(tables[o], 4 * kCbcEntries, w[o].begin());

    const CBCTABLE *const kinds = &block->table[0][0];
    auto kind = [&](int k) { return kinds + 3 * k; };
    if (calib != nullptr) {
        const int8_t f[4] = {calib->chFvalue_C, calib->chFvalue_M, calib->chFvalue_Y,
                             calib->chFvalue_K};
        // If any colour's value is non-zero, all four rows are replaced, not combined with what
        // the caller passed in. This has to come first, or it would wipe out the other steps.
        if ((f[0] | f[1] | f[2] | f[3]) != 0 && Present(kind(kFValue))) {
            Curve curve;
            for (uint32_t c = 0; c < 4; ++c) {
                // With values 3, 0, 0, 0 the first colour uses entry 11 and the others entry 8.
                StepCurve(kind(kFValue), c, uint32_t(ClampTune(f[c]) + 8), curve);
                for (Working &object : w)
                    std::copy(curve.begin(), curve.end(), object.begin() + c * kCbcEntries);
            }
        }
    }
    if ((mode & 0x20) != 0) {
        const TONERSAVEPARAM *save = option != nullptr ? option->lpTonerSaveParam : nullptr;
        if (save == nullptr) {
            ApplyToAll(kind(kTonerSave), 0, w);
        } else {
            // The unsigned cast turns a negative pattern into 128 or more, which takes the
            // built-in branch.
            const uint8_t pattern = static_cast<uint8_t>(save->chTonerSavePattern);
            if (pattern < 10) {
                // The first rate kind gates all three: if it is incomplete, no object gets a rate
                // step, even where its own tables are present.
                if (Present(kind(kRateText)))
                    for (int o = 0; o < 3; ++o)
                        if (Present(kind(kRateText + o)))
                            ApplyStep(kind(kRateText + o), pattern, w[o]);
            } else {
                // All values being 256, these tables give curve[m] = m and leave the objects
                // unchanged. They borrow constant storage, so they must be neither written to nor
                // freed.
                CBCTABLE builtIn[3];
                for (CBCTABLE &t : builtIn)
                    t = {const_cast<int32_t *>(kBuiltInValues.data()), 4, 17};
                for (Working &object : w) ApplyStep(builtIn, 0, object);
            }
        }
    }
    // These two steps need exact coverages: K at 100 with the other three all 70 or all 60. Any
    // other mix skips both.
    if (calib != nullptr && calib->dwCoverage_K == 100) {
        const uint32_t y = calib->dwCoverage_Y, m = calib->dwCoverage_M, c = calib->dwCoverage_C;
        if (y == 70 && m == 70 && c == 70) ApplyToAll(kind(kSpecial1), 0, w);
        if (y == 60 && m == 60 && c == 60) ApplyToAll(kind(kSpecial2), 0, w);
    }
    if ((mode & 0x100) != 0) ApplyToAll(kind(kBarcode), 0, w);
    if ((mode & 0x200) != 0) ApplyToAll(kind(kWhiteGap), 0, w);

    // Control points take the place of toner tuning, and the printer list is not consulted for
    // them.
    if (controlPoints == nullptr) {
        const TONERTUNEPARAM *tune = option != nullptr ? option->lpTonerTuneParam : nullptr;
        if (!listed && tune != nullptr && tonerTune != nullptr) {
            for (Working &object : w) {
                for (uint32_t c = 0; c < 4; ++c) {
                    int32_t rate[3];
                    for (int r = 0; r < 3; ++r)
                        rate[r] = tonerTune->rate[r][ClampTune(tune->chTonerTune[r][c]) + 8];
                    uint16_t *row = object.data() + c * kCbcEntries;
                    for (uint32_t m = 0; m < kCbcEntries; ++m) {
                        // The table value indexes signal, so it is capped first.
                        const uint16_t v = std::min<uint16_t>(row[m], kCbcMax);
                        // Rates from the data may be large: the sum is taken in 64 bits.
                        const int64_t sum = int64_t{tonerTune->signal[0][v]} * rate[0] +
                                            int64_t{tonerTune->signal[1][v]} * rate[1] +
                                            int64_t{tonerTune->signal[2][v]} * rate[2];
                        // Works on the output value, unlike the curve steps. For v = 719 with
                        // first-band rate 140 and the others 0, the built-in signal 365 gives
                        // 51100 / 100 = 511, so 1230 is stored.
                        row[m] =
                            static_cast<uint16_t>(std::clamp<int64_t>(v + sum / 100, 0, kCbcMax));
                    }
                }
            }
        }
    } else {
        // If this allocation fails the control points are skipped, yet the other steps are still
        // written back and the call returns 1.
        std::unique_ptr<uint16_t[]> lut(new (std::nothrow) uint16_t[4 * kCbcEntries]);
        if (lut && ctL10_MakeCPTonerTuneLut(controlPoints, lut.get())) {
            for (Working &object : w)
                for (uint32_t c = 0; c < 4; ++c)
                    for (uint32_t m = 0; m < kCbcEntries; ++m) {
                        uint16_t &v = object[c * kCbcEntries + m];
                        // The cap keeps the lookup inside the colour's own row.
                        v = lut[c * kCbcEntries + std::min<uint16_t>(v, kCbcMax)];
                    }
        }
    }
    for (int o = 0; o < 3; ++o) std::copy(w[o].begin(), w[o].end(), tables[o]);
    return 1;
}
