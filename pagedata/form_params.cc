/*
 * Turns the texts of a page-information record into the numeric form record, and holds small
 * helpers for image types, widths, option lists and the drawing state. The getFormParam that takes
 * a context passes its settings to the other one, which may first rename the paper size and then
 * converts field after field, stopping at the first that fails. The converters return 1 or 0, and
 * some failures also set errorno. The drawing state belongs to the context:
 * InitializeGraphicsState replaces it and CleanGraphicsState frees it.
 */
#include "pagedata/form_params.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>

#include "pagedata/printer_context.h"

namespace {

struct NamedCode {
    std::string_view name;
    std::int32_t code;
};

// Two names may share a code: Ledger and 11x17 both give 10. Custom gives 0 and is the name
// convert_page_size puts in place of a listed one.
constexpr NamedCode kPaperSizes[] = {
    {"Letter", 8},
    {"Ledger", 10},
    {"Legal", 9},
    {"Executive", 11},
    {"A5", 3},
    {"B5", 6},
    {"A4", 2},
    {"B4", 5},
    {"A3", 1},
    {"jenv_you4", 12},
    {"jenv_kaku2", 13},
    {"Postcard", 4},
    {"11x17", 10},
    {"4x_postcard", 14},
    {"dbl_postcard", 15},
    {"jenv_chou3", 16},
    {"SRA3", 17},
    {"12x18", 18},
    {"13x19", 19},
    {"jenv_you2", 20},
    {"Com10", 21},
    {"Monarch", 22},
    {"Envelope_C5", 23},
    {"Envelope_B5", 24},
    {"dl_envelope", 25},
    {"Statement", 26},
    {"Index_3x5", 27},
    {"jenv_you_chou3", 28},
    {"A6", 30},
    {"8K", 31},
    {"16K", 32},
    {"Foolscap", 33},
    {"Oficio", 34},
    {"A_Oficio", 35},
    {"B_Oficio", 36},
    {"E_Oficio", 37},
    {"M_Oficio", 38},
    {"A_Letter", 39},
    {"G_Letter", 40},
    {"G_Legal", 41},
    {"I_Legal", 42},
    {"F4A", 43},
    {"A_Foolscap", 44},
    {"Custom", 0},
};

// A type missing here is no error: get_media_type reports it as -1.
constexpr NamedCode kMediaTypes[] = {
    {"PlainPaper", 0}, {"PlainPaperL", 1}, {"HEAVY", 20},  {"HEAVY2", 23},
    {"HEAVYL", 22},    {"OHP", 30},        {"GLOSSY", 40},
};

constexpr NamedCode kOrientations[] = {{"portrait", 0}, {"landscape", 1}};
constexpr NamedCode kColorModes[] = {{"color", 1}, {"gray", 0}};
constexpr NamedCode kDuplexModes[] = {{"True", 1}, {"False", 0}};
constexpr NamedCode kBindEdges[] = {{"Left", 0}, {"Right", 1}, {"Top", 2}, {"Bottom", 3}};

// Exact, case-sensitive lookup of text among the names of a table.
template <std::size_t N>
bool zLookup(const NamedCode (&table)[N], std::string_view text, std::int32_t &out) {
    // On a miss `out` is left untouched, so a caller that wants a fallback value has to set it
    // itself.
    for (const NamedCode &row : table) {
        if (row.name == text) {
            out = row.code;
            return true;
        }
    }
    return false;
}

// Reads the decimal integer at the start of text (white space and a sign allowed before it);
// false when there are no digits or the number does not fit 32 bits.
bool zLeadingInt(std::string_view text, std::int32_t &out) {
    // Anything after the digits is ignored: "600dpi" gives 600 and " -5" gives -5, while "dpi600"
    // has no leading digits and fails. '\t' to '\r' covers tab, line feed, vertical tab, form feed
    // and carriage return.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // The one extra lets 2147483648 through, which is valid after a minus sign.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return false;
        }
    }
    if (digits == 0) {
        return false;
    }
    value = negative ? -value : value;
    // Without a minus sign 2147483648 does not fit, and it is refused here.
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return false;
    }
    out = static_cast<std::int32_t>(value);
    return true;
}

// The text of a fixed-size field up to its terminating zero (or its end when there is none).
std::string_view zField(const char (&field)[kPageInfoFieldSize]) {
    // The size is tested before the character is read, so a field without a zero is not read past
    // its end. The view points into the record and must not outlive it.
    std::size_t n = 0;
    while (n < kPageInfoFieldSize && field[n] != '\0') {
        ++n;
    }
    return {field, n};
}

// The type bits that select depth and colour (bit 7 marks the plane order only).
std::int32_t zTypeCode(std::int32_t type) {
    // 0x83 and 3 are thus the same type to the functions below.
    return type & ~0x80;
}

