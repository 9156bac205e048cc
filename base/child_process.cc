/*
 * Starts a child through posix_spawn and holds its pid until the child is reaped or released.
 * Spawn queues descriptor steps, which run in the child in the order they were added, adds signal
 * settings, and hands the new pid to Adopt. From then on a positive pid_ marks ownership: Kill and
 * Wait test it, and Wait sets it back to -1 once there is nothing left to reap. Destruction and
 * move assignment send SIGKILL and then Wait without a deadline, so a dropped child does not
 * linger as a zombie.
 */
#include "base/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

extern char **environ;

namespace zv::base {

namespace {

// Owns a file-actions object for the span of one spawn.
class FileActions {
public:
    FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

// Owns a spawn attributes object for the span of one spawn.
class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t *get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    bool ok_ = false;
};

}  // namespace

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept {
    if (this != &other) {
        if (running()) {
            Kill(SIGKILL);
            Wait();
        }
        // Leaves other without a pid, so its destructor cannot kill the child that moved here.
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (running()) {
        const int saved = errno;
        Kill(SIGKILL);
        Wait();
        errno = saved;
    }
}

ChildProcess ChildProcess::Spawn(const char *path, std::span<const char *const> argv,
                                 const SpawnOptions &options) {
    if (path == nullptr) {
        errno = EINVAL;
        return {};
    }
    // Holds the caller's pointers, not copies of the strings; the null added at the end is what
    // marks the array's end for posix_spawn.
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const char *arg : argv) args.push_back(const_cast<char *>(arg));
    args.push_back(nullptr);

    FileActions actions;
    if (!actions.ok()) return {};
    // A source that is itself the target of a later mapping would be overwritten before it is
    // copied; moving every source above the targets first keeps each mapping independent.
    int highest = 2;
    for (const FdMapping &m : options.fds) highest = std::max({highest, m.source, m.target});
    std::vector<FdMapping> staged;
    staged.reserve(options.fds.size());
    for (size_t i = 0; i < options.fds.size(); ++i) {
        // Swapping 3 and 4 gives highest = 4: 3 is parked at 5 and 4 at 6, then 5 goes to 4 and 6
        // to 3.
        const int parking = highest + 1 + static_cast<int>(i);
        if (posix_spawn_file_actions_adddup2(actions.get(), options.fds[i].source, parking) != 0)
            return {};
        staged.push_back({parking, options.fds[i].target});
    }
    for (const FdMapping &m : staged) {
        if (posix_spawn_file_actions_adddup2(actions.get(), m.source, m.target) != 0) return {};
        // dup2 clears close-on-exec on the copy, so a parked descriptor left open would reach the
        // new program.
        if (posix_spawn_file_actions_addclose(actions.get(), m.source) != 0) return {};
    }

    // Queued after the mappings, so /dev/null replaces a mapping whose target is 0.
    if (options.stdinFromDevNull &&
        posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0) !=
            0) {
        return {};
    }
    if (options.closeFrom >= 0 &&
        posix_spawn_file_actions_addclosefrom_np(actions.get(), options.closeFrom) != 0) {
        return {};
    }
    SpawnAttributes attributes;
    if (!attributes.ok()) return {};
    // Both sets count only because their flags are set below; with no signals listed, the child
    // inherits the parent's mask and ignored signals.
    if (!options.defaultSignals.empty()) {
        sigset_t defaults, none;
        sigemptyset(&defaults);
        for (const int sig : options.defaultSignals) sigaddset(&defaults, sig);
        sigemptyset(&none);
        if (posix_spawnattr_setsigdefault(attributes.get(), &defaults) != 0 ||
            posix_spawnattr_setsigmask(attributes.get(), &none) != 0 ||
            posix_spawnattr_setflags(attributes.get(),
                                     POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) != 0) {
            return {};
        }
    }

    pid_t pid = -1;
    char *const *environment = options.environment != nullptr ? options.environment : environ;
    const int rc =
        posix_spawn(&pid, path, actions.get(), attributes.get(), args.data(), environment);
    if (rc != 0) {
        // posix_spawn returns its error number instead of setting errno.
        errno = rc;
        return {};
    }
    return Adopt(pid);
}

std::optional<int> ChildProcess::Wait(std::optional<std::chrono::milliseconds> deadline) {
    if (!running()) return std::nullopt;
    int status = 0;
    if (!deadline) {
        pid_t done;
        do {
            done = ::waitpid(pid_, &status, 0);
        } while (done < 0 && errno == EINTR);
        // Cleared on failure too, so a later Kill cannot hit an unrelated process that was given
        // the same pid.
        pid_ = -1;
        if (done < 0) return std::nullopt;  // reaped elsewhere: nothing is left to own
        return status;
    }
    const auto end = std::chrono::steady_clock::now() + *deadline;
    auto pause = std::chrono::microseconds(200);
    // Polls with WNOHANG, which yields 0 while the child runs. The status is checked before the
    // clock, so even a deadline of zero collects a child that has already ended.
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            return status;
        }
        // Also returns nothing, but unlike a timeout it empties the owner; running() tells the two
        // apart.
        if (done < 0 && errno != EINTR) {
            pid_ = -1;
            return std::nullopt;
        }
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        std::this_thread::sleep_for(pause);
        // Doubles from 200 µs to 25.6 ms, the first step not below 20 ms, so a short-lived child
        // is noticed quickly and a long one costs few wakeups.
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
}

bool ChildProcess::Kill(int sig) {
    // The running() test matters: kill with pid -1 would signal every process this one may signal.
    return running() && ::kill(pid_, sig) == 0;
}

int ChildProcess::ExitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zv::base
