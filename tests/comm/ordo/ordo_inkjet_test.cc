// The ink-jet maintenance methods against canned replies of the simulated printer: what each
// function makes of a reply, of a refusal and of a reply shorter than it claims.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_inkjet.h"
#include "tests/comm/ordo/ex_printer.h"

namespace zv::ordo::test {
namespace {

using Outputs = std::vector<int64_t>;

// The u32 entries of a handle.
Outputs words(McdHandle h) {
    // The loop runs only while four whole bytes are left, so ten bytes give two entries and an
    // empty handle gives none.
    int32_t size = 0;
    Mcd_Mem_GetHandleSize(h, &size);
    Outputs out;
    for (int32_t i = 0; i + 4 <= size; i += 4) {
        // Copied out bytewise, so the handle's data needs no particular alignment.
        uint32_t w;
        std::memcpy(&w, static_cast<uint8_t *>(h->data) + i, 4);
        out.push_back(w);
    }
    return out;
}

// Owns one handle for the length of a call. A return value is built before the destructor runs, so
// the lambdas can still read the handle in their return statements.
struct Handle {
    McdHandle h = Mcd_Mem_NewHandleClear(4);
    ~Handle() { Mcd_Mem_DisposeHandle(h); }
};

// Builds reply text whose count byte says 255 while only present * width bytes follow. The bytes
// run 1 to 200 and then start again, so n255(1, 13) is 255 followed by 1, 2, up to 13, and a value
// read from the wrong place shows.
std::string n255(int present, int width) {
    std::string s = "u8:255";
    for (int i = 0; i < present * width; ++i) s += " u8:" + std::to_string(i % 200 + 1);
    return s;
}

// One case: the printer state to start from, the call to make on it and the numbers it must give.
struct Row {
    const char *name;
    std::string state;
    // The result first, then the outputs as the test reads them.
    std::function<Outputs(ordoGlueRec *)> call;
    // Signed 64-bit entries hold both a negative result and a full u32 output, so one vector
    // comparison covers the whole row.
    Outputs expected;
};

// Outputs are mostly preset to values the reply does not contain (9, 77, 99), so an output that
// the method left alone can be told from one it wrote.
TEST(OrdoInkjet, EachMethodsOutputsFromItsReply) {
    const Row rows[] = {
        {"QuickFormat refused",
         "method 601 16399 - 5",
         [](ordoGlueRec *g) {
             uint8_t r = 9;
             // Entries of a braced list are evaluated left to right, so the call has finished
             // before r is read. The same list written as function arguments would have no such
             // order.
             return Outputs{glue_ordoWQPQuickFormat(g, 1, &r), r};
         },
         {0, 2}},
        {"QuickFormat answered",
         "method 601 16399 hex:01 1 u8:7",
         [](ordoGlueRec *g) {
             uint8_t r = 9;
             // The reply's single byte is passed on as it is.
             return Outputs{glue_ordoWQPQuickFormat(g, 1, &r), r};
         },
         {0, 7}},
        {"QuickFormat empty answer",
         "method 601 16399 hex:01 1",
         [](ordoGlueRec *g) {
             uint8_t r = 9;
             // An answer without its byte is treated like the refusal above: result 0 and the
             // value 2.
             return Outputs{glue_ordoWQPQuickFormat(g, 1, &r), r};
         },
         {0, 2}},
        {"NormalFormat progress refused",
         "method 601 16398 - 7",
         [](ordoGlueRec *g) {
             uint8_t r = 9;
             return Outputs{glue_ordoWQPGetNormalFormatProgress(g, &r), r};
         },
         {0, 200}},
        {"CheckDisk refused",
         "method 601 16396 - 7",
         [](ordoGlueRec *g) {
             uint8_t r = 9;
             // The 0 is written by the method, since r went in as 9.
             return Outputs{glue_ordoWQPCheckDisk(g, &r), r};
         },
         {0, 0}},
        {"DetailMedia without room",
         "method 72001 16390 - 1 u8:3 u16:1 u16:2 u16:3",
         [](ordoGlueRec *g) {
             // count goes in as the room in values and comes back as the number the reply has.
             // With room for two and three in the reply, it becomes 3 and no value is copied, so a
             // caller can enlarge its array and ask again.
             uint32_t count = 2, values[3] = {9, 9, 9};
             return Outputs{glue_ordoGetWQPDetailMedia(g, &count, values), count, values[0],
                            values[1]};
         },
         {0, 3, 9, 9}},
        {"DetailMedia with room",
         "method 72001 16390 - 1 u8:3 u16:1 u16:2 u16:3",
         [](ordoGlueRec *g) {
             // With room for all three, each u16 of the reply is widened into its own u32 entry.
             uint32_t count = 3, values[3] = {9, 9, 9};
             return Outputs{glue_ordoGetWQPDetailMedia(g, &count, values), count, values[0],
                            values[2]};
         },
         {0, 3, 1, 3}},
        {"DetailMedia refused",
         "method 72001 16390 - 11",
         [](ordoGlueRec *g) {
             // On a refusal the result stays 0, so only the count of 0 tells the caller that there
             // is nothing to read.
             uint32_t count = 3, values[3] = {9, 9, 9};
             return Outputs{glue_ordoGetWQPDetailMedia(g, &count, values), count};
         },
         {0, 0}},
        {"PrintAdjustment claims more than it holds",
         "method 601 16389 - 1 u8:200 u16:4",
         [](ordoGlueRec *g) {
             // The count byte says 200 but one u16 follows it. The count handed back is that of
             // the values present, 1.
             uint32_t count = 255, values[255] = {};
             return Outputs{glue_ordoGetWQPPrintAdjustment(g, &count, values), count, values[0]};
         },
         {0, 1, 4}},
        {"ink tanks",
         "method 601 16402 - 1 u8:4 u8:1 u16:10 u8:2 u16:20 u8:3 u16:30 u8:4 u16:40",
         [](ordoGlueRec *g) {
             // Each record is a u8 and a u16, and both are stored as u32 entries. Four records
             // therefore make eight entries, and count is the number of entries, not of records.
             Handle tanks;
             uint32_t count = 0;
             Outputs out{glue_ordoGetInktankMaxAmount(g, tanks.h, &count), count};
             for (const int64_t w : words(tanks.h)) out.push_back(w);
             return out;
         },
         {0, 8, 1, 10, 2, 20, 3, 30, 4, 40}},
        {"TestPrint2 status",
         "method 601 16419 hex:8E 1 hex:000005",
         [](ordoGlueRec *g) {
             // The body is three bytes with the lowest last: 00 00 05 gives 5.
             uint32_t s = 77;
             return Outputs{glue_ordoGetWQPTestPrint2Status(g, &s), s};
         },
         {0, 5}},
        {"TestPrint2 status short",
         "method 601 16419 hex:8E 1 hex:0000",
         [](ordoGlueRec *g) {
             // Two bytes are too few. Unlike the format methods above, this one reports the short
             // reply with result 2 and leaves s at 77.
             uint32_t s = 77;
             return Outputs{glue_ordoGetWQPTestPrint2Status(g, &s), s};
         },
         {2, 77}},
        {"ChangeMode",
         "method 601 16418 hex:010203 1 hex:0000000405060708",
         [](ordoGlueRec *g) {
             // The first four bytes of the reply reach no output. After them come one byte each
             // for a and b, two for c with the high byte first, and one for d.
             uint8_t a = 0, b = 0, d = 0;
             uint16_t c = 0;
             return Outputs{glue_ordoGetWQPChangeMode(g, 2, 3, &a, &b, &c, &d), a, b, c, d};
         },
         {0, 4, 5, 0x0607, 8}},
        {"head calibration codes and flags",
         "method 601 16386 - 1 u8:4 u8:8 u16:300 u8:22 u16:7 u8:5 u16:9 u8:1 u16:2",
         [](ordoGlueRec *g) {
             // The reply holds pairs of a code and a value, in no order of code: 8 goes to c[2],
             // 22 to c[9] and 1 to c[0]. The flags come back with bits 0, 2 and 16 set.
             uint32_t c[10], flags = 1;
             // The preset shows that c[1], which gets no value from this reply, is set to 0 and
             // not merely skipped.
             std::fill(std::begin(c), std::end(c), 99);
             const int32_t rc = glue_ordoGetHeadCalibration(
                 g, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9], &flags);
             return Outputs{rc, c[0], c[1], c[2], c[9], flags};
         },
         {0, 2, 0, 300, 7, 0x10005}},
        {"loaded media records",
         "method 601 16424 - 1 u8:2 hex:0102000300 hex:0405060700",
         [](ordoGlueRec *g) {
             // Each record is five bytes: one for a, one for b, two for c with the high byte
             // first, and a last one that reaches no handle. So 04 05 06 07 00 gives 4, 5 and
             // 0x0607.
             Handle a, b, c;
             uint32_t count = 0;
             Outputs out{glue_ordoGetWQPLoadedMediaInfo2(g, a.h, b.h, c.h, &count), count};
             // The handles are read one after the other, so the expected numbers are grouped by
             // field and not by record.
             for (McdHandle h : {a.h, b.h, c.h})
                 for (const int64_t w : words(h)) out.push_back(w);
             return out;
         },
         {0, 2, 1, 4, 2, 5, 3, 0x0607}},
        {"ink counters claim 255 records in 512 bytes",
         "method 601 16411 - 1 " + n255(2, 6),
         [](ordoGlueRec *g) {
             Handle h;
             // The record carries the caller's handle into the method, which puts its entries
             // there and the number of them in count.
             ordoWQPAccumulated record{0, h.h};
             int32_t size = 0;
             const int32_t rc = glue_ordoGetWQPInkAccumulatedInfo(g, &record);
             // Twelve bytes hold two records of six. The handle's size must match those two, not
             // the claimed 255.
             Mcd_Mem_GetHandleSize(h.h, &size);
             return Outputs{rc, record.count, size};
         },
         {0, 2, 2 * int64_t(sizeof(ordoWQPInkAccumulation))}},
        {"medium counters claim 255 records",
         "method 601 16409 - 1 " + n255(1, 13),
         [](ordoGlueRec *g) {
             // One record of 13 bytes numbered 1 to 13: a is made of the first two, 0x0102, and f
             // is the last, 13.
             Handle h;
             ordoWQPAccumulated record{0, h.h};
             const int32_t rc = glue_ordoGetWQPMediumAccumulatedInfo(g, &record);
             // Taken after the call, because filling the handle may move its data.
             const auto *e = static_cast<const ordoWQPMediumAccumulation *>(h.h->data);
             return Outputs{rc, record.count, e->a, e->f};
         },
         {0, 1, 0x0102, 13}},
        {"custom media claims 255 records",
         "method 601 16421 - 1 u16:0 " + n255(1, 3),
         [](ordoGlueRec *g) {
             // Here the count byte comes after a u16, and the three bytes behind it make one
             // record.
             Handle a, b, c;
             uint32_t count = 0;
             return Outputs{glue_ordoGetWQPCustomMediaInfo(g, 1, a.h, b.h, c.h, &count), count};
         },
         {0, 1}},
        {"target character claims 65535 values",
         "method 601 16406 - 1 u16:65535 u16:5",
         [](ordoGlueRec *g) {
             // The count in this reply is a u16, at its largest value, yet a single value follows.
             Handle h;
             uint16_t count = 0;
             return Outputs{glue_ordoGetWQPTargetCharacter(g, 1, 2, h.h, &count), count};
         },
         {0, 1}},
    };
    // Each row gets a printer of its own, so nothing carries over from one row to the next.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Printer printer(row.state + "\n");
        EXPECT_EQ(row.call(printer.control), row.expected);
    }
}

