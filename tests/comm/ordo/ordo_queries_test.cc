// Support and device queries against the simulated printer: the lists it holds, what the client
// record keeps of them, and the decoded identity, state, marker and clock values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/ordo/ordo_device_queries.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_support.h"
#include "tests/comm/ordo/hook_double.h"
#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/state.h"

namespace zv::ordo::test {
namespace {

// A simulated printer together with an open control record. The member order matters: sim is built
// on engine, so engine has to be constructed first and destroyed last. The destructor's body
// closes the record while both are still alive.
struct Printer {
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;

    explicit Printer(const std::string &state) : engine(makeEngine(state)), sim(engine) {
        // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used
        // in a constructor.
        EXPECT_EQ(glue_ordoOpen("usb://sim", sim.transport(), ORDO_BIND_CONTROL, &control, nullptr),
                  0);
        // Forgets the traffic of the open itself, so that requests() counts only what a test
        // causes afterwards.
        sim.hook().calls.clear();
    }
    ~Printer() { EXPECT_EQ(glue_ordoClose(&control, 0), 0); }
    static zvsim::Engine makeEngine(const std::string &text) {
        std::string error;
        auto state = zvsim::parse_state(text, error);
        EXPECT_TRUE(state) << error;
        // A text that does not parse fails the test, yet an engine with a default state is still
        // returned because the constructor needs one.
        return zvsim::Engine(state ? std::move(*state) : zvsim::State{});
    }
    std::size_t requests() { return sim.hook().on("write").size(); }
};

// A supported-identifier list value in state-file tokens.
std::string supportList(uint32_t object, uint16_t attribute,
                        const std::vector<std::pair<uint16_t, uint8_t>> &entries) {
    // The value is a 16-bit count followed by one identifier and flag byte per entry. For object
    // 501, attribute 80 and the single entry {154, 1} the line reads "attr 501 80 u16:1 u16:154
    // u8:1".
    std::string line = "attr " + std::to_string(object) + " " + std::to_string(attribute) +
                       " u16:" + std::to_string(entries.size());
    for (const auto &[id, flag] : entries) {
        line += " u16:" + std::to_string(id) + " u8:" + std::to_string(flag);
    }
    return line + "\n";
}

using Query = int32_t (*)(ordoGlueRec *, uint32_t);

// One support query: the object and attribute that hold its list, and the mask bit each identifier
// stands for. Several identifiers may share a bit, as 341, 342 and 343 do with 0x100.
struct SupportRow {
    const char *name;
    Query query;
    uint32_t object;
    uint16_t attribute;
    std::vector<std::pair<uint16_t, uint32_t>> bits;
};

TEST(OrdoSupport, EveryIdentifierSetsItsBitAndOnlyWithFlagOne) {
    const SupportRow rows[] = {
        {"JobAttribute",
         glue_ordoSupportJobAttribute,
         501,
         63,
         {{2018, 0x2}, {2027, 0x4}, {2007, 0x40}, {12, 0x80}, {7, 0x100}, {277, 0x200}}},
        {"BinderAttribute",
         glue_ordoSupportBinderAttribute,
         501,
         64,
         {{2007, 0x1},
          {2009, 0x2},
          {2008, 0x40},
          {2227, 0x80},
          {2027, 0x100},
          {2301, 0x200},
          {2194, 0x400},
          {275, 0x800},
          {2337, 0x1000}}},
        {"ExecJobOperation",
         glue_ordoSupportExecJobOperation,
         501,
         212,
         {{11, 0x1}, {32, 0x2}, {33, 0x4}, {34, 0x8}, {35, 0x10}, {68, 0x20}, {3, 0x80}}},
        {"PrinterAttribute",
         glue_ordoSupportPrinterAttribute,
         601,
         111,
         {{2150, 0x1},
          {2152, 0x2},
          {2216, 0x4},
          {2153, 0x8},
          {2154, 0x10},
          {2321, 0x20},
          {2356, 0x40},
          {2396, 0x80},
          {341, 0x100},
          {342, 0x100},
          {343, 0x100},
          {2425, 0x200},
          {350, 0x400},
          {351, 0x400},
          {352, 0x400}}},
        {"SuperVisorAttribute",
         glue_ordoSupportSuperVisorAttribute,
         101,
         1003,
         {{1082, 0x1}, {1098, 0x2}, {1050, 0x4}}},
        {"FileBoxAttribute", glue_ordoSupportFileBoxAttribute, 2002, 169, {{10911, 0x1}}},
        {"PrinterEvent", glue_ordoSupportPrinterEvent, 601, 80, {{153, 0x1}}},
        {"JobEvent",
         glue_ordoSupportJobEvent,
         501,
         80,
         {{155, 0x1}, {58, 0x2}, {24, 0x4}, {18, 0x8}, {154, 0x10}}},
        {"DocumentAttribute", glue_ordoSupportDocumentAttribute, 501, 65, {{2313, 0x1}}},
        {"JobServiceAttribute",
         glue_ordoSupportJobServiceAttribute,
         501,
         135,
         {{116, 0x1}, {89, 0x2}, {359, 0x4}}},
        {"FaxJobServiceAttribute",
         glue_ordoSupportFaxJobServiceAttribute,
         503,
         135,
         {{4140, 0x1}, {359, 0x2}, {363, 0x4}}},
        {"LookUpTableAttribute",
         glue_ordoSupportLookUpTableAttribute,
         2021,
         169,
         {{11918, 0x1}, {179, 0x2}, {178, 0x4}}},
    };
    for (const SupportRow &row : rows) {
        for (const auto &[id, bit] : row.bits) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(id));
            // The identifier flagged 1, every other identifier of the table flagged 0 or 2.
            std::vector<std::pair<uint16_t, uint8_t>> entries{{id, 1}};
            uint8_t flag = 0;
            // Identifiers that share the tested bit are left out, so the bit can come from id
            // alone. The flag alternates even past a skipped entry: for 1082 in the supervisor row
            // the list becomes 1082 flag 1, 1098 flag 2, 1050 flag 0.
            for (const auto &[other, otherBit] : row.bits) {
                if (otherBit != bit) entries.push_back({other, flag});
                flag = flag == 0 ? 2 : 0;
            }
            // A new printer for each identifier, because a record keeps the list it has read and
            // would answer from the previous one.
            Printer printer(supportList(row.object, row.attribute, entries));
            EXPECT_EQ(row.query(printer.control, bit), 1);
            for (const auto &[other, otherBit] : row.bits) {
                EXPECT_EQ(row.query(printer.control, otherBit), otherBit == bit ? 1 : 0) << other;
            }
            // An empty mask asks for nothing and is answered with 1.
            EXPECT_EQ(row.query(printer.control, 0), 1);
            // Read once: every answer above came from one request.
            EXPECT_EQ(printer.requests(), 1u);
            // Without a record the answer is 0, not an error code: these queries return a yes or
            // no.
            EXPECT_EQ(row.query(nullptr, bit), 0);
        }
    }
}

