#include "base/io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

namespace zv::base {

ssize_t ReadOnce(int fd, void *data, size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t WriteOnce(int fd, const void *data, size_t size) {
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

std::chrono::milliseconds Deadline::Left() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at_ - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

WaitStatus WaitForEvents(std::span<pollfd> fds, const Deadline &deadline) {
    for (;;) {
        // Recomputed on every pass: an interrupted wait must not start its limit again.
        const int wait =
            deadline.IsNever()
                ? -1
                : static_cast<int>(std::min<long long>(deadline.Left().count(), INT_MAX));
        const int ready = ::poll(fds.data(), fds.size(), wait);
        if (ready > 0) return WaitStatus::kReady;
        if (ready == 0) {
            // poll may wake a little early by its own clock; only the deadline's clock counts.
            if (deadline.IsNever() || deadline.Passed()) return WaitStatus::kTimedOut;
            continue;
        }
        if (errno != EINTR) return WaitStatus::kError;
        if (!deadline.IsNever() && deadline.Passed()) return WaitStatus::kTimedOut;
    }
}

WaitStatus WaitForEvent(int fd, short events, const Deadline &deadline) {
    pollfd one{fd, events, 0};
    return WaitForEvents(std::span<pollfd>(&one, 1), deadline);
}

ssize_t ReceiveOnce(int fd, void *data, size_t size, int flags) {
    ssize_t n;
    do {
        n = ::recv(fd, data, size, flags);
    } while (n < 0 && errno == EINTR);
    return n;
}

namespace {

// Waits a while before a refused write is tried again: for room on the descriptor when there is
// one, else a sleep that grows from 1 ms to 50 ms. Never past the deadline.
void WaitForRoom(int ready_fd, const Deadline &deadline, std::chrono::milliseconds &pause) {
    const auto wait = std::min(pause, deadline.Left());
    if (ready_fd >= 0) {
        (void)WaitForEvent(ready_fd, POLLOUT, Deadline::After(wait));
    } else {
        std::this_thread::sleep_for(wait);
    }
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
}

}  // namespace

WriteResult WriteWhole(const WriteAttempt &attempt, std::span<const std::byte> bytes,
                       std::chrono::milliseconds stall_limit, int ready_fd) {
    size_t done = 0;
    Deadline deadline = Deadline::After(stall_limit);
    auto pause = std::chrono::milliseconds(1);
    while (done < bytes.size()) {
        const size_t asked = bytes.size() - done;
        errno = 0;
        const ssize_t n = attempt(bytes.data() + done, asked);
        if (n > 0) {
            // An attempt that claims more than it was given is broken, not generous.
            if (static_cast<size_t>(n) > asked) return {WriteStatus::kError, done, EIO};
            done += static_cast<size_t>(n);
            deadline = Deadline::After(stall_limit);
            pause = std::chrono::milliseconds(1);
            continue;
        }
        const int error = n < 0 ? errno : 0;
        if (n < 0 && error == EINTR) {
            // Interrupted before anything moved: again at once, but a writer that is never
            // left in peace still meets its limit.
            if (stall_limit.count() > 0 && deadline.Passed())
                return {WriteStatus::kStalled, done, ETIMEDOUT};
            continue;
        }
        const bool refused = n == 0 || error == EAGAIN || error == EWOULDBLOCK;
        if (!refused) return {WriteStatus::kError, done, error != 0 ? error : EIO};
        if (stall_limit.count() <= 0) {
            // Without a limit to wait in, an attempt that takes nothing would loop for ever.
            return {WriteStatus::kError, done, n == 0 ? EIO : error};
        }
        if (deadline.Passed()) return {WriteStatus::kStalled, done, ETIMEDOUT};
        WaitForRoom(ready_fd, deadline, pause);
    }
    return {WriteStatus::kComplete, done, 0};
}

WriteResult WriteWhole(int fd, std::span<const std::byte> bytes,
                       std::chrono::milliseconds stall_limit) {
    return WriteWhole([fd](const std::byte *data, size_t size) { return ::write(fd, data, size); },
                      bytes, stall_limit, fd);
}

WriteResult SendWhole(int fd, std::span<const std::byte> bytes,
                      std::chrono::milliseconds stall_limit, int flags) {
    return WriteWhole(
        [fd, flags](const std::byte *data, size_t size) {
            return ::send(fd, data, size, MSG_NOSIGNAL | flags);
        },
        bytes, stall_limit, fd);
}

bool WriteAll(int fd, const void *data, size_t size) {
    const WriteResult result =
        WriteWhole(fd, {static_cast<const std::byte *>(data), size}, std::chrono::milliseconds(0));
    if (!result.ok()) errno = result.error;
    return result.ok();
}

ReadResult ReadWhole(const ReadAttempt &attempt, std::span<std::byte> into,
                     const Deadline &deadline) {
    size_t got = 0;
    auto pause = std::chrono::milliseconds(1);
    while (got < into.size()) {
        const auto wait = deadline.IsNever() ? std::chrono::milliseconds(-1) : deadline.Left();
        errno = 0;
        const ssize_t n = attempt(into.data() + got, into.size() - got, wait);
        if (n > 0) {
            // An attempt that claims more than it was given is broken, not generous.
            if (static_cast<size_t>(n) > into.size() - got) {
                errno = EIO;
                return {ReadStatus::kError, got};
            }
            got += static_cast<size_t>(n);
            pause = std::chrono::milliseconds(1);
            continue;
        }
        if (n == 0) return {ReadStatus::kEndOfStream, got};
        const int error = errno;
        if (error == EINTR) continue;
        const bool refused = error == EAGAIN || error == EWOULDBLOCK;
        if (!refused || (!deadline.IsNever() && deadline.Passed())) {
            errno = error != 0 ? error : EIO;
            return {ReadStatus::kError, got};
        }
        // An attempt that refuses without waiting must not make this loop spin.
        std::this_thread::sleep_for(deadline.IsNever() ? pause : std::min(pause, deadline.Left()));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return {ReadStatus::kComplete, got};
}

ReadResult ReadExactly(int fd, void *data, size_t size) {
    auto *p = static_cast<unsigned char *>(data);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ReadOnce(fd, p + got, size - got);
        if (n < 0) return {ReadStatus::kError, got};
        if (n == 0) return {ReadStatus::kEndOfStream, got};
        got += static_cast<size_t>(n);
    }
    return {ReadStatus::kComplete, got};
}

}  // namespace zv::base
