// The patch calibration module: driver, shared table operations and correction steps.
#include "colourdata/ipt_calib.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "colourdata/ipt_calib_internal.h"

namespace zv::colourdata {

// Draws straight lines through the points into the table. Each line fills the entries from its
// left point up to, but not including, its right point, and the last entry is written separately.
// With points (0, 0) and (1600, 1280), entry 800 becomes 800 * 1280 / 1600 = 640. Entries to the
// right of the last point used are left as they were, so callers finish their point lists at
// kIptTop.
void BuildPointTable(const int32_t *x, const int32_t *y, std::size_t count, IptWord *table,
                     LastEntry last, IptWord targetDmax) {
    // With no points there is nothing to start from, so the table stays untouched.
    if (count == 0) return;
    int32_t a = ClampLevel(x[0]);
    int32_t b = ClampLevel(y[0]);
    bool stopped = false;
    for (std::size_t k = 1; k < count; ++k) {
        const int32_t xn = ClampLevel(x[k]);
        const int32_t yn = ClampLevel(y[k]);
        // A point that does not lie to the right of the current one is dropped and the earlier
        // output stands. This also keeps run above zero for the division below.
        if (xn > a) {
            const int64_t run = xn - a;
            for (int64_t j = 0; j < run; ++j)
                table[a + j] = static_cast<IptWord>(b + (j * (yn - b)) / run);
            a = xn;
            b = yn;
        }
        // Once a point reaches the top, later points could only fall on the same entry, so they
        // are ignored.
        if (xn > kIptTop - 1) {
            stopped = true;
            break;
        }
    }
    // Without a target, the last entry is the full level if the points reached the top, and
    // otherwise the output of the last point used.
    IptWord end = static_cast<IptWord>(b);
    if (last == LastEntry::kTarget)
        end = Level(targetDmax);
    else if (stopped)
        end = kIptTop;
    table[a] = end;
}

// Holds x between y - down and y + up, moving x and never y. With y = 1600 and up = 160, an x of
// 2000 comes back as 1760. The limits must be in the same units as the points.
void LimitPoint(int32_t &x, int32_t y, int32_t up, int32_t down) {
    if (x > y && up < x - y)
        x = y + up;
    else if (x <= y && down < y - x)
        x = y - down;
}

void FillIdentity(IptWord *table) {
    for (std::size_t i = 0; i < kIptEntries; ++i) table[i] = static_cast<IptWord>(i);
}

// Checks that each reading is more than 2 below the next, and repairs in place one that is not.
// The last reading is never changed; it serves as an anchor for the ones before it. Returns 0 when
// the set is usable, repaired or not.
IptResult CheckAndRepairSet(IptWord *reading, const IptWord *level, std::size_t count) {
    int64_t previousLevel = 0;
    int64_t previousReading = 0;
    for (std::size_t k = 0; k + 1 < count; ++k) {
        // A zero reading cannot be repaired, so it rejects the set. Testing k + 1 as well covers
        // the last reading, which the loop never reaches as k.
        if (reading[k] == 0 || reading[k + 1] == 0) return kIptEngineReadingsUnusable;
        // Rising by 3 or more is good enough; this pair then becomes the left support for a later
        // interpolation.
        if (reading[k] + 2 < reading[k + 1]) {
            previousLevel = level[k];
            previousReading = reading[k];
            continue;
        }
        // Levels that fall below the last support leave no sensible line to interpolate on.
        if (level[k] < previousLevel || level[k + 1] < previousLevel)
            return kIptEngineReadingsUnusable;
        // Interpolating needs the next level above the previous one; otherwise the readings up
        // to k are scaled down from the next one, as for a next reading not above the previous.
        if (reading[k + 1] > previousReading && level[k + 1] > previousLevel) {
            // Puts the reading on the line between the last support and the next reading. With
            // levels 16, 64, 128 and readings 20, 90, 91, the middle one becomes 20 + 71 * 48 /
            // 112 = 50.
            const int64_t value = previousReading + (reading[k + 1] - previousReading) *
                                                        (level[k] - previousLevel) /
                                                        (level[k + 1] - previousLevel);
            reading[k] = static_cast<IptWord>(std::clamp<int64_t>(value, 0, 255));
        } else {
            // The next level is the divisor below, so zero has to be turned away first.
            if (level[k + 1] == 0) return kIptEngineReadingsUnusable;
            // Here the earlier support is itself too high, so everything up to k is laid on a line
            // from zero through the next reading. With levels 16, 64, 128 and readings 20, 90, 15,
            // the first two become 1 and 7.
            for (std::size_t j = 0; j <= k; ++j)
                reading[j] = static_cast<IptWord>(
                    std::min<int64_t>(int64_t{level[j]} * reading[k + 1] / level[k + 1], 255));
        }
        // The repaired value, not the measured one, supports the next round.
        previousLevel = level[k];
        previousReading = reading[k];
    }
    return 0;
}

// Turns four readings per colour and set into a smoothed output table: reading to density, density
// to level, limits, lines between points, smoothing. Readings and levels hold set 0 in places 0 to
// 3 and set 1 in 4 to 7. Success is 1 here, not 0. Mind the index order: limits go by colour then
// set, while targets, density tables and output tables go by set then colour.
IptResult BuildEngineTables(IptWord (*readings)[8], const IptWord (*levels)[8],
                            const int32_t *startOutput, const IptWord (*targetDmax)[4],
                            IptTableSet *tables, IptWord *smoothing, const IptWord (*upLimit)[2][4],
                            const IptWord (*downLimit)[2][4], const IptWord (*densTable)[4][256],
                            const IptWord (*densityToLevel)[256]) {
    // Runs before any table is written, so a rejected set leaves the tables as they were. It also
    // clamps and repairs the readings that the loop below uses.
    if (IPTCalibDhalfEngSensorCheck(readings, levels, 4) != 0) return kIptEngineReadingsUnusable;
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t c = 0; c < 4; ++c) {
            IptWord density[4];
            // The conversion to density works in place, so it gets a copy and the caller's
            // readings survive.
            std::memcpy(density, &readings[c][4 * s], sizeof density);
            IPTCalibSensToDens(density, densTable[s][c], 4);
            int32_t x[6], y[6];
            IPTCalibDensToLev(density, &levels[c][4 * s], targetDmax[s][c], densityToLevel[c], x,
                              y);
            // Replaces the zero that IPTCalibDensToLev put at the first point, so it must come
            // after that call.
            y[0] = startOutput[c];
            // The limits compare x with y, so both must be final by now, and the table can only be
            // drawn afterwards.
            IPTCalibSetLevLimit(x, y, upLimit[c][s], downLimit[c][s], 4);
            IPTCalibMakeOutputTemporaryTable(x, y, 6, targetDmax[s][c], tables[s][c]);
            IPTCalibSMLUT(tables[s][c], smoothing);
        }
    }
    return 1;
}

}  // namespace zv::colourdata

