// The client record's open and close and the control requests, against the simulated printer's
// in-process front behind the recording hook.
#include "comm/ordo/ordo_glue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/ordo/zrio_hook.h"
#include "tests/comm/ordo/hook_double.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace zv::ordo::test {
namespace {

// Every control request the hook saw written, decoded.
std::vector<zvjobdump::ControlPacket> requests(HookDouble &hook) {
    // Goes through the hook's recorded writes in the order they were sent, so positions in the
    // result are positions in the conversation. Tests clear the recorded calls first when they
    // want to see only what follows an open.
    std::vector<zvjobdump::ControlPacket> out;
    for (const HookCall &call : hook.on("write")) {
        const auto read = zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value; a packet
        // that does not decode marks the test failed and is still added, so the list keeps one
        // entry per write.
        EXPECT_TRUE(read.ok()) << read.error;
        out.push_back(read.packet);
    }
    return out;
}

// Reduces the decoded requests to their operation codes, for tests that care only about which
// requests went out and in what order.
std::vector<uint16_t> operations(HookDouble &hook) {
    std::vector<uint16_t> out;
    for (const auto &r : requests(hook)) out.push_back(r.operation);
    return out;
}

// A printer and an open control record on it.
struct Printer {
    // The hook is built on the engine, so the engine has to be declared first: members are
    // constructed in this order and destroyed in reverse.
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;

    explicit Printer(const std::string &state = "") : engine(make_engine(state)), sim(engine) {}
    // Faults are cleared first so that a scripted refusal to close cannot make the cleanup fail.
    // The close runs while engine and hook still exist, and it returns 0 for a test that never
    // opened the control record. Each test using this type also ends with the check that the
    // engine recorded no refusals.
    ~Printer() {
        engine.state().faults.clear();
        EXPECT_EQ(glue_ordoClose(&control, 0), 0);
        EXPECT_TRUE(engine.refusals().empty());
    }
    // Tests reach the record through control, which the destructor closes; a test that opens
    // further records has to close those itself.
    int32_t openControl(const char *address = "usb://sim") {
        return glue_ordoOpen(address, sim.transport(), ORDO_BIND_CONTROL, &control, nullptr);
    }
};

TEST(OrdoGlueOpen, EndpointByAddressAndModeAndReceiveSize) {
    // The scheme of the address picks the family and the mode picks the variant. On a network a
    // control connection has an endpoint type of its own and receives 4096 bytes, while print
    // receives 512. USB uses one type for all modes, with 4096 bytes for control and print and
    // 65535 for the resource mode.
    const struct {
        const char *address;
        uint16_t mode;
        uint16_t type;
        int32_t receive;
    } cases[] = {
        {"net6:sim/PDLType=qlm", ORDO_BIND_CONTROL, ORDO_EP_IPV6_CONTROL, 4096},
        {"net6:sim/PDLType=qlm", ORDO_BIND_PRINT, ORDO_EP_IPV6, 512},
        {"net:sim/PDLType=qlm", ORDO_BIND_PRINT, ORDO_EP_IPV4, 512},
        {"net:sim/PDLType=qlm", ORDO_BIND_CONTROL, ORDO_EP_IPV4_CONTROL, 4096},
        {"usb://sim/PDLType=qlm", ORDO_BIND_CONTROL, ORDO_EP_USB, 4096},
        {"lumo_usb_cdc://sim", ORDO_BIND_PRINT, ORDO_EP_USB, 4096},
        {"usb://sim", ORDO_BIND_RESOURCE, ORDO_EP_USB, 65535},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.address) + " mode " + std::to_string(c.mode));
        // A new printer for each row, so the requests counted below belong to this one open.
        Printer printer;
        ordoGlueRec *record = nullptr;
        ASSERT_EQ(glue_ordoOpen(c.address, printer.sim.transport(), c.mode, &record, nullptr), 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->bindParams->endPoint.type, c.type);
        EXPECT_EQ(record->bindParams->bindMode, c.mode);
        // The receive size belongs to the session, not to the bind parameters, so it is asked of
        // the session.
        EXPECT_EQ(RecievePacketSize(record->session), c.receive);
        // Only a control connection asks the version and the operations.
        const auto sent = operations(printer.sim.hook());
        if (c.mode == ORDO_BIND_CONTROL) {
            // Echo of the version, Echo of the operations, then the model and the state.
            EXPECT_EQ(sent, (std::vector<uint16_t>{1, 1, 102, 102}));
            // The version is the one the first Echo answered, kept in the record.
            EXPECT_EQ(record->echoVersion, 16);
            const auto asked = requests(printer.sim.hook());
            // Both requests are operation 1 and differ only in the body: an empty Echo asks for
            // the version, one with this text asks about the operations.
            EXPECT_TRUE(asked[0].body.empty());
            EXPECT_EQ(std::string(asked[1].body.begin(), asked[1].body.end()),
                      "Support ORDO v2 Operations?");
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(glue_ordoClose(&record, 0), 0);
        // A close that succeeds also clears the caller's pointer.
        EXPECT_EQ(record, nullptr);
    }
}

