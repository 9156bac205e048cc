// Colour-table parameters of level 10.
#include "colourdata/ct_params_l10.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <type_traits>

#include "colour/QEMVX/cmdf_byteorder.h"
#include "colour/calib_records.h"
#include "colour/portability/wcl.h"
#include "colourdata/cmi_work.h"
#include "colourdata/ct_cbc.h"
#include "colourdata/ct_params.h"
#include "colourdata/ct_params_l9.h"
#include "colourdata/ct_record.h"
#include "colourdata/soft_tor.h"

// Answers the colour-table engine's level 10 questions for one printer, drawing on the records of
// the colour data image held in the engine's work block. The main and edge getters share one
// routine, which loads the printer's blocks, picks colour or monochrome LUTs by mode bit 0x01,
// builds identity curves for three objects, lets the CBC step and the user calibration overwrite
// them, and hands out pointers. The curves stay in the work block, so a later getter call on the
// same block frees what an earlier one handed out. Sub-object queries and some table fetches go
// through a view that lets the level 9 helpers work on level 10 data.
static_assert(std::is_same_v<decltype(&CT_GetParameterL10), LPFN_CTGETPARAMETERL10>);
// The getters leave through CtL10GetterSlot, whose cast drops their signature, so a mismatch with
// the engine's pointer types would compile unnoticed there. These checks catch it.
static_assert(std::is_same_v<decltype(&CT_GetEdgeParameterL10), LPFN_CTGETPARAMETERL10>);
static_assert(std::is_same_v<decltype(&CTL10_GetEdgeFlag), LPFN_CT_GETEDGEFLAG>);
static_assert(std::is_same_v<decltype(&CTL10_GetSubObjectData), LPFN_CT_GETSUBOBJECTDATA>);

// Our own model rows.
ZV_EXPORT_C const CT_DEFAULTLUTINFO_L10 CtDefaultLutInfoL10[] = {
    {1, "Zorvan LBP-C1010 KD", 0, 8, 8, 1},
    {1, "Zorvan MF-C1011 KD", 0, 8, 8, 1},
    {1, "Zorvan LBP-C1020 KD", 0, 8, 8, 2},
    {1, nullptr, 0, 0, 0, 0},
};
// For a printer in this list the block's single type value steers every table; other printers
// choose table by table from the type array. The null entry ends the search in Listed and must
// stay last.
ZV_EXPORT_C const char *const CtNoObjectUserCalibrationTableL10[] = {
    "Zorvan LBP-C1010 KD",
    "Zorvan LBP-C1030 KD",
    "Zorvan MF-C1031 KD",
    nullptr,
};

