// Colour-table parameters of levels 6 to 9.
#include "colourdata/ct_params.h"
#include "colourdata/ct_params_l9.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <type_traits>

#include "colour/calib_records.h"
#include "colour/portability/wcl.h"
#include "colourdata/calib_arith.h"
#include "colourdata/cmi_work.h"
#include "colourdata/ct_record.h"
#include "colourdata/soft_tor.h"

// Collects what a page needs from the colour-table image: colour or monochrome LUTs, dither gammas
// and calibration output. The exported getters of levels 6 to 9 all end in GetParameter, which
// takes a Level for the differences, loads the LUTs, runs the engine's calibration (6 to 8) or
// fills the user tables (9), and turns to Fallback when that gives nothing. Tables handed out are
// either copies kept in the work record or addresses inside the image, in which case bFreeCMDF may
// be cleared to keep the image alive. Helpers at the end lend the same steps to other levels.
static_assert(std::is_same_v<decltype(&CT_GetParameterL6), LPFN_CTGETPARAMETERL6>);
// CtParameterGetterSlot casts the getters to one common type, where the compiler no longer sees
// their arguments. These checks are what reports a signature that has drifted from its pointer
// type.
static_assert(std::is_same_v<decltype(&CT_GetParameterL7), LPFN_CTGETPARAMETERL7>);
static_assert(std::is_same_v<decltype(&CT_GetParameterL8), LPFN_CTGETPARAMETERL8>);
static_assert(std::is_same_v<decltype(&CT_GetParameterL9), LPFN_CTGETPARAMETERL9>);
static_assert(std::is_same_v<decltype(&CTL6_GetSubObjectData), LPFN_CT_GETSUBOBJECTDATA>);

// Our own model rows: which printers of the family take which engine's calibration.
ZV_EXPORT_C const CTL6_INFO CTL6_InfoTable[7] = {
    {"Zorvan LBP-C610 KD", GetCalOutputTbl_T521},
    {"Zorvan LBP-C611 KD", GetCalOutputTbl_T521},
    {"Zorvan LBP-C612 KD", GetCalOutputTbl_T521},
    {"Zorvan MF-C613 KD", GetCalOutputTbl_T521},
    {"Zorvan LBP-C620 KD", GetCalOutputTbl_T586SA},
    {"Zorvan MF-C621 KD", GetCalOutputTbl_T586SA},
    {nullptr, nullptr},
};
// Level 7 rows also carry the density tables and toner limit that TonerLimit hands to SoftTOR. The
// row of nulls must stay last, because FindRow stops there.
ZV_EXPORT_C const CTL7_INFO CTL7_InfoTable[9] = {
    {"Zorvan LBP-C710 KD", GetCalOutputTbl_T586MA, GetCBCParameter_T586MA, GetTORLimit_T586MA},
    {"Zorvan LBP-C711 KD", GetCalOutputTbl_T586MA, GetCBCParameter_T586MA, GetTORLimit_T586MA},
    {"Zorvan LBP-C712 KD", GetCalOutputTbl_T586MA, GetCBCParameter_T586MA, GetTORLimit_T586MA},
    {"Zorvan MF-C713 KD", GetCalOutputTbl_T586MA, GetCBCParameter_T586MA, GetTORLimit_T586MA},
    {"Zorvan MF-C714 KD", GetCalOutputTbl_T586MA, GetCBCParameter_T586MA, GetTORLimit_T586MA},
    {"Zorvan LBP-C730 KD", GetCalOutputTbl_TAVINDE, GetCBCParameter_TAVINDE, GetTORLimit_TAVINDE},
    {"Zorvan LBP-C731 KD", GetCalOutputTbl_TAVINDE, GetCBCParameter_TAVINDE, GetTORLimit_TAVINDE},
    {"Zorvan MF-C732 KD", GetCalOutputTbl_TAVINDE, GetCBCParameter_TAVINDE, GetTORLimit_TAVINDE},
    {nullptr, nullptr, nullptr, nullptr},
};
// kLevel8 stores this table in the pointer it shares with level 6, so CTL8_INFO and CTL6_INFO have
// to remain the same type.
ZV_EXPORT_C const CTL8_INFO CTL8_InfoTable[9] = {
    {"Zorvan LBP-C810 KD", GetCalOutputTbl_VORNEL},
    {"Zorvan LBP-C811 KD", GetCalOutputTbl_VORNEL},
    {"Zorvan MF-C812 KD", GetCalOutputTbl_VORNEL},
    {"Zorvan MF-C813 KD", GetCalOutputTbl_VORNEL},
    {"Zorvan LBP-C850 KD", GetCalOutputTbl_BRELLIN_OSKAVE},
    {"Zorvan LBP-C851 KD", GetCalOutputTbl_BRELLIN_OSKAVE},
    {"Zorvan MF-C852 KD", GetCalOutputTbl_BRELLIN_OSKAVE},
    {"Zorvan MF-C853 KD", GetCalOutputTbl_BRELLIN_OSKAVE},
    {nullptr, nullptr},
};