TEST(OrdoGlueOpen, ReservationGoesThroughTheControlRecordOnNetworksOnly) {
    // The script answers a reservation with kind 7, a value that differs from the IPv4 type asked
    // for, so the two cannot be confused below.
    Printer printer("reserve 7 u16:1 u8:2 u8:3\n");
    ASSERT_EQ(printer.openControl("net:sim"), 0);

    // A USB address takes no reservation, whatever the flag.
    ordoGlueRec *record = printer.control;
    printer.sim.hook().calls.clear();
    // The record pointer works both ways: it goes in holding the open control record and comes out
    // holding the new one. The control record is not closed by this and stays reachable through
    // printer.control.
    ASSERT_EQ(glue_ordoOpen("usb://sim", printer.sim.transport(),
                            ORDO_BIND_RESOURCE | kOrdoOpenReserve, &record, nullptr),
              0);
    EXPECT_TRUE(operations(printer.sim.hook()).empty());
    // The flag was passed, yet the bind parameters show no reservation.
    EXPECT_EQ(record->bindParams->reserve, 0);
    EXPECT_EQ(glue_ordoClose(&record, 1), 0);

    // On a network the control record reserves, and the bind uses the reserved kind.
    record = printer.control;
    printer.sim.hook().calls.clear();
    // The three parts of the mode argument are combined bits: the bind mode, the request to
    // reserve and the second flag, which travels on into the bind parameters.
    ASSERT_EQ(glue_ordoOpen("net:sim", printer.sim.transport(),
                            ORDO_BIND_RESOURCE | kOrdoOpenReserve | kOrdoOpenSecondFlag, &record,
                            nullptr),
              0);
    ASSERT_NE(record, printer.control);
    const auto sent = requests(printer.sim.hook());
    // The reservation is the only request sent; a resource connection asks neither version nor
    // operations.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].operation, 2);
    EXPECT_EQ(sent[0].number("f1"), 2013u);
    EXPECT_EQ(sent[0].number("f2"), 0u);
    // The request names the plain IPv4 type that the address and mode lead to.
    EXPECT_EQ(sent[0].number("f3"), uint32_t(ORDO_EP_IPV4));
    // The bind uses the kind from the printer's answer in place of the IPv4 type sent in the
    // request.
    EXPECT_EQ(record->bindParams->endPoint.type, 7);
    EXPECT_EQ(record->bindParams->secondOpenFlag, 1);
    // The resource channel was opened in its flagged form.
    const auto opens = printer.sim.hook().on("open");
    // The last open is looked at because the new channel is opened after the reservation has been
    // answered.
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.back().channel, ZRIO_CHANNEL_RESOURCE_FLAGGED);
    EXPECT_EQ(glue_ordoClose(&record, 1), 0);

    // Without an open record to reserve through: -50, and the caller's pointer stays null.
    ordoGlueRec *none = nullptr;
    EXPECT_EQ(glue_ordoOpen("net:sim", printer.sim.transport(),
                            ORDO_BIND_RESOURCE | kOrdoOpenReserve, &none, nullptr),
              -50);
    EXPECT_EQ(none, nullptr);
}

