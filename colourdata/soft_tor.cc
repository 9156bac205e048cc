// The software toner-ratio limit on the LUTs of a loaded colour data image.
#include "colourdata/soft_tor.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "colour/QEMVX/cmdf_byteorder.h"
#include "colourdata/ct_record.h"

#include "colourdata/soft_tor_tables.inc"

// Brings the ink sum of each C, M, Y, K entry in up to three LUTs down towards a limit, rewriting
// the loaded image in place. SoftTOR takes its adjustment rows and limit from the caller and its
// curves by model name, while SoftTOR2 looks for them in the image's records and falls back to
// built-in values. Both test the F values first, collect the tables, adjust and curve each byte,
// limit the entries and apply a second curve. They then clear the F values, so a repeated call
// with the same buffer stops at the gate instead of adjusting the LUTs twice.
#define ZV_DEFAULT_TABLE(NAME, ...)           \
    ZV_EXPORT_C const int32_t NAME[4][20] = { \
        {__VA_ARGS__}, {__VA_ARGS__}, {__VA_ARGS__}, {__VA_ARGS__}};
// Offsets are stored with 256 added, so 256 means no shift once SoftTOR2 has subtracted it. Rows
// have 20 columns, of which FIndexes reaches 0 to 16.
ZV_DEFAULT_TABLE(CBC_Offset_Default, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256,
                 256, 256, 256, 256, 256, 256, 256, 256)
ZV_DEFAULT_TABLE(CBC_Gain_Default, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 138, 144, 152,
                 160, 176, 184, 192, 128, 128, 128)
ZV_DEFAULT_TABLE(CBC_Div_Default, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
                 128, 128, 128, 128, 128, 128, 128)
#undef ZV_DEFAULT_TABLE

