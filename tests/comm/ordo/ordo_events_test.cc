// Events: read from the simulated printer's queue through the session, taken apart by the
// readers, and the readers' bounds over packets built here.
#include "comm/ordo/ordo_events.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/ordo_values.h"
#include "tests/comm/ordo/hook_double.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace zv::ordo::test {
namespace {

// Stores the high byte first, so 0x1234 becomes 0x12, 0x34. The builders below write their numbers
// through this and put32, which keeps one byte order for the whole packet.
void put16(Bytes &b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// Writes the upper half before the lower: 0x11223344 comes out as 11 22 33 44.
void put32(Bytes &b, uint32_t v) {
    put16(b, uint16_t(v >> 16));
    put16(b, uint16_t(v));
}
// Takes the left side by value and appends to that copy, so neither operand changes and calls can
// be chained. The builders assign the result back, as in b = b + x.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Serves two layouts: eventBody writes the data length as one byte, extendedList writes it as two.
// Data meant for eventBody must therefore stay within 255 bytes, or the length byte wraps.
struct Record {
    uint16_t id;
    Bytes data;
};

// The body of an event: the u32, the count and the records.
Bytes eventBody(const std::vector<Record> &records, uint8_t count) {
    // The body is 5 bytes (u32 and count) followed by records of 3 + data.size() bytes. The count
    // comes from the caller and isn't derived from the records, so the two have to be kept in step
    // by hand.
    Bytes b;
    put32(b, 0x11223344);
    b.push_back(count);
    for (const Record &r : records) {
        put16(b, r.id);
        b.push_back(uint8_t(r.data.size()));
        b.insert(b.end(), r.data.begin(), r.data.end());
    }
    return b;
}

// A whole packet in a block of its exact size, so that a read past it shows under ASan.
struct Packet {
    std::unique_ptr<uint8_t[]> bytes;
    // The header carries body.size() as its length, so the bound a reader takes from the header is
    // also the end of the allocation.
    explicit Packet(const Bytes &body) : bytes(new uint8_t[kOrdoHeaderSize + body.size()]) {
        ordoMakeHeader(bytes.get(), kOrdoVersion, 0, 0, 0, uint16_t(body.size()), 0, 0);
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes; the cut at 0 in a later test reaches this.
        if (!body.empty()) std::memcpy(bytes.get() + kOrdoHeaderSize, body.data(), body.size());
    }
    const uint8_t *get() const { return bytes.get(); }
};

// The 64-byte job block with a 16-character text at 48.
Bytes jobBlock(const std::string &text) {
    // The vector starts as zeros, so a text shorter than 16 characters is zero-padded:
    // "report.pdf" leaves six zero bytes. Bytes 0 to 47 hold 1 to 48, which makes a shifted copy
    // of the block visible.
    Bytes b(64);
    for (int i = 0; i < 48; ++i) b[i] = uint8_t(i + 1);
    // Copies at most 16 characters, so a longer text can't run past the 64 bytes. A text that
    // fills all 16 has no terminating zero.
    std::memcpy(b.data() + 48, text.data(), std::min<std::size_t>(text.size(), 16));
    return b;
}

// Writes a u16 entry count, then id, u16 length and value per entry. An empty list is still two
// bytes, the zero count.
Bytes extendedList(const std::vector<Record> &entries) {
    Bytes b;
    put16(b, uint16_t(entries.size()));
    for (const Record &e : entries) {
        put16(b, e.id);
        put16(b, uint16_t(e.data.size()));
        b = b + e.data;
    }
    return b;
}

// One count byte, the codes, then the key as a further u32 that the count doesn't include. Two
// codes take 1 + 8 + 4 = 13 bytes.
Bytes codes(std::initializer_list<uint32_t> list, uint32_t key) {
    Bytes b{uint8_t(list.size())};
    for (uint32_t c : list) put32(b, c);
    put32(b, key);
    return b;
}

// The job sits at offset 2, s1 at 12, s2 at 13, and the codes start at 14. The six 9s between are
// filler that no expected output equals, so a wrong offset shows. The block can only be found by
// walking past the codes, whose number varies.
Bytes jobStateData(uint32_t job, uint8_t s1, uint8_t s2, const Bytes &codesAndKey,
                   const Bytes &block, const Bytes &extended) {
    Bytes b;
    put16(b, 1);
    put32(b, job);
    b = b + Bytes{9, 9, 9, 9, 9, 9, s1, s2} + codesAndKey + block + extended;
    return b;
}

// The object is at 2, the state at 6, and 0x77 is filler. The level byte comes last, after the
// variable code list and its key, so its offset depends on the number of codes.
Bytes compStateData(uint32_t object, uint8_t state, const Bytes &codesAndKey, uint8_t level) {
    Bytes b;
    put16(b, 2);
    put32(b, object);
    b = b + Bytes{state, 0x77} + codesAndKey + Bytes{level};
    return b;
}

// Forty bytes: the wanted u32s at 2, 6, 10, 22 and 26, the u16s at 34, 36 and 38. The gaps hold
// 0xAA and 0xEE so that a reader taking a field from a gap returns an obviously wrong number.
Bytes impressionData() {
    Bytes b;
    put16(b, 0xAAAA);
    put32(b, 1);
    put32(b, 2);
    put32(b, 3);
    b = b + Bytes(8, 0xEE);
    put32(b, 4);
    put32(b, 5);
    b = b + Bytes(4, 0xEE);
    put16(b, 6);
    put16(b, 7);
    put16(b, 8);
    return b;
}

std::string hex(const Bytes &b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

const std::vector<Record> &everyEvent() {
    // Built once and returned by reference. The order matters: the decoder check addresses records
    // by position from 1, and the cut test relies on the job-state record being last.
    static const std::vector<Record> records = {
        {18, impressionData()},
        {24, {0, 3, 0, 0, 0, 42, 1}},
        {58, {0, 0, 0, 0, 1, 0x2C, 5}},
        {94, {0, 0, 0, 7, 0, 0, 0, 8}},
        {153, compStateData(601, 4, codes({0x03000010, 0x02000000}, 0), 3)},
        {154, jobStateData(0x1234, 10, 11, codes({0x03063000}, 0), jobBlock("report.pdf"),
                           extendedList({{0x00F0, {5}},
                                         {0x000B, {0, 106, 3, 'a', 'b', 'c'}},
                                         {0x0891, {3, 1, 0, 7, 0, 9, 0}},
                                         {0x2979, {0x01, 0x02}},
                                         {0x2969, {0, 106, 2, 'x', 'y'}},
                                         {0x7777, {1, 2, 3, 4}}}))}};
    return records;
}

// Every reader decodes its own record of one event packet.
void expectEveryEventDecoded(ordoGlueRec *glue, const uint8_t *packet) {
    // The ASSERT macros return from this helper only; a caller carries on after a fatal failure
    // here.
    uint32_t value = 0;
    uint8_t count = 0;
    ASSERT_EQ(glue_notifyGetCount(packet, &value, &count), 0);
    EXPECT_EQ(value, 0x11223344u);
    ASSERT_EQ(count, 6);
    const uint16_t ids[] = {18, 24, 58, 94, 153, 154};
    // Record indexes start at 1, hence ids[i - 1].
    for (uint32_t i = 1; i <= 6; ++i) {
        uint16_t id = 0;
        EXPECT_EQ(glue_notifyGetEventID(packet, i, &id), 0);
        EXPECT_EQ(id, ids[i - 1]);
    }
    uint32_t v[5] = {};
    uint16_t w[3] = {};
    ASSERT_EQ(glue_notifyGetImpressionCount(packet, 1, &v[0], &v[1], &v[2], &v[3], &v[4], &w[0],
                                            &w[1], &w[2]),
              0);
    EXPECT_EQ(std::vector<uint32_t>(v, v + 5), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(std::vector<uint16_t>(w, w + 3), (std::vector<uint16_t>{6, 7, 8}));

    uint16_t kind = 0;
    uint32_t job = 0;
    uint8_t change = 0;
    // The data 00 03, 00 00 00 2A, 01 gives kind 3, job 42 and change 1.
    ASSERT_EQ(glue_notifyGetJobListChanged(packet, 2, &kind, &job, &change), 0);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(job, 42u);
    EXPECT_EQ(change, 1);

    uint32_t object = 0;
    uint8_t byte = 0;
    // The object is read from offset 2: 00 00 01 2C is 300. The first two data bytes have no
    // output.
    ASSERT_EQ(glue_notifyGetObjectDelete(packet, 3, &object, &byte), 0);
    EXPECT_EQ(object, 300u);
    EXPECT_EQ(byte, 5);

    uint32_t first = 0, second = 0;
    ASSERT_EQ(glue_notifyGetLogWritten(packet, 4, &first, &second), 0);
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 8u);

    // notLevel3 starts at 9 because the expected answer is 0; a reader that never wrote it would
    // otherwise pass.
    uint8_t state = 0, notLevel3 = 9;
    uint32_t code = 0;
    // The record's level is 3, so notLevel3 becomes 0. Its key 0 matches neither code, and
    // 0x03000010 is chosen over 0x02000000.
    ASSERT_EQ(glue_notifyGetCompStateEvent(glue, packet, 5, &object, &state, &notLevel3, &code), 0);
    EXPECT_EQ(object, 601u);
    EXPECT_EQ(state, 4);
    EXPECT_EQ(notLevel3, 0);
    EXPECT_EQ(code, 0x03000010u);

    // The texts come back with their length in byte 0 and no terminator needed, so 256 bytes hold
    // the longest possible one, 255 characters.
    uint8_t s1 = 0, s2 = 0, text[256], block[64], b00F0 = 0, t000B[256], t2969[256];
    uint32_t bits = 0, v2979 = 0;
    uint16_t counter = 0, flags = 0;
    ASSERT_EQ(glue_notifyGetJobStateEvent(packet, 6, &job, &s1, &s2, &code, text, block, &b00F0,
                                          t000B, &bits, &counter, &v2979, t2969, &flags),
              0);
    EXPECT_EQ(job, 0x1234u);
    EXPECT_EQ(s1, 10);
    EXPECT_EQ(s2, 11);
    EXPECT_EQ(code, 0x03063000u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text + 1), text[0]), "report.pdf");
    EXPECT_EQ(Bytes(block, block + 64), jobBlock("report.pdf"));
    EXPECT_EQ(b00F0, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(t000B + 1), t000B[0]), "abc");
    // These two come from the 0x0891 entry {3, 1, 0, 7, 0, 9, 0}; 0x41 has bits 0 and 6 set. The
    // extended-list test expects the same pair from the same value.
    EXPECT_EQ(bits, 0x41u);
    EXPECT_EQ(counter, 2);
    // The two value bytes 01 02 are read as one big-endian number, 0x0102.
    EXPECT_EQ(v2979, 0x102u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(t2969 + 1), t2969[0]), "xy");
    EXPECT_EQ(flags, 0x06);
    // A reader asked for another event's record refuses it.
    EXPECT_EQ(glue_notifyGetLogWritten(packet, 1, &first, &second), -50);
    // The refusal also cleared the 7 read earlier, so a caller can't mistake old output for this
    // record's.
    EXPECT_EQ(first, 0u);
}