TEST(OrdoGlueOpen, AKindNineteenReservationIsReleasedWithTheRecord) {
    // Kind 19 is handed out in a block of its own that the endpoint keeps; the leak checker
    // watches that the close releases it.
    Printer printer("reserve 19 hex:000102030405060708090A0B0C0D0E0F u32:5 u16:6\n");
    ASSERT_EQ(printer.openControl("net6:sim"), 0);
    ordoGlueRec *record = printer.control;
    ASSERT_EQ(glue_ordoOpen("net6:sim", printer.sim.transport(),
                            ORDO_BIND_RESOURCE | kOrdoOpenReserve, &record, nullptr),
              0);
    // The record carries the kind the printer handed out, not the IPv6 type that follows from the
    // address.
    EXPECT_EQ(record->bindParams->endPoint.type, 19);
    EXPECT_EQ(glue_ordoClose(&record, 1), 0);
}

TEST(OrdoGlueOpen, VersionAndOperationChecksRefuseAndLeaveNothingBehind) {
    // The request count shows how far the open came: 1 stops at the version Echo, 2 at the
    // operations Echo and 4 is a full open. Version 15 gives 15831 and a wrong answer text gives
    // 15832. The answer is compared up to a zero byte, so "yes", 0, "more" is accepted while
    // "yes!" is not. With the state read refused, six requests go out, two more than a full open
    // sends.
    const struct {
        const char *state;
        int32_t result;
        std::size_t requests;
    } cases[] = {
        {"echo-version 15\n", 15831, 1},
        {"echo-answer text:yes u8:0 text:more\n", 0, 4},
        {"echo-answer text:yes!\n", 15832, 2},
        {"echo-answer text:no\n", 15832, 2},
        {"echo-answer text:yes\n", 0, 4},
        {"fault status Echo 9\n", 9, 1},
        // The state read refused every way: the open fails with the last answer.
        {"fault status Get2 34 object 601\n", 3, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        Printer printer(c.state);
        ordoGlueRec *record = nullptr;
        EXPECT_EQ(glue_ordoOpen("usb://sim", printer.sim.transport(), ORDO_BIND_CONTROL, &record,
                                nullptr),
                  c.result);
        EXPECT_EQ(requests(printer.sim.hook()).size(), c.requests);
        if (c.result != 0) {
            // After a failed open the caller has no record to close; the open has cleaned up by
            // itself.
            EXPECT_EQ(record, nullptr);
            // The channel the open bound was closed again.
            EXPECT_FALSE(printer.sim.hook().on("close").empty());
        }
        // Closes the record of the rows that succeed; for the others the pointer is null and the
        // call does nothing.
        glue_ordoClose(&record, 0);
    }
    Printer printer;
    ordoGlueRec *record = nullptr;
    // Addresses of a kind the open does not take, and a null address, give -1 and leave the
    // caller's pointer null.
    EXPECT_EQ(glue_ordoOpen("mdns:sim", printer.sim.transport(), 2, &record, nullptr), -1);
    EXPECT_EQ(glue_ordoOpen("notuse:", printer.sim.transport(), 2, &record, nullptr), -1);
    EXPECT_EQ(glue_ordoOpen(nullptr, printer.sim.transport(), 2, &record, nullptr), -1);
    EXPECT_EQ(record, nullptr);
}

TEST(OrdoGlueClose, AChannelThatRefusesToCloseKeepsTheRecordForASecondClose) {
    // The scripted fault makes the printer answer a channel close with 4112, and that number comes
    // back unchanged as the result of the close.
    Printer printer("fault refuse-close 1 4112\n");
    ordoGlueRec *record = nullptr;
    ASSERT_EQ(
        glue_ordoOpen("usb://sim", printer.sim.transport(), ORDO_BIND_CONTROL, &record, nullptr),
        0);
    EXPECT_EQ(glue_ordoClose(&record, 0), 4112);
    // Keeping the record is what allows another try: had the pointer been cleared, the caller
    // could no longer reach the open channel.
    ASSERT_NE(record, nullptr);
    // With the fault gone, the same record closes normally.
    printer.engine.state().faults.clear();
    EXPECT_EQ(glue_ordoClose(&record, 0), 0);
    EXPECT_EQ(record, nullptr);
    // Closing again through the cleared pointer is allowed, and so is passing no pointer at all.
    EXPECT_EQ(glue_ordoClose(&record, 0), 0);
    EXPECT_EQ(glue_ordoClose(nullptr, 0), 0);
}

TEST(OrdoGlueEcho, CopiesAtMostTheCallersAndTheAnswersLength) {
    Printer ok;
    ASSERT_EQ(ok.openControl(), 0);
    // The answer is replaced only after the open, because the open sends an Echo itself and
    // accepts nothing but "yes" for it.
    ok.engine.state().echo_answer = {'a', 'b', 'c', 'd', 'e', 'f'};

    uint8_t buffer[8];
    // The filler shows which bytes the call wrote.
    std::memset(buffer, 'x', sizeof buffer);
    buffer[0] = 'q';
    // The length goes in as the size of the buffer and comes out as the number of bytes copied.
    // With room for 4 and an answer of 6, four bytes are copied and the fifth keeps its filler.
    uint32_t length = 4;
    ASSERT_EQ(glue_ordoEcho(ok.control, buffer, &length, nullptr), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(buffer, buffer + 4), "abcd");
    EXPECT_EQ(buffer[4], 'x');

    length = 8;
    ASSERT_EQ(glue_ordoEcho(ok.control, buffer, &length, nullptr), 0);
    EXPECT_EQ(length, 6u);
    // Now there is more room than answer: the length comes back as 6, and the two bytes after it
    // are cleared up to the caller's 8 instead of keeping their old x.
    EXPECT_EQ(std::string(buffer, buffer + 8), std::string("abcdef\0\0", 8));

    // Without a buffer: the single byte of an empty Echo, 0 for a longer answer.
    uint8_t single = 99;
    ASSERT_EQ(glue_ordoEcho(ok.control, nullptr, nullptr, &single), 0);
    EXPECT_EQ(single, 16);
    // A length without a buffer counts for nothing; the call still sends the empty Echo and
    // returns the version byte.
    length = 3;
    ASSERT_EQ(glue_ordoEcho(ok.control, nullptr, &length, &single), 0);
    EXPECT_EQ(single, 16);
    EXPECT_EQ(glue_ordoEcho(nullptr, nullptr, nullptr, &single), -50);
}

// The script behind the control rows. A method line gives object, method, expected parameters ("-"
// for none named), status and result bytes: method 7 answers ten bytes, method 8 answers two with
// status 4. The passwords are plain numbers for users 500 and 501 and box 21.
constexpr const char *kControlState = R"(
object 1003 class 3
method 601 103 - 1
method 601 16419 - 1
method 601 104 - 1
method 601 16414 - 1
method 601 7 - 1 hex:00010203040506070809
method 601 8 - 4 hex:0A0B
password user 500 7
password user 501 4294967295
password box 21 99
)";