using namespace zv::colourdata;

namespace {

// The densities the solid patch is aimed at, per colour.
constexpr IptWord kStandardMax[4] = {163, 169, 172, 170};

// Each step is one bit, so a calibration type can ask for several. The driver fixes the order in
// which they run.
enum Step : unsigned {
    kSoftTable = 1,
    kSoftDhalf = 2,
    kEngineDhalf = 4,
    kVeltra = 8,
    kSoftVeltra = 16,
    kLinear = 32,
};

// Indexed by calibration type. Type 5, for example, runs the soft table step and then the soft
// Dhalf step.
constexpr unsigned kStepsOfType[12] = {
    0,
    kSoftTable,
    kSoftDhalf,
    kEngineDhalf,
    kVeltra,
    kSoftTable | kSoftDhalf,
    kSoftTable | kSoftVeltra,
    kSoftTable | kSoftDhalf | kSoftVeltra,
    kSoftDhalf | kSoftVeltra,
    kEngineDhalf | kVeltra,
    kLinear,
    kSoftVeltra,
};

// Types 16 to 25 are second names for 1 to 10, so 20 gives the steps of 5. Type 11 has no second
// name. Types 12 to 15 and those above 25 give no steps, which the driver does not treat as an
// error.
unsigned StepsOf(IptDword type) {
    if (type >= 16 && type <= 25) type -= 15;
    return type < 12 ? kStepsOfType[type] : 0;
}

// Null for a set other than 0 or 1; the composite functions then return without touching their
// destination.
const IptWord *OuterOf(IptWord set, const IptWord *soft0, const IptWord *soft1) {
    if (set == 0) return soft0;
    if (set == 1) return soft1;
    return nullptr;
}

// Steps 1 to 4 of both VELTRA-lite steps: the tables of both sets from the middle points.
IptResult VeltraTables(const IptWord *veltraSensors, const IptWord *standardVeltra,
                       IptTableSet *tables, IptWord *smoothing, const IptWord *upLimit,
                       const IptWord *downLimit, const IptWord (*veltraDens)[256],
                       const IptWord (*densityToLevel)[256]) {
    // One middle point per colour serves both sets, so the points carry no set index.
    int32_t x[4][3], y[4][3];
    const IptResult result =
        IPTCalibVELTRAliteTableSet(veltraSensors, standardVeltra, veltraDens, densityToLevel, x, y);
    // Leaves before the tables are written when a reading or a standard is missing.
    if (result != 0) return result;
    for (std::size_t c = 0; c < 4; ++c)
        IPTCalibVELTRAliteSetLevLimit(x[c], y[c], upLimit[c], downLimit[c]);
    // Both sets receive the same curve at this stage. They differ only once the caller composes
    // them with the Dhalf tables of each set.
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t c = 0; c < 4; ++c) {
            IPTCalibMakeVELTRAliteTemporaryTable(x[c], y[c], 3, tables[s][c]);
            IPTCalibSMLUT(tables[s][c], smoothing);
        }
    }
    return 0;
}

}  // namespace

// Runs the steps that the type asks for in a fixed order, because later steps use what earlier
// ones leave in the tables, the Dhalf tables and the standards. Type 9, for example, lets the
// engine Dhalf step write the Dhalf tables and VELTRA-lite standards that the VELTRA-lite step
// then reads. Answers 1 on success and 0 at the first failure; output of steps already finished is
// not rolled back. Each step has its own success code, so compare with that code and not with
// zero.
IptBool IPTCalibrationModul(IptWord, IptDword type, IptSensors *softSensors,
                            IptSensors *engineSensors, IptWord *veltraSensors,
                            IptStdTriple *standardDensities, IptStdTriple *standardLevels,
                            IptWord *standardVeltra, IptTableSet *tables, IptTableSet *dhalf,
                            IptTable *soft0, IptTable *soft1, IptDensAddSet *densAdd,
                            IptWord *smoothing, IptByte fValuesValid, IptTableSet *tonerWork,
                            IptByte *fValues, void *, void *, void *, void *, void *) {
    // An unknown type gives no steps, yet the toner density step can still run and the answer can
    // still be 1.
    const unsigned steps = StepsOf(type);
    if ((steps & kSoftTable) != 0 &&
        IPTCalibSetSoftTableProc(softSensors, standardDensities, standardLevels, standardVeltra,
                                 tables, soft0, soft1, dhalf, densAdd, IPTCalibSoftLevelDataS,
                                 IPTCalibDhalf_densTable, IPTCalibDensityToDesityLevelTable,
                                 IPTCalibVELTRAliteDensTable) != kIptSoftTableOk)
        return 0;
    if ((steps & kSoftDhalf) != 0 &&
        IPTCalibSoftDhalfProc(
            engineSensors, standardDensities, standardLevels, standardVeltra, tables, dhalf,
            densAdd, soft0, soft1, smoothing, IPTCalibSoftLevelDataS, IPTCalibDhalf_DensMaxMin,
            IPTCalibSoftDhalfUpLimit, IPTCalibSoftDhalfDownLimit, IPTCalibDhalf_densTable,
            IPTCalibDensityToDesityLevelTable, IPTCalibVELTRAliteDensTable) != kIptSoftDhalfOk)
        return 0;
    if ((steps & kEngineDhalf) != 0 &&
        IPTCalibEngineDhalfProc(
            engineSensors, standardVeltra, tables, dhalf, densAdd, smoothing, IPTCalibLevelDataS,
            IPTCalibHighLightLevelDataS, IPTCalibDhalf_DensMaxMin, IPTCalibDhalfUpLimit,
            IPTCalibDhalfDownLimit, IPTCalibDhalf_densTable, IPTCalibDensityToDesityLevelTable,
            IPTCalibDmaxDensityPredictionTable, IPTCalibVELTRAliteDensTable) != kIptEngineDhalfOk)
        return 0;
    if ((steps & kVeltra) != 0 &&
        IPTCalibVELTRAliteProc(veltraSensors, standardVeltra, tables, dhalf, densAdd, smoothing,
                               IPTCalibVELTRAliteLevelDataS, IPTCalibVELTRAlite_DensMaxMin,
                               IPTCalibVELTRAliteUpLimit, IPTCalibVELTRAliteDownLimit,
                               IPTCalibVELTRAliteDensTable,
                               IPTCalibDensityToDesityLevelTable) != kIptVeltraOk)
        return 0;
    if ((steps & kSoftVeltra) != 0 &&
        IPTCalibSoftVELTRAliteProc(veltraSensors, standardVeltra, tables, dhalf, densAdd, smoothing,
                                   IPTCalibVELTRAliteLevelDataS, IPTCalibVELTRAlite_DensMaxMin,
                                   IPTCalibVELTRAliteUpLimit, IPTCalibVELTRAliteDownLimit,
                                   IPTCalibVELTRAliteDensTable, IPTCalibDensityToDesityLevelTable,
                                   soft0, soft1) != kIptVeltraOk)
        return 0;
    if ((steps & kLinear) != 0) {
        const IptResult result = IPTCalibMakeLinearTableProc(tables, standardVeltra);
        // Linear tables get no additional density, so values left by an earlier calibration are
        // wiped.
        IPTCalibClearDensAddTbale(densAdd);
        if (result != kIptLinearOk) return 0;
    }
    // Comes last because it rescales the input of whatever tables the steps above left behind.
    // Values other than 1 skip it.
    if (fValuesValid == 1 &&
        IPTCalibMakeTonerDensityTableProc(tables, tonerWork, fValues, IPTCalibTonerDensityGain,
                                          IPTCalibTonerDensityDiv) != kIptTonerDensityOk)
        return 0;
    return 1;
}

