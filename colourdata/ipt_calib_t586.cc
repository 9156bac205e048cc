// The T586SA variant of the patch calibration module.
#include "colourdata/ipt_calib_t586.h"

#include <cstring>

#include "colourdata/ipt_calib_internal.h"

using namespace zv::colourdata;

namespace {

// Turns the 20 patch readings per colour into calibration table sets, one step after another, and
// stops at the first step that fails. The dispatcher picks the engine-Dhalf or the linear step by
// type, then may run the toner-density step on the same table sets, so the step order matters. In
// the engine-Dhalf path the readings are split into working values and a highlight start, the
// start becomes the curve's first output, and the shared builder writes the tables. The dhalf copy
// follows only after the builder has succeeded. Several functions simply pass their arguments to
// the main module.
constexpr IptDword kLogMessage = 4;

// The message call only returns a code and leaves the word alone, so the store happens here, after
// the null check.
void StoreLog(IptDword *word) {
    const IptDword value = IPTCalibSetLogMessage_T586(0, word);
    if (word != nullptr) *word = value;
}

}  // namespace

// fValues is read before any step is chosen, so it must point to at least one byte even for a run
// without the toner-density step. A type that matches neither step, with the flag not at 1,
// changes nothing and returns 1.
IptBool IPTCalibrationModul_T586(IptWord, IptDword type, IptSensorsT586 *engineSensors, void *,
                                 void *, IptTableSet *tables, IptTableSet *dhalf,
                                 IptWord *smoothing, IptByte fValuesValid, IptTableSet *tonerWork,
                                 IptByte *fValues, IptDword *, IptDword *message2,
                                 IptDword *message3, IptDword *message4, IptDword *message5) {
    // A first F byte other than 0 forces the flag to 1. Otherwise fValuesValid passes through
    // unchanged, and since the tests below compare with exactly 1, a value of 2 leaves the
    // toner-density step off.
    const IptByte tonerFlag = fValues[0] != 0 ? 1 : fValuesValid;
    if (type == 3 || type == 18) {
        const IptResult result = IPTCalibEngineDhalfProc_T586(
            engineSensors, tables, dhalf, smoothing, IPTCalibLevelDataS_T586,
            IPTCalibHighLightLevelDataS_T586, IPTCalibDhalf_DensMaxMin_T586,
            IPTCalibDhalfUpLimit_T586, IPTCalibDhalfDownLimit_T586, IPTCalibDhalf_densTable_T586,
            IPTCalibDensityToDensityLevelTable_T586);
        StoreLog(message5);
        // message5 already holds its code at this point, on failure as on success. message4 is
        // cleared only if the toner-density step would have followed and is now dropped.
        if (result != kIptEngineDhalfOk) {
            if (tonerFlag == 1) IPTCalibSetSubMessage_T586(0, message4);
            return 0;
        }
    }
    if (type == 10 || type == 25) {
        const IptResult result = IPTCalibMakeLinearTableProc_T586(tables);
        StoreLog(message5);
        if (result != kIptLinearOk) return 0;
    }
    // This step receives the tables as the step above left them, or as the caller passed them when
    // the type matched neither.
    if (tonerFlag == 1) {
        const IptResult result = IPTCalibMakeTonerDensityTableProc_T586(
            tables, tonerWork, fValues, IPTCalibTonerDensityGain_T586,
            IPTCalibTonerDensityDiv_T586);
        StoreLog(message5);
        if (result != kIptTonerDensityOk) {
            IPTCalibSetSubMessage_T586(0, message2);
            IPTCalibSetSubMessage_T586(0, message3);
            return 0;
        }
    }
    return 1;
}

IptResult IPTCalibEngineDhalfProc_T586(IptSensorsT586 *engineSensors, IptTableSet *tables,
                                       IptTableSet *dhalf, IptWord *smoothing,
                                       const IptWord (*levelData)[2][4], const IptWord *,
                                       const IptWord (*)[2], const IptWord (*upLimit)[2][4],
                                       const IptWord (*downLimit)[2][4],
                                       const IptWord (*densTable)[4][256],
                                       const IptWord (*densityToLevel)[256]) {
    IptWord readings[4][8], highlightStart[4], levels[4][8];
    IPTCalibSetDhalfSensorValue_T586(engineSensors, readings, highlightStart);
    // One colour's [2][4] levels lie in memory as eight words, set 0 first, which is the order of
    // the flat row. For the T586 levels a row becomes 48, 96, 144, 176, 48, 96, 144, 176.
    for (std::size_t c = 0; c < 4; ++c) std::memcpy(levels[c], levelData[c], sizeof levels[c]);
    const IptResult result =
        IPTCalibOutputTableSet_T586(readings, levels, highlightStart, tables, smoothing, upLimit,
                                    downLimit, densTable, densityToLevel);
    // The builder's success code is 1, while callers of this step compare with kIptEngineDhalfOk,
    // so it is translated below. A failure code goes out as it came, and dhalf keeps its earlier
    // content.
    if (result != 1) return result;
    IPTCalibTblCopy_T586(tables, dhalf);
    return kIptEngineDhalfOk;
}

