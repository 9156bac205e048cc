// The web-service road: `lp` of a two-page PDF to a socket://127.0.0.2:9100 queue on the sample
// PPD (two-way over the network as it ships). CUPS's own socket backend takes the job to the
// printer's raw port; the administrative requests take the relay's direct route, the queue's URI
// rewritten to "websrv_lumo", and the web-service plug-in carries each packet as one plain HTTP
// exchange to port 80 of the same printer. The printer is one simulated printer serving both
// ports from one state file, which the test changes between queries.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/road_fixture.h"

namespace {

using zv::test::readFile;
using zv::test::RoadFixture;

constexpr const char *kQueue = "zvwebservice";

TEST(WebServiceRoad, TheJobGoesToTheRawPortAndTheRequestsOverHttpToPort80) {
    std::string why;
    if (!RoadFixture::Ready(true, why)) GTEST_SKIP() << why;
    RoadFixture road("zvwebroad");
    zv::test::SimPrinter &printer = road.startPrinter(zv::test::SimPrinter::Wire::network);
    ASSERT_TRUE(printer.running());
    zv::test::CupsdFixture &cups = road.startCups();
    const std::string ppd = road.testPpd();
    cups.addQueue(kQueue, ppd, "socket://127.0.0.2:9100");
    ASSERT_NO_FATAL_FAILURE(road.printAndExpectJobMatches(kQueue, ppd, printer));

    road.expectQueriesMatch(kQueue);
    // The job came on the raw port, and every request as an HTTP exchange on the administrative
    // path of port 80.
    const std::string log = printer.record() + "/packets.log";
    EXPECT_NE(readFile(log).find("connection on tcp:9100"), std::string::npos) << readFile(log);
    EXPECT_NE(readFile(log).find("http: exchange 1 admin"), std::string::npos) << readFile(log);

    // The cassette taken out and the toner running low show in the next queries.
    road.takeCassetteOutAndRunTonerLow();
    road.expectQueriesMatch(kQueue);
    EXPECT_TRUE(printer.refusals().empty()) << readFile(log);
}

}  // namespace