// ---- shared table operations ----

void IPTCalibCompositeLUT(IptWord *dst, const IptWord *src) {
    // Chains two tables in place: the old content of dst is applied first and src second. With
    // dst[100] = 200, the new dst[100] is src[200]. Level keeps the index inside src.
    for (std::size_t i = 0; i < kIptEntries; ++i) dst[i] = src[Level(dst[i])];
}

// Writes outer(inner(i)), where outer is the soft table of the set. The old content of dst plays
// no part.
void IPTCalibDownLoadComposite2LUT(IptWord set, IptWord *dst, const IptWord *inner,
                                   const IptWord *soft0, const IptWord *soft1) {
    const IptWord *outer = OuterOf(set, soft0, soft1);
    if (outer == nullptr) return;
    for (std::size_t i = 0; i < kIptEntries; ++i) dst[i] = outer[Level(inner[i])];
}

// Writes outer(inner(dst(i))). The old content of dst is the innermost table, so it must be filled
// before the call.
void IPTCalibDownLoadComposite3LUT(IptWord set, IptWord *dst, const IptWord *inner,
                                   const IptWord *soft0, const IptWord *soft1) {
    const IptWord *outer = OuterOf(set, soft0, soft1);
    if (outer == nullptr) return;
    for (std::size_t i = 0; i < kIptEntries; ++i) dst[i] = outer[Level(inner[Level(dst[i])])];
}

// The two-table form in place: dst is applied first, then the soft table of the set.
void IPTCalibDownLoadCompositeLUT(IptWord set, IptWord *dst, const IptWord *soft0,
                                  const IptWord *soft1) {
    const IptWord *outer = OuterOf(set, soft0, soft1);
    if (outer == nullptr) return;
    for (std::size_t i = 0; i < kIptEntries; ++i) dst[i] = outer[Level(dst[i])];
}

// Copies both sets at once, so each pointer must lead to two consecutive IptTableSet.
void IPTCalibTblCopy(const IptTableSet *src, IptTableSet *dst) {
    std::memmove(dst, src, 2 * sizeof(IptTableSet));
}

void IPTCalibTblSetLUT(const IptWord *src, IptWord *dst) {
    std::memmove(dst, src, sizeof(IptTable));
}

void IPTCalibSetNewTable(const IptTableSet *src, IptTableSet *dst1, IptTableSet *dst2) {
    IPTCalibTblCopy(src, dst1);
    IPTCalibTblCopy(src, dst2);
}

// The soft tables come as one block of four colours per set; together they fill both sets of the
// destination.
void IPTCalibSoftTblSet(const IptTable *soft0, const IptTable *soft1, IptTableSet *tables) {
    std::memmove(tables[0], soft0, sizeof(IptTableSet));
    std::memmove(tables[1], soft1, sizeof(IptTableSet));
}

// Cleared means identity here, not zero: a cleared table passes each level through, so composing
// with it changes nothing.
void IPTCalibBufferClear(IptTableSet *tables) {
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t c = 0; c < 4; ++c) FillIdentity(tables[s][c]);
}

// The count is in words, not bytes.
void IPTCalibTableClear(IptWord *p, IptDword count) {
    std::fill(p, p + count, IptWord{0});
}

// Zeroes both sets, so the pointer must lead to two consecutive IptDensAddSet.
void IPTCalibClearDensAddTbale(IptDensAddSet *densAdd) {
    std::memset(densAdd, 0, 2 * sizeof(IptDensAddSet));
}

// Expects the four colours' readings as one contiguous block starting at p.
void IPTCalibSensorClear(IptWord *p) {
    IPTCalibTableClear(p, 4 * kIptReadings);
}

void IPTCalibSetSensorValue(const IptWord *levels, const IptWord *readings, IptWord *levelOut,
                            IptWord *readingOut, IptWord count) {
    std::memmove(levelOut, levels, count * sizeof(IptWord));
    std::memmove(readingOut, readings, count * sizeof(IptWord));
}

// Overwrites the readings with their densities, so a second call on the same array would convert
// densities as if they were readings.
void IPTCalibSensToDens(IptWord *values, const IptWord *densTable, IptWord count) {
    for (std::size_t k = 0; k < count; ++k) values[k] = densTable[Reading(values[k])];
}

IptWord IPTCalibConvertDensityLevel(IptWord density, const IptWord *table) {
    return table[Reading(density)];
}