namespace {

using zv::colourdata::CtRecord;

constexpr uint32_t kCadModeRecord = 0x05000000;
constexpr uint32_t kGrayToKSwitch = 0x07000000;
constexpr uint32_t kLut1 = 0x01010101;
constexpr uint32_t kLut2 = 0x01010201;
constexpr uint32_t kCadTextLut = 0x01020307;
constexpr uint32_t kMonoLut = 0x08010000;
constexpr uint32_t kCadTextMonoLut = 0x08020000;
// Indexed by the sub-object number less one; SubObjectCount counts those that are present.
constexpr uint32_t kSubObjectRecords[3] = {0x0A010000, 0x0A020000, 0x0A030000};
// Written by Fallback in place of a LUT's own transfer identifier.
constexpr uint32_t kFallbackTransferID = 9999;
// Bit count reported for all three objects when the dither gammas cannot be loaded.
constexpr uint32_t kFailedOutBitCount = 10;
constexpr std::size_t kEntries12 = 4081;

// The work record's table rows: copies handed to the engine, freed by Release.
enum CopyRow { kLut1Copy = 0, kLut2Copy = 1, kMonoLutCopy = 2, kDitherGammaCopy = 3 };
// CtHandOut casts CtCopy straight to CopyRow, so the two enumerations must number their rows
// alike.
static_assert(kMonoLutCopy == int(zv::colourdata::CtCopy::kMonoLut) &&
              kLut2Copy == int(zv::colourdata::CtCopy::kLut2));

// Gives null both for a missing handle and for a handle that holds no record, so callers need one
// test only.
CmiWorkCT *WorkOf(void **work) {
    return work == nullptr ? nullptr : static_cast<CmiWorkCT *>(*work);
}

void *ImageOf(void **work) {
    CmiWorkCT *record = WorkOf(work);
    return record == nullptr ? nullptr : record->lpCMDF;
}

CtRecord Find(void **work, const char *printerName, uint32_t id) {
    return CtRecord::Find(ImageOf(work), printerName, id);
}

// A copy of bytes in a block of at least minimum bytes, padded with the last element of the
// given size (or zeros), kept in the work record's slot; null when it cannot be allocated.
void *KeepCopy(CmiWorkCT &record, CopyRow row, std::size_t object, std::span<const uint8_t> bytes,
               std::size_t minimum, std::size_t element) {
    // The block covers the payload and the minimum, whichever is larger. A gamma of 4081 bytes
    // with a minimum of 4093 and element 1 gets its last byte repeated 12 times.
    const std::size_t size = std::max(bytes.size(), minimum);
    auto *copy = static_cast<uint8_t *>(zrwclGlobalAlloc(0, size));
    if (copy == nullptr) return nullptr;
    if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
    // With element 0, or a payload shorter than one element, the padding stays zero.
    if (element != 0 && bytes.size() >= element)
        for (std::size_t at = bytes.size(); at + element <= size; at += element)
            std::memcpy(copy + at, bytes.data() + bytes.size() - element, element);
    void *&slot = record.lpTables[row][object];
    // The earlier copy is freed only after the new one is complete. A failed allocation has
    // already returned by then and leaves the slot as it was.
    zrwclGlobalFree(slot);
    slot = copy;
    return copy;
}

// Hands out a copy of a payload, or (when no copy can be made and the payload is long enough)
// its address in the image, which then must outlive FreeCMDF.
void *HandOut(CmiWorkCT &record, CopyRow row, std::size_t object, std::span<uint8_t> payload,
              std::size_t minimum, std::size_t element) {
    if (void *copy = KeepCopy(record, row, object, payload, minimum, element)) return copy;
    // A payload below the minimum cannot stand in for the copy, because its reader would run past
    // its end.
    if (payload.size() < minimum) return nullptr;
    // The flag belongs to the whole record: one address handed out this way keeps the entire
    // image.
    record.bFreeCMDF = 0;
    return payload.data();
}

// A colour LUT that already covers the kernels' fixed layout is read where it lies in the image,
// which then stays until Release: copying it would fill six fresh 256-KiB blocks at every start,
// and the page faults of those blocks cost far more than the copies themselves. A shorter one gets
// a zero-padded copy.
void *ColourLutOf(CmiWorkCT &record, CopyRow row, std::size_t object, std::span<uint8_t> payload) {
    // The slot in lpTables is not used on this path, since the LUT belongs to the image and must
    // not be freed by itself.
    if (payload.size() >= kColourLutBytes) {
        record.bFreeCMDF = 0;
        return payload.data();
    }
    return HandOut(record, row, object, payload, kColourLutBytes, 0);
}

int16_t Dither(const int16_t *ditherEx, std::size_t object) {
    return ditherEx == nullptr ? 0 : ditherEx[object];
}

// Builds 0x03ggvv00. Here gg is 1 to 3 by dither bits 0x80 and 0x10, plus 3 in monochrome, and vv
// depends on the remaining bits. Colour with dither 0x2000 gives 0x03010600; monochrome with
// 0x0018 gives 0x03060400.
uint32_t GammaDataID(int16_t mode, int16_t dither) {
    const bool colour = (mode & 0x01) != 0;
    uint32_t g = (dither & 0x10) != 0 ? 3 : (dither & 0x80) != 0 ? 2 : 1;
    if (!colour) g += 3;
    uint32_t v = 2;
    // The first match wins. Bit 0x2000 comes last and counts only where neither 0x10 nor 0x80 is
    // set; with 0x2010 in colour vv stays 2 and the result is 0x03030200.
    if ((dither & (0x200 | 0x400)) != 0)
        v = 3;
    else if ((dither & 0x08) != 0)
        v = 4;
    else if ((dither & 0x01) != 0)
        v = 1;
    else if ((g == 1 || g == 4) && (dither & 0x2000) != 0)
        v = 6;
    return 0x03000000u | g << 16 | v << 8;
}

// Loads the gammas of the three objects as a unit. If one of them fails, fail clears all three
// pointers, also those already set, so a caller never sees a partly filled list.
bool DitherGamma(void **work, const char *printerName, int16_t mode, const int16_t *ditherEx,
                 int32_t *outBitCount, void **ditherGamma) {
    CmiWorkCT *record = WorkOf(work);
    const bool precise = (mode & 0x80) != 0;
    const bool colour = (mode & 0x01) != 0;
    auto fail = [&] {
        for (std::size_t i = 0; i < 3; ++i) {
            if (ditherGamma != nullptr) ditherGamma[i] = nullptr;
            if (outBitCount != nullptr) outBitCount[i] = kFailedOutBitCount;
        }
        return false;
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const CtRecord gamma = Find(work, printerName, GammaDataID(mode, Dither(ditherEx, i)));
        const auto type = gamma.Word(0), bits = gamma.Word(3), size = gamma.Word(4);
        // Only records whose first word is 2 are accepted. Word 3 is the bit count and word 4 the
        // payload size; the payload begins at byte 20, behind these five words.
        if (record == nullptr || type.value_or(0) != 2 || !bits || !size) return fail();
        // The engines read precise gammas as WORDs and the others as bytes, so 8 bits are required
        // without mode bit 0x80 and refused with it.
        if (precise ? *bits == 8 : *bits != 8) return fail();
        const std::span<uint8_t> payload = gamma.Range(20, *size);
        if (payload.data() == nullptr) return fail();
        // The engines index a gamma up to 4 x 1023; a shorter one is handed out padded.
        const std::size_t element = precise ? 2 : 1;
        // Counted in bytes: 4093 for byte gammas, 8186 for WORD gammas.
        const std::size_t minimum = kDitherGammaEntries * element;
        void *handed = nullptr;
        if (!colour && payload.size() >= minimum)
            handed = payload.data();
        else
            handed = HandOut(*record, kDitherGammaCopy, i, payload, minimum, element);
        if (handed == nullptr) return fail();
        if (ditherGamma != nullptr) ditherGamma[i] = handed;
        // Without mode bit 0x80 a successful load leaves outBitCount unchanged.
        if (precise && outBitCount != nullptr) outBitCount[i] = static_cast<int32_t>(*bits);
    }
    return true;
}

// A missing record or word reads as 0, which MonoLuts takes as no monochrome LUT; it goes on only
// with 1.
uint32_t GrayToKID(void **work, const char *printerName) {
    return Find(work, printerName, kGrayToKSwitch).Word(1).value_or(0);
}

int32_t SubObjectCount(void **work, const char *printerName) {
    int32_t count = 0;
    // A record counts when it has word 6, that is, when all seven values SubObjectData hands out
    // are there.
    for (uint32_t id : kSubObjectRecords) count += Find(work, printerName, id).Word(6) ? 1 : 0;
    return count;
}

int32_t SubObjectData(void **work, const char *printerName, uint32_t index, uint32_t *type,
                      uint32_t *initialize, uint32_t *reference, uint32_t *t300, uint32_t *t600,
                      uint32_t *t1200, uint32_t *t2400) {
    // The index is one-based, 1 to 3; other values give 0 and leave the outputs untouched.
    if (index < 1 || index > 3) return 0;
    const CtRecord rule = Find(work, printerName, kSubObjectRecords[index - 1]);
    if (!rule.Word(6)) return 0;
    // Listed in the order of the record's words, which differs from the parameters: word 0 is
    // initialize and word 1 is type. Null outputs are skipped.
    uint32_t *outs[7] = {initialize, type, reference, t300, t600, t1200, t2400};
    for (std::size_t w = 0; w < 7; ++w)
        if (outs[w] != nullptr) *outs[w] = *rule.Word(w);
    return 1;
}

// The last byte of a default calibration identifier, by the entry's target density type and the
// dither word.
uint32_t CalibTargetCode(const USERCALIBTBL &entry, int16_t d) {
    // Rows by the dither word, columns target density type 1, 2 and any other.
    static constexpr uint32_t kT[5][3] = {{0x0F, 0x0D, 0x0E},
                                          {0x09, 0x07, 0x08},
                                          {0x0C, 0x0A, 0x0B},
                                          {0x03, 0x01, 0x02},
                                          {0x06, 0x04, 0x05}};
    // Here 0x2000 has the highest priority, unlike in GammaDataID, where it is tested last. Dither
    // 0x2208 takes row 0; 0x0208 takes row 1, which with density type 2 gives 0x07.
    std::size_t row = 4;
    if ((d & 0x2000) != 0)
        row = 0;
    else if ((d & (0x200 | 0x400)) != 0)
        row = 1;
    else if ((d & 0x08) != 0)
        row = 2;
    else if ((d & 0x01) != 0)
        row = 3;
    const std::size_t column = entry.dwTargetDensityType == 1   ? 0
                               : entry.dwTargetDensityType == 2 ? 1
                                                                : 2;
    return kT[row][column];
}

// Builds 0x13mmggtt from media type, dither and mode bits, and target code. In colour, media type
// 2, dither 0x0014 and density type 1 give mm = 3, gg = 6 and tt = 0x06, so 0x13030606. The answer
// is 0 when there is no such entry.
uint32_t CalibDataID(const USERCALIBINFO *info, int16_t mode, int16_t d, uint32_t index) {
    if (info == nullptr || info->lpUserCalibTable == nullptr ||
        index >= info->dwCalibrationTableNum)
        return 0;
    const USERCALIBTBL &entry = info->lpUserCalibTable[index];
    const uint32_t m = entry.dwMediaType == 1 ? 2 : entry.dwMediaType == 2 ? 3 : 1;
    const bool b04 = (d & 0x04) != 0, b02 = (d & 0x02) != 0;
    uint32_t g;
    if ((mode & 0x01) != 0) {
        if ((d & 0x10) != 0)
            g = b04 ? 6 : 3;
        else if ((d & 0x80) != 0)
            g = b04 ? 5 : 2;
        else
            g = b04 ? 4 : 1;
    } else {
        // Monochrome needs bit 0x04 or 0x02 for a group of its own; with neither, the group is 0.
        // If both are set, 0x04 wins.
        if ((d & 0x10) != 0)
            g = b04 ? 6 : b02 ? 3 : 0;
        else if ((d & 0x80) != 0)
            g = b04 ? 5 : b02 ? 2 : 0;
        else
            g = b04 ? 4 : b02 ? 1 : 0;
    }
    return 0x13000000u | m << 16 | g << 8 | CalibTargetCode(entry, d);
}

bool DefaultCalibTable(void **work, const char *printerName, uint32_t id, uint32_t inputDepth,
                       uint32_t outputDepth, void *table) {
    // The depth is bounded before it is used as a shift count below.
    if (table == nullptr || inputDepth > 16) return false;
    const CtRecord record = Find(work, printerName, id);
    // Words 1 to 3 hold input depth, output depth and payload size, and the payload follows at
    // byte 16. Both depths have to match the request exactly, as nothing is converted.
    const auto in = record.Word(1), out = record.Word(2), size = record.Word(3);
    if (!in || !out || !size || *in != inputDepth || *out != outputDepth) return false;
    // The table holds 4 x 2^inputDepth WORDs; a larger record is refused.
    if (*size > (std::size_t{4} << inputDepth) * 2) return false;
    const std::span<uint8_t> payload = record.Range(16, *size);
    if (payload.data() == nullptr) return false;
    std::memcpy(table, payload.data(), payload.size());
    return true;
}

// Fills four equal straight lines of 2^inputDepth WORDs, one after the other. An input depth above
// 16 leaves the table alone.
void StraightUserTable(uint16_t *table, uint32_t inputDepth, uint32_t outputDepth) {
    if (inputDepth > 16) return;
    const uint64_t n = uint64_t{1} << inputDepth;
    const uint64_t step = outputDepth >= 16 ? 0 : (uint64_t{1} << outputDepth) & 0xFFFF;
    for (uint64_t c = 0; c < 4; ++c)
        for (uint64_t j = 0; j < n; ++j)
            table[c * n + j] = static_cast<uint16_t>((n / 2 + j * step) / n);
}

// The level's differences.
struct Level {
    // Also steers behaviour: TonerLimit, MonoLuts, Fallback and GetParameter compare it directly.
    int number;
    const CTL6_INFO *rows2;  // levels 6 and 8
    const CTL7_INFO *rows4;  // level 7
};

template <typename Row>
const Row *FindRow(const Row *rows, const char *printerName) {
    // With no printer name the first row is taken. An unknown name ends at the row of nulls, so
    // the result is never null but its function pointers can be, and callers have to test those.
    if (printerName == nullptr) return rows;
    const Row *row = rows;
    while (row->modelName != nullptr && std::strcmp(row->modelName, printerName) != 0) ++row;
    return row;
}

char *FValuesOf(void *calib) {
    // CALIB4 begins with the members of CALIB3, so the F values lie at the same place.
    static_assert(offsetof(CALIB3, chFvalue_Y) == offsetof(CALIB4, chFvalue_Y));
    return calib == nullptr ? nullptr
                            : reinterpret_cast<char *>(&static_cast<CALIB3 *>(calib)->chFvalue_Y);
}

// Hands SoftTOR or SoftTOR2 a writable pointer to the record's F values. Level 7 adds its engine's
// density tables and limit, levels 8 and 9 need none, and level 6 does nothing.
void TonerLimit(const Level &level, void **work, const char *printerName, int16_t mode,
                void *calib) {
    char *f = FValuesOf(calib);
    void *image = ImageOf(work);
    if (f == nullptr || image == nullptr) return;
    if (level.number == 7) {
        const CTL7_INFO *row = FindRow(level.rows4, printerName);
        // The row of nulls, reached by an unknown printer, ends here.
        if (row->lpfnGetCBCParameter == nullptr || row->lpfnGetTORLimit == nullptr) return;
        const int32_t *offset = nullptr, *gain = nullptr, *divisor = nullptr;
        uint32_t limit = 0;
        row->lpfnGetCBCParameter(&offset, &gain, &divisor);
        row->lpfnGetTORLimit(&limit);
        SoftTOR(image, printerName, mode, f, offset, gain, divisor, static_cast<int32_t>(limit));
    } else if (level.number >= 8) {
        SoftTOR2(image, printerName, mode, f);
    }
}

void ColourLuts(void **work, const char *printerName, int16_t mode, uint32_t cadType,
                uint32_t *transferID, LUTPARAM *lutparam, LUTPARAMHQ *lutparamHQ) {
    CmiWorkCT *record = WorkOf(work);
    if (record == nullptr) return;
    const bool precise = (mode & 0x80) != 0;
    for (std::size_t i = 0; i < 3; ++i) {
        // Only object 0 can take the CAD text LUT, and only with mode bit 0x40 and CAD type 3. In
        // that case both LUT slots are served from the same record.
        const bool cadText = i == 0 && (mode & 0x40) != 0 && cadType == 3;
        const CtRecord lut1 = Find(work, printerName, cadText ? kCadTextLut : kLut1);
        const std::span<uint8_t> payload1 = lut1.Payload(12);
        // A missing LUT skips this object only, and its outputs keep their earlier values.
        if (payload1.data() == nullptr) continue;
        void *copy1 = ColourLutOf(*record, kLut1Copy, i, payload1);
        if (copy1 == nullptr) continue;
        // Mode bit 0x80 selects which parameter list is filled; the other one is not touched, and
        // a null list is skipped.
        void **slot1 = precise ? (lutparamHQ ? &lutparamHQ[i].lpLut1 : nullptr)
                               : (lutparam ? &lutparam[i].lpLut1 : nullptr);
        if (slot1 != nullptr) *slot1 = copy1;
        // The transfer identifier comes from LUT 1 alone, and is set even if LUT 2 then turns out
        // to be missing.
        if (transferID != nullptr) transferID[i] = *lut1.Word(0);
        const CtRecord lut2 = Find(work, printerName, cadText ? kCadTextLut : kLut2);
        const std::span<uint8_t> payload2 = lut2.Payload(12);
        if (payload2.data() == nullptr) continue;
        void *copy2 = ColourLutOf(*record, kLut2Copy, i, payload2);
        void **slot2 = precise ? (lutparamHQ ? &lutparamHQ[i].lpLut2 : nullptr)
                               : (lutparam ? &lutparam[i].lpLut2 : nullptr);
        if (slot2 != nullptr && copy2 != nullptr) *slot2 = copy2;
    }
}

void MonoLuts(const Level &level, void **work, const char *printerName, int16_t mode,
              uint32_t cadType, uint32_t *grayToKID, MONOLUTPARAM *mono) {
    CmiWorkCT *record = WorkOf(work);
    if (record == nullptr) return;
    for (std::size_t i = 0; i < 3; ++i) {
        // The switch record applies to the whole printer: unless it reads 1, none of the three
        // objects gets a LUT.
        if (GrayToKID(work, printerName) != 1) continue;
        const bool cadText = i == 0 && (mode & 0x40) != 0 && cadType == 3;
        const CtRecord lut = Find(work, printerName, cadText ? kCadTextMonoLut : kMonoLut);
        const std::span<uint8_t> payload = lut.Range(16, lut.size());
        if (payload.data() == nullptr) continue;
        // A short LUT is padded with its last WORD instead of zeros, so the curve stays flat at
        // its end.
        void *copy = HandOut(*record, kMonoLutCopy, i, payload, kMonoLutBytes, 2);
        if (copy == nullptr) continue;
        if (mono != nullptr) mono[i].lpMonoLut = static_cast<uint16_t *>(copy);
        // Level 6 reports a fixed 1, the later levels the identifier in the record's first word.
        if (grayToKID != nullptr) grayToKID[i] = level.number == 6 ? 1 : *lut.Word(0);
    }
}

// Identity calibration output and the fallback transfer identifier.
int32_t Fallback(const Level &level, int16_t mode, uint32_t *transferID, uint8_t *table2,
                 uint16_t **table3) {
    // Mirrors the table choice of the engines: colour fills the twelve WORD tables, plain
    // monochrome the byte block, and precise monochrome the K tables, entries 3, 7 and 11. Null
    // tables are skipped. The result 0 tells the caller that no calibration was applied.
    const bool colour = (mode & 0x01) != 0;
    if (colour) {
        if (table3 != nullptr && table3[0] != nullptr)
            for (std::size_t t = 0; t < 12; ++t)
                if (table3[t] != nullptr) dt_cal1colTableInit12Out10(table3[t]);
    } else if ((mode & 0x80) == 0) {
        if (table2 != nullptr)
            for (std::size_t o = 0; o < 3; ++o) dt_stateCalTableInit12(table2 + o * 4 * kEntries12);
    } else if (table3 != nullptr && table3[3] != nullptr) {
        for (std::size_t o = 0; o < 3; ++o)
            if (table3[o * 4 + 3] != nullptr) dt_cal1colTableInit12Out10(table3[o * 4 + 3]);
    }
    if (transferID != nullptr)
        for (std::size_t i = 0; i < 3; ++i)
            if (level.number < 8 || transferID[i] != 9) transferID[i] = kFallbackTransferID;
    return 0;
}

int32_t GetParameter(const Level &level, void **work, const char *printerName, int16_t mode,
                     void *calib, int16_t *ditherEx, uint32_t *transferID, LUTPARAM *lutparam,
                     uint8_t *table2, uint32_t *cadModeType, uint16_t **table3, uint32_t *grayToKID,
                     MONOLUTPARAM *mono, LUTPARAMHQ *lutparamHQ, int32_t *outBitCount,
                     uint16_t **addDmax, void **ditherGamma, USERCALIBINFO *userCalib,
                     uint32_t userCalibType) {
    const bool colour = (mode & 0x01) != 0;
    uint32_t cadType = 0;
    // The CAD type is looked up only with mode bit 0x40, and the LUT steps below depend on it;
    // otherwise it stays 0 and cadModeType is not written.
    if ((mode & 0x40) != 0) {
        cadType = Find(work, printerName, kCadModeRecord).Word(1).value_or(0);
        if (cadModeType != nullptr) *cadModeType = cadType;
    }
    if (colour) {
        // Has to run before calOutput, which reads the same record whose F values are passed on
        // here as writable.
        TonerLimit(level, work, printerName, mode, calib);
        ColourLuts(work, printerName, mode, cadType, transferID, lutparam, lutparamHQ);
    } else {
        MonoLuts(level, work, printerName, mode, cadType, grayToKID, mono);
    }

    if (level.number <= 8) {
        // Both lookups may end at the row of nulls, which leaves calOutput null and leads to
        // Fallback.
        LPFN_GETCALOUTPUTTBL calOutput =
            level.number == 7 ? FindRow(level.rows4, printerName)->lpfnGetCalOutputTbl
                              : FindRow(level.rows2, printerName)->lpfnGetCalOutputTbl;
        // Plain monochrome writes to table2 and needs no list. The other modes need table3, with
        // entry 3, the K table of object 0, tested for all of them.
        const bool tablesReady =
            (!colour && (mode & 0x80) == 0) || (table3 != nullptr && table3[3] != nullptr);
        if (calOutput != nullptr && tablesReady) {
            const bool gammas =
                DitherGamma(work, printerName, mode, ditherEx, outBitCount, ditherGamma);
            // Level 6 does not calibrate without gammas. Levels 7 and 8 go on with the three null
            // pointers that DitherGamma left behind.
            if (gammas || level.number != 6) {
                const int32_t result = calOutput(calib, ditherEx, table2, ImageOf(work),
                                                 printerName, mode, table3, ditherGamma, addDmax);
                if (result != 0) return result;
            }
        }
    } else if (userCalib != nullptr && userCalib->lpUserCalibTable != nullptr) {
        int32_t result = 1;
        // Only type 2 has its tables filled here; with another type the caller's tables stay as
        // they are and the result is 1.
        if (userCalibType == 2) {
            for (uint64_t k = 0; k < userCalib->dwCalibrationTableNum; ++k) {
                const USERCALIBTBL &entry = userCalib->lpUserCalibTable[k];
                if (entry.lpCalibrationTable == nullptr) {
                    // An entry without a table makes the whole call end in Fallback, but the loop
                    // goes on and still fills the other entries.
                    result = 0;
                    continue;
                }
                // An object beyond the three has no dither word to form its identifier from.
                if (entry.dwObjectID >= 3) continue;
                // Prefers the table stored in the image for this entry and draws a straight line
                // when there is none that fits.
                const uint32_t id =
                    CalibDataID(userCalib, mode, Dither(ditherEx, entry.dwObjectID), k);
                if (!DefaultCalibTable(work, printerName, id, userCalib->dwInputCalibrationDepth,
                                       userCalib->dwOutputCalibrationDepth,
                                       entry.lpCalibrationTable))
                    StraightUserTable(static_cast<uint16_t *>(entry.lpCalibrationTable),
                                      userCalib->dwInputCalibrationDepth,
                                      userCalib->dwOutputCalibrationDepth);
            }
        }
        if (result != 0) return result;
    }
    return Fallback(level, mode, transferID, table2, table3);
}

// One description per level; a level leaves the row pointer it does not use null. Level 9 has no
// rows at all, since its calibration comes from the user tables.
constexpr Level kLevel6{6, CTL6_InfoTable, nullptr};
constexpr Level kLevel7{7, nullptr, CTL7_InfoTable};
constexpr Level kLevel8{8, CTL8_InfoTable, nullptr};
constexpr Level kLevel9{9, nullptr, nullptr};

}  // namespace

