/*
 * Turns printer attributes and the clock reply into plain output values for callers with C
 * linkage. Apart from the clock, which has its own session call, the queries fetch one attribute
 * as a byte vector through read_attribute_value, directly or through another query here, and
 * decode it with a Cursor. Decoding goes into locals first, and results reach the caller's
 * pointers only once the needed bytes have proved present. Queries that promise defaults write
 * them before the first step that can fail on the printer's side. The firmware queries share one
 * list walker, and two queries read the same component-state attribute, one reducing its codes to
 * one and the other listing them.
 */
#include "comm/ordo/ordo_device_queries.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/ordo_outputs.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_support.h"

using namespace zv::ordo;

namespace {

// The ink-jet family's own codes for a missing argument and for no memory.
constexpr int32_t kFamilyMissing = 15850;
constexpr int32_t kFamilyNoMemory = 15851;

// Object numbers handed to read_attribute_value; the same attribute number has meaning only
// together with its object.
constexpr uint32_t kSupervisor = 101;
constexpr uint32_t kPrinter = 601;

// The initial values double as the answer when no entry matches: value 3, an empty name and zero
// versions. hasType7 is independent of found, since it concerns the whole list and not the
// requested type.
struct Firmware {
    uint16_t value = 3;
    uint8_t name[256] = {};
    uint16_t ver[3] = {};
    bool found = false;
    bool hasType7 = false;
};

// Walks the whole firmware list; the first entry of `type` fills `out`.
bool walkFirmware(const std::vector<uint8_t> &value, uint8_t type, uint8_t nameCapacity,
                  Firmware &out) {
    // False means some entry ran short, even one after the match, and `out` may then be partly
    // filled. Callers therefore pass a scratch Firmware and copy it only on success.
    Cursor in(value.data(), value.size());
    uint16_t count = 0;
    if (!in.u16(count)) return false;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t entryType = 0;
        uint16_t entryValue = 0;
        uint8_t name[256] = {};
        uint16_t ver[3] = {};
        // A name longer than nameCapacity is cut in `name`, but the cursor still moves past its
        // full length, so the version words are read from the right place.
        if (!in.u8(entryType) || !in.u16(entryValue) || !readString8(in, name, nameCapacity) ||
            !in.u16(ver[0]) || !in.u16(ver[1]) || !in.u16(ver[2]))
            return false;
        if (entryType == 7) out.hasType7 = true;
        // Later entries of the same type are still parsed, to validate the list and to look for
        // type 7, but they do not replace the first.
        if (entryType == type && !out.found) {
            out.found = true;
            out.value = entryValue;
            std::memcpy(out.name, name, sizeof name);
            std::memcpy(out.ver, ver, sizeof ver);
        }
    }
    return true;
}

// The outputs both firmware queries share.
void fillFirmware(const Firmware &firmware, uint32_t *value, uint8_t *name, uint16_t *ver1,
                  uint16_t *ver2, uint16_t *ver3) {
    put(value, firmware.value);
    // A String8 carries its length in byte 0, so length + 1 bytes are copied. An empty name still
    // writes that one zero byte.
    if (name != nullptr) std::memcpy(name, firmware.name, std::size_t(firmware.name[0]) + 1);
    put(ver1, firmware.ver[0]);
    put(ver2, firmware.ver[1]);
    put(ver3, firmware.ver[2]);
}

}  // namespace

// The layout is two state bytes, a count n, n big-endian 32-bit codes, the current code and a
// level byte. `out` is assigned only at the end, so a false return leaves it as it was.
bool zv::ordo::parse_component_state(const uint8_t *value, std::size_t length,
                                     ComponentState &out) {
    Cursor in(value, length);
    ComponentState read;
    uint8_t n = 0;
    // Dividing the remaining bytes by 4 proves all n codes are present, which is why the reads in
    // the loop below go unchecked.
    if (!in.u8(read.state1) || !in.u8(read.state2) || !in.u8(n) || in.left() / 4 < n) return false;
    std::vector<uint32_t> codes(n);
    for (uint32_t &c : codes) in.u32(c);
    uint32_t current = 0;
    uint8_t level = 0;
    if (!in.u32(current) || !in.u8(level)) return false;
    read.code = 0;
    // The current code wins if it is listed; otherwise the largest listed code below 0x04FFFFFF is
    // taken, or 0 if there is none. With codes 0x02000000, 0x03000000 and 0x05000000, a current
    // code of 0 gives 0x03000000, while a current code of 0x05000000 gives itself, because
    // equality is tested before the limit.
    for (const uint32_t c : codes) {
        // This code is passed over before the comparison with `current`, so it is not reported
        // even when it is the current one.
        if (c == 0x01060100u) continue;
        if (c == current) {
            read.code = c;
            break;
        }
        if (c < 0x04FFFFFFu && c > read.code) read.code = c;
    }
    // The flag is inverted: level 3 gives 0 and every other level gives 1.
    read.notLevel3 = level == 3 ? 0 : 1;
    out = read;
    return true;
}