namespace {

using zv::colourdata::CtCopy;
using zv::colourdata::CtRecord;
using zv::colourdata::Level9View;

constexpr uint32_t kCadModeRecord = 0x05000000;
constexpr uint32_t kSoftTorModeRecord = 0x0B000000;
constexpr uint32_t kTorPreRecord = 0x10000000;
constexpr uint32_t kTorPostRecord = 0x11000000;
constexpr uint32_t kTorLimitRecord = 0x12000000;
constexpr uint32_t kEdgeFlagRecord = 0x14000000;
constexpr uint32_t kMonoLut = 0x08010000;
// Takes the place of kMonoLut for object 0 alone, and only when mode bit 0x40 is set and the CAD
// record's type is 3.
constexpr uint32_t kCadTextMonoLut = 0x08020000;
// Written to the transfer identifier of the object whose curve could not be allocated.
constexpr uint32_t kFallbackTransferID = 9999;
constexpr uint32_t kDefaultTorLimit = 511;
// Each curve table holds four colours one after another, so colour c begins at c * kCbcEntries.
constexpr std::size_t kCurveWords = 4 * kCbcEntries;
// The deepest user calibration table handled: 4 x 65536 entries.
constexpr uint32_t kMaxDepth = 16;

// The values index the first dimension of lpCurves, the object being the second.
enum CurveRow { kCbc = 0, kDhalf = 1, kCorvit = 2, kDefault = 3 };

CmiWorkCT10 *WorkOf(void **work) {
    return work == nullptr ? nullptr : static_cast<CmiWorkCT10 *>(*work);
}

// A null work block is passed on as a null image, so callers need no check of their own. They read
// words with value_or and thereby settle what an absent word means.
CtRecord Find(void **work, const char *printerName, uint32_t id) {
    CmiWorkCT10 *record = WorkOf(work);
    return CtRecord::Find(record == nullptr ? nullptr : record->lpCMDF, printerName, id);
}

uint16_t *Curve(CmiWorkCT10 &record, CurveRow row, std::size_t object) {
    return static_cast<uint16_t *>(record.lpCurves[row][object]);
}

// The match is exact, including case; a null name matches nothing.
bool Listed(const char *const *names, const char *printerName) {
    if (printerName == nullptr) return false;
    for (; *names != nullptr; ++names)
        if (std::strcmp(*names, printerName) == 0) return true;
    return false;
}

const CT_DEFAULTLUTINFO_L10 *DefaultLutRow(const char *printerName) {
    if (printerName == nullptr) return nullptr;
    for (const CT_DEFAULTLUTINFO_L10 *row = CtDefaultLutInfoL10; row->modelName != nullptr; ++row)
        if (std::strcmp(row->modelName, printerName) == 0) return row;
    return nullptr;
}

// The default calibration identifier of user table number index, for the main or the edge record.
uint32_t CalibDataID(const USERCALIBINFO *info, int16_t mode, int16_t d, uint32_t index,
                     bool edge) {
    // 0 means that no identifier could be formed.
    if (info == nullptr || info->lpUserCalibTable == nullptr ||
        index >= info->dwCalibrationTableNum)
        return 0;
    const USERCALIBTBL &entry = info->lpUserCalibTable[index];
    const bool colour = (mode & 0x01) != 0;
    // Colour gives 1 to 3 and monochrome 4 to 6; a media type other than 1 or 2 counts as the
    // first of its group.
    uint32_t m = entry.dwMediaType == 1 ? 2 : entry.dwMediaType == 2 ? 3 : 1;
    if (!colour) m += 3;
    const bool b04 = (d & 0x04) != 0, b02 = (d & 0x02) != 0, b20 = (d & 0x20) != 0;
    // Per output depth: the codes of bit 0x04, bit 0x02 (monochrome), bit 0x20 and neither.
    struct Codes {
        uint32_t b04, b02, b20, none;
    };
    // Bit 0x10 is tested first and so wins over 0x80 when both are set.
    const Codes codes = (d & 0x10) != 0   ? Codes{6, 3, 0x0F, 3}
                        : (d & 0x80) != 0 ? Codes{5, 2, 0x0E, 2}
                                          : Codes{4, 1, 0x0D, 1};
    // Bit 0x04 outranks the others. Bit 0x02 counts in monochrome only, where having none of the
    // three bits gives 0, a code that the edge step below leaves alone.
    uint32_t g;
    if (colour)
        g = b04 ? codes.b04 : b20 ? codes.b20 : codes.none;
    else
        g = b04 ? codes.b04 : b02 ? codes.b02 : b20 ? codes.b20 : 0;
    // The edge's codes follow the main ones: 1 to 6 become 7 to 0x0C, 0x0D to 0x0F become 0x10
    // to 0x12.
    if (edge && g != 0) g += g >= 0x0D ? 3 : 6;
    // Example: colour, media type 1 and dither 0x14 give m = 2 and g = 6, so the main identifier
    // is 0x13020600 and the edge one 0x13020C00, each combined with the target code.
    return 0x13000000u | m << 16 | g << 8 | zv::colourdata::CtCalibTargetCode(entry, d);
}

using IdRule = uint32_t (*)(USERCALIBINFO *, int16_t, int16_t, uint32_t);

// 16-bit value shifted left (t >= 0) or right, kept in 16 bits.
uint16_t ShiftValue(uint16_t stored, int t) {
    // The stored word is put into the host's byte order before the shift, since shifting it first
    // would move the wrong bits. Bits pushed above the sixteenth are dropped: 0x1FFF shifted left
    // by 4 becomes 0xFFF0.
    const uint32_t v = CMDF_REVWORDDATA(stored);
    return static_cast<uint16_t>(t >= 0 ? v << t : v >> -t);
}

// Shift counts within 16 either way stay below the width of the 32-bit and 64-bit values they are
// applied to; a larger count would be undefined behaviour.
bool ShiftsFit(int s, int t) {
    return s >= -int(kMaxDepth) && s <= int(kMaxDepth) && t >= -int(kMaxDepth) &&
           t <= int(kMaxDepth);
}

// Maps a curve position to a source position. With 8-bit input s is 4, so 16 neighbouring
// positions share one source entry and position 4080 reads entry 255. With 14-bit input s is -2,
// so position 100 reads entry 400.
uint64_t SourceIndex(uint64_t j, int s) {
    return s >= 0 ? j >> s : j << -s;
}

// Bytes a default-table resampling reads from its source.
uint64_t ResampleSourceBytes(int s) {
    // Four colours, each as long as the highest index read plus one, at two bytes a word. The
    // stride matches the one ctL10_BitShiftCalibration derives for itself.
    return 4 * (SourceIndex(kCbcMax, s) + 1) * 2;
}

// The calling getter's settings and outputs.
struct Call {
    bool edge;
    void **work;
    const char *printerName;
    int16_t mode;
    const int16_t *ditherEx;
    CmiWorkCT10 *record;
    int shiftOut;  // B: 10 with high precision, else 8
    // Starts as success. Only HasTable lowers it, and nothing raises it again.
    int32_t result = 1;
};

// Without dither words every object counts as 0. The object index must already be known to be
// below 3.
int16_t Dither(const Call &call, std::size_t object) {
    return call.ditherEx == nullptr ? 0 : call.ditherEx[object];
}

void CorvitFill(const Call &call, const USERCALIBINFO &info, const USERCALIBTBL &entry) {
    // A refused entry leaves the object's Corvit curve as the identity that MakeCurves wrote.
    if (entry.dwObjectID >= 3 || info.dwInputCalibrationDepth > kMaxDepth ||
        info.dwOutputCalibrationDepth > kMaxDepth)
        return;
    // Both sides are brought to a 12-bit scale. Input and output depths of 8 give shifts of 4 and
    // 4, so a stored 255 becomes 4080; results above kCbcMax are capped to it.
    ctL10_BitShiftCorvitCalibration(static_cast<const uint16_t *>(entry.lpCalibrationTable),
                                    Curve(*call.record, kCorvit, entry.dwObjectID), 4, kCbcEntries,
                                    int16_t(12 - int(info.dwInputCalibrationDepth)),
                                    int16_t(12 - int(info.dwOutputCalibrationDepth)), kCbcMax);
}

void Resample(const Call &call, const void *table, std::size_t object, uint32_t in, uint32_t out) {
    // The output goes to 8 bits, or to 10 with high precision, unlike the Corvit curve. A stored
    // 255 of depth 8 stays 255 normally and becomes 255 << 2 = 1020 with high precision.
    ctL10_BitShiftCalibration(static_cast<const uint16_t *>(table),
                              Curve(*call.record, kDefault, object), 4, kCbcEntries,
                              int16_t(12 - int(in)), int16_t(call.shiftOut - int(out)));
}

// The default table of entry k into the entry's own table, then into the Default curve.
void PlainDefaultFill(const Call &call, USERCALIBINFO &info, uint32_t k, IdRule rule) {
    const USERCALIBTBL &entry = info.lpUserCalibTable[k];
    // An object beyond the three has no dither word to form its identifier from.
    if (entry.dwObjectID >= 3) return;
    // The fetch writes into the caller's own table, which must be non-null and sized for the
    // block's input depth; the callers have already been through HasTable. If the fetch fails, the
    // Default curve keeps its identity values.
    const uint32_t in = info.dwInputCalibrationDepth, out = info.dwOutputCalibrationDepth;
    if (in > kMaxDepth || out > kMaxDepth) return;
    const uint32_t id = rule(&info, call.mode, Dither(call, entry.dwObjectID), k);
    if (zv::colourdata::CtDefaultCalibTable(call.work, call.printerName, id, in, out,
                                            entry.lpCalibrationTable))
        Resample(call, entry.lpCalibrationTable, entry.dwObjectID, in, out);
}

// As the plain fill when the record's depths are the block's; otherwise the record's table at
// its own depths, resampled from a table of its own.
void FallbackDefaultFill(const Call &call, USERCALIBINFO &info, uint32_t k, IdRule rule) {
    const USERCALIBTBL &entry = info.lpUserCalibTable[k];
    if (entry.dwObjectID >= 3) return;
    const uint32_t id = rule(&info, call.mode, Dither(call, entry.dwObjectID), k);
    const CtRecord record = Find(call.work, call.printerName, id);
    // Words 1 to 3 are the record's input depth, output depth and byte size. Absent words read as
    // 0, and a size of 0 ends the fallback below.
    const uint32_t in = record.Word(1).value_or(0), out = record.Word(2).value_or(0),
                   size = record.Word(3).value_or(0);
    if (in == info.dwInputCalibrationDepth && out == info.dwOutputCalibrationDepth) {
        PlainDefaultFill(call, info, k, rule);
        return;
    }
    if (size == 0 || in > kMaxDepth || out > kMaxDepth) return;
    // A record too short for what the resampling reads is refused; one longer than its depths
    // allow is refused by the table fetch.
    if (size < ResampleSourceBytes(12 - int(in))) return;
    // The caller's table is sized for the block's depths, not the record's, so the data goes
    // through a temporary buffer and the caller's table stays unchanged on this path.
    void *table = zrwclGlobalAlloc(0, size);
    if (table == nullptr) return;
    if (zv::colourdata::CtDefaultCalibTable(call.work, call.printerName, id, in, out, table))
        Resample(call, table, entry.dwObjectID, in, out);
    zrwclGlobalFree(table);
}

// The image object's Default curve from the printer's default LUT row, for an empty user block.
void DefaultLut(const Call &call, const CT_DEFAULTLUTINFO_L10 &row, IdRule rule) {
    const int16_t d = Dither(call, 2);
    // The row's density type 2 or dither bits 0x200 and 0x400 come first; bits 0x08 and 0x01 are
    // looked at only after them, so a word with both 0x200 and 0x01 gives 2.
    uint32_t target = 0;
    if (row.dwTargetDensityType == 2 || (d & (0x200 | 0x400)) != 0)
        target = 2;
    else if ((d & (0x08 | 0x01)) != 0)
        target = 1;
    if (row.dwInputDepth > kMaxDepth || row.dwOutputDepth > kMaxDepth) return;
    // Four colours of 2^depth words: an input depth of 8 needs 1024 words, or 2048 bytes.
    void *table = zrwclGlobalAlloc(0, (std::size_t{4} << row.dwInputDepth) * 2);
    if (table == nullptr) return;
    // A one-entry block on the stack lets the ordinary identifier rule serve a printer default.
    // The 2 is the image object, and the block need only live until the identifier is formed.
    USERCALIBTBL entry = {target, 2, row.dwMediaType, table};
    USERCALIBINFO block = {1, row.dwInputDepth, row.dwOutputDepth, &entry};
    const uint32_t id = rule(&block, call.mode, d, 0);
    if (zv::colourdata::CtDefaultCalibTable(call.work, call.printerName, id, row.dwInputDepth,
                                            row.dwOutputDepth, table))
        Resample(call, table, 2, row.dwInputDepth, row.dwOutputDepth);
    zrwclGlobalFree(table);
}

// A missing table makes the getter return 0 at the end but does not stop it: the loops go on to
// the other entries, and the curves are still handed out.
bool HasTable(Call &call, const USERCALIBTBL &entry) {
    if (entry.lpCalibrationTable != nullptr) return true;
    call.result = 0;
    return false;
}

void UserCalibration(Call &call, USERCALIBINFO *info, uint32_t type, const uint32_t *types) {
    const CT_DEFAULTLUTINFO_L10 *row = DefaultLutRow(call.printerName);
    const bool noObject = Listed(CtNoObjectUserCalibrationTableL10, call.printerName);
    if (info == nullptr) return;
    // A null array gives no entries to walk even when the count is above 0. The default LUT
    // depends on the declared count instead, so a null array with a non-zero count leaves the
    // curves untouched.
    const uint64_t n = info->lpUserCalibTable == nullptr ? 0 : info->dwCalibrationTableNum;
    const IdRule rule = call.edge ? ctL10_GetEdgeCalibDataID : ctL10_GetCalibDataID;
    const bool emptyWithRow = row != nullptr && info->dwCalibrationTableNum == 0;
    if (noObject) {
        // The edge getter handles type 2 only, looks at no entry but the first, and uses the main
        // identifier rule rather than the edge one.
        if (call.edge) {
            if (type != 2) return;
            if (emptyWithRow) return DefaultLut(call, *row, ctL10_GetCalibDataID);
            if (n >= 1 && HasTable(call, info->lpUserCalibTable[0]))
                PlainDefaultFill(call, *info, 0, ctL10_GetCalibDataID);
            return;
        }
        if (type == 1) {
            if (emptyWithRow) return DefaultLut(call, *row, rule);
            for (uint64_t k = 0; k < n; ++k)
                if (HasTable(call, info->lpUserCalibTable[k]))
                    CorvitFill(call, *info, info->lpUserCalibTable[k]);
        } else if (type == 2 || row != nullptr) {
            // A printer with a default LUT row gets here for any type other than 1, while one
            // without a row needs type 2.
            if (emptyWithRow) return DefaultLut(call, *row, rule);
            for (uint64_t k = 0; k < n; ++k)
                if (HasTable(call, info->lpUserCalibTable[k]))
                    PlainDefaultFill(call, *info, k, rule);
        }
        return;
    }
    if (row == nullptr && type != 1 && type != 2) return;
    if (emptyWithRow) return DefaultLut(call, *row, rule);
    // The array is indexed alongside the user tables, so it must hold at least as many types as
    // the block has tables.
    if (types == nullptr) return;
    enum { kNone, kTakenCorvit, kTakenDefault } last = kNone;
    for (uint64_t k = 0; k < n; ++k) {
        const USERCALIBTBL &entry = info->lpUserCalibTable[k];
        if (!HasTable(call, entry)) continue;
        bool corvit = false;
        if (!call.edge) {
            // A type other than 1 or 2 repeats the last choice made, so types 1, 0, 2, 0 give
            // Corvit, Corvit, Default, Default. Before a first choice the Default path is taken.
            // An entry without a table was skipped above, so its type does not count.
            if (types[k] == 1)
                last = kTakenCorvit;
            else if (types[k] == 2)
                last = kTakenDefault;
            corvit = last == kTakenCorvit;
        }
        if (corvit)
            CorvitFill(call, *info, entry);
        else
            FallbackDefaultFill(call, *info, k, rule);
    }
}

void MonoLuts(Call &call, uint32_t cadType, uint32_t *grayToKID, MONOLUTPARAM *mono) {
    Level9View view(call.work);
    CmiWorkCT *record = view.record();
    if (record == nullptr) return;
    for (std::size_t i = 0; i < 3; ++i) {
        const bool cadText = i == 0 && (call.mode & 0x40) != 0 && cadType == 3;
        const CtRecord lut =
            Find(call.work, call.printerName, cadText ? kCadTextMonoLut : kMonoLut);
        const auto transfer = lut.Word(0);
        // Without the record, the object's transfer identifier and LUT pointer are left as the
        // caller had them.
        if (!transfer) continue;
        if (grayToKID != nullptr) grayToKID[i] = *transfer;
        uint16_t *handed = nullptr;
        std::size_t entries = 0;
        if (zv::colourdata::CtGrayToKID(view.work(), call.printerName) == 1) {
            const std::span<uint8_t> payload = lut.Range(16, lut.size());
            if (payload.data() == nullptr) continue;
            void *copy =
                zv::colourdata::CtHandOut(*record, CtCopy::kMonoLut, i, payload, kMonoLutBytes, 2);
            if (copy == nullptr) continue;
            // The number of words to convert depends on which buffer came back: the payload has
            // its own size, while a copy is padded to at least kMonoLutBytes, or 256 words.
            entries =
                (copy == payload.data() ? payload.size()
                                        : std::max(payload.size(), std::size_t{kMonoLutBytes})) /
                2;
            handed = static_cast<uint16_t *>(copy);
            for (std::size_t e = 0; e < entries; ++e) handed[e] = CMDF_REVWORDDATA(handed[e]);
        } else {
            handed = static_cast<uint16_t *>(zrwclGlobalAlloc(0, 256 * sizeof(uint16_t)));
            // Ends the loop, so this object and the later ones get no LUT, though objects already
            // served keep theirs.
            if (handed == nullptr) break;
            // A falling straight line on the 4080 scale: grey 0 gives 4080, grey 255 gives 0.
            for (uint16_t k = 0; k < 256; ++k) handed[k] = static_cast<uint16_t>((255 - k) * 16);
            // The work record owns the ramp. The slot's old table is freed before the new one goes
            // in, which ends the life of any pointer handed out for it earlier.
            void *&slot = record->lpTables[int(CtCopy::kMonoLut)][i];
            zrwclGlobalFree(slot);
            slot = handed;
        }
        if (mono != nullptr) mono[i].lpMonoLut = handed;
    }
}

void FreeCurves(CmiWorkCT10 &record) {
    for (auto &row : record.lpCurves)
        for (void *&table : row) table = zrwclGlobalFree(table);
}

// The four curve tables of every object, as identities; false (and none kept) when one cannot
// be allocated, with the transfer identifier of that object set to the fallback.
bool MakeCurves(CmiWorkCT10 &record, int16_t mode, uint32_t *transferID) {
    // Frees the curves of the previous call, so the pointers that call put into cbcLut and gammas
    // must no longer be used.
    FreeCurves(record);
    for (std::size_t o = 0; o < 3; ++o) {
        for (auto &row : record.lpCurves) {
            row[o] = zrwclGlobalAlloc(0, kCurveWords * sizeof(uint16_t));
            if (row[o] == nullptr) {
                FreeCurves(record);
                if (transferID != nullptr) transferID[o] = kFallbackTransferID;
                return false;
            }
        }
        // Matches the output scale of Resample: position 4080 gives 255 at a shift of 4 and 1020
        // at a shift of 2 with high precision.
        const int defaultShift = (mode & 0x80) != 0 ? 2 : 4;
        for (std::size_t c = 0; c < 4; ++c)
            for (uint16_t v = 0; v <= kCbcMax; ++v) {
                const std::size_t at = c * kCbcEntries + v;
                Curve(record, kCbc, o)[at] = Curve(record, kDhalf, o)[at] =
                    Curve(record, kCorvit, o)[at] = v;
                Curve(record, kDefault, o)[at] = static_cast<uint16_t>(v >> defaultShift);
            }
    }
    return true;
}

template <typename T>
T *Allocate() {
    // Nothing here sets the contents, so the block must be filled before it is read. A failed
    // allocation shows as null, which the callers test.
    return static_cast<T *>(zrwclGlobalAlloc(0, sizeof(T)));
}

int32_t GetParameter(bool edge, void **work, const char *printerName, int16_t mode, void *calib,
                     int16_t *ditherEx, uint32_t *transferID, LUTPARAM *lutparam,
                     uint32_t *cadModeType, uint32_t *grayToKID, MONOLUTPARAM *mono,
                     LUTPARAMHQ *lutparamHQ, USERCALIBINFO *userCalib, uint32_t userCalibType,
                     uint16_t **cbcLut, GAMMALUTPARAM *gammas, CTPARAMMAIN *main,
                     CTPARAMOPTION *option, uint32_t *tableTypes) {
    CmiWorkCT10 *record = WorkOf(work);
    if (record == nullptr) return 0;
    Call call{edge, work, printerName, mode, ditherEx, record, (mode & 0x80) != 0 ? 10 : 8};

    uint32_t cadType = 0;
    // Without bit 0x40 the CAD type stays 0 and the caller's cadModeType is not written.
    if ((mode & 0x40) != 0) {
        cadType = Find(work, printerName, kCadModeRecord).Word(1).value_or(0);
        if (cadModeType != nullptr) *cadModeType = cadType;
    }
    CBCPARAM *cbc = Allocate<CBCPARAM>();
    if (cbc != nullptr) ctL10_GetCBCParm(work, printerName, cbc);

    CTPARAMOPTION noOptions = {};
    CONTROLPOINTBLOCK *points = nullptr;
    TONERTUNEBLOCK *tune = nullptr;
    bool tuneBlock = true;
    if (IsAdditionalOffPrinter(printerName)) {
        // All-zero options replace the caller's for these printers. No control points are looked
        // up then, but the toner tune block is still loaded.
        option = &noOptions;
    } else if (option != nullptr && option->lpTonerTuneParam != nullptr) {
        points = Allocate<CONTROLPOINTBLOCK>();
        if (points != nullptr) {
            const int32_t found = ctL10_GetControlPoint(work, printerName, points,
                                                        option->lpTonerTuneParam->chTonerTune);
            if (found != 1) points = static_cast<CONTROLPOINTBLOCK *>(zrwclGlobalFree(points));
            // A result of 1 keeps the control points and loads no tune block, 0 drops the points
            // and loads the tune block, and anything else leaves both out. If the points could not
            // be allocated, the tune block is loaded.
            tuneBlock = found == 0;
        }
    }
    if (tuneBlock) {
        tune = Allocate<TONERTUNEBLOCK>();
        if (tune != nullptr) ctL10_GetTonerTuneParam(work, printerName, tune);
    }

    if ((mode & 0x01) != 0) {
        // The edge getter leaves the TOR parameters alone, as does a monochrome call.
        if (!edge && main != nullptr && main->lpTORParam != nullptr) {
            if (CTL10_TORBLOCK *tor = Allocate<CTL10_TORBLOCK>()) {
                ctL10_GetTORParm(work, printerName, tor);
                ctL10_SetTORParam(tor, main->lpTORParam);
                zrwclGlobalFree(tor);
            }
        }
        Level9View view(work);
        zv::colourdata::CtColourLuts(view.work(), printerName, mode, cadType, transferID, lutparam,
                                     lutparamHQ);
    } else {
        MonoLuts(call, cadType, grayToKID, mono);
    }

    // Both ways out below must run this, as the three blocks belong to this call and nothing
    // handed to the caller points to them.
    auto releaseBlocks = [&] {
        ctL10_ReleaseCBCParm(cbc);
        zrwclGlobalFree(tune);
        zrwclGlobalFree(points);
    };
    // On failure no curves exist, so the getter leaves before anything can index them and cbcLut
    // and gammas are not written.
    if (!MakeCurves(*record, mode, transferID)) {
        releaseBlocks();
        return 0;
    }
    // The curves must exist before this step, which is given the CBC tables to fill. Without a CBC
    // block they stay identities.
    if (cbc != nullptr) {
        uint16_t *tables[3] = {Curve(*record, kCbc, 0), Curve(*record, kCbc, 1),
                               Curve(*record, kCbc, 2)};
        ctL10_MakeCBCLut(static_cast<CALIB4 *>(calib), mode, cbc, tables, option, tune, printerName,
                         points);
    }
    UserCalibration(call, userCalib, userCalibType, tableTypes);
    // The caller receives pointers, not copies; the tables still belong to the work record.
    for (std::size_t i = 0; i < 3; ++i) {
        if (cbcLut != nullptr) cbcLut[i] = Curve(*record, kCbc, i);
        if (gammas != nullptr) {
            gammas[i].lpDhalfLUT = Curve(*record, kDhalf, i);
            gammas[i].lpCorvitLUT = Curve(*record, kCorvit, i);
            gammas[i].lpDefaultLUT = Curve(*record, kDefault, i);
        }
    }
    releaseBlocks();
    // A 0 here can come with every output filled in, when a user table was missing.
    return call.result;
}

}  // namespace

