/*
 * Exercises descriptor ownership, whole reads and writes, waits with deadlines, library loading
 * and child processes against the real kernel and loader. Where a kernel would not give a chosen
 * refusal on demand, a lambda stands in for the device, follows a table row and records what it
 * moved, so the returned counts can be checked against the bytes. Helper threads supply the other
 * side of a transfer or a stream of signals and are joined before the results they affect are
 * compared. The cases share process-wide state: descriptor numbers, signal dispositions, errno and
 * the set of loaded libraries. That is why errno is read right after the call under test and
 * changed dispositions matter to later cases.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/child_process.h"
#include "base/io.h"
#include "base/library.h"
#include "base/unique_fd.h"

namespace {

using zv::base::ChildProcess;
using zv::base::Library;
using zv::base::ReadStatus;
using zv::base::UniqueFd;

// F_GETFD only reads the descriptor's flags, so asking changes nothing, and it fails for a number
// that is not open. The answer is about the number, not its former owner: if another open reused
// the number, this would return true, so callers ask right after the close.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnResetAndDestructionButNotAfterRelease) {
    UniqueFd r, w;
    ASSERT_TRUE(zv::base::MakePipe(r, w));
    // Close-on-exec matters to the child tests: a spawned program that inherited a write end would
    // keep the pipe open, and its reader would never see the end of the stream.
    EXPECT_TRUE(fcntl(r.get(), F_GETFD) & FD_CLOEXEC);
    // The raw numbers are saved now because the wrappers stop reporting them once they are moved
    // from or released.
    const int readFd = r.get();
    const int writeFd = w.get();
    {
        UniqueFd moved(std::move(r));
        EXPECT_FALSE(r.valid());
        EXPECT_EQ(moved.get(), readFd);
    }
    EXPECT_FALSE(IsOpen(readFd));
    // After release the test owns the number, so the wrapper's destructor must leave it alone and
    // the close below is done by hand.
    const int kept = w.release();
    EXPECT_EQ(kept, writeFd);
    EXPECT_TRUE(IsOpen(kept));
    close(kept);
}

TEST(WholeTransfers, WriteAllAndReadExactlyCrossShortTransfersAndSignals) {
    // A socket pair with a small buffer forces short writes; a signal every millisecond makes
    // reads and writes fail with EINTR now and then.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    UniqueFd a(pair[0]), b(pair[1]);
    int small = 4096;
    // The kernel may round or double this size, but it stays far below the 1 MiB sent, so one
    // write cannot take everything.
    setsockopt(a.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(SIGUSR1, &action, nullptr);  // no SA_RESTART: calls do see EINTR

    std::vector<unsigned char> sent(1 << 20);
    // i * 7 alone repeats every 256 bytes, and a lost or doubled block of that size could go
    // unnoticed. The i / 251 term shifts the pattern: byte 0 is 0, while byte 256 is 1792 + 1,
    // which is 1 after the cast.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<unsigned char>(i * 7 + i / 251);
    std::vector<unsigned char> received(sent.size());
    // Taken here because the main thread does the reading; pthread_self inside the pest thread
    // would name the pest itself.
    const pthread_t reader = pthread_self();
    std::atomic<bool> done{false};
    // Writing needs its own thread: the socket buffers hold much less than the whole block, so a
    // write on the reading thread would block before the first read.
    std::thread writer([&] { EXPECT_TRUE(zv::base::WriteAll(a.get(), sent.data(), sent.size())); });
    std::thread pest([&] {
        while (!done) {
            pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto result = zv::base::ReadExactly(b.get(), received.data(), received.size());
    // Set before the joins, since the pest loops until it sees this and would otherwise never end.
    done = true;
    writer.join();
    pest.join();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.got, sent.size());
    EXPECT_EQ(received, sent);

    // The other side closes part way: the bytes that came are counted.
    ASSERT_TRUE(zv::base::WriteAll(a.get(), std::string_view("abc")));
    a.reset();
    // The buffer is larger than the 3 bytes sent, so the read has to go on until it meets the end
    // of the stream.
    std::array<std::byte, 8> buffer{};
    const auto cut = zv::base::ReadExactly(b.get(), buffer);
    EXPECT_EQ(cut.status, ReadStatus::kEndOfStream);
    EXPECT_EQ(cut.got, 3u);

    // Writing into a closed descriptor fails instead of looping.
    EXPECT_FALSE(zv::base::WriteAll(-1, std::string_view("x")));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(zv::base::ReadExactly(-1, buffer).status, ReadStatus::kError);
}

// How a fake writer answers each attempt.
enum class Taking {
    kOneByte,
    kHalf,
    kAllButOne,
    // This answer and the next refuse the first call and take everything offered on the second, so
    // the transfer still completes.
    kInterruptedOnce,
    kWouldBlockOnce,
    // From here on the first call takes 100 bytes and the later ones take none. They differ in how
    // they refuse: an errno that ends the write, a return of 0, or EINTR without end.
    kFails,
    kNothing,
    kInterruptedAlways
};

// One row of the table: how the fake device behaves, and the status and errno value WriteWhole has
// to report for it. A completed write reports error 0.
struct WholeWriteCase {
    const char *name;
    Taking taking;
    zv::base::WriteStatus status;
    int error;
};

TEST(WholeTransfers, WriteWholeFinishesShortAndRefusedWritesAndEndsOnErrorsAndStalls) {
    using zv::base::WriteStatus;
    const WholeWriteCase cases[] = {
        {"one byte at a time", Taking::kOneByte, WriteStatus::kComplete, 0},
        {"half of what is left", Taking::kHalf, WriteStatus::kComplete, 0},
        {"all but the last byte", Taking::kAllButOne, WriteStatus::kComplete, 0},
        {"interrupted once, then all", Taking::kInterruptedOnce, WriteStatus::kComplete, 0},
        {"would block once, then all", Taking::kWouldBlockOnce, WriteStatus::kComplete, 0},
        {"an error after some bytes", Taking::kFails, WriteStatus::kError, ENOSPC},
        {"nothing taken after some bytes", Taking::kNothing, WriteStatus::kStalled, ETIMEDOUT},
        {"interrupted for ever after some bytes", Taking::kInterruptedAlways, WriteStatus::kStalled,
         ETIMEDOUT},
    };
    std::vector<std::byte> sent(1000);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::byte>(i * 13 + i / 7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> device;
        int calls = 0;
        // Plays the part of write(2): it returns the count taken, or -1 with errno set. What it
        // takes is appended to device, which makes device the truth that result.written is
        // compared with.
        const zv::base::WriteAttempt attempt = [&](const std::byte *data, size_t size) -> ssize_t {
            ++calls;
            size_t take = size;
            switch (c.taking) {
                case Taking::kOneByte: take = 1; break;
                // Half of a single byte is 0, which would count as nothing taken, so at least 1 is
                // taken. From 1000 bytes the takes run 500, 250, 125, 62, 31 and so on down to the
                // last byte.
                case Taking::kHalf: take = std::max<size_t>(size / 2, 1); break;
                // 1000 bytes offered gives 999 taken, then the one left is taken whole; size - 1
                // would be 0 there and the write could not finish.
                case Taking::kAllButOne: take = size > 1 ? size - 1 : size; break;
                case Taking::kInterruptedOnce:
                case Taking::kWouldBlockOnce:
                    // calls is already raised on entry, so 1 means the first attempt. The second
                    // one leaves the switch with take still equal to size.
                    if (calls == 1) {
                        errno = c.taking == Taking::kInterruptedOnce ? EINTR : EAGAIN;
                        return -1;
                    }
                    break;
                case Taking::kFails:
                case Taking::kNothing:
                case Taking::kInterruptedAlways:
                    if (calls > 1) {
                        if (c.taking == Taking::kNothing) return 0;
                        errno = c.taking == Taking::kFails ? ENOSPC : EINTR;
                        return -1;
                    }
                    take = 100;
                    break;
            }
            device.insert(device.end(), data, data + take);
            return static_cast<ssize_t>(take);
        };
        const auto started = std::chrono::steady_clock::now();
        const auto result = zv::base::WriteWhole(attempt, sent, std::chrono::milliseconds(200));
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.error, c.error);
        // Checked for failures too: a caller must learn how much the device took even when the
        // write did not finish.
        EXPECT_EQ(result.written, device.size());
        if (c.status == WriteStatus::kComplete) {
            EXPECT_EQ(device, sent);
        } else {
            // The bytes taken before the failure must be the first 100 of the block, in order and
            // not sent twice.
            EXPECT_EQ(device.size(), 100u);
            EXPECT_TRUE(std::equal(device.begin(), device.end(), sent.begin()));
        }
        if (c.status == WriteStatus::kStalled) {
            // It waited out the limit, and did not spin while waiting for room.
            EXPECT_GE(took, std::chrono::milliseconds(200));
            // Fewer than 100 calls in 200 ms means more than 2 ms between calls on average, so
            // there is a pause after a 0. The count is not bounded for the row that is interrupted
            // for ever.
            if (c.taking == Taking::kNothing) {
                EXPECT_LT(calls, 100);
            }
        }
    }
}

TEST(WholeTransfers, WriteWholeWaitsForRoomOnANonBlockingDescriptorAndGivesUpWhenNoneComes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    UniqueFd r(fds[0]), w(fds[1]);
    // Only the write end becomes non-blocking; the read end still blocks, which ReadExactly in the
    // reader thread relies on.
    ASSERT_EQ(fcntl(w.get(), F_SETFL, O_NONBLOCK), 0);
    const int room = fcntl(w.get(), F_GETPIPE_SZ);
    ASSERT_GT(room, 0);
    // Three times the capacity cannot fit at once. With a pipe of 65536 bytes this is 196608, so
    // the writer has to wait for the reader.
    std::vector<std::byte> sent(static_cast<size_t>(room) * 3);
    // 251 does not divide a pipe's usual size, so each pipeful starts at another value: with 65536
    // bytes the second begins at 25. Swapped or repeated pipefuls would therefore show.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::byte>(i % 251);

    // A slow reader: the writer meets a full pipe (EAGAIN) many times and must wait, not fail.
    std::vector<std::byte> received(sent.size());
    std::thread reader([&] {
        // The delay gives the writer time to fill the pipe before the first read, so it does meet
        // EAGAIN.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(zv::base::ReadExactly(r.get(), received).ok());
    });
    const auto whole = zv::base::WriteWhole(w.get(), sent, std::chrono::seconds(5));
    reader.join();
    EXPECT_TRUE(whole.ok());
    EXPECT_EQ(received, sent);

    // Nobody reads: the pipe fills and the write ends as stalled after the limit, with the
    // count of what the pipe took.
    const auto stalled = zv::base::WriteWhole(w.get(), sent, std::chrono::milliseconds(100));
    EXPECT_EQ(stalled.status, zv::base::WriteStatus::kStalled);
    // The reader has emptied the pipe, so exactly its capacity fits now. It is left full on
    // purpose: the WriteAll check that follows needs a pipe without room.
    EXPECT_EQ(stalled.written, static_cast<size_t>(room));

    // Without a limit to wait in, a full pipe is a failure at once.
    EXPECT_FALSE(zv::base::WriteAll(w.get(), sent.data(), sent.size()));
    EXPECT_EQ(errno, EAGAIN);
}

TEST(DeadlineWaits, ReturnsOnAnEventAndHoldsItsLimitUnderASignalStorm) {
    using zv::base::Deadline;
    using zv::base::WaitStatus;
    UniqueFd r, w;
    ASSERT_TRUE(zv::base::MakePipe(r, w));

    // Nothing to read: the limit passes, and it is not cut short.
    const auto before = std::chrono::steady_clock::now();
    // The write end w must stay open during this wait. With it closed, poll would report a hang-up
    // at once and the limit would not be tested.
    EXPECT_EQ(
        zv::base::WaitForEvent(r.get(), POLLIN, Deadline::After(std::chrono::milliseconds(30))),
        WaitStatus::kTimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));

    // A wait without a limit ends when the bytes come, and says which descriptor is ready.
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(zv::base::WriteAll(w.get(), std::string_view("x")));
    });
    UniqueFd idle_r, idle_w;
    ASSERT_TRUE(zv::base::MakePipe(idle_r, idle_w));
    // The idle pipe comes first, so a wait that simply marked the first entry would fail the
    // checks on revents. Its write end is kept open for the same reason as above: a hang-up would
    // count as an event.
    std::array<pollfd, 2> fds{{{idle_r.get(), POLLIN, 0}, {r.get(), POLLIN, 0}}};
    EXPECT_EQ(zv::base::WaitForEvents(fds, Deadline::Never()), WaitStatus::kReady);
    late.join();
    EXPECT_EQ(fds[0].revents, 0);
    EXPECT_TRUE(fds[1].revents & POLLIN);
    char taken = 0;
    // The byte has to be taken out, or r would stay readable and the wait under the signal storm
    // would return ready at once.
    ASSERT_EQ(zv::base::ReadOnce(r.get(), &taken, 1), 1);

    // A signal every millisecond: a wait that started its limit again at each one would never
    // end; this one ends once, after its limit.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigaction(SIGUSR1, &action, nullptr);  // no SA_RESTART: poll does see EINTR
    const pthread_t waiter = pthread_self();
    std::atomic<bool> done{false};
    std::thread pest([&] {
        while (!done) {
            pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const WaitStatus stormed =
        zv::base::WaitForEvent(r.get(), POLLIN, Deadline::After(std::chrono::milliseconds(100)));
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    pest.join();
    EXPECT_EQ(stormed, WaitStatus::kTimedOut);
    // The lower bound catches a wait that gives up at the first EINTR, which would end after about
    // 1 ms.
    EXPECT_GE(took, std::chrono::milliseconds(100));
    EXPECT_LT(took, std::chrono::seconds(30));  // a hang, not a speed check
}

// How a fake reader answers each attempt: bytes handed out, or an errno.
struct ReadStep {
    // Non-empty bytes win over error: they are copied and the step succeeds. {"", EAGAIN} is a
    // refusal, {""} the end of the stream, and {"ab", 0, 9} copies 2 bytes but reports 9.
    std::string bytes;
    int error = 0;     // with no bytes: -1 and this errno; 0 with no bytes is the stream's end
    size_t claim = 0;  // non-zero: the count claimed instead of what was copied
};

// One row: the scripted answers, the size of the buffer to fill, and the expected outcome. error
// is compared only when status is kError.
struct WholeReadCase {
    const char *name;
    std::vector<ReadStep> steps;  // the last one repeats
    size_t wanted;
    ReadStatus status;
    size_t got;
    int error;
};

TEST(WholeTransfers, ReadWholeGathersPiecesWaitsOutRefusalsAndEndsOnFailuresAndTheDeadline) {
    const WholeReadCase cases[] = {
        {"pieces", {{"ab"}, {"c"}, {"def"}}, 6, ReadStatus::kComplete, 6, 0},
        {"interrupted", {{"", EINTR}, {"abc"}}, 3, ReadStatus::kComplete, 3, 0},
        {"would block once", {{"a"}, {"", EAGAIN}, {"bc"}}, 3, ReadStatus::kComplete, 3, 0},
        {"ends early", {{"ab"}, {""}}, 4, ReadStatus::kEndOfStream, 2, 0},
        {"fails", {{"a"}, {"", ECONNRESET}}, 4, ReadStatus::kError, 1, ECONNRESET},
        {"never comes", {{"a"}, {"", EAGAIN}}, 4, ReadStatus::kError, 1, EAGAIN},
        {"claims too much", {{"ab", 0, 9}}, 4, ReadStatus::kError, 0, EIO},
    };
    for (const WholeReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        size_t next = 0;
        std::string arrived;
        std::vector<std::chrono::milliseconds> waits;
        const zv::base::ReadAttempt attempt = [&](std::byte *data, size_t size,
                                                  std::chrono::milliseconds wait) -> ssize_t {
            waits.push_back(wait);
            // The index stops at the last step. For "never comes" the first call gives "a" and
            // each later one EAGAIN, until the 50 ms deadline ends the read.
            const ReadStep &step = c.steps[std::min(next++, c.steps.size() - 1)];
            if (step.bytes.empty()) {
                errno = step.error;
                return step.error != 0 ? -1 : 0;
            }
            const size_t n = std::min(size, step.bytes.size());
            std::memcpy(data, step.bytes.data(), n);
            arrived.append(step.bytes, 0, n);
            // A claim of 9 for a buffer of 4 cannot be true, so ReadWhole must answer EIO and
            // count none of it, rather than advance past the end of the buffer.
            return static_cast<ssize_t>(step.claim != 0 ? step.claim : n);
        };
        std::vector<std::byte> into(c.wanted);
        // Cleared so that an errno left by the previous row cannot pass for this row's result.
        errno = 0;
        const auto result = zv::base::ReadWhole(
            attempt, into, zv::base::Deadline::After(std::chrono::milliseconds(50)));
        // Copied at once, because the checks below may make calls that change errno.
        const int error = errno;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.got, c.got);
        if (c.status == ReadStatus::kError) {
            EXPECT_EQ(error, c.error);
        }
        // Only the counted prefix is compared: in the row that claims too much, 2 bytes were
        // copied but got is 0.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(into.data()), result.got),
                  arrived.substr(0, result.got));
        // The wait handed to an attempt is bounded by the deadline, so one blocking attempt cannot
        // outlast the whole limit.
        for (const auto wait : waits) EXPECT_LE(wait, std::chrono::milliseconds(50));
    }

    // Without a limit each attempt is told to wait as long as it takes.
    std::vector<std::byte> one(1);
    std::chrono::milliseconds seen(0);
    const auto unlimited = zv::base::ReadWhole(
        [&](std::byte *data, size_t, std::chrono::milliseconds wait) -> ssize_t {
            seen = wait;
            data[0] = std::byte{1};
            return 1;
        },
        one, zv::base::Deadline::Never());
    EXPECT_TRUE(unlimited.ok());
    // No limit is passed on as a negative wait, the same convention as poll's timeout. seen starts
    // at 0, so an attempt that was never made would fail here.
    EXPECT_LT(seen.count(), 0);
}

TEST(WholeTransfers, SendWholeToAGonePeerFailsWithEpipeInsteadOfASignal) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    UniqueFd a(pair[0]), b(pair[1]);
    const std::string text = "hello";
    // A limit of 0 is enough because five bytes fit in the empty socket buffer and nothing has to
    // be waited for.
    const auto sent =
        zv::base::SendWhole(a.get(), std::as_bytes(std::span(text)), std::chrono::milliseconds(0));
    EXPECT_TRUE(sent.ok());
    std::array<std::byte, 5> got{};
    ASSERT_TRUE(zv::base::ReadExactly(b.get(), got).ok());
    EXPECT_EQ(std::memcmp(got.data(), text.data(), text.size()), 0);

    // This closes the only descriptor for the peer, which is what turns the next send into EPIPE.
    b.reset();
    // SIGPIPE at its default would end this test program here.
    const auto gone =
        zv::base::SendWhole(a.get(), std::as_bytes(std::span(text)), std::chrono::milliseconds(0));
    EXPECT_EQ(gone.status, zv::base::WriteStatus::kError);
    EXPECT_EQ(gone.error, EPIPE);
}

TEST(Library, BindsByNameAndReportsTheFirstMissingName) {
    Library libc = Library::Open("libc.so.6");
    ASSERT_TRUE(libc.loaded()) << Library::LastError();
    size_t (*length)(const char *) = nullptr;
    EXPECT_TRUE(libc.Bind("strlen", length));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    EXPECT_EQ(libc.MissingSymbol(), "");
    void (*absent)() = nullptr;
    EXPECT_FALSE(libc.Bind("zv_no_such_entry", absent));
    EXPECT_FALSE(libc.Bind("zv_second_missing", absent));
    EXPECT_EQ(absent, nullptr);
    // The first failure is kept and the second does not replace it, so a caller can bind a whole
    // list of names and then ask once what was missing.
    EXPECT_EQ(libc.MissingSymbol(), "zv_no_such_entry");

    Library none = Library::Open("/nonexistent/libzv.so");
    EXPECT_FALSE(none.loaded());
    EXPECT_NE(Library::LastError().find("libzv.so"), std::string::npos);
    // On Linux a null handle makes dlsym search the whole program, where strlen would be found.
    // The false shows that an unloaded Library refuses instead.
    EXPECT_FALSE(none.Bind("strlen", length));

    // release gives the handle away without closing it, so the symbol lookup through raw still
    // works and raw has to be closed explicitly.
    void *raw = libc.release();
    EXPECT_FALSE(libc.loaded());
    EXPECT_TRUE(zv::base::BindSymbol(raw, "strlen", length));
    EXPECT_TRUE(Library::Close(raw));
}

TEST(Library, OpensTheProgramItselfWhichFindsItsOwnLibrariesNames) {
    Library program = Library::OpenProgram(Library::Binding::kLazy);
    ASSERT_TRUE(program.loaded()) << Library::LastError();
    size_t (*length)(const char *) = nullptr;
    EXPECT_TRUE(program.Bind("strlen", length));
    EXPECT_EQ(length("three"), 5u);
    // dlopen takes a null name to mean the program itself. Open refuses it, so a missing path is
    // not mistaken for a loaded library; OpenProgram is the way to ask for that.
    EXPECT_FALSE(Library::Open(nullptr).loaded());

    Library asCaller = Library::OpenAsCaller("libc.so.6", Library::Binding::kLazy);
    ASSERT_TRUE(asCaller.loaded()) << Library::LastError();
    // The same namespace as dlopen: the library already loaded is shared, not loaded again.
    EXPECT_EQ(asCaller.handle(), Library::Open("libc.so.6").handle());
    EXPECT_TRUE(asCaller.Bind("strlen", length));
    EXPECT_FALSE(Library::OpenAsCaller("libzv-no-such-library.so").loaded());
    EXPECT_NE(Library::LastError().find("libzv-no-such-library.so"), std::string::npos);
}

TEST(Library, IsLoadedProbesWithoutLoading) {
    // This holds only while nothing else in the process has the probe library loaded, so the test
    // program must not link to it or keep it open in another test.
    EXPECT_FALSE(Library::IsLoaded(ZV_PROBE_LIBRARY));
    EXPECT_FALSE(Library::IsLoaded(ZV_PROBE_LIBRARY));  // the first probe did not load it
    EXPECT_FALSE(Library::IsLoaded("/nonexistent/libzv.so"));
    EXPECT_FALSE(Library::IsLoaded(nullptr));
    {
        Library probe = Library::Open(ZV_PROBE_LIBRARY);
        ASSERT_TRUE(probe.loaded()) << Library::LastError();
        EXPECT_TRUE(Library::IsLoaded(ZV_PROBE_LIBRARY));
        EXPECT_TRUE(Library::IsLoaded(ZV_PROBE_LIBRARY));  // a probe keeps no reference
    }
    // The scope above held the one lasting reference. If a probe had kept its own, the library
    // would still be loaded here.
    EXPECT_FALSE(Library::IsLoaded(ZV_PROBE_LIBRARY));
}

TEST(ChildProcess, SpawnsWithMappedDescriptorsAndReportsExitCode) {
    UniqueFd r, w;
    ASSERT_TRUE(zv::base::MakePipe(r, w));
    // The child writes to its descriptor 5, which is our pipe's write end.
    const std::array<const char *, 3> argv{"sh", "-c", "printf hello >&5; exit 3"};
    // Each pair is our descriptor first, then the number it gets in the child.
    ChildProcess child = ChildProcess::Spawn("/bin/sh", argv, {.fds = {{w.get(), 5}}});
    ASSERT_TRUE(child.running());
    // The parent's write end has to go before the read: the buffer asks for 16 bytes and the child
    // sends 5, so the read ends only when no writer is left.
    w.reset();
    std::array<char, 16> text{};
    const auto got = zv::base::ReadExactly(r.get(), text.data(), text.size());
    EXPECT_EQ(std::string(text.data(), got.got), "hello");
    const auto status = child.Wait();
    ASSERT_TRUE(status.has_value());
    // Wait returns the raw wait status, not the exit code; ExitCode takes the 3 out of it.
    EXPECT_EQ(ChildProcess::ExitCode(*status), 3);
    EXPECT_FALSE(child.running());
    EXPECT_FALSE(child.Wait().has_value());  // nothing left to wait for
}

TEST(ChildProcess, SwappedMappingsKeepEachSource) {
    // Two pipes whose write ends swap numbers in the child: a naive dup2 order would send both
    // texts down one pipe.
    UniqueFd r1, w1, r2, w2;
    ASSERT_TRUE(zv::base::MakePipe(r1, w1));
    ASSERT_TRUE(zv::base::MakePipe(r2, w2));
    const std::string script =
        "printf one >&" + std::to_string(w2.get()) + "; printf two >&" + std::to_string(w1.get());
    const std::array<const char *, 3> argv{"sh", "-c", script.c_str()};
    // Say w1 is 4 and w2 is 6. The child's 6 is then our 4, so "one", printed to 6, arrives at r1.
    // Running dup2(4, 6) and then dup2(6, 4) would leave both numbers on the first pipe.
    ChildProcess child =
        ChildProcess::Spawn("/bin/sh", argv, {.fds = {{w1.get(), w2.get()}, {w2.get(), w1.get()}}});
    ASSERT_TRUE(child.running());
    w1.reset();
    w2.reset();
    std::array<char, 8> a{}, b{};
    EXPECT_EQ(std::string(a.data(), zv::base::ReadExactly(r1.get(), a.data(), a.size()).got),
              "one");
    EXPECT_EQ(std::string(b.data(), zv::base::ReadExactly(r2.get(), b.data(), b.size()).got),
              "two");
    EXPECT_TRUE(child.Wait().has_value());
}

TEST(ChildProcess, DeadlineKillAndCleanup) {
    const std::array<const char *, 2> argv{"sleep", "30"};
    ChildProcess child = ChildProcess::Spawn("/bin/sleep", argv);
    ASSERT_TRUE(child.running());
    // A timed wait that runs out returns nothing and leaves the child alone, so it can still be
    // killed and waited for below.
    EXPECT_FALSE(child.Wait(std::chrono::milliseconds(30)).has_value());
    EXPECT_TRUE(child.running());
    EXPECT_TRUE(child.Kill(SIGTERM));
    const auto status = child.Wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
    // A child ended by a signal has no exit code; -1 keeps it apart from the codes 0 to 255.
    EXPECT_EQ(ChildProcess::ExitCode(*status), -1);

    // An owner that goes without a wait leaves no zombie behind.
    pid_t pid;
    {
        ChildProcess forgotten = ChildProcess::Spawn("/bin/sleep", argv);
        pid = forgotten.pid();
        // Also guards the waitpid below, where a pid of -1 would mean any child.
        ASSERT_GT(pid, 0);
    }
    // -1 with ECHILD means the destructor has already collected the child. A child still running
    // would give 0, and a zombie would give its pid.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // A program that cannot be executed shows up as a child that is not running, not as one that
    // started and exited with an error.
    EXPECT_FALSE(ChildProcess::Spawn("/nonexistent/program", argv).running());
}

}  // namespace

namespace {

TEST(ChildProcess, DevNullInputClosedDescriptorsAndDefaultSignals) {
    // The parent holds a descriptor without close-on-exec, ignores SIGTERM and blocks SIGUSR1;
    // the child sees none of it.
    const int low = ::open("/dev/null", O_RDONLY);
    // F_DUPFD picks the lowest free number from 40 up, well clear of the mapped 5 and above
    // closeFrom.
    const int inherited = ::fcntl(low, F_DUPFD, 40);  // no close-on-exec on purpose
    ::close(low);
    ASSERT_GE(inherited, 0);
    struct sigaction ignore {};
    // Ignored signals and the blocked mask both survive exec, unlike handlers, so the child would
    // inherit them unless Spawn resets them.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    sigaction(SIGTERM, &ignore, &previous);
    sigset_t blocked, old;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &blocked, &old);

    UniqueFd r, w;
    ASSERT_TRUE(zv::base::MakePipe(r, w));
    // Reports whether the inherited descriptor is open, what stdin holds, and the signal state
    // from /proc (SigIgn and SigBlk masks).
    const std::string script = "if [ -e /proc/self/fd/" + std::to_string(inherited) +
                               " ]; then echo open; else echo closed; fi >&5; cat | wc -c >&5; "
                               "grep -E '^Sig(Ign|Blk)' /proc/self/status >&5";
    const std::array<const char *, 3> argv{"sh", "-c", script.c_str()};
    zv::base::SpawnOptions options;
    options.fds = {{w.get(), 5}};
    // cat then meets the end of input at once and wc counts 0. With the test's own stdin it might
    // wait for input that never comes.
    options.stdinFromDevNull = true;
    options.closeFrom = 6;  // the mapped descriptor stays, the inherited one goes
    // Only SIGTERM is named. SIGUSR1 is blocked rather than ignored, and the child must find it
    // unblocked without being asked.
    options.defaultSignals = {SIGTERM};
    ChildProcess child = ChildProcess::Spawn("/bin/sh", argv, options);
    // Restored before the next ASSERT, which returns from the test on failure and would otherwise
    // leave later tests with SIGTERM ignored.
    sigaction(SIGTERM, &previous, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(inherited);
    ASSERT_TRUE(child.running());
    w.reset();
    std::string text(512, '\0');
    // 512 bytes is more than the script prints, so the read runs to the end of the stream and the
    // text is cut to what came.
    text.resize(zv::base::ReadExactly(r.get(), text.data(), text.size()).got);
    ASSERT_TRUE(child.Wait().has_value());
    const auto lines = [&] {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            out.push_back(text.substr(at, end - at));
            // Stepping past the newline means a final one adds no empty entry: "a\nb\n" gives two
            // lines. Text without a final newline ends the loop here.
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }();
    ASSERT_EQ(lines.size(), 4u) << text;
    EXPECT_EQ(lines[0], "closed");
    EXPECT_EQ(lines[1], "0");
    // /proc lists the blocked mask before the ignored one. SIGTERM (15) is bit 14, SIGUSR1 (10)
    // bit 9.
    const auto mask = [](const std::string &line) {
        // The value after the tab is hexadecimal without a prefix, hence base 16. A blocked
        // SIGUSR1 would show as 200 and an ignored SIGTERM as 4000.
        return std::stoul(line.substr(line.find('\t') + 1), nullptr, 16);
    };
    EXPECT_EQ(lines[2].rfind("SigBlk", 0), 0u);
    EXPECT_EQ(mask(lines[2]) & (1UL << (SIGUSR1 - 1)), 0u) << lines[2];
    EXPECT_EQ(mask(lines[3]) & (1UL << (SIGTERM - 1)), 0u) << lines[3];
}

}  // namespace
