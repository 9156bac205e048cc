// Request routing through a private cupsd, inside the sandbox (command files go under
// /var/cache/Zorvan): the command-file route with a stand-in command-file filter and a stand-in
// "usb" backend, the direct route to a stand-in information library, and the queue look-ups.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "relay/command_file.h"
#include "relay/relay_api.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

namespace {

using zv::test::readFile;
using zv::test::writeFile;

constexpr const char *kFakeInfo = ZV_FAKE_INFO_FULL;
// Must match, letter for letter, the folder the command-file route writes into: the first test
// looks for it in the recorded path, and CommandFilesLeft would find nothing under any other
// spelling.
constexpr const char *kCommandFolder = "/var/cache/Zorvan/CUPS_QLMR/CommandFileFilterr";

// Builds a small one-page-size PPD. With commandFilter set, the queue can run CUPS command files
// through zvcmdfilter; without it the text is the same except for that one line.
std::string PpdText(bool commandFilter) {
    std::string text =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVROUTE.PPD\"\n"
        "*Manufacturer: \"Zorvan\"\n*Product: \"(QX Test)\"\n*ModelName: \"Zorvan QX Test\"\n"
        "*ShortNickName: \"Zorvan QX Test\"\n*NickName: \"Zorvan QX Test\"\n"
        "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
        "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n";
    // The fields are the source type, the type the filter produces, its cost (0) and the program
    // name. The program is found by name, so the fixture must install a filter called zvcmdfilter.
    if (commandFilter) {
        text +=
            "*cupsFilter2: \"application/vnd.cups-command application/vnd.zorvan-command 0 "
            "zvcmdfilter\"\n";
    }
    return text +
           "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 "
           "842\"\n*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
}

// Asks the kernel for an unused loopback port. The address is zero-initialised, so bind sees port
// 0 and picks a number, getsockname reads it back, and the socket is closed so that the exchange
// can bind the same port.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The kernel reports the port in network byte order, while the relay calls take it in host
    // order.
    return ntohs(address.sin_port);
}

// Polls until the condition holds or ten seconds have passed.
template <typename Condition>
bool WaitFor(Condition condition) {
    // A steady clock keeps the limit at ten seconds even if the system time is changed during the
    // run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return condition();
}

class RouteTest : public ::testing::Test {
protected:
    // Runs once for the suite. The control folder must exist before the server starts, because its
    // path goes into the environment that the filter and backend receive.
    static void SetUpTestSuite() {
        control = new zv::test::TempDir("zvroute");
        // The filter and backend run as the CUPS user and write their records here.
        std::filesystem::permissions(control->path(), std::filesystem::perms::all);
        zv::test::CupsdOptions options;
        options.filters = {ZV_CMD_FILTER};
        options.backends = {ZV_USB_BACKEND};
        options.env = {"ZVCMDFILTER_CONTROL=" + control->path(),
                       "ZVUSBBACKEND_CONTROL=" + control->path()};
        cups = new zv::test::CupsdFixture(options);
        // The variable reaches programs started from here, and cupsSetServer covers the CUPS calls
        // made inside this process. Both must name the private server, or look-ups and client
        // commands would talk to different ones.
        setenv("CUPS_SERVER", cups->server().c_str(), 1);
        cupsSetServer(cups->server().c_str());
        writeFile(control->file("command.ppd"), PpdText(true));
        writeFile(control->file("plain.ppd"), PpdText(false));
        // The four queues cover the kinds of device URI the routing tells apart: USB, ipp, dnssd
        // and a wrapped USB one. DeviceUrisAgreeWithLpstat counts them, so a queue added here
        // changes the number it expects.
        cups->addQueue("zvusb", control->file("command.ppd"), "usb://Zorvan/QX?serial=77");
        cups->addQueue("zvipp", control->file("plain.ppd"), "ipp://192.0.2.9/ipp/print");
        cups->addQueue("zvdnssd", control->file("plain.ppd"),
                       "dnssd://Zorvan%20QX._ipp._tcp.local/?uuid=1");
        // The URI starts as a socket one and carries the real USB URI at its end, so a check of
        // the scheme alone would take this queue for a network printer.
        cups->addQueue("zvprot", control->file("command.ppd"),
                       "socket://localhost:9100/?snmp=false/usb://Zorvan/QX?serial=78");
    }
    static void TearDownTestSuite() {
        // The server goes first, since its filter and backend may still be using files in the
        // control folder.
        delete cups;
        delete control;
        cups = nullptr;
        control = nullptr;
    }

