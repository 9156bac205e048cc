// The host grey-to-black path's colour management, over the colour API.
#include "pagedata/cmm.h"

#include <strings.h>

#include <cstdlib>
#include <string_view>

#include "pagedata/printer_context.h"

namespace {

// One row pairs an option's text with the number the colour API takes for it. FindRow compares the
// text without regard to case.
struct CodeRow {
    const char *name;
    short code;
};

// These numbers are separate from the paper codes in form_params.cc: A4 is 9 here and 2 there, so
// the two tables must not be merged. A name that is not listed keeps the default 9 of the argument
// records.
constexpr CodeRow kPaperCodes[] = {{"Letter", 1},
                                   {"Legal", 5},
                                   {"Statement", 6},
                                   {"Executive", 7},
                                   {"A4", 9},
                                   {"A5", 11},
                                   {"B5", 13},
                                   {"Postcard", 43},
                                   {"dbl_postcard", 69},
                                   {"4x_postcard", 4300},
                                   {"jenv_chou3", 73},
                                   {"jenv_you_chou3", 73},
                                   {"jenv_you2", 262},
                                   {"jenv_you4", 91},
                                   {"Monarch", 37},
                                   {"Com10", 20},
                                   {"Envelope_C5", 28},
                                   {"Envelope_B5", 34},
                                   {"dl_envelope", 27},
                                   {"Index_3x5", 4600},
                                   {"16K", 4328},
                                   {"Foolscap", 14}};

// Gradation's 0x20 is also the default in the argument records, so a job without the option
// screens as if it had asked for Gradation.
constexpr CodeRow kDitherCodes[] = {
    {"Resolution", 0x21}, {"Gradation", 0x20}, {"ColorTone", 0x220}, {"Off", 0x4020}};

// The table is taken by reference so that its length is deduced. The result points into the static
// table, or is null when no row matches.
template <std::size_t N>
const CodeRow *FindRow(const CodeRow (&rows)[N], const char *value) {
    for (const CodeRow &row : rows)
        if (strcasecmp(row.name, value) == 0) return &row;
    return nullptr;
}

// The API takes a writable name or null. The pointer stays good only while the string is neither
// changed nor destroyed, and null stands for a job that named no printer.
char *Name(std::string &text, bool has) {
    return has ? text.data() : nullptr;
}

// The colour API's per-line calls on the page's objects.
zv::pagedata::GrayToKEngine EngineOf(CmmState &state) {
    // The engine stores the address of the state, so it must not outlive it. The lambdas capture
    // nothing and get the state back through `user`.
    zv::pagedata::GrayToKEngine e;
    e.user = &state;
    e.grayToK = [](void *user, const uint8_t *src, uint8_t *dst, int pixels, int objType) {
        auto *s = static_cast<CmmState *>(user);
        return zrctGrayToKLine(s->ctObj, const_cast<uint8_t *>(src), dst, pixels, objType) == 1;
    };
    e.halftone = [](void *user, const uint8_t *src, uint8_t *dst, int y, int objType) {
        auto *s = static_cast<CmmState *>(user);
        zrhtConvertLine(s->htObj, const_cast<uint8_t *>(src), dst, 0, y, objType);
    };
    // A record that reports a matrix screens by thresholds alone (or does not screen at all):
    // zero black sets no bit and no line depends on another. Diffusion and TBIC records carry
    // their errors from line to line and report none.
    e.blankStaysBlank = [](void *user, int objType) {
        // Called without a buffer and with size 0: only the returned value is wanted here, not the
        // matrix itself.
        auto *s = static_cast<CmmState *>(user);
        return zrhtGetDither(s->htObj, nullptr, 0, objType) > 0;
    };
    return e;
}

}  // namespace

int SetCmmArgParams(ZROEFDev *device, const OptionlistEntry *options, CmmCmsArgs *cms,
                    CmmCtArgs *ct, CmmHtArgs *ht) {
    // Tested before the reset, so a refused call leaves all three records as they were. The device
    // may be null; only the calibration pointer depends on it.
    if (options == nullptr || cms == nullptr || ct == nullptr || ht == nullptr) return -1;
    *cms = CmmCmsArgs{};
    *ct = CmmCtArgs{};
    *ht = CmmHtArgs{};
    // Options apply in list order, so the last of several printer names wins. The draft bit is
    // different: once set, a later entry does not clear it.
    for (const OptionlistEntry *e = options; e != nullptr; e = e->next) {
        // strcasecmp needs two real strings, so an entry lacking its key or its value is passed
        // over.
        if (e->key == nullptr || e->value == nullptr) continue;
        const char *key = e->key;
        const char *value = e->value;
        if (strcasecmp(key, "ZVPrinterName") == 0) {
            cms->pPrtName = ct->pPrtName = ht->pPrtName = value;
            cms->hasName = ct->hasName = ht->hasName = true;
        } else if (strcasecmp(key, "PageSize") == 0) {
            // An unlisted size is no error: "A5" sets 11 in both records, while "A3" has no row
            // and leaves the 9 from the reset.
            if (const CodeRow *row = FindRow(kPaperCodes, value))
                ct->nPaperSize = ht->nPaperSize = row->code;
        } else if (strcasecmp(key, "ZVHalftone") == 0) {
            // One choice drives text, graphics and image alike in the ct record, and the single
            // dither of the ht record, so both objects start with the same screening.
            if (const CodeRow *row = FindRow(kDitherCodes, value))
                ct->nDitherText = ct->nDitherGraphics = ct->nDitherImage = ht->nDither = row->code;
        } else if (strcasecmp(key, "ZVOptCalibType") == 0) {
            // The option counts from one and the record from zero: "1" gives 0 and "3" gives 2,
            // which is also the default.
            ct->nCalibVer = short(std::atoi(value) - 1);
            // Without this option pCalib stays null from the reset, even when the device holds
            // calibration data.
            ct->pCalib = device != nullptr ? device->calibrationData : nullptr;
        } else if (strcasecmp(key, "ZVDraftMode") == 0 && strcasecmp(value, "True") == 0) {
            // The bit is added with OR so that other mode bits would survive.
            ct->nMode = short(ct->nMode | 0x20);
        }
    }
    return 0;
}

