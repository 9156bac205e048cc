/*
 * Builds log blocks byte by byte, decodes them through the job and service call readers, and
 * checks the lists that come out. The builder writes whole records with correct counts and
 * lengths, so a test spoils a block on purpose, by cutting the bytes or by handing in a value that
 * is too short. Two small owners keep the resulting list and dispose of it when the test ends. A
 * successful read gives 0, data that runs out gives 2, and null arguments give -50; the two
 * failures leave the head null.
 */
#include "comm/ordo/ordo_logs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// High byte first, so 0x0102 goes out as 01 02. The casts keep the low 16 bits of whatever is
// passed.
void put16(Bytes &b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// The high half goes first, which keeps the whole number big-endian: 9 becomes 00 00 00 09.
void put32(Bytes &b, uint32_t v) {
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v));
}

// The value holds raw bytes whose length block() works out itself, so a value too short for its
// field still sits in a correctly framed record.
struct Entry {
    uint16_t id;
    Bytes value;
};
struct Record {
    uint32_t id;
    std::vector<Entry> entries;
};

// Layout: a 16-bit record count, then per record a 32-bit id and a 16-bit entry count, then per
// entry a 16-bit id, a 16-bit length and the bytes. One record with id 6 and no entries gives 00
// 01 00 00 00 06 00 00; no records at all give 00 00.
Bytes block(std::initializer_list<Record> records) {
    Bytes b;
    put16(b, uint16_t(records.size()));
    for (const Record &r : records) {
        put32(b, r.id);
        put16(b, uint16_t(r.entries.size()));
        for (const Entry &e : r.entries) {
            put16(b, e.id);
            put16(b, uint16_t(e.value.size()));
            b.insert(b.end(), e.value.begin(), e.value.end());
        }
    }
    return b;
}

// Owns the list, so a test that returns early from a failed ASSERT still frees it. The head is
// null here after an empty or failed read.
struct JobLogs {
    JobLogList *head = nullptr;
    ~JobLogs() { dispose_JobLogList(head); }
    // Reads from an exact-size copy so that a read past the end shows under ASan.
    int32_t read(const Bytes &data) {
        auto copy = std::make_unique<uint8_t[]>(data.size() + (data.empty() ? 1 : 0));
        if (!data.empty()) std::memcpy(copy.get(), data.data(), data.size());
        // The copy is freed on return while the tests look at the list afterwards, so a list field
        // that pointed into the block would show up as well.
        return get_JobLogList_FromAcqireRecord2(copy.get(), uint32_t(data.size()), &head);
    }
};

struct ServiceLogs {
    ServiceCallLogList *head = nullptr;
    ~ServiceLogs() { dispose_ServiceCallLogList(head); }
    int32_t read(const Bytes &data) {
        auto copy = std::make_unique<uint8_t[]>(data.size() + (data.empty() ? 1 : 0));
        if (!data.empty()) std::memcpy(copy.get(), data.data(), data.size());
        return get_ServiceCallLogList_FromAcqireRecord2(copy.get(), uint32_t(data.size()), &head);
    }
};

// A null array becomes an empty vector whatever the count says, so a missing column fails a
// comparison instead of crashing the test.
std::vector<uint32_t> array(const uint32_t *values, uint32_t count) {
    return values == nullptr ? std::vector<uint32_t>{}
                             : std::vector<uint32_t>(values, values + count);
}

// Eight bytes long, which the tests rely on: seven are too few for field 9, and field 6001 needs
// one more byte after the date.
const Bytes kDate{0x7E, 0x43, 0x22, 0x00, 0x0E, 0x1E, 0x75, 0x30};  // 2020-03-04 14:30:30

TEST(OrdoJobLog, EmptyBlockGivesAnEmptyList) {
    JobLogs logs;
    logs.head = create_JobLogList(nullptr);  // replaced, not appended to: the head is cleared first
    // The read drops the old head without freeing it, so the test keeps its own pointer and
    // disposes of that list at the end.
    JobLogList *old = logs.head;
    EXPECT_EQ(logs.read(block({})), 0);
    EXPECT_EQ(logs.head, nullptr);
    EXPECT_EQ(getcount_JobLogList(logs.head), 0u);
    dispose_JobLogList(old);
}

