// Process control and the client in program mode, against the scripted stand-in program
// (fake_pkmodule.cc) placed at the production path inside the test's private mount namespace.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pagedata/pk_client.h"
#include "pagedata/pk_process.h"
#include "tests/pagedata/hex_text.h"

namespace {

std::string zHexText(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return zHex(bytes);
}

std::string zCommand(int code, std::string_view payloadText) {
    if (payloadText.empty()) {
        return "C " + std::to_string(code) + " 0 ";
    }
    return "C " + std::to_string(code) + " " + std::to_string(payloadText.size() + 1) + " " +
           zHexText(payloadText);
}

std::string zPiece(std::span<const std::uint8_t> bytes) {
    return "D " + std::to_string(bytes.size()) + " " + zHex(bytes);
}

std::vector<std::uint8_t> zPattern(std::size_t count, unsigned seed) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 8));
    }
    return bytes;
}

// True only inside zv-sandbox, where /usr/bin is an overlay with a throw-away upper layer.
bool zInPrivateMountNamespace() {
    const char *flag = std::getenv("ZV_IN_SANDBOX");
    if (flag == nullptr || std::string(flag) != "1") {
        return false;
    }
    std::ifstream mounts("/proc/self/mounts");
    bool overlay = false;
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string device, point, type, options;
        fields >> device >> point >> type >> options;
        if (point == "/usr/bin") {  // the last mount on a point is the one in effect
            overlay =
                type == "overlay" && options.find("upperdir=/tmp/zv-sandbox.") != std::string::npos;
        }
    }
    return overlay;
}

class PacketModuleProcess : public ::testing::Test {
protected:
    void SetUp() override {
        // Only inside zv-sandbox may the program path be replaced.
        if (!zInPrivateMountNamespace()) {
            GTEST_SKIP() << "needs the private mount namespace of tests/support/zv-sandbox";
        }
        signal(SIGPIPE, SIG_DFL);  // a write to a dead program must not end this process
        char logTemplate[] = "/tmp/zv-fake-pk-log.XXXXXX";
        const int fd = mkstemp(logTemplate);
        ASSERT_GE(fd, 0);
        close(fd);
        logPath_ = logTemplate;
        setenv("ZV_FAKE_PK_LOG", logPath_.c_str(), 1);
        SetMode("");
        InstallProgram(0755);
    }

    void TearDown() override {
        if (!logPath_.empty()) {
            unlink(logPath_.c_str());
        }
    }

    static void SetMode(const char *mode) { setenv("ZV_FAKE_PK_MODE", mode, 1); }

    // Puts the stand-in at the program path (inside the namespace's writable overlay).
    static void InstallProgram(mode_t mode) {
        std::ifstream in(ZV_FAKE_PKMODULE, std::ios::binary);
        ASSERT_TRUE(in.good());
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const std::string temp = std::string(kPacketModulePath) + ".test-tmp";
        unlink(temp.c_str());
        const int fd =
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(fchmod(fd, mode), 0);
        close(fd);
        ASSERT_EQ(rename(temp.c_str(), kPacketModulePath), 0) << std::strerror(errno);
    }

    static void RemoveProgram() { unlink(kPacketModulePath); }

    std::vector<std::string> LogLines() const {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The logged lines after the probe, arguments and descriptor lines.
    std::vector<std::string> Frames() const {
        std::vector<std::string> frames;
        for (const std::string &line : LogLines()) {
            if (line[0] == 'C' || line[0] == 'D' || line == "DIE" || line == "EOF") {
                frames.push_back(line);
            }
        }
        return frames;
    }

    std::string logPath_;
};

TEST_F(PacketModuleProcess, ProbeTellsWhetherTheProgramCanRun) {
    EXPECT_EQ(zvprocCanExecModule(), 1);  // started without arguments it exits 1 at once
    SetMode("probe44");
    EXPECT_EQ(zvprocCanExecModule(), 0);
    SetMode("probe127");
    EXPECT_EQ(zvprocCanExecModule(), 0);
    SetMode("");
    InstallProgram(0644);
    EXPECT_EQ(zvprocCanExecModule(), 0);  // not executable
    RemoveProgram();
    EXPECT_EQ(zvprocCanExecModule(), 0);  // missing
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"P", "P", "P"}));
}