namespace {

using zv::colourdata::CtRecord;

constexpr uint32_t kSoftTorMode = 0x0B000000;
constexpr uint32_t kCadMode = 0x05000000;
constexpr uint32_t kOffsetRecord = 0x0D000000;
constexpr uint32_t kGainRecord = 0x0E000000;
constexpr uint32_t kDivisorRecord = 0x0F000000;
constexpr uint32_t kUnderRecord = 0x10000000;
constexpr uint32_t kUpperRecord = 0x11000000;
constexpr uint32_t kLimitRecord = 0x12000000;
// Two channels at 255 sum to 510 and so still pass untouched.
constexpr int32_t kDefaultLimit = 511;

// Per colour C, M, Y, K.
struct Adjustment {
    int32_t offset[4];
    float scale[4];
};
// Each curve set is four runs of 256 bytes in the order C, M, Y, K, indexed as colour * 256 +
// value. The under curve is applied before the limit and the upper curve after it.
struct Gammas {
    uint8_t under[4 * 256];
    uint8_t upper[4 * 256];
};
using Tables = std::array<uint8_t *, 3>;

// The record's F values come Y, M, C, K; the limit works C, M, Y, K.
std::array<int, 4> FIndexes(const char *f) {
    const int order[4] = {2, 1, 0, 3};
    std::array<int, 4> out;
    // The cast makes the byte signed on platforms where plain char is not. Holding it to -8 .. 8
    // and adding 8 gives an index of 0 to 16: -3 becomes 5, 0 becomes 8 and 20 becomes 16.
    for (int c = 0; c < 4; ++c)
        out[c] = std::clamp<int>(static_cast<int8_t>(f[order[c]]), -8, 8) + 8;
    return out;
}

// Mode 0, which also stands in for a missing record or word, lets the limit run if some F value is
// above 0. Mode 1 accepts negative values too, and modes from 2 up switch the limit off.
bool Gate(const void *image, const char *printerName, const char *f) {
    const CtRecord record = CtRecord::Find(image, printerName, kSoftTorMode);
    const uint32_t mode = record.found() ? record.Word(1).value_or(0) : 0;
    if (mode >= 2) return false;
    const auto *values = reinterpret_cast<const int8_t *>(f);
    if (mode == 1) return std::any_of(values, values + 4, [](int8_t v) { return v != 0; });
    return std::any_of(values, values + 4, [](int8_t v) { return v > 0; });
}

// The LUT payloads the limit rewrites; a record missing, or holding fewer entries than are
// rewritten, is skipped.
Tables CollectTables(const void *image, const char *printerName, int16_t mode) {
    Tables tables = {};
    uint32_t ids[3] = {0x01010101, 0x01010201, 0};
    // The third LUT joins in only if the caller sets bit 0x40 and the image's kCadMode record
    // holds 3. Otherwise its id stays 0 and its slot null, which later loops skip.
    if ((mode & 0x40) != 0) {
        const CtRecord cad = CtRecord::Find(image, printerName, kCadMode);
        if (cad.Word(1).value_or(0) == 3) ids[2] = 0x01020307;
    }
    for (int t = 0; t < 3; ++t) {
        if (ids[t] == 0) continue;
        const std::span<uint8_t> payload = CtRecord::Find(image, printerName, ids[t]).Payload(12);
        if (payload.size() >= kSoftTorBytes) tables[t] = payload.data();
    }
    return tables;
}

// A divisor of 0 gives a scale of 0, which sends every byte of that colour to 0 before the under
// curve.
float Scale(double gain, double divisor) {
    return divisor == 0 ? 0.0f : static_cast<float>(gain / divisor);
}

// Shifts, scales and truncates. With offset 0 and scale 1.5, 100 becomes 150 and 200 stops at 255.
// The sum is 64 bits wide because SoftTOR's caller may pass any 32-bit offset, and the range is
// checked before the cast because converting an out-of-range float to a byte is undefined.
uint8_t Adjusted(uint8_t v, int32_t offset, float scale) {
    const int64_t w = int64_t{v} + offset;
    if (w < 0) return 0;
    const float x = static_cast<float>(w) * scale;
    if (!(x > 0)) return 0;
    return x >= 255.0f ? 255 : static_cast<uint8_t>(x);
}

// The order is fixed: adjustment and under curve first, then the limit on whole entries, then the
// upper curve. The sum is not checked again after the upper curve, so the limit holds for the
// values going into it.
void Limit(const Tables &tables, const Adjustment &adjustment, const Gammas &gammas,
           int32_t limit) {
    for (uint8_t *table : tables) {
        if (table == nullptr) continue;
        for (uint32_t i = 0; i < kSoftTorBytes; ++i) {
            const int c = static_cast<int>(i & 3);
            const uint8_t w = Adjusted(table[i], adjustment.offset[c], adjustment.scale[c]);
            table[i] = gammas.under[c * 256 + w];
        }
    }
    uint8_t *list[3] = {tables[0], tables[1], tables[2]};
    SoftTOR_main(list, limit);
    for (uint8_t *table : tables) {
        if (table == nullptr) continue;
        for (uint32_t i = 0; i < kSoftTorBytes; ++i)
            table[i] = gammas.upper[(i & 3) * 256 + table[i]];
    }
}

void ClearF(char *f) {
    std::fill(f, f + 4, '\0');
}

// 65536 / x rounded half up.
constexpr int32_t Reciprocal(int32_t x) {
    return (65536 + x / 2) / x;
}

// Sample points for an interpolated 65536 / t, which spares LimitEntry a division. Sums of 128 and
// more use a, whose last point, 768, lies above the largest C + M + Y of 765; sums from 46 to 127
// use b, which ends at 128. Entries below the first filled index stay 0 and are not read.
struct ReciprocalSamples {
    int32_t a[24] = {};  // x = 32 (k + 1), k = 3 .. 23
    int32_t b[8] = {};   // x = 16 (k + 1), k = 1 .. 7
    constexpr ReciprocalSamples() {
        for (int k = 3; k <= 23; ++k) a[k] = Reciprocal(32 * (k + 1));
        for (int k = 1; k <= 7; ++k) b[k] = Reciprocal(16 * (k + 1));
    }
};
constexpr ReciprocalSamples kSamples;
static_assert(kSamples.a[3] == 512 && kSamples.a[23] == 85);
static_assert(kSamples.b[1] == 2048 && kSamples.b[7] == 512);

// One entry (C, M, Y, K). Sums are kept in 64 bits: a data file's limit may be any 32-bit number.
void LimitEntry(uint8_t *entry, int64_t limit) {
    const int64_t s = int64_t{entry[0]} + entry[1] + entry[2] + entry[3];
    if (s <= limit) return;
    const int64_t grey = std::min<int64_t>({entry[0], entry[1], entry[2]});
    // Taking u from each of C, M and Y and adding it to K lowers the sum by 2u, hence half the
    // excess, capped by the grey share. For 200, 180, 160, 40 and limit 511 the sum is 580, so u =
    // 69 / 2 = 34.
    const int64_t u = std::min<int64_t>((s - limit) / 2, grey);
    const int64_t k = std::min<int64_t>(entry[3] + u, 255);
    // K may stop at 255 before taking all of u, so C, M and Y give up only what K gained. In the
    // example K becomes 74 and the others 166, 146 and 126, a sum of 512.
    const int64_t d = k - entry[3];
    int64_t cmy[3] = {entry[0] - d, entry[1] - d, entry[2] - d};
    const int64_t t = cmy[0] + cmy[1] + cmy[2];
    if (t + k > limit) {
        int64_t r = -1;
        // Interpolates between the two samples around t. For t = 438, h is 13 and f is 22, so r =
        // (32 * 158 - 22 * 12) >> 5 = 149. Below 46, r stays -1 and the three values are left
        // unscaled.
        if (t >= 128) {
            const int64_t h = t >> 5, f = t & 31;
            r = (32 * kSamples.a[h - 1] - f * (kSamples.a[h - 1] - kSamples.a[h])) >> 5;
        } else if (t >= 46) {
            const int64_t h = t >> 4, f = t & 15;
            r = (16 * kSamples.b[h - 1] - f * (kSamples.b[h - 1] - kSamples.b[h])) >> 4;
        }
        if (r >= 0) {
            // g is (limit - k) / t in 256ths. The example gives (437 * 149) >> 8 = 254, so C, M
            // and Y become 164, 144 and 125, and the sum with K is 507.
            const int64_t g = ((limit - k) * r) >> 8;
            for (int64_t &v : cmy) v = (v * g) >> 8;
        }
    }
    // A limit below k makes g negative, and the scaled values with it; the clamp turns them into
    // 0.
    for (int c = 0; c < 3; ++c)
        entry[c] = static_cast<uint8_t>(std::clamp<int64_t>(cmy[c], 0, 255));
    entry[3] = static_cast<uint8_t>(std::clamp<int64_t>(k, 0, 255));
}

// A DWORD[4][20] table of a record (little-endian, from byte 16), or nothing.
bool ReadLongs(const void *image, const char *printerName, uint32_t id, uint32_t (&out)[4][20]) {
    const std::span<uint8_t> payload = CtRecord::Find(image, printerName, id).Payload(16);
    // A missing or short record leaves out untouched, and the caller then fills it from the
    // built-in table.
    if (payload.size() < sizeof out) return false;
    for (int c = 0; c < 4; ++c) {
        for (int x = 0; x < 20; ++x) {
            uint32_t stored;
            std::memcpy(&stored, payload.data() + 4 * (c * 20 + x), sizeof stored);
            out[c][x] = CMDF_REVDWORDDATA(stored);
        }
    }
    return true;
}

// A curve table of a record (DWORD[4][256] little-endian from byte 16, low bytes), else the
// built-in one.
void ReadCurves(const void *image, const char *printerName, uint32_t id, const uint32_t *builtIn,
                uint8_t *out) {
    const std::span<uint8_t> payload = CtRecord::Find(image, printerName, id).Payload(16);
    // The record counts only if it holds the full 4096 bytes, so a curve set never mixes stored
    // and built-in values.
    const bool fromRecord = payload.size() >= 4 * 4 * 256;
    for (int i = 0; i < 4 * 256; ++i) {
        uint32_t value = builtIn[i];
        if (fromRecord) {
            std::memcpy(&value, payload.data() + 4 * i, sizeof value);
            value = CMDF_REVDWORDDATA(value);
        }
        out[i] = static_cast<uint8_t>(value & 0xFF);
    }
}

}  // namespace