// One call and the single request it has to produce. The row's function gets an open control
// record, and its return value is held against result.
struct ControlRow {
    const char *name;
    uint16_t operation;  // 0: nothing may be sent
    // Field names as the packet decoder gives them. Only the fields listed are compared, so a row
    // can leave out what it does not care about.
    std::vector<std::pair<std::string, uint32_t>> fields;
    // An empty list means that the parameters are not compared, not that they have to be empty.
    Bytes params;  // ExecuteMethod's parameter bytes, when it is one
    int32_t result;
    // May hold checks of its own on output arguments before it returns the result code.
    std::function<int32_t(ordoGlueRec *)> call;
};

TEST(OrdoGlueControl, EachRequestAsThePrinterDecodesItAndItsResult) {
    // Where a call takes several numbers, the rows use different values, so that arguments sent in
    // the wrong place are noticed.
    const ControlRow rows[] = {
        {"Online", 38, {{"object", 101}}, {}, 0, [](ordoGlueRec *g) { return glue_ordoOnline(g); }},
        {"Offline",
         39,
         {{"object", 101}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoOffline(g); }},
        {"Enable",
         38,
         {{"object", 5}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoEnable(g, 5); }},
        {"Disable",
         39,
         {{"object", 5}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoDisable(g, 5); }},
        {"Reset",
         42,
         {{"object", 601}, {"mode", 2}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoReset(g, 2); }},
        {"CancelJob",
         31,
         {{"job", 9}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoCancelJob(g, 9); }},
        {"PauseJob",
         32,
         {{"job", 9}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoPauseJob(g, 9); }},
        {"ResumeJob",
         33,
         {{"job", 9}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoResumeJob(g, 9); }},
        {"PromoteJob",
         34,
         {{"job", 9}, {"f2", 0}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoPromoteJob(g, 9); }},
        {"Delete",
         11,
         {{"object", 1003}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoDelete(g, 1003); }},
        {"Delete of nothing",
         11,
         {{"object", 1004}},
         {},
         3,
         [](ordoGlueRec *g) { return glue_ordoDelete(g, 1004); }},
        {"TestPrint",
         29,
         {{"object", 601}, {"method", 103}},
         {6},
         0,
         [](ordoGlueRec *g) { return glue_ordoTestPrint(g, 6); }},
        {"TestPrint2",
         29,
         {{"method", 16419}},
         {142, 6, 0, 0},
         0,
         [](ordoGlueRec *g) { return glue_ordoTestPrint2(g, 6); }},
        {"HeadCleaning",
         29,
         {{"method", 104}},
         {2, 3, 'a', 'b', 'c'},
         0,
         [](ordoGlueRec *g) {
             // The 3 passed along is the length of these bytes and goes out as the second
             // parameter byte, ahead of them.
             const uint8_t bytes[] = {'a', 'b', 'c'};
             return glue_ordoHeadCleaning(g, 2, 3, bytes);
         }},
        {"IndicateSuspendedJob",
         29,
         {{"method", 16414}},
         {7, 1, 1, 2, 3, 4, 0},
         0,
         [](ordoGlueRec *g) { return glue_ordoIndicateSuspendedJob(g, 0x01020304u, 7); }},
        {"A 10-byte result does not fit 4 bytes",
         29,
         {{"method", 7}},
         {},
         -108,
         [](ordoGlueRec *g) {
             // The filler has to survive: a result that does not fit is not copied in part, and
             // the length keeps the caller's 4 instead of reporting 10.
             uint8_t result[4] = {0xEE, 0xEE, 0xEE, 0xEE};
             uint32_t length = sizeof result;
             const int32_t rc =
                 glue_ordoExecuteMethod(g, 601, 7, nullptr, nullptr, result, &length);
             EXPECT_EQ(length, 4u);
             EXPECT_EQ(result[0], 0xEE);
             return rc;
         }},
        {"Status 4 with room",
         29,
         {{"method", 8}},
         {1},
         0,
         [](ordoGlueRec *g) {
             // Status 4 counts as success here, just as status 1 does, and the length drops from
             // the room of 4 to the 2 bytes received.
             uint8_t result[4] = {};
             uint32_t length = sizeof result;
             const uint8_t params[] = {1};
             const uint16_t paramLength = 1;
             const int32_t rc =
                 glue_ordoExecuteMethod(g, 601, 8, params, &paramLength, result, &length);
             EXPECT_EQ(length, 2u);
             EXPECT_EQ(result[1], 0x0B);
             return rc;
         }},
        {"DeleteFiles",
         95,
         {{"f2", 4}},
         {},
         0,
         [](ordoGlueRec *g) {
             // The array and its count serve as input and output, so both are writable variables;
             // the 4 is sent as field f2.
             uint32_t files[3] = {1, 2, 3};
             uint16_t count = 3;
             const int32_t rc = glue_ordoDeleteFiles(g, &count, files, 4);
             EXPECT_EQ(count, 3);
             return rc;
         }},
        {"ReplaceFiles in the order b, a, c",
         97,
         {{"f2", 2}, {"f3", 1}, {"f4", 3}},
         {},
         0,
         [](ordoGlueRec *g) {
             // The last three arguments 1, 2, 3 leave as f2 = 2, f3 = 1 and f4 = 3: the first two
             // change places on the wire.
             uint32_t files[2] = {5, 6};
             uint16_t count = 2;
             const int32_t rc = glue_ordoReplaceFiles(g, &count, files, 1, 2, 3);
             EXPECT_EQ(count, 2);
             return rc;
         }},
        {"ExecuteFile2_setCopy",
         112,
         {{"file", 40}, {"f2", 1}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoExecuteFile2_setCopy(g, 40, 3); }},
        {"CheckFileBoxPassword",
         70,
         {{"box", 21}},
         {},
         0,
         [](ordoGlueRec *g) {
             // Starts at 0, so the 1 can only come from the printer's answer to the matching
             // password 99.
             uint8_t authority = 0;
             const int32_t rc = glue_ordoCheckFileBoxPassword(g, 21, 99, &authority);
             EXPECT_EQ(authority, 1);
             return rc;
         }},
        {"ChangeFileBoxPassword",
         71,
         {{"box", 21}, {"f5", 5}},
         {},
         0,
         [](ordoGlueRec *g) { return glue_ordoChangeFileBoxPassword(g, 21, 99, 99, 0, 5); }},
        {"Password 007 is 7",
         80,
         {{"user", 500}, {"password", 7}},
         {},
         0,
         [](ordoGlueRec *g) {
             // The text is read as a decimal number, so leading zeros do not matter and "007"
             // matches the stored 7. Both outputs start at 9 to show that each is written.
             uint8_t first = 9, second = 9;
             const int32_t rc = glue_ordoCheckUserPassword(g, 500, "007", &first, &second);
             EXPECT_EQ(first, 1);
             EXPECT_EQ(second, 0);
             return rc;
         }},
        {"The largest password number",
         80,
         {{"password", 4294967295u}},
         {},
         0,
         [](ordoGlueRec *g) {
             // 4294967295 is the largest value of 32 bits and must not be taken for an overflow.
             // Both outputs may be null.
             return glue_ordoCheckUserPassword(g, 501, "4294967295", nullptr, nullptr);
         }},
        {"SetListElement",
         106,
         {{"f1", 2}, {"mode", 0}, {"object", 601}, {"attribute", 9}},
         {},
         0,
         [](ordoGlueRec *g) {
             const uint8_t value[] = {1, 2};
             return glue_ordoSetListElement(g, 2, 601, 9, value, 2);
         }},
        {"Set2 with a key",
         105,
         {{"f1", 1}, {"object", 601}, {"attribute", 4}},
         {},
         0,
         [](ordoGlueRec *g) {
             // The key's bytes go out lowest first, so 0x04030201 is seen as 1, 2, 3, 4 in the
             // check after the loop's other comparisons.
             const uint8_t value[] = {1, 2};
             const uint32_t key = 0x04030201u;
             return glue_ordoSet2(g, 601, 4, value, 2, &key);
         }},
    };
    for (const ControlRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own printer, because some calls change its state: Delete, for one,
        // removes object 1003.
        Printer printer(kControlState);
        ASSERT_EQ(printer.openControl(), 0);
        // Forgets the requests of the open, so that the one request expected below is the row's
        // own.
        printer.sim.hook().calls.clear();
        EXPECT_EQ(row.call(printer.control), row.result);
        const auto sent = requests(printer.sim.hook());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].operation, row.operation);
        for (const auto &[field, value] : row.fields) {
            // The odd default stands in for a field the packet does not have; with a default of 0
            // a missing f2 of PromoteJob would pass as correct.
            EXPECT_EQ(sent[0].number(field, 0xDEADBEEF), value) << field;
        }
        if (!row.params.empty()) {
            // The parameters are compared byte for byte, which also fixes the byte order:
            // IndicateSuspendedJob's 0x01020304 has to appear as 1, 2, 3, 4.
            EXPECT_EQ(sent[0].find("params")->bytes, row.params);
        }
        if (row.operation == 105) {
            EXPECT_EQ(sent[0].find("string")->bytes, (Bytes{1, 2, 3, 4}));
        }
    }
}