// Lists the arguments in the order of GetParameter's parameters after level, using the parameter
// names of the getter macros. Several neighbours share a type, so a swap here could compile
// unnoticed.
#define ZV_CT_GETTER_CALL                                                                     \
    work, printerName, mode, calib, ditherEx, dwColorTrasferID, lutparam, dt_CalOutputTABLE2, \
        dwCadModeType, lpdt_CalOutputTABLE3, dwGrayToKTransferID, MonoLutParam, lutparamHQ,   \
        dwOutBitCount, lpwAddDmaxTable, lpDitherGamma

int32_t CT_GetParameterL6(ZV_CT_GETTER_ARGS_L6) {
    (void)pdlID;
    (void)lpLutID;
    return GetParameter(kLevel6, ZV_CT_GETTER_CALL, nullptr, 0);
}

int32_t CT_GetParameterL7(ZV_CT_GETTER_ARGS_L6) {
    (void)pdlID;
    (void)lpLutID;
    return GetParameter(kLevel7, ZV_CT_GETTER_CALL, nullptr, 0);
}

int32_t CT_GetParameterL8(ZV_CT_GETTER_ARGS_L6) {
    (void)pdlID;
    (void)lpLutID;
    return GetParameter(kLevel8, ZV_CT_GETTER_CALL, nullptr, 0);
}

