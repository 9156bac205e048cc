// The calibration reads behind Info_SimplexDuplex_GetCalib4Info and
// Info_SimplexDuplex_GetCalib3InfoAndSize, and the checks every downloaded table passes.
#ifndef ZV_DEVINFO_INFO_CALIB_H
#define ZV_DEVINFO_INFO_CALIB_H

#include <stdint.h>

#include "devinfo/info_session.h"

namespace zv::devinfo {

// The colour engine's two table shapes.
enum class CalibTableKind { User, Soft };

// Input depths of user tables run from 1 to this.
inline constexpr int64_t kUserDepthLimit = 16;
// The longest black-only user table: one curve of 2^16 16-bit values.
inline constexpr int64_t kUserCurveLimit = (int64_t{1} << kUserDepthLimit) * 2;
// Soft-calibration tables: four curves of 1024 or 4081 16-bit values.
inline constexpr int64_t kSoftTableSmall = 4 * 1024 * 2;
inline constexpr int64_t kSoftTableLarge = 4 * 4081 * 2;

// 0 when a table has the length its kind and input depth call for (one curve when black only),
// else -1 with a "DEBUG:" line.
int64_t zValidCalibData(CalibTableKind kind, const void *data, int64_t length, int64_t inputDepth,
                        bool blackOnly);
// Replaces a black-only table of length bytes by a new four-colour block four times as long.
int64_t zConvertCalibDataKToCMYK(void **data, int64_t length);
// Three user tables from the printer, bracketed by the list requests.
int64_t zGetCalib4Info(InfoSessionRec *session, OptionListItem *options, int32_t type,
                       ZRCalib4 *record, uint64_t flags);
// Three user tables from the soft-calibration tables of a three-level record.
int64_t zConvertCalib3ToCalib4Info(InfoSessionRec *session, OptionListItem *options,
                                   const ZRCalib3 *calib3, const int64_t *sizes, ZRCalib4 *record);

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_INFO_CALIB_H