    void SetUp() override {
        setenv("ZVFAKEINFO_LOG", control->file("info-calls").c_str(), 1);
        unsetenv("ZVFAKEINFO_RESULT");
        setenv("ZVFAKEINFO_REPLY", "<direct/>", 1);
        std::filesystem::remove(control->file("info-calls"));
        std::filesystem::remove(control->file("record"));
        std::filesystem::remove(control->file("mode"));
        std::filesystem::remove(control->file("hold"));
        std::filesystem::remove(control->file("await"));
        std::filesystem::remove(control->file("go"));
        writeFile(control->file("reply"), "<reply>from the filter</reply>");
        // "hold" is already gone here, so a job left from an earlier test can end. Waiting for
        // idle matters because a printer that is still processing would send the next request down
        // the direct route.
        cups->runClient({"cancel", "-a", "zvusb"});
        WaitFor([] { return getPrinterState("zvusb") == IPP_PSTATE_IDLE; });
    }
    // Releases the backend even when an assertion left the test early, so that a held job does not
    // go on occupying the queue.
    void TearDown() override { std::filesystem::remove(control->file("hold")); }

    // An absent record reads as an empty string, so comparing with "" checks that the filter wrote
    // nothing.
    std::string Record() const {
        return zv::test::fileExists(control->file("record")) ? readFile(control->file("record"))
                                                             : "";
    }
    std::string InfoCalls() const {
        return zv::test::fileExists(control->file("info-calls"))
                   ? readFile(control->file("info-calls"))
                   : "";
    }
    // A folder that does not exist counts as having no files left. If it exists but cannot be
    // listed, is_empty returns false and the result is true, so the check fails rather than
    // passing unnoticed.
    bool CommandFilesLeft() const {
        std::error_code ignored;
        return std::filesystem::exists(kCommandFolder) &&
               !std::filesystem::is_empty(kCommandFolder, ignored);
    }
    // Prints a raw job that the stand-in backend keeps running while "hold" exists.
    int HoldPrinter(const std::string &report) {
        // The file must exist before the job is printed, or the backend could finish at once. Its
        // text is what the backend reports, such as "STATE: +offline-report"; an empty text holds
        // the job without a report.
        writeFile(control->file("hold"), report);
        writeFile(control->file("raw"), "raw job\n");
        return cups->print("zvusb", control->file("raw"), {"raw"});
    }

    // Sends through the full routing. Across these tests 0 is success, -1 an unknown queue, -2 a
    // stopped printer, -3 a failed network route, -4 a USB printer that is offline or whose
    // command-file route failed, and -5 a USB printer that is busy. A port of 0 stands for a fresh
    // free one.
    int Send(const char *queue, const std::string &xml, char **reply, uint32_t *length,
             int port = 0, long id = 0x1be01) {
        return sendXmlData(queue, nullptr, id, xml.c_str(), static_cast<long>(xml.size()), reply,
                           length, "en", kFakeInfo, port == 0 ? FreePort() : port);
    }

    // Owned by the suite: created in SetUpTestSuite, deleted and reset to null in
    // TearDownTestSuite.
    static zv::test::TempDir *control;
    static zv::test::CupsdFixture *cups;
};

zv::test::TempDir *RouteTest::control = nullptr;
zv::test::CupsdFixture *RouteTest::cups = nullptr;

