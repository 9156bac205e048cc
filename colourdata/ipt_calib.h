// The patch calibration module: turns what the printer measured on its calibration patches (Dhalf
// and VELTRA-lite sensor readings, soft calibration tables, F values) into two sets of 12-bit
// calibration tables and their add-Dmax tables. Pure table arithmetic on the caller's buffers;
// nothing is allocated and no state is kept. Every function and constant table is exported.
//
// Readings, F values and soft tables come from the printer: every reading is held to 0 .. 255
// before it indexes a 256-entry table and every level to 0 .. 4080 before it indexes a 4081-entry
// table, so any values give tables and never a read or write outside the buffers.
#ifndef ZV_COLOURDATA_IPT_CALIB_H
#define ZV_COLOURDATA_IPT_CALIB_H

#include <cstddef>
#include <cstdint>

#include "base/export.h"

using IptWord = uint16_t;
using IptByte = uint8_t;
using IptDword = uint32_t;
using IptBool = int32_t;
using IptResult = uint16_t;  // a step's result code

inline constexpr std::size_t kIptEntries = 4081;  // 12-bit index 0 .. 4080
inline constexpr IptWord kIptTop = 4080;
inline constexpr std::size_t kIptDensAddEntries = 1009;
inline constexpr std::size_t kIptReadings = 13;  // readings per colour

using IptTable = IptWord[kIptEntries];
using IptTableSet = IptTable[4];                       // one set: channels Y, M, C, K
using IptDensAddSet = IptWord[3][kIptDensAddEntries];  // one set: Y, M, C
using IptSensors = IptWord[kIptReadings];              // one colour's readings
using IptStdTriple = IptWord[4][3];  // one set of standard Dhalf densities or levels

// Step results.
inline constexpr IptResult kIptSoftTableOk = 11;
inline constexpr IptResult kIptSoftDhalfOk = 21;
inline constexpr IptResult kIptEngineDhalfOk = 31;
inline constexpr IptResult kIptVeltraOk = 41;
inline constexpr IptResult kIptLinearOk = 51;
inline constexpr IptResult kIptTonerDensityOk = 61;
inline constexpr IptResult kIptSoftReadingsNotRising = 1020;
inline constexpr IptResult kIptEngineReadingsUnusable = 1021;
inline constexpr IptResult kIptVeltraMissing = 40;
inline constexpr IptResult kIptSoftScanFailed = 3001;

// The one work block the T521 engine function carves its buffers from, in this order.
struct IptCalibWork {
    IptTableSet tables[2];
    IptTableSet dhalf[2];
    IptTable smoothing;
    IptDensAddSet densAdd[2];
    IptStdTriple standardDensities[2];
    IptStdTriple standardLevels[2];
    IptWord standardVeltra[12];
    IptTableSet tonerWork[2];
};
static_assert(sizeof(IptCalibWork) == 216278);

// Constant tables.
extern "C" {
ZV_EXPORT extern const IptWord IPTCalibLevelDataS[4][2][3];
ZV_EXPORT extern const IptWord IPTCalibSoftLevelDataS[4][2][3];
ZV_EXPORT extern const IptWord IPTCalibHighLightLevelDataS[4][5];
ZV_EXPORT extern const IptWord IPTCalibDhalfUpLimit[4][2][4];
ZV_EXPORT extern const IptWord IPTCalibDhalfDownLimit[4][2][4];
ZV_EXPORT extern const IptWord IPTCalibVELTRAliteUpLimit[4];
ZV_EXPORT extern const IptWord IPTCalibVELTRAliteDownLimit[4];
ZV_EXPORT extern const IptWord IPTCalibDhalf_densTable[2][4][256];
ZV_EXPORT extern const IptWord IPTCalibDensityToDesityLevelTable[4][256];
ZV_EXPORT extern const IptWord IPTCalibVELTRAliteDensTable[4][256];
ZV_EXPORT extern const IptWord IPTCalibDmaxDensityPredictionTable[4][256];
ZV_EXPORT extern const IptByte IPTCalibTonerDensityGain[17];
ZV_EXPORT extern const IptByte IPTCalibTonerDensityDiv[17];
ZV_EXPORT extern const IptWord IPTCalibDhalf_DensMaxMin[4][2];
ZV_EXPORT extern const IptWord IPTCalibVELTRAlite_DensMaxMin[4][2];
ZV_EXPORT extern const IptWord IPTCalibSoftDhalfUpLimit[4][2][3];
ZV_EXPORT extern const IptWord IPTCalibSoftDhalfDownLimit[4][2][3];
ZV_EXPORT extern const IptWord IPTCalibVELTRAliteLevelDataS[4];
// Message texts: 64-byte entries, NUL-terminated and NUL-padded; nothing prints them.
ZV_EXPORT extern const char IPTCalibSubMessageTable[9][64];
ZV_EXPORT extern const char IPTCalibErrorMessageTable[52][64];
}