// The last entry of a table is its output at full input, which is where a lowered maximum shows.
void IPTCalibGetLutCutDmax(IptWord (*cut)[4], const IptTableSet *tables) {
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t c = 0; c < 4; ++c) cut[s][c] = tables[s][c][kIptTop];
}

// The last entry is the target maximum, whatever the last point says, so full input cannot print
// above the target before smoothing.
void IPTCalibMakeOutputTemporaryTable(const int32_t *x, const int32_t *y, IptWord count,
                                      IptWord targetDmax, IptWord *table) {
    BuildPointTable(x, y, count, table, LastEntry::kTarget, targetDmax);
}

// No target here: the curve ends where its last point puts it, or at the full level once a point
// reaches the top.
void IPTCalibMakeSoftOutputTemporaryTable(const int32_t *x, const int32_t *y, IptWord count,
                                          IptWord *table) {
    BuildPointTable(x, y, count, table, LastEntry::kLastPoint, 0);
}

void IPTCalibMakeVELTRAliteTemporaryTable(const int32_t *x, const int32_t *y, IptWord count,
                                          IptWord *table) {
    BuildPointTable(x, y, count, table, LastEntry::kLastPoint, 0);
}

// A 128-term window (127 neighbours and the centre once more) kept as a running sum, so a table
// costs one add and one subtract per entry.
void IPTCalibSMLUT(IptWord *table, IptWord *buffer) {
    // Neighbours on each side of the centre, which gives 127 entries in the window.
    constexpr std::size_t kHalf = 63;
    // Before smoothing, the table is capped and made non-decreasing, so a dip between points is
    // not spread over its neighbours.
    table[0] = Level(table[0]);
    for (std::size_t i = 1; i < kIptEntries; ++i)
        table[i] = std::min<IptWord>(std::max(table[i], table[i - 1]), kIptTop);

    // Results go to the buffer because the window still needs the unsmoothed entries. The buffer
    // must therefore hold kIptEntries words and must not be the table itself.
    buffer[0] = 0;
    // Near both ends the window would reach outside the table, so those entries are copied
    // unsmoothed.
    for (std::size_t i = 1; i < kHalf; ++i) buffer[i] = table[i];
    for (std::size_t i = kIptEntries - kHalf - 1; i < kIptEntries; ++i) buffer[i] = table[i];
    // Starts as the sum of entries 0 to 126, the window centred on entry 63.
    uint32_t window = 0;
    for (std::size_t i = 0; i <= 2 * kHalf; ++i) window += table[i];
    for (std::size_t i = kHalf;; ++i) {
        // Counting the centre twice makes 128 terms, so the mean is a shift by 7. A straight
        // stretch comes out unchanged: around entry i of an identity table the sum is 127 * i + i,
        // and the shift gives i.
        buffer[i] = static_cast<IptWord>((window + table[i]) >> 7);
        // Leaves before the window is moved past the last centre that is averaged.
        if (i == kIptEntries - kHalf - 2) break;
        window += table[i + kHalf + 1];
        window -= table[i - kHalf];
    }

    // An averaged entry can be lower than the copied one next to it, so a running maximum makes
    // the result non-decreasing again.
    IptWord running = buffer[0];
    // Zero input always gives zero output after smoothing, even if the curve was started higher.
    table[0] = 0;
    for (std::size_t i = 1; i < kIptEntries; ++i) {
        running = std::max(running, buffer[i]);
        table[i] = running;
    }
}

// Builds, for the first three colours, a ramp that climbs to the gap between the table's end and
// 4080. A table ending at 3840 gets a ramp up to 240. The fourth colour takes no part in the test
// or in the ramps.
void IPTCalibMakeAdditionalDmaxTable(const IptTableSet *tables, IptDensAddSet *densAdd) {
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t c = 0; c < 3; ++c) {
            // One end below 3072, in either set, switches the addition off for both sets. This is
            // settled in a pass of its own so that no ramp is written before the answer is known.
            if (tables[s][c][kIptTop] < 3072) {
                IPTCalibClearDensAddTbale(densAdd);
                return;
            }
        }
    }
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t c = 0; c < 3; ++c) {
            IptWord *out = densAdd[s][c];
            // A soft table may end above 4080; that end counts as 4080, so the height never wraps.
            const IptWord height = kIptTop - Level(tables[s][c][kIptTop]);
            // A table that already reaches the top needs no addition, but the entries must still
            // be overwritten to remove old values.
            if (height == 0) {
                std::fill(out, out + kIptDensAddEntries, IptWord{0});
                continue;
            }
            const long double step = height / static_cast<long double>(kIptDensAddEntries);
            for (std::size_t i = 1; i <= kIptDensAddEntries; ++i)
                out[i - 1] = static_cast<IptWord>(i * step + 0.5L);
            // Sets the end exactly, so rounding in the steps cannot leave the ramp off the full
            // height.
            out[kIptDensAddEntries - 1] = height;
        }
    }
}

IptResult IPTCalibMakeLinearTableProc(IptTableSet *tables, IptWord *standardVeltra) {
    standardVeltra[0] = 0;
    // Both sets become identity; the Dhalf tables are not touched.
    IPTCalibBufferClear(tables);
    return kIptLinearOk;
}

// Scales the input of each table by gain / div for the colour's chosen value. With a gain of 3 and
// a divisor of 4, input 1600 reads the old table at 1200. The result ends up both in tonerWork and
// in tables.
IptResult IPTCalibMakeTonerDensityTableProc(IptTableSet *tables, IptTableSet *tonerWork,
                                            IptByte *fValues, const IptByte *gain,
                                            const IptByte *div) {
    for (std::size_t c = 0; c < 4; ++c) {
        // A value above 16 falls back to 0, and the change is written to the caller's array.
        if (fValues[c] > 16) fValues[c] = 0;
        const uint32_t g = gain[fValues[c]];
        const uint32_t d = div[fValues[c]];
        for (std::size_t s = 0; s < 2; ++s) {
            IptWord *work = tonerWork[s][c];
            // A zero divisor in a caller's table leaves the colour as it is.
            for (uint32_t i = 0; i < kIptEntries; ++i)
                work[i] = d == 0 ? static_cast<IptWord>(i)
                                 : static_cast<IptWord>(std::min<uint32_t>(i * g / d, kIptTop));
            // Work holds the scaled inputs and the calibration table is applied on top, so the
            // scaling comes first in the chain.
            IPTCalibCompositeLUT(work, tables[s][c]);
        }
    }
    // Done once after the loop, when the work tables of both sets are complete.
    IPTCalibTblCopy(tonerWork, tables);
    return kIptTonerDensityOk;
}