// Makes three calls and then compares the parameter bytes the printer received, which shows the
// layout and byte order of each block.
TEST(OrdoInkjet, ParameterBlocksAsThePrinterDecodesThem) {
    Printer printer(
        "method 601 16441 - 1 hex:000102030405060708090A0B\n"
        "method 601 16439 - 1 hex:0001020300\n"
        "method 601 16440 - 1 hex:0001020304\n");
    // These are inputs and outputs at once: their values go into the block and the reply then
    // replaces them.
    uint8_t a = 1, d = 4, e = 5;
    uint32_t b = 0x02020202, c = 0x03030303;
    ASSERT_EQ(glue_ordoColorCheckSchedule(printer.control, 9, &a, &b, &c, &d, &e), 0);
    // The reply's leading 00 is skipped. After it come one byte, two four-byte numbers with the
    // high byte first, and two single bytes.
    EXPECT_EQ((Outputs{a, b, c, d, e}), (Outputs{1, 0x02030405, 0x06070809, 0x0A, 0x0B}));
    uint8_t name[41] = {};
    ordoWQPCalibrationInfo2 info{};
    ASSERT_EQ(glue_ordoGetWQPCalibrationInfo2(printer.control, 7, 0x1234, 3, name, &info), 0);
    uint8_t ta = 1, tc = 0;
    uint16_t tb = 0x0A0B;
    ASSERT_EQ(glue_ordoColorCheckThreshold(printer.control, 2, &ta, &tb, &tc), 0);
    const auto sent = printer.sentParams();
    ASSERT_EQ(sent.size(), 3u);
    // The first argument leads, the five values follow in order, and a closing zero byte makes it
    // 13 bytes.
    EXPECT_EQ(sent[0], (Bytes{9, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 5, 0}));
    // The block has the full length of 84 bytes, zero where nothing is passed. Byte 4 is 1
    // although no argument says so, and 0x1234 stands behind it with the high byte first.
    Bytes calibration(84, 0);
    calibration[0] = 7;
    calibration[4] = 1;
    calibration[5] = 0x12;
    calibration[6] = 0x34;
    calibration[7] = 3;
    EXPECT_EQ(sent[1], calibration);
    // Both last bytes are zero: the first is tc, the second closes the block.
    EXPECT_EQ(sent[2], (Bytes{2, 1, 0x0A, 0x0B, 0, 0}));
}

