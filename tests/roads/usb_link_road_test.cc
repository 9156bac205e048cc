// The USB link road: `lp` of a two-page PDF to a usb:// queue on the sample PPD (two-way over USB
// as it ships). The USB plug-in carries the job over the multi-channel link, through the test
// backend as "usb", to the simulated printer speaking the link: the job goes on link channel 1,
// and the administrative requests the packet module program makes for this model go on channel
// 2 of the same link, answered from the printer's state. Any stray byte on the link is a refusal
// that fails the test.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/road_fixture.h"

namespace {

using zv::test::readFile;

TEST(UsbLinkRoad, TheJobGoesOnChannelOneAndTheModelsRequestsOnChannelTwo) {
    std::string why;
    if (!zv::test::RoadFixture::Ready(false, why)) GTEST_SKIP() << why;
    zv::test::RoadFixture road("zvusblinkroad");
    zv::test::SimPrinter &printer = road.startPrinter(zv::test::SimPrinter::Wire::usbLink);
    ASSERT_TRUE(printer.running());
    zv::test::CupsdFixture &cups = road.startCups();
    const std::string ppd = road.testPpd();
    cups.addQueue("zvusblink", ppd, printer.deviceUri("usb"));

    const std::string pdf = road.twoPagePdf();
    const int job = cups.print("zvusblink", pdf);
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(240));
    const std::string log = printer.record() + "/packets.log";
    ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n"
                                                    << cups.errorLog() << readFile(log);
    ASSERT_TRUE(printer.waitForJob(0, std::chrono::seconds(60))) << readFile(log);
    road.expectJobMatchesCupsRaster(printer.record(), 0, ppd, pdf);

    // The link carried the job on channel 1 and the packet module's requests on channel 2.
    const std::string packets = readFile(log);
    EXPECT_NE(packets.find("link: Open channel 1 result 0"), std::string::npos) << packets;
    EXPECT_NE(packets.find("link: Open channel 2 result 0"), std::string::npos) << packets;
    EXPECT_TRUE(printer.refusals().empty()) << packets;
}

// The demo's USB road starts its printer from this file: it must be the roads' own first state.
TEST(RoadPrinter, TheDemoStartsFromTheRoadsFirstState) {
    EXPECT_EQ(readFile(ZV_SOURCE_DIR "/tests/roads/fixtures/road-printer.state"),
              zv::test::RoadStateText({}));
}

}  // namespace