TEST(OrdoEvents, EventsQueuedInThePrinterAreReadAndDecoded) {
    // The simulator's state line takes the queued event as hex digits of the body alone, without a
    // packet header.
    const std::string state = "event hex:" + hex(eventBody(everyEvent(), 6)) + "\n";
    zvsim::Engine engine = make_engine(state);
    SimHook sim(engine);
    ordoGlueRec *glue = nullptr;
    ASSERT_EQ(glue_ordoOpen("usb://sim", sim.transport(), ORDO_BIND_CONTROL, &glue, nullptr), 0);
    ASSERT_EQ(glue_ordoRecieveEvent(glue), 0);
    // Stops here if nothing arrived, since the decoder would otherwise read a receive buffer that
    // holds no event.
    ASSERT_GT(glue->session->eventLength, 0);
    expectEveryEventDecoded(glue, static_cast<const uint8_t *>(glue->session->receiveBuffer->data));
    // The queue is empty now: the read succeeds with nothing.
    EXPECT_EQ(glue_ordoRecieveEvent(glue), 0);
    EXPECT_EQ(glue->session->eventLength, 0);
    // Both receive calls reached the transport: the second, empty one was a real read and not
    // answered from the session.
    EXPECT_EQ(sim.hook().on("event").size(), 2u);
    EXPECT_EQ(glue_ordoClose(&glue, 0), 0);
    EXPECT_EQ(glue_ordoRecieveEvent(nullptr), -50);
}

