/*
 * Builds default calibration records and the settings that calibration requests name, choosing
 * both by the printer family found for the driver name. The job's options are reduced to three
 * halftone numbers, which small rule functions turn into kind codes and density types for the
 * caller's outputs or records. The default soft-calibration curves are compile-time constants
 * shared read-only, and a record gets heap copies of them, so it owns its tables. The version-4
 * filler also writes into a user calibration block that the caller must attach beforehand. Entry
 * points that take pointers return -1 when one of them is null.
 */
#include "digest/calib_defaults.h"

#include <strings.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/text.h"
#include "digest/model_data.h"

namespace zv::digest {
namespace {

// The version-3 record is the start of the version-4 record: the service hands either over.
static_assert(offsetof(ZRCalib4, pCalibTable_SoftCalib_1) ==
              offsetof(ZRCalib3, pCalibTable_SoftCalib_1));
// A mismatch stops the build; without these checks, reading a version-4 record through the
// version-3 layout could pick up fields at wrong offsets.
static_assert(offsetof(ZRCalib4, dwCoverage_K) == offsetof(ZRCalib3, dwCoverage_K));
static_assert(offsetof(ZRCalib4, chFvalue_K) == offsetof(ZRCalib3, chFvalue_K));
// The coverage fields are as wide as the platform's long, so the record layout differs between
// systems with 4-byte and 8-byte longs.
static_assert(sizeof(ZRCalib3{}.dwCoverage_Y) == sizeof(long));

constexpr size_t kCurveValues = 1024;
// Counted in 16-bit words, not bytes: 4 * 1024 = 4096 words per table, so an object with two
// tables holds 8192 words.
constexpr size_t kTableWords = 4 * kCurveValues;
using CalibObject = std::array<uint16_t, 2 * kTableWords>;

// A curve rising from 0 to 1023, bent towards a square law by `bend` / 256.
constexpr uint16_t zCurveValue(uint32_t i, uint32_t bend) {
    // With i at most 1023 the square also ends at 1023, so both ends of the curve stay fixed
    // whatever the bend. The division drops the fraction: i = 512 gives 262144 / 1023 = 256.
    const uint32_t square = i * i / (kCurveValues - 1);
    // The weights add up to 256, which makes this a mix of the straight line and the square. For i
    // = 512 and bend 40 it is (512 * 216 + 256 * 40) / 256 = 472, a little below the straight
    // line's 512. A bend above 256 would wrap the unsigned subtraction.
    return static_cast<uint16_t>((i * (256 - bend) + square * bend) / 256);
}

// Two tables of four curves; each curve of each table gets its own bend.
constexpr CalibObject zMakeCalibObject(uint32_t baseBend) {
    CalibObject object{};
    for (uint32_t table = 0; table < 2; ++table) {
        for (uint32_t curve = 0; curve < 4; ++curve) {
            // The remainder keeps the bend below 256, as zCurveValue needs. Base 40 gives bends
            // 40, 48, 56, 64 in table 0 and 64, 72, 80, 88 in table 1; the largest base here, 112,
            // reaches only 160.
            const uint32_t bend = (baseBend + table * 24 + curve * 8) % 256;
            for (uint32_t i = 0; i < kCurveValues; ++i) {
                // Curves lie one after another within a table, and table 1 follows table 0. Value
                // 5 of curve 2 in table 1 is at 4096 + 2048 + 5 = 6149.
                object[table * kTableWords + curve * kCurveValues + i] = zCurveValue(i, bend);
            }
        }
    }
    return object;
}

// Evaluated at compile time, so nothing has to be initialised before first use, and the data stays
// constant for the whole run.
constexpr CalibObject QUALLEN_Def_Calib = zMakeCalibObject(40);
constexpr CalibObject Vornel_Def_Calib_2bit = zMakeCalibObject(64);
constexpr CalibObject Vornel_Def_Calib_4bit = zMakeCalibObject(96);
constexpr CalibObject BrellinOskave_Def_Calib_2bit = zMakeCalibObject(72);
constexpr CalibObject BrellinOskave_Def_Calib_4bit = zMakeCalibObject(112);
// Ties the object to the byte count in the header, which zCopySoftCalibTable uses both to allocate
// and to copy. If the curve size changed in one place only, that copy would cover the wrong range.
static_assert(sizeof(CalibObject) == 2 * kSoftCalibTableBytes);

// A row either carries a fixed halftone number for all three objects, with both pattern names
// null, or names the options that hold one digit per object. In the second case the number is
// unused.
struct HalftoneRow {
    const char *name;
    const char *colourPattern;
    const char *monoPattern;
    int64_t halftone;
};
// Searched from the top by prefix, ignoring case, so the first matching row wins. A new name that
// begins with an existing one must go above it, or the shorter name would catch it.
constexpr std::array<HalftoneRow, 15> kHalftoneTypeTable = {{
    {"None", nullptr, nullptr, 0},
    {"resolution", nullptr, nullptr, 2},
    {"highresolution", nullptr, nullptr, 3},
    {"gradation", nullptr, nullptr, 1},
    {"colortone", nullptr, nullptr, 4},
    {"errdiffusion", nullptr, nullptr, 5},
    {"pattern1", "ZVCHTPattern1", "ZVHTPattern1", 0},
    {"pattern2", "ZVCHTPattern2", "ZVHTPattern2", 0},
    {"pattern3", "ZVCHTPattern3", "ZVHTPattern3", 0},
    {"pattern4", "ZVCHTPattern4", "ZVHTPattern4", 0},
    {"pattern5", "ZVCHTPattern5", "ZVHTPattern5", 0},
    {"pattern6", "ZVCHTPattern6", "ZVHTPattern6", 0},
    {"pattern7", "ZVCHTPattern7", "ZVHTPattern7", 0},
    {"pattern8", "ZVCHTPattern8", "ZVHTPattern8", 0},
    {"pattern9", "ZVCHTPattern9", "ZVHTPattern9", 0},
}};

// The value is compared whole, ignoring case, so the short "600" row does not catch "600x600dpi"
// and the order of rows does not matter.
struct ResolutionRow {
    const char *value;
    int64_t horizontal;
    int64_t vertical;
};
constexpr std::array<ResolutionRow, 5> kResolutionTable = {{
    {"600x600dpi", 600, 600},
    {"1200x600dpi", 1200, 600},
    {"1200x1200dpi", 1200, 1200},
    {"600", 600, 600},
    {"1200", 1200, 1200},
}};

constexpr int64_t kKind10000 = 0x10000;
constexpr int64_t kKind80000 = 0x80000;

// The three halftone numbers of the job, object 0 first.
std::array<int64_t, 3> zHalftones(const OptionListItem *options) {
    // The zeros matter when the options are null: the call below then returns without writing, and
    // its result is not looked at.
    std::array<int64_t, 3> h{};
    analyze_common_get_halftone(options, &h[0], &h[1], &h[2]);
    return h;
}

// Density type 1 for halftones 2 and 3, 2 for 4, else 0.
int64_t zConvertHalftoneToDensityType(int64_t h) {
    // Differs from zCommonDensityType only for halftone 3, which gives 1 here and 0 there.
    if (h == 2 || h == 3) return 1;
    if (h == 4) return 2;
    return 0;
}

// Calibration kind of a halftone for the families that name kinds directly.
int64_t zConvertHalftoneToCalibKind(int64_t h) {
    // Not interchangeable with analyze_common_convertHalftoneTypePPDtoBidi: halftone 1 becomes
    // 0x80000 here but 0x40000 there, and halftones 3 to 5 have no kind of their own here.
    if (h == 1) return kKind80000;
    if (h == 2) return kKind10000;
    return 0;
}

// A new heap table holding one half of a default calibration object; null when memory ran out.
void *zCopySoftCalibTable(const CalibObject &object, size_t half) {
    // The memory comes from malloc, so whoever disposes of the record must release the table with
    // free.
    void *table = malloc(kSoftCalibTableBytes);
    if (table) {
        // The offset counts words while the length counts bytes. Half 1 starts at word 4096, and
        // 8192 bytes from there reach exactly the end of the object; a half above 1 would read
        // past it.
        memcpy(table, object.data() + half * kTableWords, kSoftCalibTableBytes);
    }
    return table;
}

// Clears the twelve reading and curve pointers of a version-2 record.
void zClearReadings(ZRCalib3 *c) {
    // Only overwrites the pointers; whatever they referred to is not released here.
    c->pDhalf_Y_Current = c->pDhalf_M_Current = c->pDhalf_C_Current = c->pDhalf_K_Current = nullptr;
    c->pVELTRAlite_Y = c->pVELTRAlite_M = c->pVELTRAlite_C = c->pVELTRAlite_K = nullptr;
    c->pDhalf_Y_SoftCalib = c->pDhalf_M_SoftCalib = nullptr;
    c->pDhalf_C_SoftCalib = c->pDhalf_K_SoftCalib = nullptr;
}

// Fills both soft-calibration tables from a default object; -1 when memory runs out.
int64_t zSetSoftCalib(ZRCalib3 *c, const CalibObject &object) {
    c->pCalibTable_SoftCalib_0 = zCopySoftCalibTable(object, 0);
    if (!c->pCalibTable_SoftCalib_0) {
        return -1;
    }
    c->pCalibTable_SoftCalib_1 = zCopySoftCalibTable(object, 1);
    // The result depends on both copies: 0 means the record holds two full tables.
    return c->pCalibTable_SoftCalib_1 ? 0 : -1;
}

// Families without default tables: every table pointer cleared.
int64_t analyze_CreateDefault_Calib3InfoCommon(ZRCalib3 *c) {
    zClearReadings(c);
    c->pCalibTable_SoftCalib_0 = c->pCalibTable_SoftCalib_1 = nullptr;
    return 0;
}

// The QUALLEN family: its one pair of default soft-calibration tables.
int64_t analyze_CreateDefault_Calib3InfoQUALLEN(ZRCalib3 *c) {
    zClearReadings(c);
    return zSetSoftCalib(c, QUALLEN_Def_Calib);
}

// The families whose default tables depend on the job's gradation.
int64_t zCreateDefaultCalib3ByGradation(const OptionListItem *options, ZRCalib3 *c,
                                        const CalibObject &twoBit, const CalibObject &fourBit) {
    // Clearing first lets the "Normal" path below return straight away with both table pointers
    // null, meaning no soft calibration.
    analyze_CreateDefault_Calib3InfoCommon(c);
    const auto gradation = OptionValue(options, "ZVGradation");
    // The prefix test is case-sensitive, and text after the prefix is ignored. "High2" selects the
    // four-bit object, while "High1", a missing option and an unknown value all end with the
    // two-bit one.
    if (gradation && gradation->starts_with("High2")) {
        return zSetSoftCalib(c, fourBit);
    }
    if (gradation && gradation->starts_with("High1")) {
        return zSetSoftCalib(c, twoBit);
    }
    if (gradation && gradation->starts_with("Normal")) {
        return 0;
    }
    return zSetSoftCalib(c, twoBit);
}

// The fields every default version-3 record gets; -1 without a user calibration block.
int64_t zCreateDefaultCalib4(ZRCalib4 *c, uint32_t inputDepth,
                             const std::array<uint32_t, 3> &densityTypes) {
    // Tested before anything is written, so a record without its block comes back unchanged.
    if (!c->pUserCalibInfo || !c->pUserCalibInfo->lpUserCalibTable) {
        return -1;
    }
    c->dwCoverage_Y = c->dwCoverage_M = c->dwCoverage_C = c->dwCoverage_K = 100;
    c->chFvalue_Y = c->chFvalue_M = c->chFvalue_C = c->chFvalue_K = 0;
    c->pDhalf_Y_Current = c->pDhalf_M_Current = c->pDhalf_C_Current = c->pDhalf_K_Current = nullptr;
    c->pVELTRAlite_Y = c->pVELTRAlite_M = c->pVELTRAlite_C = c->pVELTRAlite_K = nullptr;
    c->pDhalf_Y_SoftCalib = c->pDhalf_M_SoftCalib = nullptr;
    c->pDhalf_C_SoftCalib = c->pDhalf_K_SoftCalib = nullptr;
    c->pCalibTable_SoftCalib_0 = c->pCalibTable_SoftCalib_1 = nullptr;
    // The block and its table array belong to the caller, and the array must have room for at
    // least three entries because the loop below fills that many.
    USERCALIBINFO *info = c->pUserCalibInfo;
    info->dwCalibrationTableNum = 3;
    info->dwInputCalibrationDepth = inputDepth;
    info->dwOutputCalibrationDepth = 8;
    for (uint32_t k = 0; k < 3; ++k) {
        USERCALIBTBL &table = info->lpUserCalibTable[k];
        table.dwTargetDensityType = densityTypes[k];
        // The object ID equals the index, which keeps the entries in the same order as the
        // halftone numbers that gave the density types.
        table.dwObjectID = k;
        table.dwMediaType = 0;
        table.lpCalibrationTable = nullptr;
    }
    return 0;
}

// Density types per object by a rule over the halftone numbers.
template <typename Rule>
std::array<uint32_t, 3> zDensityTypes(const OptionListItem *options, Rule rule) {
    // The options are read once and the rule is applied to each number. Halftones 2, 4, 0 give
    // density types 1, 2, 0 under zCommonDensityType.
    const auto h = zHalftones(options);
    return {static_cast<uint32_t>(rule(h[0])), static_cast<uint32_t>(rule(h[1])),
            static_cast<uint32_t>(rule(h[2]))};
}

// Density type of the families without their own rule: 1 for halftone 2, 2 for 4.
int64_t zCommonDensityType(int64_t h) {
    if (h == 2) return 1;
    if (h == 4) return 2;
    return 0;
}

// Calib3 settings of the QLM family: from the colour mode and its halftone option.
void analyze_GetCalibSettingsQLM(const OptionListItem *options, int64_t *first, int64_t *second,
                                 int64_t *third) {
    *first = kKind10000;
    *second = kKind80000;
    *third = kKind10000;
    // The three outputs are already set, so a job without a colour mode keeps 0x10000, 0x80000,
    // 0x10000.
    const auto mode = OptionValue(options, "ZVColorMode");
    if (!mode) {
        return;
    }
    const auto halftone =
        OptionValue(options, mode->starts_with("mono") ? "ZVHalftone" : "ZVColorHalftone");
    // Only the first number reacts to the halftone option: a gradation job yields 0x80000,
    // 0x80000, 0x10000.
    if (halftone && halftone->starts_with("gradation")) {
        *first = kKind80000;
    }
}

// Calib3 settings of the families that follow the job's gradation.
void analyze_GetCalibSettingsByGradation(const OptionListItem *options, int64_t *first,
                                         int64_t *second, int64_t *third) {
    // A missing or unrecognised gradation counts as not normal and gets 0, 0x80000, 0x10000.
    const auto gradation = OptionValue(options, "ZVGradation");
    if (gradation && gradation->starts_with("Normal")) {
        *first = *second = *third = 0;
        return;
    }
    *first = 0;
    *second = kKind80000;
    *third = kKind10000;
}

// Fills the three {kind, mode, density} triples of the Calib4 settings.
template <typename Kind, typename Density>
void zFillSettings(const OptionListItem *options, int64_t *settings, int64_t mode, Kind kind,
                   Density density) {
    // The caller's array must hold nine numbers, three per object. Under the Takevro rules,
    // halftone 2 gives kind 0x10000, mode 3 and density 3, since its density type 1 converts to
    // code 3.
    const auto h = zHalftones(options);
    for (size_t k = 0; k < 3; ++k) {
        settings[3 * k] = kind(h[k]);
        settings[3 * k + 1] = mode;
        settings[3 * k + 2] = density(h[k]);
    }
}

}  // namespace

// Halftone kind code of a PPD halftone number.
int64_t analyze_common_convertHalftoneTypePPDtoBidi(int64_t halftone) {
    // Halftone 0 and anything above 5 give 0. That matters for pattern jobs, whose digits can go
    // up to 9.
    switch (halftone) {
        case 1: return 0x40000;
        case 2: return 0x10000;
        case 3: return 0x20000;
        case 4: return 0x80000;
        case 5: return 0x100000;
        default: return 0;
    }
}

// Density character code of a colour-engine density type.
int64_t analyze_common_convertDensityCharCMMtoBidi(int64_t density) {
    // Type 0 has a code of its own, 2, so a result of 0 marks a type outside 0 to 2.
    switch (density) {
        case 0: return 2;
        case 1: return 3;
        case 2: return 1;
        default: return 0;
    }
}

// The job's resolution, 600 by 600 unless "Resolution" names a known one.
int analyze_common_get_resolution(const OptionListItem *options, int64_t *horizontal,
                                  int64_t *vertical) {
    if (!options || !horizontal || !vertical) {
        return -1;
    }
    *horizontal = 600;
    *vertical = 600;
    // The defaults are stored before the lookup, so a missing or unknown value still returns 0
    // with 600 by 600 in place.
    const auto value = OptionValue(options, "Resolution");
    if (!value) {
        return 0;
    }
    for (const ResolutionRow &row : kResolutionTable) {
        if (strcasecmp(value->c_str(), row.value) == 0) {
            *horizontal = row.horizontal;
            *vertical = row.vertical;
            break;
        }
    }
    return 0;
}

// The job's three halftone numbers (text, graphics, image objects).
int analyze_common_get_halftone(const OptionListItem *options, int64_t *first, int64_t *second,
                                int64_t *third) {
    if (!options || !first || !second || !third) {
        return -1;
    }
    *first = *second = *third = 0;
    const auto mode = OptionValue(options, "ZVColorMode");
    // A job without a colour mode counts as monochrome and is looked up under "ZVHalftone".
    const bool colour = mode && !base::StartsWithNoCase(*mode, "mono");
    const auto halftone = OptionValue(options, colour ? "ZVColorHalftone" : "ZVHalftone");
    if (!halftone) {
        return 0;
    }
    for (const HalftoneRow &row : kHalftoneTypeTable) {
        if (!base::StartsWithNoCase(*halftone, row.name)) {
            continue;
        }
        // No pattern option for this row, so its one number serves all three objects.
        if (!row.colourPattern) {
            *first = *second = *third = row.halftone;
            return 0;
        }
        // The pattern is read from the end: "421" gives 1 for the first object, 2 for the second
        // and 4 for the third. Characters after the third are ignored.
        const auto pattern = OptionValue(options, colour ? row.colourPattern : row.monoPattern);
        // A pattern needs three digits; anything shorter or else counts as no pattern.
        if (!pattern || pattern->size() < 3) {
            return 0;
        }
        // All three characters are checked before any output is written, so a bad pattern leaves
        // three zeros and not a mix.
        for (size_t i = 0; i < 3; ++i) {
            if ((*pattern)[i] < '0' || (*pattern)[i] > '9') {
                return 0;
            }
        }
        *first = (*pattern)[2] - '0';
        *second = (*pattern)[1] - '0';
        *third = (*pattern)[0] - '0';
        return 0;
    }
    return 0;
}

// The three halftone kinds a Calib3 request names for the context's printer family.
int64_t analyze_GetCalib3Settings(const AnalyzerContext *ctx, const OptionListItem *options,
                                  int64_t *first, int64_t *second, int64_t *third) {
    if (!ctx || !options || !first || !second || !third) {
        return -1;
    }
    const auto set = FindModelRow(Models().calib3Settings, ctx->driverName);
    // A driver without a row is not an error here, and the outputs keep what the caller put in
    // them. Callers should set them beforehand.
    if (!set) {
        return 0;
    }
    switch (*set) {
        case Calib3SettingsSet::Qlm:
            analyze_GetCalibSettingsQLM(options, first, second, third);
            break;
        case Calib3SettingsSet::Quallen:
            *first = 0;
            *second = kKind10000;
            *third = kKind80000;
            break;
        case Calib3SettingsSet::Vornel:
        case Calib3SettingsSet::BrellinOskave:
            analyze_GetCalibSettingsByGradation(options, first, second, third);
            break;
    }
    return 0;
}

// Fills a Calib3 record with the family's defaults.
int64_t analyze_CreateDefault_Calib3Info(const AnalyzerContext *ctx, const OptionListItem *options,
                                         ZRCalib3 *calib3) {
    if (!ctx || !options || !calib3) {
        return -1;
    }
    const auto set = FindModelRow(Models().defaultCalib3, ctx->driverName);
    // Unlike a settings request, a driver without a row still gets a usable result: a record with
    // its pointers cleared.
    if (!set) {
        return analyze_CreateDefault_Calib3InfoCommon(calib3);
    }
    switch (*set) {
        case DefaultCalib3Set::Quallen: return analyze_CreateDefault_Calib3InfoQUALLEN(calib3);
        case DefaultCalib3Set::Vornel:
            return zCreateDefaultCalib3ByGradation(options, calib3, Vornel_Def_Calib_2bit,
                                                   Vornel_Def_Calib_4bit);
        case DefaultCalib3Set::BrellinOskave:
            return zCreateDefaultCalib3ByGradation(options, calib3, BrellinOskave_Def_Calib_2bit,
                                                   BrellinOskave_Def_Calib_4bit);
    }
    return 0;
}

// The black-only flag, resolution and per-object settings a Calib4 request names.
int64_t analyze_GetCalib4Settings(const AnalyzerContext *ctx, const OptionListItem *options,
                                  int32_t *flag, int64_t *horizontal, int64_t *vertical,
                                  int64_t *settings) {
    if (!ctx || !options || !flag || !horizontal || !vertical || !settings) {
        return -1;
    }
    const auto set = FindModelRow(Models().calib4Settings, ctx->driverName);
    // Stricter than analyze_GetCalib3Settings: a driver without a row fails, and nothing has been
    // written by then.
    if (!set) {
        return -1;
    }
    const auto kind = [](int64_t h) { return analyze_common_convertHalftoneTypePPDtoBidi(h); };
    switch (*set) {
        case Calib4SettingsSet::Takevro:
            *flag = 1;
            // The result can be ignored because the pointers were checked above, and null pointers
            // are the only thing this call fails on.
            analyze_common_get_resolution(options, horizontal, vertical);
            zFillSettings(options, settings, 3, kind, [](int64_t h) {
                return analyze_common_convertDensityCharCMMtoBidi(zConvertHalftoneToDensityType(h));
            });
            break;
        case Calib4SettingsSet::Vellstag:
            *flag = 0;
            analyze_common_get_resolution(options, horizontal, vertical);
            zFillSettings(options, settings, 3, kind, [](int64_t) { return int64_t{2}; });
            break;
        case Calib4SettingsSet::Aldro:
            *flag = 1;
            analyze_common_get_resolution(options, horizontal, vertical);
            zFillSettings(options, settings, 3, kind, [](int64_t) { return int64_t{1}; });
            break;
        case Calib4SettingsSet::Granthil:
            *flag = 0;
            *horizontal = 0;
            *vertical = 0;
            // This family uses the direct kind rule and zeros for mode and density, so halftone 1
            // gives the triple 0x80000, 0, 0.
            zFillSettings(options, settings, 0, zConvertHalftoneToCalibKind,
                          [](int64_t) { return int64_t{0}; });
            break;
    }
    return 0;
}

// Fills a Calib4 record and its user calibration block with the family's defaults.
int64_t analyze_CreateDefault_Calib4Info(const AnalyzerContext *ctx, const OptionListItem *options,
                                         ZRCalib4 *calib4) {
    if (!ctx || !options || !calib4) {
        return -1;
    }
    const auto set = FindModelRow(Models().defaultCalib4, ctx->driverName);
    // Makes a rule that ignores the halftone number, for families whose density type is the same
    // for every object.
    const auto fixed = [](int64_t value) { return [value](int64_t) { return value; }; };
    if (!set) {
        // The second argument is the input calibration depth, 8 or 12 depending on the family; the
        // output depth is 8 throughout.
        return zCreateDefaultCalib4(calib4, 8, zDensityTypes(options, zCommonDensityType));
    }
    switch (*set) {
        case DefaultCalib4Set::Meridallo:
            return zCreateDefaultCalib4(calib4, 12, zDensityTypes(options, zCommonDensityType));
        case DefaultCalib4Set::Takevro:
            return zCreateDefaultCalib4(calib4, 8,
                                        zDensityTypes(options, zConvertHalftoneToDensityType));
        case DefaultCalib4Set::Caldorin:
            return zCreateDefaultCalib4(calib4, 12,
                                        zDensityTypes(options, zConvertHalftoneToDensityType));
        case DefaultCalib4Set::Vellstag:
            return zCreateDefaultCalib4(calib4, 12, zDensityTypes(options, fixed(0)));
        case DefaultCalib4Set::Aldro:
            return zCreateDefaultCalib4(calib4, 8, zDensityTypes(options, fixed(2)));
        case DefaultCalib4Set::Pixol:
            return zCreateDefaultCalib4(calib4, 12, zDensityTypes(options, fixed(2)));
    }
    return -1;
}

// The soft-calibration tables of a default calibration object, by name.
std::span<const uint16_t> DefaultCalibObject(std::string_view name) {
    struct Named {
        std::string_view name;
        const CalibObject *object;
    };
    // The table holds addresses of constants with static lifetime, so a span returned from it
    // stays valid for the whole run.
    static constexpr std::array<Named, 5> kObjects = {{
        {"QUALLEN_Def_Calib", &QUALLEN_Def_Calib},
        {"Vornel_Def_Calib_2bit", &Vornel_Def_Calib_2bit},
        {"Vornel_Def_Calib_4bit", &Vornel_Def_Calib_4bit},
        {"BrellinOskave_Def_Calib_2bit", &BrellinOskave_Def_Calib_2bit},
        {"BrellinOskave_Def_Calib_4bit", &BrellinOskave_Def_Calib_4bit},
    }};
    for (const Named &named : kObjects) {
        if (named.name == name) {
            // The span covers both tables, 8192 values: the first 4096 are table 0 and the rest
            // table 1. Names must match exactly, including case.
            return *named.object;
        }
    }
    return {};
}

}  // namespace zv::digest