// Unknown entries stand on both sides of field 20, one with 12 bytes and one with none. A wrong
// skip over the first would make the reader misplace field 20.
TEST(OrdoJobLog, UnknownIdsAreSkippedByTheirLength) {
    JobLogs logs;
    const Bytes twelve(12, 0xAB);
    ASSERT_EQ(logs.read(block({{9, {{0x7777, twelve}, {20, {0, 0, 1, 2}}, {0x7778, {}}}}})), 0);
    ASSERT_NE(logs.head, nullptr);
    EXPECT_EQ(logs.head->recordId, 9u);
    EXPECT_EQ(logs.head->value20, 0x102u);
}

// One record carries the known fields in no numeric order, so they must be found by id and not by
// position. Narrow values have to widen without a sign: the single byte 0xFE becomes 0xFE in 32
// bits.
TEST(OrdoJobLog, EveryFieldIsReadAndWidened) {
    // Text values start with a 16-bit code set, here 106, then a length byte and the characters.
    Bytes name{0, 106, 3, 'j', 'o', 'b'};
    Bytes longName{0, 17, 40};
    longName.resize(3 + 40, 'x');
    Bytes owner{0, 3, 2, 'm', 'e'};
    Bytes end = kDate;
    end.push_back(0x55);
    Bytes b280(64);
    for (int i = 0; i < 64; ++i) b280[i] = uint8_t(i);
    JobLogs logs;
    ASSERT_EQ(logs.read(block({{1,
                                {{6001, end},
                                 {6003, {7}},
                                 {4, name},
                                 {279, longName},
                                 {6, owner},
                                 {280, b280},
                                 {9, kDate},
                                 {20, {1, 2, 3, 4}},
                                 {29, kDate},
                                 {30, kDate},
                                 {6004, {0xFE}},
                                 {24, {0xFF, 0, 0, 1}},
                                 {6011, {2, 1, 0, 0, 0, 5, 2, 0, 0, 0, 7}},
                                 {6012, {0}},
                                 {2029, {1, 2, 0x03, 0x04, 0, 0, 0, 5, 0, 0, 0, 6, 7}},
                                 {277, {0, 0, 0x10, 0}},
                                 {6020, {1, 9, 0, 0, 1, 0, 8}},
                                 {320, {2, 1, 2, 3, 4}},
                                 {6030, {1, 0, 0, 0, 42, 3}},
                                 {2042, {0x80}},
                                 {2214, {4, 0x12, 0x34}},
                                 {11521, {1, 0, 0, 0, 1, 0, 0, 0, 2, 3}}}}})),
              0);
    const JobLogList &e = *logs.head;
    EXPECT_EQ(e.hasEndTime, 1);
    EXPECT_EQ(e.endTime.year, 2020);
    EXPECT_EQ(e.endByte, 0x55u);
    EXPECT_EQ(e.result, 7u);
    EXPECT_EQ(e.jobName.codeSet, 106u);
    // The stored text keeps its length byte in front, hence four bytes for a name of three
    // letters.
    EXPECT_EQ(Bytes(e.jobName.text, e.jobName.text + 4), (Bytes{3, 'j', 'o', 'b'}));
    EXPECT_EQ(e.text279[0], 32);  // cut to 32 bytes
    EXPECT_EQ(e.text279CodeSet, 17u);
    EXPECT_EQ(e.ownerName.text[0], 2);
    EXPECT_EQ(e.hasBlock280, 1);
    EXPECT_EQ(Bytes(e.block280, e.block280 + 64), b280);
    EXPECT_EQ(e.hasTime9 + e.hasTime29 + e.hasTime30, 3);
    EXPECT_EQ(e.time30.minute, 30);
    EXPECT_EQ(e.value20, 0x01020304u);
    EXPECT_EQ(e.value6004, 0xFEu);
    EXPECT_EQ(e.value24, 0xFF000001u);
    EXPECT_EQ(e.list6011.present, 1);
    // Lists are stored by column. The value holds a count of 2 and the pairs (1, 5) and (2, 7),
    // which become {1, 2} and {5, 7}.
    EXPECT_EQ(array(e.list6011.values[0], e.list6011.count), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(array(e.list6011.values[1], e.list6011.count), (std::vector<uint32_t>{5, 7}));
    // A list that was sent with count 0 is still marked present, but no arrays are allocated for
    // it.
    EXPECT_EQ(e.list6012.present, 1);
    EXPECT_EQ(e.list6012.count, 0u);
    for (uint32_t *a : e.list6012.values) EXPECT_EQ(a, nullptr);
    EXPECT_EQ(e.has2029, 1);
    // The 13 bytes split into widths 1, 1, 2, 4, 4 and 1, so 03 04 becomes 0x0304.
    EXPECT_EQ(std::vector<uint32_t>(e.values2029, e.values2029 + 6),
              (std::vector<uint32_t>{1, 2, 0x0304, 5, 6, 7}));
    EXPECT_EQ(e.value277, 0x1000u);
    EXPECT_EQ(array(e.list6020.values[1], e.list6020.count), (std::vector<uint32_t>{0x100}));
    EXPECT_EQ(array(e.list6020.values[2], e.list6020.count), (std::vector<uint32_t>{8}));
    EXPECT_EQ(array(e.list320.values[0], e.list320.count), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(array(e.list320.values[1], e.list320.count), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(array(e.list6030.values[0], e.list6030.count), (std::vector<uint32_t>{42}));
    EXPECT_EQ(e.value2042, 0x80u);
    EXPECT_EQ(e.has2214, 1);
    EXPECT_EQ(e.values2214[1], 0x1234u);
    EXPECT_EQ(array(e.list11521.values[1], e.list11521.count), (std::vector<uint32_t>{2}));
    EXPECT_EQ(e.next, nullptr);
}

// Record 5 sends list 6011 twice, with 1 and then with 2, and the second must win. The arrays of
// the first have to be released, or a leak checker reports them.
TEST(OrdoJobLog, RecordsComeInOrderAndARepeatedArrayFieldKeepsTheLaterOne) {
    JobLogs logs;
    ASSERT_EQ(
        logs.read(block(
            {{5, {{6011, {1, 1, 0, 0, 0, 1}}, {6011, {1, 2, 0, 0, 0, 2}}}}, {6, {}}, {7, {}}})),
        0);
    ASSERT_EQ(getcount_JobLogList(logs.head), 3u);
    EXPECT_EQ(array(logs.head->list6011.values[1], 1), (std::vector<uint32_t>{2}));
    const JobLogList *second = getnext_JobLogList(logs.head);
    EXPECT_EQ(second->recordId, 6u);
    EXPECT_EQ(getnext_JobLogList(second)->recordId, 7u);
    EXPECT_EQ(getnext_JobLogList(nullptr), nullptr);
}

// A block cut anywhere, or a value shorter than its layout, ends the read with 2 and leaves no
// list (and no leak) behind.
TEST(OrdoJobLog, CutBlocksAndShortValuesEndCleanly) {
    const Bytes whole = block({{1, {{4, {0, 3, 2, 'a', 'b'}}, {6012, {1, 1, 2, 3, 4, 0, 0, 0, 5}}}},
                               {2, {{6001, Bytes(kDate.begin(), kDate.end())}}}});
    // Starts at zero bytes, where even the record count is missing. That gives 2, unlike the
    // two-byte block with a count of 0, which is a valid empty list.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        JobLogs logs;
        EXPECT_EQ(logs.read(Bytes(whole.begin(), whole.begin() + n)), 2) << n;
        EXPECT_EQ(logs.head, nullptr) << n;
    }
    // Each value stops before its layout is complete: field 20 has three of four bytes, field 4
    // announces five characters and brings one, and the second pair of 6011 lacks its last byte.
    const struct {
        uint16_t id;
        Bytes value;
    } shortValues[] = {{20, {1, 2, 3}},  {6003, {}},        {4, {0, 3, 5, 'a'}},
                       {280, Bytes(63)}, {9, Bytes(7)},     {6011, {2, 1, 0, 0, 0, 5, 2, 0, 0, 0}},
                       {6012, {}},       {2029, Bytes(12)}, {2214, {1, 2}},
                       {6001, kDate}};
    for (const auto &c : shortValues) {
        JobLogs logs;
        // A good record comes first, so the failure in the second must also throw away what was
        // already built.
        EXPECT_EQ(logs.read(block({{1, {}}, {2, {{c.id, c.value}}}})), 2) << c.id;
        EXPECT_EQ(logs.head, nullptr) << c.id;
    }
    JobLogList *old = create_JobLogList(nullptr);
    JobLogList *head = old;
    // The head is cleared even when the data pointer is refused, so the old node is reachable only
    // through the other pointer.
    EXPECT_EQ(get_JobLogList_FromAcqireRecord2(nullptr, 4, &head), -50);
    EXPECT_EQ(head, nullptr);
    dispose_JobLogList(old);
    EXPECT_EQ(get_JobLogList_FromAcqireRecord2(whole.data(), uint32_t(whole.size()), nullptr), -50);
}

// Field 6002 is two dates followed by two single bytes, 18 bytes in all. Field 6015 has no count
// in front: its widths 1, 4, 4 and 1 give 1, 2, 3, 4.
TEST(OrdoServiceCallLog, FieldsListsAndCuts) {
    Bytes times = kDate;
    times.insert(times.end(), kDate.begin(), kDate.end());
    times.push_back(3);
    times.push_back(4);
    ServiceLogs logs;
    ASSERT_EQ(logs.read(block({{11,
                                {{6002, times},
                                 {23, {0x12, 0x34}},
                                 {0x1234, Bytes(12)},
                                 {6011, {2, 1, 0, 0, 0, 5, 2, 0, 0, 0, 7}},
                                 {6015, {1, 0, 0, 0, 2, 0, 0, 0, 3, 4}}}},
                               {12, {}}})),
              0);
    ASSERT_EQ(getcount_ServiceCallLogList(logs.head), 2u);
    const ServiceCallLogList &e = *logs.head;
    EXPECT_EQ(e.recordId, 11u);
    EXPECT_EQ(e.has6002, 1);
    EXPECT_EQ(e.times6002[1].hour, 14);
    EXPECT_EQ(e.values6002[0], 3u);
    EXPECT_EQ(e.values6002[1], 4u);
    EXPECT_EQ(e.value23, 0x1234u);
    EXPECT_EQ(array(e.list6011.values[0], e.list6011.count), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(array(e.list6011.values[1], e.list6011.count), (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(std::vector<uint32_t>(e.values6015, e.values6015 + 4),
              (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(getnext_ServiceCallLogList(&e)->recordId, 12u);

    // Leaves 17 of the 18 bytes, so only the last single byte is missing, and the read must still
    // fail.
    times.pop_back();
    ServiceLogs cut;
    EXPECT_EQ(cut.read(block({{1, {{6002, times}}}})), 2);
    EXPECT_EQ(cut.head, nullptr);
}

// Creating returns the new node, not the head. The third call passes the head again and must walk
// past the second node to reach the end.
TEST(OrdoLogLists, CreateAppendsAtTheEnd) {
    ServiceCallLogList *head = create_ServiceCallLogList(nullptr);
    ServiceCallLogList *second = create_ServiceCallLogList(head);
    ServiceCallLogList *third = create_ServiceCallLogList(head);
    EXPECT_EQ(head->next, second);
    EXPECT_EQ(second->next, third);
    EXPECT_EQ(getcount_ServiceCallLogList(head), 3u);
    EXPECT_EQ(getcount_ServiceCallLogList(nullptr), 0u);
    EXPECT_EQ(dispose_ServiceCallLogList(head), nullptr);
}

}  // namespace
