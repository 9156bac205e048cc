// The device record's protocol connections over the recording hook in front of the simulated
// printer, and the job helpers (with a private cupsd for the job list).
#include "comm/device/ordo_connections.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/zrio_hook.h"
#include "tests/comm/ordo/hook_double.h"
#include "tests/support/cupsd_fixture.h"
#include "tools/zvsimprinter/state.h"

namespace zv::ordo::test {
namespace {

struct Device {
    zvsim::Engine engine;
    SimHook sim;
    BidiCommonRec record{};
    char uri[64];

    explicit Device(const char *address = "usb://sim/PDLType=qlm")
        : engine(makeEngine()), sim(engine) {
        std::snprintf(uri, sizeof uri, "%s", address);
        record.vlpdUri = uri;
    }
    ~Device() {
        sim.hook().open_result.reset();
        sim.hook().writes.clear();
        for (int i = 0; i < 3; ++i) z_ordoClose(&record, i);
        std::free(record.connectionUri);
        std::free(record.pendingData);
        EXPECT_TRUE(engine.refusals().empty());
    }
    static zvsim::Engine makeEngine() {
        std::string error;
        auto state = zvsim::parse_state("", error);
        return zvsim::Engine(std::move(*state));
    }
    std::size_t opens(int channel) {
        std::size_t n = 0;
        for (const HookCall &c : sim.hook().on("open")) n += c.channel == channel ? 1 : 0;
        return n;
    }
    std::vector<HookCall> printWrites() {
        std::vector<HookCall> out;
        for (const HookCall &c : sim.hook().on("write")) {
            if (c.channel == ZRIO_CHANNEL_PRINT) out.push_back(c);
        }
        return out;
    }
};

TEST(DeviceConnections, OpenOnceAndCloseOnlyWhatIsOpen) {
    Device device;
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 0);
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 0);
    EXPECT_EQ(device.opens(ZRIO_CHANNEL_CONTROL), 1u);
    EXPECT_EQ(device.record.openBits, uint32_t(BIDI_OPEN_CONTROL));
    EXPECT_NE(device.record.transport, nullptr);
    EXPECT_STREQ(device.record.connectionUri, device.uri);
    // The record holds what the open learnt of the printer.
    const ordoGlueRec *control = device.record.connections[BIDI_CONNECTION_CONTROL];
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->componentInfo.model[0], 20);

    // A bit that is clear closes nothing.
    device.sim.hook().calls.clear();
    EXPECT_EQ(z_ordoClose(&device.record, BIDI_CONNECTION_PRINT), 0);
    EXPECT_TRUE(device.sim.hook().calls.empty());
    EXPECT_EQ(z_ordoClose(&device.record, BIDI_CONNECTION_CONTROL), 0);
    EXPECT_EQ(device.record.openBits, 0u);
    EXPECT_EQ(device.record.connections[BIDI_CONNECTION_CONTROL], nullptr);
    EXPECT_EQ(z_ordoClose(nullptr, 0), -1);
    EXPECT_EQ(z_ordoOpen(nullptr, 0, false), -1);
}

TEST(DeviceConnections, APrintOpenWithoutAnswerTellsAnotherUserHasTheDevice) {
    Device device;
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 0);
    device.sim.hook().open_result = Z_ORDO_NO_ANSWER;
    device.record.cancelRequested = 1;
    EXPECT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_PRINT, true), Z_ORDO_ANOTHER_USER);
    EXPECT_EQ(device.record.anotherUserUsing, 1);
    EXPECT_EQ(device.record.cancelRequested, 0);
    EXPECT_EQ(device.record.openBits, uint32_t(BIDI_OPEN_CONTROL));
    // The transport was not made by that call: it stays.
    EXPECT_NE(device.record.transport, nullptr);
    device.sim.hook().open_result.reset();
    EXPECT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_PRINT, true), 0);
    EXPECT_EQ(device.record.anotherUserUsing, 0);
}

TEST(DeviceConnections, AFailedFirstOpenLeavesNoTransportBehind) {
    Device device;
    device.sim.hook().open_result = 4096 + 111;
    EXPECT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, true), 4096 + 111);
    EXPECT_EQ(device.record.transport, nullptr);
    EXPECT_EQ(device.record.openBits, 0u);
    device.sim.hook().open_result.reset();
    EXPECT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, true), 0);
    EXPECT_NE(device.record.transport, nullptr);
}