// Changes ASCII letters only and does not depend on the locale.
char zLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int get_page_size(std::string_view text, std::int32_t &out) {
    // On failure the caller's value stays unchanged and errorno tells why.
    if (zLookup(kPaperSizes, text, out)) {
        return 1;
    }
    errorno = PDL_ERR_BAD_PARAMETER;
    return 0;
}

int get_page_orientation(std::string_view text, std::int32_t &out) {
    if (zLookup(kOrientations, text, out)) {
        return 1;
    }
    errorno = PDL_ERR_BAD_PARAMETER;
    return 0;
}

int get_media_type(std::string_view text, std::int32_t &out) {
    // Never fails, so an unknown media type does not stop getFormParam.
    if (!zLookup(kMediaTypes, text, out)) {
        out = -1;
    }
    return 1;
}

int get_resolution(std::string_view text, std::int32_t &out) {
    if (zLeadingInt(text, out)) {
        return 1;
    }
    errorno = PDL_ERR_BAD_PARAMETER;
    return 0;
}

int get_color_mode(std::string_view text, std::int32_t &out) {
    // A failure here, as in the duplex and bind-edge lookups below, is told by the result alone;
    // errorno is not touched.
    return zLookup(kColorModes, text, out) ? 1 : 0;
}

int get_duplex_mode(std::string_view text, std::int32_t &out) {
    return zLookup(kDuplexModes, text, out) ? 1 : 0;
}

int get_bind_edge(std::string_view text, std::int32_t &out) {
    return zLookup(kBindEdges, text, out) ? 1 : 0;
}

int get_bind_edge_shift(std::string_view text, std::int32_t &out) {
    if (zLeadingInt(text, out)) {
        return 1;
    }
    errorno = PDL_ERR_BAD_PARAMETER;
    return 0;
}

void get_image_degree(std::int32_t orientation, std::int32_t rotation, std::int32_t &out) {
    // In landscape the values swap in pairs: 0 with 1 and 2 with 3, so rotation 2 gives 3. Other
    // orientations pass the rotation through, and a value outside 0 to 3 gives 0.
    if (rotation < 0 || rotation > 3) {
        out = 0;
    } else if (orientation == 1) {
        static constexpr std::int32_t kLandscape[] = {1, 0, 3, 2};
        out = kLandscape[rotation];
    } else {
        out = rotation;
    }
}

void convert_page_size(std::string &pageName, std::string_view names) {
    while (true) {
        // Takes the comma-separated names one at a time; without a further comma, substr returns
        // the rest. The comparison is exact, so a space after a comma counts as part of the name:
        // "A3, A5" matches "A3" but not "A5".
        const std::size_t comma = names.find(',');
        if (names.substr(0, comma) == pageName) {
            pageName = "Custom";
            return;
        }
        if (comma == std::string_view::npos) {
            return;
        }
        names.remove_prefix(comma + 1);
    }
}

int getFormParam(std::string_view convertNames, std::uint32_t modelMethod,
                 const PageInfoRecord &pageInfo, FormInfo &form) {
    std::string pageName(zField(pageInfo.page_name));
    // Must come before the size lookup, so that a listed name is looked up as Custom and gets code
    // 0.
    if (!convertNames.empty()) {
        convert_page_size(pageName, convertNames);
    }
    if (!get_page_size(pageName, form.paperSize)) {
        return 0;
    }
    // The test is on the code, so 11x17 is changed as well as Ledger. 29 is not in the name table
    // and can come only from here.
    if ((modelMethod & kMethodLedgerCode29) != 0 && form.paperSize == 10) {
        form.paperSize = 29;
    }
    // The && chain stops at the first text that does not convert, leaving the later fields as they
    // were, so a form is complete only when 1 is returned. The rotation is not set here.
    const bool made = get_page_orientation(zField(pageInfo.page_orient), form.orientation) &&
                      get_media_type(zField(pageInfo.media_type), form.mediaType) &&
                      get_resolution(zField(pageInfo.resolution), form.resolution) &&
                      get_color_mode(zField(pageInfo.color_mode), form.color) &&
                      get_duplex_mode(zField(pageInfo.duplex), form.duplex) &&
                      get_bind_edge(zField(pageInfo.bind_edge), form.bindEdge) &&
                      get_bind_edge_shift(zField(pageInfo.bind_edge_shift), form.bindEdgeShift);
    return made ? 1 : 0;
}

int getFormParam(const PrinterContext *context, const PageInfoRecord *pageInfo, FormInfo *form) {
    if (context == nullptr || pageInfo == nullptr || form == nullptr) {
        return 0;
    }
    return getFormParam(context->convertUserPaper, context->modelMethod2, *pageInfo, *form);
}

int GetImageDepth(std::int32_t type) {
    // 0x83 becomes 3 and gives 1 bit. A type without its own case gives 2, type 0 included.
    switch (zTypeCode(type)) {
        case 3:
        case 6: return 1;
        case 5:
        case 8: return 4;
        default: return 2;
    }
}

