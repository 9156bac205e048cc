// Job option translation.
#include "pagedata/option_translation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/brnt_ref_params.h"
#include "pagedata/form_params.h"
#include "pagedata/model_table.h"
#include "pagedata/printer_context.h"
#include "pagedata/subsystems.h"

namespace {

char zLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal without regard to ASCII case.
bool zEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (zLowerAscii(a[i]) != zLowerAscii(b[i])) return false;
    return true;
}

// text begins with prefix, without regard to ASCII case.
bool zStartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && zEqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The leading integer of a text in the given base (0: with C base prefixes), as atoi reads it;
// 0 for a missing text, clamped to the 32-bit range.
std::int32_t zLeadingInt(const char *text, int base) {
    if (text == nullptr) return 0;
    errno = 0;
    const long v = std::strtol(text, nullptr, base);
    return static_cast<std::int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Options never passed in the "ps:" part: the name is a key prefix; a non-zero mask names the
// model-method bits under which the option is passed after all.
struct SkipRow {
    std::string_view name;
    std::uint32_t mask;
};

constexpr std::array<SkipRow, 50> kSkipTable{{
    {"ZVFeedDirection", 0},
    {"ZVHostDraftMode", 0},
    {"ZVDraftMode", kMethodDraftModeOption},
    {"ZVNeedInterpData", 0},
    {"ZVLandRotation", 0},
    {"ZVHostRotation", 0},
    {"ZVDR_FINM", 0},
    {"ZVDR_TINM", 0},
    {"ZVDR_LINM", 0},
    {"ZVDR_BINM", 0},
    {"ZVDR_VRNM", 0},
    {"ZVDR_ATNM", 0},
    {"ZVDR_SFLT", 0},
    {"ZVDR_SFCT", 0},
    {"ZVDR_SFRT", 0},
    {"ZVDR_TRLL", 0},
    {"ZVDR_TRLU", 0},
    {"ZVDR_SFWD", 0},
    {"ZVDR_AJLN", 0},
    {"ZVDR_EXLN", 0},
    {"ZVDR_BKPX", 0},
    {"ZVDR_SGMX", 0},
    {"ZVDR_TOMD", 0},
    {"ZVDR_TOPX", 0},
    {"ZVDR_BTMX", 0},
    {"ZVDR_BPMX", 0},
    {"ZVDR_BCMX", 0},
    {"ZVDR_BDMX", 0},
    {"ZVDR_THNP", 0},
    {"ZVDR_SMDT", 0},
    {"ZVDR_EXBP", 0},
    {"orientation-requested", 0},
    {"ZVPageWidth", 0},
    {"ZVPageLength", 0},
    {"ZVPageLeft", 0},
    {"ZVPageTop", 0},
    {"ZVPageRight", 0},
    {"ZVPageBottom", 0},
    {"ZV_PDL_SLC_FI_RN_NL_K", 0},
    {"ZV_PDL_SLC_FI_GN_NL_K", 0},
    {"ZV_PDL_SLC_FI_CE_NL_K", 0},
    {"ZV_PDL_SLC_FI_RN_HHA_K", 0},
    {"ZV_PDL_SLC_FI_RN_HHA_Y", 0},
    {"ZV_PDL_SLC_FI_RN_HHA_M", 0},
    {"ZV_PDL_SLC_FI_RN_HHA_C", 0},
    {"ZV_PDL_SLC_FI_GN_HHA_K", 0},
    {"ZV_PDL_SLC_FI_GN_HHA_Y", 0},
    {"ZV_PDL_SLC_FI_GN_HHA_M", 0},
    {"ZV_PDL_SLC_FI_GN_HHA_C", 0},
    {"ZV_PDL_TL", 0},
}};

struct SlotRow {
    std::string_view name;
    int code;
};

constexpr std::array<SlotRow, 12> kInputSlots{{
    {"Auto", 0},
    {"Cas1", 11},
    {"Cas2", 12},
    {"Cas3", 13},
    {"Cas4", 14},
    {"Cas5", 61},
    {"Cas6", 62},
    {"Cas7", 63},
    {"Env", 5},
    {"Manual", 1},
    {"SideDeck", 6},
    {"PodDeck", 6},
}};

// Retouch kinds by "ZVSpecialPrintMode" value (False, True, Mode1 .. Mode4); -1 where the table
// has no entry for the value.
using RetouchRow = std::array<int, 6>;
constexpr std::array<std::string_view, 6> kRetouchValues{"False", "True",  "Mode1",
                                                         "Mode2", "Mode3", "Mode4"};
constexpr std::array<RetouchRow, 5> kRetouchTables{{
    {0, 12, 12, 12, -1, -1},  // default
    {0, -1, 12, 12, -1, -1},  // type 1
    {0, -1, 12, 17, 22, -1},  // type 2
    {0, -1, 0, 12, 12, 17},   // type 3
    {0, -1, 12, 12, 17, 20},  // type 4
}};

struct PaperRow {
    std::string_view page;
    std::string_view media;
};

constexpr std::array<PaperRow, 43> kPaperNames{{
    {"A3", "iso_a3_297x420mm"},
    {"A4", "iso_a4_210x297mm"},
    {"B4", "jis_b4_257x364mm"},
    {"B5", "jis_b5_182x257mm"},
    {"Letter", "na_letter_8.5x11in"},
    {"Legal", "na_legal_8.5x14in"},
    {"Postcard", "jpn_hagaki_100x148mm"},
    {"A5", "iso_a5_148x210mm"},
    {"dl_envelope", "iso_dl_110x220mm"},
    {"Envelope_B5", "iso_b5_176x250mm"},
    {"Envelope_C5", "iso_c5_162x229mm"},
    {"dbl_postcard", "jpn_oufuku_148x200mm"},
    {"Com10", "na_number-10_4.125x9.5in"},
    {"Executive", "na_executive_7.25x10.5in"},
    {"Monarch", "na_monarch_3.875x7.5in"},
    {"Statement", "na_invoice_5.5x8.5in"},
    {"Ledger", "na_ledger_11x17in"},
    {"11x17", "na_ledger_11x17in"},
    {"jenv_you4", "jpn_you4_105x235mm"},
    {"jenv_kaku2", "jpn_kaku2_240x332mm"},
    {"jenv_chou3", "jpn_chou3_120x235mm"},
    {"12x18", "na_arch-b_12x18in"},
    {"SRA3", "custom_size_450x320mm"},
    {"4x_postcard", "custom_size_200x296mm"},
    {"13x19", "custom_size_482x330mm"},
    {"jenv_you2", "custom_size_162x114mm"},
    {"Index_3x5", "custom_size_127x76mm"},
    {"jenv_you_chou3", "jpn_you_chou3_120x235mm"},
    {"A6", "iso_a6_105x148mm"},
    {"8K", "custom_size_270x390mm"},
    {"16K", "custom_size_195x270mm"},
    {"Foolscap", "na_foolscap_8.5x13in"},
    {"Oficio", "custom_size_216x318mm"},
    {"A_Oficio", "custom_size_220x340mm"},
    {"B_Oficio", "custom_size_216x355mm"},
    {"E_Oficio", "custom_size_220x320mm"},
    {"M_Oficio", "custom_size_216x341mm"},
    {"A_Letter", "custom_size_220x280mm"},
    {"G_Letter", "custom_size_203x267mm"},
    {"G_Legal", "na_govt-legal_8x13in"},
    {"I_Legal", "custom_size_215x345mm"},
    {"F4A", "custom_size_216x343mm"},
    {"A_Foolscap", "custom_size_206x337mm"},
}};

// The eight parameter bytes of a model row as the codec's record.
BrntRefParams zParamsFromRow(const PluvParamBytes &bytes) {
    BrntRefParams p{};
    p.leftA = bytes[0];
    p.leftB = bytes[1];
    p.upLinesA = bytes[2];
    p.upLinesB = bytes[3];
    p.upShiftA = static_cast<std::int8_t>(bytes[4]);
    p.upShiftB = static_cast<std::int8_t>(bytes[5]);
    p.far = static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8));
    return p;
}