// Relies on the parameter names that ZV_CT_GETTER_ARGS_L10 declares, so it works only inside a
// function with that argument list.
#define ZV_CT_L10_CALL(edge)                                                                  \
    GetParameter(edge, work, printerName, mode, calib, ditherEx, dwColorTrasferID, lutparam,  \
                 dwCadModeType, dwGrayToKTransferID, MonoLutParam, lutparamHQ, userCalibInfo, \
                 dwUserCalibType, lpCBCLUT, gammalutparam, ctParamMain, ctParamOption,        \
                 lpdwUserCalibTableTypes)

// The calibration output tables, add-Dmax tables and dither gammas stay as the engine made them.
int32_t CT_GetParameterL10(ZV_CT_GETTER_ARGS_L10) {
    (void)pdlID, (void)lpLutID, (void)dt_CalOutputTABLE2, (void)lpdt_CalOutputTABLE3,
        (void)dwOutBitCount, (void)lpwAddDmaxTable, (void)lpDitherGamma;
    return ZV_CT_L10_CALL(false);
}

int32_t CT_GetEdgeParameterL10(ZV_CT_GETTER_ARGS_L10) {
    (void)pdlID, (void)lpLutID, (void)dt_CalOutputTABLE2, (void)lpdt_CalOutputTABLE3,
        (void)dwOutBitCount, (void)lpwAddDmaxTable, (void)lpDitherGamma;
    return ZV_CT_L10_CALL(true);
}
#undef ZV_CT_L10_CALL