// The module's entry. Types 1 .. 11 (16 .. 25 act as 1 .. 10) choose the correction steps; other
// types run none. With fValuesValid 1 the toner-density step follows. 1 on success, 0 when a
// step fails (the buffers keep what the steps wrote).
ZV_EXPORT_C IptBool IPTCalibrationModul(IptWord unused, IptDword type, IptSensors *softSensors,
                                        IptSensors *engineSensors, IptWord *veltraSensors,
                                        IptStdTriple *standardDensities,
                                        IptStdTriple *standardLevels, IptWord *standardVeltra,
                                        IptTableSet *tables, IptTableSet *dhalf, IptTable *soft0,
                                        IptTable *soft1, IptDensAddSet *densAdd, IptWord *smoothing,
                                        IptByte fValuesValid, IptTableSet *tonerWork,
                                        IptByte *fValues, void *, void *, void *, void *, void *);

// Shared table operations ("table" is 4081 WORDs; tables and dhalf are two sets of four).
ZV_EXPORT_C void IPTCalibCompositeLUT(IptWord *dst, const IptWord *src);
ZV_EXPORT_C void IPTCalibDownLoadComposite2LUT(IptWord set, IptWord *dst, const IptWord *inner,
                                               const IptWord *soft0, const IptWord *soft1);
ZV_EXPORT_C void IPTCalibDownLoadComposite3LUT(IptWord set, IptWord *dst, const IptWord *inner,
                                               const IptWord *soft0, const IptWord *soft1);
ZV_EXPORT_C void IPTCalibDownLoadCompositeLUT(IptWord set, IptWord *dst, const IptWord *soft0,
                                              const IptWord *soft1);
ZV_EXPORT_C void IPTCalibTblCopy(const IptTableSet *src, IptTableSet *dst);
ZV_EXPORT_C void IPTCalibTblSetLUT(const IptWord *src, IptWord *dst);
ZV_EXPORT_C void IPTCalibSetNewTable(const IptTableSet *src, IptTableSet *dst1, IptTableSet *dst2);
ZV_EXPORT_C void IPTCalibSoftTblSet(const IptTable *soft0, const IptTable *soft1,
                                    IptTableSet *tables);
ZV_EXPORT_C void IPTCalibBufferClear(IptTableSet *tables);
ZV_EXPORT_C void IPTCalibTableClear(IptWord *p, IptDword count);
ZV_EXPORT_C void IPTCalibClearDensAddTbale(IptDensAddSet *densAdd);
ZV_EXPORT_C void IPTCalibSensorClear(IptWord *p);
ZV_EXPORT_C void IPTCalibSetSensorValue(const IptWord *levels, const IptWord *readings,
                                        IptWord *levelOut, IptWord *readingOut, IptWord count);
ZV_EXPORT_C void IPTCalibSensToDens(IptWord *values, const IptWord *densTable, IptWord count);
ZV_EXPORT_C IptWord IPTCalibConvertDensityLevel(IptWord density, const IptWord *table);
ZV_EXPORT_C void IPTCalibGetLutCutDmax(IptWord (*cut)[4], const IptTableSet *tables);

// Interpolated tables through count points (x input, y output; x[0] = 0), into one table.
ZV_EXPORT_C void IPTCalibMakeOutputTemporaryTable(const int32_t *x, const int32_t *y, IptWord count,
                                                  IptWord targetDmax, IptWord *table);
ZV_EXPORT_C void IPTCalibMakeSoftOutputTemporaryTable(const int32_t *x, const int32_t *y,
                                                      IptWord count, IptWord *table);
ZV_EXPORT_C void IPTCalibMakeVELTRAliteTemporaryTable(const int32_t *x, const int32_t *y,
                                                      IptWord count, IptWord *table);
