#include "pagedata/pk_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/child_process.h"
#include "base/io.h"
#include "pkmodule/pipe_protocol.h"

namespace {

// Exit status with which the probed program says it cannot run here.
constexpr int kCannotRunStatus = 44;
// Exit status of a spawned child whose program could not be executed.
constexpr int kSpawnFailedStatus = 127;
// Exit status of a started child whose program could not be executed.
constexpr int kStartFailedStatus = 255;

sigset_t zPipeSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool zSigpipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

// Takes a pending SIGPIPE of this thread (which has it blocked) without delivering it.
void zTakeSigpipe() {
    const int saved = errno;
    const sigset_t pipeSet = zPipeSet();
    const timespec noWait{};
    while (sigtimedwait(&pipeSet, nullptr, &noWait) == -1 && errno == EINTR) {}
    errno = saved;
}

// Blocks SIGPIPE for the current thread while it lives, and swallows a SIGPIPE that writes in
// its scope raised, so a reader that went away shows up as EPIPE only. The scope must end right
// after its write, while errno still tells how the write ended.
class SigpipeBlock {
public:
    SigpipeBlock() : wasPending_(zSigpipePending()) {
        const sigset_t pipeSet = zPipeSet();
        pthread_sigmask(SIG_BLOCK, &pipeSet, &saved_);
    }
    ~SigpipeBlock() {
        // Only a write that failed with EPIPE raises SIGPIPE: after any other outcome there is
        // nothing to swallow, and the check's system call is saved on every write.
        if (!wasPending_ && errno == EPIPE && zSigpipePending()) {
            zTakeSigpipe();
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    SigpipeBlock(const SigpipeBlock &) = delete;
    SigpipeBlock &operator=(const SigpipeBlock &) = delete;

private:
    bool wasPending_ = false;
    sigset_t saved_{};
};

// Quiet-pipe scopes open on this thread: while one is, SIGPIPE is already blocked here.
thread_local int tQuietDepth = 0;

// Runs a write with SIGPIPE kept away: inside a quiet-pipe scope as it is, else inside its own
// block.
template <typename Write>
int zQuietWrite(Write write) {
    if (tQuietDepth > 0) {
        return write();
    }
    const SigpipeBlock quiet;
    return write();
}

// The data pipe gets room for a whole gathered piece where the system allows it, so the
// generator hands a piece over and goes on encoding while the program packs it.
constexpr int kDataPipeSize = 256 * 1024;

void zCloseQuietly(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// The CUPS back channel (3) and side channel (4) pass to the program untouched: the USB
// multi-channel plug-in it loads reads the printer's replies there.
constexpr int kFirstFreeFd = 5;

// Moves a descriptor above standard input, output, error and the two CUPS channels
// (close-on-exec kept), so that the child can give those their own meaning without clobbering a
// pipe end.
bool zLiftAboveStdio(int &fd) {
    if (fd >= kFirstFreeFd) {
        return true;
    }
    const int lifted = fcntl(fd, F_DUPFD_CLOEXEC, kFirstFreeFd);
    if (lifted < 0) {
        return false;
    }
    close(fd);
    fd = lifted;
    return true;
}

// Closes every descriptor from `from` to `to` (inclusive).
void zCloseRange(unsigned from, unsigned to) {
    if (from > to) {
        return;
    }
    if (close_range(from, to, 0) == 0) {
        return;
    }
    rlimit limit{};
    unsigned last = 65535;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur <= 1048576) {
        last = static_cast<unsigned>(limit.rlim_cur) - 1;
    }
    for (unsigned fd = from; fd <= std::min(to, last); ++fd) {
        close(static_cast<int>(fd));
    }
}

// In a forked child: keeps standard output (the filter's, where the standard-output job plug-in
// of the program writes the job stream for the CUPS backend), standard error, the CUPS back and
// side channels (3 and 4, as the filter has them) and the three pipe ends (all above 4), puts /dev/null on standard input, closes everything else and executes the
// program. Only async-signal-safe calls are made here.
[[noreturn]] void zExecChild(char *const argv[], std::array<int, 3> keep) {
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0) {
        dup2(devNull, STDIN_FILENO);
    } else {
        close(STDIN_FILENO);
    }
    std::sort(keep.begin(), keep.end());
    unsigned next = kFirstFreeFd;
    for (const int kept : keep) {
        const auto fd = static_cast<unsigned>(kept);
        if (fd > next) {
            zCloseRange(next, fd - 1);
        }
        fcntl(kept, F_SETFD, 0);  // the program must inherit its ends
        next = fd + 1;
    }
    zCloseRange(next, ~0U);
    execv(kPacketModulePath, argv);
    _exit(kStartFailedStatus);
}

}  // namespace

ZvpkProbe zvprocStartProbe() {
    // Spawned rather than forked: the probe runs for every job, and a fork would copy the
    // host's page tables only to execute at once (and make its later writes fault). The child
    // keeps standard output and error, reads /dev/null and holds nothing else.
    zv::base::SpawnOptions options;
    options.stdinFromDevNull = true;
    options.closeFrom = STDERR_FILENO + 1;
    const std::array<const char *, 1> argv{kPacketModuleName};
    ZvpkProbe probe;
    probe.child = zv::base::ChildProcess::Spawn(kPacketModulePath, argv, options);
    probe.spawnError = probe.child.running() ? 0 : errno;
    return probe;
}

int zvprocProbeResult(ZvpkProbe &probe) {
    if (!probe.child.running()) {
        // A program that cannot be executed (missing, not executable, ...) is what the probe
        // finds out; running out of processes or memory is a failure of its own.
        return (probe.spawnError == EAGAIN || probe.spawnError == ENOMEM) ? -1 : 0;
    }
    const std::optional<int> waited = probe.child.Wait();
    if (!waited) {
        return -1;
    }
    const int status = *waited;
    // 127 is the spawned child's own status when the program could not be executed and the
    // failure did not reach posix_spawn (as under some process tracers).
    const bool cannotRun = WIFEXITED(status) && (WEXITSTATUS(status) == kCannotRunStatus ||
                                                 WEXITSTATUS(status) == kSpawnFailedStatus);
    return cannotRun ? 0 : 1;
}

int zvprocCanExecModule() {
    ZvpkProbe probe = zvprocStartProbe();
    return zvprocProbeResult(probe);
}

int zvprocCreateProcess(pid_t &pid, ZvpkPipes &pipes, int format, int outputFd) {
    int command[2] = {-1, -1};
    int reply[2] = {-1, -1};
    int data[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *end : {&command[0], &command[1], &reply[0], &reply[1], &data[0], &data[1]}) {
            zCloseQuietly(*end);
        }
    };
    if (pipe2(command, O_CLOEXEC) != 0 || pipe2(reply, O_CLOEXEC) != 0 ||
        pipe2(data, O_CLOEXEC) != 0) {
        closeAll();
        return -1;
    }
    for (int *end : {&command[0], &command[1], &reply[0], &reply[1], &data[0], &data[1]}) {
        if (!zLiftAboveStdio(*end)) {
            closeAll();
            return -1;
        }
    }

