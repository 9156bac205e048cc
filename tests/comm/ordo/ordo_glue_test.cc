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
#include "tools/zvsimprinter/state.h"

namespace zv::ordo::test {
namespace {

zvsim::Engine makeEngine(const std::string &text) {
    std::string error;
    auto state = zvsim::parse_state(text, error);
    EXPECT_TRUE(state) << error;
    return zvsim::Engine(state ? std::move(*state) : zvsim::State{});
}

// Every control request the hook saw written, decoded.
std::vector<zvjobdump::ControlPacket> requests(HookDouble &hook) {
    std::vector<zvjobdump::ControlPacket> out;
    for (const HookCall &call : hook.on("write")) {
        const auto read = zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request);
        EXPECT_TRUE(read.ok()) << read.error;
        out.push_back(read.packet);
    }
    return out;
}

std::vector<uint16_t> operations(HookDouble &hook) {
    std::vector<uint16_t> out;
    for (const auto &r : requests(hook)) out.push_back(r.operation);
    return out;
}

// A printer and an open control record on it.
struct Printer {
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;

    explicit Printer(const std::string &state = "") : engine(makeEngine(state)), sim(engine) {}
    ~Printer() {
        engine.state().faults.clear();
        EXPECT_EQ(glue_ordoClose(&control, 0), 0);
        EXPECT_TRUE(engine.refusals().empty());
    }
    int32_t openControl(const char *address = "usb://sim") {
        return glue_ordoOpen(address, sim.transport(), ORDO_BIND_CONTROL, &control, nullptr);
    }
};

TEST(OrdoGlueOpen, EndpointByAddressAndModeAndReceiveSize) {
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
        Printer printer;
        ordoGlueRec *record = nullptr;
        ASSERT_EQ(glue_ordoOpen(c.address, printer.sim.transport(), c.mode, &record, nullptr), 0);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->bindParams->endPoint.type, c.type);
        EXPECT_EQ(record->bindParams->bindMode, c.mode);
        EXPECT_EQ(RecievePacketSize(record->session), c.receive);
        // Only a control connection asks the version and the operations.
        const auto sent = operations(printer.sim.hook());
        if (c.mode == ORDO_BIND_CONTROL) {
            EXPECT_EQ(sent, (std::vector<uint16_t>{1, 1}));
            EXPECT_EQ(record->echoVersion, 16);
            const auto asked = requests(printer.sim.hook());
            EXPECT_TRUE(asked[0].body.empty());
            EXPECT_EQ(std::string(asked[1].body.begin(), asked[1].body.end()),
                      "Support ORDO v2 Operations?");
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(glue_ordoClose(&record, 0), 0);
        EXPECT_EQ(record, nullptr);
    }
}

TEST(OrdoGlueOpen, ReservationGoesThroughTheControlRecordOnNetworksOnly) {
    Printer printer("reserve 7 u16:1 u8:2 u8:3\n");
    ASSERT_EQ(printer.openControl("net:sim"), 0);

    // A USB address takes no reservation, whatever the flag.
    ordoGlueRec *record = printer.control;
    printer.sim.hook().calls.clear();
    ASSERT_EQ(glue_ordoOpen("usb://sim", printer.sim.transport(),
                            ORDO_BIND_RESOURCE | kOrdoOpenReserve, &record, nullptr),
              0);
    EXPECT_TRUE(operations(printer.sim.hook()).empty());
    EXPECT_EQ(record->bindParams->reserve, 0);
    EXPECT_EQ(glue_ordoClose(&record, 1), 0);

    // On a network the control record reserves, and the bind uses the reserved kind.
    record = printer.control;
    printer.sim.hook().calls.clear();
    ASSERT_EQ(glue_ordoOpen("net:sim", printer.sim.transport(),
                            ORDO_BIND_RESOURCE | kOrdoOpenReserve | kOrdoOpenSecondFlag, &record,
                            nullptr),
              0);
    ASSERT_NE(record, printer.control);
    const auto sent = requests(printer.sim.hook());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].operation, 2);
    EXPECT_EQ(sent[0].number("f1"), 2013u);
    EXPECT_EQ(sent[0].number("f2"), 0u);
    EXPECT_EQ(sent[0].number("f3"), uint32_t(ORDO_EP_IPV4));
    EXPECT_EQ(record->bindParams->endPoint.type, 7);
    EXPECT_EQ(record->bindParams->secondOpenFlag, 1);
    // The resource channel was opened in its flagged form.
    const auto opens = printer.sim.hook().on("open");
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
    EXPECT_EQ(record->bindParams->endPoint.type, 19);
    EXPECT_EQ(glue_ordoClose(&record, 1), 0);
}

