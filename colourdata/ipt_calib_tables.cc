// Constant tables and message texts of the patch calibration module. The 256-entry tables are
// made by scripts/gen_calib_tables.py; the small ones are written out here.
#include "colourdata/ipt_calib.h"
#include "colourdata/ipt_calib_t586.h"

// Supplies the constant data of the patch calibration module and its T586 variant: patch levels,
// limits, gain and divisor rows, and message texts. The three-dimensional tables run by colour,
// then patch set, then patch, and the helper macros give both sets of a colour the same numbers.
// The T586 dispatcher passes its tables on as pointers to fixed-size rows, so their shapes must
// agree with the declarations in the headers. The included .inc file adds further tables.
#define ZV_SETS3(a, b, c) \
    {                     \
        {a, b, c}, {      \
            a, b, c       \
        }                 \
    }
// Expands to one colour's [2][4] block with the four values in both sets. A colour whose sets
// should differ has to be written out without the macro.
#define ZV_SETS4(a, b, c, d) \
    {                        \
        {a, b, c, d}, {      \
            a, b, c, d       \
        }                    \
    }

ZV_EXPORT_C const IptWord IPTCalibLevelDataS[4][2][3] = {
    ZV_SETS3(128, 164, 200), ZV_SETS3(128, 164, 200), ZV_SETS3(128, 164, 200),
    ZV_SETS3(128, 164, 200)};
// Each value is 16 times its counterpart in IPTCalibLevelDataS: 128 * 16 = 2048, 164 * 16 = 2624
// and 200 * 16 = 3200. Change the two tables together to keep that ratio.
ZV_EXPORT_C const IptWord IPTCalibSoftLevelDataS[4][2][3] = {
    ZV_SETS3(2048, 2624, 3200), ZV_SETS3(2048, 2624, 3200), ZV_SETS3(2048, 2624, 3200),
    ZV_SETS3(2048, 2624, 3200)};
ZV_EXPORT_C const IptWord IPTCalibHighLightLevelDataS[4][5] = {
    {24, 36, 48, 72, 96}, {24, 36, 48, 72, 96}, {24, 36, 48, 72, 96}, {24, 36, 48, 72, 96}};
ZV_EXPORT_C const IptWord IPTCalibDhalfUpLimit[4][2][4] = {
    ZV_SETS4(24, 32, 32, 32), ZV_SETS4(24, 32, 32, 32), ZV_SETS4(24, 32, 32, 32),
    ZV_SETS4(24, 32, 32, 32)};
// The fourth colour differs from the other three in its last patch alone, 56 against 48.
ZV_EXPORT_C const IptWord IPTCalibDhalfDownLimit[4][2][4] = {
    ZV_SETS4(24, 32, 32, 48), ZV_SETS4(24, 32, 32, 48), ZV_SETS4(24, 32, 32, 48),
    ZV_SETS4(24, 32, 32, 56)};
ZV_EXPORT_C const IptWord IPTCalibVELTRAliteUpLimit[4] = {32, 32, 32, 32};
// One limit per colour, equal to the last patch column of IPTCalibDhalfDownLimit. The numbers are
// written twice, so a change there does not reach this table.
ZV_EXPORT_C const IptWord IPTCalibVELTRAliteDownLimit[4] = {48, 48, 48, 56};
// Gain over divisor is 128 / 128 = 1.0 up to index 9, 138 / 128 = 1.08 at index 10 and 192 / 128 =
// 1.5 at index 16. These are also the first 17 values of CBC_Gain_Default in soft_tor.cc.
ZV_EXPORT_C const IptByte IPTCalibTonerDensityGain[17] = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 138, 144, 152, 160, 176, 184, 192};
ZV_EXPORT_C const IptByte IPTCalibTonerDensityDiv[17] = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
ZV_EXPORT_C const IptWord IPTCalibDhalf_DensMaxMin[4][2] = {{163, 0}, {169, 0}, {172, 0}, {170, 0}};
// Holds the same pairs as IPTCalibDhalf_DensMaxMin but is an object of its own, so an edit to one
// leaves the other as it was.
ZV_EXPORT_C const IptWord IPTCalibVELTRAlite_DensMaxMin[4][2] = {
    {163, 0}, {169, 0}, {172, 0}, {170, 0}};
ZV_EXPORT_C const IptWord IPTCalibSoftDhalfUpLimit[4][2][3] = {
    ZV_SETS3(32, 32, 32), ZV_SETS3(32, 32, 32), ZV_SETS3(32, 32, 32), ZV_SETS3(32, 32, 32)};
// These rows match the last three patches of IPTCalibDhalfDownLimit, including the 56 for the
// fourth colour.
ZV_EXPORT_C const IptWord IPTCalibSoftDhalfDownLimit[4][2][3] = {
    ZV_SETS3(32, 32, 48), ZV_SETS3(32, 32, 48), ZV_SETS3(32, 32, 48), ZV_SETS3(32, 32, 56)};
ZV_EXPORT_C const IptWord IPTCalibVELTRAliteLevelDataS[4] = {54, 54, 54, 54};

// IPTCalibEngineDhalfProc_T586 copies each colour's two sets in one block of eight words, so the
// sets must stay adjacent and four patches long.
ZV_EXPORT_C const IptWord IPTCalibLevelDataS_T586[4][2][4] = {
    ZV_SETS4(48, 96, 144, 176), ZV_SETS4(48, 96, 144, 176), ZV_SETS4(48, 96, 144, 176),
    ZV_SETS4(48, 96, 144, 176)};