// The only getter here that passes on user calibration; the others give null and 0.
int32_t CT_GetParameterL9(ZV_CT_GETTER_ARGS_L9) {
    (void)pdlID;
    (void)lpLutID;
    return GetParameter(kLevel9, ZV_CT_GETTER_CALL, userCalibInfo, dwUserCalibType);
}
#undef ZV_CT_GETTER_CALL

// Defines the five exported helpers of one level. All levels share the same bodies, so a change to
// SubObjectData, GrayToKID, GammaDataID or DitherGamma reaches each of them.
#define ZV_CT_LEVEL_HELPERS(N)                                                                   \
    int32_t CTL##N##_GetSubObjectCount(void **work, const char *printerName, uint16_t) {         \
        return SubObjectCount(work, printerName);                                                \
    }                                                                                            \
    int32_t CTL##N##_GetSubObjectData(                                                           \
        void **work, const char *printerName, uint16_t, uint32_t index, uint32_t *subObjectType, \
        uint32_t *initializeType, uint32_t *refObjectType, uint32_t *threshold300,               \
        uint32_t *threshold600, uint32_t *threshold1200, uint32_t *threshold2400) {              \
        return SubObjectData(work, printerName, index, subObjectType, initializeType,            \
                             refObjectType, threshold300, threshold600, threshold1200,           \
                             threshold2400);                                                     \
    }                                                                                            \
    uint32_t ctL##N##_GetGrayToKID(void **work, const char *printerName, uint16_t, uint32_t) {   \
        return GrayToKID(work, printerName);                                                     \
    }                                                                                            \
    uint32_t ctL##N##_GetHtGammaDataID(int16_t mode, int16_t dither) {                           \
        return GammaDataID(mode, dither);                                                        \
    }                                                                                            \
    int32_t ctL##N##_GetHtDitherGamma(void **work, const char *printerName, int16_t mode,        \
                                      int16_t *ditherEx, int32_t *dwOutBitCount,                 \
                                      void **lpDitherGamma) {                                    \
        return DitherGamma(work, printerName, mode, ditherEx, dwOutBitCount, lpDitherGamma) ? 1  \
                                                                                            : 0; \
    }