TEST(OrdoSupport, JobEventsPreferTheNewerFormAndSupervisorEventsMapNothing) {
    {
        // 155 maps to 0x1 and 154 to 0x10. With both flagged 1 only 0x1 is set; 154 counts only
        // when 155 is not supported, as the next block shows.
        Printer printer(supportList(501, 80, {{154, 1}, {155, 1}}));
        EXPECT_EQ(glue_ordoSupportJobEvent(printer.control, 0x1), 1);
        EXPECT_EQ(glue_ordoSupportJobEvent(printer.control, 0x10), 0);
    }
    {
        Printer printer(supportList(501, 80, {{154, 1}}));
        EXPECT_EQ(glue_ordoSupportJobEvent(printer.control, 0x10), 1);
    }
    // 153 sets a bit in the printer's event list, but the same identifier in the supervisor's list
    // sets none. Only the empty mask is answered with 1.
    Printer printer(supportList(101, 80, {{1, 1}, {153, 1}}));
    EXPECT_EQ(glue_ordoSupportSuperVisorEvent(printer.control, 0), 1);
    EXPECT_EQ(glue_ordoSupportSuperVisorEvent(printer.control, 0x1), 0);
    EXPECT_EQ(glue_ordoSupportSuperVisorEvent(printer.control, 0xFFFFFFFF), 0);
    // Its own flag: the document attributes are still read afterwards.
    const std::size_t before = printer.requests();
    // The state holds no document list, so the answer is 0. What counts is the extra request:
    // having read the supervisor events must not mark this list as read.
    EXPECT_EQ(glue_ordoSupportDocumentAttribute(printer.control, 0x1), 0);
    EXPECT_GT(printer.requests(), before);
}

