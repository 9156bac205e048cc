// Hostile jobs through a private cupsd and the whole driver, as a print-server administrator
// would try them: job options that name another user, code to load or a debug mode, and raster
// streams that are cut or damaged. The device's bytes are read back by the job-stream reader.
//
// Runs inside tests/support/zv-sandbox so the driver runs from its production paths and the
// account files can be laid out under /etc.
#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <ctime>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/hostfilter/hostfilter_fixture.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/private_tmp.h"
#include "tools/zvjob-dump/job_stream_reader.h"
#include "tools/zvstream-dump/stream_reader.h"

using testing::HasSubstr;
using testing::Not;

namespace zv::test {
namespace {

constexpr const char *kAccountFolder = "/etc/zvpanel2l/account";
constexpr const char *kQueue = "zvhostile";
constexpr const char *kProbePin = "7654321";  // 0x0074CBB1

bool inSandbox() {
    const char *flag = std::getenv("ZV_IN_SANDBOX");
    return flag != nullptr && std::string(flag) == "1";
}

// Department accounting on for the queue, with an entry for the submitter and for the victim.
void writeAccounts() {
    mkdir("/etc/zvpanel2l", 0755);
    mkdir(kAccountFolder, 0755);
    writeFile(std::string(kAccountFolder) + "/status",
              "<" + std::string(kQueue) + ">ON</" + kQueue + ">\n", 0644);
    const auto entry = [](const std::string &id, const std::string &pin) {
        return "<" + std::string(kQueue) + ">\nid=" + id + "\npassword=" + pin + "\n</" + kQueue +
               ">\n";
    };
    writeFile(std::string(kAccountFolder) + "/probe.conf", entry("1111", kProbePin), 0644);
    writeFile(std::string(kAccountFolder) + "/victim.conf", entry("8888", "9999"), 0644);
}

// Files the driver's debug modes left in /tmp since `since`, written by a filter of CUPS (user
// lp); the tests of other folders, run as root, may make their own at the same time.
std::vector<std::string> debugLeftovers(time_t since) {
    std::vector<std::string> found;
    const passwd *lp = getpwnam("lp");
    if (DIR *tmp = opendir("/tmp")) {
        while (dirent *entry = readdir(tmp)) {
            const std::string name = entry->d_name;
            struct stat st {};
            if (!name.starts_with("zvdrv") && !name.starts_with("zvpkmoduler_debug")) continue;
            if (lstat(("/tmp/" + name).c_str(), &st) != 0 || st.st_mtime < since) continue;
            if (lp == nullptr || st.st_uid == lp->pw_uid) found.push_back(name);
        }
        closedir(tmp);
    }
    return found;
}

// Prints as user "probe" with the given job options; the job id.
int printAs(CupsdFixture &cups, const std::string &file, const std::vector<std::string> &options) {
    std::vector<std::string> argv = {"lp", "-U", "probe", "-d", kQueue, "-t", "hostile"};
    for (const std::string &option : options) {
        argv.push_back("-o");
        argv.push_back(option);
    }
    argv.push_back(file);
    const RunResult r = cups.runClient(argv);
    const std::string lead = "request id is " + std::string(kQueue) + "-";
    const size_t at = r.out.find(lead);
    if (r.exitCode != 0 || at == std::string::npos) return -1;
    return std::atoi(r.out.c_str() + at + lead.size());
}

// The packets the device received, one listing each, with the reader's error (if any) last.
std::vector<std::string> devicePackets(const std::string &path) {
    const std::string bytes = readFile(path);
    const zvjobdump::Stream stream = zvjobdump::read_job_stream(
        std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    std::vector<std::string> listing;
    for (size_t i = 0; i < stream.packets.size(); ++i)
        listing.push_back(zvjobdump::describe_packet(stream.packets[i], i));
    if (!stream.error.empty()) listing.push_back("error: " + stream.error);
    return listing;
}

// Checks that the device's bytes are a closed job and gives the number of pages its page data
// carries. With the program they are packets whose data is the page-data stream; without it they
// are that stream itself.
int closedJobPages(const std::string &device, bool packets) {
    std::string data = device;
    if (packets) {
        const zvjobdump::Stream stream = zvjobdump::read_job_stream(
            std::span(reinterpret_cast<const uint8_t *>(device.data()), device.size()));
        EXPECT_EQ(stream.error, "");
        EXPECT_EQ(zvjobdump::missing_close(stream), "");
        data.clear();
        for (const auto &packet : stream.packets)
            if (packet.operation == 26) data.append(packet.data.begin(), packet.data.end());
    }
    const zvstream::ParseResult parsed =
        zvstream::Parse(std::span(reinterpret_cast<const uint8_t *>(data.data()), data.size()));
    EXPECT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
    EXPECT_EQ(zvstream::MissingClose(parsed), "");
    int pages = 0;
    for (const auto &command : parsed.commands) pages += command.code == 0x03;
    return pages;
}

class HostileJobs : public ::testing::Test {
protected:
    // A /tmp of this process's own: debug files are looked for there, and other tests running
    // at the same time write theirs into the shared one.
    static void SetUpTestSuite() {
        if (!inSandbox()) return;
        std::string why;
        ASSERT_TRUE(zv::test::EnterPrivateTmp(&why)) << why;
    }

    void SetUp() override {
        if (!inSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
        writeAccounts();
        const std::string one = writeRasterStream(dir_, true, 1);
        two_ = writeRasterStream(dir_, true, 2);
        one_ = one;
        writeFile(dir_.file("job.ras"), two_, 0644);
        chmod(dir_.path().c_str(), 0755);
        CupsdOptions options;
        options.filters = {kHostFilter};
        cups_ = std::make_unique<CupsdFixture>(options);
        cups_->addQueue(kQueue, kSamplePpd, "file://" + device());
    }

    std::string device() const { return dir_.file("device.out"); }

    // Prints and waits; the final state, with the device's packets.
    JobState run(const std::string &file, const std::vector<std::string> &options,
                 std::vector<std::string> *packets = nullptr) {
        unlink(device().c_str());
        const int job = printAs(*cups_, file, options);
        if (job < 0) return JobState::Unknown;
        const JobState state = cups_->waitForJob(job, std::chrono::seconds(120));
        if (packets != nullptr) *packets = devicePackets(device());
        return state;
    }

    TempDir dir_;
    std::string one_;
    std::string two_;
    std::unique_ptr<CupsdFixture> cups_;
};

TEST_F(HostileJobs, OptionsNamingTheUserCodeOrADebugModeChangeNothingAtTheDevice) {
    std::vector<std::string> plain;
    ASSERT_EQ(run(dir_.file("job.ras"), {}, &plain), JobState::Completed) << cups_->errorLog();
    ASSERT_FALSE(plain.empty());
    // The submitter's department reached the packets, so the table below can tell.
    EXPECT_THAT(plain.front(), HasSubstr("dept=0x00000457")) << plain.front();
    const time_t start = time(nullptr) - 1;

    const char *forms[] = {
        "ZVJobUser=victim",
        "updf:ZVJobUser=victim",
        "ps:ZVJobUser=victim",
        "ps:zvjobuser=victim",
        "updf:ZVJobUser..x=victim",
        "zvjobuser..2=victim",
        "ZVDriverRootPath=/tmp/evil/",
        "updf:ZV_PdlWrapper_PdlPath=/tmp/evil",
        "ps:zvinfo_cupscommlibpath..1=/tmp/evil.so",
        "ZV_PdlWrapper_DebugMode=2",
        "updf:ZV_PdlWrapper_DebugMode=1",
        "ps:zv_zvpkmodule_debugmode..3=1",
        "ZV_Zvpkmodule_DebugMode=1",
    };
    for (const char *form : forms) {
        SCOPED_TRACE(form);
        std::vector<std::string> packets;
        EXPECT_EQ(run(dir_.file("job.ras"), {form}, &packets), JobState::Completed);
        EXPECT_EQ(packets, plain);
        EXPECT_THAT(debugLeftovers(start), testing::IsEmpty());
    }
    // Each was dropped with a line naming the key (cupsd's log escapes the quotes).
    const std::string log = cups_->errorLog();
    for (const std::string form : forms) {
        const std::string key = form.substr(0, form.find('='));
        EXPECT_NE(log.find("Job option \\\"" + key + "\\\" dropped"), std::string::npos) << key;
    }
}

TEST_F(HostileJobs, WithEveryDebugModeOnNoSecretReachesADebugFileOrTheLog) {
    // The administrator turns every debug mode on in the queue's PPD.
    std::string ppd;
    for (const std::string &line : splitLines(readFile(kSamplePpd))) {
        if (line.starts_with("*ZV_PdlWrapper_DebugMode:")) continue;
        ppd += line + "\n";
    }
    ppd += "*ZV_PdlWrapper_DebugMode: \"1\"\n*ZV_Zvpkmodule_DebugMode: \"1\"\n";
    writeFile(dir_.file("debug.ppd"), ppd, 0644);
    cups_->addQueue(kQueue, dir_.file("debug.ppd"), "file://" + device());

    const time_t start = time(nullptr) - 1;
    const std::vector<std::string> secrets = {"pw-secret-42", "acct-secret-42",
                                              "sp-secret-42", "upw-secret-42",
                                              kProbePin,      std::string("\x00\x74\xCB\xB1", 4)};
    ASSERT_EQ(run(dir_.file("job.ras"),
                  {"ZVUsrPassword=pw-secret-42", "ZVJobAccount=5_acct-secret-42",
                   "ZVSecuredPrint=sp-secret-42", "updf:ZVUsrPassword=upw-secret-42"}),
              JobState::Completed)
        << cups_->errorLog().substr(0, 4000);

    // Every file the debug modes wrote, read back and removed.
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string &name : debugLeftovers(start)) {
        const std::string path = "/tmp/" + name;
        struct stat st {};
        lstat(path.c_str(), &st);
        if (S_ISDIR(st.st_mode)) {
            if (DIR *folder = opendir(path.c_str())) {
                while (dirent *entry = readdir(folder)) {
                    if (entry->d_name[0] != '.')
                        files.emplace_back(path + "/" + entry->d_name,
                                           readFile(path + "/" + entry->d_name));
                }
                closedir(folder);
            }
            removeTree(path);
        } else {
            files.emplace_back(path, readFile(path));
            unlink(path.c_str());
        }
    }
    std::vector<std::string> names;
    for (const auto &[path, text] : files) names.push_back(path.substr(path.rfind('/') + 1));
    EXPECT_THAT(names, testing::IsSupersetOf({"optlist.txt", "pdldata.bin"}));
    EXPECT_THAT(names, testing::Contains(testing::EndsWith(".prn")));
    for (const auto &[path, text] : files)
        for (const std::string &secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << path << " holds a secret";

    // What the job's filters wrote to standard error; cupsd itself logs the job's arguments.
    std::string filterLines;
    for (const std::string &line : splitLines(cups_->errorLog()))
        if (line.find("[Job ") != std::string::npos && line.find("argv[") == std::string::npos &&
            line.find("envp[") == std::string::npos)
            filterLines += line + "\n";
    for (const std::string &secret : secrets)
        EXPECT_EQ(filterLines.find(secret), std::string::npos) << secret;
}

TEST_F(HostileJobs, DamagedStreamsEndTheJobUncompletedAndTheNextJobPrintsInBothModes) {
    for (bool program : {true, false}) {
        SCOPED_TRACE(program ? "packet module program" : "fallback");
        // Without the program the page data generator writes the bare stream itself.
        if (!program) unlink("/usr/bin/zvpkmodulelumor");
        for (const DamagedStream &c : damagedStreams(one_, two_, 21)) {
            SCOPED_TRACE(c.what);
            writeFile(dir_.file("damaged.ras"), c.stream, 0644);
            const JobState state = run(dir_.file("damaged.ras"), {});
            EXPECT_TRUE(state == JobState::Aborted || state == JobState::Stopped)
                << toString(state);
            // The printer got the pages that were whole and the end of the job.
            EXPECT_EQ(closedJobPages(readFile(device()), program), c.wholePages);
            EXPECT_EQ(run(dir_.file("job.ras"), {}), JobState::Completed) << cups_->errorLog();
            const std::string stream = readFile(device());
            EXPECT_FALSE(stream.empty());
        }
    }
    const std::string log = cups_->errorLog();
    EXPECT_NE(log.find("the page header is cut short or invalid"), std::string::npos);
    EXPECT_NE(log.find("No pages found"), std::string::npos);
}

TEST_F(HostileJobs, ADeviceFileOnADiskThatFillsDuringTheJobNeverEndsCompleted) {
    // Two pages of noise, which no band compression makes small, on a disk that takes 64 KiB.
    const std::string noisy = dir_.file("noisy.ras");
    {
        const int fd = open(noisy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        cups_raster_t *writer = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
        cups_page_header2_t header = blackRasterHeader(4800, 1000, 600);
        header.NumCopies = 1;
        std::mt19937 random(78);
        std::vector<unsigned char> line(600);
        for (int page = 0; page < 2; ++page) {
            cupsRasterWriteHeader2(writer, &header);
            for (unsigned y = 0; y < header.cupsHeight; ++y) {
                for (unsigned char &b : line) b = static_cast<unsigned char>(random());
                cupsRasterWritePixels(writer, line.data(), static_cast<unsigned>(line.size()));
            }
        }
        cupsRasterClose(writer);
        close(fd);
        chmod(noisy.c_str(), 0644);
    }
    const std::string disk = dir_.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    const RunResult mounted =
        runProgram({"/bin/mount", "-t", "tmpfs", "-o", "size=64k,mode=0755", "tmpfs", disk});
    ASSERT_EQ(mounted.exitCode, 0) << mounted.err;
    const std::string device = disk + "/device.out";
    cups_->addQueue("zvfull", kSamplePpd, "file://" + device);
    std::vector<std::string> argv = {"lp", "-U", "probe", "-d", "zvfull", noisy};
    const RunResult r = cups_->runClient(argv);
    const std::string lead = "request id is zvfull-";
    const size_t at = r.out.find(lead);
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    const JobState state =
        cups_->waitForJob(std::atoi(r.out.c_str() + at + lead.size()), std::chrono::seconds(120));
    EXPECT_TRUE(state == JobState::Aborted || state == JobState::Stopped) << toString(state);
    // The filter's "ERROR:" line is logged as an error of the job.
    bool errorLine = false;
    for (const std::string &line : splitLines(cups_->errorLog()))
        errorLine =
            errorLine || (line.starts_with("E [") && line.find("[Job ") != std::string::npos);
    EXPECT_TRUE(errorLine) << cups_->errorLog();
    runProgram({"/bin/umount", disk});
}

}  // namespace
}  // namespace zv::test
