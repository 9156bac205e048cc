/*
 * Turns a block of big-endian log records into a linked list of job or service-call entries.
 * readRecords takes the record count and lets readObjects walk the records, handing each value to
 * the entry reader for its list type. That reader picks the layout by id and fills the fields
 * through readWords, readDateTime, readName or readArrays. A false from any of these means the
 * value is too short or unreadable, and the whole list is then disposed. The caller owns a
 * finished list, including the separately allocated arrays inside its entries, and gives it back
 * through the dispose functions.
 */
#include "comm/ordo/ordo_logs.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <span>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_entries.h"
#include "comm/ordo/ordo_packet.h"

namespace {

using Value = std::span<const uint8_t>;

constexpr int32_t kCut = 2;
constexpr int32_t kMissing = -50;

// Any width other than 1 or 2 reads four bytes, so the width tables may hold only 1, 2 and 4.
uint32_t widened(const uint8_t *p, std::size_t width) {
    switch (width) {
        case 1: return p[0];
        case 2: return ordoGet16(p);
        default: return ordoGet32(p);
    }
}

// Reads fixed-width big-endian fields in order, each widened to 32 bits; false when the value is
// shorter than the fields.
template <std::size_t N>
bool readWords(Value value, const std::array<uint8_t, N> &widths, uint32_t *out) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < N; ++i) {
        // `at` never passes the end, because each step was checked first, so the subtraction
        // cannot wrap. The widths {1, 1, 2, 4, 4, 1} need 13 bytes; bytes beyond them are ignored.
        if (value.size() - at < widths[i]) return false;
        out[i] = widened(value.data() + at, widths[i]);
        at += widths[i];
    }
    return true;
}

bool readDateTime(Value value, std::size_t at, DateTimeRec &out) {
    if (value.size() < at + 8) return false;
    ORDO2MacDateTime(value.data() + at, &out, 0);
    return true;
}

bool readName(Value value, uint8_t *text, uint32_t &codeSet) {
    uint16_t set = 0;
    // The parser is given the end of the value as well as its start, and null from it means the
    // name could not be read; codeSet then stays unchanged.
    if (get_String8CodeSetToBuf(value.data(), value.data() + value.size(), &set, text) == nullptr)
        return false;
    codeSet = set;
    return true;
}

// Nulling each pointer makes a second release harmless. `present` is left alone, so a field whose
// arrays are gone still shows that it was in the record.
template <typename Arrays>
void releaseArrays(Arrays &field) {
    for (uint32_t *&a : field.values) {
        std::free(a);
        a = nullptr;
    }
    field.count = 0;
}

// A u8 element count and the elements, each field of an element going to its own array. A field
// read twice keeps the later value.
template <typename Arrays, std::size_t N>
bool readArrays(Value value, const std::array<uint8_t, N> &widths, Arrays &field) {
    static_assert(sizeof(field.values) / sizeof(field.values[0]) == N);
    if (value.empty()) return false;
    const std::size_t count = value[0];
    std::size_t elementSize = 0;
    for (uint8_t w : widths) elementSize += w;
    // Tests that all elements are there before anything is allocated. With widths {1, 4} an
    // element takes 5 bytes, so a count of 3 needs 16 bytes; a value of 15 gives 14 / 5 = 2 and is
    // refused.
    if ((value.size() - 1) / elementSize < count) return false;
    // Without this, an id that occurs twice in a record would leak the arrays of its first
    // occurrence.
    releaseArrays(field);
    field.present = 1;
    if (count == 0) return true;
    for (uint32_t *&a : field.values) {
        a = static_cast<uint32_t *>(std::malloc(count * sizeof(uint32_t)));
        if (a == nullptr) {
            // Running out of memory here does not end the read: the field stays present with a
            // count of 0 and the following entries are still read. Arrays not yet allocated are
            // already null from the release above.
            releaseArrays(field);
            return true;
        }
    }
    const uint8_t *p = value.data() + 1;
    // The wire holds element after element, the arrays hold field after field. With widths {1, 4}
    // the bytes 05 00 00 01 00 put 5 into values[0][0] and 256 into values[1][0].
    for (std::size_t e = 0; e < count; ++e) {
        for (std::size_t f = 0; f < N; ++f) {
            field.values[f][e] = widened(p, widths[f]);
            p += widths[f];
        }
    }
    field.count = uint32_t(count);
    return true;
}