TEST(OrdoEvents, AnIndexPastTheCountIsRefusedWithOutputsAtTheirStart) {
    const Packet packet(
        eventBody({{94, {0, 0, 0, 7, 0, 0, 0, 8}}, {94, {0, 0, 0, 9, 0, 0, 0, 9}}}, 2));
    // The outputs start at 5 so that the reset to 0 on refusal is seen. Indexes 0 and 3 are the
    // two neighbours of the valid range 1 to 2.
    uint32_t first = 5, second = 5;
    EXPECT_EQ(glue_notifyGetLogWritten(packet.get(), 3, &first, &second), -50);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(glue_notifyGetLogWritten(packet.get(), 0, &first, &second), -50);
    EXPECT_EQ(glue_notifyGetLogWritten(nullptr, 1, &first, &second), -50);
    uint16_t id = 9;
    EXPECT_EQ(glue_notifyGetEventID(packet.get(), 3, &id), -50);
    EXPECT_EQ(id, 0);
    // A zeroed record is enough here, since no session is opened for these refusals.
    ordoGlueRec glue{};
    uint32_t object = 1, code = 1;
    // Set to the opposite of what a refusal leaves: state and object go in as 1, notLevel3 as 0.
    uint8_t state = 1, notLevel3 = 0;
    EXPECT_EQ(
        glue_notifyGetCompStateEvent(&glue, packet.get(), 3, &object, &state, &notLevel3, &code),
        -50);
    EXPECT_EQ(object, 0u);
    EXPECT_EQ(notLevel3, 1);  // its start value
    // The text length and the block are filled with non-zero bytes first, which shows that the
    // refused call clears them.
    uint8_t s2 = 0, text[256] = {7}, block[64];
    std::memset(block, 0xFF, sizeof block);
    EXPECT_EQ(
        glue_notifyGetJobStateEvent(packet.get(), 3, &object, &state, &s2, &code, text, block,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        -50);
    // s2 goes in as 0 and comes out as 21, so its start value is not zero like the others. Code
    // that looks at s2 after a failure must expect 21.
    EXPECT_EQ(s2, 21);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(Bytes(block, block + 64), Bytes(64));
    uint32_t size = 0;
    // Returns the record's first byte and its whole size: 2 for the id, 1 for the length, 8 of
    // data, 11 in all. The first record begins at 25, after the header and the 5 leading body
    // bytes, so the second is 11 further on.
    const uint8_t *second2 = get_NotifyEventInfoSize(packet.get(), 2, &size);
    EXPECT_EQ(second2, packet.get() + 25 + 11);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(get_NotifyEventInfoSize(packet.get(), 3, &size), nullptr);
}

TEST(OrdoEvents, StatusCodeSelection) {
    // The selected code is neither simply the first nor the largest: 0x03000010 wins from third
    // place over 0x05000000, while 0x04FFFFFE stays ahead of the larger 0x04FFFFFF. A listed key
    // takes precedence, except for 0x01060100, which is skipped even then.
    const struct {
        std::vector<uint32_t> codes;
        uint32_t key;
        uint32_t selected;
    } cases[] = {
        {{0x01060100, 0x05000000, 0x03000010}, 0x09999999, 0x03000010},
        {{0x01060100, 0x05000000, 0x03000010}, 0x05000000, 0x05000000},
        {{0x01060100}, 0x01060100, 0},  // passed over even as the key
        {{}, 0, 0},
        {{0x04FFFFFE, 0x04FFFFFF}, 0, 0x04FFFFFE},
        {{0x02000000, 0x03000000, 0x01000000}, 0x02000000, 0x02000000},  // the key ends the walk
    };
    for (const auto &c : cases) {
        // The selector takes the bare codes and gets the key separately, so this list has neither
        // the count byte nor the trailing key that codes() writes.
        Bytes b;
        for (uint32_t code : c.codes) put32(b, code);
        EXPECT_EQ(selectStatusCode(b, c.key), c.selected) << c.key;
    }
    // The job-state reader hands the selected code out.
    const Packet packet(eventBody(
        {{155, jobStateData(1, 2, 3, codes({0x01060100, 0x05000000, 0x03000010}, 0x09999999),
                            jobBlock("0123456789abcdefXYZ"), extendedList({}))}},
        1));
    uint32_t job = 0, code = 0;
    uint8_t s1 = 0, s2 = 0, text[256];
    // Id 155 goes through the same reader as 154. Outputs the caller doesn't want may be null,
    // here the block and the seven extended ones.
    ASSERT_EQ(
        glue_notifyGetJobStateEvent(packet.get(), 1, &job, &s1, &s2, &code, text, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(code, 0x03000010u);
    // All 16 characters come back although no zero follows them: the length is bounded by the
    // field, not by a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(text + 1), text[0]), "0123456789abcdef");
}

TEST(OrdoEvents, ExtendedListOutputsAndBounds) {
    // A count byte and two 18-byte items, 37 bytes in all. The items differ by one in bytes 2 and
    // 6, so the outputs 0x31 and 0x1235 can only come from the second.
    Bytes entry0868{2};
    for (int e = 0; e < 2; ++e) {
        Bytes item(18);
        item[2] = uint8_t(0x30 + e);
        item[5] = 0x12;
        item[6] = uint8_t(0x34 + e);
        entry0868 = entry0868 + item;
    }
    const Bytes list =
        extendedList({{0x0891, {3, 1, 0, 7, 0, 9, 0}}, {0x0868, entry0868}, {0x0868, {0}}});
    // The outputs missing from the list start at 9, and the checks for b00F0 below expect 0: the
    // parser resets its outputs before it walks the entries.
    uint8_t b00F0 = 9, t000B[256], t2969[256], b0868 = 0;
    uint32_t bits = 9, v2979 = 9;
    uint16_t counter = 9, flags = 9, v0868 = 0;
    auto analyze = [&](const Bytes &l) {
        auto copy = std::make_unique<uint8_t[]>(l.size() + 1);
        if (!l.empty()) std::memcpy(copy.get(), l.data(), l.size());
        // The end pointer marks l.size(), and success returns the position just after the list.
        // The lambda turns that into a byte count, or -1 for a refusal.
        const uint8_t *after =
            AnalyzeExtended(copy.get(), copy.get() + l.size(), &b00F0, t000B, &bits, &counter,
                            &v2979, t2969, &flags, &b0868, &v0868);
        return after == nullptr ? -1 : int(after - copy.get());
    };
    EXPECT_EQ(analyze(list), int(list.size()));
    EXPECT_EQ(bits, 0x41u);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(flags, 0x02);
    EXPECT_EQ(b0868, 0x31);  // the last entry's third byte; an empty 0x0868 later leaves it
    EXPECT_EQ(v0868, 0x1235);
    EXPECT_EQ(b00F0, 0);
    EXPECT_EQ(t000B[0], 0);

    // Cut anywhere, or a value shorter than its layout: refused with no read past the end.
    for (std::size_t n = 0; n < list.size(); ++n) {
        EXPECT_EQ(analyze(Bytes(list.begin(), list.begin() + n)), -1) << n;
    }
    // Each value breaks its own layout: a missing byte for 0x00F0, 4 characters claimed with one
    // present for 0x000B, two pairs claimed with three bytes for 0x0891, and half a u16 for
    // 0x2979.
    const Record shortValues[] = {{0x00F0, {}},     {0x000B, {0, 106, 4, 'a'}},
                                  {0x0868, {1, 0}}, {0x0891, {2, 1, 0, 7}},
                                  {0x2969, {0}},    {0x2979, {1}}};
    for (const Record &r : shortValues) {
        EXPECT_EQ(analyze(extendedList({r})), -1) << r.id;
        // The 1 is the start value of b0868, written anew by the call; the 0x31 of the full list
        // would show here if it weren't.
        EXPECT_EQ(b0868, 1) << r.id;
    }
}

// An event whose records run past the end its header gives is refused, at every cut.
TEST(OrdoEvents, RecordsRunningPastTheEventAreRefused) {
    const Bytes whole = eventBody(everyEvent(), 6);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const Packet packet(Bytes(whole.begin(), whole.begin() + n));
        ordoGlueRec glue{};
        uint32_t job = 0, code = 0, object = 0;
        uint8_t s1 = 0, s2 = 0, text[256], block[64], notLevel3 = 0;
        // The last record is the last to be cut, so the job-state reader sees every cut.
        EXPECT_EQ(glue_notifyGetJobStateEvent(packet.get(), 6, &job, &s1, &s2, &code, text, block,
                                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr),
                  -50)
            << n;
        // The result isn't checked, because record 5 is still whole at the later cuts and reads
        // correctly then. This call and the size lookup below are made for their memory accesses,
        // which ASan watches.
        glue_notifyGetCompStateEvent(&glue, packet.get(), 5, &object, &s1, &notLevel3, &code);
        uint32_t size = 0;
        get_NotifyEventInfoSize(packet.get(), 6, &size);
    }
}

TEST(OrdoEvents, ConvertJobStatusCode) {
    // Only states 10 and 11 give a result here; state 9 turns the first row's input into 0. With
    // bit 0x4000 and kind 255 the reason lands in the low byte: 210 is 0xD2, so 0x030600D2. Under
    // 0x3000 a kind such as 39 picks a 0x030610xx code, while 5 and 253 give plain 0x03061000.
    const struct {
        uint32_t code, kind, reason, state, result;
    } cases[] = {
        {0x03063000, 0, 5, 10, 0x03060000},
        {0x03063000, 0, 5, 9, 0},
        {0x03063000, 0, 2, 11, 0x03060002},
        {0x03064000, 255, 210, 10, 0x030600D2},
        {0x03064000, 254, 0xFFFE, 10, 0x0306004E},
        {0x03064000, 2, 0xFFFF, 10, 0x03060000},
        {0x03060000, 0, 2, 10, 0},  // neither bit set is complete
        {0x03063000, 3, 0, 10, 0x03061001},
        {0x03063000, 39, 0, 11, 0x03061081},
        {0x03063000, 29, 0, 11, 0x0306101A},
        {0x03063000, 48, 0, 11, 0x03061007},
        {0x03063000, 50, 0, 11, 0x0306100A},
        {0x03063000, 5, 0, 11, 0x03061000},
        {0x03063000, 253, 0, 11, 0x03061000},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ConvertJobStatusCode(c.code, c.kind, c.reason, c.state), c.result)
            << std::hex << c.code << " " << std::dec << c.kind << " " << c.reason << " " << c.state;
    }
}

// The SetListElement requests a client sent: list mode, object and the block's event ids.
struct Registration {
    uint32_t mode;
    uint32_t object;
    std::vector<uint16_t> ids;
    Bytes block;
    // The block is left out, so expected registrations can be written as mode, object and ids; the
    // tests compare block bytes on their own.
    bool operator==(const Registration &o) const {
        return mode == o.mode && object == o.object && ids == o.ids;
    }
};
// Lets a failed comparison print the requests in readable form instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Registration &r) {
    os << "{mode " << r.mode << " object " << r.object << " ids";
    for (uint16_t id : r.ids) os << " " << id;
    return os << "}";
}