// ---- engine Dhalf step ----

IptResult IPTCalibEngineDhalfProc(IptSensors *engineSensors, IptWord *standardVeltra,
                                  IptTableSet *tables, IptTableSet *dhalf, IptDensAddSet *densAdd,
                                  IptWord *smoothing, const IptWord (*levelData)[2][3],
                                  const IptWord (*highlightLevels)[5], const IptWord (*)[2],
                                  const IptWord (*upLimit)[2][4], const IptWord (*downLimit)[2][4],
                                  const IptWord (*densTable)[4][256],
                                  const IptWord (*densityToLevel)[256],
                                  const IptWord (*dmaxPrediction)[256],
                                  const IptWord (*veltraDens)[256]) {
    IptWord target[2][4];
    // The targets come from the raw sensor readings and become the last entries of the tables, so
    // they are needed before the tables are built.
    IPTCalibMakeTargetDmaxSensorValue(engineSensors, target, densTable, dmaxPrediction);
    IptWord readings[4][8], levels[4][8];
    IPTCalibSetDhalfSensorValue(engineSensors, levelData, highlightLevels, readings, levels);
    const IptResult result = IPTCalibOutputTableSet(readings, levels, target, tables, smoothing,
                                                    upLimit, downLimit, densTable, densityToLevel);
    // The table builder reports success as 1; another value is an error code and is passed on,
    // with the standards and Dhalf tables still unchanged.
    if (result != 1) return result;
    // Stores the readings taken now as the reference with which later VELTRA-lite steps compare
    // theirs.
    IPTCalibStandardVELTRAliteSet(engineSensors, standardVeltra, veltraDens, densityToLevel);
    // The VELTRA-lite steps rebuild the tables from scratch and compose them with this copy, so it
    // must hold the finished engine tables.
    IPTCalibTblCopy(tables, dhalf);
    IPTCalibMakeAdditionalDmaxTable(tables, densAdd);
    return kIptEngineDhalfOk;
}

// Finds the target end for both sets of each colour from reading 0, which feeds the prediction,
// and the last patch of the set: reading 8 for set 0 and 11 for set 1.
void IPTCalibMakeTargetDmaxSensorValue(const IptSensors *engineSensors, IptWord (*targetDmax)[4],
                                       const IptWord (*densTable)[4][256],
                                       const IptWord (*dmaxPrediction)[256]) {
    for (IptWord c = 0; c < 4; ++c) {
        const IptWord predicted = IPTCalibGetEngDmax(c, engineSensors[c][0], dmaxPrediction);
        const IptWord d0 = densTable[0][c][Reading(engineSensors[c][8])];
        const IptWord d1 = densTable[1][c][Reading(engineSensors[c][11])];
        targetDmax[0][c] = IPTCalibTargetDmaxSet(c, predicted, d0);
        targetDmax[1][c] = IPTCalibTargetDmaxSet(c, predicted, d1);
    }
}

// A prediction below the colour's standard is answered as 255, which IPTCalibTargetDmaxSet takes
// as a sign not to lower the maximum. For colour 0, whose standard is 163, a prediction of 150
// gives 255 and one of 180 stays 180.
IptWord IPTCalibGetEngDmax(IptWord colour, IptWord reading, const IptWord (*dmaxPrediction)[256]) {
    colour = std::min<IptWord>(colour, 3);
    const IptWord predicted = dmaxPrediction[colour][Reading(reading)];
    return predicted < kStandardMax[colour] ? 255 : predicted;
}

// The level at which the straight line through (200, D200) and (255, predicted) reaches the
// colour's standard maximum, times 16; 4080 where no such level lies inside 0 .. 255.
IptWord IPTCalibTargetDmaxSet(IptWord colour, IptWord predictedMax, IptWord density200) {
    // The fourth colour is never cut, and 255 marks a prediction that is too low to cut from.
    if (colour >= 3 || predictedMax == 255) return kIptTop;
    const int32_t span = int32_t{predictedMax} - density200;
    // The line must rise; otherwise it has no useful crossing, and a zero span would be a division
    // by zero.
    if (span <= 0) return kIptTop;
    // For colour 0 with a prediction of 180 and a density of 140 at level 200, the level is 200 +
    // 55 * 23 / 40 = 231.6, which rounds to 232 and gives 3712.
    const long double level = 200.0L + 55.0L * (int32_t{kStandardMax[colour]} - density200) / span;
    const long double whole = std::trunc(level);
    if (whole < 0 || whole > 255) return kIptTop;
    const IptWord target = static_cast<IptWord>(static_cast<int32_t>(level + 0.5L) * 16);
    // The target is never cut below 3456, which is level 216. That also keeps the end above the
    // 3072 that IPTCalibMakeAdditionalDmaxTable requires.
    return std::max<IptWord>(target, 3456);
}

// Sorts the raw readings into four per set: one shared highlight patch followed by the three
// patches of the set, each with the level it was printed at.
void IPTCalibSetDhalfSensorValue(const IptSensors *engineSensors, const IptWord (*levelData)[2][3],
                                 const IptWord (*highlightLevels)[5], IptWord (*readings)[8],
                                 IptWord (*levels)[8]) {
    for (std::size_t c = 0; c < 4; ++c) {
        const IptWord *r = engineSensors[c];
        // Takes the first highlight reading above 23, and the fifth when the first four are all
        // too weak. Readings 10, 18, 30 select j = 2, so the level must come from the same j.
        std::size_t j = 0;
        while (j < 4 && r[1 + j] <= 23) ++j;
        const IptWord highlight = Reading(r[1 + j]);
        const IptWord highlightLevel = highlightLevels[c][j];
        for (std::size_t s = 0; s < 2; ++s) {
            readings[c][4 * s] = highlight;
            levels[c][4 * s] = highlightLevel;
            for (std::size_t k = 0; k < 3; ++k) {
                // Set 0 takes readings 6 to 8 and set 1 takes 9 to 11.
                readings[c][4 * s + 1 + k] = Reading(r[6 + 3 * s + k]);
                levels[c][4 * s + 1 + k] = levelData[c][s][k];
            }
        }
    }
}