TEST_F(RouteTest, IdleUsbPrinterAnswersThroughACommandJob) {
    const std::string xml(200, 'x');
    char *reply = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(sendXmlData("zvusb", nullptr, 114177, xml.c_str(), 200, &reply, &length, "ja",
                          kFakeInfo, 50000),
              0)
        << Record() << cups->errorLog();
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::string(reply, length), "<reply>from the filter</reply>");
    std::free(reply);
    const std::string record = Record();
    // The id, length, locale and port must reach the filter unchanged, together with the whole
    // request, so all of them are matched as one string.
    EXPECT_NE(record.find("id=114177 length=200 locale=ja port=50000 xml=" + xml),
              std::string::npos)
        << record;
    EXPECT_NE(
        record.find("ZVCallCommandFileFilter=" + std::string(kCommandFolder) + "/zvusbCmdFile"),
        std::string::npos)
        << record;
    EXPECT_NE(record.find("usb-no-reattach"), std::string::npos) << record;
    // The filter read the file by its name, as the CUPS user, while the exchange ran; nobody
    // else may change it, and it is gone once the reply is in.
    const size_t modeAt = record.find("file-mode=");
    ASSERT_NE(modeAt, std::string::npos) << record;
    // Skips the ten characters of "file-mode=" and reads four octal digits. With "0644", for
    // example, the owner bits 0600 are all set and the group and other write bits 0022 are clear,
    // so both checks pass.
    const unsigned long mode = std::stoul(record.substr(modeAt + 10, 4), nullptr, 8);
    EXPECT_EQ(mode & 0600u, 0600u) << record;
    EXPECT_EQ(mode & 0022u, 0u) << record;
    EXPECT_FALSE(CommandFilesLeft());
    EXPECT_EQ(InfoCalls(), "");  // the information service was not asked
    // The folder others write into is sticky.
    EXPECT_EQ(std::filesystem::status(kCommandFolder).permissions(),
              std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
}

TEST_F(RouteTest, TheReplyLengthIsTakenWithOrWithoutAZeroByte) {
    // Both reply forms must give the same length, so a trailing zero byte is not counted as part
    // of the reply.
    for (const char *mode : {"reply", "bare"}) {
        SCOPED_TRACE(mode);
        writeFile(control->file("mode"), mode);
        char *reply = nullptr;
        uint32_t length = 0;
        ASSERT_EQ(sendXMLData_CallCommandFileFilter("zvusb", "<req/>", 6, &reply, &length, 0x1be01,
                                                    "en", FreePort()),
                  0)
            << Record() << cups->errorLog();
        EXPECT_EQ(std::string(reply, length), "<reply>from the filter</reply>");
        std::free(reply);
        EXPECT_FALSE(CommandFilesLeft());
        // The exchange can return before its job has left the queue, so the next round starts only
        // once the printer is idle.
        ASSERT_TRUE(WaitFor([] { return getPrinterState("zvusb") == IPP_PSTATE_IDLE; }));
    }
}

TEST_F(RouteTest, AQueuedCommandJobGivesBusyWithoutAFile) {
    writeFile(control->file("held"), "#CUPS-COMMAND\nnothing\n");
    // Submitting with "-H hold" keeps the command job queued without running, so the printer stays
    // idle and the queued job alone must cause the busy result.
    const zv::test::RunResult submitted =
        cups->runClient({"lp", "-d", "zvusb", "-H", "hold", "-t", "Printer Control Command",
                         control->file("held")});
    ASSERT_EQ(submitted.exitCode, 0) << submitted.err;
    // lp answers with a text such as "request id is zvusb-12 (1 file(s))". Adding 6 steps over
    // "zvusb-", and atoi stops at the space, giving 12.
    const int held = std::atoi(submitted.out.c_str() + submitted.out.find("zvusb-") + 6);
    ASSERT_GT(held, 0);
    char *reply = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(Send("zvusb", "<x/>", &reply, &length), -5);
    EXPECT_EQ(reply, nullptr);
    EXPECT_FALSE(CommandFilesLeft());
    EXPECT_EQ(Record(), "");
    // The last argument purges the job as well as cancelling it, so it cannot make later requests
    // busy.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, "zvusb", held, 1);
}