// Retouch kind for the options: table chosen by "ZVTblRetouchType", value looked up in it.
int zRetouchKind(const OptionlistEntry *options, const char *mode) {
    const std::int32_t type = zLeadingInt(cups_option_get_value(options, "ZVTblRetouchType"), 10);
    const RetouchRow &row = kRetouchTables[(type >= 1 && type <= 4) ? type : 0];
    for (std::size_t i = 0; i < kRetouchValues.size(); ++i)
        if (zEqualNoCase(mode, kRetouchValues[i])) return row[i] < 0 ? 0 : row[i];
    return 0;
}

// Host copies, copy count and duplex, for models that repeat copies on the host.
void zReadHostCopies(const OptionlistEntry *options, PrinterContext &ctx) {
    const char *collate = cups_option_get_value(options, "Collate");
    if (collate != nullptr && !zEqualNoCase(collate, "True")) {
        ctx.hostCopies = 0;
        return;
    }
    const char *copies = cups_option_get_value(options, "ZVCopies");
    if (copies == nullptr) {
        ctx.hostCopies = 0;
        ctx.copyCount = 0;
        return;
    }
    const std::int32_t count = zLeadingInt(copies, 10);
    if (count > 1) {
        ctx.hostCopies = 1;
        ctx.copyCount = count;
    }
    if (const char *duplex = cups_option_get_value(options, "Duplex"))
        ctx.duplex =
            (zEqualNoCase(duplex, "DuplexNoTumble") || zEqualNoCase(duplex, "DuplexTumble")) ? 1
                                                                                             : 0;
}

