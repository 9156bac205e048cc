// Job set-up of registration correction: the state, the page geometry of the job, the ZVDR_*
// options, the parameter file and the shift profiles.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/text.h"
#include "frontend/option_toolbox.h"
#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/form_params.h"
#include "pagedata/model_table.h"
#include "pagedata/printer_context.h"
#include "pagedata/rql_stream.h"

namespace {

// Prepares one print job for registration correction and leaves its results on the printer context
// and the device. pdl_startjob_for_digreg runs the steps as a chain in which the first failure
// stops the rest: page geometry, integer options, scaling to the resolution, range checks, the
// parameter file, then the interpolation and shift data. The steps share one DigregInfo record and
// one DigregParamBlock, and later steps rely on fields that earlier ones set, so their order
// matters. Option strings are held in owning pointers because the option calls hand back memory
// that must be released with free().
struct FreeText {
    void operator()(char *text) const { std::free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

// The value of a key matched exactly, or nothing; the absent key and a failed copy look alike.
Text OptionText(OptionlistEntry *options, const char *key) {
    char *out = nullptr;
    const int found = Common_Optionlist_GetStrings(options, key, &out, "");
    Text text(out);
    // The string is owned before the result is tested, so one handed back with any result other
    // than 1 is freed here instead of reaching the caller as a value.
    if (found != 1) text.reset();
    return text;
}

// Rows are tried in table order and the first match wins, so the order of names matters wherever a
// value could match more than one. The result indexes the caller's parallel table; -1 means no
// match and must be tested before indexing.
template <size_t N>
int MatchRow(std::string_view value, const std::string_view (&names)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (zv::base::StartsWithNoCase(names[i], value)) return static_cast<int>(i);
    }
    return -1;
}

// Counts quarter turns modulo 4. Going back adds 3 instead of subtracting 1, so 0 becomes 3 and
// the result stays within 0 to 3 for a starting value in that range.
int Step(int turns, bool forwards) {
    return forwards ? (turns + 1) % 4 : (turns + 3) % 4;
}

constexpr int kMaxPagePixels = 65504;

// Geometry of the job from the job options.
int ReadJobGeometry(OptionlistEntry *options, DigregInfo *s) {
    long resolution = 600;
    Common_Optionlist_GetLong(options, "Resolution", &resolution, 600);
    // Any other resolution becomes 600, so ScaleDigregOptions later finds one of its three cases.
    if (resolution != 600 && resolution != 1200 && resolution != 300) resolution = 600;
    s->resolution = s->resolution2 = static_cast<int>(resolution);

    Common_Optionlist_GetInt(options, "number-up", &s->numberUp, 0);

    // Feed direction of the page size, from "<name>:<direction>" items of "ZVFeedDirection".
    const char *size = cups_option_get_value(options, "OrgPageSize");
    if (size == nullptr) size = cups_option_get_value(options, "PageSize");
    const char *feeds = cups_option_get_value(options, "ZVFeedDirection");
    s->feedDirection = 0;
    if (size != nullptr && feeds != nullptr) {
        const char *match = std::strstr(feeds, size);
        const char *colon = match != nullptr ? std::strchr(match, ':') : nullptr;
        if (colon != nullptr) s->feedDirection = std::atoi(colon + 1);
    }
    // The direction indexes landRotation further down, so it has to lie within 0 to 3. With no
    // page size, no feed list or no matching item it stays 0.
    if (s->feedDirection < 0 || s->feedDirection > 3) {
        return digregFail(kSrcStartJob1, __LINE__, s->feedDirection);
    }
    Common_Optionlist_GetBool(options, "ZVRotatePrint", &s->rotatePrint, 0);
    for (int i = 0; i < 4; ++i) {
        const char item[2] = {static_cast<char>('0' + i), '\0'};
        char *value = nullptr;
        const int found =
            Common_Optionlist_GetArrayFlagValue(options, "ZVLandRotation", item, 0, &value);
        // Takes ownership of the string for this pass of the loop; value still points into it, so
        // owned has to outlive the comparison below.
        Text owned(value);
        s->landRotation[i] =
            found == 1 && value != nullptr && zv::base::EqualsNoCase(value, "True");
    }
    Common_Optionlist_GetBool(options, "ZVHostRotation", &s->hostRotation, 0);

    long orientation = 3;
    Common_Optionlist_GetLong(options, "orientation-requested", &orientation, 3);
    // The option is read as a long, and the check comes before the narrowing to int so that a huge
    // value is refused instead of turning into some other orientation.
    if (orientation < std::numeric_limits<int>::min() ||
        orientation > std::numeric_limits<int>::max()) {
        return digregFail(kSrcStartJob1, __LINE__, -1);
    }
    s->orientation = static_cast<int>(orientation);
    s->landscape = s->orientation == 4 || s->orientation == 5;
    s->mappedOrientation = s->orientation;
    // With 2 or 6 pages per sheet the sheet lies differently from the requested page: orientation
    // 3 maps to 4, 4 to 6, 5 to 3 and 6 to 5. A request outside 3 to 6 is only logged here and
    // stays unmapped; it fails the job further down if a bind edge is recognised.
    if (s->numberUp == 2 || s->numberUp == 6) {
        static constexpr int kNumberUp[4] = {4, 6, 3, 5};
        if (s->orientation >= 3 && s->orientation <= 6) {
            s->mappedOrientation = kNumberUp[s->orientation - 3];
        } else {
            (void)digregFail(kSrcStartJob1, __LINE__, s->orientation);
        }
    }
    s->mappedLandscape = s->mappedOrientation == 4 || s->mappedOrientation == 5;

    // Bind edge: the row of the value, the column of the orientation.
    static constexpr std::string_view kEdgeNames[] = {"Top", "Left", "Bottom", "Right"};
    // Codes are 1 top, 2 left, 3 bottom, 4 right. For example, "Left" is row 1, and with mapped
    // orientation 4 it takes column 1, which gives 1, the top edge.
    static constexpr int kEdgeCodes[4][4] = {
        {1, 4, 2, 3}, {2, 1, 3, 4}, {3, 2, 4, 1}, {4, 3, 1, 2}};
    Text bindEdge;
    {
        char *out = nullptr;
        Common_Optionlist_GetStrings(options, "BindEdge", &out, "Left");
        bindEdge.reset(out);
    }
    // Left edge, kept whatever the orientation when the option's value is missing or matches no
    // row.
    s->jobBindEdge = 2;
    const int edgeRow = bindEdge ? MatchRow(bindEdge.get(), kEdgeNames) : -1;
    if (edgeRow >= 0) {
        // The table has columns for orientations 3 to 6 only.
        if (s->mappedOrientation < 3 || s->mappedOrientation > 6) {
            return digregFail(kSrcStartJob1, __LINE__, s->mappedOrientation);
        }
        s->jobBindEdge = kEdgeCodes[edgeRow][s->mappedOrientation - 3];
    }

    // Gutter in millimetres, then pixels.
    long gutterMm = 0;
    Text usType;
    {
        char *out = nullptr;
        Common_Optionlist_GetStrings(options, "ZVUSType", &out, "False");
        usType.reset(out);
    }
    if (usType && zv::base::EqualsNoCase(usType.get(), "True")) {
        // In this branch both gutter options are in inches. Their size is checked before
        // inch_to_mm, so NaN, infinity and absurd values never reach the conversion.
        double maxGutter = 0;
        Common_Optionlist_GetDouble(options, "ZVMaxGutter", &maxGutter, 0);
        if (!std::isfinite(maxGutter) || std::fabs(maxGutter) > 1e6) {
            return digregFail(kSrcStartJob1, __LINE__, -1);
        }
        // The cap has two steps: a maximum of 1 inch is about 25 mm and gives 30, a maximum of 2
        // inches gives 50. A shift of 1.5 inches, about 38 mm, is therefore cut to 30 in the first
        // case and kept in the second.
        const int limit = inch_to_mm(maxGutter) < 50 ? 30 : 50;
        double inches = 0;
        Common_Optionlist_GetDouble(options, "ZVBindEdgeShift", &inches, 0);
        if (!std::isfinite(inches) || std::fabs(inches) > 1e6) {
            return digregFail(kSrcStartJob1, __LINE__, -1);
        }
        gutterMm = inch_to_mm(inches);
        if (gutterMm < 1) gutterMm = 0;
        if (gutterMm > limit) gutterMm = limit;
    } else {
        Common_Optionlist_GetLong(options, "ZVBindEdgeShift", &gutterMm, 0);
    }
    // Worked in double so that a large option value cannot overflow before the range test. At 600
    // dpi, 10 mm gives 600 * 10 * 100 / 2540 = 236.2, cut to 236 pixels.
    const double gutterPx = std::trunc(static_cast<double>(resolution) * gutterMm * 100 / 2540);
    if (gutterPx < 0 || gutterPx > kMaxPagePixels) return digregFail(kSrcStartJob1, __LINE__, -1);
    s->gutterPx = static_cast<int>(gutterPx);

    static constexpr std::string_view kDuplexNames[] = {"None", "DuplexNoTumble", "DuplexTumble"};
    static constexpr int kDuplexCodes[] = {0, 1, 1};
    {
        char *out = nullptr;
        Common_Optionlist_GetStrings(options, "Duplex", &out, "Unknown");
        Text duplex(out);
        const int row = duplex ? MatchRow(duplex.get(), kDuplexNames) : -1;
        s->duplex = row >= 0 ? kDuplexCodes[row] : 0;
    }

    // Page size in pixels; refused unless it is a page the stream can describe.
    double width = 0, length = 0;
    Common_Optionlist_GetDouble(options, "ZVPageWidth", &width, 0);
    Common_Optionlist_GetDouble(options, "ZVPageLength", &length, 0);
    // The options are in points, 72 to the inch: a width of 595 at 600 dpi gives 4958.3, cut to
    // 4958. The test below needs its explicit finite check because NaN passes every one of the
    // size comparisons, and converting it to int is undefined.
    const double widthPx = std::trunc(width * resolution / 72);
    const double lengthPx = std::trunc(length * resolution / 72);
    if (!std::isfinite(widthPx) || !std::isfinite(lengthPx) || widthPx < 1 || lengthPx < 1 ||
        widthPx > kMaxPagePixels || lengthPx > kMaxPagePixels) {
        return digregFail(kSrcStartJob1, __LINE__, -1);
    }
    s->jobPageWidth = static_cast<int>(widthPx);
    s->jobPageLength = static_cast<int>(lengthPx);
    if (s->gutterPx >= s->jobPageWidth || s->gutterPx >= s->jobPageLength) {
        return digregFail(kSrcStartJob1, __LINE__, s->gutterPx);
    }

    // Quarter turns of the paper, and the bind edge turned with it.
    const int feed = s->feedDirection;
    // Turns accumulate from the feed direction. With feed 0, orientation 4 and no other option,
    // the landscape step gives 1; if landRotation[0] is set, two more steps give 3. With 2 pages
    // per sheet the extra step runs backwards for a landscape request, so the same job returns to
    // 0.
    int turns = feed;
    if (s->landscape) turns = Step(turns, !(feed == 1 || feed == 3));
    if (s->orientation == 5 || s->orientation == 6) turns = Step(Step(turns, true), true);
    if (s->numberUp == 2 || s->numberUp == 6) turns = Step(turns, !s->landscape);
    if (s->rotatePrint) turns = Step(Step(turns, true), true);
    if (s->mappedLandscape && s->landRotation[feed]) turns = Step(Step(turns, true), true);
    // A copy goes into the call, which may change it through the pointer, so jobBindEdge keeps the
    // edge as it was before the paper's turns.
    s->bindEdge = s->jobBindEdge;
    DecideMarginAndBindEdgeByPaperRotationInfo(turns, 0, s->jobMargins, &s->bindEdge);
    const bool across = feed == 1 || feed == 3;
    // For feed directions 1 and 3 the shift profile runs along the page length. CheckDigregRanges
    // later divides this axis into blocks.
    s->axisWidth = across ? s->jobPageLength : s->jobPageWidth;
    s->otherDimension = across ? s->jobPageWidth : s->jobPageLength;

    static constexpr std::string_view kModeNames[] = {"mono", "color", "Auto"};
    const char *mode = nullptr;
    Text modeText = OptionText(options, "ZVColorMode");
    mode = modeText.get();
    const int modeRow = mode != nullptr ? MatchRow(mode, kModeNames) : -1;
    s->jobColorMode = modeRow >= 0 ? modeRow : 0;

    static constexpr std::string_view kSmoothNames[] = {"Mode1", "Mode2", "Mode3",
                                                        "Mode4", "Mode5", "Mode6"};
    // A missing option and "Mode1" both give 0. Unlike the colour mode, which falls back to row 0,
    // a value that is present but unknown fails the job.
    s->smoothMode = 0;
    if (Text smooth = OptionText(options, "ZVSpecialSmooth")) {
        const int row = MatchRow(smooth.get(), kSmoothNames);
        if (row < 0) return digregFail(kSrcStartJob1, __LINE__, -1);
        s->smoothMode = row;
    }
    return 0;
}

// Each row sets exactly one of the two member pointers. ReadDigregOptions tests state first and
// otherwise writes through interp, so a new row that leaves both null would break it.
struct IntOption {
    const char *key;
    int fallback;
    int DigregInfo::*state;  // or
    int32_t DigregInterpParams::*interp;
};

// The pixel fallbacks are meant for 600 dpi; ScaleDigregOptions adapts seven of the state fields
// to the other resolutions.
constexpr IntOption kIntOptions[] = {
    {"ZVDR_FINM", 6, nullptr, &DigregInterpParams::finm},
    {"ZVDR_TINM", 13, nullptr, &DigregInterpParams::tinm},
    {"ZVDR_LINM", 13, nullptr, &DigregInterpParams::linm},
    {"ZVDR_BINM", 19, nullptr, &DigregInterpParams::binm},
    {"ZVDR_VRNM", 1, nullptr, &DigregInterpParams::vrnm},
    {"ZVDR_ATNM", 4, nullptr, &DigregInterpParams::atnm},
    {"ZVDR_SFLT", -105, &DigregInfo::sflt, nullptr},
    {"ZVDR_SFCT", 0, &DigregInfo::sfct, nullptr},
    {"ZVDR_SFRT", 105, &DigregInfo::sfrt, nullptr},
    {"ZVDR_TRLL", 0, &DigregInfo::trll, nullptr},
    {"ZVDR_TRLU", 48, &DigregInfo::trlu, nullptr},
    {"ZVDR_SFWD", 64, &DigregInfo::sfwd, nullptr},
    {"ZVDR_SGMX", 128, &DigregInfo::sgmx, nullptr},
    {"ZVDR_AJLN", 24, &DigregInfo::ajln, nullptr},
    {"ZVDR_EXLN", 48, &DigregInfo::exln, nullptr},
    {"ZVDR_BKPX", 32, &DigregInfo::bkpx, nullptr},
    {"ZVDR_TOMD", 1, &DigregInfo::tomd, nullptr},
    {"ZVDR_TOPX", 4, &DigregInfo::topx, nullptr},
    {"ZVDR_NGTN", 0, &DigregInfo::ngtn, nullptr},
    {"ZVDR_BTMX", 70, &DigregInfo::btmx, nullptr},
    {"ZVDR_BPMX", 70, &DigregInfo::bpmx, nullptr},
    {"ZVDR_BCMX", 70, &DigregInfo::bcmx, nullptr},
    {"ZVDR_BDMX", 70, &DigregInfo::bdmx, nullptr},
};

constexpr const char *kDefaultParameterFile = "ZvQX8INK.DAT";

}  // namespace

int ReadDigregOptions(OptionlistEntry *options, DigregInfo *state, DigregInterpParams *interp) {
    if (state == nullptr || interp == nullptr) return digregFail(kSrcStartJob1, __LINE__, -1);
    for (const IntOption &row : kIntOptions) {
        int value = row.fallback;
        Common_Optionlist_GetInt(options, row.key, &value, row.fallback);
        if (row.state != nullptr) {
            state->*row.state = value;
        } else {
            interp->*row.interp = value;
        }
    }
    char *path = nullptr;
    if (Common_Optionlist_GetStrings(options, "ZVDR_THNP", &path, kDefaultParameterFile) == 0 &&
        path == nullptr) {
        return digregFail(kSrcStartJob1, __LINE__, -1);
    }
    // The old name is released only once a new one has been read. The state then owns the string
    // until ReadDigregParameterFile takes it over.
    std::free(state->parameterFile);
    state->parameterFile = path;
    Common_Optionlist_GetInt(options, "ZVDR_SMDT", &state->smdt, 0);
    Common_Optionlist_GetInt(options, "ZVDR_EXBP", &state->exbp, 0);
    return 0;
}

int ScaleDigregOptions(DigregInfo *s) {
    if (s == nullptr) return digregFail(kSrcStartJob1, __LINE__, -1);
    // Values are taken as 600 dpi pixels: a block width sfwd of 64 becomes 128 at 1200 dpi and 32
    // at 300 dpi. The fields are changed in place, so a second call would scale them again; this
    // must run once per job.
    int shift = 0;
    switch (s->resolution) {
        case 600: break;
        case 1200: shift = 1; break;
        case 300: shift = -1; break;
        default: return digregFail(kSrcStartJob1, __LINE__, s->resolution);
    }
    for (int *value : {&s->sfwd, &s->sgmx, &s->ajln, &s->exln, &s->bkpx, &s->trll, &s->trlu}) {
        if (shift > 0) {
            const long long doubled = static_cast<long long>(*value) * 2;
            if (doubled > std::numeric_limits<int>::max() ||
                doubled < std::numeric_limits<int>::min()) {
                return digregFail(kSrcStartJob1, __LINE__, *value);
            }
            *value = static_cast<int>(doubled);
        } else if (shift < 0) {
            *value >>= 1;
        }
    }
    // Needs the scaled exln, so it has to follow the loop above. With the defaults, 70 lines stay
    // as they are at 600 dpi, where exln is 48, but at 1200 dpi exln is 96 and 70 becomes 166.
    for (int *value : {&s->btmx, &s->bpmx, &s->bcmx, &s->bdmx}) {
        if (*value < s->exln) {
            const long long raised = static_cast<long long>(*value) + s->exln;
            if (raised < std::numeric_limits<int>::min()) {
                return digregFail(kSrcStartJob1, __LINE__, *value);
            }
            *value = static_cast<int>(raised);
        }
    }
    return 0;
}

int CheckDigregRanges(const DigregInfo *s) {
    // Holds the source line of the first failed test, so the single exit can report which rule was
    // broken. The order of the tests matters: sfwd is known to be positive before the block count
    // divides by it, and trll, trlu and ajln are bounded before they are subtracted. The limits
    // apply to scaled values, so this runs after ScaleDigregOptions.
    int line = 0;
    // Band buffers are sized from these line counts: no page needs more than a 16-bit count, and
    // a larger one would only ask for gigabytes.
    constexpr int kMaxBandLines = 65535;
    if (s->sfwd < 1 || s->topx < 1 || s->btmx < 1 || s->bpmx < 1 || s->bcmx < 1 || s->bdmx < 1) {
        line = __LINE__;
    } else if (s->btmx > kMaxBandLines || s->bpmx > kMaxBandLines || s->bcmx > kMaxBandLines ||
               s->bdmx > kMaxBandLines || s->exln < 0 || s->exln > kMaxBandLines) {
        line = __LINE__;
    } else if (s->sfrt == 0) {
        line = __LINE__;  // the profile divides by the right position
    } else if (s->trll < 0 || s->trll >= s->trlu || s->trlu > 256 || s->ajln < 0) {
        line = __LINE__;
    } else if (s->trll - s->ajln < -128 || s->trlu - s->ajln > 127) {
        line = __LINE__;  // a limited shift, and the rising block's shift + 1, fit a signed byte
    } else if (s->exbp != 0 && s->ngtn != 0) {
        line = __LINE__;  // only the NG list 0 exists
    } else if (s->sgmx < 1 ||
               (static_cast<long long>(s->axisWidth) + s->sfwd - 1) / s->sfwd > s->sgmx) {
        // The block count is rounded up: an axis of 4958 pixels with sfwd 64 gives (4958 + 63) /
        // 64 = 78 blocks, within the default sgmx of 128.
        line = __LINE__;  // more blocks than the shift tables hold
    } else if (!DigregBytes(s->sgmx, sizeof(BeforeCorrectGap))) {
        line = __LINE__;
    }
    return line == 0 ? 0 : digregFail(kSrcStartJob1, line, -1);
}

int ReadDigregParameterFile(OptionlistEntry *options, DigregInfo *state,
                            DigregInterpParams *interp) {
    if (state == nullptr || interp == nullptr || state->parameterFile == nullptr) {
        return digregFail(kSrcStartJob1, __LINE__, -1);
    }
    // Ownership moves out of the state, and the field is cleared so that nobody frees the string
    // twice. A second call without rereading the options fails on the null name. The view below
    // points into this string, so it must live until the path is built.
    Text name(state->parameterFile);
    state->parameterFile = nullptr;
    // The option names a file, so only a bare name inside the driver folder is accepted: never a
    // path that climbs out of it or depends on the process's working directory.
    const std::string_view bare(name.get());
    if (bare.empty() || bare.size() >= 256 || bare.find('/') != std::string_view::npos ||
        bare.front() == '.') {
        return digregFail(kSrcStartJob1, __LINE__, -1);
    }
    const Text root = OptionText(options, "ZVDriverRootPath");
    if (!root || root.get()[0] != '/') return digregFail(kSrcStartJob1, __LINE__, -1);
    std::string path(root.get());
    if (path.back() != '/') path += '/';
    path += bare;
    if (path.size() >= 1024) return digregFail(kSrcStartJob1, __LINE__, -1);
    // The lines are parsed into the same interp record that ReadDigregOptions has already filled
    // from the options.
    if (cups_common_read_text_file_by_one_line(path.c_str(), DigregSkipLine, DigregParseLine,
                                               interp) != 0) {
        return digregFail(kSrcStartJob1, __LINE__, -1);
    }
    return 0;
}

namespace {

// Frees whatever a previous job of the context left behind.
void ReleaseLeftovers(PrinterContext *context) {
    // Either pointer is enough to show an unfinished job. pdl_startjob_for_digreg overwrites both,
    // which would lose the old records. The result is ignored so that the new job starts
    // regardless.
    if (context->digregInfo != nullptr || context->digregPage != nullptr) {
        (void)pdl_endjob_for_digreg(context);
    }
}

}  // namespace

int pdl_startjob_for_digreg(PrinterContext *context, OptionlistEntry *options, ZROEFDev *device) {
    if (context == nullptr || device == nullptr) return digregFail(kSrcStartJob1, __LINE__, -1);
    ReleaseLeftovers(context);
    auto *state = static_cast<DigregInfo *>(std::calloc(1, sizeof(DigregInfo)));
    if (state == nullptr) return digregFail(kSrcStartJob1, __LINE__, -1);
    auto *bandSet = static_cast<HTIBandSet *>(std::calloc(1, sizeof(HTIBandSet)));
    if (bandSet == nullptr) {
        std::free(state);
        return digregFail(kSrcStartJob1, __LINE__, -1);
    }
    // The band set is one allocation reachable from both the state and the context, so it must be
    // freed only once. Both records are attached before the remaining steps, so if one of those
    // fails, the next start can still find them through ReleaseLeftovers.
    state->bandSet = bandSet;
    context->digregInfo = state;
    context->digregPage = bandSet;

    if (device->registrationData == nullptr) return digregFail(kSrcStartJob1, __LINE__, -1);
    // On entry registrationData holds the measured gaps, and this function consumes them: they are
    // copied, freed and the pointer cleared. On success the same field carries a DigregParamBlock
    // instead, so its type depends on whether set-up has run.
    std::memcpy(&state->gaps, device->registrationData, sizeof state->gaps);
    std::free(device->registrationData);
    device->registrationData = nullptr;

    auto *block = static_cast<DigregParamBlock *>(std::calloc(1, sizeof(DigregParamBlock)));
    if (block == nullptr) return digregFail(kSrcStartJob1, __LINE__, -1);
    // Comes first because it sets the resolution that scaling needs and the axis width that the
    // range check needs.
    int failed = ReadJobGeometry(options, state);
    const ModelRow *row = failed == 0 ? modelRowAt(context->modelIndex) : nullptr;
    if (failed == 0 && row == nullptr) failed = digregFail(kSrcStartJob1, __LINE__, -1);
    if (failed == 0) {
        state->boundaryBits = GetBoundary(row->deviceVersion) * 8;
        failed = ReadDigregOptions(options, state, &block->interp);
    }
    if (failed == 0) failed = ScaleDigregOptions(state);
    if (failed == 0) failed = CheckDigregRanges(state);
    if (failed == 0) failed = ReadDigregParameterFile(options, state, &block->interp);
    if (failed == 0) failed = SetDigregInterpData(state, &block->interp);
    if (failed == 0) failed = SetDigregShiftData(state, &block->shift);
    // The block was allocated zero-filled, so its shift part is still all zero when the chain
    // stopped before SetDigregShiftData. The state and the band set are not freed here; they stay
    // with the context.
    if (failed != 0) {
        FreeDigregShiftData(&block->shift);
        std::free(block);
        return 1;
    }
    // The device receives the block only after every step has succeeded, so it never sees a
    // half-filled one.
    device->registrationData = block;
    return 0;
}
