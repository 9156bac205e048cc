/*
 * Turns blocks of a colour data image into tables of a parameter set. BlockView locates and
 * decodes a block, LoadValues copies its payload to the heap, and Replace swaps the copy into a
 * record. Checks and allocation come before Replace, so a refused block or a failed allocation
 * leaves the record as it was. A refused block still returns 0; KE_ERR_MEMORY reports a failed
 * allocation. The set must already hold its records, since the loaders write through those
 * pointers.
 */
#include "colour/ZvXPKE/ke_loaders.h"

#include <cstring>
#include <optional>
#include <vector>

#include "colour/ZvXPKE/cmdf_reader.h"
#include "colour/ZvXPKE/cmi_memory.h"
#include "colour/ZvXPKE/lccf.h"

namespace {

constexpr uint32_t kEdgeId = 0x01010000, kBlurId = 0x01020000, kHiId = 0x02010010,
                   kLowId = 0x02010020, kWhiteId = 0x03010000, kDpiId = 0x04010000,
                   kGreyId = 0x05010000, kThroughId = 0x06000000, kLimitId = 0x07000000,
                   kSuppressionId = 0x08000000, kNoiseId = 0x09000000;
// A stored 256 means 0, so 408 is 152 and 252 is -4.
constexpr int32_t kStored = 256;  // offset of values and levels kept as unsigned

// One block of the image, bounded by the end of the image.
class BlockView {
public:
    // The block must start inside the image. The size the lookup reports is not used: the limit
    // for later reads is the distance to the image's end. A failed lookup gives an empty optional,
    // and callers then keep the default.
    static std::optional<BlockView> Find(const void *image, const char *printer, uint32_t id) {
        const void *block = nullptr;
        uint32_t size = 0;
        if (!ke_CMDFIF_GetKEdata(image, printer, id, &block, &size) || !block) return {};
        const auto bytes = zv::cmdf::ImageBytes(image);
        const auto *p = static_cast<const uint8_t *>(block);
        if (p < bytes.data() || p >= bytes.data() + bytes.size()) return {};
        return BlockView(p, static_cast<std::size_t>(bytes.data() + bytes.size() - p));
    }
    bool HasWords(std::size_t n) const { return 4 * n <= avail_; }
    // Header words are big-endian, while payload values are little-endian. HasWords must have
    // covered index i first.
    uint32_t Word(std::size_t i) const {
        const uint8_t *w = p_ + 4 * i;
        return uint32_t{w[0]} << 24 | uint32_t{w[1]} << 16 | uint32_t{w[2]} << 8 | w[3];
    }
    // count payload values after a header of headerWords, within the block and dataSize.
    bool HasPayload(std::size_t headerWords, uint64_t count, uint32_t dataSize) const {
        // The header is compared first, so avail_ - header cannot wrap below zero. dataSize may
        // exceed 2 * count; the surplus is allocated but not filled from the file.
        const uint64_t header = 4 * uint64_t{headerWords};
        return header <= avail_ && dataSize <= avail_ - header && 2 * count <= dataSize;
    }
    // Reads unsigned, 0 to 65535: bytes 98 01 (hex) give 408, which is 152 once the offset comes
    // off.
    int32_t Value(std::size_t headerWords, std::size_t i) const {
        const uint8_t *v = p_ + 4 * headerWords + 2 * i;
        return v[0] | v[1] << 8;
    }

private:
    BlockView(const uint8_t *p, std::size_t avail) : p_(p), avail_(avail) {}
    const uint8_t *p_;
    std::size_t avail_;
};

// Copies count values (less the offset) into a fresh block of dataSize bytes; null on failure.
template <typename T>
T *LoadValues(const BlockView &b, std::size_t headerWords, uint64_t count, uint32_t dataSize,
              int32_t offset) {
    // The block is dataSize bytes, so HasPayload must have shown beforehand that count values fit.
    auto *out = static_cast<T *>(CMI_ALLOCMEM(dataSize));
    if (!out) return nullptr;
    for (uint64_t i = 0; i < count; ++i) out[i] = static_cast<T>(b.Value(headerWords, i) - offset);
    return out;
}

// Takes ownership of values. The old table is freed only if it was loaded, because built-in
// defaults are constants that the heap does not own.
template <typename R, typename T>
void Replace(R *record, T *values) {
    if (record->bIsFromDat) CMI_FREEMEM(record->lpData);
    record->lpData = values;
    record->bIsFromDat = 1;
}

// Shared by the high and low curves: one row of f entries for each level, stored without the
// offset.
int LoadBrightness(tagDatKEBrightness *record, const void *image, const char *printer,
                   uint32_t id) {
    const auto b = BlockView::Find(image, printer, id);
    if (!b || !b->HasWords(5)) return 0;
    const uint32_t f = b->Word(1), levels = b->Word(2), size = b->Word(4);
    const uint64_t count = uint64_t{f} * levels;
    if (f < 129 || levels == 0 || !b->HasPayload(5, count, size)) return 0;
    auto *values = LoadValues<uint16_t>(*b, 5, count, size, 0);
    if (!values) return KE_ERR_MEMORY;
    Replace(record, values);
    record->dwFactorSize = f, record->dwLevelSize = levels;
    return 0;
}

}  // namespace