// `model` must have room for capacity + 1 bytes. It is written only after the whole value has been
// read, so a failure leaves it unchanged.
int32_t zv::ordo::component_model(ordoGlueRec *glue, uint8_t *model, uint8_t capacity) {
    if (glue == nullptr || model == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> value;
    if (const int32_t rc = read_attribute_value(glue, kSupervisor, 1056, value); rc != 0) return rc;
    Cursor in(value.data(), value.size());
    uint16_t codeSet = 0;
    uint8_t read[256] = {};
    if (!in.u16(codeSet) || !readString8(in, read, capacity)) return kOrdoStatusShort;
    std::memcpy(model, read, std::size_t(read[0]) + 1);
    return 0;
}

extern "C" {

int32_t glue_ordoGetComponentModel(ordoGlueRec *glue, uint8_t *model) {
    // A length byte cannot exceed 255, so this capacity never cuts the name, and the caller needs
    // 256 bytes.
    return component_model(glue, model, 255);
}

int32_t glue_ordoGetDeviceNumber(ordoGlueRec *glue, uint8_t *number) {
    if (glue == nullptr || number == nullptr) return kFamilyMissing;
    std::vector<uint8_t> value;
    const int32_t rc = read_attribute_value(glue, kSupervisor, 1071, value);
    // Only the no-memory code is translated to the family's own; other failures pass through
    // unchanged. The string in this attribute has no code set in front of it, unlike the model's.
    if (rc != 0) return rc == kOrdoNoMemory ? kFamilyNoMemory : rc;
    Cursor in(value.data(), value.size());
    uint8_t read[256] = {};
    if (!readString8(in, read, 255)) return kOrdoStatusShort;
    std::memcpy(number, read, std::size_t(read[0]) + 1);
    return 0;
}

int32_t glue_ordoGetStringAttribute(ordoGlueRec *glue, uint32_t object, uint16_t attribute,
                                    uint16_t *codeSet, uint8_t *text) {
    if (glue == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> value;
    // Both outputs are optional and are not cleared first, so on failure they keep what the caller
    // had in them.
    if (const int32_t rc = read_attribute_value(glue, object, attribute, value); rc != 0) return rc;
    Cursor in(value.data(), value.size());
    uint16_t set = 0;
    uint8_t read[256] = {};
    if (!in.u16(set) || !readString8(in, read, 255)) return kOrdoStatusShort;
    put(codeSet, set);
    if (text != nullptr) std::memcpy(text, read, std::size_t(read[0]) + 1);
    return 0;
}

int32_t glue_ordoGetComponentState2(ordoGlueRec *glue, uint8_t *state1, uint8_t *state2,
                                    uint8_t *notLevel3, uint32_t *code) {
    // The defaults go out before the record is checked, so even a missing client record leaves
    // defined outputs.
    const ComponentState defaults;
    put(state1, defaults.state1);
    put(state2, defaults.state2);
    put(notLevel3, defaults.notLevel3);
    put(code, defaults.code);
    if (glue == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> value;
    if (const int32_t rc = read_attribute_value(glue, kPrinter, 282, value); rc != 0) return rc;
    ComponentState state;
    if (!parse_component_state(value.data(), value.size(), state)) return kOrdoStatusShort;
    put(state1, state.state1);
    put(state2, state.state2);
    put(notLevel3, state.notLevel3);
    put(code, state.code);
    return 0;
}

int32_t glue_ordoGetComponentStatus2CodeList(ordoGlueRec *glue, McdHandle codes, uint32_t *count) {
    put(count, 0);
    if (glue == nullptr || count == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> value;
    if (const int32_t rc = read_attribute_value(glue, kPrinter, 282, value); rc != 0) return rc;
    Cursor in(value.data(), value.size());
    uint8_t skip = 0, n = 0;
    // `skip` takes the two state bytes in turn. The current code and level that follow the list
    // are not read here, so a value ending right after its codes is accepted.
    if (!in.u8(skip) || !in.u8(skip) || !in.u8(n) || in.left() / 4 < n) return kOrdoStatusShort;
    std::vector<uint32_t> list(n);
    for (uint32_t &c : list) in.u32(c);
    *count = n;
    // The count has already been set by now, so it stays at n even when storing the words fails.
    return store_words(codes, list) ? 0 : kOrdoNoMemory;
}

int32_t glue_ordoGetFirmMainVersion(ordoGlueRec *glue, uint32_t *value, uint8_t *name,
                                    uint16_t *ver1, uint16_t *ver2, uint16_t *ver3,
                                    uint8_t *hasType7) {
    Firmware firmware;
    // Captures `firmware` by reference, so the first call writes the defaults and the second,
    // after the assignment, writes what was read.
    const auto fill = [&] {
        fillFirmware(firmware, value, name, ver1, ver2, ver3);
        put(hasType7, firmware.hasType7 ? 1 : 0);
    };
    fill();
    if (glue == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> list;
    if (const int32_t rc = read_attribute_value(glue, kSupervisor, 1050, list); rc != 0) return rc;
    Firmware read;
    // Entry type 4 is the one reported, with its name cut to 32 characters to fit the caller's 33
    // bytes.
    if (!walkFirmware(list, 4, 32, read)) return kOrdoStatusShort;
    firmware = read;
    fill();
    return 0;
}

int32_t glue_ordogetFirmwareInfo(ordoGlueRec *glue, uint32_t which, uint32_t *value, uint8_t *name,
                                 uint16_t *ver1, uint16_t *ver2, uint16_t *ver3, uint8_t *found) {
    static constexpr struct {
        uint32_t which;
        uint8_t type;
    } kTypes[] = {{1, 4}, {2, 6}, {4, 2}, {8, 7}, {16, 11}, {32, 5}, {64, 21}};
    if (glue == nullptr) return kOrdoMissingArgument;
    // `which` must equal one table entry, so combined bits such as 3 are refused, and that happens
    // before any output is written. For example, 8 selects entry type 7.
    const auto match = std::find_if(std::begin(kTypes), std::end(kTypes),
                                    [which](const auto &t) { return t.which == which; });
    if (match == std::end(kTypes)) return kOrdoMissingArgument;
    Firmware firmware;
    const auto fill = [&] {
        fillFirmware(firmware, value, name, ver1, ver2, ver3);
        put(found, firmware.found ? 1 : 0);
    };
    fill();
    // From here on failures return 0 with the defaults already in place, so callers must look at
    // `found` to tell an answer from none.
    if (glue_ordoSupportSuperVisorAttribute(glue, 0x4) == 0) return 0;
    std::vector<uint8_t> list;
    if (read_attribute_value(glue, kSupervisor, 1050, list) != 0) return 0;
    Firmware read;
    if (!walkFirmware(list, match->type, 255, read)) return 0;
    firmware = read;
    fill();
    return 0;
}

int32_t glue_ordoGetMarkerInfo(ordoGlueRec *glue, uint8_t *kind, uint8_t *name, uint8_t *b,
                               uint8_t *length, uint8_t *bytes) {
    if (glue == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> value;
    if (const int32_t rc = read_attribute_value(glue, kPrinter, 2132, value); rc != 0) return rc;
    Cursor in(value.data(), value.size());
    uint8_t readKind = 0, readB = 0, readLength = 0;
    uint16_t codeSet = 0;
    uint8_t readName[33] = {};
    // The order follows the wire: kind, code set, name, one byte, then a counted run of bytes.
    // Checking that run here lets it be copied straight from the cursor below.
    if (!in.u8(readKind) || !in.u16(codeSet) || !readString8(in, readName, 32) || !in.u8(readB) ||
        !in.u8(readLength) || in.left() < readLength)
        return kOrdoStatusShort;
    put(kind, readKind);
    if (name != nullptr) std::memcpy(name, readName, std::size_t(readName[0]) + 1);
    put(b, readB);
    put(length, readLength);
    if (bytes != nullptr && readLength != 0) std::memcpy(bytes, in.here(), readLength);
    return 0;
}

int32_t glue_ordoGetColorPrintEnable(ordoGlueRec *glue, uint8_t *flag) {
    if (glue == nullptr || flag == nullptr) return kOrdoMissingArgument;
    uint8_t length = 0;
    // Asks for the length alone, since the other outputs may be null. The flag becomes 1 when the
    // marker reports at least two bytes in its list.
    const int32_t rc = glue_ordoGetMarkerInfo(glue, nullptr, nullptr, nullptr, &length, nullptr);
    if (rc != 0) return rc;
    *flag = length > 1 ? 1 : 0;
    return 0;
}

int32_t glue_ordoGetMarkerColorantInfo(ordoGlueRec *glue, uint8_t *c1, uint8_t *c21, uint8_t *c7,
                                       uint8_t *c8, uint8_t *c9, uint8_t *c12, uint8_t *c13,
                                       uint8_t *c2, uint8_t *c3, uint8_t *c22, McdHandle list15,
                                       uint32_t *count15, McdHandle list16, uint32_t *count16,
                                       McdHandle list17, uint32_t *count17, McdHandle list18,
                                       uint32_t *count18, McdHandle list19, uint32_t *count19,
                                       McdHandle pairs, uint32_t *pairWords, uint32_t *flags) {
    struct Single {
        uint8_t code;
        uint8_t *out;
        uint32_t bit;
    };
    // Maps each record code to its output and its bit in `flags`; a new code needs a row here or
    // in `lists`, though `pairs` receives it either way.
    const Single singles[] = {{1, c1, 0x1},    {21, c21, 0x40},   {7, c7, 0x2},    {8, c8, 0x4},
                              {9, c9, 0x8},    {12, c12, 0x10},   {13, c13, 0x20}, {2, c2, 0x4000},
                              {3, c3, 0x8000}, {22, c22, 0x10000}};
    struct List {
        uint8_t code;
        McdHandle handle;
        uint32_t *count;
        uint32_t bit;
        std::vector<uint32_t> values;
    };
    List lists[] = {{15, list15, count15, 0x100, {}},
                    {16, list16, count16, 0x200, {}},
                    {17, list17, count17, 0x400, {}},
                    {18, list18, count18, 0x800, {}},
                    {19, list19, count19, 0x1000, {}}};
    for (const Single &s : singles) put(s.out, 0);
    for (const List &l : lists) put(l.count, 0);
    put(pairWords, 0);
    put(flags, 0);
    if (glue == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> value;
    if (const int32_t rc = read_attribute_value(glue, kPrinter, 2157, value); rc != 0)
        return masked(rc);
    Cursor in(value.data(), value.size());
    uint8_t n = 0;
    // Records are three bytes each, so this check covers all the reads in the loop.
    if (!in.u8(n) || in.left() / 3 < n) return kOrdoStatusShort;
    uint32_t bits = 0;
    std::vector<uint32_t> pairList;
    for (uint8_t i = 0; i < n; ++i) {
        uint8_t code = 0, v = 0, unused = 0;
        in.u8(code), in.u8(v), in.u8(unused);
        // When a code repeats, the last record's value stays in a single output, whereas the lists
        // below keep every value in order.
        for (const Single &s : singles) {
            if (s.code != code) continue;
            put(s.out, v);
            bits |= s.bit;
        }
        for (List &l : lists) {
            if (l.code != code) continue;
            // Values are gathered only if both handle and count were given, but the bit is set
            // regardless. Records (1, 5), (15, 9) and (15, 7) give c1 = 5, two values in list15
            // and flags 0x80000101.
            if (l.handle != nullptr && l.count != nullptr) l.values.push_back(v);
            bits |= l.bit;
        }
        pairList.push_back(code);
        pairList.push_back(v);
        bits |= 0x80000000u;
    }
    bool stored = true;
    for (List &l : lists) {
        if (l.handle == nullptr || l.count == nullptr) continue;
        *l.count = uint32_t(l.values.size());
        // store_words stands first so that it runs for every list, even after an earlier one
        // failed; the failure is still remembered.
        stored = store_words(l.handle, l.values) && stored;
    }
    if (pairs != nullptr) stored = store_words(pairs, pairList) && stored;
    // Counts words, not pairs: three records give 6. It is set even without a `pairs` handle.
    put(pairWords, pairList.size());
    put(flags, bits);
    return stored ? 0 : kOrdoNoMemory;
}

int32_t glue_ordoGetMarkerSupplyCounterInfo(ordoGlueRec *glue, uint8_t *value, uint16_t *flags) {
    put(value, 0);
    put(flags, 0);
    if (glue == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> list;
    if (const int32_t rc = read_attribute_value(glue, kPrinter, 2205, list); rc != 0)
        return masked(rc);
    Cursor in(list.data(), list.size());
    uint8_t n = 0;
    if (!in.u8(n) || in.left() / 3 < n) return kOrdoStatusShort;
    for (uint8_t i = 0; i < n; ++i) {
        uint8_t code = 0, v = 0, unused = 0;
        in.u8(code), in.u8(v), in.u8(unused);
        // Only code 3 matters here. If it repeats, the last value stays; if it is absent, both
        // outputs remain 0.
        if (code != 3) continue;
        put(value, v);
        if (flags != nullptr) *flags = uint16_t(*flags | 0x2000);
    }
    return 0;
}

int32_t glue_ordoGetDigregData(ordoGlueRec *glue, int32_t *head, int32_t *g1, int32_t *g2,
                               int32_t *g3, int32_t *g4, int32_t *g5, int32_t *g6, int32_t *g7,
                               int32_t *g8, int32_t *g9, int32_t *g10, int32_t *g11, int32_t *g12) {
    int32_t *const values[] = {g1, g2, g3, g4, g5, g6, g7, g8, g9, g10, g11, g12};
    put(head, 0);
    for (int32_t *v : values) put(v, 0);
    if (glue == nullptr) return kFamilyMissing;
    std::vector<uint8_t> data;
    if (const int32_t rc = read_attribute_value(glue, kPrinter, 2405, data); rc != 0) return rc;
    Cursor in(data.data(), data.size());
    uint32_t first = 0;
    // The 24 bytes are the twelve 16-bit values read below, checked together so that a short reply
    // leaves every output at 0.
    if (!in.u32(first) || in.left() < 24) return kOrdoStatusShort;
    put(head, first);
    for (int32_t *v : values) {
        uint16_t raw = 0;
        in.u16(raw);
        // The cast to int16_t restores the sign before widening: 0xFFFF becomes -1, not 65535.
        put(v, int16_t(raw));
    }
    return 0;
}

int32_t glue_ordoGetDateTime(ordoGlueRec *glue, int32_t *year, int32_t *month, int32_t *day,
                             char *weekdayName, int32_t *hour, int32_t *minute, int32_t *second,
                             int32_t *millisecond) {
    static const char *const kDays[] = {"0",        "Monday", "Tuesday",  "Wednesday",
                                        "Thursday", "Friday", "Saturday", "Sunday"};
    if (glue == nullptr || year == nullptr || month == nullptr || day == nullptr ||
        hour == nullptr || minute == nullptr || second == nullptr || millisecond == nullptr)
        return kOrdoMissingArgument;
    const _UserInfo info = user_of(glue);
    const _ParamNone in{};
    _ParamDateTime out{};
    const int32_t status = ORDO_GetDateTime(glue->session, &info, &in, &out);
    // Nothing has been written yet if the call fails. In `date` the year starts at bit 20, the
    // month at 16, the day at 11 and the weekday at 8: a low half of 0x8D00 gives day 17 and
    // weekday 5, Friday.
    if (status != kOrdoStatusOk) return status;
    *year = int32_t(out.date >> 20);
    *month = int32_t((out.date >> 16) & 0xF);
    *day = int32_t((out.date >> 11) & 0x1F);
    *hour = int32_t(out.time >> 24);
    *minute = int32_t((out.time >> 16) & 0xFF);
    // The low 16 bits hold seconds and milliseconds as one number: 30250 gives 30 seconds and 250
    // milliseconds.
    const uint32_t ms = out.time & 0xFFFF;
    *second = int32_t(ms / 1000);
    *millisecond = int32_t(ms % 1000);
    if (weekdayName != nullptr) {
        // The mask limits the index to 0 to 7, matching the eight entries of kDays; 0 yields the
        // text "0".
        const char *name = kDays[(out.date >> 8) & 0x7];
        std::memcpy(weekdayName, name, std::strlen(name));
    }
    return 0;
}

}  // extern "C"