int32_t CTL10_GetEdgeFlag(void **work, const char *printerName, uint16_t) {
    // Any non-zero word becomes 1, and an absent record counts as 0.
    return Find(work, printerName, kEdgeFlagRecord).Word(1).value_or(0) != 0 ? 1 : 0;
}

int32_t CTL10_GetSubObjectCount(void **work, const char *printerName, uint16_t) {
    Level9View view(work);
    return zv::colourdata::CtSubObjectCount(view.work(), printerName);
}

int32_t CTL10_GetSubObjectData(void **work, const char *printerName, uint16_t, uint32_t index,
                               uint32_t *subObjectType, uint32_t *initializeType,
                               uint32_t *refObjectType, uint32_t *threshold300,
                               uint32_t *threshold600, uint32_t *threshold1200,
                               uint32_t *threshold2400) {
    Level9View view(work);
    return zv::colourdata::CtSubObjectData(view.work(), printerName, index, subObjectType,
                                           initializeType, refObjectType, threshold300,
                                           threshold600, threshold1200, threshold2400);
}

uint32_t ctL10_GetGrayToKID(void **work, const char *printerName, uint16_t, uint32_t) {
    Level9View view(work);
    return zv::colourdata::CtGrayToKID(view.work(), printerName);
}

int32_t ctL10_GetDefaultCalibTable(void **work, const char *printerName, int16_t, uint32_t dataID,
                                   uint32_t inputDepth, uint32_t outputDepth, void *table) {
    Level9View view(work);
    return zv::colourdata::CtDefaultCalibTable(view.work(), printerName, dataID, inputDepth,
                                               outputDepth, table)
               ? 1
               : 0;
}

