// Calibration arithmetic and identity tables of the colour-data module.
#include "colourdata/calib_arith.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kSaturatedPositive = INT32_MAX;
constexpr int32_t kSaturatedNegative = INT32_MIN;

template <typename T, typename Value>
void FillChannel(T *channel, std::size_t count, Value value) {
    for (std::size_t i = 0; i < count; ++i) channel[i] = static_cast<T>(value(i));
}

constexpr uint32_t To8(std::size_t i) {
    // Adding half the divisor before the shift rounds to nearest: 23 gives 1 and 24 gives 2.
    return static_cast<uint32_t>((i + 8) >> 4);
}
constexpr uint32_t To10(std::size_t i) {
    // Rounds quarters the same way: 5 gives 1 and 6 gives 2.
    return static_cast<uint32_t>((i + 2) >> 2);
}
constexpr uint32_t Same(std::size_t i) {
    return static_cast<uint32_t>(i);
}

uint32_t Nibble(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    // Any other character counts as 0, including the terminator that ConvertTable passes in for
    // short text.
    return 0;
}

// Copies the first width bytes of each of the four 8-byte rows, row after row.
void CopyDhalfRows(const uint8_t *source, uint8_t *destination, std::size_t width) {
    for (std::size_t row = 0; row < 4; ++row)
        std::memcpy(destination + row * width, source + row * 8, width);
}

}  // namespace

void dt_stateCalTableInit(uint8_t *table) {
    for (uint32_t c = 0; c < 4; ++c) dt_cal1colTableInit(table, c);
}

void dt_cal1colTableInit(uint8_t *table, uint32_t channel) {
    if (channel > 3) return;
    // Channels lie one after another in a single block, so channel 2 starts at twice
    // kCalib8Entries.
    FillChannel(table + channel * kCalib8Entries, kCalib8Entries, Same);
}

void dt_stateCalTableInit12(uint8_t *table) {
    for (uint32_t c = 0; c < 4; ++c) dt_cal1colTableInit12(table, c);
}

void dt_stateCalTableInit12Out12(uint16_t *table) {
    for (uint32_t c = 0; c < 4; ++c) dt_cal1colTableInit12Out12(table, c);
}

// Takes four separate table pointers, where the other whole-table initialisers take one continuous
// block.
void dt_stateCalTableInit12Out10(uint16_t **tables) {
    for (std::size_t c = 0; c < 4; ++c) dt_cal1colTableInit12Out10(tables[c]);
}

void dt_cal1colTableInit12(uint8_t *table, uint32_t channel) {
    if (channel > 3) return;
    FillChannel(table + channel * kCalib12Entries, kCalib12Entries, To8);
}

void dt_cal1colTableInit12Out12(uint16_t *table, uint32_t channel) {
    if (channel > 3) return;
    FillChannel(table + channel * kCalib12Entries, kCalib12Entries, Same);
}

void dt_cal1colTableInit12Out10(uint16_t *table) {
    FillChannel(table, kCalib12Entries, To10);
}

int32_t ar_DivL16_double(int32_t a, int32_t b) {
    // Division by zero gives the positive limit whatever the sign of a.
    if (b == 0) return kSaturatedPositive;
    const long double x = static_cast<long double>(a) / static_cast<long double>(b);
    if (x >= 32768.0L) return kSaturatedPositive;
    if (x < -32768.0L) return kSaturatedNegative;
    // The range checks above keep the scaled value within 32 bits. The fraction is cut towards
    // zero: 1 / 3 scales to 21845.33 and gives 21845.
    return static_cast<int32_t>(std::trunc(x * 65536.0L));
}