    // Built before the fork: the child only executes.
    char programPath[sizeof kPacketModulePath];
    std::copy(std::begin(kPacketModulePath), std::end(kPacketModulePath), programPath);
    char formatArg[32], outputArg[32], commandArg[32], replyArg[32], dataArg[32];
    std::snprintf(formatArg, sizeof formatArg, "--format=%d", format);
    std::snprintf(outputArg, sizeof outputArg, "--output=%d", outputFd);
    std::snprintf(commandArg, sizeof commandArg, "--cmd_fd=%d", command[0]);
    std::snprintf(replyArg, sizeof replyArg, "--res_fd=%d", reply[1]);
    std::snprintf(dataArg, sizeof dataArg, "--dat_fd=%d", data[0]);
    char *const argv[] = {programPath, formatArg, outputArg, commandArg,
                          replyArg,    dataArg,   nullptr};

    const pid_t child = fork();
    if (child < 0) {
        closeAll();
        return -1;
    }
    if (child == 0) {
        zExecChild(argv, {command[0], reply[1], data[0]});
    }
    zCloseQuietly(command[0]);
    zCloseQuietly(reply[1]);
    zCloseQuietly(data[0]);
    (void)fcntl(data[1], F_SETPIPE_SZ, kDataPipeSize);  // the default size only costs speed
    pid = child;
    pipes.commandFd = command[1];
    pipes.replyFd = reply[0];
    pipes.dataFd = data[1];
    return 0;
}

int zvprocWriteAll(int fd, std::span<const std::uint8_t> bytes) {
    // The fallback's output may be a non-blocking pipe or a filling disk: wait for room up to
    // the job-data stall limit rather than calling a refused write a lost job.
    return zQuietWrite([&] {
        return zv::base::WriteWhole(fd, std::as_bytes(bytes), zv::base::kJobDataStallLimit).ok()
                   ? 0
                   : -1;
    });
}

int zvprocWriteCommand(const ZvpkPipes &pipes, std::uint16_t code,
                       std::span<const std::uint8_t> payload) {
    return zQuietWrite([&] { return zvpipe::write_command(pipes.commandFd, code, payload); });
}

int zvprocCheckResponse(const ZvpkPipes &pipes, std::uint16_t code, std::int16_t *length,
                        std::vector<std::uint8_t> *payload) {
    return zvpipe::read_reply(pipes.replyFd, code, length, payload);
}

int zvprocWriteData(const ZvpkPipes &pipes, std::span<const std::uint8_t> bytes) {
    return zvprocWriteAll(pipes.dataFd, bytes);
}

void ZvpkQuietPipes::Begin() {
    if (active_) {
        return;
    }
    wasPending_ = zSigpipePending();
    const sigset_t pipeSet = zPipeSet();
    if (pthread_sigmask(SIG_BLOCK, &pipeSet, &saved_) != 0) {
        return;
    }
    owner_ = pthread_self();
    active_ = true;
    ++tQuietDepth;
}

void ZvpkQuietPipes::End() {
    // On another thread the owner's mask cannot be restored; it stays as the job left it.
    if (!active_ || !pthread_equal(owner_, pthread_self())) {
        return;
    }
    active_ = false;
    --tQuietDepth;
    if (!wasPending_ && zSigpipePending()) {
        zTakeSigpipe();
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}