// Smooths a table with a 128-term window; buffer is 4081 WORDs of scratch.
ZV_EXPORT_C void IPTCalibSMLUT(IptWord *table, IptWord *buffer);
ZV_EXPORT_C void IPTCalibMakeAdditionalDmaxTable(const IptTableSet *tables, IptDensAddSet *densAdd);
ZV_EXPORT_C IptResult IPTCalibMakeLinearTableProc(IptTableSet *tables, IptWord *standardVeltra);
ZV_EXPORT_C IptResult IPTCalibMakeTonerDensityTableProc(IptTableSet *tables, IptTableSet *tonerWork,
                                                        IptByte *fValues, const IptByte *gain,
                                                        const IptByte *div);

// Engine Dhalf step and its parts. The working readings and levels are eight per colour: the
// highlight and three main patches of set 0, then of set 1.
ZV_EXPORT_C IptResult IPTCalibEngineDhalfProc(
    IptSensors *engineSensors, IptWord *standardVeltra, IptTableSet *tables, IptTableSet *dhalf,
    IptDensAddSet *densAdd, IptWord *smoothing, const IptWord (*levelData)[2][3],
    const IptWord (*highlightLevels)[5], const IptWord (*densMaxMin)[2],
    const IptWord (*upLimit)[2][4], const IptWord (*downLimit)[2][4],
    const IptWord (*densTable)[4][256], const IptWord (*densityToLevel)[256],
    const IptWord (*dmaxPrediction)[256], const IptWord (*veltraDens)[256]);
ZV_EXPORT_C void IPTCalibMakeTargetDmaxSensorValue(const IptSensors *engineSensors,
                                                   IptWord (*targetDmax)[4],
                                                   const IptWord (*densTable)[4][256],
                                                   const IptWord (*dmaxPrediction)[256]);
// Predicted maximum density of a solid-patch reading; 255 when below the colour's standard.
ZV_EXPORT_C IptWord IPTCalibGetEngDmax(IptWord colour, IptWord reading,
                                       const IptWord (*dmaxPrediction)[256]);
ZV_EXPORT_C IptWord IPTCalibTargetDmaxSet(IptWord colour, IptWord predictedMax, IptWord density200);
ZV_EXPORT_C void IPTCalibSetDhalfSensorValue(const IptSensors *engineSensors,
                                             const IptWord (*levelData)[2][3],
                                             const IptWord (*highlightLevels)[5],
                                             IptWord (*readings)[8], IptWord (*levels)[8]);
ZV_EXPORT_C IptResult IPTCalibOutputTableSet(IptWord (*readings)[8], const IptWord (*levels)[8],
                                             const IptWord (*targetDmax)[4], IptTableSet *tables,
                                             IptWord *smoothing, const IptWord (*upLimit)[2][4],
                                             const IptWord (*downLimit)[2][4],
                                             const IptWord (*densTable)[4][256],
                                             const IptWord (*densityToLevel)[256]);
// Checks and repairs each set's count working readings of every colour; 0 or 1021.
ZV_EXPORT_C IptResult IPTCalibDhalfEngSensorCheck(IptWord (*readings)[8],
                                                  const IptWord (*levels)[8], IptWord count);
// Points of one set and colour: x[0 .. 5], y[0 .. 5].
ZV_EXPORT_C void IPTCalibDensToLev(const IptWord *densities, const IptWord *levels,
                                   IptWord targetDmax, const IptWord *densityToLevel, int32_t *x,
                                   int32_t *y);
// Pulls x[1 .. count] toward y by at most up (x above y) or down (x at or below y).
ZV_EXPORT_C void IPTCalibSetLevLimit(int32_t *x, const int32_t *y, const IptWord *up,
                                     const IptWord *down, IptWord count);
ZV_EXPORT_C void IPTCalibStandardVELTRAliteSet(const IptSensors *sensors, IptWord *standardVeltra,
                                               const IptWord (*veltraDens)[256],
                                               const IptWord (*densityToLevel)[256]);

// Soft table step and its part.
ZV_EXPORT_C IptResult IPTCalibSetSoftTableProc(
    IptSensors *softSensors, IptStdTriple *standardDensities, IptStdTriple *standardLevels,
    IptWord *standardVeltra, IptTableSet *tables, IptTable *soft0, IptTable *soft1,
    IptTableSet *dhalf, IptDensAddSet *densAdd, const IptWord (*softLevelData)[2][3],
    const IptWord (*densTable)[4][256], const IptWord (*densityToLevel)[256],
    const IptWord (*veltraDens)[256]);