// Decodes what was really written to the transport, in sending order, and skips packets whose
// operation isn't 106. Requests from before the last calls.clear() are gone.
std::vector<Registration> registrations(const HookDouble &hook) {
    std::vector<Registration> out;
    for (const HookCall &call : hook.on("write")) {
        const auto read = zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request);
        if (read.packet.operation != 106) continue;
        // Dereferenced without a check, so a request with operation 106 must carry a value. The
        // reference points into this iteration's packet; the Registration keeps its own copy.
        const Bytes &block = read.packet.find("value")->bytes;
        Registration r{read.packet.number("f1", 99), read.packet.number("object", 0), {}, block};
        const uint16_t count = ordoGet16(block.data());
        // The ids follow the u16 count, so id i is at 2 + 2 * i.
        for (uint16_t i = 0; i < count; ++i) r.ids.push_back(ordoGet16(block.data() + 2 + 2 * i));
        out.push_back(r);
    }
    return out;
}

struct NetPrinter {
    // Must be declared before sim: members are built in declaration order, and sim is constructed
    // from the engine.
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;
    explicit NetPrinter(const std::string &address)
        : engine(make_engine(
              // Job events: 155, 24 and 18 supported, 58 listed without support, 154 missing.
              "attr 501 80 u16:4 u16:155 u8:1 u16:24 u8:1 u16:18 u8:1 u16:58 u8:0\n"
              "attr 601 80 u16:1 u16:153 u8:1\n")),
          sim(engine) {
        // An EXPECT, because the ASSERT macros return from the function and can't be used in a
        // constructor.
        EXPECT_EQ(
            glue_ordoOpen(address.c_str(), sim.transport(), ORDO_BIND_CONTROL, &control, nullptr),
            0);
        // Drops the traffic of opening, so a test sees only the requests it causes itself.
        sim.hook().calls.clear();
    }
    ~NetPrinter() { EXPECT_EQ(glue_ordoClose(&control, 0), 0); }
};