void ClearCmmArgParams(CmmCmsArgs *cms, CmmCtArgs *ct, CmmHtArgs *ht) {
    // Swapping with an empty string gives the memory back, which clear() need not do. With hasName
    // false, Name then yields null. The other fields keep their values until the next
    // SetCmmArgParams.
    if (cms != nullptr) std::string().swap(cms->pPrtName), cms->hasName = false;
    if (ct != nullptr) std::string().swap(ct->pPrtName), ct->hasName = false;
    if (ht != nullptr) std::string().swap(ht->pPrtName), ht->hasName = false;
}

int InitializeCmm(CmmCmsArgs *cms, CmmCtArgs *ct, CmmHtArgs *ht, PrinterContext *context) {
    if (cms == nullptr || ct == nullptr || ht == nullptr || context == nullptr ||
        context->cmm == nullptr)
        return -1;
    CmmState &s = *context->cmm;
    // Forgets the old pointers without ending their objects, so TerminateCmm must have run for the
    // previous page. It also leaves null for each object not reached when a start fails, and
    // TerminateCmm skips nulls.
    s.cmsObj = s.ctObj = s.htObj = nullptr;
    // The starts cut a marker off the name in place: each gets its own copy.
    s.cmsObj = zrcmsInitialize(Name(cms->pPrtName, cms->hasName), cms->nColorMode, cms->nResolution,
                               &cms->pImage, &cms->pGraphics, &cms->pText, &cms->pLutInfo,
                               cms->nPdlId, cms->pDataDir.data());
    // Objects started before a failure stay in the state; nothing is ended here, so the caller has
    // to pass them to TerminateCmm.
    if (s.cmsObj == nullptr) return -1;
    s.ctObj =
        zrctInitialize2(Name(ct->pPrtName, ct->hasName), ct->nMode, ct->nOrientation,
                        ct->nPaperSize, ct->nDitherText, ct->nDitherGraphics, ct->nDitherImage,
                        ct->nCalibVer, ct->pCalib, &ct->pLutInfo, ct->nPdlId, ct->pDataDir.data());
    if (s.ctObj == nullptr) return -1;
    s.htObj =
        zrhtInitialize(Name(ht->pPrtName, ht->hasName), ht->nMode, ht->nOrientation, ht->nPaperSize,
                       ht->nDither, ht->nHpos, ht->nPixels, ht->nPdlId, ht->pDataDir.data());
    return s.htObj == nullptr ? -1 : 0;
}

int TerminateCmm(ZRXJObj *cms, ZRCTObj *ct, ZRHTObj *ht, PrinterContext *context) {
    // Ends the objects in the reverse of their starting order. Null ones are skipped, which makes
    // this usable after a partly failed InitializeCmm.
    if (ht != nullptr) zrhtTerminate(ht);
    if (ct != nullptr) zrctTerminate(ct);
    // Only this object decides the result: with a null cms the function returns -1 even if the
    // other two were ended.
    const bool ended = cms != nullptr && zrcmsTerminate(cms) == 1;
    if (context != nullptr && context->cmm != nullptr) {
        CmmState &s = *context->cmm;
        // With the pointers cleared, a later ConvertGray8ToK1 returns -1 instead of using ended
        // objects.
        s.cmsObj = s.ctObj = s.htObj = nullptr;
    }
    return ended ? 0 : -1;
}

int CopyRasterData(const unsigned char *data, int lineBytes, int lines, PrinterContext *context) {
    if (context == nullptr || context->cmm == nullptr) return -1;
    // Storing grey lines needs none of the colour objects, so unlike ConvertGray8ToK1 this does
    // not check for them.
    return context->cmm->page.CopyRasterData(data, lineBytes, lines);
}

int ConvertGray8ToK1(PrinterContext *context, const unsigned char *attributes, int attrLineBytes,
                     int lines, std::vector<uint8_t> &out, int &outLineBytes, int &outLines) {
    if (context == nullptr || context->cmm == nullptr) return -1;
    CmmState &s = *context->cmm;
    // The conversion uses the ct and ht objects only, so a missing cms object does not stop it.
    if (s.ctObj == nullptr || s.htObj == nullptr) return -1;
    return s.page.ConvertGray8ToK1(attributes, attrLineBytes, lines, EngineOf(s), out, outLineBytes,
                                   outLines);
}