TEST(OrdoInkjet, CalibrationInfo2FillsTheRestOnlyWhenValid) {
    ordoWQPCalibrationInfo2 info;
    // The pattern marks what the parser leaves alone.
    std::memset(&info, 0xEE, sizeof info);
    uint8_t name[41];
    std::memset(name, 0xEE, sizeof name);
    // Byte 4 is the valid mark. When it is 0, five bytes are enough: v1 comes from bytes 1 and 2,
    // v2 from byte 3, and everything behind them keeps its pattern.
    const Bytes invalid = {0, 0x01, 0x02, 0x03, 0};
    ASSERT_TRUE(parse_calibration_info2(invalid, name, info));
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.v1, 0x0102);
    EXPECT_EQ(info.v2, 3);
    EXPECT_EQ(info.v3, 0xEEEE);
    EXPECT_EQ(name[0], 0xEE);

    Bytes valid(84, 0);
    valid[4] = 1;
    valid[8] = 0x11;
    // Forty letters fill bytes 10 to 49. In name they follow a length byte, which is why that
    // array has 41 bytes.
    for (int i = 10; i < 50; ++i) valid[i] = uint8_t('a' + i % 26);
    valid[63] = 0x63;
    valid[76] = 0x76;
    valid[78] = 0x78;
    valid[80] = 0x80;
    valid[82] = 0x82;
    ASSERT_TRUE(parse_calibration_info2(valid, name, info));
    EXPECT_EQ(info.v3, 0x1100);
    EXPECT_EQ(name[0], 40);
    EXPECT_EQ(name[1], valid[10]);
    EXPECT_EQ(info.v7[3], 0x63);
    // Fields are not numbered in reply order: v11 is read at byte 76, v13 at 78, v12 at 80 and v15
    // at 82.
    EXPECT_EQ(info.v11, 0x7600);
    EXPECT_EQ(info.v12, 0x80);
    EXPECT_EQ(info.v13, 0x7800);
    EXPECT_EQ(info.v15, 0x82);
    // A valid reply cut before its last field leaves everything as it was.
    ordoWQPCalibrationInfo2 before = info;
    // Cutting at 82 removes only the bytes from v15 on. The changed byte 1 would alter v1 if the
    // parser stored fields before it had checked the length.
    valid.resize(82);
    valid[1] = 0x55;
    EXPECT_FALSE(parse_calibration_info2(valid, name, info));
    EXPECT_EQ(std::memcmp(&before, &info, sizeof info), 0);
}