uint32_t ctL10_GetCalibDataID(USERCALIBINFO *info, int16_t mode, int16_t dither, uint32_t index) {
    return CalibDataID(info, mode, dither, index, false);
}

uint32_t ctL10_GetEdgeCalibDataID(USERCALIBINFO *info, int16_t mode, int16_t dither,
                                  uint32_t index) {
    return CalibDataID(info, mode, dither, index, true);
}

int32_t ctL10_BitShiftCalibration(const uint16_t *source, uint16_t *destination, uint32_t colours,
                                  uint32_t entries, int16_t inputShift, int16_t outputShift) {
    // Zero entries are refused because entries - 1 would wrap around in the stride computation.
    if (source == nullptr || destination == nullptr || entries == 0) return 0;
    if (!ShiftsFit(inputShift, outputShift)) return 0;
    // The length of one colour in the source, taken from the last position read: 4096 entries at
    // an input shift of 4 give 255 + 1 = 256.
    const uint64_t block = SourceIndex(entries - 1, inputShift) + 1;
    // The 64-bit counters keep the index products from wrapping at 32 bits.
    for (uint64_t c = 0; c < colours; ++c)
        for (uint64_t j = 0; j < entries; ++j)
            destination[c * entries + j] =
                ShiftValue(source[c * block + SourceIndex(j, inputShift)], outputShift);
    return 1;
}