TEST(OrdoGlueOpen, VersionAndOperationChecksRefuseAndLeaveNothingBehind) {
    const struct {
        const char *state;
        int32_t result;
        std::size_t requests;
    } cases[] = {
        {"echo-version 15\n", 15831, 1},       {"echo-answer text:yes u8:0 text:more\n", 0, 2},
        {"echo-answer text:yes!\n", 15832, 2}, {"echo-answer text:no\n", 15832, 2},
        {"echo-answer text:yes\n", 0, 2},      {"fault status Echo 9\n", 9, 1},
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
            EXPECT_EQ(record, nullptr);
            // The channel the open bound was closed again.
            EXPECT_FALSE(printer.sim.hook().on("close").empty());
        }
        glue_ordoClose(&record, 0);
    }
    Printer printer;
    ordoGlueRec *record = nullptr;
    EXPECT_EQ(glue_ordoOpen("mdns:sim", printer.sim.transport(), 2, &record, nullptr), -1);
    EXPECT_EQ(glue_ordoOpen("notuse:", printer.sim.transport(), 2, &record, nullptr), -1);
    EXPECT_EQ(glue_ordoOpen(nullptr, printer.sim.transport(), 2, &record, nullptr), -1);
    EXPECT_EQ(record, nullptr);
}

TEST(OrdoGlueClose, AChannelThatRefusesToCloseKeepsTheRecordForASecondClose) {
    Printer printer("fault refuse-close 1 4112\n");
    ordoGlueRec *record = nullptr;
    ASSERT_EQ(
        glue_ordoOpen("usb://sim", printer.sim.transport(), ORDO_BIND_CONTROL, &record, nullptr),
        0);
    EXPECT_EQ(glue_ordoClose(&record, 0), 4112);
    ASSERT_NE(record, nullptr);
    printer.engine.state().faults.clear();
    EXPECT_EQ(glue_ordoClose(&record, 0), 0);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(glue_ordoClose(&record, 0), 0);
    EXPECT_EQ(glue_ordoClose(nullptr, 0), 0);
}

TEST(OrdoGlueEcho, CopiesAtMostTheCallersAndTheAnswersLength) {
    Printer ok;
    ASSERT_EQ(ok.openControl(), 0);
    ok.engine.state().echo_answer = {'a', 'b', 'c', 'd', 'e', 'f'};

    uint8_t buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[0] = 'q';
    uint32_t length = 4;
    ASSERT_EQ(glue_ordoEcho(ok.control, buffer, &length, nullptr), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(buffer, buffer + 4), "abcd");
    EXPECT_EQ(buffer[4], 'x');

    length = 8;
    ASSERT_EQ(glue_ordoEcho(ok.control, buffer, &length, nullptr), 0);
    EXPECT_EQ(length, 6u);
    EXPECT_EQ(std::string(buffer, buffer + 8), std::string("abcdef\0\0", 8));

    // Without a buffer: the single byte of an empty Echo, 0 for a longer answer.
    uint8_t single = 99;
    ASSERT_EQ(glue_ordoEcho(ok.control, nullptr, nullptr, &single), 0);
    EXPECT_EQ(single, 16);
    length = 3;
    ASSERT_EQ(glue_ordoEcho(ok.control, nullptr, &length, &single), 0);
    EXPECT_EQ(single, 16);
    EXPECT_EQ(glue_ordoEcho(nullptr, nullptr, nullptr, &single), -50);
}

}  // namespace
}  // namespace zv::ordo::test