// The program starts while the probe runs; when the probe turns it down, the program is killed
// before any command reaches it and reaped, and the fallback serves the job.
TEST_F(PacketModuleProcess, ProgramTheProbeTurnsDownGetsNoCommandAndIsReaped) {
    for (const char *mode : {"probe44", "probe127"}) {
        SetMode(mode);
        ZvpkClient *client = zvpkNew(2, 1);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->mode, kZvpkModeFallback);
        EXPECT_EQ(client->process, -1);
        EXPECT_EQ(client->pipes.commandFd, -1);
        EXPECT_EQ(zvpkSetJobAttr(client, "ps:A=1;"), 0);
        zvpkDestroy(client);
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
        EXPECT_EQ(errno, ECHILD);
        EXPECT_TRUE(Frames().empty());
    }
}

TEST_F(PacketModuleProcess, JobSendsTheFramesInOrderWithGatheredDataInOnePiece) {
    // The back channel (3) reaches the program as the filter has it; a free side-channel slot (4)
    // is taken by no pipe end; a descriptor the host left open without close-on-exec above them
    // must not reach the program.
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    for (int &end : output) {
        const int lifted = fcntl(end, F_DUPFD, 10);
        ASSERT_GE(lifted, 10);
        close(end);
        end = lifted;
    }
    const int backChannel = open("/dev/null", O_RDONLY);
    ASSERT_GE(backChannel, 0);
    ASSERT_EQ(dup2(backChannel, 3), 3);
    if (backChannel != 3) close(backChannel);
    close(4);
    const int stray = fcntl(3, F_DUPFD, 10);
    ASSERT_GE(stray, 10);

    ZvpkClient *client = zvpkNew(2, output[1]);
    ASSERT_NE(client, nullptr);
    ASSERT_EQ(client->mode, kZvpkModeProgram);
    const char *attributes = "ps:PageSize=A4;updf:MediaSize=iso_a4_210x297mm;";
    EXPECT_EQ(zvpkSetJobAttr(client, attributes), 0);
    PageInfoRecord info{};
    EXPECT_EQ(zvpkGetPageInfo(client, &info), 0);
    EXPECT_EQ(zvpkStartOutput(client), 0);
    const std::vector<std::uint8_t> data = zPattern(10000, 7);
    EXPECT_EQ(zvpkSendData(client, std::span(data).first(6000)), 0);
    EXPECT_EQ(zvpkSendData(client, std::span(data).subspan(6000)), 0);
    EXPECT_EQ(client->gathered.size(), 10000u);
    EXPECT_EQ(zvpkEndOutput(client), 0);
    EXPECT_TRUE(client->gathered.empty());
    const pid_t pid = client->process;
    const ZvpkPipes pipes = client->pipes;
    zvpkDestroy(client);
    EXPECT_EQ(kill(pid, 0), -1);  // waited for and reaped
    EXPECT_EQ(fcntl(pipes.commandFd, F_GETFD), -1);

    const std::span<const std::uint8_t> all(data);
    EXPECT_EQ(Frames(), (std::vector<std::string>{
                            zCommand(3, attributes),
                            zCommand(17, ""),
                            zCommand(1, ""),
                            zCommand(7, "10000"),
                            zPiece(all),
                            zCommand(2, ""),
                            zCommand(240, ""),
                        }));

    // The page information: white space before a name and after "=" is skipped; a name with
    // white space before its "=" is unknown and leaves its field alone.
    EXPECT_STREQ(info.page_name, "A3");
    EXPECT_STREQ(info.page_orient, "");
    EXPECT_STREQ(info.resolution, "1200");
    EXPECT_STREQ(info.media_type, "");
    EXPECT_STREQ(info.toner_save, "Off");
    EXPECT_STREQ(info.bind_edge_shift, "7");
    EXPECT_STREQ(info.duplex, "True");

    // The probe runs while the program starts, so its line may come before, between or after
    // the program's argument and descriptor lines.
    std::vector<std::string> lines;
    for (const std::string &line : LogLines()) {
        if (line == "P") {
            lines.insert(lines.begin(), line);
        } else if (line[0] == 'A' || line[0] == 'F') {
            lines.push_back(line);
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "P");
    ASSERT_EQ(lines[1][0], 'A');
    std::istringstream args(lines[1]);
    std::vector<std::string> words{std::istream_iterator<std::string>(args), {}};
    ASSERT_EQ(words.size(), 7u) << lines[1];
    EXPECT_EQ(words[1], kPacketModulePath);
    EXPECT_EQ(words[2], "--format=2");
    EXPECT_EQ(words[3], "--output=" + std::to_string(output[1]));
    std::set<int> expectedFds = {0, 1, 2, 3};
    const char *prefixes[] = {"--cmd_fd=", "--res_fd=", "--dat_fd="};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(words[4 + i].rfind(prefixes[i], 0), 0u) << words[4 + i];
        const int end = std::atoi(words[4 + i].c_str() + std::strlen(prefixes[i]));
        EXPECT_GE(end, 5) << words[4 + i];
        expectedFds.insert(end);
    }
    std::istringstream fdLine(lines[2].substr(1));
    const std::set<int> openFds{std::istream_iterator<int>(fdLine), {}};
    EXPECT_EQ(openFds, expectedFds) << lines[2];
    close(stray);
    close(3);
    close(output[0]);
    close(output[1]);
}

