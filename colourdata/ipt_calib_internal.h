// Pieces of the patch calibration module that the T586SA variant shares with it.
#ifndef ZV_COLOURDATA_IPT_CALIB_INTERNAL_H
#define ZV_COLOURDATA_IPT_CALIB_INTERNAL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "colourdata/ipt_calib.h"

namespace zv::colourdata {

// A reading held to 0 .. 255 before it indexes a 256-entry table.
inline IptWord Reading(IptWord value) {
    return std::min<IptWord>(value, 255);
}
// A level held to 0 .. 4080 before it indexes a 4081-entry table.
inline IptWord Level(IptWord value) {
    return std::min<IptWord>(value, kIptTop);
}
inline int32_t ClampLevel(int32_t value) {
    return std::clamp<int32_t>(value, 0, kIptTop);
}

// What the interpolated table ends with at the position its points reach.
enum class LastEntry { kTarget, kLastPoint };

// The interpolated table through count points. Points are held to 0 .. 4080 on both axes, so a
// table is never written outside its 4081 entries.
void BuildPointTable(const int32_t *x, const int32_t *y, std::size_t count, IptWord *table,
                     LastEntry last, IptWord targetDmax);
// Pulls x toward y by at most up (x above y) or down (x at or below y).
void LimitPoint(int32_t &x, int32_t y, int32_t up, int32_t down);
void FillIdentity(IptWord *table);
// The reading check and repair over one set's count readings and levels: 0 or 1021.
IptResult CheckAndRepairSet(IptWord *reading, const IptWord *level, std::size_t count);
// The engine-Dhalf tables of both sets: points from the densities of the eight working readings
// per colour, starting at (0, startOutput[colour]) and ending at (4080, targetDmax), limited,
// interpolated and smoothed. 1, or 1021 from the reading check.
IptResult BuildEngineTables(IptWord (*readings)[8], const IptWord (*levels)[8],
                            const int32_t *startOutput, const IptWord (*targetDmax)[4],
                            IptTableSet *tables, IptWord *smoothing, const IptWord (*upLimit)[2][4],
                            const IptWord (*downLimit)[2][4], const IptWord (*densTable)[4][256],
                            const IptWord (*densityToLevel)[256]);

}  // namespace zv::colourdata

#endif