TEST(OrdoNotify, EachFlagRegistersTheSupportedIdsOfItsObject) {
    // Mode 2 registers. Flags for the same object share one request: 0x2F combines 0x01, 0x04 and
    // 0x08 into a single list for 501, followed by one request each for 601 and 2012.
    const struct {
        uint32_t flags;
        std::vector<Registration> sent;
    } cases[] = {
        {0x01, {{2, 501, {155, 24}}}},
        {0x04, {{2, 501, {18}}}},
        {0x08, {}},  // 58 is not supported: nothing to send
        {0x02, {{2, 601, {153}}}},
        {0x20, {{2, 2012, {94}}}},
        {0x2F, {{2, 501, {155, 24, 18}}, {2, 601, {153}}, {2, 2012, {94}}}},
    };
    for (const auto &c : cases) {
        // A new printer for each row, since the simulator keeps registrations and one row would
        // otherwise affect the next.
        NetPrinter printer("net:sim");
        ASSERT_EQ(printer.control->bindParams->endPoint.type, ORDO_EP_IPV4_CONTROL);
        EXPECT_EQ(glue_ordoAppendNotifyInfo(printer.control, c.flags, 0xABCD), 0) << c.flags;
        const auto sent = registrations(printer.sim.hook());
        EXPECT_EQ(sent, c.sent) << c.flags;
        for (const Registration &r : sent) {
            // u32 1 with the kind flag set is 7; the zero IPv4 address of the peer; the value.
            const Bytes expectedTail{0, 0, 0, 7, 0, 9, 0, 2, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xCD};
            // For two ids that is 2 + 4 + 19 = 25 bytes. Checked fatally first, because the
            // subtraction from end() below needs at least 19 bytes.
            ASSERT_EQ(r.block.size(), 2 + 2 * r.ids.size() + expectedTail.size());
            EXPECT_EQ(Bytes(r.block.end() - expectedTail.size(), r.block.end()), expectedTail);
        }
    }
}

