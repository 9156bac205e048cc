// Running the installed packet module program inside zv-sandbox: the recording stand-in of the
// information service put in place as libdevinfor.so, a private cupsd whose queues carry small
// PPDs, and the program started with its three pipes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

#ifndef ZV_DEVINFO_DOUBLE
#error "ZV_DEVINFO_DOUBLE names the built stand-in libdevinfor.so"
#endif

namespace zvprog {

inline constexpr char kProgram[] = "/usr/bin/zvpkmodulelumor";
inline constexpr char kLibsFolder[] = "/usr/lib/Zorvan/CUPS_QLMR/Libs";

// True inside the private mount namespace of zv-sandbox.
inline bool InSandbox() {
    const char *flag = std::getenv("ZV_IN_SANDBOX");
    return flag != nullptr && std::string(flag) == "1";
}

// Puts the stand-in service where the program looks for libdevinfor.so (over any real one).
inline void InstallServiceDouble() {
    std::filesystem::create_directories(kLibsFolder);
    const std::string target = std::string(kLibsFolder) + "/libdevinfor.so";
    // The staged name is a link to the real library in the build tree: copying onto it would
    // overwrite that library outside the sandbox. Removing the link only hides it in the
    // sandbox's throw-away layer.
    std::filesystem::remove(target);
    std::filesystem::copy_file(ZV_DEVINFO_DOUBLE, target,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(target.c_str(), 0755);
}

// A small PPD whose driver root line is `root_line` (the whole line, without its end).
inline std::string TestPpd(const std::string &root_line) {
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"ZVTEST.PPD\"\n"
           "*Manufacturer: \"Zorvan\"\n"
           "*Product: \"(Zorvan Test)\"\n"
           "*ModelName: \"Zorvan Test\"\n"
           "*ShortNickName: \"Zorvan Test\"\n"
           "*NickName: \"Zorvan Test\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n"
           "*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n"
           "*Throughput: \"1\"\n"
           "*TTRasterizer: Type42\n"
           "*ZVOtherKey: \"*ZVDriverRootPath\"\n" +
           root_line +
           "\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n"
           "*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*DefaultImageableArea: A4\n"
           "*ImageableArea A4/A4: \"0 0 595 842\"\n"
           "*DefaultPaperDimension: A4\n"
           "*PaperDimension A4/A4: \"595 842\"\n";
}

// The whole content of a file, or "" when it cannot be read.
inline std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A private cupsd with queues made from PPD texts; CUPS_SERVER points at it.
class Cups {
public:
    Cups() : cupsd_(std::make_unique<zv::test::CupsdFixture>()), dir_("zvpkppd") {
        ::setenv("CUPS_SERVER", cupsd_->server().c_str(), 1);
    }
    ~Cups() { ::unsetenv("CUPS_SERVER"); }
    void AddQueue(const std::string &name, const std::string &ppd_text) {
        const std::string ppd = dir_.file(name + ".ppd");
        zv::test::writeFile(ppd, ppd_text, 0644);
        cupsd_->addQueue(name, ppd, zv::test::CupsdFixture::backendUri(dir_.file(name + ".out")));
    }

private:
    std::unique_ptr<zv::test::CupsdFixture> cupsd_;
    zv::test::TempDir dir_;
};

// Once per test suite: SIGPIPE ignored (a program that ended early must not take the test down),
// the stand-in service in place and a private cupsd. Tests skip outside the sandbox.
class SandboxSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!InSandbox()) return;
        ::signal(SIGPIPE, SIG_IGN);
        InstallServiceDouble();
        cups_ = new Cups();
    }
    static void TearDownTestSuite() {
        delete cups_;
        cups_ = nullptr;
    }
    void SetUp() override {
        if (!InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
        ASSERT_NE(cups_, nullptr);
    }
    // True when SetUp of this base skipped or failed the test.
    bool Stopped() const { return IsSkipped() || HasFatalFailure(); }

    static inline Cups *cups_ = nullptr;
};

// The program started on three fresh pipes; our ends are kept here.
struct Program {
    pid_t pid = -1;
    int command = -1;  // write end of the command pipe
    int reply = -1;    // read end of the reply pipe
    int data = -1;     // write end of the data pipe

    // Starts the program with the descriptor arguments and any extra ones.
    static Program Start(const std::vector<std::string> &extra = {}) {
        int cmd[2], rep[2], dat[2];
        Program p;
        if (::pipe2(cmd, O_CLOEXEC) != 0 || ::pipe2(rep, O_CLOEXEC) != 0 ||
            ::pipe2(dat, O_CLOEXEC) != 0) {
            return p;
        }
        std::vector<std::string> args{"zvpkmodulelumor",
                                      "--format=2",
                                      "--output=1",
                                      "--cmd_fd=" + std::to_string(cmd[0]),
                                      "--res_fd=" + std::to_string(rep[1]),
                                      "--dat_fd=" + std::to_string(dat[0])};
        args.insert(args.end(), extra.begin(), extra.end());
        p.pid = ::fork();
        if (p.pid == 0) {
            for (int fd : {cmd[0], rep[1], dat[0]}) {
                ::fcntl(fd, F_SETFD, 0);
            }
            std::vector<char *> argv;
            for (auto &arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(kProgram, argv.data());
            ::_exit(126);
        }
        ::close(cmd[0]);
        ::close(rep[1]);
        ::close(dat[0]);
        p.command = cmd[1];
        p.reply = rep[0];
        p.data = dat[1];
        return p;
    }

    // Closes our ends and waits; the exit status, or -1.
    int Wait() {
        for (int *fd : {&command, &reply, &data}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
        int status = 0;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// Runs the program with exactly these arguments (no pipes) and returns its exit status.
inline int RunBare(const std::vector<std::string> &args) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<std::string> copy = args;
        std::vector<char *> argv;
        for (auto &arg : copy) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::execv(kProgram, argv.data());
        ::_exit(126);
    }
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zvprog