TEST_F(PacketModuleProcess, GatheredDataGoesFirstAndRequestsCarryTheirPayloads) {
    ZvpkClient *client = zvpkNew(2, 1);
    ASSERT_NE(client, nullptr);
    const std::vector<std::uint8_t> first = zPattern(kZvpkGatherSize - 100, 1);
    const std::vector<std::uint8_t> second = zPattern(200, 2);
    const std::vector<std::uint8_t> third = zPattern(kZvpkGatherSize, 3);
    EXPECT_EQ(zvpkSendData(client, first), 0);
    EXPECT_EQ(zvpkSendData(client, second), 0);  // over the size: the first goes, the second stays
    EXPECT_EQ(client->gathered.size(), 200u);
    EXPECT_EQ(zvpkFlushSendData(client), 0);
    EXPECT_EQ(zvpkSendData(client, third), 0);  // a whole piece leaves at once
    EXPECT_TRUE(client->gathered.empty());
    EXPECT_EQ(zvpkNextPage(client), 0);  // nothing gathered: no data command
    zvpipe::RegistrationGaps gaps{};
    EXPECT_EQ(zvpkGetDigregData(client, &gaps), 0);
    EXPECT_EQ(zvpkSetTime(client), 0);
    // Pairs that cannot be told apart in the text (a ";" in a key or value) are left out.
    char key[] = "ZVOptCalibType", value[] = "5", noValue[] = "Skipped";
    char splitKey[] = "A", splitValue[] = "x;ZVOptCalibType;9", oddKey[] = "B;C", oddValue[] = "1";
    OptionlistEntry skipped{noValue, nullptr, nullptr};
    OptionlistEntry oddName{oddKey, oddValue, &skipped};
    OptionlistEntry split{splitKey, splitValue, &oddName};
    OptionlistEntry option{key, value, &split};
    EXPECT_EQ(zvpkGetCalibData(client, &option), 0);
    // Requests too long for their frame fail without sending anything: a cut calibration text
    // would pair names with the wrong values.
    std::string longValue(8192 - std::strlen("ZVOptCalibType;;"), 'v');
    OptionlistEntry longOption{key, longValue.data(), nullptr};
    EXPECT_EQ(zvpkGetCalibData(client, &longOption), -1);
    longValue.pop_back();
    longOption.value = longValue.data();
    EXPECT_EQ(zvpkGetCalibData(client, &longOption), 0);  // 8191 characters and the zero fit
    const std::string longText = "ps:A=" + std::string(32767, 'a');
    EXPECT_EQ(zvpkSetJobAttr(client, longText.c_str()), -1);
    EXPECT_EQ(zvpkStartOutput(client), 0);  // still in step with the program
    zvpkDestroy(client);

    const std::vector<std::string> frames = Frames();
    ASSERT_EQ(frames.size(), 14u);
    EXPECT_EQ(frames[0], zCommand(7, std::to_string(first.size())));
    EXPECT_EQ(frames[1], zPiece(first));
    EXPECT_EQ(frames[2], zCommand(7, "200"));
    EXPECT_EQ(frames[3], zPiece(second));
    EXPECT_EQ(frames[4], zCommand(8, ""));
    EXPECT_EQ(frames[5], zCommand(7, std::to_string(third.size())));
    EXPECT_EQ(frames[6], zPiece(third));
    EXPECT_EQ(frames[7], zCommand(16, ""));
    EXPECT_EQ(frames[8], zCommand(21, ""));
    EXPECT_EQ(frames[9], zCommand(22, ""));
    // The calibration request: "key;value;" pairs, zero-padded to 8192 bytes.
    std::vector<std::uint8_t> calib(8192, 0);
    const std::string text = "ZVOptCalibType;5;";
    std::copy(text.begin(), text.end(), calib.begin());
    EXPECT_EQ(frames[10], "C 20 8192 " + zHex(calib));
    EXPECT_EQ(frames[11].substr(0, 10), "C 20 8192 ");
    EXPECT_EQ(frames[12], zCommand(1, ""));
    EXPECT_EQ(frames[13], zCommand(240, ""));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(gaps[i], i - 6);
    }
}