// Splits a parameter option value at ';', ':' and ',' (empty pieces dropped).
std::vector<std::string_view> zSplitTokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ';' || text[i] == ':' || text[i] == ',') {
            if (i > start) tokens.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return tokens;
}

// A whole token as a decimal integer within [low, high] (blanks around it allowed).
bool zTokenInt(std::string_view token, long low, long high, long &out) {
    const std::string text(token);
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

// One plane's record from its option value: six bytes and the far distance.
bool zParsePlaneParams(const char *value, BrntRefParams &out) {
    const auto tokens = zSplitTokens(value);
    if (tokens.size() < 7) return false;
    // The two up shifts are signed bytes; model rows and options write them either way (250 or
    // -6), so both spellings of the byte are taken.
    constexpr long kLow[7] = {0, 0, 0, 0, -128, -128, 0};
    constexpr long kHigh[7] = {255, 255, 255, 255, 255, 255, 65535};
    long v[7];
    for (int i = 0; i < 7; ++i)
        if (!zTokenInt(tokens[static_cast<std::size_t>(i)], kLow[i], kHigh[i], v[i])) return false;
    BrntRefParams p{};
    p.leftA = static_cast<std::uint8_t>(v[0]);
    p.leftB = static_cast<std::uint8_t>(v[1]);
    p.upLinesA = static_cast<std::uint8_t>(v[2]);
    p.upLinesB = static_cast<std::uint8_t>(v[3]);
    p.upShiftA = static_cast<std::int8_t>(static_cast<std::uint8_t>(v[4]));
    p.upShiftB = static_cast<std::int8_t>(static_cast<std::uint8_t>(v[5]));
    p.far = static_cast<std::uint16_t>(v[6]);
    // The codec needs a first left reference and a first up reference before the coded byte.
    if (p.leftA < 1 || (p.upLinesA < 1 && p.upShiftA < 1)) return false;
    out = p;
    return true;
}

// Count keys of the free texts that the packet module takes by count instead of up to ";".
constexpr std::array<std::string_view, 4> kTextCountKeys{"ZVUsrNameLen", "ZVDocNameLen",
                                                         "ZVJobNoteLen", "ZVJobDetailsLen"};

// True when the option reads back as exactly one item of the attribute text. Values come from
// the job's submitter: a ";" in a value (or "=" or ";" in a key) would end the item early and
// the rest would read as items of their own, replacing the host's settings (such as the job's
// user) in the packet module; a count key would let a free text swallow or split the items
// that follow it. Such options are left out.
bool zKeepsItemShape(std::string_view key, std::string_view value) {
    if (key.find_first_of("=;") != std::string_view::npos ||
        value.find(';') != std::string_view::npos)
        return false;
    return std::none_of(kTextCountKeys.begin(), kTextCountKeys.end(),
                        [key](std::string_view countKey) { return zEqualNoCase(key, countKey); });
}

}  // namespace