int GetColorSpace(std::int32_t type) {
    // Not the same range as IsColor: type 2 counts as colour there but gives 0 here.
    const std::int32_t t = zTypeCode(type);
    return (t >= 3 && t <= 5) ? 10 : 0;
}

int IsColor(std::int32_t type) {
    const std::int32_t t = zTypeCode(type);
    return (t >= 2 && t <= 5) ? 1 : 0;
}

int GetBandWidth(const PrinterContext *context, int bytes) {
    if (context == nullptr) {
        return 0;
    }
    const std::int32_t type = context->pageDesc[PDL_PAGE_IMAGE_TYPE];
    if (type == 0) {
        return 0;
    }
    // Turns a line's bytes into pixels: 600 bytes at depth 2 are 600 * 8 / 2 = 2400. The product
    // is formed in 64 bits because bytes * 8 may not fit an int.
    return static_cast<int>(std::int64_t{bytes} * 8 / GetImageDepth(type));
}

int GetBoundary(std::uint32_t deviceVersion) {
    return (deviceVersion == 4176 || deviceVersion == 4182) ? 32 : 4;
}

int GetAdjustAlignment(std::uint32_t deviceVersion, int width) {
    const int unit = (deviceVersion == 4182 || deviceVersion == 4193) ? 128 : 32;
    // Rounds up to a multiple of the unit: a width of 130 gives 160 with a unit of 32 and 256 with
    // 128, and an exact multiple stays as it is.
    return static_cast<int>((std::int64_t{width} + unit - 1) / unit * unit);
}

// The first matching entry wins, unlike in SetCmmArgParams, where a later one overrides. The
// returned text belongs to the list.
const char *cups_option_get_value(const OptionlistEntry *options, std::string_view key) {
    for (const OptionlistEntry *node = options; node != nullptr; node = node->next) {
        if (node->key == nullptr || node->value == nullptr) {
            continue;
        }
        const std::string_view nodeKey(node->key);
        if (nodeKey.size() != key.size()) {
            continue;
        }
        bool equal = true;
        // Compared by hand because a string_view need not end in a zero, which strcasecmp relies
        // on. The sizes are already equal, so one index serves both.
        for (std::size_t i = 0; i < key.size() && equal; ++i) {
            equal = zLower(nodeKey[i]) == zLower(key[i]);
        }
        if (equal) {
            return node->value;
        }
    }
    return nullptr;
}

int checkWhiteLine(const std::uint8_t *bytes, std::size_t count) {
    // A line is white when all its bytes are 0xFF. An empty line counts as white.
    for (std::size_t i = 0; i < count; ++i) {
        if (bytes[i] != 0xFF) {
            return 0;
        }
    }
    return 1;
}

int double2int(double value) {
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and values outside the range
    // are handled before the cast, since converting them to int is undefined.
    const double rounded = std::round(value);
    if (std::isnan(rounded)) {
        return 0;
    }
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(rounded);
}

void dbgMessage(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void InitializeCTM(GraphicsState &state) {
    // The identity matrix: scale 1, no skew and no offset.
    state.ctm = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

void SetSolidBrush(GraphicsState &state, int index, std::uint8_t r, std::uint8_t g,
                   std::uint8_t b) {
    // An index outside the brush array is ignored without a report.
    if (index < 0 || index >= static_cast<int>(state.brushes.size())) {
        return;
    }
    SolidBrush &brush = state.brushes[index];
    brush.data.clear();
    brush.kind = 5;
    brush.color = {r, g, b};
}

void DeleteBrushData(GraphicsState &state) {
    for (SolidBrush &brush : state.brushes) {
        // clear() would keep the capacity; the swap really frees it.
        std::vector<std::uint8_t>().swap(brush.data);
    }
}

int InitializeGraphicsState(PrinterContext *context) {
    if (context == nullptr) {
        return 0;
    }
    // Frees an earlier state first, so repeated calls do not leak. If the allocation then fails,
    // the context holds null, not a stale pointer.
    CleanGraphicsState(context);
    auto *state = new (std::nothrow) GraphicsState;
    if (state == nullptr) {
        return 0;
    }
    InitializeCTM(*state);
    state->values = {5, 15597702, 0, 256};
    SetSolidBrush(*state, 0, 0, 0, 0);
    SetSolidBrush(*state, 1, 0, 0, 0);
    // From here the context owns the state, and CleanGraphicsState has to free it.
    context->drawingState = state;
    return 1;
}

void CleanGraphicsState(PrinterContext *context) {
    if (context == nullptr || context->drawingState == nullptr) {
        return;
    }
    DeleteBrushData(*context->drawingState);
    delete context->drawingState;
    // Null after the delete makes a second call return at the test above.
    context->drawingState = nullptr;
}