TEST(OrdoNotify, RegistrationsAreStoredReadBackAndRemovedInOrder) {
    NetPrinter printer("net:sim");
    ASSERT_EQ(glue_ordoAppendNotifyInfo(printer.control, 0x2F, 5), 0);
    const auto sent = registrations(printer.sim.hook());
    ASSERT_EQ(sent.size(), 3u);
    // The printer keeps each block; a Get2 of the list attribute reads it back.
    McdHandle handle = Mcd_Mem_NewHandleClear(64);
    for (const Registration &r : sent) {
        uint32_t size = 0;
        uint16_t answered = 0;
        const uint16_t attribute = 2;
        ASSERT_EQ(
            glue_ordoGet2(printer.control, 1, &r.object, 1, &attribute, handle, &size, &answered),
            0);
        const auto *data = static_cast<const uint8_t *>(handle->data);
        // Twelve bytes precede the block: 4 + 2 + 4, then the u16 element count at offset 10. The
        // exact size also shows that nothing follows the block.
        ASSERT_EQ(size, 4 + 2 + 4 + 2 + r.block.size());
        EXPECT_EQ(ordoGet16(data + 10), 1);  // one element
        EXPECT_EQ(Bytes(data + 12, data + size), r.block) << r.object;
    }
    Mcd_Mem_DisposeHandle(handle);

    // Forgets the three registering requests, leaving only the removals for the comparison.
    printer.sim.hook().calls.clear();
    ASSERT_EQ(glue_ordoDeleteNotifyInfo(printer.control), 0);
    // The printer's, then the job service's, even without ids; the log resource's stays.
    EXPECT_EQ(registrations(printer.sim.hook()),
              (std::vector<Registration>{{4, 601, {}}, {4, 501, {}}}));
}

