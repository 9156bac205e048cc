// Owner of a started child process: spawned with a fixed path and argument array, never through
// a shell; waited for with a deadline; killed and reaped when the owner goes without a wait.
#ifndef ZV_BASE_CHILD_PROCESS_H
#define ZV_BASE_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zv::base {

// A descriptor of the parent that becomes descriptor `target` in the child.
struct FdMapping {
    int source;
    int target;
};

struct SpawnOptions {
    // Descriptors placed in the child; every other descriptor stays as the parent made it
    // (ours are close-on-exec).
    std::vector<FdMapping> fds;
    // The child's environment; null keeps the parent's.
    char *const *environment = nullptr;
    // Standard input reads /dev/null.
    bool stdinFromDevNull = false;
    // Every descriptor from this number on is closed in the child, after the mappings; -1 keeps
    // them (a host's descriptors without close-on-exec would otherwise reach the child).
    int closeFrom = -1;
    // Signals whose action goes back to the default in the child, whose signal mask is emptied
    // too: a host that ignores or blocks them must not pass that on.
    std::vector<int> defaultSignals;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess &&other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    // A child that was never waited for is killed (SIGKILL) and reaped.
    ~ChildProcess();

    // Starts path with argv (argv[0] first; no terminating null needed). An empty owner when the
    // system refuses (errno set).
    static ChildProcess Spawn(const char *path, std::span<const char *const> argv,
                              const SpawnOptions &options = {});
    // Takes a pid this process forked itself.
    static ChildProcess Adopt(pid_t pid) {
        ChildProcess child;
        child.pid_ = pid;
        return child;
    }

    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Gives up ownership: the caller reaps the child itself.
    pid_t release() { return std::exchange(pid_, -1); }

    // Waits for the child to end; its wait status, or nothing when the deadline passed first (the
    // child is still owned) or there is no child. No deadline waits without limit.
    std::optional<int> Wait(std::optional<std::chrono::milliseconds> deadline = std::nullopt);

    // Sends sig to the child; false when there is none or the signal cannot be sent.
    bool Kill(int sig);

    // Exit code of a wait status, or -1 when the child did not exit normally.
    static int ExitCode(int status);

private:
    pid_t pid_ = -1;
};

}  // namespace zv::base

#endif