TEST_F(RouteTest, FailedExchangesCancelTheirJob) {
    struct Case {
        const char *mode;
        int expected;
    };
    for (const Case &c : {Case{"zero", -1}, Case{"short", -1}}) {
        SCOPED_TRACE(c.mode);
        writeFile(control->file("mode"), c.mode);
        writeFile(control->file("hold"), "");  // the backend keeps the job running
        char *reply = nullptr;
        uint32_t length = 0;
        const std::string xml = "<req/>";
        EXPECT_EQ(sendXMLData_CallCommandFileFilter("zvusb", xml.c_str(), 6, &reply, &length,
                                                    0x1be01, "en", FreePort()),
                  c.expected);
        std::free(reply);
        cups_job_t *jobs = nullptr;
        // Jobs of all users and in all states are wanted, because the failed exchange may already
        // have moved its job out of the active list.
        const int count = cupsGetJobs(&jobs, "zvusb", 0, CUPS_WHICHJOBS_ALL);
        ASSERT_GT(count, 0);
        int newest = 0;
        ipp_jstate_t state = IPP_JSTATE_PENDING;
        // Job ids grow with each submission, so the highest one belongs to the exchange just made.
        for (int i = 0; i < count; ++i) {
            if (jobs[i].id > newest) {
                newest = jobs[i].id;
                state = jobs[i].state;
            }
        }
        cupsFreeJobs(count, jobs);
        // The backend would keep this job running while "hold" exists, so reaching Canceled shows
        // that the failed exchange ended it. The state read earlier is only printed on failure.
        EXPECT_EQ(cups->waitForJob(newest), zv::test::JobState::Canceled) << state;
        EXPECT_FALSE(CommandFilesLeft());
        std::filesystem::remove(control->file("hold"));
    }
    // Through the routing, a failed command-file route is reported as the printer unreachable.
    // The printer must be idle again first: a cancelled job's backend may still be ending.
    ASSERT_TRUE(WaitFor([] { return getPrinterState("zvusb") == IPP_PSTATE_IDLE; }));
    writeFile(control->file("mode"), "zero");
    char *reply = nullptr;
    uint32_t length = 0;
    // The same "zero" failure gives -1 from the direct call above and -4 here.
    EXPECT_EQ(Send("zvusb", "<x/>", &reply, &length), -4);
    std::free(reply);
}

// The three states are taken in turn on one queue, and each is undone before the next begins,
// because an earlier check in the routing would otherwise hide a later one.
TEST_F(RouteTest, StoppedOfflineAndBusyUsbPrinters) {
    char *reply = nullptr;
    uint32_t length = 0;
    // Stopped: nothing is contacted.
    ASSERT_EQ(cups->runClient({"cupsdisable", "zvusb"}).exitCode, 0);
    ASSERT_TRUE(WaitFor([] { return getPrinterState("zvusb") == IPP_PSTATE_STOPPED; }));
    EXPECT_EQ(Send("zvusb", "<x/>", &reply, &length), -2);
    ASSERT_EQ(cups->runClient({"cupsenable", "zvusb"}).exitCode, 0);
    EXPECT_EQ(Record(), "");
    EXPECT_EQ(InfoCalls(), "");

    // Offline, as a running job's backend reports it: -4 before the state is read.
    const int offlineJob = HoldPrinter("STATE: +offline-report");
    ASSERT_GT(offlineJob, 0);
    ASSERT_TRUE(WaitFor([] { return isPrinterOffline("zvusb") == 1; }));
    EXPECT_EQ(Send("zvusb", "<x/>", &reply, &length), -4);
    EXPECT_EQ(InfoCalls(), "");
    std::filesystem::remove(control->file("hold"));
    cups->waitForJob(offlineJob);
    // A leftover offline report would turn the busy case below into -4, so it must be gone before
    // the next job is held.
    ASSERT_TRUE(WaitFor([] { return isPrinterOffline("zvusb") == 0; }));

    // Busy: the direct route on the rewritten URI; its failure is -5.
    const int busyJob = HoldPrinter("");
    ASSERT_TRUE(WaitFor([] { return getPrinterState("zvusb") == IPP_PSTATE_PROCESSING; }));
    ASSERT_EQ(Send("zvusb", "<x/>", &reply, &length), 0);
    EXPECT_EQ(std::string(reply, length), "<direct/>");
    std::free(reply);
    reply = nullptr;
    // Only the scheme is replaced: "usb" becomes "sock_usb_lumo", while the printer name and
    // serial stay as they were.
    EXPECT_NE(InfoCalls().find("uri=sock_usb_lumo://Zorvan/QX?serial=77"), std::string::npos)
        << InfoCalls();
    setenv("ZVFAKEINFO_RESULT", "Info_SendXmlData=-1", 1);
    EXPECT_EQ(Send("zvusb", "<x/>", &reply, &length), -5);
    std::filesystem::remove(control->file("hold"));
    cups->waitForJob(busyJob);
}