int make_option_string(std::string &text, std::string_view key, std::string_view value, int room) {
    const std::size_t length = key.size() + value.size() + 2;
    if (room < 1 || length >= static_cast<std::size_t>(room - 1)) return 0;
    text.append(key).append("=").append(value).append(";");
    return static_cast<int>(length);
}

int skip_cups_option(const PrinterContext *context, std::string_view key) {
    const std::uint32_t bits = context ? context->modelMethod2 : 0;
    for (const SkipRow &row : kSkipTable) {
        if (!zStartsNoCase(key, row.name)) continue;
        // A masked row lets its option through only under its bits.
        if (row.mask == 0 || (row.mask & bits) == 0) return 1;
    }
    return 0;
}

int searchInputTbl(const char *value) {
    if (value == nullptr) return 0;
    const std::string_view v(value);
    for (const SlotRow &row : kInputSlots)
        if (zStartsNoCase(row.name, v)) return row.code;
    return 0;
}

PluvHalftoneTable searchPLUVHalftoneTbl(const char *value) {
    if (value == nullptr) return kPluvTableNone;
    const std::string_view v(value);
    if (zStartsNoCase("Resolution", v)) return kPluvTableGradation;
    if (zStartsNoCase("Gradation", v)) return kPluvTableGradation;
    if (zStartsNoCase("ColorTone", v)) return kPluvTableTone;
    return kPluvTableNone;
}

namespace {

// Position of the first item whose key is exactly `key`, or npos. A bare text search would take
// "LandscapeOrientation=Plus90", a keyword every PPD carries, for the job's orientation.
std::size_t zFindKey(std::string_view psText, std::string_view key) {
    for (std::size_t at = psText.find(key); at != std::string_view::npos;
         at = psText.find(key, at + 1)) {
        const bool startsItem = at == 0 || psText[at - 1] == ';' || psText[at - 1] == ':';
        const std::size_t end = at + key.size();
        if (startsItem && end < psText.size() && psText[end] == '=') return at;
    }
    return std::string_view::npos;
}

}  // namespace

std::string get_updf_option_string(std::string_view psText, int kind) {
    auto valueAfter = [&](std::size_t keyPos) -> std::string_view {
        const std::size_t eq = psText.find('=', keyPos);
        if (eq == std::string_view::npos) return {};
        std::string_view rest = psText.substr(eq + 1);
        return rest.substr(0, rest.find(';'));
    };
    switch (kind) {
        case 0: return "DeviceResolution=deviceResolution_600x600;";
        case 1: {
            std::string_view rotation = "portrait";
            const std::size_t at = zFindKey(psText, "Orientation");
            if (at != std::string_view::npos) {
                const std::size_t eq = psText.find('=', at);
                const std::string_view behind =
                    eq == std::string_view::npos ? std::string_view{} : psText.substr(eq + 1, 8);
                if (behind != "portrait") rotation = "landscape";
            }
            return "MediaPageRotation=" + std::string(rotation) + ";";
        }
        default: {
            std::string_view media = "iso_a4_210x297mm";
            std::size_t at = zFindKey(psText, "ZVOrgPageSize");
            if (at == std::string_view::npos) at = zFindKey(psText, "PageSize");
            if (at != std::string_view::npos) {
                const std::string_view value = valueAfter(at);
                for (const PaperRow &row : kPaperNames)
                    if (value.starts_with(row.page)) {
                        media = row.media;
                        break;
                    }
            }
            return "MediaSize=" + std::string(media) + ";";
        }
    }
}