IptResult IPTCalibOutputTableSet(IptWord (*readings)[8], const IptWord (*levels)[8],
                                 const IptWord (*targetDmax)[4], IptTableSet *tables,
                                 IptWord *smoothing, const IptWord (*upLimit)[2][4],
                                 const IptWord (*downLimit)[2][4],
                                 const IptWord (*densTable)[4][256],
                                 const IptWord (*densityToLevel)[256]) {
    // The engine curves start at zero output for each of the four colours.
    constexpr int32_t kFromZero[4] = {0, 0, 0, 0};
    return BuildEngineTables(readings, levels, kFromZero, targetDmax, tables, smoothing, upLimit,
                             downLimit, densTable, densityToLevel);
}

// Clamps the readings in place, then checks and repairs each set on its own. Stops at the first
// unusable set, so sets before it may already have been changed.
IptResult IPTCalibDhalfEngSensorCheck(IptWord (*readings)[8], const IptWord (*levels)[8],
                                      IptWord count) {
    // A set has four places, so a larger count would run into the next one.
    const std::size_t perSet = std::min<std::size_t>(count, 4);
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t s = 0; s < 2; ++s) {
            for (std::size_t k = 0; k < perSet; ++k)
                readings[c][4 * s + k] = Reading(readings[c][4 * s + k]);
            const IptResult result =
                CheckAndRepairSet(&readings[c][4 * s], &levels[c][4 * s], perSet);
            if (result != 0) return result;
        }
    }
    return 0;
}

// Builds six points: the origin, four patches and the end. Input is the level that the measured
// density stands for, output the level that was printed, so the table answers which level to print
// for a wanted one.
void IPTCalibDensToLev(const IptWord *densities, const IptWord *levels, IptWord targetDmax,
                       const IptWord *densityToLevel, int32_t *x, int32_t *y) {
    x[0] = 0;
    y[0] = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        x[k + 1] = densityToLevel[Reading(densities[k])];
        // Printed levels run from 0 to 255 while the tables use sixteenths, so level 128 becomes
        // 2048.
        y[k + 1] = int32_t{levels[k]} * 16;
    }
    x[5] = kIptTop;
    y[5] = targetDmax;
}

// The offset of one skips the origin, and a count of 4 leaves the end point alone too. The limits
// are given in whole levels and are scaled to the table's sixteenths.
void IPTCalibSetLevLimit(int32_t *x, const int32_t *y, const IptWord *up, const IptWord *down,
                         IptWord count) {
    for (std::size_t k = 0; k < count; ++k)
        LimitPoint(x[k + 1], y[k + 1], int32_t{up[k]} * 16, int32_t{down[k]} * 16);
}

// Fills three groups of four, by colour: the reading, its density, and the level for that density.
void IPTCalibStandardVELTRAliteSet(const IptSensors *sensors, IptWord *standardVeltra,
                                   const IptWord (*veltraDens)[256],
                                   const IptWord (*densityToLevel)[256]) {
    for (std::size_t c = 0; c < 4; ++c) {
        // One missing reading voids the whole reference. The zero densities then make
        // IPTCalibVELTRAliteTableSet answer kIptVeltraMissing. All colours are tested before the
        // first value is stored.
        if (sensors[c][12] == 0) {
            std::fill(standardVeltra, standardVeltra + 12, IptWord{0});
            return;
        }
    }
    for (std::size_t c = 0; c < 4; ++c) {
        const IptWord reading = Reading(sensors[c][12]);
        const IptWord density = veltraDens[c][reading];
        standardVeltra[c] = reading;
        standardVeltra[4 + c] = density;
        // The shift turns sixteenths back into whole levels, the unit IPTCalibVELTRAliteDensToLev
        // expects.
        standardVeltra[8 + c] = densityToLevel[c][Reading(density)] >> 4;
    }
}

// ---- soft table step ----

IptResult IPTCalibSetSoftTableProc(IptSensors *softSensors, IptStdTriple *standardDensities,
                                   IptStdTriple *standardLevels, IptWord *standardVeltra,
                                   IptTableSet *tables, IptTable *soft0, IptTable *soft1,
                                   IptTableSet *dhalf, IptDensAddSet *densAdd,
                                   const IptWord (*softLevelData)[2][3],
                                   const IptWord (*densTable)[4][256],
                                   const IptWord (*densityToLevel)[256],
                                   const IptWord (*veltraDens)[256]) {
    // The soft tables are the output for now, and identity Dhalf tables go with them, so composing
    // the two later gives the soft tables until a Dhalf step corrects them.
    IPTCalibSoftTblSet(soft0, soft1, tables);
    IPTCalibBufferClear(dhalf);
    IPTCalibMakeAdditionalDmaxTable(tables, densAdd);
    // The VELTRA-lite standards are taken only if the Dhalf standards were found. A failed search
    // does not fail the step; it leaves a marker that the soft Dhalf step recognises.
    if (IPTCalibDhalfStandardSet(softSensors, standardDensities, standardLevels, standardVeltra,
                                 soft0, soft1, softLevelData, densTable) == 0)
        IPTCalibStandardVELTRAliteSet(softSensors, standardVeltra, veltraDens, densityToLevel);
    return kIptSoftTableOk;
}