// Returns 4 once the limit has run, even if no table was found to rewrite, and 0 if it stopped
// before changing anything.
int32_t SoftTOR(void *image, const char *printerName, int16_t mode, char *fValues,
                const int32_t *offset, const int32_t *gain, const int32_t *divisor, int32_t limit) {
    if (fValues == nullptr || offset == nullptr || gain == nullptr || divisor == nullptr) return 0;
    Gammas gammas;
    const uint8_t *under = SoftTOR_UnderGamma, *upper = SoftTOR_UpperGamma;
    if (printerName != nullptr && std::strcmp(printerName, kSoftTorPelmorastModel) == 0) {
        under = SoftTOR_UnderGamma_PELMORAST;
        upper = SoftTOR_UpperGamma_PELMORAST;
    } else if (printerName != nullptr && std::strcmp(printerName, kSoftTorBroskelModel) == 0) {
        under = SoftTOR_UnderGamma_BROSKEL;
        upper = SoftTOR_UpperGamma_BROSKEL;
    }
    std::memcpy(gammas.under, under, sizeof gammas.under);
    std::memcpy(gammas.upper, upper, sizeof gammas.upper);
    if (!Gate(image, printerName, fValues)) return 0;
    const Tables tables = CollectTables(image, printerName, mode);
    Adjustment adjustment;
    const std::array<int, 4> x = FIndexes(fValues);
    for (int c = 0; c < 4; ++c) {
        // The caller's rows are 17 long, one column per F index, not 20 as in SoftTOR2. Offsets
        // are used as given, without the 256 bias.
        adjustment.offset[c] = offset[c * 17 + x[c]];
        adjustment.scale[c] = Scale(gain[c * 17 + x[c]], divisor[c * 17 + x[c]]);
    }
    Limit(tables, adjustment, gammas, limit);
    ClearF(fValues);
    return 4;
}