TEST_F(PacketModuleProcess, ReportedDataFailureFailsEveryLaterDataCommand) {
    SetMode("fail-data=1");  // the first piece fails; the second data command reports it
    ZvpkClient *client = zvpkNew(2, 1);
    ASSERT_NE(client, nullptr);
    // Whole pieces, so each call sends one.
    const std::vector<std::uint8_t> data = zPattern(2 * kZvpkGatherSize, 3);
    EXPECT_EQ(zvpkSendData(client, std::span(data).first(kZvpkGatherSize)), 0);  // not known yet
    EXPECT_EQ(zvpkSendData(client, std::span(data).subspan(kZvpkGatherSize)), -1);
    EXPECT_EQ(zvpkSendData(client, std::span(data).first(10)), -1);
    EXPECT_EQ(zvpkFlushSendData(client), -1);  // the program answers 0, but data was lost
    EXPECT_EQ(zvpkNextPage(client), -1);
    EXPECT_EQ(zvpkEndOutput(client), -1);
    EXPECT_EQ(zvpkStartOutput(client), 0);  // not a data command
    zvpkDestroy(client);
    const std::vector<std::string> frames = Frames();
    // Nothing more is sent as page data after the failure; flush and end still reach the
    // program so that it can close the job.
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames[4], zCommand(8, ""));
    EXPECT_EQ(frames[5], zCommand(2, ""));
    EXPECT_EQ(frames[6], zCommand(1, ""));
}

TEST_F(PacketModuleProcess, FailedEndOfOutputIsReported) {
    SetMode("fail-end");
    ZvpkClient *client = zvpkNew(2, 1);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(zvpkSendData(client, zPattern(10, 4)), 0);
    EXPECT_EQ(zvpkEndOutput(client), -1);
    zvpkDestroy(client);
}

TEST_F(PacketModuleProcess, ProgramThatDiesMidJobMakesLaterCallsFailCleanly) {
    SetMode("die-at=2");
    ZvpkClient *client = zvpkNew(2, 1);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(zvpkSetJobAttr(client, "ps:A=1;"), 0);
    EXPECT_EQ(zvpkStartOutput(client), -1);  // end of file instead of a reply
    // Wait until the program is gone (without reaping it), so the next writes meet a closed
    // pipe: they must fail, not raise SIGPIPE.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(client->process), &info, WEXITED | WNOWAIT), 0);
    const std::vector<std::uint8_t> data = zPattern(kZvpkGatherSize, 5);  // sent at once
    EXPECT_EQ(zvpkSendData(client, data), -1);
    EXPECT_EQ(zvpkSendData(client, data), -1);
    PageInfoRecord page{};
    EXPECT_EQ(zvpkGetPageInfo(client, &page), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zvpkNextPage(client), -1);
    EXPECT_EQ(zvpkEndOutput(client), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR: zvpklib -->zvpkEndOutput\n\n"), std::string::npos) << log;
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 1);  // held off for the whole job
    zvpkDestroy(client);                        // reaps the dead program, does not hang
    // The job's SIGPIPE is taken, not delivered (it would end this process), and the mask is
    // back as it was.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    EXPECT_EQ(Frames(), (std::vector<std::string>{zCommand(3, "ps:A=1;"), "DIE"}));
}

