// The value encodings inside printer-control bodies (all integers big-endian): String8 (a length
// byte and that many bytes, kept the same way in memory), String8 with a code set, object lists
// and the 8-byte date-time. Readers take the end of the received body and answer null instead
// of reading past it.
#pragma once

#include <cstddef>
#include <cstdint>

// The code set (IANA MIBenum) of Shift_JIS.
inline constexpr uint16_t kOrdoCodeSetShiftJis = 17;
// The longest string the client keeps of a String8 with code set.
inline constexpr uint8_t kOrdoString8Keep = 32;
// An object list longer than this is skipped without handing out its objects.
inline constexpr uint16_t kOrdoObjectListKeep = 15;

// A date-time as the client keeps it; weekday 1 is Sunday, 7 Saturday.
struct DateTimeRec {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t weekday;
};

// Big-endian reads and writes of the body fields.
inline uint16_t ordoGet16(const uint8_t *p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t ordoGet32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint8_t *ordoPut16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
    return p + 2;
}
inline uint8_t *ordoPut32(uint8_t *p, uint32_t v) {
    return ordoPut16(ordoPut16(p, uint16_t(v >> 16)), uint16_t(v));
}

// Writes the length byte and `length` bytes of `*source` (only the byte when there is no
// source); returns the position after them.
uint8_t *MakeString8(uint8_t *destination, uint8_t length, const uint8_t *const *source);

// Cuts the source String8's length byte in place to at most `capacity`, then copies the length
// byte and that many bytes to `destination` (which holds capacity + 1 bytes). A missing source
// with a present destination gives an empty String8.
void CopyString8(uint8_t *source, uint8_t *destination, uint8_t capacity);

// Reads a String8 with code set at `field` (ending before `end`): stores the code set and copies
// the string, cut to 32 bytes, to `destination` (33 bytes). Returns the position after the field,
// or null when it runs past `end` (then nothing is stored). The two differ only in name.
const uint8_t *get_String8CodeSetToBuf(const uint8_t *field, const uint8_t *end, uint16_t *codeSet,
                                       uint8_t *destination);
const uint8_t *get_String8CodeSetToBuf2(const uint8_t *field, const uint8_t *end, uint16_t *codeSet,
                                        uint8_t *destination);

// Reads an object list (u16 count, count u32 handles) at `list`, ending before `end`. The objects
// go to `values` (room for 15) when there are at most 15 and `values` is given. Returns the
// position after the list, or null when it runs past `end`.
const uint8_t *ordoSkipObjectList(const uint8_t *list, const uint8_t *end, uint32_t *values);

// Unpacks the 8-byte date-time at `source`; returns the position after it.
const uint8_t *ORDO2MacDateTime(const uint8_t *source, DateTimeRec *out, int ignored);

// For Shift_JIS only: shortens a String8 longer than `maximum` without splitting a double-byte
// character. Other code sets and strings that fit are left alone.
void adjustString(uint8_t *string8, uint8_t maximum, uint16_t codeSet);