TEST(OrdoSupport, AFailedFirstReadIsNotRetried) {
    // No list at all: every way of the read fails.
    Printer printer("");
    // The first query may send more than one request before it gives up, so the test notes the
    // total instead of expecting a fixed number.
    EXPECT_EQ(glue_ordoSupportPrinterAttribute(printer.control, 0x100), 0);
    const std::size_t asked = printer.requests();
    EXPECT_GT(asked, 0u);
    EXPECT_EQ(glue_ordoSupportPrinterAttribute(printer.control, 0x100), 0);
    // The empty mask is still answered with 1 after a failed read, so a 1 for mask 0 does not show
    // that a list was obtained.
    EXPECT_EQ(glue_ordoSupportPrinterAttribute(printer.control, 0), 1);
    EXPECT_EQ(printer.requests(), asked);
}

TEST(OrdoSupport, ListsAndPrintModes) {
    Printer printer(supportList(501, 63, {{7, 1}, {9, 0}, {2018, 1}}) + supportList(501, 116, {}) +
                    "attr 501 209 u8:5 u8:2 u8:1 u8:3 u8:1 u8:4 u8:0 u8:7 u8:1 u8:9 u8:1\n");
    // Four bytes hold one identifier, but two come back, so the call has to enlarge the handle.
    // Read handle->data only after the call, as resizing may move the block.
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    uint32_t count = 99;
    ASSERT_EQ(glue_ordoSupportJobAttributeList(printer.control, handle, &count), 0);
    // 9 is flagged 0 and is dropped; 7 and 2018 stay in list order, widened to 32 bits.
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(static_cast<uint32_t *>(handle->data)[0], 7u);
    EXPECT_EQ(static_cast<uint32_t *>(handle->data)[1], 2018u);
    ASSERT_EQ(glue_ordoSupportMethodList(printer.control, handle, &count), 0);
    // An empty list is a success with count 0, unlike a list that cannot be read.
    EXPECT_EQ(count, 0u);
    // 77 has bits 0x4 and 0x8 set; they would survive if the call merged its result into the old
    // value instead of replacing it.
    uint32_t modes = 77;
    ASSERT_EQ(glue_ordoSupport_PrintMode(printer.control, &modes), 0);
    // The value holds five pairs of mode and flag: 2, 3, 7 and 9 are flagged 1 and 4 is flagged 0.
    // Four supported modes give three bits, so the mask cannot be used to count modes.
    EXPECT_EQ(modes, 0x100u | 0x1u | 0x40u);
    EXPECT_EQ(glue_ordoSupport_PrintMode(printer.control, nullptr), -50);
    EXPECT_EQ(glue_ordoSupportJobAttributeList(nullptr, handle, &count), -50);
    Mcd_Mem_DisposeHandle(handle);
}

