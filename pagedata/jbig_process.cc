/*
 * Passes page bands one at a time to an external JBIG encoder over a pair of pipes and shapes each
 * answer for the output stream. A started process object owns the child and the two pipe ends kept
 * on this side. For each band the whole request is written before the reply is read, so requests
 * and replies must stay strictly paired. One failed exchange ends the object's use for encoding.
 * The page-level step then edits the reply in place and returns a view into the caller's buffer,
 * so that buffer must outlive the returned bytes.
 */
#include "pagedata/jbig_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "base/child_process.h"
#include "base/io.h"

namespace zv::pagedata {
namespace {

constexpr std::chrono::milliseconds kTermGrace{5000};

// Keeps a write into a pipe whose reader has gone from killing the host process: SIGPIPE is
// blocked on this thread while the guard lives, and one raised meanwhile is taken off again.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was already pending is not ours; noting it here keeps the destructor from
        // swallowing it.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                // The zero time-out makes this a poll that takes the signal without waiting. It
                // must come before the mask is restored, since unblocking with SIGPIPE still
                // pending would deliver it.
                const timespec now{0, 0};
                sigtimedwait(&pipeSet_, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

private:
    sigset_t pipeSet_;
    sigset_t old_;
    bool wasPending_ = false;
};

// Waits until `fd` is ready for `events`; false on time-out or error.
bool waitReady(int fd, short events, std::chrono::milliseconds timeout) {
    while (true) {
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, static_cast<int>(timeout.count()));
        // An interrupted wait starts again with the full time-out, so signals can stretch the
        // total wait.
        if (r < 0 && errno == EINTR) continue;
        // A hang-up or error on the descriptor also counts as ready; the read or write that
        // follows then reports it.
        return r > 0;
    }
}

// Closes a descriptor if it is open.
void closeFd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

int zJbigWriteAll(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
    SigpipeGuard guard;
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!waitReady(fd, POLLOUT, timeout)) return -1;
        const ssize_t n = zv::base::WriteOnce(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EAGAIN) continue;
            return -1;
        }
        // A pipe may take only part of the bytes, so the next round goes on from here, with a
        // fresh time-out.
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int zJbigReadAll(int fd, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) {
    std::size_t got = 0;
    int emptyReads = 0;
    while (got < buffer.size()) {
        if (!waitReady(fd, POLLIN, timeout)) return -1;
        const ssize_t n = zv::base::ReadOnce(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0) {
            if (errno == EAGAIN) continue;
            return -1;
        }
        if (n == 0) {
            // A pipe whose writer has gone polls as ready at once, so without this count the loop
            // would spin forever. Data arriving in between does not reset it.
            if (++emptyReads > 10) return -1;
            continue;
        }
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

int zJbigSendBand(int fd, std::span<const std::uint8_t> bitmap, std::uint32_t widthBits,
                  std::uint32_t lines, std::uint32_t stripeHeight,
                  std::chrono::milliseconds timeout) {
    // The product is formed in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and slip past the
    // size check. For 4960 bits and 100 lines it gives 62000 bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(widthBits) * lines / 8;
    if (bytes > bitmap.size()) return -1;
    std::uint8_t header[3 * sizeof(std::uint32_t)];
    std::memcpy(header, &widthBits, sizeof widthBits);
    std::memcpy(header + 4, &lines, sizeof lines);
    std::memcpy(header + 8, &stripeHeight, sizeof stripeHeight);
    if (zJbigWriteAll(fd, header, timeout) != 0) return -1;
    if (bytes >= 1 &&
        zJbigWriteAll(fd, bitmap.first(static_cast<std::size_t>(bytes)), timeout) != 0) {
        return -1;
    }
    return 0;
}

int zJbigReceive(int fd, std::span<std::uint8_t> into, std::size_t &length,
                 std::chrono::milliseconds timeout) {
    length = 0;
    std::uint8_t raw[sizeof(std::int32_t)];
    if (zJbigReadAll(fd, raw, timeout) != 0) return -1;
    std::int32_t announced;
    std::memcpy(&announced, raw, sizeof announced);
    // Zero and negative lengths both count as an empty reply. This test has to precede the cast
    // below, which would turn -1 into a huge size.
    if (announced < 1) return 0;
    if (static_cast<std::size_t>(announced) > into.size()) return -1;
    if (zJbigReadAll(fd, into.first(static_cast<std::size_t>(announced)), timeout) != 0) return -1;
    length = static_cast<std::size_t>(announced);
    return 0;
}

std::uint32_t jbigStripeHeight(std::uint32_t bandHeight, std::uint32_t lines) {
    // With a band height of 128, a full band gets stripes of 64 lines, while a last band of 40
    // lines gets one stripe of 40.
    return std::min(bandHeight / 2, lines);
}

std::optional<std::span<const std::uint8_t>> jbigBandPayload(std::span<std::uint8_t> reply,
                                                             bool firstBand,
                                                             std::uint32_t pageLines) {
    // At least 22 bytes are needed, so an empty reply, which encode reports as length 0, is turned
    // down here.
    if (reply.size() < kJbigBihSize + 2) return std::nullopt;
    std::span<const std::uint8_t> payload = reply;
    if (firstBand) {
        // The line count goes in high byte first, whatever the host's order: 7016 lines become 00
        // 00 1B 68.
        reply[8] = static_cast<std::uint8_t>(pageLines >> 24);
        reply[9] = static_cast<std::uint8_t>(pageLines >> 16);
        reply[10] = static_cast<std::uint8_t>(pageLines >> 8);
        reply[11] = static_cast<std::uint8_t>(pageLines);
    } else {
        payload = payload.subspan(kJbigBihSize);
    }
    // Each band was coded as an image of its own: a reset marker lets the next band's stripes
    // start from fresh coder state.
    reply[reply.size() - 2] = 0xFF;
    // The payload is a view of the same bytes, so the marker shows up in it although it was taken
    // earlier.
    reply[reply.size() - 1] = 0x03;
    return payload;
}

std::unique_ptr<JBIGProcess> JBIGProcess::start(const char *path,
                                                std::chrono::milliseconds timeout) {
    int reply[2] = {-1, -1};
    int request[2] = {-1, -1};
    // Close-on-exec keeps these ends out of other programs the host starts; a stray copy of the
    // request's write end would hide end of input from the encoder.
    if (pipe2(reply, O_CLOEXEC) != 0) return nullptr;
    if (pipe2(request, O_CLOEXEC) != 0) {
        closeFd(reply[0]);
        closeFd(reply[1]);
        return nullptr;
    }
    auto closeAll = [&] {
        closeFd(reply[0]);
        closeFd(reply[1]);
        closeFd(request[0]);
        closeFd(request[1]);
    };

    // The child must die on SIGTERM even when the host ignores or blocks it.
    zv::base::SpawnOptions options;
    options.fds = {{request[0], STDIN_FILENO}, {reply[1], STDOUT_FILENO}};
    options.defaultSignals = {SIGTERM, SIGPIPE};
    const std::array<const char *, 1> argv{"zvjbigqlm"};
    zv::base::ChildProcess child = zv::base::ChildProcess::Spawn(path, argv, options);
    if (!child.running()) {
        closeAll();
        return nullptr;
    }
    // The child's ends must be closed here: while this process held the reply's write end, it
    // would never see end of input after the encoder exits.
    closeFd(request[0]);
    closeFd(reply[1]);
    // Our ends never block: every wait goes through poll with a time-out.
    fcntl(reply[0], F_SETFL, fcntl(reply[0], F_GETFL) | O_NONBLOCK);
    fcntl(request[1], F_SETFL, fcntl(request[1], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<JBIGProcess>(
        new JBIGProcess(std::move(child), reply[0], request[1], timeout));
}

JBIGProcess::~JBIGProcess() {
    // Both pipes are closed before the wait, so an encoder that handles SIGTERM but is stuck on a
    // pipe gets end of input or a write error instead of hanging.
    child_.Kill(SIGTERM);
    closeFd(writeFd_);
    closeFd(readFd_);
    // A few seconds to finish after SIGTERM, then it is killed outright.
    if (child_.running() && !child_.Wait(kTermGrace)) {
        child_.Kill(SIGKILL);
        child_.Wait();
    }
}

std::optional<std::size_t> JBIGProcess::encode(std::span<const std::uint8_t> bitmap,
                                               std::uint32_t widthBits, std::uint32_t lines,
                                               std::uint32_t stripeHeight,
                                               std::span<std::uint8_t> reply) {
    if (broken_) return std::nullopt;
    std::size_t length = 0;
    if (zJbigSendBand(writeFd_, bitmap, widthBits, lines, stripeHeight, timeout_) != 0 ||
        zJbigReceive(readFd_, reply, length, timeout_) != 0) {
        // A late or half-read reply could otherwise be taken as the answer to the next band.
        broken_ = true;
        return std::nullopt;
    }
    return length;
}

std::optional<std::span<const std::uint8_t>> jbigEncodePageBand(
    JBIGProcess &process, std::span<const std::uint8_t> bitmap, std::uint32_t widthBits,
    std::uint32_t lines, std::uint32_t bandHeight, std::uint32_t pageLines, bool &firstBand,
    std::span<std::uint8_t> replyBuffer) {
    const auto length =
        process.encode(bitmap, widthBits, lines, jbigStripeHeight(bandHeight, lines), replyBuffer);
    if (!length) return std::nullopt;
    auto payload = jbigBandPayload(replyBuffer.first(*length), firstBand, pageLines);
    // Cleared only on success: if the first reply is too short, the next band still carries the
    // header.
    if (payload) firstBand = false;
    return payload;
}

std::unique_ptr<JBIGProcess> createJBIGProcess() {
    return JBIGProcess::start(kJbigEncoderPath);
}

void termJBIGProcess(std::unique_ptr<JBIGProcess> &process) {
    // Can block for the destructor's grace period; an empty pointer is left as it is.
    process.reset();
}

}  // namespace zv::pagedata