// Records the reference for the soft Dhalf step: the density of each patch, and the table input at
// which the soft table first reaches the patch's level. If a soft table gives half its input, a
// level of 800 is found at entry 1600.
IptResult IPTCalibDhalfStandardSet(const IptSensors *softSensors, IptStdTriple *standardDensities,
                                   IptStdTriple *standardLevels, IptWord *standardVeltra,
                                   const IptTable *soft0, const IptTable *soft1,
                                   const IptWord (*softLevelData)[2][3],
                                   const IptWord (*densTable)[4][256]) {
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t c = 0; c < 4; ++c)
            for (std::size_t k = 0; k < 3; ++k)
                standardDensities[s][c][k] =
                    densTable[s][c][Reading(softSensors[c][6 + 3 * s + k])];
    for (std::size_t c = 0; c < 4; ++c) {
        std::size_t start = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // kIptEntries is no valid index, so it serves as the mark for not found.
            std::size_t found0 = kIptEntries, found1 = kIptEntries;
            // One walk serves both sets and ends when each has its first entry at or above the
            // wanted level.
            for (std::size_t j = start; j < kIptEntries; ++j) {
                if (found0 == kIptEntries && soft0[c][j] >= softLevelData[c][0][k]) found0 = j;
                if (found1 == kIptEntries && soft1[c][j] >= softLevelData[c][1][k]) found1 = j;
                if (found0 != kIptEntries && found1 != kIptEntries) break;
            }
            if (found0 == kIptEntries || found1 == kIptEntries) {
                // A zero first density tells IPTCalibSoftOutputTableSet that there is no
                // reference, even though the other densities are already written.
                standardDensities[0][0][0] = 0;
                standardVeltra[0] = 0;
                return kIptSoftScanFailed;
            }
            standardLevels[0][c][k] = static_cast<IptWord>(found0);
            standardLevels[1][c][k] = static_cast<IptWord>(found1);
            // The next search starts at the lower of the two finds, which is cheaper than starting
            // over. It relies on the levels not falling from one k to the next.
            start = std::min(found0, found1);
        }
    }
    return 0;
}

// ---- soft Dhalf step ----

IptResult IPTCalibSoftDhalfProc(IptSensors *engineSensors, IptStdTriple *standardDensities,
                                IptStdTriple *standardLevels, IptWord *standardVeltra,
                                IptTableSet *tables, IptTableSet *dhalf, IptDensAddSet *,
                                IptTable *soft0, IptTable *soft1, IptWord *smoothing,
                                const IptWord (*)[2][3], const IptWord (*)[2],
                                const IptWord (*)[2][3], const IptWord (*)[2][3],
                                const IptWord (*densTable)[4][256],
                                const IptWord (*densityToLevel)[256],
                                const IptWord (*veltraDens)[256]) {
    IptWord readings[4][6];
    IPTCalibSetDownloadDhalfSensorValue(engineSensors, readings);
    const IptResult result = IPTCalibSoftOutputTableSet(readings, standardDensities, standardLevels,
                                                        dhalf, smoothing, densTable);
    // Two answers are good: 1 means the Dhalf tables were rebuilt, and kIptSoftDhalfOk means there
    // was no reference and they were left alone.
    if (result != 1 && result != kIptSoftDhalfOk) return result;
    // The correction is applied first and the soft table second. It runs in both good cases, so
    // the tables always follow the current Dhalf tables.
    for (IptWord s = 0; s < 2; ++s)
        for (std::size_t c = 0; c < 4; ++c)
            IPTCalibDownLoadComposite2LUT(s, tables[s][c], dhalf[s][c], soft0[c], soft1[c]);
    // Without a Dhalf reference the VELTRA-lite standards are taken from this measurement;
    // otherwise the existing ones are kept.
    if (result == kIptSoftDhalfOk)
        IPTCalibStandardVELTRAliteSet(engineSensors, standardVeltra, veltraDens, densityToLevel);
    return kIptSoftDhalfOk;
}

void IPTCalibSetDownloadDhalfSensorValue(const IptSensors *engineSensors, IptWord (*readings)[6]) {
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t k = 0; k < 6; ++k) readings[c][k] = Reading(engineSensors[c][6 + k]);
}

// Compares each patch with its reference density and turns the difference into a correction curve.
// Answers 1 when curves were made.
IptResult IPTCalibSoftOutputTableSet(const IptWord (*readings)[6],
                                     const IptStdTriple *standardDensities,
                                     const IptStdTriple *standardLevels, IptTableSet *dhalf,
                                     IptWord *smoothing, const IptWord (*densTable)[4][256]) {
    // Unlike the engine step, this one does not repair readings; a set that does not rise rejects
    // the measurement before a table is changed.
    if (IPTCalibDhalfSensorCheck(readings, 3) != 0) return kIptSoftReadingsNotRising;
    if (standardDensities[0][0][0] == 0) return kIptSoftDhalfOk;
    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t c = 0; c < 4; ++c) {
            IptWord difference[3], direction[3];
            for (std::size_t k = 0; k < 3; ++k) {
                const IptWord density = densTable[s][c][Reading(readings[c][3 * s + k])];
                difference[k] =
                    IPTCalibCheckDensityDiff(density, standardDensities[s][c][k], &direction[k]);
            }
            int32_t x[5], y[5];
            IPTCalibDownloadDensToLev(difference, direction, standardLevels[s][c], x, y);
            IPTCalibMakeSoftOutputTemporaryTable(x, y, 5, dhalf[s][c]);
            IPTCalibSMLUT(dhalf[s][c], smoothing);
        }
    }
    return 1;
}

// Each reading must be at least 3 above the one before it in its set: after 50, a 52 is refused
// and a 53 passes. The step between the two sets is not tested.
IptResult IPTCalibDhalfSensorCheck(const IptWord (*readings)[6], IptWord count) {
    const std::size_t perSet = std::min<std::size_t>(count, 3);
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t s = 0; s < 2; ++s)
            for (std::size_t k = 0; k + 1 < perSet; ++k)
                if (!(readings[c][3 * s + k] + 2 < readings[c][3 * s + k + 1]))
                    return kIptSoftReadingsNotRising;
    return 0;
}

// Direction is 1 when the patch is denser than the reference, 0 when it is lighter and 2 when
// equal.
IptWord IPTCalibCheckDensityDiff(IptWord density, IptWord standard, IptWord *direction) {
    IptWord difference = 0;
    if (standard < density) {
        *direction = 1;
        difference = density - standard;
    } else if (density < standard) {
        *direction = 0;
        difference = standard - density;
    } else {
        *direction = 2;
    }
    // Caps the correction at half the reference, so one bad patch cannot bend the curve too far. A
    // density of 100 against 40 gives 20, not 60.
    return std::min<IptWord>(difference, standard >> 1);
}

// Moves the input of each patch and keeps its output. If a patch at level 1600 is 13 too dense,
// the move is 20 levels or 320, and the point is (1920, 1600). As the first patch, it makes input
// 1600 give about 1333 before smoothing, so less is printed.
void IPTCalibDownloadDensToLev(const IptWord *differences, const IptWord *directions,
                               const IptWord *standardLevels, int32_t *x, int32_t *y) {
    x[0] = 0;
    y[0] = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const int32_t level = standardLevels[k];
        const int32_t move = int32_t{IPTCalibMakeRevData(differences[k])} * 16;
        int32_t input = level;
        if (directions[k] == 1) input = level + move;
        if (directions[k] == 0) input = level - move;
        // A large move could pass either end of the table, so the input is held inside it.
        x[k + 1] = ClampLevel(input);
        y[k + 1] = level;
    }
    x[4] = kIptTop;
    y[4] = kIptTop;
}

