// Whole transfers over descriptors: interrupted calls are retried and short transfers continued,
// so no caller writes its own loop.
#ifndef ZV_BASE_IO_H
#define ZV_BASE_IO_H

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

namespace zv::base {

// One read; retried while a signal interrupts it. The result is read(2)'s.
ssize_t ReadOnce(int fd, void *data, size_t size);

// One write; retried while a signal interrupts it. The result is write(2)'s.
ssize_t WriteOnce(int fd, const void *data, size_t size);

// Writes every byte (WriteWhole without waiting). False (errno set) when a write fails or writes
// nothing; a descriptor that would block counts as a failure (EAGAIN), so callers never spin.
bool WriteAll(int fd, const void *data, size_t size);
inline bool WriteAll(int fd, std::span<const std::byte> bytes) {
    return WriteAll(fd, bytes.data(), bytes.size());
}
inline bool WriteAll(int fd, std::string_view text) {
    return WriteAll(fd, text.data(), text.size());
}

// A point on the monotonic clock by which a transfer must have moved again. Transfers that wait
// (for a descriptor to take or give bytes, or for a plug-in to take more) count their time against
// one of these.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    static Deadline After(std::chrono::milliseconds span) { return Deadline(Clock::now() + span); }
    static Deadline At(Clock::time_point at) { return Deadline(at); }
    // A wait that only an event ends.
    static Deadline Never() { return Deadline(Clock::time_point::max()); }
    bool IsNever() const { return at_ == Clock::time_point::max(); }
    bool Passed() const { return Clock::now() >= at_; }
    // Time left, never negative.
    std::chrono::milliseconds Left() const;

private:
    explicit Deadline(Clock::time_point at) : at_(at) {}
    Clock::time_point at_;
};

enum class WaitStatus {
    kReady,     // at least one descriptor shows an event it asked for (see its revents)
    kTimedOut,  // the deadline passed first
    kError,     // poll(2) failed; errno is set
};

// Waits until one of `fds` is ready or the deadline passes. A signal does not end the wait: it
// goes on for the time that is left, so a caller's limit holds however often it is interrupted.
WaitStatus WaitForEvents(std::span<pollfd> fds, const Deadline &deadline);
WaitStatus WaitForEvent(int fd, short events, const Deadline &deadline);

// recv(2) once with `flags`; retried while a signal interrupts it.
ssize_t ReceiveOnce(int fd, void *data, size_t size, int flags);

// One attempt at a write: the count taken (0 allowed), or -1 with errno set. EINTR and EAGAIN
// (or EWOULDBLOCK) mean "try again"; any other errno ends the transfer.
using WriteAttempt = std::function<ssize_t(const std::byte *data, size_t size)>;

enum class WriteStatus {
    kComplete,  // every byte was taken
    kError,     // an attempt failed; `error` holds its errno
    kStalled,   // nothing moved for the whole stall limit; `error` is ETIMEDOUT
};

struct WriteResult {
    WriteStatus status;
    size_t written;  // bytes taken before the transfer ended
    int error;       // 0 when complete
    bool ok() const { return status == WriteStatus::kComplete; }
};

// Writes every byte through `attempt`: the rest of a short write goes again at once, an
// interrupted attempt is repeated at once, and an attempt that takes nothing or would block is
// tried again after a wait; all of that until `stall_limit` has passed without any byte moving
// (each byte that moves starts the limit again). While waiting it polls `ready_fd` for room when
// one is given, else it sleeps a little longer each time. A stall limit of 0 never waits: a
// refused attempt ends the transfer (an interrupted one is still repeated).
WriteResult WriteWhole(const WriteAttempt &attempt, std::span<const std::byte> bytes,
                       std::chrono::milliseconds stall_limit, int ready_fd = -1);

// How long a writer of job data waits for a printer road that takes nothing before the job
// fails. A printer that is merely busy (warming up, out of paper) blocks the write instead, so
// this only ends roads that refuse without waiting.
inline constexpr std::chrono::milliseconds kJobDataStallLimit = std::chrono::minutes(5);

// The same over a descriptor.
WriteResult WriteWhole(int fd, std::span<const std::byte> bytes,
                       std::chrono::milliseconds stall_limit);

// The same over a socket: send(2) with MSG_NOSIGNAL and `flags`, so a peer that went away is an
// EPIPE result and never a signal.
WriteResult SendWhole(int fd, std::span<const std::byte> bytes,
                      std::chrono::milliseconds stall_limit, int flags = 0);

enum class ReadStatus {
    kComplete,     // every byte asked for arrived
    kEndOfStream,  // the other side closed first; `got` says how many arrived
    kError,        // a read failed (errno set); `got` says how many arrived before
};

struct ReadResult {
    ReadStatus status;
    size_t got;
    bool ok() const { return status == ReadStatus::kComplete; }
};

// One attempt at a read of at most `size` bytes that waits no longer than `wait` (negative: no
// limit): the count, 0 at the end of the stream, or -1 with errno set.
using ReadAttempt =
    std::function<ssize_t(std::byte *data, size_t size, std::chrono::milliseconds wait)>;

// Reads every byte of `into` through `attempt`: an interrupted attempt is repeated at once and one
// that would block (EAGAIN, EWOULDBLOCK) is repeated after a short pause until the deadline has
// passed; then the transfer ends as kError with that errno. Any other failure ends it at once
// (kError, errno set); a stream that ends early is kEndOfStream.
ReadResult ReadWhole(const ReadAttempt &attempt, std::span<std::byte> into,
                     const Deadline &deadline);

// Reads exactly size bytes unless the stream ends or a read fails first.
ReadResult ReadExactly(int fd, void *data, size_t size);
inline ReadResult ReadExactly(int fd, std::span<std::byte> bytes) {
    return ReadExactly(fd, bytes.data(), bytes.size());
}

}  // namespace zv::base

#endif