// Set2's request body: a byte that says whether a key follows, the key as a String8 (its four
// bytes little-endian, or empty), the object, the attribute and the value.
TEST(OrdoGlueControl, Set2SaysWhetherAKeyFollows) {
    const uint32_t key = 0x04030201u;
    // Object 601 is 0x0259 and goes out high byte first in four bytes, the attribute likewise in
    // two, while the key goes low byte first. Without a key, the flag and the length of the empty
    // String8 are both 0.
    const struct {
        const char *name;
        const uint32_t *key;
        Bytes body;
    } rows[] = {
        {"without a key", nullptr, {0, 0, 0, 0, 0x02, 0x59, 0, 9, 0xAB, 0xCD}},
        {"with a key", &key, {1, 4, 1, 2, 3, 4, 0, 0, 0x02, 0x59, 0, 9, 0xAB, 0xCD}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        Printer printer(kControlState);
        ASSERT_EQ(printer.openControl(), 0);
        printer.sim.hook().calls.clear();
        const uint8_t value[] = {0xAB, 0xCD};
        EXPECT_EQ(glue_ordoSet2(printer.control, 601, 9, value, 2, row.key), 0);
        const auto sent = requests(printer.sim.hook());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].operation, 105);
        // The whole body is compared, so an extra or missing byte fails even where the decoder's
        // fields would still read well.
        EXPECT_EQ(sent[0].body, row.body);
    }
}

