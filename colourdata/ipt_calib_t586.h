// The patch calibration module's variant for the T586SA engine: 20 readings per colour (four main
// patches per set, twelve highlight readings), only the engine-Dhalf, linear and toner-density
// steps. Functions that work as their namesakes of the main module run the same code.
#ifndef ZV_COLOURDATA_IPT_CALIB_T586_H
#define ZV_COLOURDATA_IPT_CALIB_T586_H

#include "colourdata/ipt_calib.h"

inline constexpr std::size_t kIptReadingsT586 = 20;
using IptSensorsT586 = IptWord[kIptReadingsT586];

// The one work block the T586SA engine function carves its buffers from, in this order.
struct IptCalibWorkT586 {
    IptTableSet tables[2];
    IptTableSet dhalf[2];
    IptTable smoothing;
    uint8_t unusedAreas[2][64];  // handed to the module, never read
    IptTableSet tonerWork[2];
};
static_assert(sizeof(IptCalibWorkT586) == 204178);

extern "C" {
ZV_EXPORT extern const IptWord IPTCalibLevelDataS_T586[4][2][4];
ZV_EXPORT extern const IptWord IPTCalibDhalfUpLimit_T586[4][2][4];
ZV_EXPORT extern const IptWord IPTCalibDhalfDownLimit_T586[4][2][4];
ZV_EXPORT extern const IptWord IPTCalibDhalf_densTable_T586[2][4][256];
ZV_EXPORT extern const IptWord IPTCalibDensityToDensityLevelTable_T586[4][256];
ZV_EXPORT extern const IptByte IPTCalibTonerDensityGain_T586[17];
ZV_EXPORT extern const IptByte IPTCalibTonerDensityDiv_T586[17];
ZV_EXPORT extern const IptWord IPTCalibHighLightLevelDataS_T586[48];
ZV_EXPORT extern const IptWord IPTCalibDhalf_DensMaxMin_T586[4][2];
}

// Types 3 (and 18) run the engine-Dhalf step, 10 (and 25) the linear step, others neither; the
// toner-density step follows when the flag is 1 or the first F value byte is not 0. The message
// words may be null. 1 on success, 0 on failure.
ZV_EXPORT_C IptBool IPTCalibrationModul_T586(
    IptWord unused, IptDword type, IptSensorsT586 *engineSensors, void *, void *,
    IptTableSet *tables, IptTableSet *dhalf, IptWord *smoothing, IptByte fValuesValid,
    IptTableSet *tonerWork, IptByte *fValues, IptDword *message1, IptDword *message2,
    IptDword *message3, IptDword *message4, IptDword *message5);

ZV_EXPORT_C IptResult IPTCalibEngineDhalfProc_T586(
    IptSensorsT586 *engineSensors, IptTableSet *tables, IptTableSet *dhalf, IptWord *smoothing,
    const IptWord (*levelData)[2][4], const IptWord *highlightLevels,
    const IptWord (*densMaxMin)[2], const IptWord (*upLimit)[2][4],
    const IptWord (*downLimit)[2][4], const IptWord (*densTable)[4][256],
    const IptWord (*densityToLevel)[256]);
// The eight working readings of each colour and its highlight start: k + 1 for the first of the
// twelve highlight readings that is not 0, else 0.
ZV_EXPORT_C void IPTCalibSetDhalfSensorValue_T586(const IptSensorsT586 *engineSensors,
                                                  IptWord (*readings)[8], IptWord *highlightStart);
ZV_EXPORT_C IptResult IPTCalibOutputTableSet_T586(
    IptWord (*readings)[8], const IptWord (*levels)[8], const IptWord *highlightStart,
    IptTableSet *tables, IptWord *smoothing, const IptWord (*upLimit)[2][4],
    const IptWord (*downLimit)[2][4], const IptWord (*densTable)[4][256],
    const IptWord (*densityToLevel)[256]);
ZV_EXPORT_C void IPTCalibDensToLev_T586(const IptWord *densities, const IptWord *levels,
                                        IptWord highlightStart, const IptWord *densityToLevel,
                                        int32_t *x, int32_t *y);
ZV_EXPORT_C void IPTCalibMakeOutputTemporaryTable_T586(const int32_t *x, const int32_t *y,
                                                       IptWord count, IptWord *table);
ZV_EXPORT_C IptResult IPTCalibMakeLinearTableProc_T586(IptTableSet *tables);
ZV_EXPORT_C IptDword IPTCalibSetLogMessage_T586(IptDword code, IptDword *word);
ZV_EXPORT_C void IPTCalibSetSubMessage_T586(IptDword code, IptDword *word);

// The same operations as the main module's namesakes.
ZV_EXPORT_C IptResult IPTCalibDhalfEngSensorCheck_T586(IptWord (*readings)[8],
                                                       const IptWord (*levels)[8], IptWord count);
ZV_EXPORT_C void IPTCalibSetSensorValue_T586(const IptWord *levels, const IptWord *readings,
                                             IptWord *levelOut, IptWord *readingOut, IptWord count);
ZV_EXPORT_C void IPTCalibSensToDens_T586(IptWord *values, const IptWord *densTable, IptWord count);
ZV_EXPORT_C void IPTCalibSetLevLimit_T586(int32_t *x, const int32_t *y, const IptWord *up,
                                          const IptWord *down, IptWord count);
ZV_EXPORT_C void IPTCalibSMLUT_T586(IptWord *table, IptWord *buffer);
ZV_EXPORT_C IptWord IPTCalibConvertDensityLevel_T586(IptWord density, const IptWord *table);
ZV_EXPORT_C void IPTCalibTblCopy_T586(const IptTableSet *src, IptTableSet *dst);
ZV_EXPORT_C void IPTCalibCompositeLUT_T586(IptWord *dst, const IptWord *src);
ZV_EXPORT_C void IPTCalibTblSetLUT_T586(const IptWord *src, IptWord *dst);
ZV_EXPORT_C IptResult IPTCalibMakeTonerDensityTableProc_T586(IptTableSet *tables,
                                                             IptTableSet *tonerWork,
                                                             IptByte *fValues, const IptByte *gain,
                                                             const IptByte *div);

#endif
