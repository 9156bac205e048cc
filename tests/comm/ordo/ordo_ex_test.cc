// The extended queries and the device setters against the simulated printer: the parameter bytes
// as the printer decodes them, and the records and results made of its replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comm/ordo/ordo_device_queries.h"
#include "comm/ordo/ordo_ex.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_setters.h"
#include "tests/comm/ordo/ex_printer.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace zv::ordo::test {
namespace {

// A reply line of method 12 for a request kind, in state-file tokens.
std::string extended(uint8_t kind, const std::string &tokens) {
    // The pattern is the start of the request's parameters: 01 and the kind in two hex digits, so
    // kind 3 gives 0103. Several such lines can share one state and be told apart by kind.
    char leading[8];
    std::snprintf(leading, sizeof leading, "01%02X", unsigned(kind));
    return "method 601 12 hex:" + std::string(leading) + " 1 " + tokens + "\n";
}

// Puts a space before each token, the first included, so the result can be appended directly to a
// reply under construction. repeat does the same.
std::string words(std::initializer_list<uint32_t> values) {
    std::string s;
    for (const uint32_t v : values) s += " u32:" + std::to_string(v);
    return s;
}

std::string repeat(const std::string &token, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += " " + token;
    return s;
}

TEST(OrdoExStatus, EntriesAreKeptByTheirBitInStatusWordTwo) {
    // The reply runs in order: a 6-byte head, 22 status words, a block with its byte length (28
    // for seven words), the counted entries, the counted values, and the job size part.
    std::string reply = "u16:1 u8:1 u8:0 u16:77";
    reply += words({0, 0, 0x18}) + repeat("u32:0", 19);
    reply += " u16:28" + words({1, 2, 3, 4, 5, 6, 7});
    reply += " u16:4";
    // Each entry is seven words and begins with its kind, so a wrong stride shows up in the first
    // word of the second entry.
    for (uint32_t kind : {101u, 102u, 103u, 104u}) reply += words({kind, kind, 0, 0, 0, 0, 0});
    reply += " u16:2" + words({9, 10});
    // The outer length 34 covers the inner u16 and its 32 bytes of words, which leaves nothing for
    // texts.
    reply += " u16:34 u16:32" + words({1, 2, 3, 4, 5, 6, 7, 8});
    Printer printer(extended(1, reply));
    ordoExStatus status{};
    ASSERT_EQ(glue_exGetStatus(printer.control, 1, &status), 0);
    EXPECT_EQ(printer.sentParams(), (std::vector<Bytes>{{1, 1}}));
    EXPECT_EQ(status.kind, 1);
    EXPECT_EQ(status.valueA, 77);
    ASSERT_NE(status.statusWords, nullptr);
    EXPECT_EQ(status.statusWords[2], 0x18u);
    ASSERT_NE(status.block, nullptr);
    EXPECT_EQ(status.block[6], 7u);
    // Word two is 0x18, bits 3 and 4, which keep the entries 102 and 103. Entries 101 and 104 were
    // sent but are dropped, so the count is that of the kept ones.
    ASSERT_EQ(status.jobEntryCount, 2);
    EXPECT_EQ(status.jobEntries[0], 102u);
    // The kept entries lie in one flat array, seven words apiece; index 7 is the first word of the
    // second entry.
    EXPECT_EQ(status.jobEntries[7], 103u);
    ASSERT_EQ(status.valueCount, 2);
    EXPECT_EQ(status.values[1], 10u);
    ASSERT_NE(status.jobSize, nullptr);
    EXPECT_EQ(status.jobSize->detail->words[7], 8u);
    EXPECT_EQ(status.jobSize->detail->text1.text, nullptr);
    // The status owns the arrays it points to, and this call gives them back. It is also used
    // below on a status whose query failed.
    glue_exFreeStatus(&status);
}

TEST(OrdoExStatus, ResultCodeAloneAndNoDataAndShortReplies) {
    // A non-zero third head byte is a result the printer reports: the call succeeds with that code
    // and no words. A leading u16 of 0 fails with -50. A reply that ends early still succeeds and
    // keeps what it could use.
    const struct {
        const char *name;
        std::string reply;
        int32_t result;
        uint8_t code;
        bool words;
    } rows[] = {
        {"result code only", "u16:1 u8:1 u8:9" + repeat("u32:5", 30), 0, 9, false},
        {"no data", "u16:0 u8:1 u8:0" + repeat("u32:5", 30), -50, 0, false},
        {"header only", "u16:1 u8:1 u8:0", 0, 0, true},
        {"counts past the end",
         "u16:1 u8:1 u8:0 u16:0" + repeat("u32:4", 22) + " u16:0 u16:65535 u32:102", 0, 0, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printer printer(extended(1, row.reply));
        ordoExStatus status{};
        // A marker that has to survive the failing row, showing that a failed query leaves this
        // field as it was.
        status.valueA = 0xABCD;
        ASSERT_EQ(glue_exGetStatus(printer.control, 1, &status), row.result);
        EXPECT_EQ(status.result, row.code);
        EXPECT_EQ(status.statusWords != nullptr, row.words);
        // The last row claims 65535 entries but carries one word, less than a single entry, so
        // none is kept.
        EXPECT_EQ(status.jobEntryCount, 0);
        if (row.result != 0) EXPECT_EQ(status.valueA, 0xABCD);
        glue_exFreeStatus(&status);
    }
}

TEST(OrdoExList, ConsumablesAndJobIdentifiers) {
    const std::string state =
        extended(2, "u16:1 u8:2 u8:0 u16:48" + words({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) +
        extended(3, "u16:1 u8:3 u8:0 u16:3" + words({500, 501, 502}));
    Printer printer(state);
    ordoExList list{};
    ASSERT_EQ(glue_exGetConsumableStatus(printer.control, 2, &list), 0);
    // For consumables the count is in bytes: 48 for twelve words. For job identifiers it is the
    // number of ids, so code using an ordoExList must know which query filled it.
    EXPECT_EQ(list.count, 48);
    ASSERT_NE(list.values, nullptr);
    EXPECT_EQ(list.values[11], 12u);
    // Released before the same variable is filled again by the next query, which would otherwise
    // lose the first array.
    glue_exFreeList(&list);
    ASSERT_EQ(glue_exGetJobIdList(printer.control, 3, &list), 0);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.values[2], 502u);
    glue_exFreeList(&list);
}

TEST(OrdoExList, EmptyAndOverclaimedIdentifierLists) {
    const struct {
        const char *name;
        std::string reply;
        // The count is cut down to the ids really present: 1000 claimed with 8 bytes of data gives
        // 2. An empty list has a null array, so the count has to be checked before the values are
        // used.
        uint16_t count;
    } rows[] = {
        {"empty", "u16:1 u8:3 u8:0 u16:0", 0},
        {"claims 1000 ids in 2", "u16:1 u8:3 u8:0 u16:1000" + words({7, 8}), 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printer printer(extended(3, row.reply));
        ordoExList list{};
        ASSERT_EQ(glue_exGetJobIdList(printer.control, 3, &list), 0);
        EXPECT_EQ(list.count, row.count);
        EXPECT_EQ(list.values == nullptr, row.count == 0);
        glue_exFreeList(&list);
    }
}

TEST(OrdoExJobInfo, RequestBytesAndEntriesWithAndWithoutTexts) {
    std::string reply = "u16:1 u8:4 u8:0 u16:2";
    reply += " u16:34 u16:32" + words({1, 2, 3, 4, 5, 6, 7, 8});
    reply += " u16:60 u16:32" + words({9, 2, 3, 4, 5, 6, 7, 8});
    reply += " u16:106 str8:job-name-0 u16:3 str8:ann";
    Printer printer("method 601 12 hex:0E04 1 " + reply + "\n");
    // The second byte is the number of ids that follow, and it determines how many are read from
    // the array.
    const uint8_t header[] = {4, 3};
    const uint32_t ids[] = {0x01020304, 5, 6};
    ordoExJobInfo info{};
    ASSERT_EQ(glue_exGetJobInfo(printer.control, header, ids, &info), 0);
    // The first parameter byte is the size of the rest, 2 header bytes + 3 * 4 = 14, and the ids
    // go out with the high byte first.
    EXPECT_EQ(printer.sentParams(),
              (std::vector<Bytes>{{14, 4, 3, 1, 2, 3, 4, 0, 0, 0, 5, 0, 0, 0, 6}}));
    ASSERT_EQ(info.count, 2);
    // An entry whose length ends after the words has null texts, not empty strings, so users of
    // the entry must test the pointers.
    EXPECT_EQ(info.entries[0].detail->text1.text, nullptr);
    EXPECT_EQ(info.entries[0].detail->text2.text, nullptr);
    EXPECT_EQ(info.entries[1].detail->words[0], 9u);
    EXPECT_STREQ(info.entries[1].detail->text1.text, "job-name-0");
    EXPECT_EQ(info.entries[1].detail->text1.codeSet, 106);
    EXPECT_STREQ(info.entries[1].detail->text2.text, "ann");
    glue_exFreeJobInfo(&info);
}

TEST(OrdoExJobInfo, EntryOfLengthZeroGivesUpTheArrayWithoutLeaking) {
    std::string reply = "u16:1 u8:4 u8:0 u16:3";
    reply += " u16:60 u16:32" + words({9, 2, 3, 4, 5, 6, 7, 8}) +
             " u16:106 str8:job-name-0 u16:3 str8:ann";
    reply += " u16:0 u16:34 u16:32" + words({1, 2, 3, 4, 5, 6, 7, 8});
    Printer printer("method 601 12 hex:0604 1 " + reply + "\n");
    const uint8_t header[] = {4, 1};
    const uint32_t ids[] = {7};
    ordoExJobInfo info{};
    ASSERT_EQ(glue_exGetJobInfo(printer.control, header, ids, &info), 0);
    // The call succeeds although the list is given up, and the first entry, already complete,
    // isn't handed out. The test frees nothing, so a leak checker would report that entry if it
    // were still allocated.
    EXPECT_EQ(info.count, 0);
    EXPECT_EQ(info.entries, nullptr);
}

TEST(OrdoExJobInfo, SixtyFourIdentifiersAreRefusedUnsent) {
    Printer printer("method 601 12 - 1 u16:1 u8:4 u8:0 u16:0\n");
    // Sixty-four ids need 2 + 256 = 258 bytes, more than the leading size byte can express.
    // Sixty-three need 254 and are the most that fit.
    std::vector<uint32_t> ids(64, 1);
    const uint8_t header[] = {4, 64};
    ordoExJobInfo info{};
    EXPECT_EQ(glue_exGetJobInfo(printer.control, header, ids.data(), &info), -50);
    uint8_t *reply = nullptr;
    uint32_t length = 0;
    const uint8_t dataHeader[] = {6, 64};
    EXPECT_EQ(glue_exGetData(printer.control, dataHeader, ids.data(), &reply, &length), -50);
    // Both refusals happen before anything is sent; a size wrapped to 2 would have reached the
    // printer as a valid-looking request.
    EXPECT_EQ(printer.requests(), 0u);
    const uint8_t most[] = {4, 63};
    EXPECT_EQ(glue_exGetJobInfo(printer.control, most, ids.data(), &info), 0);
    ASSERT_EQ(printer.sentParams().size(), 1u);
    EXPECT_EQ(printer.sentParams()[0][0], 254);
    glue_exFreeJobInfo(&info);
}

TEST(OrdoExData, ReplyHandedOverUnparsedAlsoOnFailure) {
    Printer printer("method 601 12 hex:0606 1 hex:00010600AABB\n");
    const uint8_t header[] = {6, 1};
    const uint32_t id = 42;
    uint8_t *reply = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(glue_exGetData(printer.control, header, &id, &reply, &length), 0);
    ASSERT_NE(reply, nullptr);
    // The bytes come back with their 4-byte head still in front, and the caller frees them with
    // std::free.
    EXPECT_EQ(Bytes(reply, reply + length), (Bytes{0, 1, 6, 0, 0xAA, 0xBB}));
    std::free(reply);
    const uint8_t other[] = {7, 0};
    // Cleared first, so a non-null pointer afterwards must come from the failing call.
    reply = nullptr;
    // No reply is set up for kind 7, so the call returns 3. It still hands over a buffer, with
    // length 0, which the caller has to free as after a success.
    EXPECT_EQ(glue_exGetData(printer.control, other, nullptr, &reply, &length), 3);
    EXPECT_NE(reply, nullptr);
    EXPECT_EQ(length, 0u);
    std::free(reply);
}

TEST(OrdoExSetters, OperationsSendTheirBlocksAndReadTheirReplies) {
    Printer printer(
        "method 601 11 hex:00060201 1 u8:1 u8:7 u8:8 u32:99\n"
        "method 601 11 hex:00060506 1 u8:1 u8:3 u8:4\n"
        "method 601 11 hex:0A0B 1 u8:1 u8:5 u8:6 u8:2 u32:11 u32:12\n"
        "method 601 11 hex:0C 1 u8:0 u8:5 u8:6 u8:0\n");
    ordoExDeviceOperationReply device{};
    // The operation's low byte is sent first: 0x0102 becomes 2, 1. The block is a u16 length of 6,
    // those two bytes and the u32 value.
    ASSERT_EQ(glue_exDeviceOperation(printer.control, 0x0102, 5, &device), 0);
    EXPECT_EQ(device.first, 7);
    EXPECT_EQ(device.second, 8);
    EXPECT_EQ(device.value, 99u);
    ordoExJobOperationReply job{};
    // The same split applies to a job operation, 5 + 256 * 6 giving 5, 6, with the job in the
    // place of the value.
    ASSERT_EQ(glue_exJobOperation(printer.control, 5 + 256 * 6, 0x11223344, &job), 0);
    EXPECT_EQ(job.first, 3);
    EXPECT_EQ(job.second, 4);
    EXPECT_EQ(printer.sentParams(),
              (std::vector<Bytes>{{0, 6, 2, 1, 0, 0, 0, 5}, {0, 6, 5, 6, 0x11, 0x22, 0x33, 0x44}}));

    const uint8_t set[] = {0x0A, 0x0B, 0xFF};
    ordoExSetDataReply data{};
    ASSERT_EQ(glue_exSetData(printer.control, set, sizeof set, &data), 0);
    EXPECT_EQ(data.first, 5);
    ASSERT_EQ(data.count, 2);
    EXPECT_EQ(data.values[1], 12u);
    // The values array belongs to the caller and is released with std::free, not with a glue
    // function.
    std::free(data.values);

    const uint8_t refused[] = {0x0C};
    // The reply to 0x0C starts with 0, which counts as a refusal. The 9s show that the result
    // structure isn't written in that case.
    ordoExSetDataReply untouched{9, 9, 9, nullptr};
    EXPECT_EQ(glue_exSetData(printer.control, refused, 1, &untouched), -50);
    EXPECT_EQ(untouched.first, 9);
    EXPECT_EQ(untouched.count, 9);
    EXPECT_EQ(glue_exSetData(printer.control, nullptr, 1, &untouched), -50);
    EXPECT_EQ(glue_exDeviceOperation(nullptr, 1, 1, &device), -50);
}

TEST(OrdoExSetters, VendorSettersMaskStatusesButNotTransportErrors) {
    // The number after the dash is the status the printer answers with. Status 5 is reported as 0
    // for the media type, while 11 comes back as 15850 for the detail media.
    Printer printer(
        "method 601 16423 - 5\n"
        "method 72001 16390 - 11\n"
        "method 601 16388 - 1\n"
        "method 601 16389 - 1\n"
        "method 601 16420 - 1\n");
    EXPECT_EQ(glue_ordoSetMediaType(printer.control, 3, 4), 0);
    EXPECT_EQ(printer.sentParams().back(), (Bytes{3, 0x99, 0x99, 4, 0}));
    // Only the low 16 bits of each value are sent, so 0x10001 arrives as 00 01.
    const uint32_t detail[] = {0x10001, 2, 3};
    EXPECT_EQ(glue_ordoSetWQPDetailMedia(printer.control, 3, detail), 15850);
    EXPECT_EQ(printer.sentParams().back(), (Bytes{3, 0, 1, 0, 2, 0, 3}));
    const uint32_t v8 = 0x0102, v13 = 0x0304;
    // Null pointers are left out. The first byte counts the values present, and each is sent as
    // its number and a u16: 8 with 0x0102, 13 with 0x0304.
    EXPECT_EQ(glue_ordoSetWQPHeadCalibrationInfo(printer.control, nullptr, nullptr, &v8, nullptr,
                                                 nullptr, &v13),
              0);
    EXPECT_EQ(printer.sentParams().back(), (Bytes{2, 8, 1, 2, 13, 3, 4}));
    const std::size_t before = printer.requests();
    // The element count travels in one byte, so 256 can't be expressed and is refused.
    std::vector<uint32_t> many(256, 1);
    EXPECT_EQ(glue_ordoSetWQPPrintAdjustment(printer.control, 256, many.data()), -50);
    EXPECT_EQ(glue_ordoSetWQPDetailMedia(printer.control, 256, many.data()), -50);
    // Kind 11 with no data succeeds without a request, unlike kind 12 in the next test; the
    // unchanged request count below covers this and the two refusals.
    EXPECT_EQ(glue_ordoSetPreInfo(printer.control, 11, nullptr), 0);
    EXPECT_EQ(printer.requests(), before);
    // A time-out is resent until the exchange gives up; a failed write comes back at once.
    printer.failNext(4101);
    EXPECT_EQ(glue_ordoSetFixCustomMedia(printer.control, 7), 4101);
    EXPECT_EQ(glue_ordoSetMediaType(nullptr, 3, 4), -50);
}

TEST(OrdoExSetters, PreInfoAndStringAttributeBlocks) {
    Printer printer("object 601 class 1\nmethod 72001 16394 - 1\n");
    // The fields hold rising byte values from 1 to 0x17, so a swapped, missing or padded field
    // breaks the sequence in the expected block.
    const ordoPreInfo info{0x01020304, 5,    6,    7,      0x0809, 0x0A0B0C0D,
                           0x0E0F1011, 0x12, 0x13, 0x1415, 0x16,   0x17};
    ASSERT_EQ(glue_ordoSetPreInfo(printer.control, 12, &info), 0);
    Bytes expected = {1,    2,    3,    4,    5,    6,    7,    8,    9,    0x0A, 0x0B, 0x0C,
                      0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    // The block has a fixed size of 55: 23 bytes of fields and 32 zeros.
    expected.resize(55, 0);
    EXPECT_EQ(printer.sentParams(), (std::vector<Bytes>{expected}));

    const uint8_t text[] = {3, 'a', 'b', 'c'};
    const uint32_t qualifier = 0x01020304;
    EXPECT_EQ(glue_ordoSetStringAttribute(printer.control, 601, 2, 106, text, &qualifier), 0);
    const auto &attrs = printer.engine.state().objects[601].attributes;
    ASSERT_TRUE(attrs.count(2));
    // The stored value is the u16 106 followed by the counted text. The qualifier passed along
    // isn't part of it.
    EXPECT_EQ(attrs.at(2), (Bytes{0, 106, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(glue_ordoSetStringAttribute(printer.control, 601, 2, 106, nullptr, nullptr), -50);
}

TEST(OrdoExSetters, SetDateTimeSetsThePrintersClock) {
    Printer printer("");
    // The last argument holds seconds and milliseconds together: 30500 is read back as 30 and 500.
    ASSERT_EQ(glue_ordoSetDateTime(printer.control, 2025, 6, 30, 1, 1, 13, 45, 30500), 0);
    int32_t y, mo, d, h, mi, s, ms;
    ASSERT_EQ(glue_ordoGetDateTime(printer.control, &y, &mo, &d, nullptr, &h, &mi, &s, &ms), 0);
    EXPECT_EQ((std::vector<int32_t>{y, mo, d, h, mi, s, ms}),
              (std::vector<int32_t>{2025, 6, 30, 13, 45, 30, 500}));
    const Bytes &clock = printer.engine.state().clock;
    // Fatal on a mismatch, because the checks after it index up to byte 9.
    ASSERT_EQ(clock.size(), 10u);
    EXPECT_EQ(clock[2] & 0x7, 1);  // the weekday
    EXPECT_EQ(clock[8], 99);
    EXPECT_EQ(clock[9], 1);
}

}  // namespace
}  // namespace zv::ordo::test

namespace zv::ordo::test {
namespace {

TEST(OrdoExSimulatedPrinter, DataItemsRoundTripAndOperationsAreRecorded) {
    Printer printer("");
    // A reference into the live engine, so it sets up the answers and later shows what the printer
    // recorded from the calls.
    auto &x = printer.engine.state().extended;
    // Bit 3 alone is set, which lets the 102 entry through and drops 101 in the status query at
    // the end.
    x.status_words[2] = 0x08;
    x.status_entries = {{102, 1, 2, 3, 4, 5, 6}, {101, 0, 0, 0, 0, 0, 0}};
    x.job_entries[77] = {0, 32, 0, 0, 0, 9};
    // Pads the entry to its full 34 bytes: the u16 32 and eight words, the first of which is 9.
    x.job_entries[77].resize(34, 0);

    // SetData: {u16 length, kind 9, u16, items {u32 id, u16 length, value}}.
    const uint8_t set[] = {0, 19, 9, 0, 2, 0, 0, 0, 5, 0, 2, 0xAB, 0xCD, 0, 0, 0, 6, 0, 1, 0x42};
    ordoExSetDataReply stored{};
    ASSERT_EQ(glue_exSetData(printer.control, set, sizeof set, &stored), 0);
    ASSERT_EQ(stored.count, 2);
    EXPECT_EQ(stored.values[0], 5u);
    std::free(stored.values);

    const uint8_t header[] = {6, 2};
    // Asked for in the reverse of the stored order; the reply follows the request and gives item 6
    // before item 5.
    const uint32_t ids[] = {6, 5};
    uint8_t *reply = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(glue_exGetData(printer.control, header, ids, &reply, &length), 0);
    EXPECT_EQ(Bytes(reply, reply + length),
              (Bytes{0, 1, 6, 0, 0, 2, 0, 0, 0, 6, 0, 1, 0x42, 0, 0, 0, 5, 0, 2, 0xAB, 0xCD}));
    std::free(reply);

    ordoExDeviceOperationReply device{};
    // The low byte is the kind and the high byte the code, so 11 + 256 * 3 is recorded as kind 11,
    // code 3.
    ASSERT_EQ(glue_exDeviceOperation(printer.control, 11 + 256 * 3, 1234, &device), 0);
    ordoExJobOperationReply job{};
    ASSERT_EQ(glue_exJobOperation(printer.control, 5 + 256 * 2, 77, &job), 0);
    ASSERT_EQ(x.operations.size(), 2u);
    EXPECT_EQ(
        (std::vector<uint32_t>{x.operations[0].kind, x.operations[0].code, x.operations[0].value,
                               x.operations[1].kind, x.operations[1].code, x.operations[1].value}),
        (std::vector<uint32_t>{11, 3, 1234, 5, 2, 77}));

    ordoExList list{};
    // The printer derives this list from its job entries, so the 77 added above is the only id.
    ASSERT_EQ(glue_exGetJobIdList(printer.control, 3, &list), 0);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.values[0], 77u);
    glue_exFreeList(&list);
    const uint8_t infoHeader[] = {4, 1};
    // A single id passed by address serves as an array of one, which matches the 1 in the header.
    const uint32_t job77 = 77;
    ordoExJobInfo info{};
    ASSERT_EQ(glue_exGetJobInfo(printer.control, infoHeader, &job77, &info), 0);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.entries[0].detail->words[0], 9u);
    glue_exFreeJobInfo(&info);

    ordoExStatus status{};
    ASSERT_EQ(glue_exGetStatus(printer.control, 1, &status), 0);
    ASSERT_EQ(status.jobEntryCount, 1);
    EXPECT_EQ(status.jobEntries[1], 1u);
    glue_exFreeStatus(&status);
}

}  // namespace
}  // namespace zv::ordo::test