extern "C" {

int ke_GetLevelFilterParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer) {
    const auto b = BlockView::Find(image, printer, kEdgeId);
    if (!set || !b || !b->HasWords(8)) return 0;
    const uint32_t f = b->Word(1), levels = b->Word(2), size = b->Word(7);
    const uint64_t count = uint64_t{f} * levels;
    // Widened to 64 bits before the offset comes off, so a small word gives a negative level
    // instead of wrapping: 259 gives 3, 255 gives -1.
    const int64_t start = int64_t{b->Word(3)} - kStored;
    // Both ends of the level range must lie in -128 to 127; start 3 with 3 levels ends at 5.
    if (f == 0 || f > kLccfMaxFactors || levels == 0 || levels > 256 || start < -128 ||
        start + levels - 1 > 127 || !b->HasPayload(8, count, size))
        return 0;
    auto *values = LoadValues<int16_t>(*b, 8, count, size, kStored);
    if (!values) return KE_ERR_MEMORY;
    tagDatKEFilter1 &r = *set->lpEdgeFilter;
    Replace(&r, values);
    r.dwFactorSize = f, r.dwLevelSize = levels, r.iStartUI = static_cast<int32_t>(start);
    r.dwGainBeseNum = b->Word(4), r.dwGainMinNum = b->Word(5);
    // The range follows this table's row count. Other tables may hold fewer rows, which
    // ke_PrepareParameter checks after loading.
    set->iEdgeUI[0] = r.iStartUI;
    set->iEdgeUI[1] = r.iStartUI + static_cast<int32_t>(levels) - 1;
    return 0;
}

// The payload is two rows of f coefficients, hence 2 * f values, and the whole block serves a
// single user level.
int ke_GetResolFilterParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer) {
    const auto b = BlockView::Find(image, printer, kBlurId);
    if (!set || !b || !b->HasWords(9)) return 0;
    const uint32_t f = b->Word(1), reso = b->Word(2), divide = b->Word(3), maxReso = b->Word(4),
                   minReso = b->Word(5), size = b->Word(8);
    const int64_t ui = int64_t{b->Word(6)} - kStored;
    if (f == 0 || f > kLccfMaxFactors || divide == 0 || maxReso <= reso || ui < -128 || ui > 127 ||
        !b->HasPayload(9, 2 * uint64_t{f}, size))
        return 0;
    auto *values = LoadValues<int16_t>(*b, 9, 2 * uint64_t{f}, size, kStored);
    if (!values) return KE_ERR_MEMORY;
    tagDatKEFilter2 &r = *set->lpBlurFilter;
    Replace(&r, values);
    r.dwFactorSize = f, r.dwResoNum = reso, r.dwDivideByNum = divide;
    r.dwResoMaxNum = maxReso, r.dwResoMinNum = minReso, r.iUI = static_cast<int32_t>(ui);
    set->iBlurUI[0] = set->iBlurUI[1] = r.iUI;
    return 0;
}

int ke_GetBrightnessParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer) {
    if (!set) return 0;
    // A failure on the high curves still lets the low ones load.
    const int hi = LoadBrightness(set->lpBrightnessHi, image, printer, kHiId);
    const int low = LoadBrightness(set->lpBrightnessLow, image, printer, kLowId);
    return hi != 0 ? hi : low;
}

// White values are signed, so unlike the brightness curves they carry the offset.
int ke_GetWhiteLutParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer) {
    const auto b = BlockView::Find(image, printer, kWhiteId);
    if (!set || !b || !b->HasWords(5)) return 0;
    const uint32_t f = b->Word(1), levels = b->Word(2), size = b->Word(4);
    const uint64_t count = uint64_t{f} * levels;
    if (f < 128 || levels == 0 || !b->HasPayload(5, count, size)) return 0;
    auto *values = LoadValues<int16_t>(*b, 5, count, size, kStored);
    if (!values) return KE_ERR_MEMORY;
    Replace(set->lpWhiteLut, values);
    set->lpWhiteLut->dwFactorSize = f, set->lpWhiteLut->dwLevelSize = levels;
    return 0;
}

