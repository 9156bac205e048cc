/*
 * Runs an enhancement job from start to end: KE_Prepare builds a work record from built-in tables,
 * lets a colour data file override them and checks the requested level; the plane and band calls
 * check an image, set up buffers and filter it row by row; KE_Finish releases the record. These
 * steps share tagKEWork, which holds the parameters, converted rows, filter pointers and band
 * position, so it can serve one image at a time. The level picks the route: pass through, edge
 * filter or blur. From the plane and band calls, KE_THROUGH means that no output was written.
 */
#include "colour/ZvXPKE/ke_object.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "colour/ZvXPKE/cmdf_reader.h"
#include "colour/ZvXPKE/cmi_memory.h"
#include "colour/ZvXPKE/ke_defaults.h"
#include "colour/ZvXPKE/ke_loaders.h"
#include "colour/ZvXPKE/ke_naming.h"
#include "colour/ZvXPKE/lccf.h"

namespace {

#include "colour/ZvXPKE/data/ke_default_curves.inc"

// Rates for version 0: three levels of 128 entries, filled with 16 at compile time.
struct NeutralRates {
    int16_t v[3 * 128];
    constexpr NeutralRates() : v() {
        for (auto &x : v) x = 16;
    }
};
constexpr NeutralRates kNeutralRates;

// The first index is the function version, the second the edge row.
const uint16_t kSuppression[2][3] = {{2048, 2048, 2048}, {4, 4, 2048}};

template <typename T>
T *Alloc() {
    return static_cast<T *>(CMI_ALLOCMEM(sizeof(T)));
}

// The table is freed only when it came from a file. A null record counts as done, so a half-built
// set can be released.
template <typename R>
int FreeRecord(R *record) {
    if (!record) return 1;
    int result = 1;
    if (record->bIsFromDat) result = CMI_FREEMEM(record->lpData);
    return CMI_FREEMEM(record) ? 1 : result;
}

// Runs fn on each of the eight sub-records of a parameter set.
template <typename Fn>
void ForEachRecord(tagDatKEData &set, Fn fn) {
    fn(set.lpEdgeFilter);
    fn(set.lpBlurFilter);
    fn(set.lpBrightnessHi);
    fn(set.lpBrightnessLow);
    fn(set.lpWhiteLut);
    fn(set.lpDpiPower);
    fn(set.lpBrightnessLowSuppression);
    fn(set.lpNoiseReductionRate);
}

// Clearing the pointers makes a second call harmless, since CMI_FREEMEM accepts null.
void FreeLccBuffers(tagKEWork *work) {
    for (auto &line : work->lpLCCLine) {
        CMI_FREEMEM(line);
        line = nullptr;
    }
}

void FreeStockLines(tagKEWork *work) {
    for (auto &line : work->lpStockLine) {
        CMI_FREEMEM(line);
        line = nullptr;
    }
}

bool EdgeMode(const tagKEWork *work) {
    const tagDatKEData *set = work->lpDatData;
    const int g = work->UIParam.chUILevel;
    return set->iEdgeUI[0] <= g && g <= set->iEdgeUI[1];
}

// Reflects about the edge row without repeating it: with height 10, row -1 becomes 1 and row 11
// becomes 7. One reflection is enough because a window reaches at most two rows past the image.
int Mirror(int row, int height) {
    if (row < 0) return -row;
    if (row >= height) return 2 * (height - 1) - row;
    return row;
}

// Converts a row entering the window into the LCC buffer of its row number; rows of one window
// are at most five apart, so their buffers never clash.
void Enter(tagKEWork *work, const KEImage *image, int row, const uint8_t *line) {
    if (work->lpfnKELCCFcnv) work->lpfnKELCCFcnv(line, work->lpLCCLine[row % 5], image);
}

// Points the window at the mirrored rows around output row k and filters it.
void FilterRow(tagKEWork *work, const KEImage *image, int k, const uint8_t *const *rowLines,
               uint8_t *destination) {
    for (int s = 0; s < 5; ++s) {
        // Source rows arrive already mirrored, but the LCC slot is worked out here from the row
        // number; for k = 0 the slots are 2, 1, 0, 1, 2.
        const int row = Mirror(k - 2 + s, image->wHeight);
        work->lpSrcPtr[s] = rowLines[s];
        work->lpLCCPtr[s] = work->lpLCCLine[row % 5];
    }
    work->lpDstPtr = destination;
    work->lpfnKELCCFedge(work, image);
}

// The checks must pass before ke_PrepareProcess sizes buffers from the image.
int StartPlane(tagKEWork *work, const KEImage *image) {
    if (work->bKEThrough) return KE_THROUGH;
    int rc = KE_CheckParameter(work, image);
    if (rc != KE_OK) return rc;
    return ke_PrepareProcess(work, image);
}

// Filters every row of a plane; output row k goes to out(k), which may still hold source rows
// that the window needs no more.
template <typename Out>
void FilterPlane(tagKEWork *work, const KEImage *image, const uint8_t *source, Out out) {
    const int h = image->wHeight;
    const uint32_t stride = image->dwBytePerLine;
    auto line = [&](int row) { return source + static_cast<std::size_t>(row) * stride; };
    // The window of row 0 is rows 2, 1, 0, 1, 2, so three rows are converted before the loop.
    for (int row = 0; row < 3; ++row) Enter(work, image, row, line(row));
    for (int k = 0; k < h; ++k) {
        // Each further step brings in one row, k + 2, whose slot held row k - 3. The last two rows
        // find what they need already converted.
        if (k > 0 && k + 2 < h) Enter(work, image, k + 2, line(k + 2));
        const uint8_t *rows[5];
        for (int s = 0; s < 5; ++s) rows[s] = line(Mirror(k - 2 + s, h));
        FilterRow(work, image, k, rows, out(k));
    }
}

// Overrides the defaults with the image-enhancement blocks of the printer family's colour data
// file, when there is one and it gives the printer a kind-6 level.
void LoadFromFile(tagKEWork *work, const char *printerName, uint16_t pdlID, const char *dataDir) {
    if (!dataDir || !printerName) return;
    std::string folder(dataDir);
    const auto slash = folder.rfind('/');
    if (folder.size() >= kKeNameBufferSize || slash == std::string::npos) return;
    // Cuts at the last slash: "/a/b/" gives "/a/b", but "/a/b" gives "/a", so dataDir must end in
    // a slash to name the folder itself.
    folder.resize(slash);
    char name[kKeNameBufferSize] = "";
    ke_GetCMDFFileName(printerName, folder.c_str(), pdlID, name);
    if (name[0] == '\0') return;
    void *image = ke_CMDFIF_LoadFile(name);
    if (!image) return;
    uint32_t level = 0;
    if (ke_CMDFIF_GetLevelInfo(image, printerName, 6, &level) && level > 0) {
        tagDatKEData *set = work->lpDatData;
        // The results are not needed: a block that fails leaves its default in place and the next
        // loader still runs.
        ke_GetLevelFilterParameterFromCMDF(set, image, printerName);
        ke_GetResolFilterParameterFromCMDF(set, image, printerName);
        ke_GetBrightnessParameterFromCMDF(set, image, printerName);
        ke_GetWhiteLutParameterFromCMDF(set, image, printerName);
        ke_GetDpiPowerParameterFromCMDF(set, image, printerName);
        ke_GetTinyParameterFromCMDF(set, image, printerName);
        // Version 0 keeps its built-in suppression values and rates whatever the file holds.
        if (work->UIParam.dwFuncVersion == 1) {
            ke_GetBrightnessLowSuppressionParameterFromCMDF(set, image, printerName);
            ke_GetNoiseReductionRateParameterFromCMDF(set, image, printerName);
        }
    }
    // The loaders copied what they took, so the image can go.
    ke_CMDFIF_Free(image);
}

// Whether every table that edge row r selects holds that row.
bool RowFits(const tagDatKEData &set, uint32_t r) {
    // An edge block with five levels from 3 gives r = 4 for level 7, a row that a built-in table
    // of three rows does not hold.
    return r < set.lpEdgeFilter->dwLevelSize && r < set.lpBrightnessHi->dwLevelSize &&
           r < set.lpBrightnessLow->dwLevelSize && r < set.lpWhiteLut->dwLevelSize &&
           r < set.lpBrightnessLowSuppression->dwLevelSize &&
           r < set.lpNoiseReductionRate->dwLevelSize;
}

template <typename R>
void DropLoaded(R *record) {
    if (record->bIsFromDat) CMI_FREEMEM(record->lpData);
    record->bIsFromDat = 0;
    record->lpData = nullptr;
}

void ResetToDefaults(tagKEWork *work) {
    tagDatKEData &set = *work->lpDatData;
    // Loaded tables go first, because ke_SetDefaultParameter overwrites lpData without freeing it.
    // That call also restores the level ranges, so the level must be judged after this.
    ForEachRecord(set, [](auto *record) { DropLoaded(record); });
    ke_SetDefaultParameter(work);
}

}  // namespace

