// The USB socket road: while a job on a usb:// queue holds the printer's USB link (the printer
// keeps back its credit on link channel 1, so the job cannot finish), `zvbidi-query` on the same
// queue reaches the printer through the relay's routing: the queue is busy, so the route URI is
// "sock_usb_lumo", whose plug-in (libcomm_usbpiper) sends every packet to the socket relay of the
// job's USB port, which puts it on link channel 2 of the job's own link. Once the test lets go,
// the job completes; with the queue idle again, a status query takes the command-file route: a
// command job on the queue, whose filter (zvcmdfilter in its road mode) asks the printer over that
// job's link and hands the reply back.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/road_fixture.h"

namespace {

using zv::test::readFile;
using zv::test::RunResult;

constexpr const char *kQueue = "zvusbsock";
constexpr const char *kRelaySocket = "/var/cache/Zorvan/CUPS_QLMR/zvusbsock";

// Polls until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// The printer's state with its print-channel credit kept back, written as the fixture writes it.
void HoldCredit(const zv::test::RoadFixture &road) {
    const std::string fresh = road.stateFile() + ".held";
    zv::test::writeFile(
        fresh, zv::test::RoadStateText(road.printerState()) + "fault link-hold-print\n", 0600);
    std::filesystem::rename(fresh, road.stateFile());
}

TEST(UsbSocketRoad, QueriesReachTheBusyPrinterThroughTheJobsLinkAndTheIdleOneByCommandJob) {
    std::string why;
    if (!zv::test::RoadFixture::Ready(false, why)) GTEST_SKIP() << why;
    zv::test::RoadFixture road("zvusbsockroad");
    zv::test::SimPrinter &printer = road.startPrinter(zv::test::SimPrinter::Wire::usbLink);
    ASSERT_TRUE(printer.running());
    HoldCredit(road);
    zv::test::CupsdFixture &cups = road.startCups();
    const std::string ppd = road.testPpd();
    cups.addQueue(kQueue, ppd, printer.deviceUri("usb"));
    zv::test::writeFile(road.work().file("cmdfilter/mode"), "road");
    const std::string packets = printer.record() + "/packets.log";
    const std::string commandRecord = road.work().file("cmdfilter/record");

    const std::string pdf = road.twoPagePdf();
    const int job = cups.print(kQueue, pdf);
    // The job is under way and its port's relay listens once the first data went out.
    ASSERT_TRUE(WaitFor(
        [&] {
            return readFile(packets).find("link: channel 1 answers held") != std::string::npos &&
                   std::filesystem::exists(kRelaySocket);
        },
        std::chrono::seconds(120)))
        << cups.errorLog() << readFile(packets);

    // Busy: status, consumables and the printer information go through the job's relay socket.
    const RunResult status = road.query(kQueue, "status");
    ASSERT_EQ(status.exitCode, 0) << status.err << readFile(packets);
    road.expectStatusMatches(status.out);
    const RunResult consumables = road.query(kQueue, "consumables");
    ASSERT_EQ(consumables.exitCode, 0) << consumables.err;
    road.expectConsumablesMatch(consumables.out);
    const RunResult info = road.query(kQueue, "info");
    ASSERT_EQ(info.exitCode, 0) << info.err;
    road.expectPrinterInfoMatches(kQueue, info.out);
    // None of it was a command job, and the job still waits for its credit. The printer serves
    // one connection at a time, so the requests it took meanwhile came over the job's own link.
    EXPECT_FALSE(zv::test::fileExists(commandRecord)) << readFile(commandRecord);
    const std::string held = readFile(packets);
    EXPECT_EQ(held.find("link: channel 1 answers let go"), std::string::npos);
    EXPECT_NE(held.find("\n<- Get2", held.find("link: channel 1 answers held")), std::string::npos)
        << held;
    const RunResult jobs = cups.runClient({"lpstat", "-o", kQueue});
    EXPECT_NE(jobs.out.find(std::string(kQueue) + "-" + std::to_string(job)), std::string::npos)
        << jobs.out;

    // The test lets go: the job completes and the printer's record is the raster CUPS made.
    road.setPrinterState(road.printerState());
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(240));
    ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n"
                                                    << cups.errorLog() << readFile(packets);
    ASSERT_TRUE(printer.waitForJob(0, std::chrono::seconds(60))) << readFile(packets);
    road.expectJobMatchesCupsRaster(printer.record(), 0, ppd, pdf);
    EXPECT_FALSE(std::filesystem::exists(kRelaySocket)) << "the port's relay outlived its job";

    // Idle, with the cassette taken out and the toner low: the command-file route brings the
    // change.
    zv::test::RoadPrinterState changed = road.printerState();
    changed.cassetteFitted = false;
    changed.blackLow = true;
    changed.blackRemain = 5;
    road.setPrinterState(changed);
    const RunResult idle = road.query(kQueue, "status");
    ASSERT_EQ(idle.exitCode, 0) << idle.err << readFile(commandRecord) << cups.errorLog();
    road.expectStatusMatches(idle.out);
    const std::string record = readFile(commandRecord);
    EXPECT_NE(record.find("id=114177 "), std::string::npos) << record;
    EXPECT_NE(record.find("road: printer replied"), std::string::npos) << record;
    const RunResult idleConsumables = road.query(kQueue, "consumables");
    ASSERT_EQ(idleConsumables.exitCode, 0) << idleConsumables.err << readFile(commandRecord);
    road.expectConsumablesMatch(idleConsumables.out);
    EXPECT_TRUE(printer.refusals().empty()) << readFile(packets);
}

}  // namespace
