/*
 * Converts between the bytes of a body and the strings, object handles and date-times the client
 * keeps. The readers return the position after their field, so a caller can walk a body from one
 * to the next, and adjustString shortens a string in place.
 */
#include "comm/ordo/ordo_values.h"

#include <algorithm>
#include <cstring>

uint8_t *MakeString8(uint8_t *destination, uint8_t length, const uint8_t *const *source) {
    destination[0] = length;
    if (source == nullptr || *source == nullptr) return destination + 1;
    if (length != 0) std::memcpy(destination + 1, *source, length);
    return destination + 1 + length;
}

void CopyString8(uint8_t *source, uint8_t *destination, uint8_t capacity) {
    if (destination == nullptr) return;
    if (source == nullptr) {
        destination[0] = 0;
        return;
    }
    // The source is cut too, so it must be writable: length 40 with capacity 31 leaves 31 in both.
    source[0] = std::min(source[0], capacity);
    std::memmove(destination, source, std::size_t(source[0]) + 1);
}

const uint8_t *get_String8CodeSetToBuf(const uint8_t *field, const uint8_t *end, uint16_t *codeSet,
                                       uint8_t *destination) {
    if (field == nullptr || end == nullptr || end - field < 3) return nullptr;
    const std::size_t length = field[2];
    // Compares lengths, so no pointer past the end is formed.
    if (std::size_t(end - field - 3) < length) return nullptr;
    if (codeSet != nullptr) *codeSet = ordoGet16(field);
    if (destination != nullptr) {
        // The received bytes stay as they came; the cut applies to the copy.
        destination[0] = uint8_t(std::min<std::size_t>(length, kOrdoString8Keep));
        std::memcpy(destination + 1, field + 3, destination[0]);
    }
    // Steps over the full length, not the cut one: a 40-byte string keeps 32 bytes but moves on by
    // 43.
    return field + 3 + length;
}

const uint8_t *get_String8CodeSetToBuf2(const uint8_t *field, const uint8_t *end, uint16_t *codeSet,
                                        uint8_t *destination) {
    return get_String8CodeSetToBuf(field, end, codeSet, destination);
}

const uint8_t *ordoSkipObjectList(const uint8_t *list, const uint8_t *end, uint32_t *values) {
    if (list == nullptr || end == nullptr || end - list < 2) return nullptr;
    const std::size_t count = ordoGet16(list);
    // If 10 bytes follow the count, they hold 2 whole handles, and a count of 3 is refused.
    if (std::size_t(end - list - 2) / 4 < count) return nullptr;
    if (values != nullptr && count <= kOrdoObjectListKeep) {
        for (std::size_t i = 0; i < count; ++i) values[i] = ordoGet32(list + 2 + 4 * i);
    }
    return list + 2 + 4 * count;
}

const uint8_t *ORDO2MacDateTime(const uint8_t *source, DateTimeRec *out, int) {
    // From the top: 12 bits of year, 4 of month, 5 of day, 3 of weekday; the low 8 are not used.
    // No end is passed, so the caller must have 8 bytes there.
    const uint32_t date = ordoGet32(source);
    const unsigned wireWeekday = (date >> 8) & 0x7;
    out->year = uint16_t(date >> 20);
    out->month = uint16_t((date >> 16) & 0xF);
    out->day = uint16_t((date >> 11) & 0x1F);
    // The printer sends Sunday as 7 or as 0; both are the client's 1.
    out->weekday = uint16_t(wireWeekday == 0 || wireWeekday == 7 ? 1 : wireWeekday + 1);
    out->hour = source[4];
    out->minute = source[5];
    // The field counts milliseconds: 59999 gives 59.
    out->second = uint16_t(ordoGet16(source + 6) / 1000);
    return source + 8;
}

namespace {

bool isLeadByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool isTrailByte(uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

}  // namespace

void adjustString(uint8_t *string8, uint8_t maximum, uint16_t codeSet) {
    if (string8 == nullptr || codeSet != kOrdoCodeSetShiftJis || string8[0] <= maximum) return;
    // The string is longer than `maximum`, so every position up to maximum + 1 is inside it.
    std::size_t position = 1;
    // Scans from the front because a byte such as 0x82 can be a lead or a trail. With maximum 4
    // and bytes 41 82 A0 82 A2, position goes 1, 2, 4, 6; it misses 5, so the last pair would be
    // split and the length becomes 3.
    while (position <= maximum) {
        const bool pair = isLeadByte(string8[position]) && isTrailByte(string8[position + 1]);
        position += pair ? 2 : 1;
    }
    string8[0] = position == std::size_t(maximum) + 1 ? maximum : uint8_t(maximum - 1);
}
