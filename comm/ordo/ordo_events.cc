/*
 * Finds single records in an event packet and unpacks them, and also turns job states into driver
 * status codes. The per-event readers share one path: findRecord steps to the record and checks
 * its id, then a Cursor limited to that record's data reads the fields in order. Fields are
 * gathered in locals and stored in the outputs only once the whole record has been read, so a
 * refused call leaves the start values. State events choose one code through selectStatusCode, and
 * job state events end in a list that AnalyzeExtended walks. ConvertJobStatusCode works on its
 * arguments alone.
 */
#include "comm/ordo/ordo_events.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_entries.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_values.h"

namespace {

using zv::ordo::Cursor;
using Value = std::span<const uint8_t>;

constexpr int32_t kRefused = -50;
constexpr std::size_t kRecordsAt = 25;
constexpr uint16_t kEventImpressionCount = 18;
constexpr uint16_t kEventJobListChanged = 24;
constexpr uint16_t kEventObjectDeleted = 58;
constexpr uint16_t kEventLogWritten = 94;
constexpr uint16_t kEventComponentState = 153;
constexpr uint16_t kEventJobState = 154;
constexpr uint16_t kEventJobStateOther = 155;

// T is deduced from both arguments, so a given value must have the output's exact type:
// uint8_t(21) compiles for a uint8_t output, a plain 21 would deduce int and not match. The same
// holds for put.
template <typename T>
void start(T *out, T value = 0) {
    if (out != nullptr) *out = value;
}
template <typename T>
void put(T *out, T value) {
    if (out != nullptr) *out = value;
}

// The end of the event the header announces (the session made sure it all arrived).
const uint8_t *eventEnd(const uint8_t *packet) {
    // The u16 at offset 8 counts the bytes after the header. When it is below 5, this end lies
    // before the first record position at offset 25, which get_NotifyEventID answers with null.
    return packet + kOrdoHeaderSize + ordoGet16(packet + 8);
}

// The data of the record at `index` when the packet's count reaches it and it has id `id`.
bool findRecord(const uint8_t *packet, uint32_t index, uint16_t id, Value &data) {
    if (packet == nullptr) return false;
    uint8_t count = 0;
    const uint8_t *first = get_NotifyEventCount(packet, nullptr, &count);
    // Index 0 passes this test, as no count is below it, and is turned down by get_NotifyEventID.
    if (count < index) return false;
    uint16_t found = 0;
    const uint8_t *at = get_NotifyEventID(first, eventEnd(packet), index, &found);
    if (at == nullptr || found != id) return false;
    // The length byte sits directly before the data, so at[-1] is the size; the walk has already
    // checked that this many bytes lie before the event's end.
    data = Value(at, at[-1]);
    return true;
}

// A String8 at the cursor, copied whole (up to 255 bytes) to a 256-byte output.
bool readString8(Cursor &at, uint8_t *out) {
    uint8_t length = 0;
    // Taken before the length byte is read, hence the + 1. It is used only after the skip has
    // shown that the text lies inside the value.
    const uint8_t *text = at.here() + 1;
    if (!at.u8(length) || !at.skip(length)) return false;
    if (out != nullptr) {
        out[0] = length;
        std::memcpy(out + 1, text, length);
    }
    return true;
}

// Handles one entry for AnalyzeExtended. The cursor covers this value alone, so surplus bytes at
// its end are ignored, while a value too short for its id answers false and ends the walk. When
// 0x000B, 0x00F0, 0x2969 or 0x2979 occurs again the later value wins; 0x0891 adds to what is
// there.
bool readExtendedEntry(uint16_t id, Value v, uint8_t *byte00F0, uint8_t *text000B,
                       uint32_t *bits0891, uint16_t *count0891, uint32_t *value2979,
                       uint8_t *text2969, uint16_t *flags, uint8_t *byte0868, uint16_t *value0868) {
    Cursor at(v.data(), v.size());
    switch (id) {
        case 0x000B: return at.skip(2) && readString8(at, text000B);
        case 0x00F0: {
            uint8_t b = 0;
            // The comma makes the result true after the store, so a null output still counts as
            // read.
            return at.u8(b) && (put(byte00F0, b), true);
        }
        case 0x0868: {
            uint8_t n = 0;
            // All n records of 18 bytes must be present, although only the last one is used.
            if (!at.u8(n) || at.left() / 18 < n) return false;
            // Without this return n - 1 would be -1 and `last` would point before the records. The
            // outputs keep their values.
            if (n == 0) return true;
            // With n = 3 the last record starts 36 bytes after the count byte.
            const uint8_t *last = at.here() + 18 * (n - 1);
            put(byte0868, last[2]);
            put(value0868, ordoGet16(last + 5));
            return true;
        }
        case 0x0891: {
            uint8_t n = 0;
            if (!at.u8(n) || at.left() / 2 < n) return false;
            // Starting from the stored values lets several 0x0891 entries add up.
            uint32_t bits = bits0891 != nullptr ? *bits0891 : 0;
            uint16_t counter = count0891 != nullptr ? *count0891 : 0;
            for (uint8_t i = 0; i < n; ++i) {
                const uint8_t kind = at.here()[2 * i];
                // Only the first byte of each pair counts. First bytes 1, 3, 3 and 9 give bits
                // 0x05 and a counter of 3: the repeat sets no new bit but is counted, and 9 is
                // ignored.
                if (kind >= 1 && kind <= 7) {
                    bits |= 1u << (kind - 1);
                    ++counter;
                }
            }
            put(bits0891, bits);
            put(count0891, counter);
            if (counter != 0 && flags != nullptr) *flags |= 0x02;
            return true;
        }
        case 0x2969:
            if (!at.skip(2) || !readString8(at, text2969)) return false;
            // 0x2969 and 0x2979 share this flag, so it tells that at least one of them was read,
            // not which.
            if (flags != nullptr) *flags |= 0x04;
            return true;
        case 0x2979: {
            uint16_t value = 0;
            if (!at.u16(value)) return false;
            put(value2979, uint32_t(value));
            if (flags != nullptr) *flags |= 0x04;
            return true;
        }
        // An unknown id is passed over, so a list with further attributes still reads whole.
        default: return true;
    }
}

// The status codes of a state event at the cursor (u8 n, n codes) and the key code after them.
bool readStatusCodes(Cursor &at, uint32_t &code) {
    uint8_t n = 0;
    if (!at.u8(n)) return false;
    // The key stands behind the codes, so their position is noted here and the choice waits until
    // both have been read.
    const uint8_t *codes = at.here();
    uint32_t key = 0;
    if (!at.skip(4u * n) || !at.u32(key)) return false;
    code = zv::ordo::selectStatusCode(Value(codes, 4u * n), key);
    return true;
}

}  // namespace