int32_t ctL10_BitShiftCorvitCalibration(const uint16_t *source, uint16_t *destination,
                                        uint32_t colours, uint32_t entries, int16_t inputShift,
                                        int16_t outputShift, uint16_t maximum) {
    if (source == nullptr || destination == nullptr) return 0;
    // A shift above 12 would make the exponent below negative.
    if (!ShiftsFit(inputShift, outputShift) || inputShift > 12) return 0;
    // The stride here comes from the input depth, not from the number of entries: a shift of 4
    // means 2^8 = 256 words a colour, a shift of -2 means 2^14 = 16384.
    const uint64_t block = uint64_t{1} << (12 - inputShift);
    for (uint64_t c = 0; c < colours; ++c)
        for (uint64_t j = 0; j < entries; ++j)
            destination[c * entries + j] = std::min(
                ShiftValue(source[c * block + SourceIndex(j, inputShift)], outputShift), maximum);
    return 1;
}

int32_t ctL10_GetTORParm(void **work, const char *printerName, CTL10_TORBLOCK *block) {
    if (block == nullptr) return 0;
    block->dwVersion = 1;
    block->dwSoftTORMode = Find(work, printerName, kSoftTorModeRecord).Word(1).value_or(0);
    const CtRecord limit = Find(work, printerName, kTorLimitRecord);
    // The built-in limit applies only when the record or its word is absent; a stored value is
    // taken as it is.
    block->dwLimit = limit.Word(1).value_or(kDefaultTorLimit);
    auto curves = [&](uint32_t id, const uint32_t *builtIn, uint32_t(&out)[4][256]) {
        const std::span<uint8_t> payload = Find(work, printerName, id).Payload(16);
        // Curves that do not fill the four rows exactly are refused for the built-in ones.
        if (payload.data() != nullptr && payload.size() == sizeof out) {
            // Only record data needs its byte order changed. The built-in curves are already host
            // values, so the other branch copies them unconverted.
            std::memcpy(out, payload.data(), sizeof out);
            for (auto &row : out)
                for (uint32_t &v : row) v = CMDF_REVDWORDDATA(v);
        } else {
            std::memcpy(out, builtIn, sizeof out);
        }
    };
    curves(kTorPreRecord, preLut_Default, block->pre);
    curves(kTorPostRecord, postLut_Default, block->post);
    return 1;
}

