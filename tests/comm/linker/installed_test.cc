// Runs inside the sandbox: the front end and its plug-ins are loaded from the production driver
// folder, as the information service loads them. Test plug-ins are copied into the overlaid
// "Bidi" folder, which only this namespace sees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io.h"
#include "base/library.h"
#include "comm/common/comm_context.h"
#include "tests/comm/linker/test_plugin_log.h"

namespace {

// Exercises the installed front end through function pointers bound by name, from loading a
// plug-in to writing job bytes. The fixture opens the library for each test and stops the test
// when the sandbox, the library or a name is absent. The administrative test places plug-ins in
// the driver folder and follows a context from creation to deletion. The job tests fork a child
// whose standard output is prepared in advance, because job data leaves on descriptor 1, and the
// child reports back only through its exit code.
constexpr char kDriverFolder[] = "/usr/lib/Zorvan/CUPS_QLMR";
constexpr char kFrontEnd[] = "/usr/lib/Zorvan/CUPS_QLMR/Libs/libCUPS_Linkerr.so";

// The front end's entry points, bound by name as the information service binds them.
struct FrontEnd {
    zv::base::Library library;
    CommContext *(*createContext)(const char *, const char *, const char *, const char *, int32_t,
                                  uintptr_t) = nullptr;
    void (*deleteContext)(CommContext *) = nullptr;
    int32_t (*jobInitialize)(CommContext *, int32_t) = nullptr;
    int32_t (*jobStart)(CommContext *) = nullptr;
    int32_t (*jobWrite)(CommContext *, const void *, int32_t *) = nullptr;
    int32_t (*jobEnd)(CommContext *) = nullptr;
    void (*jobTerminate)(CommContext *) = nullptr;
    int32_t (*adminInitialize)(CommContext *, int32_t) = nullptr;
    int32_t (*adminStart)(CommContext *) = nullptr;
    // Kept as a plain address because the tests only require the name to resolve and never call
    // it; the status and utility handle entries are held the same way.
    void *adminCtrl = nullptr;
    void *adminGetStatus = nullptr;
    int32_t (*adminEnd)(CommContext *) = nullptr;
    void (*adminTerminate)(CommContext *) = nullptr;
    void *adminGetUtilHandle = nullptr;

    FrontEnd() {
        library = zv::base::Library::Open(kFrontEnd);
        // Returns with complete still true, so a caller must test library before complete.
        if (!library) return;
        Bind(createContext, "commCreateContext");
        Bind(deleteContext, "commDeleteContext");
        Bind(jobInitialize, "commJobInitialize");
        Bind(jobStart, "commJobStart");
        Bind(jobWrite, "commJobWrite");
        Bind(jobEnd, "commJobEnd");
        Bind(jobTerminate, "commJobTerminate");
        Bind(adminInitialize, "commAdminInitialize");
        Bind(adminStart, "commAdminStart");
        Bind(adminCtrl, "commAdminCtrl");
        Bind(adminGetStatus, "commAdminGetStatus");
        Bind(adminEnd, "commAdminEnd");
        Bind(adminTerminate, "commAdminTerminate");
        Bind(adminGetUtilHandle, "commAdminGetUtilHandle");
    }
    // Records a failure and carries on, so one missing name clears complete for the whole object.
    template <typename T>
    void Bind(T &slot, const char *name) {
        if (!library.Bind(name, slot)) complete = false;
    }
    // The initializer runs before the constructor body although it stands below it, so the Bind
    // calls there start from true.
    bool complete = true;
};

class Installed : public ::testing::Test {
protected:
    // The front member is built before this runs, so the library has already been opened, or has
    // failed to open, when the skip is decided. A skip or failed assertion here keeps the test
    // body from running.
    void SetUp() override {
        if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
        ASSERT_TRUE(front.library) << zv::base::Library::LastError();
        ASSERT_TRUE(front.complete);
    }
    FrontEnd front;
};

// Copies a test plug-in into the overlaid Bidi folder under a production name.
void PlacePlugin(const char *from, const char *name) {
    const std::filesystem::path to = std::filesystem::path(kDriverFolder) / "Bidi" / name;
    // copy_file without an overwrite option fails on an existing target, so a plug-in left by an
    // earlier run has to go first.
    std::filesystem::remove(to);
    std::filesystem::copy_file(from, to);
}

TEST_F(Installed, AnAdministrativePluginLoadsOnlyWithAll45Names) {
    // The two copies differ in their exported names: the multi_usb context is to load the complete
    // one, the sock_usb context the one that lacks a name.
    PlacePlugin(PLUGIN45_PATH, "libcomm_usbmuxr.so");
    PlacePlugin(PLUGIN44_PATH, "libcomm_usbpiper.so");
    // The plug-ins reach this log through the context flags, so it must outlive both contexts.
    TestPluginLog log{};
    const auto flags = reinterpret_cast<uintptr_t>(&log);

    CommContext *full =
        front.createContext("q", "multi_usb_lumo://V/M", kDriverFolder, "ja", 2, flags);
    ASSERT_NE(full, nullptr);
    EXPECT_STREQ(full->vlpdUri, "usb://V/M/PDLType=qlm");
    ASSERT_EQ(front.adminInitialize(full, 0), 0);
    EXPECT_EQ(full->adminType, 7);
    ASSERT_NE(full->bidiRec, nullptr);
    ASSERT_NE(full->bidiRec->common, nullptr);
    EXPECT_NE(full->bidiRec->common->bidi, nullptr) << "the staged wrapper library was bound";
    // The expected result is 21, the length of the rewritten URI and not of the shorter one given
    // to createContext.
    EXPECT_EQ(front.adminStart(full), static_cast<int32_t>(std::strlen("usb://V/M/PDLType=qlm")));
    EXPECT_EQ(front.adminEnd(full), 0);
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.ends, 1);
    front.adminTerminate(full);
    front.deleteContext(full);