// False ends the whole read, not just this entry, so an unknown id must answer true to be passed
// over.
bool readJobLogEntry(JobLogList &e, uint16_t id, Value v) {
    switch (id) {
        case 6001:
            // The value is 8 bytes of date-time and one more byte; the flag is set only once all 9
            // are known to be there.
            if (!readDateTime(v, 0, e.endTime) || v.size() < 9) return false;
            e.endByte = v[8];
            e.hasEndTime = 1;
            return true;
        case 6003: return readWords<1>(v, {1}, &e.result);
        case 4: return readName(v, e.jobName.text, e.jobName.codeSet);
        case 279: return readName(v, e.text279, e.text279CodeSet);
        case 6: return readName(v, e.ownerName.text, e.ownerName.codeSet);
        case 280:
            if (v.size() < sizeof e.block280) return false;
            std::memcpy(e.block280, v.data(), sizeof e.block280);
            e.hasBlock280 = 1;
            return true;
        // The assignment yields 1, so it keeps the result true and sets the flag only after a
        // successful read.
        case 9: return readDateTime(v, 0, e.time9) && (e.hasTime9 = 1);
        case 20: return readWords<1>(v, {4}, &e.value20);
        case 29: return readDateTime(v, 0, e.time29) && (e.hasTime29 = 1);
        case 30: return readDateTime(v, 0, e.time30) && (e.hasTime30 = 1);
        case 6004: return readWords<1>(v, {1}, &e.value6004);
        case 24: return readWords<1>(v, {4}, &e.value24);
        // The array count has to be spelled out, as it cannot be deduced from a braced list. The
        // order of the widths decides which array each field goes to.
        case 6011: return readArrays<LogArrays2, 2>(v, {1, 4}, e.list6011);
        case 6012: return readArrays<LogArrays5, 5>(v, {1, 1, 1, 1, 4}, e.list6012);
        case 2029: return readWords<6>(v, {1, 1, 2, 4, 4, 1}, e.values2029) && (e.has2029 = 1);
        case 277: return readWords<1>(v, {4}, &e.value277);
        case 6020: return readArrays<LogArrays3, 3>(v, {1, 4, 1}, e.list6020);
        case 320: return readArrays<LogArrays2, 2>(v, {1, 1}, e.list320);
        case 6030: return readArrays<LogArrays2, 2>(v, {4, 1}, e.list6030);
        case 2042: return readWords<1>(v, {1}, &e.value2042);
        case 2214: return readWords<2>(v, {1, 2}, e.values2214) && (e.has2214 = 1);
        case 11521: return readArrays<LogArrays3, 3>(v, {4, 4, 1}, e.list11521);
        default: return true;
    }
}

bool readServiceCallEntry(ServiceCallLogList &e, uint16_t id, Value v) {
    switch (id) {
        case 6002:
            // The order matters: subspan(16) is valid only because the second date-time read has
            // shown that the value has at least 16 bytes.
            if (!readDateTime(v, 0, e.times6002[0]) || !readDateTime(v, 8, e.times6002[1]) ||
                !readWords<2>(v.subspan(16), {1, 1}, e.values6002))
                return false;
            e.has6002 = 1;
            return true;
        case 23: return readWords<1>(v, {2}, &e.value23);
        case 6011: return readArrays<LogArrays2, 2>(v, {1, 4}, e.list6011);
        case 6015: return readWords<4>(v, {1, 4, 4, 1}, e.values6015);
        default: return true;
    }
}

// Every array field of the entry must be listed here; one that is added to the struct but not here
// would leak with each disposed entry.
void releaseEntry(JobLogList &e) {
    releaseArrays(e.list6011);
    releaseArrays(e.list6012);
    releaseArrays(e.list6020);
    releaseArrays(e.list320);
    releaseArrays(e.list6030);
    releaseArrays(e.list11521);
}
void releaseEntry(ServiceCallLogList &e) {
    releaseArrays(e.list6011);
}

template <typename Entry>
Entry *disposeList(Entry *list) {
    // The lambda picks the releaseEntry overload for this entry type, since an overloaded name
    // cannot be passed to a template by itself.
    return zv::ordo::disposeEntries(list, [](Entry &e) { releaseEntry(e); });
}

template <typename Entry>
uint32_t countList(const Entry *list) {
    uint32_t n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

template <typename Entry, typename ReadEntry>
int32_t readRecords(const uint8_t *data, uint32_t length, Entry **head, ReadEntry readEntry) {
    // The head is nulled before the data is checked, so a caller sees an empty list after a
    // missing block too. A list it still pointed to is not freed.
    if (head == nullptr) return kMissing;
    *head = nullptr;
    if (data == nullptr) return kMissing;
    zv::ordo::Cursor at(data, length);
    uint16_t records = 0;
    if (!at.u16(records)) return kCut;
    switch (zv::ordo::readObjects(at, records, head, static_cast<Entry *>(nullptr),
                                  &Entry::recordId, readEntry)) {
        case zv::ordo::ObjectsRead::whole: return 0;
        // The entries built so far already hang on the head, so both failures free them and leave
        // it null.
        case zv::ordo::ObjectsRead::noMemory: *head = disposeList(*head); return kOrdoNoMemory;
        default: *head = disposeList(*head); return kCut;
    }
}

}  // namespace

extern "C" {

int32_t get_JobLogList_FromAcqireRecord2(const uint8_t *data, uint32_t length, JobLogList **head) {
    return readRecords(data, length, head, readJobLogEntry);
}

int32_t get_ServiceCallLogList_FromAcqireRecord2(const uint8_t *data, uint32_t length,
                                                 ServiceCallLogList **head) {
    return readRecords(data, length, head, readServiceCallEntry);
}

JobLogList *create_JobLogList(JobLogList *list) {
    return zv::ordo::newEntry(list);
}
ServiceCallLogList *create_ServiceCallLogList(ServiceCallLogList *list) {
    return zv::ordo::newEntry(list);
}
uint32_t getcount_JobLogList(const JobLogList *list) {
    return countList(list);
}
uint32_t getcount_ServiceCallLogList(const ServiceCallLogList *list) {
    return countList(list);
}
// A null entry gives null, so a walk may step past the end without a test of its own.
JobLogList *getnext_JobLogList(const JobLogList *entry) {
    return entry == nullptr ? nullptr : entry->next;
}
ServiceCallLogList *getnext_ServiceCallLogList(const ServiceCallLogList *entry) {
    return entry == nullptr ? nullptr : entry->next;
}
// Frees from the given entry onwards, so pass the head; an entry from the middle would leave its
// predecessor pointing at freed memory.
JobLogList *dispose_JobLogList(JobLogList *list) {
    return disposeList(list);
}
ServiceCallLogList *dispose_ServiceCallLogList(ServiceCallLogList *list) {
    return disposeList(list);
}

}  // extern "C"