TEST(OrdoComponentState, TheMostRelevantCodeAndTheLevel) {
    // Each value holds two state bytes, a count, that many 32-bit codes, the current code and a
    // level byte. A current code found in the list wins, as 5 does over 7 in the second case.
    // Otherwise the largest listed code below the limit is taken, and 0 if none is below it, as in
    // the third.
    const struct {
        const char *value;
        uint32_t code;
        uint8_t notLevel3;
    } cases[] = {
        // 0x01060100, 7 and 5; the current code is none of them: the largest below the limit.
        {"u8:2 u8:3 u8:3 u32:0x01060100 u32:7 u32:5 u32:9 u8:3", 7, 0},
        {"u8:2 u8:3 u8:3 u32:0x01060100 u32:7 u32:5 u32:5 u8:3", 5, 0},
        {"u8:2 u8:3 u8:2 u32:0x01060100 u32:0x04FFFFFF u32:1 u8:2", 0, 1},
        // No codes: 0, and the level byte right after the current code.
        {"u8:2 u8:3 u8:0 u32:0x11 u8:3", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Printer printer(std::string("attr 601 282 ") + c.value + "\n");
        // notLevel3 starts at 9 and code at 99, values no case expects, so an output left
        // unwritten shows up.
        uint8_t state1 = 0, state2 = 0, notLevel3 = 9;
        uint32_t code = 99;
        ASSERT_EQ(glue_ordoGetComponentState2(printer.control, &state1, &state2, &notLevel3, &code),
                  0);
        EXPECT_EQ(state1, 2);
        EXPECT_EQ(state2, 3);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(notLevel3, c.notLevel3);
        // The open kept the same in the record.
        EXPECT_EQ(printer.control->componentInfo.code, c.code);
    }
    // A value that runs short: 2, defaults in the outputs.
    const char *shortValues[] = {"u8:2 u8:3 u8:2 u32:1 u32:2 u32:3", "u8:2",
                                 "u8:2 u8:3 u8:9 u32:1"};
    // The first value lacks only the level byte, the second ends after one state byte, and the
    // third announces nine codes but carries one.
    for (const char *value : shortValues) {
        SCOPED_TRACE(value);
        std::string error;
        auto state = zvsim::parse_state(std::string("attr 601 282 ") + value + "\n", error);
        // Printer cannot be used here: its constructor expects the open to succeed and its
        // destructor closes the record.
        zvsim::Engine engine(std::move(*state));
        SimHook sim(engine);
        ordoGlueRec *record = nullptr;
        // The open reads this attribute itself, so a truncated value makes it fail with 2 and
        // leaves no record. A printer without the attribute still opens, as
        // AFailedFirstReadIsNotRetried relies on.
        EXPECT_EQ(glue_ordoOpen("usb://sim", sim.transport(), ORDO_BIND_CONTROL, &record, nullptr),
                  2);
        EXPECT_EQ(record, nullptr);
    }
}

TEST(OrdoComponentState, StatusCodeList) {
    Printer printer("attr 601 282 u8:1 u8:0 u8:3 u32:4 u32:5 u32:6 u32:0 u8:3\n");
    McdHandle codes = Mcd_Mem_NewHandleClear(1);
    uint32_t count = 0;
    // Only the listed codes are returned, not the current code 0 that follows them. The handle
    // grows from 1 byte to 3 * 4 = 12.
    ASSERT_EQ(glue_ordoGetComponentStatus2CodeList(printer.control, codes, &count), 0);
    ASSERT_EQ(count, 3u);
    ASSERT_EQ(codes->size, 12);
    EXPECT_EQ(static_cast<uint32_t *>(codes->data)[2], 6u);
    Mcd_Mem_DisposeHandle(codes);
}

TEST(OrdoIdentity, ALongModelNameIsCutToItsAreaInTheRecord) {
    // 255 is the longest text that a one-byte length can describe.
    const std::string name(255, 'M');
    Printer printer("attr 101 1056 u16:106 str8:" + name + "\n");
    const uint8_t *model = printer.control->componentInfo.model;
    // The first byte is the length, and it is cut along with the text: 39, not 255. A reader that
    // trusts it therefore stays inside the area.
    EXPECT_EQ(model[0], 39);
    EXPECT_EQ(std::string(model + 1, model + 40), name.substr(0, 39));
    // The query gives the full name, so its buffer needs 256 bytes: the length and up to 255
    // characters.
    uint8_t whole[256] = {};
    ASSERT_EQ(glue_ordoGetComponentModel(printer.control, whole), 0);
    EXPECT_EQ(whole[0], 255);
    EXPECT_EQ(glue_ordoGetComponentModel(printer.control, nullptr), -50);
}

TEST(OrdoIdentity, FirmwareEntriesByType) {
    // A count, then per entry a type byte, a 16-bit value, a name with its length in front, and
    // three version numbers. The types are 7, 4 and 6 in that order, so neither lookup below can
    // succeed by taking the first entry.
    const std::string list =
        "attr 101 1050 u16:3 u8:7 u16:1 str8:boot u16:1 u16:2 u16:3 u8:4 u16:9 str8:main u16:4 "
        "u16:5 u16:6 u8:6 u16:2 str8:engine u16:7 u16:8 u16:9\n";
    Printer printer(list + supportList(101, 1003, {{1050, 1}}));
    uint32_t value = 0;
    uint8_t name[33] = {};
    uint16_t v1 = 0, v2 = 0, v3 = 0;
    uint8_t hasType7 = 0;
    // The main firmware is the entry of type 4: value 9, "main", versions 4, 5 and 6. The last
    // output only reports that an entry of type 7 is present as well.
    ASSERT_EQ(glue_ordoGetFirmMainVersion(printer.control, &value, name, &v1, &v2, &v3, &hasType7),
              0);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(std::string(name + 1, name + 1 + name[0]), "main");
    EXPECT_EQ(v3, 6);
    EXPECT_EQ(hasType7, 1);
    uint8_t found = 0;
    uint8_t longName[256] = {};
    // The selector is not the type on the wire: 2 finds the entry of type 6, "engine".
    ASSERT_EQ(glue_ordogetFirmwareInfo(printer.control, 2, &value, longName, &v1, &v2, &v3, &found),
              0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(std::string(longName + 1, longName + 1 + longName[0]), "engine");
    // No entry matches selector 16, yet the call returns 0 and sets value to 3. A caller must look
    // at found to tell a missing entry from a real one.
    ASSERT_EQ(
        glue_ordogetFirmwareInfo(printer.control, 16, &value, longName, &v1, &v2, &v3, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(value, 3u);
    // Selector 3 is refused as a bad argument, which differs from a valid selector without an
    // entry.
    EXPECT_EQ(glue_ordogetFirmwareInfo(printer.control, 3, &value, longName, &v1, &v2, &v3, &found),
              -50);
}

TEST(OrdoMarker, ColourPrintFromTheMarkerBytesAndColorantsByCode) {
    // The marker's last field is a length and its bytes: one byte reports no colour, four bytes
    // report colour.
    for (const auto &[bytes, flag] :
         {std::pair<std::string, uint8_t>{"u8:1 u8:7", 0}, {"u8:4 u32:0x01020304", 1}}) {
        Printer printer("attr 601 2132 u8:1 u16:106 str8:toner u8:2 " + bytes + "\n");
        uint8_t colour = 9;
        ASSERT_EQ(glue_ordoGetColorPrintEnable(printer.control, &colour), 0);
        EXPECT_EQ(colour, flag);
    }
    // Four entries of three bytes, beginning with a code and its value: 19 with 40, 1 with 11, 19
    // with 41, and 99 with 5. Code 19 occurs twice and therefore needs a list instead of a single
    // output.
    Printer printer(
        "attr 601 2157 u8:4 u8:19 u8:40 u8:0 u8:1 u8:11 u8:0 u8:19 u8:41 u8:0 u8:99 u8:5 u8:0\n");
    uint8_t c[10] = {};
    McdHandle list19 = Mcd_Mem_NewHandleClear(1);
    McdHandle pairs = Mcd_Mem_NewHandleClear(1);
    uint32_t count19 = 0, pairWords = 0, flags = 0;
    // Outputs the caller does not want may be null; the call still succeeds and fills the others.
    ASSERT_EQ(glue_ordoGetMarkerColorantInfo(printer.control, &c[0], &c[1], &c[2], &c[3], &c[4],
                                             &c[5], &c[6], &c[7], &c[8], &c[9], nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             list19, &count19, pairs, &pairWords, &flags),
              0);
    EXPECT_EQ(c[0], 11);
    // Both values of code 19 are kept in wire order, 40 and then 41, as 32-bit words: 2 * 4 = 8
    // bytes.
    EXPECT_EQ(count19, 2u);
    ASSERT_EQ(list19->size, 8);
    EXPECT_EQ(static_cast<uint32_t *>(list19->data)[1], 41u);
    // This counts words, not pairs: four entries of two words each. Word 6 is thus the code of the
    // fourth entry, 99, which is kept here although it has no output of its own.
    EXPECT_EQ(pairWords, 8u);
    EXPECT_EQ(static_cast<uint32_t *>(pairs->data)[6], 99u);
    // One bit for each of the three different codes; the repeated 19 adds nothing further.
    EXPECT_EQ(flags, 0x1000u | 0x1u | 0x80000000u);
    Mcd_Mem_DisposeHandle(list19);
    Mcd_Mem_DisposeHandle(pairs);
}

TEST(OrdoClockAndRegistration, WeekdayNamesMillisecondsAndSignedValues) {
    Printer printer(
        "attr 601 2405 u32:7 u16:1 u16:0xFFFF u16:3 u16:4 u16:5 u16:6 u16:7 u16:8 u16:9 u16:10 "
        "u16:11 u16:0x8000\n");
    int32_t head = 0, g[12] = {};
    ASSERT_EQ(glue_ordoGetDigregData(printer.control, &head, &g[0], &g[1], &g[2], &g[3], &g[4],
                                     &g[5], &g[6], &g[7], &g[8], &g[9], &g[10], &g[11]),
              0);
    EXPECT_EQ(head, 7);
    // The twelve 16-bit values are signed and must be sign-extended: 0xFFFF becomes -1, and 0x8000
    // becomes 32768 - 65536 = -32768.
    EXPECT_EQ(g[1], -1);
    EXPECT_EQ(g[11], -32768);

    // Sunday (wire 7), 14:30 and 30500 ms.
    const _UserInfo info{};
    // The first word packs year, month, day and weekday from bits 20, 16, 11 and 8. The second
    // packs hour and minute from bits 24 and 16, with seconds and milliseconds together in the low
    // 16 bits.
    const _ParamDateTime set{(2020u << 20) | (3u << 16) | (4u << 11) | (7u << 8),
                             (14u << 24) | (30u << 16) | 30500u, 0, 0};
    _ParamDateTime echoed{};
    // The session call reports success as 1, whereas the glue calls around it use 0.
    ASSERT_EQ(ORDO_SetDateTime(printer.control->session, &info, &set, &echoed), 1);
    int32_t year, month, day, hour, minute, second, millisecond;
    char weekday[16] = {};
    ASSERT_EQ(glue_ordoGetDateTime(printer.control, &year, &month, &day, weekday, &hour, &minute,
                                   &second, &millisecond),
              0);
    EXPECT_EQ(year, 2020);
    EXPECT_EQ(day, 4);
    // The name comes from the weekday field, not from the date: 4 March 2020 was a Wednesday.
    EXPECT_STREQ(weekday, "Sunday");
    // 30500 ms is split into 30500 / 1000 = 30 seconds and a remainder of 500 milliseconds.
    EXPECT_EQ(second, 30);
    EXPECT_EQ(millisecond, 500);
    // Unlike the colorant query, this one needs its outputs: a null month is refused with -50.
    EXPECT_EQ(glue_ordoGetDateTime(printer.control, &year, nullptr, &day, weekday, &hour, &minute,
                                   &second, &millisecond),
              -50);
}

}  // namespace
}  // namespace zv::ordo::test