ZV_EXPORT_C IptResult IPTCalibDhalfStandardSet(
    const IptSensors *softSensors, IptStdTriple *standardDensities, IptStdTriple *standardLevels,
    IptWord *standardVeltra, const IptTable *soft0, const IptTable *soft1,
    const IptWord (*softLevelData)[2][3], const IptWord (*densTable)[4][256]);

// Soft Dhalf step and its parts; readings are six per colour (three of each set).
ZV_EXPORT_C IptResult IPTCalibSoftDhalfProc(
    IptSensors *engineSensors, IptStdTriple *standardDensities, IptStdTriple *standardLevels,
    IptWord *standardVeltra, IptTableSet *tables, IptTableSet *dhalf, IptDensAddSet *densAdd,
    IptTable *soft0, IptTable *soft1, IptWord *smoothing, const IptWord (*softLevelData)[2][3],
    const IptWord (*densMaxMin)[2], const IptWord (*upLimit)[2][3],
    const IptWord (*downLimit)[2][3], const IptWord (*densTable)[4][256],
    const IptWord (*densityToLevel)[256], const IptWord (*veltraDens)[256]);
ZV_EXPORT_C void IPTCalibSetDownloadDhalfSensorValue(const IptSensors *engineSensors,
                                                     IptWord (*readings)[6]);
ZV_EXPORT_C IptResult IPTCalibSoftOutputTableSet(const IptWord (*readings)[6],
                                                 const IptStdTriple *standardDensities,
                                                 const IptStdTriple *standardLevels,
                                                 IptTableSet *dhalf, IptWord *smoothing,
                                                 const IptWord (*densTable)[4][256]);
// 0 when in every colour and set each reading rises by more than 2 over the one before, else 1020.
ZV_EXPORT_C IptResult IPTCalibDhalfSensorCheck(const IptWord (*readings)[6], IptWord count);
// Direction 1 (D above S), 0 (below) or 2 (equal); the difference, limited to S / 2.
ZV_EXPORT_C IptWord IPTCalibCheckDensityDiff(IptWord density, IptWord standard, IptWord *direction);
ZV_EXPORT_C void IPTCalibDownloadDensToLev(const IptWord *differences, const IptWord *directions,
                                           const IptWord *standardLevels, int32_t *x, int32_t *y);
ZV_EXPORT_C IptWord IPTCalibMakeRevData(IptWord densityDifference);

// VELTRA-lite steps and their parts.
ZV_EXPORT_C IptResult IPTCalibVELTRAliteProc(
    const IptWord *veltraSensors, const IptWord *standardVeltra, IptTableSet *tables,
    IptTableSet *dhalf, IptDensAddSet *densAdd, IptWord *smoothing, const IptWord *levelData,
    const IptWord (*densMaxMin)[2], const IptWord *upLimit, const IptWord *downLimit,
    const IptWord (*veltraDens)[256], const IptWord (*densityToLevel)[256]);
ZV_EXPORT_C IptResult IPTCalibSoftVELTRAliteProc(
    const IptWord *veltraSensors, const IptWord *standardVeltra, IptTableSet *tables,
    IptTableSet *dhalf, IptDensAddSet *densAdd, IptWord *smoothing, const IptWord *levelData,
    const IptWord (*densMaxMin)[2], const IptWord *upLimit, const IptWord *downLimit,
    const IptWord (*veltraDens)[256], const IptWord (*densityToLevel)[256], IptTable *soft0,
    IptTable *soft1);
// Middle points of every colour (16 x, 16 y are the table's middle point); 0 or 40.
ZV_EXPORT_C IptResult IPTCalibVELTRAliteTableSet(const IptWord *veltraSensors,
                                                 const IptWord *standardVeltra,
                                                 const IptWord (*veltraDens)[256],
                                                 const IptWord (*densityToLevel)[256],
                                                 int32_t (*x)[3], int32_t (*y)[3]);
ZV_EXPORT_C void IPTCalibVELTRAliteDensToLev(IptWord density, IptWord standardLevel,
                                             IptWord direction, const IptWord *densityToLevel,
                                             int32_t *x, int32_t *y);
ZV_EXPORT_C void IPTCalibVELTRAliteSetLevLimit(int32_t *x, const int32_t *y, IptWord up,
                                               IptWord down);

#endif
