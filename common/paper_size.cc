// The job's paper as the printer's paper code, with its size and margins in device dots.
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <cups/ppd.h>

#include "common/common_api.h"
#include "common/option_engine.h"
#include "common/string_options.h"

namespace {

// No row of the table uses 19, so a caller can tell this answer from a real match.
constexpr int kUnknownPaper = 19;
// The numbers are those of the IPP attribute orientation-requested: 3 portrait, 4 landscape, 5
// reverse landscape, 6 reverse portrait.
constexpr long kPortrait = 3;

// A row with fewer than six names leaves its remaining slots as empty views, which a search has to
// pass over.
struct PaperRow {
    std::array<std::string_view, 6> names;
    int code;
};

// Names are compared exactly; the first row that holds the name gives the code.
constexpr std::array<PaperRow, 49> kPaperTable = {{
    {{"A3", "A3_MAX"}, 1},
    {{"SRA3", "SRA3_MAX"}, 74},
    {{"A4", "A4_MAX", "A4.Fullbleed"}, 2},
    {{"A5", "A5_MAX", "A5.Fullbleed"}, 3},
    {{"A6", "A6_MAX", "A6.Fullbleed"}, 4},
    {{"B4", "B4_MAX"}, 6},
    {{"B5", "B5_MAX", "B5.Fullbleed"}, 7},
    {{"11x17", "11x17_MAX", "Ledger", "Ledger_MAX"}, 11},
    {{"12x18", "12x18_MAX"}, 102},
    {{"13x19", "13x19_MAX"}, 111},
    {{"Legal", "Legal_MAX", "Legal.Fullbleed"}, 12},
    {{"Letter", "Letter_MAX", "Letter.Fullbleed"}, 13},
    {{"Postcard", "Postcard_MAX", "Postcard.Fullbleed"}, 14},
    {{"dbl_postcard", "dbl_postcard_MAX", "DoublePostcardRotated",
      "DoublePostcardRotated.Fullbleed"},
     15},
    {{"4x_postcard", "4x_postcard_MAX", "200x297mm", "200x297mm.Fullbleed"}, 55},
    {{"Executive", "Executive_MAX", "Executive.Fullbleed"}, 10},
    {{"jenv_you4", "jenv_you4_MAX", "EnvYou4", "EnvYou4.Fullbleed"}, 26},
    {{"jenv_you3", "jenv_you3_MAX", "120x235mm", "120x235mm.Fullbleed"}, 213},
    {{"jenv_you2", "jenv_you2_MAX"}, 28},
    {{"jenv_kaku2", "jenv_kaku2_MAX", "EnvKaku2", "EnvKaku2.Fullbleed"}, 27},
    {{"jenv_chou3", "jenv_chou3_MAX", "jenv_you_chou3", "jenv_you_chou3_MAX", "EnvChou3",
      "EnvChou3.Fullbleed"},
     193},
    {{"Statement", "Statement_MAX", "Statement.Fullbleed"}, 60},
    {{"Envelope_C5", "Envelope_C5_MAX", "EnvC5", "EnvC5.Fullbleed"}, 21},
    {{"Com10", "Com10_MAX", "Env10", "Env10.Fullbleed"}, 22},
    {{"Monarch", "Monarch_MAX", "EnvMonarch", "EnvMonarch.Fullbleed"}, 23},
    {{"Envelope_B5", "Envelope_B5_MAX", "EnvISOB5", "EnvISOB5.Fullbleed"}, 25},
    {{"dl_envelope", "dl_envelope_MAX", "EnvDL", "EnvDL.Fullbleed"}, 24},
    {{"cardstock46", "cardstock46_MAX"}, 65},
    {{"cardstock58", "cardstock58_MAX"}, 66},
    {{"Oficio", "Oficio_MAX", "216x318mm", "216x318mm.Fullbleed"}, 62},
    {{"E_Oficio", "E_Oficio_MAX"}, 203},
    {{"B_Oficio", "B_Oficio_MAX", "B_Oficio.Fullbleed", "216x356mm", "216x356mm.Fullbleed"}, 204},
    {{"M_Oficio", "M_Oficio_MAX", "216x341mm", "216x341mm.Fullbleed"}, 210},
    {{"A_Oficio", "A_Oficio_MAX"}, 205},
    {{"Folio", "Folio_MAX"}, 63},
    {{"A_Letter", "A_Letter_MAX"}, 206},
    {{"A_Legal", "A_Legal_MAX"}, 207},
    {{"G_Letter", "G_Letter_MAX", "203x267mm", "203x267mm.Fullbleed"}, 208},
    {{"G_Legal", "G_Legal_MAX", "203x330mm", "203x330mm.Fullbleed"}, 209},
    {{"A_Foolscap", "A_Foolscap_MAX", "206x337mm", "206x337mm.Fullbleed"}, 202},
    {{"Foolscap", "Foolscap_MAX", "216x330mm", "216x330mm.Fullbleed"}, 61},
    {{"K_Legal", "K_Legal_MAX"}, 201},
    {{"I_Legal", "I_Legal_MAX", "215x345mm", "215x345mm.Fullbleed"}, 215},
    {{"IndexCard", "IndexCard_MAX", "3x5", "3x5.Fullbleed"}, 64},
    {{"K8", "K8_MAX"}, 211},
    {{"K16", "K16_MAX", "195x270mm", "195x270mm.Fullbleed"}, 212},
    {{"F4A", "F4A_MAX", "8.5x13.5", "8.5x13.5.Fullbleed"}, 214},
    {{"Photo_2L", "Photo_2L_MAX"}, 73},
    {{"5x7", "5x7_MAX"}, 136},
}};

using Rectangle = std::array<double, 4>;

// Walks the rows in order and stops at the first hit. The comparison is case-sensitive, so "A4"
// gives 2 while "a4" gives kUnknownPaper.
int PaperCodeOf(std::string_view name) {
    for (const PaperRow &row : kPaperTable) {
        for (std::string_view candidate : row.names) {
            // Without the empty test, an empty paper name would equal the first unused slot, which
            // is in the A3 row, and come back as code 1 instead of 19.
            if (!candidate.empty() && candidate == name) return row.code;
        }
    }
    return kUnknownPaper;
}

// Points (1/72 inch) to dots.
void zConvertResolution(int dpi, Rectangle &rectangle) {
    // The product is formed in double and not rounded: 612 points at 600 dpi become 612 * 600 / 72
    // = 5100 dots, and 595 points become about 4958.33.
    for (double &value : rectangle) value = value * dpi / 72.0;
}

// Landscape and reverse landscape exchange width and length (and the margins with them).
void zConvertOrientation(long orientation, Rectangle &rectangle) {
    // Portrait (3), reverse portrait (6) and unknown numbers leave the rectangle as it is.
    if (orientation != 4 && orientation != 5) return;
    // The swap fits both layouts in use. A size holds 0, 0, width, length, so only the second swap
    // shows; margins hold left, bottom, right, top, so left changes places with bottom and right
    // with top.
    std::swap(rectangle[0], rectangle[1]);
    std::swap(rectangle[2], rectangle[3]);
}

// The same variable serves as output and as default, so it must be set to 0 before the call; an
// option that stores nothing then reads as 0 points.
double ReadPoints(OptionlistEntry *list, const char *key) {
    double value = 0;
    zv::common::zGetValue(list, key, &value, nullptr, &value, zv::common::kDouble, 0);
    return value;
}

// The PPD calls are what names a queue's page sizes; libcups marks them deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct PpdCloser {
    // unique_ptr does not call its deleter for a null pointer, so a PPD that failed to open is not
    // closed.
    void operator()(ppd_file_t *ppd) const { ppdClose(ppd); }
};

}  // namespace

