// The serial road: `lp` of a two-page PDF to a usb:// queue on the fixture PPD of a model whose PDL
// type begins "HCB", administered over its USB CDC-ACM serial interface. The job leaves through
// the standard-output plug-in and the test backend as "usb" to the printer's print interface;
// zvbidi-query with PDL type "HCB" takes the relay's direct route on the URI rewritten to
// "lumo_usb_cdc", and the serial I/O loader plug-in over the CDC-ACM library reaches the printer
// on its serial line: a pseudo-terminal that a mount namespace of the query's own shows as
// /dev/ttyACM0, found through a stand-in sysfs by the maker's vendor id and the printer's serial,
// which the queue's URI carries. One simulated printer serves both from one state file.
#include <gtest/gtest.h>

#include <string>

#include "comm/transports/cdc_address.h"
#include "tests/comm/transports/cdc/cdc_tree.h"
#include "tests/support/child_scenario.h"
#include "tests/support/road_fixture.h"

namespace {

using zv::test::readFile;
using zv::test::RoadFixture;

constexpr const char *kQueue = "zvserial";
constexpr const char *kSerialPpd = ZV_SOURCE_DIR "/tests/roads/fixtures/Zorvan-LBP-M110.ppd";
constexpr const char *kSerial = "A1234";

// The three queries of zvbidi-query with PDL type "HCB", in a process that sees the printer's
// serial line as a CDC-ACM terminal, each checked against the state written last.
void ExpectSerialQueriesMatchTheState(const RoadFixture &road, const std::string &slave) {
    EXPECT_TRUE(zv::test::InChildProcess(
        [&] {
            std::string why;
            ASSERT_TRUE(
                zv::test::EnterCdcDeviceTree({{0, zv::cdc::VendorIdText(), kSerial, slave}}, &why))
                << why;
            road.expectQueriesMatch(kQueue, {"--pdl", "HCB"});
        },
        std::chrono::minutes(5)));
}

TEST(SerialRoad, TheJobGoesToThePrintInterfaceAndTheRequestsOverTheSerialLine) {
    std::string why;
    if (!RoadFixture::Ready(false, why)) GTEST_SKIP() << why;
    RoadFixture road("zvserialroad");
    zv::test::SimPrinter &printer = road.startPrinter(zv::test::SimPrinter::Wire::serial);
    ASSERT_TRUE(printer.running());
    ASSERT_FALSE(printer.slave().empty());
    zv::test::CupsdFixture &cups = road.startCups();
    const std::string ppd = road.testPpd(kSerialPpd);
    cups.addQueue(kQueue, ppd, printer.deviceUri("usb") + "?serial=" + kSerial);
    ASSERT_NO_FATAL_FAILURE(road.printAndExpectJobMatches(kQueue, ppd, printer));

    ExpectSerialQueriesMatchTheState(road, printer.slave());
    // The job came on the print interface's socket, the requests on the serial line.
    const std::string packets = readFile(printer.record() + "/packets.log");
    EXPECT_NE(packets.find("connection on unix:"), std::string::npos) << packets;
    EXPECT_NE(packets.find("connection on pty\n<- Echo request=1"), std::string::npos) << packets;

    // The cassette taken out and the toner running low show in the next queries.
    road.takeCassetteOutAndRunTonerLow();
    ExpectSerialQueriesMatchTheState(road, printer.slave());
    EXPECT_TRUE(printer.refusals().empty()) << packets;
}

}  // namespace