ZV_CT_LEVEL_HELPERS(6)
ZV_CT_LEVEL_HELPERS(7)
ZV_CT_LEVEL_HELPERS(8)
ZV_CT_LEVEL_HELPERS(9)
#undef ZV_CT_LEVEL_HELPERS

uint32_t ctL9_GetCalibDataID(USERCALIBINFO *info, int16_t mode, int16_t dither, uint32_t index) {
    // Answers 0 for a missing info block or an index past its last entry.
    return CalibDataID(info, mode, dither, index);
}

int32_t ctL9_GetDefaultCalibTable(void **work, const char *printerName, int16_t, uint32_t dataID,
                                  uint32_t inputDepth, uint32_t outputDepth, void *table) {
    return DefaultCalibTable(work, printerName, dataID, inputDepth, outputDepth, table) ? 1 : 0;
}

// The getters do not share one signature, so the slot type is only a carrier: cast the pointer
// back to the level's own type before calling it. Levels other than 6 to 9 give null.
CtGetterSlotFn CtParameterGetterSlot(int level) {
    switch (level) {
        case 6: return reinterpret_cast<CtGetterSlotFn>(CT_GetParameterL6);
        case 7: return reinterpret_cast<CtGetterSlotFn>(CT_GetParameterL7);
        case 8: return reinterpret_cast<CtGetterSlotFn>(CT_GetParameterL8);
        case 9: return reinterpret_cast<CtGetterSlotFn>(CT_GetParameterL9);
        default: return nullptr;
    }
}