void ctL10_SetTORParam(const CTL10_TORBLOCK *block, TORPARAM *param) {
    if (block == nullptr || param == nullptr) return;
    // Puts the limit on the 16-steps-per-level scale of the curves: the default 511 becomes 510 *
    // 16 + 1 = 8161.
    param->dwTORLimit = (block->dwLimit - 1) * 16 + 1;
    auto scale = [](uint32_t v) {
        // The engine indexes its tables with these: a curve word above 255 counts as 255.
        const float w = float(std::min<uint32_t>(v, 255));
        // Stretches 0 to 255 onto 0 to 4080, rounding to nearest: 128 becomes 2048 and 255 becomes
        // 4080.
        return static_cast<uint32_t>(w / 255.0f * 4080.0f + 0.5f);
    };
    for (uint32_t l = 0; l < kCbcEntries; ++l) {
        // The nearest of the 256 stored points for position l: 100 gives 6.25 and reads entry 6,
        // 4080 reads entry 255. Neighbouring positions share an entry, so the result is stepped,
        // not interpolated.
        const auto a = static_cast<uint32_t>(float(l) / 4080.0f * 255.0f + 0.5f);
        for (std::size_t c = 0; c < 4; ++c) {
            param->dwTORPreLut[c][l] = scale(block->pre[c][a]);
            param->dwTORPostLut[c][l] = scale(block->post[c][a]);
        }
    }
}

CtGetterSlotFn CtL10GetterSlot(bool edge) {
    // The slot type only carries the pointer. It must be cast back to the level 10 getter type
    // before the call, as calling through another signature is undefined.
    return reinterpret_cast<CtGetterSlotFn>(edge ? CT_GetEdgeParameterL10 : CT_GetParameterL10);
}