// The exact path keeps the remainder below 0x8000 so its 16-bit shift cannot overflow; where
// that would lose a bit it leaves the quotient to the floating-point form.
int32_t ar_DivL16(int32_t a, int32_t b) {
    const bool negative = (a < 0) != (b < 0);
    // INT32_MIN has no positive counterpart in 32 bits, so it must not reach the negations below.
    if (a == INT32_MIN || b == INT32_MIN || b == 0) return ar_DivL16_double(a, b);
    const uint32_t A = static_cast<uint32_t>(a < 0 ? -a : a);
    uint32_t B = static_cast<uint32_t>(b < 0 ? -b : b);
    const uint32_t q = A / B;
    // The whole part has 15 bits beside the sign; a larger quotient goes to the form that
    // saturates.
    if (q > 0x7FFF) return ar_DivL16_double(a, b);
    uint32_t r = A % B;
    while (r >= 0x8000) {
        // Halving both keeps their ratio exact only while both are even. For 40000 / 80000 the
        // remainder 40000 becomes 20000 over 40000, and the result is 32768, or 0.5.
        if ((r & 1) != 0 || (B & 1) != 0) return ar_DivL16_double(a, b);
        r >>= 1;
        B >>= 1;
        r %= B;
    }
    // For 7 / 2, q is 3 and r is 1, so f is 32768 and the result is 229376, which is 3.5 in 16.16.
    const uint32_t f = r == 0 ? 0 : (r << 16) / B;
    const int32_t result = static_cast<int32_t>((q << 16) + f);
    return negative ? -result : result;
}

int32_t ar_MulL16(int32_t a, int32_t b) {
    const bool negative = (a < 0) != (b < 0);
    // The sign is removed in 64 bits, where even INT32_MIN has a positive magnitude.
    const uint64_t A =
        a < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(a)) : static_cast<uint64_t>(a);
    const uint64_t B =
        b < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(b)) : static_cast<uint64_t>(b);
    // The negative side reaches one step further, since -32768.0 can be stored and +32768.0
    // cannot.
    const uint64_t intLimit = negative ? 0x8000 : 0x7FFF;
    const uint64_t magnitudeLimit = negative ? 0x80000000u : 0x7FFFFFFFu;
    const int32_t saturated = negative ? kSaturatedNegative : kSaturatedPositive;
    const uint64_t Ah = A >> 16, Al = A & 0xFFFF, Bh = B >> 16, Bl = B & 0xFFFF;

    const uint64_t p = Ah * Bh;
    if (p > intLimit) return saturated;
    // Adds the partial products at their 16.16 weight. For 1.5 times 2.5 the sum runs 131072,
    // 163840, 229376 and ends at 245760, which is 3.75.
    uint64_t s = (p << 16) + Ah * Bl;
    if (s > magnitudeLimit) return saturated;
    s += Al * Bh;
    if (s > magnitudeLimit) return saturated;
    s += (Al * Bl) >> 16;
    if (s > magnitudeLimit) return saturated;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(s) : static_cast<int64_t>(s));
}

void ConvertTable(const char *text, uint8_t *out, int16_t count) {
    if (count < 0) return;
    int written = 0;
    for (; written < count; ++written) {
        uint32_t byte = 0;
        for (int half = 0; half < 2; ++half) {
            const char c = *text;
            // The pointer stays on the terminator, so short text is filled up with zero digits:
            // "A" gives 0xA0 and then 0x00.
            if (c != '\0') ++text;
            byte = (byte << 4) | Nibble(c);
        }
        out[written] = static_cast<uint8_t>(byte);
    }
    // At least 8 bytes are written for any count from 0 up, so out needs room for 8 even when
    // count is smaller.
    for (; written < 8; ++written) out[written] = 0xFF;
}

void dt_getDhalfOutValDiv(void *, const uint8_t *source, uint8_t *destination) {
    // Keeps the left four bytes of each row, packing 16 bytes from rows that start 8 apart.
    CopyDhalfRows(source, destination, 4);
}

void dt_getDhalfInValDiv(void *, const uint8_t *source, uint8_t *destination) {
    CopyDhalfRows(source, destination, 4);
}

void dt_getDhalfOutValDiv8(void *, const uint8_t *source, uint8_t *destination) {
    CopyDhalfRows(source, destination, 8);
}

void dt_getDhalfInValDiv8(void *, const uint8_t *source, uint8_t *destination) {
    CopyDhalfRows(source, destination, 8);
}

int32_t dt_stdDhalfCheck(uint32_t index, const uint8_t *values, const uint8_t *standardEntries) {
    // Entries are 16 bytes long, so index 3 starts at byte 48. The index is not checked against
    // the table's length, so the caller must keep it in range.
    const uint8_t *entry = standardEntries + static_cast<std::size_t>(index) * 16;
    // Returns 0 when all 16 bytes agree and 1 at the first difference.
    for (std::size_t i = 0; i < 16; ++i)
        if (values[i] != entry[i]) return 1;
    return 0;
}