namespace zv::colourdata {

// Lets level 10 use the helpers written for the level 9 work record, by working on a copy of the
// fields they need. With no owner the view stays empty.
Level9View::Level9View(void **work10)
    : owner_(work10 == nullptr ? nullptr : static_cast<CmiWorkCT10 *>(*work10)) {
    if (owner_ == nullptr) return;
    view_.lpCMDF = owner_->lpCMDF;
    std::memcpy(view_.lpTables, owner_->lpTables, sizeof view_.lpTables);
    view_.bFreeCMDF = owner_->bFreeCMDF;
    pointer_ = &view_;
}

// Writes the slots and the image flag back, because KeepCopy may have freed an old table and
// stored a new one. Without this the owner would keep freed addresses and lose the new copies, so
// the view must end before the owner's record is used again.
Level9View::~Level9View() {
    if (owner_ == nullptr) return;
    std::memcpy(owner_->lpTables, view_.lpTables, sizeof view_.lpTables);
    owner_->bFreeCMDF = view_.bFreeCMDF;
}

void CtColourLuts(void **work, const char *printerName, int16_t mode, uint32_t cadType,
                  uint32_t *transferID, LUTPARAM *lutparam, LUTPARAMHQ *lutparamHQ) {
    ColourLuts(work, printerName, mode, cadType, transferID, lutparam, lutparamHQ);
}

void *CtHandOut(CmiWorkCT &record, CtCopy row, std::size_t object, std::span<uint8_t> bytes,
                std::size_t minimum, std::size_t element) {
    // The cast relies on the matching row numbers asserted beside CopyRow.
    return HandOut(record, static_cast<CopyRow>(row), object, bytes, minimum, element);
}

uint32_t CtGrayToKID(void **work, const char *printerName) {
    return GrayToKID(work, printerName);
}

int32_t CtSubObjectCount(void **work, const char *printerName) {
    return SubObjectCount(work, printerName);
}

int32_t CtSubObjectData(void **work, const char *printerName, uint32_t index, uint32_t *type,
                        uint32_t *initialize, uint32_t *reference, uint32_t *t300, uint32_t *t600,
                        uint32_t *t1200, uint32_t *t2400) {
    return SubObjectData(work, printerName, index, type, initialize, reference, t300, t600, t1200,
                         t2400);
}

bool CtDefaultCalibTable(void **work, const char *printerName, uint32_t id, uint32_t inputDepth,
                         uint32_t outputDepth, void *table) {
    return DefaultCalibTable(work, printerName, id, inputDepth, outputDepth, table);
}

uint32_t CtCalibTargetCode(const USERCALIBTBL &entry, int16_t dither) {
    return CalibTargetCode(entry, dither);
}

}  // namespace zv::colourdata