TEST(OrdoInkjet, MediumMismatchReadsOnlyWhatIsAsked) {
    Printer printer(
        "attr 500 283 hex:000000 u8:2 u32:1 u32:2\n"
        "attr 900 2214 u8:1 u16:2214\n"
        "attr 900 2410 u16:2410\n"
        "attr 900 2029 u8:1 u8:0 u16:2 u32:3 u32:4\n"
        "attr 500 2027 u16:2 u32:10 u32:11\n");
    Handle values;
    ordoWQPMediumMismatch m{};
    // The caller supplies the handle for the list of attribute 283 and keeps owning it.
    m.values283 = values.h;
    // The mask picks the attributes. 0x81 brings 2214 and 2410, and the fields of 283 and 2029
    // stay at the zeros they started with.
    ASSERT_EQ(glue_ordoGetWQPJobMediumMismatch(printer.control, 500, 900, &m, 0x81), 0);
    EXPECT_EQ(m.kind2214, 1);
    EXPECT_EQ(m.value2214, 2214);
    EXPECT_EQ(m.value2410, 2410);
    EXPECT_EQ(m.count283, 0);
    EXPECT_EQ(m.c2029, 0u);
    // 0x44 brings the other two. The values of 283 land in the caller's handle and their number in
    // count283.
    ASSERT_EQ(glue_ordoGetWQPJobMediumMismatch(printer.control, 500, 900, &m, 0x44), 0);
    EXPECT_EQ(m.count283, 2);
    EXPECT_EQ(words(values.h), (Outputs{1, 2}));
    EXPECT_EQ(m.d2029, 4u);
    EXPECT_EQ(glue_ordoGetWQPJobMediumMismatch(printer.control, 500, 900, nullptr, 0x81), -50);

    Handle documents;
    uint32_t count = 0;
    // The list is attribute 2027 of the job: a u16 count and then that many u32 handles.
    ASSERT_EQ(glue_ordoGetWQPDocumentList(printer.control, 500, documents.h, &count), 0);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(words(documents.h), (Outputs{10, 11}));
}

TEST(OrdoInkjet, RecordsAreCutToWhatArrived) {
    const Bytes reply = {255, 1, 2, 3, 4, 5, 6, 7};
    // The arguments are the offset of the count, its width and the width of a record. Behind the
    // one-byte count lie seven bytes, which hold two whole records of three, and the odd byte is
    // dropped.
    EXPECT_EQ(reply_records(reply, 0, 1, 3).size(), 2u);
    // A two-byte count leaves six bytes, so six records of one.
    EXPECT_EQ(reply_records(reply, 0, 2, 1).size(), 6u);
    // An offset at the end of the reply leaves no count to read, and the answer is empty just as
    // for an empty reply.
    EXPECT_TRUE(reply_records(reply, 8, 1, 1).empty());
    EXPECT_TRUE(reply_records({}, 0, 1, 1).empty());
}

}  // namespace
}  // namespace zv::ordo::test