// 20/13 levels per density step, rounded through single precision as the printer's tables were.
IptWord IPTCalibMakeRevData(IptWord densityDifference) {
    // A difference of 5 gives 7.69, which the line below rounds to 8.
    const float scaled = static_cast<float>(densityDifference * 1.5384615384615383);
    // Differences near the top of the word range would scale past 65535 and wrap without this cap.
    return static_cast<IptWord>(std::min<uint32_t>(static_cast<uint32_t>(scaled + 0.5f), 0xFFFF));
}

// ---- VELTRA-lite steps ----

IptResult IPTCalibVELTRAliteProc(const IptWord *veltraSensors, const IptWord *standardVeltra,
                                 IptTableSet *tables, IptTableSet *dhalf, IptDensAddSet *densAdd,
                                 IptWord *smoothing, const IptWord *, const IptWord (*)[2],
                                 const IptWord *upLimit, const IptWord *downLimit,
                                 const IptWord (*veltraDens)[256],
                                 const IptWord (*densityToLevel)[256]) {
    const IptResult result = VeltraTables(veltraSensors, standardVeltra, tables, smoothing, upLimit,
                                          downLimit, veltraDens, densityToLevel);
    if (result != 0) return result;
    // The fresh curve is applied to the input first and the stored Dhalf table second. The Dhalf
    // tables stay as they are, so repeated runs do not pile corrections on each other.
    for (std::size_t s = 0; s < 2; ++s)
        for (std::size_t c = 0; c < 4; ++c) IPTCalibCompositeLUT(tables[s][c], dhalf[s][c]);
    // Has to follow the composition, since it reads the final ends of the tables.
    IPTCalibMakeAdditionalDmaxTable(tables, densAdd);
    return kIptVeltraOk;
}

IptResult IPTCalibSoftVELTRAliteProc(const IptWord *veltraSensors, const IptWord *standardVeltra,
                                     IptTableSet *tables, IptTableSet *dhalf,
                                     IptDensAddSet *densAdd, IptWord *smoothing, const IptWord *,
                                     const IptWord (*)[2], const IptWord *upLimit,
                                     const IptWord *downLimit, const IptWord (*veltraDens)[256],
                                     const IptWord (*densityToLevel)[256], IptTable *soft0,
                                     IptTable *soft1) {
    const IptResult result = VeltraTables(veltraSensors, standardVeltra, tables, smoothing, upLimit,
                                          downLimit, veltraDens, densityToLevel);
    if (result != 0) return result;
    // Chains three tables: the fresh curve, then the Dhalf table, then the soft table of the set.
    for (IptWord s = 0; s < 2; ++s)
        for (std::size_t c = 0; c < 4; ++c)
            IPTCalibDownLoadComposite3LUT(s, tables[s][c], dhalf[s][c], soft0[c], soft1[c]);
    IPTCalibMakeAdditionalDmaxTable(tables, densAdd);
    return kIptVeltraOk;
}

// Gives each colour a curve of three points from one reading and its stored standard.
IptResult IPTCalibVELTRAliteTableSet(const IptWord *veltraSensors, const IptWord *standardVeltra,
                                     const IptWord (*veltraDens)[256],
                                     const IptWord (*densityToLevel)[256], int32_t (*x)[3],
                                     int32_t (*y)[3]) {
    // All colours are checked before a point is written, because a zero reading or standard
    // density means there is nothing to compare.
    for (std::size_t c = 0; c < 4; ++c)
        if (veltraSensors[c] == 0 || standardVeltra[4 + c] == 0) return kIptVeltraMissing;
    for (std::size_t c = 0; c < 4; ++c) {
        const IptWord density = veltraDens[c][Reading(veltraSensors[c])];
        const IptWord standard = standardVeltra[4 + c];
        // Uses the same direction codes as IPTCalibCheckDensityDiff. Direction comes from the
        // densities, not the levels, since two different densities may share a whole level.
        const IptWord direction = standard < density ? 1 : density < standard ? 0 : 2;
        IPTCalibVELTRAliteDensToLev(density, standardVeltra[8 + c], direction, densityToLevel[c],
                                    x[c], y[c]);
    }
    return 0;
}

// Sets the middle point with the measured level as input and the standard level as output. Where
// it would lie too near an end, it is shifted into the range 72 to 159 and keeps its distance e
// between input and output.
void IPTCalibVELTRAliteDensToLev(IptWord density, IptWord standardLevel, IptWord direction,
                                 const IptWord *densityToLevel, int32_t *x, int32_t *y) {
    const int32_t level = densityToLevel[Reading(density)] >> 4;
    const int32_t standard = standardLevel;
    const int32_t e = standard > level ? standard - level : level - standard;
    int32_t px = level, py = standard;
    if (direction == 1) {
        // With a standard of 170 and a measured level of 180, e is 10 and the point moves to (169,
        // 159), which is stored as (2704, 2544).
        if (level > 159) {
            px = 159 + e;
            py = 159;
        } else if (standard <= 71) {
            px = 72 + e;
            py = 72;
        }
    } else if (direction == 0) {
        // With a standard of 80 and a measured level of 60, e is 20 and the point becomes (52,
        // 72).
        if (level <= 71) {
            px = 72 - e;
            py = 72;
        } else if (standard > 159) {
            px = 159 - e;
            py = 159;
        }
    }
    // A large distance can push the input out of range: a standard of 200 and a level of 60 give
    // 72 - 140 = -68, which becomes 0.
    px = std::clamp(px, 0, 255);
    x[0] = 0;
    y[0] = 0;
    x[1] = px * 16;
    y[1] = py * 16;
    x[2] = kIptTop;
    y[2] = kIptTop;
}

// Limits only the middle point; the origin and the end stay fixed.
void IPTCalibVELTRAliteSetLevLimit(int32_t *x, const int32_t *y, IptWord up, IptWord down) {
    LimitPoint(x[1], y[1], int32_t{up} * 16, int32_t{down} * 16);
}
