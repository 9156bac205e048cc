// The backend relay road: `lp` of a two-page PDF to a queue whose device is the printer maker's
// backend ("zorvanuktusb://usbSP/..."), on the sample PPD. The information service sees the
// maker's backend and asks for its relay ("USEZORVANUKTBACKEND"), so the USB plug-in writes every
// raw step of the multi-channel link as a relay request on standard output and reads the replies
// from the back channel. The test backend under that name carries the relay to the simulated
// printer's relay front, behind which the printer speaks the link: the job on link channel 1,
// the packet module's requests on channel 2. Any stray byte of the relay or the link is a
// refusal that fails the test.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/road_fixture.h"

namespace {

using zv::test::readFile;

constexpr const char *kQueue = "zvusbrelay";

TEST(UsbBackendRelayRoad, EveryRawStepOfTheLinkGoesThroughTheBackendsRelay) {
    std::string why;
    if (!zv::test::RoadFixture::Ready(false, why)) GTEST_SKIP() << why;
    zv::test::RoadFixture road("zvusbrelayroad");
    zv::test::SimPrinter &printer = road.startPrinter(zv::test::SimPrinter::Wire::usbRelay);
    ASSERT_TRUE(printer.running());
    zv::test::CupsdOptions options;
    options.backends = {zv::test::SimPrinter::backendNamed(road.work().path(), "zorvanuktusb")};
    zv::test::CupsdFixture &cups = road.startCups(options);
    const std::string ppd = road.testPpd();
    cups.addQueue(kQueue, ppd, printer.vendorUsbUri());
    ASSERT_NO_FATAL_FAILURE(road.printAndExpectJobMatches(kQueue, ppd, printer));

    // The link's bytes went as raw writes (kind 3) and reads (kind 4) of the relay, the port's
    // close was told to the backend (kind 10), and the link carried the job on channel 1 and the
    // packet module's requests on channel 2.
    const std::string log = readFile(printer.record() + "/packets.log");
    for (const char *line : {"relay: <- type=0x3 ", "relay: <- type=0x4 ", "relay: <- type=0xA ",
                             "link: Open channel 1 result 0", "link: Open channel 2 result 0"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_TRUE(printer.refusals().empty()) << log;
}

}  // namespace