TEST(OrdoNotify, ConnectionsWithoutEventsSendNothing) {
    NetPrinter usb("usb://sim");
    // All flag bits are set, yet the answer is 2 with nothing written; a null session is a
    // different case and gives -50.
    EXPECT_EQ(glue_ordoAppendNotifyInfo(usb.control, 0xFF, 1), 2);
    EXPECT_EQ(glue_ordoDeleteNotifyInfo(usb.control), 2);
    EXPECT_TRUE(usb.sim.hook().on("write").empty());
    EXPECT_EQ(glue_ordoAppendNotifyInfo(nullptr, 1, 1), -50);
}

TEST(OrdoNotify, PlainBlocksAndEndpointEncodings) {
    uint8_t block[64];
    const uint8_t four[4] = {192, 0, 2, 1};
    // The last argument 1 puts one extra byte before the block, the leading 1 in the expected
    // bytes. Then come the count, three ids, a u32, the u16 endpoint length 9 (type 2, size byte
    // 1, address and port 6) and the u32 value 9.
    ASSERT_EQ(make_NotifyInfo(block, 2, four, 0x1234, 0, 0, 0, 0x51, 9, 0, 1),
              1 + 2 + 6 + 4 + 11 + 4);
    EXPECT_EQ(Bytes(block, block + 28),
              (Bytes{1, 0, 3, 0, 155, 0, 219, 0, 154,  0,    0, 0, 1, 0,
                     9, 0, 2, 6, 192, 0, 2,   1, 0x12, 0x34, 0, 0, 0, 9}));
    // An endpoint type it can't encode yields a single 0 byte and the length 1.
    EXPECT_EQ(make_NotifyInfo(block, 15, four, 1, 0, 0, 0, 1, 1, 0, 1), 1);
    EXPECT_EQ(block[0], 0);
    const uint8_t seven[4] = {0xAA, 0xBB, 1, 2};
    // No leading byte this time, and the second-last argument 1 turns the u32 into 7. Type 7 has
    // four address bytes and no port, so its endpoint length is 2 + 1 + 4 = 7.
    ASSERT_EQ(make_NotifyInfo(block, 7, seven, 0, 0, 0, 0, 0, 3, 1, 0), 2 + 4 + 9 + 4);
    EXPECT_EQ(Bytes(block, block + 19),
              (Bytes{0, 0, 0, 0, 0, 7, 0, 7, 0, 7, 4, 0xAA, 0xBB, 1, 2, 0, 0, 0, 3}));
    EXPECT_EQ(make_NotifyInfo(block, 7, nullptr, 0, 0, 0, 0, 0, 3, 1, 0), 1);
    uint8_t six[20];
    for (int i = 0; i < 20; ++i) six[i] = uint8_t(i);
    // Type 20 carries 20 address bytes and a 2-byte port: the size byte is 22, the endpoint length
    // 25, and with its own u16 that makes the 27 in the sum.
    ASSERT_EQ(make_NotifyInfo(block, 20, six, 0x0102, 0, 0, 0, 0x40, 3, 0, 0), 2 + 2 + 4 + 27 + 4);
    EXPECT_EQ(Bytes(block + 8, block + 13), (Bytes{0, 25, 0, 20, 22}));
    EXPECT_EQ(Bytes(block + 13, block + 33), Bytes(six, six + 20));
    EXPECT_EQ(Bytes(block + 33, block + 35), (Bytes{1, 2}));
    uint16_t ids = 9;
    // Without a session it reports length 0 and also resets the id count, which went in as 9.
    EXPECT_EQ(make_NotifyInfoForPM_LogResourceService(nullptr, block, 20, nullptr, 0, 0, 0, 0, 0x20,
                                                      0, 0, &ids),
              0);
    EXPECT_EQ(ids, 0);
}

}  // namespace
}  // namespace zv::ordo::test
