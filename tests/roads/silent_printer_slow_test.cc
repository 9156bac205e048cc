// A USB printer that stops answering, or never takes the job: `lp` of a PDF to a usb:// queue of a private cupsd on the
// sample PPD, whose device is the simulated printer speaking the multi-channel link. Whether it
// never answers at all or goes silent in the middle of the job, the job must end within the
// link's time-outs as failed, never as completed, with an error line of the job in the cupsd
// log, and no process of the job may be left behind.
//
// Runs inside tests/support/zv-sandbox so the driver runs from its production paths.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/zvsim_fixture.h"

namespace {

constexpr const char *kPdf = "/usr/share/cups/data/default-testpage.pdf";
constexpr const char *kPpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
constexpr const char *kHostFilter = "/usr/lib/cups/filter/zvrastertozv";

// The processes whose environment names this device: every filter and the backend of a job on
// it, and whatever they started.
std::vector<std::string> ProcessesOfDevice(const std::string &deviceUri) {
    std::vector<std::string> found;
    const std::string needle = "DEVICE_URI=" + deviceUri;
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent *entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string environment = zv::test::readFile("/proc/" + pid + "/environ");
        for (std::size_t at = 0; at < environment.size();) {
            const std::size_t end = environment.find('\0', at);
            const std::string entryText = environment.substr(at, end - at);
            if (entryText == needle) {
                std::string command = zv::test::readFile("/proc/" + pid + "/cmdline");
                for (char &c : command) c = c == '\0' ? ' ' : c;
                found.push_back(pid + " " + command);
                break;
            }
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    ::closedir(proc);
    return found;
}

TEST(SilentPrinter, AJobThePrinterStopsAnsweringOrNeverTakesEndsFailedWithAnErrorAndNothingLeft) {
    if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
    // The sample PPD is two-way over USB: the job's filters keep the printer's information in the
    // installed cache folders.
    zv::test::makeInstalledCacheFolders();
    const struct {
        const char *what;
        const char *state;
        bool linkUp;       // the job had the link and its channels before the printer fell silent
        const char *note;  // what the printer's record says of it
    } cases[] = {
        // Not even the link's Init is answered: the printer never takes the job.
        {"silent from the start", "fault link-silence-from 1\n", false,
         "link: silent from host packet 1"},
        // The link is up and the job under way when the printer stops answering.
        {"silent mid-job", "fault link-silence-from 12\n", true,
         "link: silent from host packet 12"},
        // It answers, but refuses every channel the job asks for.
        {"refusing the channels", "fault link-open-result 3\n", false,
         "link: Open channel 1 result 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zv::test::TempDir dir("zvsilent");
        zv::test::SimPrinter printer(dir.path(), c.state, zv::test::SimPrinter::Wire::usbLink);
        ASSERT_TRUE(printer.running());
        zv::test::CupsdOptions options;
        options.filters = {kHostFilter};
        zv::test::CupsdFixture cups(options);
        const std::string device = printer.deviceUri("usb");
        cups.addQueue("zvsilent", kPpd, device);

        const auto start = std::chrono::steady_clock::now();
        const int job = cups.print("zvsilent", kPdf);
        const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(120));
        const auto took = std::chrono::steady_clock::now() - start;
        const std::string log = cups.errorLog();
        const std::string record = zv::test::readFile(printer.record() + "/packets.log");
        // The link waits at most 10 s for a control answer and 5 s for print-channel credit,
        // so the job ends well within a minute.
        // CUPS stops a job whose filters failed (aborts it when its backend did): either way
        // it ends failed, with its error kept.
        EXPECT_TRUE(state == zv::test::JobState::Stopped || state == zv::test::JobState::Aborted)
            << toString(state) << "\n"
            << log;
        EXPECT_LT(took, std::chrono::seconds(60));
        bool errorOfJob = false;
        for (const std::string &line : zv::test::splitLines(log)) {
            errorOfJob =
                errorOfJob || (line.rfind("E [", 0) == 0 &&
                               line.find("[Job " + std::to_string(job) + "]") != std::string::npos);
        }
        EXPECT_TRUE(errorOfJob) << log;
        EXPECT_NE(record.find(c.note), std::string::npos) << record;
        EXPECT_EQ(record.find("link: Open channel 1 result 0") != std::string::npos, c.linkUp)
            << record;
        // Mid-job, the job stream had begun on channel 1 when the printer fell silent.
        EXPECT_EQ(record.find("\n<= ") != std::string::npos, c.linkUp) << record;

        // cupsd stops what is left of a failed job; nothing of it may outlive that.
        std::vector<std::string> left = ProcessesOfDevice(device);
        for (int i = 0; i < 100 && !left.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            left = ProcessesOfDevice(device);
        }
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

}  // namespace