TEST(DeviceConnections, AnOpenRefusedWithAStatusIsNotSuccess) {
    Device device;
    device.engine.state().echo_version = 15;
    // 15831 is not a printer status; a refused Echo is.
    EXPECT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 15831);
    device.engine.state().echo_version = 16;
    device.engine.state().faults.push_back({});
    device.engine.state().faults.back().kind = zvsim::FaultKind::status;
    device.engine.state().faults.back().operation = 1;
    device.engine.state().faults.back().status = 9;
    EXPECT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 9);
    EXPECT_EQ(device.record.openBits, 0u);
    EXPECT_EQ(device.record.connections[BIDI_CONNECTION_CONTROL], nullptr);
    device.engine.state().faults.clear();
}

TEST(DeviceConnections, ARecordWhoseCloseWasRefusedIsClosedByTheNextOpen) {
    Device device;
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 0);
    device.sim.hook().closes.push_back(4112);
    EXPECT_EQ(z_ordoClose(&device.record, BIDI_CONNECTION_CONTROL), 0);
    EXPECT_EQ(device.record.openBits, 0u);
    ASSERT_NE(device.record.connections[BIDI_CONNECTION_CONTROL], nullptr);
    // The next open frees that record first (the leak checker watches); the printer still
    // holds the channel whose close it refused, so the new open is refused in turn.
    EXPECT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 4096 + EBUSY);
    EXPECT_EQ(device.record.connections[BIDI_CONNECTION_CONTROL], nullptr);
}

TEST(DeviceConnections, PrintDataThatDoesNotGoIsKeptOnceAndSentByTheFlush) {
    // A network print connection writes each piece straight through.
    Device device("net:sim/PDLType=qlm");
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 0);
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_PRINT, false), 0);
    HookDouble &hook = device.sim.hook();
    const std::string first = "first piece";
    hook.writes.push_back({4096 + 32, {}, 0});  // the write takes nothing and fails
    int size = int(first.size());
    EXPECT_EQ(z_ordoSend(&device.record, BIDI_CONNECTION_PRINT, first.data(), &size, false), 0);
    EXPECT_EQ(size, 0);
    ASSERT_EQ(device.record.pendingSize, first.size());
    // A second piece that fails while the first is pending: neither sent nor kept.
    const std::string second = "second";
    hook.writes.push_back({4096 + 32, {}, 0});
    size = int(second.size());
    EXPECT_EQ(z_ordoSend(&device.record, BIDI_CONNECTION_PRINT, second.data(), &size, false), -1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(device.record.pendingSize, first.size());
    // The flush sends what was kept.
    hook.calls.clear();
    hook.writes.push_back({0, {}, -1});
    size = 5;
    EXPECT_EQ(z_ordoSend(&device.record, BIDI_CONNECTION_PRINT, nullptr, &size, true), 0);
    EXPECT_EQ(size, 0xFFFF);
    const auto sent = device.printWrites();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::string(sent[0].bytes.begin(), sent[0].bytes.end()), first);
    EXPECT_EQ(device.record.pendingSize, 0u);
    EXPECT_EQ(device.record.pendingData, nullptr);
    // Nothing pending and no flush: nothing sent.
    hook.calls.clear();
    EXPECT_EQ(z_ordoSend(&device.record, BIDI_CONNECTION_PRINT, nullptr, &size, false), 0);
    EXPECT_EQ(size, 0xFFFF);
    EXPECT_TRUE(device.printWrites().empty());
    // A write that takes part of the data keeps only the rest.
    hook.writes.push_back({4096 + 32, {}, 4});
    size = int(second.size());
    EXPECT_EQ(z_ordoSend(&device.record, BIDI_CONNECTION_PRINT, second.data(), &size, false), 0);
    EXPECT_EQ(std::string(device.record.pendingData,
                          device.record.pendingData + device.record.pendingSize),
              "nd");
    // A connection that is not open takes nothing and reports nothing.
    size = 3;
    EXPECT_EQ(z_ordoSend(&device.record, BIDI_CONNECTION_RESOURCE, "abc", &size, false), 0);
    EXPECT_EQ(z_ordoSend(nullptr, 1, "abc", &size, false), -1);
}