TEST(OrdoGlueControl, RefusedArgumentsSendNothing) {
    Printer printer(kControlState);
    ASSERT_EQ(printer.openControl(), 0);
    printer.sim.hook().calls.clear();
    // Only plain digits that fit 32 bits are a password. "4294967296" is one above the largest
    // value and would wrap to 0; "-1" and " 7" are texts that strtoul would accept, so the check
    // has to be stricter than that.
    for (const char *text : {"", "12a", "-1", "12345678901", "4294967296", " 7"}) {
        SCOPED_TRACE(text);
        uint8_t first = 9, second = 9;
        EXPECT_EQ(glue_ordoCheckUserPassword(printer.control, 500, text, &first, &second), -50);
        // A refused password still sets both outputs to 0, so a caller that overlooks the result
        // sees no rights left over from before.
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 0);
    }
    EXPECT_EQ(glue_ordoCheckUserPassword(printer.control, 500, nullptr, nullptr, nullptr), -50);
    const uint8_t value[] = {1};
    // A value needs both a pointer and a length: null with length 1 and a pointer with length 0
    // are refused alike.
    EXPECT_EQ(glue_ordoSetListElement(printer.control, 2, 601, 9, nullptr, 1), -50);
    EXPECT_EQ(glue_ordoSetListElement(printer.control, 2, 601, 9, value, 0), -50);
    EXPECT_EQ(glue_ordoSet2(printer.control, 601, 9, nullptr, 1, nullptr), -50);
    // A length of 4 without bytes is refused, since the four bytes would have to be read from
    // null.
    EXPECT_EQ(glue_ordoHeadCleaning(printer.control, 1, 4, nullptr), -50);
    EXPECT_EQ(glue_ordoCancelJob(nullptr, 1), -50);
    // Takes no arguments and sends nothing; it simply returns 0.
    EXPECT_EQ(glue_ordoCheckUserPassword2(), 0);
    // Covers all the calls above at once, as the record of writes has not been cleared since the
    // open.
    EXPECT_TRUE(printer.sim.hook().on("write").empty());
}