namespace zv::ordo {

uint32_t selectStatusCode(std::span<const uint8_t> codes, uint32_t key) {
    uint32_t best = 0;
    for (std::size_t i = 0; i + 4 <= codes.size(); i += 4) {
        const uint32_t code = ordoGet32(codes.data() + i);
        // Tested before the key, so this code is not returned even when the key equals it.
        if (code == 0x01060100) continue;
        if (code == key) return code;
        // A code above the limit can only be returned as the key. Codes 0x02000000, 0x03060000 and
        // 0x05000000 give 0x03060000 with key 0, but 0x05000000 with key 0x05000000.
        if (code <= 0x04FFFFFE) best = std::max(best, code);
    }
    return best;
}

}  // namespace zv::ordo

extern "C" {

int32_t glue_ordoRecieveEvent(ordoGlueRec *glue) {
    if (glue == nullptr || glue->session == nullptr) return kRefused;
    const int rc = HVX_ORDO_RecieveEvent(glue->session);
    return rc == ORDO_SESSION_OK ? 0 : rc;
}

const uint8_t *get_NotifyEventCount(const uint8_t *packet, uint32_t *value, uint8_t *count) {
    if (packet == nullptr) return nullptr;
    const bool holds = ordoGet16(packet + 8) >= kRecordsAt - kOrdoHeaderSize;
    if (value != nullptr) *value = holds ? ordoGet32(packet + 20) : 0;
    if (count != nullptr) *count = holds ? packet[24] : 0;
    // Answered for a packet that is too short as well, so a caller must check the count or the
    // event's end before reading here.
    return packet + kRecordsAt;
}

const uint8_t *get_NotifyEventID(const uint8_t *first, const uint8_t *end, uint32_t index,
                                 uint16_t *id) {
    if (id != nullptr) *id = 0;
    if (first == nullptr || end == nullptr || end < first || index == 0) return nullptr;
    Cursor at(first, std::size_t(end - first));
    // The loop needs no upper bound: each round uses up at least the 3 bytes of id and length, or
    // fails. With lengths 4 and 7, the data of record 2 starts 3 + 4 + 3 = 10 bytes after `first`.
    for (uint32_t i = 1;; ++i) {
        uint16_t found = 0;
        uint8_t length = 0;
        if (!at.u16(found) || !at.u8(length)) return nullptr;
        const uint8_t *data = at.here();
        if (!at.skip(length)) return nullptr;
        if (i == index) {
            if (id != nullptr) *id = found;
            return data;
        }
    }
}

const uint8_t *get_NotifyEventInfoSize(const uint8_t *packet, uint32_t index, uint32_t *size) {
    if (size == nullptr || packet == nullptr) return nullptr;
    *size = 0;
    const uint8_t *first = get_NotifyEventCount(packet, nullptr, nullptr);
    const uint8_t *data = get_NotifyEventID(first, eventEnd(packet), index, nullptr);
    if (data == nullptr) return nullptr;
    *size = uint32_t(data[-1]) + 3;
    // Steps back over the id and the length byte to the record's start. A record with 10 bytes of
    // data gives size 13.
    return data - 3;
}

int32_t glue_notifyGetCount(const uint8_t *packet, uint32_t *value, uint8_t *count) {
    if (packet == nullptr) return kRefused;
    get_NotifyEventCount(packet, value, count);
    return 0;
}

int32_t glue_notifyGetEventID(const uint8_t *packet, uint32_t index, uint16_t *id) {
    start(id);
    if (packet == nullptr) return kRefused;
    uint8_t count = 0;
    const uint8_t *first = get_NotifyEventCount(packet, nullptr, &count);
    // The same steps as findRecord, but whatever id is found is accepted, since it is the answer.
    if (count < index) return kRefused;
    uint16_t found = 0;
    if (get_NotifyEventID(first, eventEnd(packet), index, &found) == nullptr) return kRefused;
    put(id, found);
    return 0;
}

int32_t glue_notifyGetLogWritten(const uint8_t *packet, uint32_t index, uint32_t *first,
                                 uint32_t *second) {
    start(first);
    start(second);
    Value data;
    if (!findRecord(packet, index, kEventLogWritten, data)) return kRefused;
    Cursor at(data.data(), data.size());
    uint32_t a = 0, b = 0;
    if (!at.u32(a) || !at.u32(b)) return kRefused;
    put(first, a);
    put(second, b);
    return 0;
}

int32_t glue_notifyGetJobListChanged(const uint8_t *packet, uint32_t index, uint16_t *kind,
                                     uint32_t *job, uint8_t *change) {
    start(kind);
    start(job);
    start(change);
    Value data;
    if (!findRecord(packet, index, kEventJobListChanged, data)) return kRefused;
    Cursor at(data.data(), data.size());
    uint16_t k = 0;
    uint32_t j = 0;
    uint8_t c = 0;
    // All three are read before any is stored, so a record that ends before its last byte does not
    // leave `kind` and `job` set.
    if (!at.u16(k) || !at.u32(j) || !at.u8(c)) return kRefused;
    put(kind, k);
    put(job, j);
    put(change, c);
    return 0;
}

int32_t glue_notifyGetObjectDelete(const uint8_t *packet, uint32_t index, uint32_t *object,
                                   uint8_t *value) {
    start(object);
    start(value);
    Value data;
    if (!findRecord(packet, index, kEventObjectDeleted, data)) return kRefused;
    Cursor at(data.data(), data.size());
    uint32_t o = 0;
    uint8_t v = 0;
    if (!at.skip(2) || !at.u32(o) || !at.u8(v)) return kRefused;
    put(object, o);
    put(value, v);
    return 0;
}

int32_t glue_notifyGetImpressionCount(const uint8_t *packet, uint32_t index, uint32_t *v1,
                                      uint32_t *v2, uint32_t *v3, uint32_t *v4, uint32_t *v5,
                                      uint16_t *w1, uint16_t *w2, uint16_t *w3) {
    uint32_t *words[] = {v1, v2, v3, v4, v5};
    uint16_t *halves[] = {w1, w2, w3};
    for (uint32_t *w : words) start(w);
    for (uint16_t *h : halves) start(h);
    Value data;
    if (!findRecord(packet, index, kEventImpressionCount, data)) return kRefused;
    Cursor at(data.data(), data.size());
    uint32_t u[5] = {};
    uint16_t h[3] = {};
    // The chain is the record's layout: words at 2, 6, 10, 22 and 26, halves at 34, 36 and 38. The
    // data must hold at least 40 bytes; more is accepted.
    const bool read = at.skip(2) && at.u32(u[0]) && at.u32(u[1]) && at.u32(u[2]) && at.skip(8) &&
                      at.u32(u[3]) && at.u32(u[4]) && at.skip(4) && at.u16(h[0]) && at.u16(h[1]) &&
                      at.u16(h[2]);
    if (!read) return kRefused;
    for (int i = 0; i < 5; ++i) put(words[i], u[i]);
    for (int i = 0; i < 3; ++i) put(halves[i], h[i]);
    return 0;
}

int32_t glue_notifyGetCompStateEvent(ordoGlueRec *glue, const uint8_t *packet, uint32_t index,
                                     uint32_t *object, uint8_t *state, uint8_t *notLevel3,
                                     uint32_t *code) {
    start(object);
    start(state);
    start(notLevel3, uint8_t(1));
    start(code);
    Value data;
    if (glue == nullptr || !findRecord(packet, index, kEventComponentState, data)) return kRefused;
    Cursor at(data.data(), data.size());
    uint32_t o = 0, selected = 0;
    uint8_t s = 0, level = 0;
    // The last offsets move with the number n of codes: the key stands at 9 + 4n and the level
    // byte at 13 + 4n, so at 21 with two codes.
    if (!at.skip(2) || !at.u32(o) || !at.u8(s) || !at.skip(1) || !readStatusCodes(at, selected) ||
        !at.u8(level))
        return kRefused;
    put(object, o);
    put(state, s);
    put(notLevel3, uint8_t(level != 3));
    put(code, selected);
    return 0;
}

int32_t glue_notifyGetJobStateEvent(const uint8_t *packet, uint32_t index, uint32_t *job,
                                    uint8_t *state, uint8_t *state2, uint32_t *code, uint8_t *text,
                                    uint8_t *block, uint8_t *byte00F0, uint8_t *text000B,
                                    uint32_t *bits0891, uint16_t *count0891, uint32_t *value2979,
                                    uint8_t *text2969, uint16_t *flags) {
    start(job);
    start(state);
    start(state2, uint8_t(21));
    start(code);
    start(text);
    if (block != nullptr) std::memset(block, 0, 64);
    // The extended list's outputs, at their start values until the whole event has been read.
    uint8_t b00F0 = 0, t000B[256] = {}, t2969[256] = {}, b0868 = 1;
    uint32_t bits = 0, v2979 = 0;
    uint16_t counter = 0, f = 0, v0868 = 0;
    start(byte00F0);
    start(text000B);
    start(bits0891);
    start(count0891);
    start(value2979);
    start(text2969);
    start(flags);

    Value data;
    // Events 154 and 155 share one layout; the second lookup runs only when the first fails.
    if (!findRecord(packet, index, kEventJobState, data) &&
        !findRecord(packet, index, kEventJobStateOther, data))
        return kRefused;
    Cursor at(data.data(), data.size());
    uint32_t j = 0, selected = 0;
    uint8_t s1 = 0, s2 = 0;
    const uint8_t *jobBlock = nullptr;
    // The order of this chain is the record's layout: with n codes the job block starts at 19 + 4n
    // and the extended list at 83 + 4n. The comma expression notes the block's start before the
    // skip checks that its 64 bytes are there, and && makes sure the list is read from behind it.
    const bool read = at.skip(2) && at.u32(j) && at.skip(6) && at.u8(s1) && at.u8(s2) &&
                      readStatusCodes(at, selected) && (jobBlock = at.here(), at.skip(64)) &&
                      AnalyzeExtended(at.here(), data.data() + data.size(), &b00F0, t000B, &bits,
                                      &counter, &v2979, t2969, &f, &b0868, &v0868) != nullptr;
    if (!read) return kRefused;
    put(job, j);
    put(state, s1);
    put(state2, s2);
    put(code, selected);
    if (block != nullptr) std::memcpy(block, jobBlock, 64);
    if (text != nullptr) {
        const uint8_t *name = jobBlock + 48;
        // The name takes the last 16 bytes of the block and may fill them without a zero; the
        // search then stops at the end and the length is 16. The output is a length byte and the
        // text, with no terminating zero.
        text[0] = uint8_t(std::find(name, name + 16, 0) - name);
        std::memcpy(text + 1, name, text[0]);
    }
    put(byte00F0, b00F0);
    // Copies the length byte and the text alone; the rest of the caller's 256 bytes is not
    // written.
    if (text000B != nullptr) std::memcpy(text000B, t000B, std::size_t(t000B[0]) + 1);
    put(bits0891, bits);
    put(count0891, counter);
    put(value2979, v2979);
    if (text2969 != nullptr) std::memcpy(text2969, t2969, std::size_t(t2969[0]) + 1);
    put(flags, f);
    return 0;
}

const uint8_t *AnalyzeExtended(const uint8_t *list, const uint8_t *end, uint8_t *byte00F0,
                               uint8_t *text000B, uint32_t *bits0891, uint16_t *count0891,
                               uint32_t *value2979, uint8_t *text2969, uint16_t *flags,
                               uint8_t *byte0868, uint16_t *value0868) {
    // Done before the arguments are checked, so a null list also leaves the outputs at their start
    // values.
    start(byte00F0);
    start(text000B);
    start(bits0891);
    start(count0891);
    start(value2979);
    start(text2969);
    start(flags);
    start(byte0868, uint8_t(1));
    start(value0868);
    if (list == nullptr || end == nullptr || end < list) return nullptr;
    Cursor at(list, std::size_t(end - list));
    uint16_t count = 0;
    if (!at.u16(count)) return nullptr;
    // Entries before a bad one have already stored their values when the walk fails. That is why
    // glue_notifyGetJobStateEvent passes locals and copies them after a full read.
    const bool read = zv::ordo::walkEntries(at, count, [&](uint16_t id, Value value) {
        return readExtendedEntry(id, value, byte00F0, text000B, bits0891, count0891, value2979,
                                 text2969, flags, byte0868, value0868);
    });
    return read ? at.here() : nullptr;
}

uint32_t ConvertJobStatusCode(uint32_t code, uint32_t kind, uint32_t reason, uint32_t state) {
    constexpr uint32_t kCancelled = 0x3063000;
    constexpr uint32_t kAborted = 0x3064000;
    if (state != 10 && state != 11) return 0;
    // All bits of one pattern must be set, and others may be: 0x03063005 goes on, 0x03062000 gives
    // 0.
    if ((code & kCancelled) != kCancelled && (code & kAborted) != kAborted) return 0;
    if (kind <= 2 || kind == 254 || kind == 255) {
        static constexpr uint16_t kKeptReasons[] = {
            1,   2,   3,   6,   7,   10,  11,  12,  13,  14,  15,  19,  21,  22,
            23,  24,  25,  26,  27,  28,  55,  60,  61,  62,  63,  74,  101, 102,
            103, 104, 111, 193, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210};
        // This reason is not in the list, so without its own test it would give 0x03060000.
        if (reason == 0xFFFE) return 0x0306004E;
        const bool kept = std::find(std::begin(kKeptReasons), std::end(kKeptReasons), reason) !=
                          std::end(kKeptReasons);
        // Reason 101 gives 0x03060065; reason 5 is not listed and gives 0x03060000.
        return 0x03060000 + (kept ? reason : 0);
    }
    static constexpr struct {
        uint8_t kind;
        uint8_t code;
    } kKinds[] = {{3, 0x01},  {4, 0x13},  {6, 0x1C},  {7, 0x14},  {8, 0x02},  {10, 0x03},
                  {11, 0x04}, {12, 0x05}, {13, 0x10}, {14, 0x1A}, {27, 0x1A}, {28, 0x1A},
                  {29, 0x1A}, {41, 0x1A}, {16, 0x07}, {48, 0x07}, {17, 0x08}, {18, 0x1D},
                  {19, 0x09}, {20, 0x11}, {21, 0x15}, {22, 0x16}, {23, 0x17}, {47, 0x17},
                  {24, 0x19}, {25, 0x1B}, {26, 0x1F}, {33, 0x1E}, {34, 0x21}, {49, 0x21},
                  {39, 0x81}, {42, 0x18}, {43, 0x22}, {50, 0x0A}};
    // Kind 10 gives 0x03061003, while kind 5 has no row and gets the bare 0x03061000. The first
    // match wins, so a kind should have one row.
    for (const auto &k : kKinds)
        if (k.kind == kind) return 0x03061000 + k.code;
    return 0x03061000;
}

}  // extern "C"
