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
using zv::test::RunResult;

constexpr const char *kQueue = "zvwebservice";

// The three queries of zvbidi-query, each checked against the state written last.
void ExpectQueriesMatchTheState(const RoadFixture &road) {
    const RunResult status = road.query(kQueue, "status");
    ASSERT_EQ(status.exitCode, 0) << status.err;
    road.expectStatusMatches(status.out);
    const RunResult consumables = road.query(kQueue, "consumables");
    ASSERT_EQ(consumables.exitCode, 0) << consumables.err;
    road.expectConsumablesMatch(consumables.out);
    const RunResult info = road.query(kQueue, "info");
    ASSERT_EQ(info.exitCode, 0) << info.err;
    road.expectPrinterInfoMatches(kQueue, info.out);
}

TEST(WebServiceRoad, TheJobGoesToTheRawPortAndTheRequestsOverHttpToPort80) {
    std::string why;
    if (!RoadFixture::Ready(true, why)) GTEST_SKIP() << why;
    RoadFixture road("zvwebroad");
    zv::test::SimPrinter &printer = road.startPrinter(zv::test::SimPrinter::Wire::network);
    ASSERT_TRUE(printer.running());
    zv::test::CupsdFixture &cups = road.startCups();
    const std::string ppd = road.testPpd();
    cups.addQueue(kQueue, ppd, "socket://127.0.0.2:9100");

    const std::string pdf = road.twoPagePdf();
    const int job = cups.print(kQueue, pdf);
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(240));
    const std::string log = printer.record() + "/packets.log";
    ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n"
                                                    << cups.errorLog() << readFile(log);
    ASSERT_TRUE(printer.waitForJob(0, std::chrono::seconds(60))) << readFile(log);
    road.expectJobMatchesCupsRaster(printer.record(), 0, ppd, pdf);

    ExpectQueriesMatchTheState(road);
    // The job came on the raw port, and every request as an HTTP exchange on the administrative
    // path of port 80.
    EXPECT_NE(readFile(log).find("connection on tcp:9100"), std::string::npos) << readFile(log);
    EXPECT_NE(readFile(log).find("http: exchange 1 admin"), std::string::npos) << readFile(log);

    // The cassette taken out and the toner running low show in the next queries.
    zv::test::RoadPrinterState changed = road.printerState();
    changed.cassetteFitted = false;
    changed.blackRemain = 5;
    changed.blackLow = true;
    road.setPrinterState(changed);
    ExpectQueriesMatchTheState(road);
    EXPECT_TRUE(printer.refusals().empty()) << readFile(log);
}

}  // namespace