TEST(DeviceConnections, ABufferingConnectionKeepsFailedDataItselfSoItIsNotKeptTwice) {
    Device device;  // USB: the session gathers print data and writes it at the flush
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 0);
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_PRINT, false), 0);
    device.sim.hook().writes.push_back({4096 + 32, {}, 0});
    int size = 4;
    EXPECT_EQ(z_ordoSend(&device.record, BIDI_CONNECTION_PRINT, "data", &size, true), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(device.record.pendingSize, 0u);
}

TEST(DeviceConnections, StatusReadAndNotification) {
    Device device;
    uint8_t state = 9;
    EXPECT_EQ(z_ordoCheckStatus(&device.record, &state), 0);
    EXPECT_EQ(state, 9);  // no control connection: nothing read
    ASSERT_EQ(z_ordoOpen(&device.record, BIDI_CONNECTION_CONTROL, false), 0);
    EXPECT_EQ(z_ordoCheckStatus(&device.record, &state), 0);
    EXPECT_EQ(state, 0);  // the simulated printer's state is of level 3
    EXPECT_EQ(z_NotifyToBackGrounder(nullptr, 0, 0), -1);
    EXPECT_EQ(z_NotifyToBackGrounder(&device.record, 0, 0), 0);
}

TEST(DeviceJobHelpers, ABusyResultSkipsEighteenChecks) {
    BidiCommonRec record{};
    EXPECT_EQ(z_SetVLPDRetData(&record, 0, true), 0);
    for (const int busy : {4112, 4200, 4207}) {
        SCOPED_TRACE(busy);
        record.skipCounter = 0;
        EXPECT_EQ(z_SetVLPDRetData(&record, busy, true), -3);
        int skipped = 0;
        while (z_CheckSkippingJobAPI(&record) == 1) ++skipped;
        EXPECT_EQ(skipped, 18);
        EXPECT_EQ(z_CheckSkippingJobAPI(&record), 0);
    }
    record.anotherUserUsing = record.cancelRequested = 1;
    EXPECT_EQ(z_resetJobInfo(&record), &record);
    EXPECT_EQ(record.anotherUserUsing + record.cancelRequested, 0);
    z_SetAnotherUserUsingFlag(&record, 4200);
    EXPECT_EQ(record.anotherUserUsing, 1);
    z_SetAnotherUserUsingFlag(&record, 3);
    EXPECT_EQ(record.anotherUserUsing, 0);
    EXPECT_EQ(z_resetJobInfo(nullptr), nullptr);
    EXPECT_EQ(z_SetVLPDRetData(nullptr, 1, true), -1);
}

clock_t g_now = 0;
clock_t testClock() {
    return g_now;
}

TEST(DeviceJobHelpers, ACancelledJobIsGivenUpOnlyAfterTheWaitAndWhenCupsNoLongerHasIt) {
    zv::test::CupsdFixture cups;
    setenv("CUPS_SERVER", cups.server().c_str(), 1);
    const auto added = cups.runClient({"lpadmin", "-p", "held", "-E", "-v", "file:///dev/null"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    const auto printed = cups.runClient({"lp", "-d", "held", "-H", "hold", "/etc/hostname"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err;
    const auto dash = printed.out.rfind('-');
    ASSERT_NE(dash, std::string::npos) << printed.out;
    const int job = std::atoi(printed.out.c_str() + dash + 1);
    ASSERT_GT(job, 0) << printed.out;

    zv::comm::set_millisecond_clock(testClock);
    BidiCommonRec record{};
    record.jobId = job;
    g_now = 100000;
    record.cancelStartClock = g_now;
    // Before the wait is over: skip, and the cancel is noted.
    EXPECT_EQ(z_SetVLPDRetData(&record, 5, false), -3);
    EXPECT_EQ(record.cancelRequested, 1);
    g_now += 6000;
    // After it, a job CUPS still holds keeps the path waiting; one it does not is given up.
    EXPECT_EQ(z_SetVLPDRetData(&record, 5, true), -3);
    record.jobId = job + 1000;
    EXPECT_EQ(z_SetVLPDRetData(&record, 5, true), -1);
    zv::comm::set_millisecond_clock(nullptr);
    unsetenv("CUPS_SERVER");
}

}  // namespace
}  // namespace zv::ordo::test