void IPTCalibSetDhalfSensorValue_T586(const IptSensorsT586 *engineSensors, IptWord (*readings)[8],
                                      IptWord *highlightStart) {
    for (std::size_t c = 0; c < 4; ++c) {
        highlightStart[c] = 0;
        // Slots 8 to 19 hold the highlight readings, and the break keeps the first hit. With slots
        // 8 to 10 at 0 and slot 11 not, k is 3 and the start is 4.
        for (IptWord k = 0; k < 12; ++k) {
            if (engineSensors[c][8 + k] != 0) {
                highlightStart[c] = k + 1;
                break;
            }
        }
        for (std::size_t k = 0; k < 8; ++k) readings[c][k] = Reading(engineSensors[c][k]);
    }
}

IptResult IPTCalibOutputTableSet_T586(IptWord (*readings)[8], const IptWord (*levels)[8],
                                      const IptWord *highlightStart, IptTableSet *tables,
                                      IptWord *smoothing, const IptWord (*upLimit)[2][4],
                                      const IptWord (*downLimit)[2][4],
                                      const IptWord (*densTable)[4][256],
                                      const IptWord (*densityToLevel)[256]) {
    int32_t start[4];
    IptWord target[2][4];
    for (std::size_t c = 0; c < 4; ++c) {
        // Undoes the k + 1 coding, in which 0 means no highlight reading was found, and spaces the
        // starts 16 apart. A start of 4 gives 48 and 12 gives 176; both 0 and 1 give 0.
        start[c] = highlightStart[c] != 0 ? (int32_t{highlightStart[c]} - 1) * 16 : 0;
        // Both sets aim at the top level, so each curve's end point is (4080, 4080).
        target[0][c] = target[1][c] = kIptTop;
    }
    return BuildEngineTables(readings, levels, start, target, tables, smoothing, upLimit, downLimit,
                             densTable, densityToLevel);
}

void IPTCalibDensToLev_T586(const IptWord *densities, const IptWord *levels, IptWord highlightStart,
                            const IptWord *densityToLevel, int32_t *x, int32_t *y) {
    IPTCalibDensToLev(densities, levels, kIptTop, densityToLevel, x, y);
    // Must follow the shared conversion so that this value of y[0] is the one that stays. The
    // formula is the one in IPTCalibOutputTableSet_T586, so the two have to change together.
    y[0] = highlightStart != 0 ? (int32_t{highlightStart} - 1) * 16 : 0;
}

void IPTCalibMakeOutputTemporaryTable_T586(const int32_t *x, const int32_t *y, IptWord count,
                                           IptWord *table) {
    BuildPointTable(x, y, count, table, LastEntry::kTarget, kIptTop);
}

// Reports success unconditionally, so the dispatcher carries on to the toner-density test after
// it.
IptResult IPTCalibMakeLinearTableProc_T586(IptTableSet *tables) {
    IPTCalibBufferClear(tables);
    return kIptLinearOk;
}

IptDword IPTCalibSetLogMessage_T586(IptDword, IptDword *) {
    return kLogMessage;
}

// The code is ignored and the word is set to 0. The null check lets the dispatcher pass on message
// words that its caller left out.
void IPTCalibSetSubMessage_T586(IptDword, IptDword *word) {
    if (word != nullptr) *word = 0;
}

IptResult IPTCalibDhalfEngSensorCheck_T586(IptWord (*readings)[8], const IptWord (*levels)[8],
                                           IptWord count) {
    return IPTCalibDhalfEngSensorCheck(readings, levels, count);
}

void IPTCalibSetSensorValue_T586(const IptWord *levels, const IptWord *readings, IptWord *levelOut,
                                 IptWord *readingOut, IptWord count) {
    IPTCalibSetSensorValue(levels, readings, levelOut, readingOut, count);
}

void IPTCalibSensToDens_T586(IptWord *values, const IptWord *densTable, IptWord count) {
    IPTCalibSensToDens(values, densTable, count);
}

void IPTCalibSetLevLimit_T586(int32_t *x, const int32_t *y, const IptWord *up, const IptWord *down,
                              IptWord count) {
    IPTCalibSetLevLimit(x, y, up, down, count);
}

void IPTCalibSMLUT_T586(IptWord *table, IptWord *buffer) {
    IPTCalibSMLUT(table, buffer);
}

IptWord IPTCalibConvertDensityLevel_T586(IptWord density, const IptWord *table) {
    return IPTCalibConvertDensityLevel(density, table);
}

void IPTCalibTblCopy_T586(const IptTableSet *src, IptTableSet *dst) {
    IPTCalibTblCopy(src, dst);
}

void IPTCalibCompositeLUT_T586(IptWord *dst, const IptWord *src) {
    IPTCalibCompositeLUT(dst, src);
}

void IPTCalibTblSetLUT_T586(const IptWord *src, IptWord *dst) {
    IPTCalibTblSetLUT(src, dst);
}

// The variant differs from the main module here only in the gain and divisor tables that the
// dispatcher hands in.
IptResult IPTCalibMakeTonerDensityTableProc_T586(IptTableSet *tables, IptTableSet *tonerWork,
                                                 IptByte *fValues, const IptByte *gain,
                                                 const IptByte *div) {
    return IPTCalibMakeTonerDensityTableProc(tables, tonerWork, fValues, gain, div);
}