// An ipp URI becomes websrv_lumo and a dnssd one websrv_wq_lumo, with the rest kept, escapes
// included. The same library failure is then tried on both kinds of printer to compare their
// codes.
TEST_F(RouteTest, NetworkPrintersTakeTheDirectRouteOnARewrittenUri) {
    char *reply = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(Send("zvipp", "<x/>", &reply, &length), 0);
    EXPECT_EQ(std::string(reply, length), "<direct/>");
    std::free(reply);
    reply = nullptr;
    ASSERT_EQ(Send("zvdnssd", "<x/>", &reply, &length), 0);
    std::free(reply);
    reply = nullptr;
    const std::string calls = InfoCalls();
    EXPECT_NE(calls.find("uri=websrv_lumo://192.0.2.9/ipp/print"), std::string::npos) << calls;
    EXPECT_NE(calls.find("uri=websrv_wq_lumo://Zorvan%20QX._ipp._tcp.local/?uuid=1"),
              std::string::npos)
        << calls;
    setenv("ZVFAKEINFO_RESULT", "Info_SendXmlData=-1", 1);
    EXPECT_EQ(Send("zvipp", "<x/>", &reply, &length), -3);

    // The route-only form: no state is read; the failure says which kind of printer.
    const std::string xml = "<x/>";
    EXPECT_EQ(selectSendFunctionFromPdlType("zvusb", nullptr, 1, xml.c_str(), 4, &reply, &length,
                                            "en", kFakeInfo, 0, "HCBQX"),
              -4);
    EXPECT_EQ(selectSendFunctionFromPdlType("zvipp", nullptr, 1, xml.c_str(), 4, &reply, &length,
                                            "en", kFakeInfo, 0, "HCBQX"),
              -3);
    // With "PS" as the last argument the result is -1 on the queue that gave -3 with "HCBQX", so
    // the type is weighed as well as the URI.
    EXPECT_EQ(selectSendFunctionFromPdlType("zvipp", nullptr, 1, xml.c_str(), 4, &reply, &length,
                                            "en", kFakeInfo, 0, "PS"),
              -1);
    unsetenv("ZVFAKEINFO_RESULT");
    // Clears the log of the failed calls, so the URI found below can only come from the successful
    // one.
    std::filesystem::remove(control->file("info-calls"));
    ASSERT_EQ(selectSendFunctionFromPdlType("zvusb", nullptr, 1, xml.c_str(), 4, &reply, &length,
                                            "en", kFakeInfo, 0, "HCBQX"),
              0);
    std::free(reply);
    reply = nullptr;
    // The route-only form uses lumo_usb_cdc for a USB printer, unlike the sock_usb_lumo seen when
    // the full routing finds it busy.
    EXPECT_NE(InfoCalls().find("uri=lumo_usb_cdc://Zorvan/QX?serial=77"), std::string::npos);
    // A protected URI keeps its wrapper; the embedded USB URI makes it a USB printer.
    std::filesystem::remove(control->file("info-calls"));
    ASSERT_EQ(Send("zvprot", "<x/>", &reply, &length), 0) << Record();
    std::free(reply);
    EXPECT_EQ(InfoCalls(), "");  // idle USB printer: the command-file route
    // A queue CUPS does not know has no URI.
    EXPECT_EQ(Send("zvnone", "<x/>", &reply, &length), -1);
    EXPECT_EQ(getPrinterState("zvnone"), IPP_PSTATE_IDLE);  // no state reported counts as idle
}