TEST(OrdoGlueControl, DeleteFilesCopiesTheReplyOnlyWhenItFits) {
    Printer printer;
    ASSERT_EQ(printer.openControl(), 0);
    // The queued replies are hand-made and have to carry the number of the request they answer, so
    // counting starts from the session's next one and goes up with each reply.
    uint16_t number = printer.control->session->nextRequest;
    // The printer lists three deleted files; the caller has room for two.
    printer.sim.hook().reads.push_back(
        {0, reply_packet(number++, 1, {0, 3, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9})});
    uint32_t files[2] = {7, 8};
    uint16_t count = 2;
    // The call succeeds although the list of three is not copied. Count and array keep what the
    // caller passed in, so nothing is written past the two entries.
    EXPECT_EQ(glue_ordoDeleteFiles(printer.control, &count, files, 0), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(files[0], 7u);
    EXPECT_EQ(files[1], 8u);
    // A reply of one fits: copied, count set.
    printer.sim.hook().reads.push_back({0, reply_packet(number++, 1, {0, 1, 0, 0, 0, 9})});
    EXPECT_EQ(glue_ordoDeleteFiles(printer.control, &count, files, 0), 0);
    // The count now comes from the reply, and only the first entry is replaced.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(files[0], 9u);
}

TEST(OrdoGlueControl, ListExFollowsTheKeysUntilTheListEnds) {
    // Status 4 says that more follows and status 1 that the list is complete. The first request
    // goes out with mode 1 and the later ones with mode 3. A key of 0 ends the list as well, even
    // with status 4, since there is nothing to continue from.
    const struct {
        std::vector<uint16_t> statuses;
        std::vector<uint32_t> modes;
    } cases[] = {
        {{4, 4, 1}, {1, 3, 3}},
        {{1}, {1}},
        {{4, 4}, {1, 3}},  // the second answer carries key 0: the list ends there
    };
    for (const auto &c : cases) {
        Printer printer;
        ASSERT_EQ(printer.openControl(), 0);
        printer.sim.hook().calls.clear();
        uint16_t number = printer.control->session->nextRequest;
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            const bool last = i + 1 == c.statuses.size();
            // The replies carry the keys 10, 11 and so on, and 0 in the last one. With three
            // rounds the client sees 10, 11, 0.
            const uint8_t key = last ? 0 : uint8_t(10 + i);
            // key, byte, object, type 4, value, word, 2 words, count 1, one element of 2 bytes
            const Bytes body{0, key, 0, 0, 0, 0, 7,   0,         4, 0, 9, 0, uint8_t(i + 1),
                             0, 0,   0, 0, 0, 1, 0xE, uint8_t(i)};
            printer.sim.hook().reads.push_back({0, reply_packet(number++, c.statuses[i], body)});
        }
        // The handle starts with a single byte and has to grow as elements of two bytes come in.
        McdHandle buffer = Mcd_Mem_NewHandleClear(1);
        uint16_t word = 0, count = 0;
        uint32_t length = 0;
        // One call drives all the rounds: it sends a request, takes the key from the reply and
        // repeats until the list ends.
        ASSERT_EQ(glue_ordoListEx_ushort(printer.control, 7, 9, &word, buffer, &length, &count), 0);
        std::vector<uint32_t> modes;
        std::vector<uint32_t> keys;
        for (const auto &r : requests(printer.sim.hook())) {
            modes.push_back(r.number("mode"));
            keys.push_back(r.number("key"));
            EXPECT_EQ(r.number("f2"), 512u);
            EXPECT_EQ(r.number("type"), 4u);
        }
        EXPECT_EQ(modes, c.modes);
        EXPECT_EQ(keys.front(), 0u);
        if (keys.size() > 1) {
            // The second request repeats the key of the first reply, which shows that the key is
            // taken from the answer.
            EXPECT_EQ(keys[1], 10u);
        }
        EXPECT_EQ(count, c.statuses.size());
        // Count and length add up over the rounds: three replies of one element each make 3
        // elements and 6 bytes.
        EXPECT_EQ(length, 2 * c.statuses.size());
        // Each reply carries its round number as the word, so a value equal to the number of
        // rounds means that the last reply's word is the one returned.
        EXPECT_EQ(word, c.statuses.size());
        // The elements start at the front of the buffer, not behind the byte it was created with.
        EXPECT_EQ(static_cast<uint8_t *>(buffer->data)[0], 0xE);
        Mcd_Mem_DisposeHandle(buffer);
    }
}

}  // namespace
}  // namespace zv::ordo::test