std::string make_updfstring(std::string_view psText) {
    return "updf:" + get_updf_option_string(psText, 0) + get_updf_option_string(psText, 1) +
           get_updf_option_string(psText, 2);
}

int make_cups_option(const OptionlistEntry *options, char *buffer, int size,
                     PrinterContext *context) {
    if (options == nullptr || buffer == nullptr || context == nullptr || size < 4) return 0;
    const ModelRow *model = modelRowAt(context->modelIndex);
    if (model == nullptr) return 0;
    PrinterContext &ctx = *context;
    const bool pluvModel = model->compressKind == kCompressPluv;
    ctx.hostCopies = 0;
    ctx.copyCount = 0;
    ctx.duplex = 0;
    ctx.paperSlot = 0;
    ctx.retouchKind = 0;

    // A flag word: all 32 bits count, so it is read wider than a signed value.
    if (const char *method = cups_option_get_value(options, "ZVVKR2ModelMethod"))
        ctx.modelMethod2 = static_cast<std::uint32_t>(
            std::clamp<long long>(std::strtoll(method, nullptr, 10), INT32_MIN, UINT32_MAX));
    else
        ctx.modelMethod2 = 0;
    const std::uint32_t bits = ctx.modelMethod2;
    const bool pluvFromTable = pluvModel && (bits & kMethodPluvFromOptions) == 0;
    if (pluvFromTable) ctx.pluvDefault = zParamsFromRow(model->pluvGrad);
    ctx.retouchOverlap = zLeadingInt(cups_option_get_value(options, "ZV_PDL_TL"), 10);
    ctx.pdlVersionOverride = zLeadingInt(cups_option_get_value(options, "ZV_PDL_BV"), 0);
    ctx.deviceVersionOverride = zLeadingInt(cups_option_get_value(options, "ZV_PDL_CV"), 0);
    const char *adjust = cups_option_get_value(options, "ZVOutputAdjustment");
    ctx.processingMode = adjust == nullptr               ? PDL_MODE_NONE
                         : zEqualNoCase(adjust, "False") ? PDL_MODE_HOST_GRAY_TO_K
                                                         : PDL_MODE_NORMAL;
    {
        const char *a5 = cups_option_get_value(options, "ZVFeedAFiveVertically");
        const char *page = cups_option_get_value(options, "PageSize");
        ctx.a5FedVertically =
            (a5 && page && zEqualNoCase(a5, "True") && zEqualNoCase(page, "A5")) ? 1 : 0;
    }
    if (bits & kMethodHostCopies) zReadHostCopies(options, ctx);

    std::string text = "ps:";
    int used = 0;
    for (const OptionlistEntry *node = options; node != nullptr; node = node->next) {
        if (node->key == nullptr || node->value == nullptr) continue;
        const std::string_view key(node->key);
        if (!skip_cups_option(&ctx, key) && zKeepsItemShape(key, node->value)) {
            const std::string_view value =
                (zEqualNoCase(key, "ZVCopies") && ctx.hostCopies == 1) ? "1" : node->value;
            const int added = make_option_string(text, key, value, size - 3 - used);
            if (added == 0) return 0;
            used += added;
        }
        if (zEqualNoCase(key, "InputSlot"))
            ctx.paperSlot = static_cast<std::uint8_t>(searchInputTbl(node->value));
        if (pluvFromTable && zEqualNoCase(key, "ZVHalftone"))
            ctx.pluvDefault = zParamsFromRow(searchPLUVHalftoneTbl(node->value) == kPluvTableTone
                                                 ? model->pluvTone
                                                 : model->pluvGrad);
    }

    const char *mode = cups_option_get_value(options, "ZVSpecialPrintMode");
    if ((bits & kMethodRetouchTable) && mode != nullptr)
        ctx.retouchKind = zRetouchKind(options, mode);
    if ((bits & kMethodRetouchMode2) && ctx.processingMode == PDL_MODE_NORMAL && mode != nullptr &&
        zEqualNoCase(mode, "Mode2"))
        ctx.retouchKind = 17;

    switch (model->compressKind) {
        case kCompressPluv:
            ctx.bandStore =
                (ctx.retouchKind != 0 || model->deviceFlag == 1 || (bits & kMethodBandStore) != 0)
                    ? 1
                    : 0;
            break;
        case kCompressMmr:
        case kCompressJbig: ctx.bandStore = 1; break;
        default: ctx.bandStore = 0;
    }

    const char *infoPath = cups_option_get_value(options, "ZV_PrinterInfo_Path");
    ctx.printerInfoPath = infoPath ? infoPath : "";
    const char *convert = cups_option_get_value(options, "ZV_PDL_ConvertUserpaper");
    ctx.convertUserPaper = convert ? convert : "";
    if (convert != nullptr) {
        const std::int64_t width =
            zLeadingInt(cups_option_get_value(options, "ZVConvertUserPaperWidth"), 10);
        ctx.userPaperWidth = static_cast<std::int32_t>(
            std::clamp<std::int64_t>((width + 31) / 32 * 32, INT32_MIN, INT32_MAX));
        const std::int32_t length =
            zLeadingInt(cups_option_get_value(options, "ZVConvertUserPaperLength"), 10);
        ctx.userPaperLength =
            ctx.processingMode == PDL_MODE_HOST_GRAY_TO_K ? length / 3 * 2 : length;
    } else {
        ctx.userPaperWidth = 0;
        ctx.userPaperLength = 0;
    }

    text += make_updfstring(text);
    if (text.size() + 1 > static_cast<std::size_t>(size)) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

int zStartJob_PluvParam(PrinterContext *context, const OptionlistEntry *options, int colour) {
    if (context == nullptr) return 0;
    const char *halftone =
        cups_option_get_value(options, colour ? "ZVColorHalftone" : "ZVHalftone");
    if (halftone == nullptr) return 0;
    const char *rendering = zEqualNoCase(halftone, "resolution")  ? "RN"
                            : zEqualNoCase(halftone, "colortone") ? "CE"
                                                                  : "GN";
    const bool fourPlanes = (context->modelMethod2 & kMethodPluvFourPlanes) != 0;
    const char *screen = (colour || fourPlanes) ? "HHA" : "NL";
    const std::string stem = std::string("ZV_PDL_SLC_FI_") + rendering + "_" + screen + "_";
    constexpr char kPlanes[4] = {'K', 'Y', 'M', 'C'};
    const int planes = fourPlanes ? 4 : 1;
    std::array<BrntRefParams, 4> read{};
    for (int p = 0; p < planes; ++p) {
        const char *value = cups_option_get_value(options, stem + kPlanes[p]);
        if (value == nullptr || !zParsePlaneParams(value, read[static_cast<std::size_t>(p)]))
            return 0;
    }
    // Planes without an option of their own (sent blank, or uncoloured) code with the K plane's
    // references: an all-zero record would name no usable reference.
    for (int p = planes; p < 4; ++p) read[static_cast<std::size_t>(p)] = read[0];
    context->pluvParams = read;
    return 1;
}

int pdlTranslateOptions(PrinterContext *context, const OptionlistEntry *options, char *text,
                        size_t size) {
    const int room = static_cast<int>(std::min<size_t>(size, INT_MAX));
    if (make_cups_option(options, text, room, context) == 1) return 1;
    errorno = PDL_ERR_BAD_PARAMETER;
    return 0;
}

int pdlReadPluvParams(PrinterContext *context, const OptionlistEntry *options, int colour) {
    if (zStartJob_PluvParam(context, options, colour) == 1) return 1;
    errorno = PDL_ERR_BAD_PARAMETER;
    return 0;
}