int32_t SoftTOR2(void *image, const char *printerName, int16_t mode, char *fValues) {
    if (fValues == nullptr || !Gate(image, printerName, fValues)) return 0;
    const Tables tables = CollectTables(image, printerName, mode);
    uint32_t offset[4][20], gain[4][20], divisor[4][20];
    auto builtIn = [](const int32_t(&table)[4][20], uint32_t(&out)[4][20]) {
        for (int c = 0; c < 4; ++c)
            for (int x = 0; x < 20; ++x) out[c][x] = static_cast<uint32_t>(table[c][x]);
    };
    // Each record falls back on its own, so an image may replace just one of the tables.
    if (!ReadLongs(image, printerName, kOffsetRecord, offset)) builtIn(CBC_Offset_Default, offset);
    if (!ReadLongs(image, printerName, kGainRecord, gain)) builtIn(CBC_Gain_Default, gain);
    if (!ReadLongs(image, printerName, kDivisorRecord, divisor)) builtIn(CBC_Div_Default, divisor);
    Gammas gammas;
    ReadCurves(image, printerName, kUnderRecord, preLut_Default, gammas.under);
    ReadCurves(image, printerName, kUpperRecord, postLut_Default, gammas.upper);
    const CtRecord limitRecord = CtRecord::Find(image, printerName, kLimitRecord);
    const int32_t limit = limitRecord.found()
                              ? static_cast<int32_t>(limitRecord.Word(1).value_or(kDefaultLimit))
                              : kDefaultLimit;
    Adjustment adjustment;
    const std::array<int, 4> x = FIndexes(fValues);
    for (int c = 0; c < 4; ++c) {
        // The low 16 bits are read as signed before the bias comes off: 256 gives 0, 200 gives -56
        // and 0xFFFF gives -257.
        adjustment.offset[c] = static_cast<int16_t>(offset[c][x[c]] & 0xFFFF) - 256;
        adjustment.scale[c] = Scale(gain[c][x[c]], divisor[c][x[c]]);
    }
    Limit(tables, adjustment, gammas, limit);
    ClearF(fValues);
    return 4;
}

// Works in place on three slots, any of which may be null.
void SoftTOR_main(uint8_t **tables, int32_t limit) {
    if (tables == nullptr) return;
    for (int t = 0; t < 3; ++t) {
        if (tables[t] == nullptr) continue;
        for (uint32_t e = 0; e < kSoftTorEntries; ++e) LimitEntry(tables[t] + 4 * e, limit);
    }
}

void SoftTOR_main2(uint8_t **tables, int32_t limit) {
    SoftTOR_main(tables, limit);
}