// One overloaded name lets a generic lambda release whichever record type it is given. Overloads
// like these cannot share C linkage, so they stay outside the extern block.
int ke_FreeLutData(tagDatKEFilter1 *r) {
    return FreeRecord(r);
}
int ke_FreeLutData(tagDatKEFilter2 *r) {
    return FreeRecord(r);
}
int ke_FreeLutData(tagDatKEBrightness *r) {
    return FreeRecord(r);
}
int ke_FreeLutData(tagDatKEWhiteLut *r) {
    return FreeRecord(r);
}
int ke_FreeLutData(tagDatKEDpiPower *r) {
    return FreeRecord(r);
}
int ke_FreeLutData(tagDatKEBrightnessLowSuppression *r) {
    return FreeRecord(r);
}
int ke_FreeLutData(tagDatKENoiseReductionRate *r) {
    return FreeRecord(r);
}

extern "C" {

// Points the records at constant tables, so nothing may write through lpData, and loaded tables
// must be dropped beforehand. The eight records must exist.
int ke_SetDefaultParameter(tagKEWork *work) {
    if (!work || !work->lpDatData) return KE_ERR_PARAM;
    tagDatKEData &set = *work->lpDatData;
    const int v = work->UIParam.dwFuncVersion == 1 ? 1 : 0;
    *set.lpEdgeFilter = {
        6, 3, 3, 168, 54, 0, const_cast<int16_t *>(KE_Default_LCCP_base_filter[v])};
    set.iEdgeUI[0] = 3, set.iEdgeUI[1] = 5;
    *set.lpBlurFilter = {6,  200, 140, 450,
                         60, 2,   0,   const_cast<int16_t *>(KE_Default_LCCP_blur_filter)};
    set.iBlurUI[0] = set.iBlurUI[1] = 2;
    *set.lpBrightnessHi = {129, 3, 0, const_cast<uint16_t *>(kLutHi)};
    *set.lpBrightnessLow = {129, 3, 0, const_cast<uint16_t *>(kLutLow)};
    *set.lpWhiteLut = {128, 3, 0, const_cast<int16_t *>(kLutWhite)};
    *set.lpDpiPower = {6, 0, const_cast<int16_t *>(KE_Default_DpiPower)};
    set.dwGrayPowerDivideNum = 102, set.dwGrayPowerDivideByNum = 128;
    // With the defaults, level 1 passes through, 2 blurs, and 3 to 5 take the three edge rows.
    set.iThroughUI = 1, set.iDefaultUI = 4, set.dwDefaultLimit = 450;
    *set.lpBrightnessLowSuppression = {3, 0, const_cast<uint16_t *>(kSuppression[v])};
    *set.lpNoiseReductionRate = {
        128, 3, 450, 60, 0, const_cast<int16_t *>(v == 1 ? kNoiseReductionRate1 : kNeutralRates.v)};
    return KE_OK;
}

// Empties the work record but keeps the record itself, so it can be prepared again. Sub-records go
// before the set that points to them, and a half-built set is accepted.
int ke_FreeWorkTmpMemory(tagKEWork *work) {
    if (!work) return 0;
    FreeLccBuffers(work);
    FreeStockLines(work);
    int result = 1;
    if (tagDatKEData *set = work->lpDatData) {
        ForEachRecord(*set, [](auto *record) { ke_FreeLutData(record); });
        result = CMI_FREEMEM(set);
        work->lpDatData = nullptr;
    }
    if (work->lccFparam) {
        result = CMI_FREEMEM(work->lccFparam);
        work->lccFparam = nullptr;
    }
    return result;
}

// work must be zero-filled or already prepared, as its old pointers are freed before new ones are
// made. If memory runs out or the level is refused, its buffers are released again.
int ke_PrepareParameter(const KEParam *param, tagKEWork *work, const char *printerName,
                        uint16_t pdlID, const char *dataDir) {
    if (!param || !work) return KE_ERR_PARAM;
    work->UIParam = *param;
    if (work->UIParam.dwFuncVersion > 1) work->UIParam.dwFuncVersion = 0;
    ke_FreeWorkTmpMemory(work);
    work->lccFparam = Alloc<_LCCFparam>();
    work->lpDatData = Alloc<tagDatKEData>();
    tagDatKEData *set = work->lpDatData;
    bool ok = work->lccFparam && set;
    // Allocation goes on past a failure; since blocks start zeroed, one cleanup below can release
    // whatever was obtained.
    if (set) {
        set->lpEdgeFilter = Alloc<tagDatKEFilter1>();
        set->lpBlurFilter = Alloc<tagDatKEFilter2>();
        set->lpBrightnessHi = Alloc<tagDatKEBrightness>();
        set->lpBrightnessLow = Alloc<tagDatKEBrightness>();
        set->lpWhiteLut = Alloc<tagDatKEWhiteLut>();
        set->lpDpiPower = Alloc<tagDatKEDpiPower>();
        set->lpBrightnessLowSuppression = Alloc<tagDatKEBrightnessLowSuppression>();
        set->lpNoiseReductionRate = Alloc<tagDatKENoiseReductionRate>();
        ok = ok && set->lpEdgeFilter && set->lpBlurFilter && set->lpBrightnessHi &&
             set->lpBrightnessLow && set->lpWhiteLut && set->lpDpiPower &&
             set->lpBrightnessLowSuppression && set->lpNoiseReductionRate;
    }
    if (!ok) {
        ke_FreeWorkTmpMemory(work);
        return KE_ERR_MEMORY;
    }
    // Defaults come first, because the loaders replace only what the file supplies.
    ke_SetDefaultParameter(work);
    LoadFromFile(work, printerName, pdlID, dataDir);

    const int g = work->UIParam.chUILevel;
    // Blocks that each passed alone may still disagree on the number of edge levels; the
    // filters then keep the built-in set rather than read past a table.
    if (set->iEdgeUI[0] <= g && g <= set->iEdgeUI[1] &&
        !RowFits(*set, static_cast<uint32_t>(g - set->iEdgeUI[0])))
        ResetToDefaults(work);
    // Refused only when below all three kinds of level or above all three: with the defaults, 0
    // and 6 are refused. A level in a gap between them is accepted and later treated as blur.
    if ((g < set->iEdgeUI[0] && g < set->iBlurUI[0] && g < set->iThroughUI) ||
        (g > set->iEdgeUI[1] && g > set->iBlurUI[1] && g > set->iThroughUI)) {
        ke_FreeWorkTmpMemory(work);
        return KE_ERR_PARAM;
    }
    if (g == set->iThroughUI) {
        work->bKEThrough = 1;
        return KE_THROUGH;
    }
    if (set->iEdgeUI[0] <= g && g <= set->iEdgeUI[1]) {
        // Level 4 with edges from 3 is row 1, which starts 129 entries into the default brightness
        // tables. The pointers set here lead into the set's own tables, so they must be taken
        // after any reset and last only as long as those tables.
        const uint32_t r = static_cast<uint32_t>(g - set->iEdgeUI[0]);
        _LCCFparam &fp = *work->lccFparam;
        fp.lut_hi = set->lpBrightnessHi->lpData + r * set->lpBrightnessHi->dwFactorSize;
        fp.lut_low = set->lpBrightnessLow->lpData + r * set->lpBrightnessLow->dwFactorSize;
        fp.lut_white = set->lpWhiteLut->lpData + r * set->lpWhiteLut->dwFactorSize;
        fp.dwSuppressionValue = set->lpBrightnessLowSuppression->lpData[r];
    }
    return KE_OK;
}

// Both KE_OK and KE_THROUGH yield a record that KE_Finish must release; other results free it and
// give null.
tagKEWork *KE_Prepare(const KEParam *param, const char *printerName, uint16_t pdlID,
                      const char *dataDir) {
    if (!param) return nullptr;
    auto *work = Alloc<tagKEWork>();
    if (!work) return nullptr;
    const int rc = ke_PrepareParameter(param, work, printerName, pdlID, dataDir);
    if (rc == KE_OK || rc == KE_THROUGH) return work;
    ke_FreeWorkTmpMemory(work);
    CMI_FREEMEM(work);
    return nullptr;
}

int KE_CheckParameter(tagKEWork *work, const KEImage *image) {
    if (!work || !image || !work->lpDatData) return KE_ERR_PARAM;
    const tagDatKEData &set = *work->lpDatData;
    if (work->UIParam.chUILevel == set.iThroughUI) {
        work->bKEThrough = 1;
        return KE_THROUGH;
    }
    if (image->dwVersion != 0) {
        if (image->dwTransparency != 0) return KE_ERR_ROP;
        if (ke_CheckROPCode(image->dwROPCode, static_cast<int>(image->dwROPType)) != 0)
            return KE_ERR_ROP;
    }
    // The filter window is five rows high, and holding back three rows in KE_Execute1PlaneS2S also
    // counts on this minimum.
    if (image->wWidth < 5 || image->wHeight < 5) return KE_ERR_SIZE;
    const uint32_t xr = image->wXreso, yr = image->wYreso;
    if (EdgeMode(work)) {
        const tagDatKEDpiPower *dp = set.lpDpiPower;
        if (!dp || dp->dwFactorSize == 0 || !dp->lpData) return KE_ERR_PARAM;
        // The points fall, so the last is the lowest. With the default 60, an image at 60 DPI
        // passes through and one at 61 goes on.
        const int32_t lowest = dp->lpData[dp->dwFactorSize - 1];
        if (static_cast<int32_t>(xr) <= lowest || static_cast<int32_t>(yr) <= lowest)
            return KE_THROUGH;
        // With limit 450 and iDefaultUI 4, a 600 DPI image passes through at level 4 but goes on
        // at level 5.
        if ((xr > set.dwDefaultLimit || yr > set.dwDefaultLimit) &&
            work->UIParam.chUILevel <= set.iDefaultUI)
            return KE_THROUGH;
    } else {
        if (!set.lpBlurFilter) return KE_ERR_PARAM;
        if (xr <= set.lpBlurFilter->dwResoMinNum || yr <= set.lpBlurFilter->dwResoMinNum)
            return KE_THROUGH;
    }
    if (image->chOrder != 0 && image->chOrder != 2) return KE_ERR_PARAM;
    // Order 0 takes three bytes a pixel, order 2 takes one. Rows may be padded, since the code
    // steps by dwBytePerLine.
    const uint64_t need = uint64_t{image->wWidth} * (image->chOrder == 0 ? 3 : 1);
    if (image->dwBytePerLine < need) return KE_ERR_PARAM;
    return KE_OK;
}

int ke_PrepareProcess(tagKEWork *work, const KEImage *image) {
    if (!work || !image || !work->lpDatData || !work->lccFparam || !work->lpDatData->lpEdgeFilter ||
        !work->lpDatData->lpBlurFilter)
        return KE_ERR_PARAM;
    // Buffers from an earlier image may have another row length, so they are dropped before new
    // ones are sized.
    FreeLccBuffers(work);
    const tagDatKEData &set = *work->lpDatData;
    if (EdgeMode(work)) {
        if (image->chOrder < 2) {
            for (auto &line : work->lpLCCLine) {
                // One 16-bit value for each source byte, padding included.
                line = static_cast<uint16_t *>(CMI_ALLOCMEM(2 * std::size_t{image->dwBytePerLine}));
                if (!line) {
                    // This also drops the parameter set, so later image calls give KE_ERR_PARAM
                    // until the work record is prepared again.
                    ke_FreeWorkTmpMemory(work);
                    return KE_ERR_MEMORY;
                }
            }
            work->lpfnKELCCFcnv = LCCFcnvRGBtoLCC;
            work->lpfnKELCCFedge = LCCFedgeEnhance;
        } else {
            work->lpfnKELCCFcnv = nullptr;
            work->lpfnKELCCFedge = LCCFedgeEnhanceND;
        }
        const int rc = LCCFparamGen(work, image, set.lpEdgeFilter);
        if (rc != KE_OK) return rc;
        createNoiseReductionRateLUT(set.lpNoiseReductionRate, image,
                                    work->UIParam.chUILevel - set.iEdgeUI[0], work->lccFparam);
    } else {
        setBlurProcessFunc(work, image);
        const int rc = LCCFblurparamGen(work, image, set.lpBlurFilter);
        if (rc == KE_ERR_PARAM) return rc;
    }
    return KE_OK;
}

// Source and destination must not overlap, since source row k is read again for rows k + 1 and k +
// 2 after output row k is written.
int KE_Execute1PlaneS2D(tagKEWork *work, const KEImage *image, const uint8_t *source,
                        uint8_t *destination) {
    if (!work || !image || !source || !destination) return KE_ERR_PARAM;
    const int rc = StartPlane(work, image);
    if (rc != KE_OK) return rc;
    const uint32_t stride = image->dwBytePerLine;
    FilterPlane(work, image, source,
                [&](int k) { return destination + static_cast<std::size_t>(k) * stride; });
    FreeLccBuffers(work);
    return KE_OK;
}

int KE_Execute1PlaneS2S(tagKEWork *work, const KEImage *image, uint8_t *plane) {
    if (!work || !image || !plane) return KE_ERR_PARAM;
    const int rc = StartPlane(work, image);
    if (rc != KE_OK) return rc;
    const uint32_t stride = image->dwBytePerLine;
    for (auto &line : work->lpStockLine) {
        line = static_cast<uint8_t *>(CMI_ALLOCMEM(stride));
        if (!line) {
            ke_FreeWorkTmpMemory(work);
            return KE_ERR_MEMORY;
        }
    }
    auto row = [&](int k) { return plane + static_cast<std::size_t>(k) * stride; };
    // Row k - 3 has left the window once row k is filtered, so its result can go home.
    FilterPlane(work, image, plane, [&](int k) {
        // Slot k % 3 still holds the result for row k - 3, so it is copied home before the filter
        // overwrites it. Row 5 sends row 2 home and then reuses slot 2; its window begins at row
        // 3.
        uint8_t *stock = work->lpStockLine[k % 3];
        if (k >= 3) std::memcpy(row(k - 3), stock, stride);
        return stock;
    });
    const int h = image->wHeight;
    // The last three results have no later row to push them out.
    for (int k = h - 3; k < h; ++k) std::memcpy(row(k), work->lpStockLine[k % 3], stride);
    FreeLccBuffers(work);
    FreeStockLines(work);
    return KE_OK;
}

int KE_Execute1BandLine(tagKEWork *work, const KEImage *image, const KEBandLine *band,
                        uint8_t *destinationLine) {
    if (!work || !image || !band || !destinationLine) return KE_ERR_PARAM;
    const uint32_t n = band->dwLineNum;
    const int h = image->wHeight;
    if (n == 0 || n > image->wHeight) return KE_ERR_PARAM;
    if (work->bKEThrough) return KE_THROUGH;
    const uint8_t *const *p = band->lpSrcLine;
    const int k = static_cast<int>(n) - 1;
    if (n == 1) {
        if (!p[2] || !p[3] || !p[4]) return KE_ERR_PARAM;
        work->bKEIllegalImage = 0;
        int rc = KE_CheckParameter(work, image);
        if (rc == KE_ERR_SIZE) work->bKEIllegalImage = 1;
        if (rc != KE_OK) return rc;
        rc = ke_PrepareProcess(work, image);
        if (rc != KE_OK) {
            work->bKEIllegalImage = 1;
            return rc;
        }
        for (int row = 0; row < 3; ++row) Enter(work, image, row, p[2 + row]);
        const uint8_t *rows[5] = {p[4], p[3], p[2], p[3], p[4]};
        FilterRow(work, image, 0, rows, destinationLine);
        work->dwLaterBandLineNum = 1;
        return KE_OK;
    }
    // Lines must follow one another. A line refused here or for a null row does not advance the
    // count, so it can be sent again.
    if (work->bKEIllegalImage || n != work->dwLaterBandLineNum + 1 || !work->lpfnKELCCFedge ||
        !work->lccFparam)
        return KE_ERR_PARAM;
    const uint8_t *rows[5];
    if (k <= h - 3) {
        if (!p[1] || !p[2] || !p[3] || !p[4] || (n != 2 && !p[0])) return KE_ERR_PARAM;
        if (work->lpfnKELCCFcnv && !work->lpLCCLine[0]) return KE_ERR_PARAM;
        Enter(work, image, k + 2, p[4]);
        rows[0] = n == 2 ? p[2] : p[0];
        rows[1] = p[1], rows[2] = p[2], rows[3] = p[3], rows[4] = p[4];
    } else if (k == h - 2) {
        // Row h is off the image and mirrors to h - 2, which is p[2]; no new row needs converting.
        if (!p[0] || !p[1] || !p[2] || !p[3]) return KE_ERR_PARAM;
        rows[0] = p[0], rows[1] = p[1], rows[2] = p[2], rows[3] = p[3], rows[4] = p[2];
    } else {
        // Rows h and h + 1 mirror to h - 2 and h - 3, found in p[1] and p[0].
        if (!p[0] || !p[1] || !p[2]) return KE_ERR_PARAM;
        rows[0] = p[0], rows[1] = p[1], rows[2] = p[2], rows[3] = p[1], rows[4] = p[0];
    }
    FilterRow(work, image, k, rows, destinationLine);
    ++work->dwLaterBandLineNum;
    if (k == h - 1) FreeLccBuffers(work);
    return KE_OK;
}

int KE_Finish(tagKEWork *work) {
    if (!work) return KE_ERR_PARAM;
    // The buffers are reached through work, so they must go before it.
    ke_FreeWorkTmpMemory(work);
    return CMI_FREEMEM(work) == 1 ? KE_OK : KE_ERR_PARAM;
}

}  // extern "C"