// Forks of this process (the probe is spawned, the program forked).
std::atomic<int> gForks{0};

TEST_F(PacketModuleProcess, ProgramThatCannotBeExecutedIsNotStarted) {
    static const bool counting = pthread_atfork([] { gForks.fetch_add(1); }, nullptr, nullptr) == 0;
    ASSERT_TRUE(counting);
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing program" : "program not executable");
        if (missing) {
            RemoveProgram();
        } else {
            InstallProgram(0644);
        }
        const int before = gForks.load();
        ZvpkClient *client = zvpkNew(2, 1);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->mode, kZvpkModeFallback);
        EXPECT_EQ(client->process, -1);
        EXPECT_EQ(gForks.load(), before) << "a child was started for a program that cannot run";
        zvpkDestroy(client);
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left unreaped";
    }
    // A program that can run is started, one fork.
    InstallProgram(0755);
    const int before = gForks.load();
    ZvpkClient *client = zvpkNew(2, 1);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->mode, kZvpkModeProgram);
    EXPECT_EQ(gForks.load(), before + 1);
    zvpkDestroy(client);
}

TEST_F(PacketModuleProcess, ProgramThatCannotRunSelectsTheFallback) {
    char outTemplate[] = "/tmp/zv-fallback-out.XXXXXX";
    const int out = mkstemp(outTemplate);
    ASSERT_GE(out, 0);
    unlink(outTemplate);
    for (const bool missing : {false, true}) {
        SCOPED_TRACE(missing ? "missing program" : "program exits 44");
        if (missing) {
            RemoveProgram();
        } else {
            SetMode("probe44");
        }
        ZvpkClient *client = zvpkNew(2, out);
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->mode, kZvpkModeFallback);
        EXPECT_EQ(zvpkStartOutput(client), 0);
        EXPECT_EQ(zvpkSendData(client, zPattern(5000, 6)), 0);
        EXPECT_EQ(zvpkEndOutput(client), 0);
        EXPECT_EQ(zvpkSetTime(client), -1);
        zvpkDestroy(client);
    }
    struct stat st {};
    ASSERT_EQ(fstat(out, &st), 0);
    EXPECT_EQ(st.st_size, 10000);  // the bare stream went straight to the output
    std::vector<std::uint8_t> written(5000);
    ASSERT_EQ(pread(out, written.data(), written.size(), 5000), 5000);
    EXPECT_EQ(written, zPattern(5000, 6));
    close(out);
    EXPECT_TRUE(Frames().empty());
}

TEST(FallbackOutput, ANonBlockingOutputThatFillsStillGetsEveryByteAndAGoneReaderFails) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    const std::vector<std::uint8_t> sent = zPattern(1 << 20, 3);
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        std::uint8_t chunk[8192];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
            received.insert(received.end(), chunk, chunk + n);
            usleep(200);  // slower than the writer: the pipe fills and refuses now and then
        }
    });
    EXPECT_EQ(zvprocWriteAll(fds[1], sent), 0);
    close(fds[1]);
    reader.join();
    EXPECT_TRUE(received == sent);

    close(fds[0]);

    // The reader is gone: an error result, not a signal and not a wait.
    int gone[2];
    ASSERT_EQ(pipe(gone), 0);
    close(gone[0]);
    EXPECT_EQ(zvprocWriteAll(gone[1], sent), -1);
    close(gone[1]);
}

}  // namespace
