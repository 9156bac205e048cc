// Calibration settings and default calibration records per printer family, chosen by the
// driver name and the job's colour mode, halftone, gradation and resolution options.
#ifndef ZV_DIGEST_CALIB_DEFAULTS_H
#define ZV_DIGEST_CALIB_DEFAULTS_H

#include <cstdint>
#include <span>

#include "colour/calib_records.h"
#include "digest/analyzer_context.h"

namespace zv::digest {

// Bytes of one default soft-calibration table: four curves of 1024 16-bit values.
inline constexpr size_t kSoftCalibTableBytes = 4 * 1024 * sizeof(uint16_t);

// Halftone kind and density codes the printer's calibration requests use.
int64_t analyze_common_convertHalftoneTypePPDtoBidi(int64_t halftone);
int64_t analyze_common_convertDensityCharCMMtoBidi(int64_t density);

int analyze_common_get_resolution(const OptionListItem *options, int64_t *horizontal,
                                  int64_t *vertical);
int analyze_common_get_halftone(const OptionListItem *options, int64_t *first, int64_t *second,
                                int64_t *third);

int64_t analyze_GetCalib3Settings(const AnalyzerContext *ctx, const OptionListItem *options,
                                  int64_t *first, int64_t *second, int64_t *third);
int64_t analyze_CreateDefault_Calib3Info(const AnalyzerContext *ctx, const OptionListItem *options,
                                         ZRCalib3 *calib3);
int64_t analyze_GetCalib4Settings(const AnalyzerContext *ctx, const OptionListItem *options,
                                  int32_t *flag, int64_t *horizontal, int64_t *vertical,
                                  int64_t *settings);
int64_t analyze_CreateDefault_Calib4Info(const AnalyzerContext *ctx, const OptionListItem *options,
                                         ZRCalib4 *calib4);

// The two soft-calibration tables of a default calibration object, by name
// ("QUALLEN_Def_Calib", "Vornel_Def_Calib_2bit", ...); empty for an unknown name.
std::span<const uint16_t> DefaultCalibObject(std::string_view name);

}  // namespace zv::digest

#endif  // ZV_DIGEST_CALIB_DEFAULTS_H