TEST_F(RouteTest, AForgedReplyFromAnotherUserIsIgnored) {
    // Chosen here rather than left to Send, because the forger must connect to the very port the
    // exchange listens on.
    const int port = FreePort();
    // The filter waits until the forger has had its go.
    writeFile(control->file("await"), "");
    const std::string goFile = control->file("go");
    const pid_t forger = ::fork();
    ASSERT_GE(forger, 0);
    if (forger == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        // The group is changed first, since a process that has given up root can no longer change
        // it. The child leaves through _exit, so it does not run the test program's own clean-up.
        // Exit codes 1, 2 and 3 separate no connection, no user change and no "go" file.
        if (nobody == nullptr || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) {
            ::_exit(2);
        }
        // The child may start before the parent is listening, so refused connections are retried
        // every millisecond for up to ten seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(port));
            // Plays the filter's side of the exchange: the length "6" with its zero byte, a wait
            // for the answer, then six bytes of reply. The result of recv is ignored, and
            // MSG_NOSIGNAL keeps a closed connection from killing the child, so it reaches the
            // "go" file either way.
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                ::send(fd, "6", 2, MSG_NOSIGNAL);
                char go[2];
                ::recv(fd, go, 2, 0);
                ::send(fd, "FORGED", 6, MSG_NOSIGNAL);
                ::close(fd);
                // Creating this file releases the filter, which puts the genuine reply after the
                // forged one. The user "nobody" can create it because the control folder is open
                // to all.
                const int flag = ::open(goFile.c_str(), O_CREAT | O_WRONLY, 0644);
                ::_exit(flag >= 0 ? 0 : 3);
            }
            ::close(fd);
            ::usleep(1000);
        }
        ::_exit(1);
    }
    char *reply = nullptr;
    uint32_t length = 0;
    const int result = Send("zvusb", "<x/>", &reply, &length, port);
    int status = 0;
    ::waitpid(forger, &status, 0);
    // Checked before the result: without a forger that got through, a correct reply would prove
    // nothing.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the forger never connected";
    ASSERT_EQ(result, 0) << Record();
    EXPECT_EQ(std::string(reply, length), "<reply>from the filter</reply>");
    std::free(reply);
}

TEST_F(RouteTest, SlowNobodyConnectsWithinTenSeconds) {
    writeFile(control->file("mode"), "never");
    writeFile(control->file("hold"), "");
    char *reply = nullptr;
    uint32_t length = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(
        sendXMLData_CallCommandFileFilter("zvusb", "<x/>", 4, &reply, &length, 1, "en", FreePort()),
        -1);
    // Shows that the call really waited for a connection instead of failing early. Nine seconds
    // leaves a margin below the ten-second wait.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
    // The command job was cancelled.
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs(&jobs, "zvusb", 0, CUPS_WHICHJOBS_ALL);
    int newest = 0;
    for (int i = 0; i < count; ++i) newest = std::max(newest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    EXPECT_EQ(cups->waitForJob(newest), zv::test::JobState::Canceled);
}

TEST_F(RouteTest, DeviceUrisAgreeWithLpstat) {
    const zv::test::RunResult listing = cups->runClient({"lpstat", "-v"});
    ASSERT_EQ(listing.exitCode, 0);
    int seen = 0;
    for (const std::string &line : zv::test::splitLines(listing.out)) {
        // "device for NAME: URI"
        const size_t colon = line.find(": ");
        if (line.rfind("device for ", 0) != 0 || colon == std::string::npos) continue;
        const std::string queue = line.substr(11, colon - 11);
        char *uri = nullptr;
        ASSERT_EQ(queuename_to_cups_device_uri(queue.c_str(), &uri), 0);
        ASSERT_NE(uri, nullptr) << queue;
        EXPECT_EQ(std::string(uri), line.substr(colon + 2)) << queue;
        std::free(uri);
        ++seen;
    }
    EXPECT_EQ(seen, 4);
    // Starts from a non-null value to show that the function itself sets the pointer to null for
    // an unknown queue, while still returning 0.
    char *uri = reinterpret_cast<char *>(1);
    EXPECT_EQ(queuename_to_cups_device_uri("zvnone", &uri), 0);
    EXPECT_EQ(uri, nullptr);
}

TEST_F(RouteTest, CommandArgumentsThatWouldChangeTheCommandLineAreRefused) {
    char *reply = nullptr;
    uint32_t length = 0;
    // The cases are a dot, a line break, an empty text, seventeen letters and a hyphen. The queue
    // name below is refused for its path part, which would lead out of the command folder.
    for (const char *locale : {"en.US", "ja\nx", "", "abcdefghijklmnopq", "de-DE"}) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(sendXMLData_CallCommandFileFilter("zvusb", "<x/>", 4, &reply, &length, 1, locale,
                                                    FreePort()),
                  -1);
    }
    EXPECT_EQ(sendXMLData_CallCommandFileFilter("../zvusb", "<x/>", 4, &reply, &length, 1, "en",
                                                FreePort()),
              -1);
    // No record after all six calls shows that they were refused before any job reached the
    // filter.
    EXPECT_EQ(Record(), "");
}

}  // namespace