int ke_GetDpiPowerParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer) {
    const auto b = BlockView::Find(image, printer, kDpiId);
    if (!set || !b || !b->HasWords(4)) return 0;
    const uint32_t n = b->Word(1), size = b->Word(3);
    if (n == 0 || n > 1024 || !b->HasPayload(4, 2 * uint64_t{n}, size)) return 0;
    // Resolutions must fall strictly, as in 600, 450, 300; a repeated value refuses the block.
    // KE_CheckParameter relies on this when it takes the last point as the lowest. Raw values can
    // be compared because they carry the same offset.
    for (uint32_t i = 1; i < n; ++i)
        if (b->Value(4, i) >= b->Value(4, i - 1)) return 0;
    auto *values = LoadValues<int16_t>(*b, 4, 2 * uint64_t{n}, size, kStored);
    if (!values) return KE_ERR_MEMORY;
    Replace(set->lpDpiPower, values);
    set->lpDpiPower->dwFactorSize = n;
    return 0;
}

// Three small blocks without tables, each judged alone, so a bad one does not hold back the
// others. Nothing is allocated and the result is always 0.
int ke_GetTinyParameterFromCMDF(tagDatKEData *set, const void *image, const char *printer) {
    if (!set) return 0;
    if (const auto b = BlockView::Find(image, printer, kGreyId); b && b->HasWords(3)) {
        if (b->Word(2) != 0)
            set->dwGrayPowerDivideNum = b->Word(1), set->dwGrayPowerDivideByNum = b->Word(2);
    }
    if (const auto b = BlockView::Find(image, printer, kThroughId); b && b->HasWords(3)) {
        // Both levels must be in range before either is stored; 257 and 260 give 1 and 4, the
        // built-in values.
        const int64_t through = int64_t{b->Word(1)} - kStored,
                      limit = int64_t{b->Word(2)} - kStored;
        if (through >= -128 && through <= 127 && limit >= -128 && limit <= 127)
            set->iThroughUI = static_cast<int32_t>(through),
            set->iDefaultUI = static_cast<int32_t>(limit);
    }
    if (const auto b = BlockView::Find(image, printer, kLimitId); b && b->HasWords(2))
        set->dwDefaultLimit = b->Word(1);
    return 0;
}

// One unsigned value for each edge level, so levels is also the payload count.
int ke_GetBrightnessLowSuppressionParameterFromCMDF(tagDatKEData *set, const void *image,
                                                    const char *printer) {
    const auto b = BlockView::Find(image, printer, kSuppressionId);
    if (!set || !b || !b->HasWords(4)) return 0;
    const uint32_t levels = b->Word(1), size = b->Word(3);
    if (levels == 0 || !b->HasPayload(4, levels, size)) return 0;
    auto *values = LoadValues<uint16_t>(*b, 4, levels, size, 0);
    if (!values) return KE_ERR_MEMORY;
    Replace(set->lpBrightnessLowSuppression, values);
    set->lpBrightnessLowSuppression->dwLevelSize = levels;
    return 0;
}

int ke_GetNoiseReductionRateParameterFromCMDF(tagDatKEData *set, const void *image,
                                              const char *printer) {
    const auto b = BlockView::Find(image, printer, kNoiseId);
    if (!set || !b || !b->HasWords(7)) return 0;
    const uint32_t f = b->Word(1), levels = b->Word(2), maxReso = b->Word(3), minReso = b->Word(4),
                   size = b->Word(6);
    const uint64_t count = uint64_t{f} * levels;
    // The upper resolution must be strictly above the lower one, so their difference is never
    // zero.
    if (f == 0 || f > kLccfRates || levels == 0 || maxReso <= minReso ||
        !b->HasPayload(7, count, size))
        return 0;
    auto *values = LoadValues<int16_t>(*b, 7, count, size, 0);
    if (!values) return KE_ERR_MEMORY;
    tagDatKENoiseReductionRate &r = *set->lpNoiseReductionRate;
    Replace(&r, values);
    r.dwFactorSize = f, r.dwLevelSize = levels, r.dwResoMaxNum = maxReso, r.dwResoMinNum = minReso;
    return 0;
}

}  // extern "C"