    CommContext *lacking =
        front.createContext("q", "sock_usb_lumo://V/M", kDriverFolder, "ja", 2, flags);
    ASSERT_NE(lacking, nullptr);
    // A failed initialization must leave no plug-in type, table or device record behind, so the
    // context is deleted without start, end or terminate.
    EXPECT_EQ(front.adminInitialize(lacking, 0), -1);
    EXPECT_EQ(lacking->adminType, -1);
    EXPECT_EQ(lacking->adminTable, nullptr);
    EXPECT_EQ(lacking->bidiRec, nullptr);
    front.deleteContext(lacking);
}

// Child process: writes total bytes of a pattern through commJobWrite to a non-blocking standard
// output, writing the rest of every short write. Exit 0 when at least one write was short.
[[noreturn]] void WriteJobToStdout(FrontEnd &front, size_t total, size_t chunk) {
    CommContext *context =
        front.createContext("q", "socket://192.0.2.1", kDriverFolder, "ja", 1, 0);
    if (context == nullptr || front.jobInitialize(context, 0) != 0 || context->jobType != 1 ||
        front.jobStart(context) != 0) {
        _exit(2);
    }
    std::vector<unsigned char> data(total);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, but byte 256
    // is 1792 + 1, which truncates to 1. Lost or shifted blocks therefore show up.
    for (size_t i = 0; i < total; ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    // On a blocking pipe the write would wait until all bytes fit, and neither short writes nor
    // EAGAIN would occur.
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    size_t done = 0;
    int shortWrites = 0;
    while (done < total) {
        const size_t ask = std::min(chunk, total - done);
        // The length goes in as the count asked for and comes back as the count written, or -1 on
        // an error, so it is set afresh for each call.
        int32_t length = static_cast<int32_t>(ask);
        const int32_t rc = front.jobWrite(context, data.data() + done, &length);
        // A full pipe is not a failure: nothing was taken, so done stays put and the same bytes
        // are offered again. The wait's result is ignored because a timeout leads to the same
        // retry.
        if (rc == EAGAIN) {
            if (length != -1) _exit(4);
            (void)zv::base::WaitForEvent(1, POLLOUT,
                                         zv::base::Deadline::After(std::chrono::seconds(1)));
            continue;
        }
        if (rc != 0 || length < 0 || static_cast<size_t>(length) > ask) _exit(5);
        if (static_cast<size_t>(length) < ask) ++shortWrites;
        done += static_cast<size_t>(length);
    }
    if (front.jobEnd(context) != 0) _exit(6);
    front.jobTerminate(context);
    front.deleteContext(context);
    // Leaves with _exit so that the forked child does not run the test program's exit handlers or
    // flush its copied output buffers.
    _exit(shortWrites > 0 ? 0 : 3);
}

TEST_F(Installed, JobBytesLeaveOnStandardOutputByteForByte) {
    const size_t total = 4 * 1024 * 1024 + 13;
    const size_t chunk = 300 * 1024;  // larger than a pipe's buffer
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // Does not return, so the child never reaches the parent's reading and assertions.
        WriteJobToStdout(front, total, chunk);
    }
    // The parent must drop its own write end, or read would never report end of file after the
    // child exits.
    close(fds[1]);
    std::vector<unsigned char> got;
    std::array<unsigned char, 8192> buffer{};
    ssize_t n;
    while ((n = read(fds[0], buffer.data(), buffer.size())) > 0) {
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        // A read adds at most 8192 bytes, so the size cannot jump over this window, and the reader
        // pauses at least once in each 256 KiB.
        if (got.size() % (256 * 1024) < 8192) usleep(2000);  // let the pipe fill now and then
    }
    close(fds[0]);
    int status = 0;
    // Waits only after draining the pipe; waiting first would hang, since the child cannot finish
    // while the pipe is full.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2 setup, 3 no short write seen, 4-6 write results";
    // Stops the test on a wrong size, which keeps the index below within the received bytes.
    ASSERT_EQ(got.size(), total);
    for (size_t i = 0; i < total; ++i) {
        ASSERT_EQ(got[i], static_cast<unsigned char>(i * 7 + i / 251)) << "byte " << i;
    }
}

// Child process: one write on a prepared standard output; exit code encodes result and length.
[[noreturn]] void WriteOnce(FrontEnd &front, int32_t count, int expectedResult) {
    CommContext *context = front.createContext("q", "usb://V/M", kDriverFolder, "ja", 2, 0);
    if (context == nullptr || front.jobInitialize(context, 0) != 0) _exit(2);
    int32_t length = count;
    const int32_t rc = front.jobWrite(context, "0123456789", &length);
    _exit(rc == expectedResult && length == -1 ? 0 : 1);
}

TEST_F(Installed, FailedWritesReportTheErrorAndMinusOne) {
    struct Case {
        const char *what;
        int32_t count;
        int error;
    };
    // The negative count also meets a pipe without a reader, so EINVAL instead of EPIPE shows that
    // the count is judged before anything is written.
    for (const Case c : {Case{"closed standard output", 10, EBADF}, Case{"reader gone", 10, EPIPE},
                         Case{"negative count", -5, EINVAL}}) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The reader is gone before the write: no end of the pipe reads any more.
        close(fds[0]);
        const pid_t pid = fork();
        if (pid == 0) {
            if (c.error == EBADF) {
                close(1);
            } else {
                dup2(fds[1], 1);
            }
            close(fds[1]);
            // Otherwise the signal would kill the child before the write could return EPIPE.
            signal(SIGPIPE, SIG_IGN);
            WriteOnce(front, c.count, c.error);
        }
        close(fds[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    }
}

}  // namespace