ZV_EXPORT_C const IptWord IPTCalibDhalfUpLimit_T586[4][2][4] = {
    ZV_SETS4(25, 25, 25, 25), ZV_SETS4(25, 25, 25, 25), ZV_SETS4(25, 25, 25, 25),
    ZV_SETS4(25, 25, 25, 25)};
// The first patch has a smaller limit, 19, than the 25 that IPTCalibDhalfUpLimit_T586 gives it;
// the other three patches have 25 in both tables.
ZV_EXPORT_C const IptWord IPTCalibDhalfDownLimit_T586[4][2][4] = {
    ZV_SETS4(19, 25, 25, 25), ZV_SETS4(19, 25, 25, 25), ZV_SETS4(19, 25, 25, 25),
    ZV_SETS4(19, 25, 25, 25)};
// The rise begins one index earlier than in IPTCalibTonerDensityGain, with 136 at index 9, and
// ends higher: 200 / 128 = 1.5625 against 1.5.
ZV_EXPORT_C const IptByte IPTCalibTonerDensityGain_T586[17] = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 136, 144, 152, 160, 176, 184, 192, 200};
ZV_EXPORT_C const IptByte IPTCalibTonerDensityDiv_T586[17] = {
    128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
ZV_EXPORT_C const IptWord IPTCalibHighLightLevelDataS_T586[48] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
    25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
ZV_EXPORT_C const IptWord IPTCalibDhalf_DensMaxMin_T586[4][2] = {
    {189, 0}, {170, 0}, {172, 0}, {171, 0}};

#include "colourdata/ipt_calib_tables.inc"

// Six groups of ten and three dashes make 63 characters, which with the NUL exactly fill a 64-byte
// entry. No message may be longer, because C++ rejects a literal that leaves no room for its NUL.
#define ZV_RULER "----+----1----+----2----+----3----+----4----+----5----+----6---"

// Entry 2 is 64 characters as written; its trailing space is dropped so the entry keeps its NUL.
ZV_EXPORT_C const char IPTCalibSubMessageTable[9][64] = {
    ZV_RULER,
    " [ERROR] Soft Calibration Error! --- Interrupted Dhalf --- ",
    " [ERROR] Soft Calibration Error! --- Interrupted VELTRAlite ---",
    " [ERROR] Soft Dhalf Error! --- Interrupted VELTRAlite ---",
    " [ERROR] Engine Dhalf Error! --- Interrupted VELTRAlite --- ",
    " [ERROR] Soft Calibration  Error! Interrupted TonerDensity ",
    " [ERROR] Soft Dhalf Error! --- Interrupted TonerDensity --- ",
    " [ERROR] Engine Dhalf Error! --- Interrupted TonerDensity --- ",
    " [CalibModule] No Message... ",
};

// An entry is identified by its position alone, so inserting or removing a line renumbers those
// after it. One initialiser too many fails to compile, but one too few compiles and leaves a
// zero-filled entry at the end.
ZV_EXPORT_C const char IPTCalibErrorMessageTable[52][64] = {
    ZV_RULER,
    " Calibration Module Error!! ",
    " Calibration Module Normal End ",
    " Calibration Module Aborted ",
    " [CC100] Soft Calibration Error!! ",
    " [CC100] Soft Calibration Normal End ",
    " [CC100] Soft Calibration Aborted ",
    " [DHALF] Sfot Dhalf Error!! ",
    " [DHALF] Sfot Dhalf Normal End ",
    " [DHALF] Sfot Dhalf Aborted ",
    " [DHALF] Emgine Dhalf Error!! ",
    " [DHALF] Engine Dhalf Normal End ",
    " [DHALF] Engine Dhalf Aborted ",
    " [VELTRA] VELTRAlite Error!! ",
    " [VELTRA] VELTRAlite Normal End ",
    " [VELTRA] VELTRAlite Aborted ",
    " [CC100] No Message... ",
    " [DHALF] No Message... ",
    " [VELTRA] No Message... ",
    " [TONER-DENSITY] No Message... ",
    "",
    " [ERROR] Calibration Table Address Invalid ",
    " [ERROR] DhalfBuffer Table Address Invalid ",
    " [ERROR] Soft Calibration Table Address Invalid ",
    " [ERROR] DensAdd Table Address Invalid ",
    " [ERROR] SoothingBuffer Address Invalid ",
    " [ERROR] Soft Sensor Address Invalid ",
    " [ERROR] Engine Sensor Address Invalid ",
    " [ERROR] VELTRAlite Sensor Address Invalid ",
    " [ERROR] Standard Dhalf Density Address Invalid ",
    " [ERROR] Standard Dhalf DensityLevel Address Invalid ",
    " [ERROR] Standard VELTRAlite Address Invalid ",
    "",
    "",
    "",
    "",
    " [ERROR] Soft Sensor Value Invalid. Interrupted Dhalf! ",
    " [ERROR] Engine Sensor Value Invalid. Interrupted Dhalf! ",
    " [ERROR] VELTRA Sensor Value Invalid. Interrupted VELTRA! ",
    "",
    "",
    " [ERROR] This Engine is not supported ",
    " [ERROR] This CaibratinMode is not supported ",
    " [ERROR] SoftCalibration Table scan failed ",
    "",
    "",
    " [DHALF-SP] Make Linear Calibration Table --- Error!!",
    " [DHALF-SP] Make Linear Calibration Table --- OK ",
    " [DHALF-SP] Make Linear Calibration Table --- Aborted",
    " [TONER-DENSITY] Make Toner Density Table --- Error!! ",
    " [TONER-DENSITY] Make Toner Density Table --- OK ",
    " [TONER-DENSITY] Make Toner Density Table --- Abort ",
};