// A null list leaves every output untouched. Each output pointer may be null on its own, but size
// and margins, when given, must have room for four doubles.
extern "C" void Common_Optionlist_GetPaperSize(OptionlistEntry *list, int dpi, int *paperCode,
                                               int *isMax, long *orientation, double *size,
                                               double *margins) {
    if (list == nullptr) return;
    // Without either option the name is "Unknown", which no row holds.
    std::optional<std::string> name = zv::common::GetMacRomanString(list, "media", nullptr);
    // "media" wins over "PageSize": the second option is read only when the first gives no text at
    // all. A "media" that is present but empty still counts, and ends as kUnknownPaper.
    if (!name) name = zv::common::GetMacRomanString(list, "PageSize", nullptr);
    const std::string paper = name.value_or("Unknown");
    const int code = PaperCodeOf(paper);
    // The flag comes from the name's spelling, not from the table. "A4_MAX" gives code 2 with flag
    // 1, and a name that no row holds can still give 19 with flag 1.
    const int max = paper.find("MAX") != std::string::npos ? 1 : 0;

    // Portrait is set first because the variable is also passed as the default of the read below.
    long turn = kPortrait;
    zv::common::zGetValue(list, "orientation-requested", &turn, nullptr, &turn, zv::common::kLong,
                          0);

    // The size comes from the page options alone, whatever the paper's name.
    Rectangle pageSize = {0, 0, ReadPoints(list, "ZVPageWidth"), ReadPoints(list, "ZVPageLength")};
    // For example, 612 x 792 points at 600 dpi become 0, 0, 5100, 6600, and orientation 4 then
    // turns them into 0, 0, 6600, 5100.
    zConvertResolution(dpi, pageSize);
    zConvertOrientation(turn, pageSize);
    Rectangle pageMargins = {ReadPoints(list, "ZVPageLeft"), ReadPoints(list, "ZVPageBottom"),
                             ReadPoints(list, "ZVPageRight"), ReadPoints(list, "ZVPageTop")};
    zConvertResolution(dpi, pageMargins);
    zConvertOrientation(turn, pageMargins);

    if (paperCode != nullptr) *paperCode = code;
    if (isMax != nullptr) *isMax = max;
    if (orientation != nullptr) *orientation = turn;
    if (size != nullptr) std::memcpy(size, pageSize.data(), sizeof pageSize);
    if (margins != nullptr) std::memcpy(margins, pageMargins.data(), sizeof pageMargins);
}

