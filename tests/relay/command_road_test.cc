// The command-file route to a real printer, inside the sandbox: the relay prints a command job on
// an idle usb:// queue of a private cupsd, the stand-in command-file filter in its road mode asks
// the simulated printer over the job's own USB link (the production information service, front
// end and USB plug-in) and hands the printer's reply back to the relay.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "relay/command_file.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/zvsim_fixture.h"

namespace {

using zv::test::readFile;
using zv::test::writeFile;

constexpr const char *kDriverFolder = "/usr/lib/Zorvan/CUPS_QLMR";
constexpr const char *kPpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
constexpr const char *kStatus =
    "<?xml version=\"1.0\"?><dict><long key=\"Command\">0</long></dict>";

// A loopback port nobody listens on now, for the relay's reply listener.
int FreePort() {
    const zv::base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

class CommandRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
        // The filter runs as the CUPS user and writes its record here.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        writeFile(dir.file("mode"), "road");
        // The filter's information session, run as the CUPS user, keeps the printer's files in
        // the installed cache folders.
        zv::test::makeInstalledCacheFolders();
        writeFile(dir.file("command.ppd"), readFile(kPpd) +
                                               "*cupsFilter2: \"application/vnd.cups-command "
                                               "application/vnd.zorvan-command 0 zvcmdfilter\"\n");
    }

    // A private cupsd with the queue "zvcmd" on the simulated printer's USB link.
    std::unique_ptr<zv::test::CupsdFixture> Start(const zv::test::SimPrinter &printer) {
        zv::test::CupsdOptions options;
        options.filters = {ZV_CMD_FILTER};
        options.env = {"ZVCMDFILTER_CONTROL=" + dir.path()};
        auto cups = std::make_unique<zv::test::CupsdFixture>(options);
        setenv("CUPS_SERVER", cups->server().c_str(), 1);
        cupsSetServer(cups->server().c_str());
        cups->addQueue("zvcmd", dir.file("command.ppd"), printer.deviceUri("usb"));
        return cups;
    }

    int Status(std::string &reply) {
        char *text = nullptr;
        uint32_t length = 0;
        const int result = sendXmlData("zvcmd", nullptr, 0x1be01, kStatus,
                                       long(std::char_traits<char>::length(kStatus)), &text,
                                       &length, "en", kDriverFolder, FreePort());
        reply = text == nullptr ? "" : std::string(text, length);
        std::free(text);
        return result;
    }

    // The newest job of the queue.
    static int LastJob() {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs(&jobs, "zvcmd", 0, CUPS_WHICHJOBS_ALL);
        int newest = 0;
        for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
        cupsFreeJobs(count, jobs);
        return newest;
    }

    std::string Record() const {
        return zv::test::fileExists(dir.file("record")) ? readFile(dir.file("record")) : "";
    }

    zv::test::TempDir dir{"zvcmdroad"};
};

TEST_F(CommandRoad, IdleQueueAnswersWithThePrintersStatusOverTheJobsLink) {
    zv::test::TempDir printerDir("zvcmdsim");
    zv::test::SimPrinter printer(printerDir.path(),
                                 "ex-status-count 1\nex-status-word 3 0x481\n"
                                 "ex-consumable 10 0x11223344\n",
                                 zv::test::SimPrinter::Wire::usbLink);
    ASSERT_TRUE(printer.running());
    const auto cups = Start(printer);

    std::string reply;
    ASSERT_EQ(Status(reply), 0) << Record() << cups->errorLog()
                                << readFile(printer.record() + "/packets.log");
    EXPECT_NE(Record().find("road: printer replied"), std::string::npos) << Record();
    // The reply is the printer's status as the device layer writes it: its status word 0x481
    // says an error may be skipped, a consumable needs attention and the clock wants setting.
    writeFile(dir.file("reply.xml"), reply);
    const zv::test::RunResult parsed = zv::test::runProgram(
        {"python3", "-c",
         "import sys, xml.etree.ElementTree as E\n"
         "root = E.parse(sys.argv[1]).getroot()\n"
         "print(root.find(\"long[@key='Command']\").text, root.find(\"string[@key="
         "'StatusGroup']\").text, *[e.text for e in root.find(\"array[@key='Operation']\")])\n",
         dir.file("reply.xml")});
    EXPECT_EQ(parsed.out, "0 Idle ErrorSkip Consumable NeedSetTime\n") << parsed.err << reply;
    // The control channel of the job's link carried the request; the print channel nothing.
    const std::string log = readFile(printer.record() + "/packets.log");
    EXPECT_NE(log.find("link: Open channel 2 result 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("link: Open channel 1"), std::string::npos) << log;
    const int job = LastJob();
    EXPECT_EQ(cups->waitForJob(job), zv::test::JobState::Completed);
}

TEST_F(CommandRoad, APrinterThatRefusesTheLinkFailsTheCommandJob) {
    zv::test::TempDir printerDir("zvcmdsim");
    zv::test::SimPrinter printer(printerDir.path(), "fault link-open-result 3\n",
                                 zv::test::SimPrinter::Wire::usbLink);
    ASSERT_TRUE(printer.running());
    const auto cups = Start(printer);

    std::string reply;
    EXPECT_EQ(Status(reply), -4) << Record();
    EXPECT_EQ(reply, "");
    EXPECT_NE(Record().find("road: no reply from the printer"), std::string::npos) << Record();
    // The job did not end as completed, and the log says why.
    const zv::test::JobState state = cups->waitForJob(LastJob());
    EXPECT_TRUE(state == zv::test::JobState::Canceled || state == zv::test::JobState::Aborted)
        << toString(state);
    const std::string why = "the printer did not answer the command";
    EXPECT_NE(cups->errorLogWith(why).find(why), std::string::npos);
}

}  // namespace
