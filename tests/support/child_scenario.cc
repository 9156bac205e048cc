/*
 * Runs a scenario in a forked copy of the test process and turns what comes back over a pipe into
 * one assertion result. The child gathers its failures through a gtest listener and writes a
 * verdict line followed by their text; the parent reads to end of file under a single deadline,
 * then reaps the child. A pass takes both the passed line and exit status 0, so a child that dies
 * without reporting counts as failed.
 */
#include "tests/support/child_scenario.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "base/child_process.h"
#include "base/io.h"
#include "base/unique_fd.h"

namespace zv::test {
namespace {

// The child's report starts with this line when every check held, else with the failure line;
// the failures follow. No report at all means the child never got to the end of the scenario.
constexpr char kPassed[] = "passed\n";
constexpr char kFailed[] = "failed\n";

// Collects the text of every failure the scenario records in the child.
class FailureCollector : public ::testing::EmptyTestEventListener {
public:
    explicit FailureCollector(std::string &text) : text_(text) {}
    void OnTestPartResult(const ::testing::TestPartResult &result) override {
        // Successes and skips are parts too and leave the text empty, so a scenario that skips is
        // reported as passed.
        if (!result.failed()) return;
        text_ += result.file_name() != nullptr ? result.file_name() : "unknown file";
        text_ += ":" + std::to_string(result.line_number()) + ": " + result.message() + "\n";
    }

private:
    // Refers to a local of RunChild, which never returns, so the text outlives the listener.
    std::string &text_;
};

[[noreturn]] void RunChild(const std::function<void()> &scenario, int reportFd) {
    std::string failures;
    auto *collector = new FailureCollector(failures);  // the listener list owns it
    ::testing::UnitTest::GetInstance()->listeners().Append(collector);
    // An exception must not leave this function: it would unwind into the child's copy of the
    // running test. The handlers' ADD_FAILURE goes through the collector and so reaches the
    // report.
    try {
        scenario();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "the scenario threw: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "the scenario threw";
    }
    const std::string report = (failures.empty() ? kPassed : kFailed) + failures;
    const bool sent = base::WriteAll(reportFd, report);
    // _exit does not flush stdio, so the scenario's buffered output would be lost without this.
    std::fflush(nullptr);
    // No exit handlers: they belong to the parent's copy of the test program.
    ::_exit(sent ? 0 : 1);
}

std::string DescribeEnd(std::optional<int> status) {
    if (!status) return "the child could not be waited for";
    if (WIFSIGNALED(*status)) {
        return std::string("the child was killed by signal ") + std::to_string(WTERMSIG(*status)) +
               " (" + ::strsignal(WTERMSIG(*status)) + ")";
    }
    return "the child exited with " + std::to_string(base::ChildProcess::ExitCode(*status)) +
           " before reporting";
}

}  // namespace

::testing::AssertionResult InChildProcess(const std::function<void()> &scenario,
                                          std::chrono::milliseconds timeout) {
    base::UniqueFd reportRead, reportWrite;
    if (!base::MakePipe(reportRead, reportWrite)) {
        return ::testing::AssertionFailure() << "no pipe: " << std::strerror(errno);
    }
    std::fflush(nullptr);  // buffered output must not be written twice
    const pid_t pid = ::fork();
    if (pid < 0) return ::testing::AssertionFailure() << "no fork: " << std::strerror(errno);
    if (pid == 0) {
        reportRead.reset();
        RunChild(scenario, reportWrite.get());
    }
    base::ChildProcess child = base::ChildProcess::Adopt(pid);
    // While the parent holds a write end, the read never sees end of file and even a passing
    // scenario would last until the timeout.
    reportWrite.reset();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Never negative; a remainder under one millisecond truncates to 0, which the loop takes as
    // time up.
    const auto left = [deadline] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now()));
    };
    std::string report;
    bool timedOut = false;
    for (;;) {
        const std::chrono::milliseconds wait = left();
        if (wait.count() == 0) {
            timedOut = true;
            break;
        }
        pollfd fd{reportRead.get(), POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(wait.count()));
        // The remaining time is worked out afresh on each pass, so interrupting signals do not
        // extend the deadline.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) continue;
        char chunk[4096];
        const ssize_t n = base::ReadOnce(reportRead.get(), chunk, sizeof chunk);
        // Zero is the usual end, when the child's exit, crash included, has closed the pipe.
        if (n <= 0) break;
        report.append(chunk, static_cast<size_t>(n));
    }
    if (timedOut) {
        child.Kill(SIGKILL);
        child.Wait();
        return ::testing::AssertionFailure()
               << "the scenario did not end within " << timeout.count() << " ms";
    }
    const std::optional<int> status = child.Wait(left());
    if (report.starts_with(kPassed) && status && base::ChildProcess::ExitCode(*status) == 0) {
        return ::testing::AssertionSuccess();
    }
    if (report.starts_with(kFailed)) {
        // sizeof counts the terminating null: 8 - 1 = 7 skips exactly the verdict line.
        return ::testing::AssertionFailure() << "the scenario failed in the child:\n"
                                             << report.substr(sizeof kFailed - 1);
    }
    return ::testing::AssertionFailure() << DescribeEnd(status);
}

}  // namespace zv::test