// Returns -1 when no PPD is named or it cannot be opened, and 0 otherwise. A size that the PPD
// does not hold also returns 0, so a caller recognises it by the zeros in size.
extern "C" int Common_Optionlist_GetPaperSize2(OptionlistEntry *list, const char *sizeName, int dpi,
                                               double *size) {
    if (list == nullptr || size == nullptr) return 0;
    Rectangle pageSize = {0, 0, 0, 0};
    // The output is cleared before the first step that can fail, so the -1 returns leave four
    // zeros behind and not the caller's old numbers.
    std::memcpy(size, pageSize.data(), sizeof pageSize);
    // CUPS sets this variable to the queue's PPD file for the filters it runs.
    const char *path = std::getenv("PPD");
    if (path == nullptr) return -1;
    std::unique_ptr<ppd_file_t, PpdCloser> ppd(ppdOpenFile(path));
    if (!ppd) return -1;
    // Without a name the look-up would answer the marked size; no size is asked for then.
    ppd_size_t *found = sizeName != nullptr ? ppdPageSize(ppd.get(), sizeName) : nullptr;
    if (found != nullptr) {
        // The entry found belongs to the open PPD, so its numbers are copied out before ppd closes
        // the file at the end of the function. No orientation is applied here: width stays ahead
        // of length.
        pageSize = {0, 0, found->width, found->length};
        zConvertResolution(dpi, pageSize);
        std::memcpy(size, pageSize.data(), sizeof pageSize);
    }
    return 0;
}
#pragma GCC diagnostic pop
