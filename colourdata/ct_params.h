// Colour-table parameters of levels 6 to 9: the getters behind CT_LEVEL_6 to CT_LEVEL_9. The
// colour-table engine calls a level's Setup, its parameter getter once, the sub-object count and
// data, then FreeCMDF, and Release at its end. The getters answer from the printer's colour-table
// records in the loaded colour data image; the argument lists are the engine's own (ctparam.h).
#ifndef ZV_COLOURDATA_CT_PARAMS_H
#define ZV_COLOURDATA_CT_PARAMS_H

#include <cstdint>

#include "base/export.h"
#include "colour/CMLIB32/ctparam.h"
#include "colourdata/ct_engines.h"
#include "colourdata/ct_params_slots.h"

ZV_EXPORT_C int32_t CT_GetParameterL6(ZV_CT_GETTER_ARGS_L6);
ZV_EXPORT_C int32_t CT_GetParameterL7(ZV_CT_GETTER_ARGS_L6);
ZV_EXPORT_C int32_t CT_GetParameterL8(ZV_CT_GETTER_ARGS_L6);
ZV_EXPORT_C int32_t CT_GetParameterL9(ZV_CT_GETTER_ARGS_L9);

// The default calibration table identifier of user table number index; 0 without the block, its
// table array, or at or beyond its table count.
ZV_EXPORT_C uint32_t ctL9_GetCalibDataID(USERCALIBINFO *info, int16_t mode, int16_t dither,
                                         uint32_t index);
// Copies a default calibration record whose depths match into table (4 x 2^inputDepth WORDs); a
// record larger than the table is refused.
ZV_EXPORT_C int32_t ctL9_GetDefaultCalibTable(void **work, const char *printerName, int16_t mode,
                                              uint32_t dataID, uint32_t inputDepth,
                                              uint32_t outputDepth, void *table);

// Model rows, ended by a row whose model name is null.
struct CTL6_INFO {
    const char *modelName;
    LPFN_GETCALOUTPUTTBL lpfnGetCalOutputTbl;
};
struct CTL7_INFO {
    const char *modelName;
    LPFN_GETCALOUTPUTTBL lpfnGetCalOutputTbl;
    LPFN_GETCBCPARAMETER lpfnGetCBCParameter;
    LPFN_GETTORLIMIT lpfnGetTORLimit;
};
using CTL8_INFO = CTL6_INFO;
extern "C" {
ZV_EXPORT extern const CTL6_INFO CTL6_InfoTable[7];
ZV_EXPORT extern const CTL7_INFO CTL7_InfoTable[9];
ZV_EXPORT extern const CTL8_INFO CTL8_InfoTable[9];
}

// Dither gammas and grey-to-K LUTs handed out hold at least this many entries (their last value
// repeated), colour LUT copies at least this many bytes (zeros): what the engine's kernels index.
inline constexpr uint32_t kMonoLutBytes = 512;
inline constexpr uint32_t kColourLutBytes = 262144;

#endif
