// Events, mutexes, critical sections, threads and the single wait.
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <vector>

#include "colour/portability/wcl.h"
#include "colour/portability/wcl_internal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Polls until done() holds; false after ten seconds.
template <typename Done>
bool Eventually(Done done) {
    // The deadline turns a condition that never comes true into a failed expectation instead of a
    // hung test. It is checked after done(), so a condition that already holds succeeds without
    // sleeping.
    const auto deadline = Clock::now() + 10s;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A timespec with tv_nsec of 1000000000 or more is invalid for timed pthread waits, so a full
// second must be carried. For 1500 ms, 600000000 + 500000000 becomes one more second and
// 100000000; in the last row 4294967 s and 294 ms plus 999999999 ns give 4294968 s and 293999999
// ns.
TEST(WclWait, DeadlineCarriesNanosecondsIntoSeconds) {
    struct Case {
        timespec now;
        uint32_t ms;
        timespec deadline;
    };
    const Case cases[] = {
        {{100, 600000000}, 1500, {102, 100000000}},
        {{100, 500000000}, 500, {101, 0}},
        {{100, 499999999}, 500, {100, 999999999}},
        {{100, 999999999}, 999, {101, 998999999}},
        {{100, 0}, 0, {100, 0}},
        {{0, 999999999}, 0xFFFFFFFEu, {4294968, 293999999}},
    };
    for (const Case &c : cases) {
        const timespec got = zv::wcl::WaitDeadline(c.now, c.ms);
        EXPECT_EQ(got.tv_sec, c.deadline.tv_sec) << c.ms;
        EXPECT_EQ(got.tv_nsec, c.deadline.tv_nsec) << c.ms;
    }
}

TEST(WclWait, ResultsByStateAndType) {
    WclHandle *unset = zrWclCreateEvent(nullptr, 0, 0, nullptr);
    WclHandle *initiallySet = zrWclCreateEvent(nullptr, 0, 1, nullptr);
    ASSERT_NE(unset, nullptr);
    ASSERT_NE(initiallySet, nullptr);
    // An unset event gives 128 when the time-out is 0 and 258, further down, when a longer
    // time-out runs out; callers have to treat both as not signalled.
    EXPECT_EQ(zrWclWaitForSingleObject(unset, 0), 128);
    EXPECT_EQ(zrWclWaitForSingleObject(initiallySet, 0), 0);
    EXPECT_EQ(zrWclWaitForSingleObject(initiallySet, kWclInfinite), 0);

    const auto started = Clock::now();
    EXPECT_EQ(zrWclWaitForSingleObject(unset, 60), 258);
    EXPECT_GE(Clock::now() - started, 60ms);

    // Files, libraries and mappings cannot be waited for.
    const uint32_t types[] = {kWclFile, kWclLibrary, kWclFileMapping, 9};
    for (uint32_t type : types) {
        WclHandle *other = zv::wcl::HandleNew(type);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(zrWclWaitForSingleObject(other, 0), -1) << type;
        // An infinite wait on such a type has to return at once; blocking here would hang the
        // test.
        EXPECT_EQ(zrWclWaitForSingleObject(other, kWclInfinite), -1) << type;
        zv::wcl::HandleDelete(other);
    }
    EXPECT_EQ(zrWclCloseHandle(unset), 1);
    EXPECT_EQ(zrWclCloseHandle(initiallySet), 1);
}

TEST(WclWait, NullHandlesGiveEachCallsFailure) {
    EXPECT_EQ(zrWclCloseHandle(nullptr), 0);
    EXPECT_EQ(zrWclSetEvent(nullptr), 0);
    EXPECT_EQ(zrWclPulseEvent(nullptr), 0);
    EXPECT_EQ(zrWclReleaseMutex(nullptr), 0);
    EXPECT_EQ(zrWclFreeLibrary(nullptr), 0);
    EXPECT_EQ(zv::wcl::HandleDelete(nullptr), 0);
    zrWclSetLastError(EIO);
    EXPECT_EQ(zrWclGetLastError(), EIO);
}

TEST(WclEvent, StaysSetForEveryWaitUntilReset) {
    WclHandle *event = zrWclCreateEvent(nullptr, 0, 0, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(zrWclSetEvent(event), 1);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(zrWclWaitForSingleObject(event, i % 2 ? 0 : 1000), 0);
    EXPECT_EQ(zrWclResetEvent(event), 1);
    EXPECT_EQ(zrWclWaitForSingleObject(event, 0), 128);
    EXPECT_EQ(zrWclCloseHandle(event), 1);
}

TEST(WclEvent, PulseWithoutWaitersLeavesItUnset) {
    WclHandle *event = zrWclCreateEvent(nullptr, 0, 1, nullptr);
    ASSERT_NE(event, nullptr);
    // The event starts set and nobody waits, so the pulse has no thread to wake and just clears
    // the state; it is not remembered for the later waits.
    EXPECT_EQ(zrWclPulseEvent(event), 1);
    EXPECT_EQ(zrWclWaitForSingleObject(event, 0), 128);
    EXPECT_EQ(zrWclWaitForSingleObject(event, 30), 258);
    EXPECT_EQ(zrWclCloseHandle(event), 1);
}

// One waiting thread's arguments and outcome. The thread holds a pointer to its Waiter, so the
// vector of them must not be resized or destroyed while threads run. The -99 marks a wait that has
// not returned, and result is atomic because one thread writes it and another reads it.
struct Waiter {
    WclHandle *event = nullptr;
    uint32_t timeout = kWclInfinite;
    std::atomic<int> result{-99};
};

uint32_t WaitOnEvent(void *argument) {
    auto *waiter = static_cast<Waiter *>(argument);
    waiter->result = zrWclWaitForSingleObject(waiter->event, waiter->timeout);
    return 0;
}

// Starts n threads waiting on event and returns once all of them sleep in the wait.
std::vector<WclHandle *> StartWaiters(WclHandle *event, std::vector<Waiter> &waiters) {
    std::vector<WclHandle *> threads;
    for (Waiter &waiter : waiters) {
        waiter.event = event;
        threads.push_back(zrWclCreateThread(nullptr, 0, WaitOnEvent, &waiter, 0, nullptr));
        EXPECT_NE(threads.back(), nullptr);
    }
    const int count = static_cast<int>(waiters.size());
    // A pulse reaches just the threads already waiting, so the count must match before the caller
    // signals; otherwise a late thread would sleep on. The comparison assumes that nobody else
    // waits on this event.
    EXPECT_TRUE(Eventually([&] { return zv::wcl::EventWaiterCount(event) == count; }));
    return threads;
}

TEST(WclEvent, OneSetOrPulseWakesEveryCurrentWaiter) {
    for (const bool pulse : {false, true}) {
        for (const size_t count : {1u, 2u, 10u}) {
            WclHandle *event = zrWclCreateEvent(nullptr, 0, 0, nullptr);
            ASSERT_NE(event, nullptr);
            std::vector<Waiter> waiters(count);
            // Half of them with a long time-out: both kinds of wait are woken.
            for (size_t i = 0; i < count; i += 2) waiters[i].timeout = 600000;
            const std::vector<WclHandle *> threads = StartWaiters(event, waiters);
            // One call has to release all of them: a waiter left behind with no time-out would
            // hang the join below.
            EXPECT_EQ(pulse ? zrWclPulseEvent(event) : zrWclSetEvent(event), 1);
            for (WclHandle *thread : threads) {
                EXPECT_EQ(zrWclWaitForSingleObject(thread, kWclInfinite), 0);
                EXPECT_EQ(zrWclCloseHandle(thread), 1);
            }
            for (const Waiter &waiter : waiters) EXPECT_EQ(waiter.result, 0) << count;
            // A pulse leaves the event unset for whoever comes next; a set leaves it set.
            EXPECT_EQ(zrWclWaitForSingleObject(event, 0), pulse ? 128 : 0);
            EXPECT_EQ(zrWclCloseHandle(event), 1);
        }
    }
}

uint32_t RecordIdAndSet(void *argument) {
    auto *out = static_cast<std::pair<WclHandle *, std::atomic<uint32_t>> *>(argument);
    // The id is stored before the event is set, so a thread that wakes from the event already sees
    // it.
    out->second = zrWclGetCurrentThreadId();
    zrWclSetEvent(out->first);
    return 0;
}

TEST(WclThread, RunsAtOnceReportsItsIdAndIsJoinedOnlyOnce) {
    std::pair<WclHandle *, std::atomic<uint32_t>> shared;
    shared.first = zrWclCreateEvent(nullptr, 0, 0, nullptr);
    ASSERT_NE(shared.first, nullptr);
    uint32_t id = 0;
    // The suspended-creation flag is not honoured: the thread runs at once.
    WclHandle *thread = zrWclCreateThread(nullptr, 0, RecordIdAndSet, &shared, 4, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(zrWclGetLastError(), 0);
    EXPECT_EQ(zrWclWaitForSingleObject(shared.first, kWclInfinite), 0);
    EXPECT_EQ(zrWclWaitForSingleObject(thread, kWclInfinite), 0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(shared.second.load(), id);
    EXPECT_NE(zrWclGetCurrentThreadId(), id);
    EXPECT_EQ(zrWclGetCurrentThreadId(), zrWclGetCurrentThreadId());
    // Later waits and a terminate find the thread ended instead of joining it again.
    EXPECT_EQ(zrWclWaitForSingleObject(thread, 0), 0);
    EXPECT_EQ(zrWclWaitForSingleObject(thread, kWclInfinite), 0);
    // Terminating an ended thread reports success, while suspending it gives -1 and changing its
    // priority gives 0 with ESRCH as the last error.
    EXPECT_EQ(zrWclTerminateThread(thread, 0), 1);
    EXPECT_EQ(zrWclSuspendThread(thread), -1);
    EXPECT_EQ(zrWclSetThreadPriority(thread, 0), 0);
    EXPECT_EQ(zrWclGetLastError(), ESRCH);
    EXPECT_EQ(zrWclCloseHandle(thread), 1);
    EXPECT_EQ(zrWclCloseHandle(shared.first), 1);
}

// Counts the threads that ended by unwinding (cancellation or exit) or by returning.
std::atomic<int> unwound{0};
// Cancelling a thread unwinds its stack with glibc, so the destructor of a local object runs and
// the count shows that the thread was not simply dropped.
struct CountsUnwinding {
    ~CountsUnwinding() { ++unwound; }
};

uint32_t SpinUntilCancelled(void *) {
    CountsUnwinding counter;
    for (;;) {
        // The loop has no exit of its own, so the thread ends at this cancellation point or at the
        // one in usleep.
        pthread_testcancel();
        usleep(1000);
    }
}

uint32_t ExitEarly(void *argument) {
    CountsUnwinding counter;
    zrWclExitThread(3);
    *static_cast<int *>(argument) = 1;  // never reached
    return 0;
}

TEST(WclThread, SuspendEndsTheThreadAndResumeDoesNothing) {
    // unwound is shared by the whole process, so it starts from 0 here; it is not reset between
    // the two halves, hence the 2 further down.
    unwound = 0;
    WclHandle *thread = zrWclCreateThread(nullptr, 0, SpinUntilCancelled, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Suspending ends the thread for good: resume reports 0 but does not bring it back, and the
    // infinite wait returns because the thread is gone.
    EXPECT_EQ(zrWclSuspendThread(thread), 0);
    EXPECT_EQ(zrWclResumeThread(thread), 0);
    EXPECT_EQ(zrWclWaitForSingleObject(thread, kWclInfinite), 0);
    EXPECT_EQ(zrWclTerminateThread(thread, 0), 1);
    EXPECT_EQ(unwound, 1);
    EXPECT_EQ(zrWclCloseHandle(thread), 1);

    int reached = 0;
    thread = zrWclCreateThread(nullptr, 0, ExitEarly, &reached, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(zrWclWaitForSingleObject(thread, kWclInfinite), 0);
    EXPECT_EQ(unwound, 2);
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(zrWclCloseHandle(thread), 1);
}

TEST(WclThread, TerminatingAWaiterLeavesTheEventUsable) {
    WclHandle *event = zrWclCreateEvent(nullptr, 0, 0, nullptr);
    ASSERT_NE(event, nullptr);
    std::vector<Waiter> waiters(1);
    std::vector<WclHandle *> threads = StartWaiters(event, waiters);
    EXPECT_EQ(zrWclTerminateThread(threads[0], 0), 1);
    // A thread ended inside the wait has to come off the waiter count and give up whatever the
    // wait holds, or the event could not be used below. The count is read without polling, so this
    // cleanup must be done when the terminate call returns.
    EXPECT_EQ(zv::wcl::EventWaiterCount(event), 0);
    EXPECT_EQ(zrWclSetEvent(event), 1);
    EXPECT_EQ(zrWclWaitForSingleObject(event, 0), 0);
    EXPECT_EQ(waiters[0].result, -99);
    EXPECT_EQ(zrWclCloseHandle(threads[0]), 1);
    EXPECT_EQ(zrWclCloseHandle(event), 1);
}

TEST(WclThread, ClosingAnUnjoinedHandleLetsTheThreadFinishAlone) {
    WclHandle *go = zrWclCreateEvent(nullptr, 0, 0, nullptr);
    WclHandle *done = zrWclCreateEvent(nullptr, 0, 0, nullptr);
    ASSERT_NE(go, nullptr);
    ASSERT_NE(done, nullptr);
    // The pair lives on the test's stack, so the thread must be finished with it before the test
    // returns; reading the second handle to set done is its last use.
    std::pair<WclHandle *, WclHandle *> events{go, done};
    WclHandle *thread = zrWclCreateThread(
        nullptr, 0,
        [](void *argument) -> uint32_t {
            auto *pair = static_cast<std::pair<WclHandle *, WclHandle *> *>(argument);
            zrWclWaitForSingleObject(pair->first, kWclInfinite);
            zrWclSetEvent(pair->second);
            return 0;
        },
        &events, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Closing the handle while the thread may still block on go gives up the chance to join it, so
    // from here done is the sign that it got through.
    EXPECT_EQ(zrWclCloseHandle(thread), 1);
    EXPECT_EQ(zrWclSetEvent(go), 1);
    EXPECT_EQ(zrWclWaitForSingleObject(done, kWclInfinite), 0);
    // The thread may still be on its way out of the wait on go.
    EXPECT_TRUE(Eventually([&] { return zv::wcl::EventWaiterCount(go) == 0; }));
    // With no handle to join, this pause gives the thread time to return from setting done before
    // both events are closed.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(zrWclCloseHandle(go), 1);
    EXPECT_EQ(zrWclCloseHandle(done), 1);
}

struct Parked {
    WclHandle *release = nullptr;
    std::atomic<int> policy{-1};
};

// Waits to be released, then reports the scheduling policy it ran with.
uint32_t ParkThenReportPolicy(void *argument) {
    auto *parked = static_cast<Parked *>(argument);
    zrWclWaitForSingleObject(parked->release, kWclInfinite);
    int policy = -1;
    sched_param parameters{};
    pthread_getschedparam(pthread_self(), &policy, &parameters);
    parked->policy = policy;
    return 0;
}

struct PriorityChange {
    int result;
    int error;   // the last error right after the call
    int policy;  // the thread's policy afterwards
};

// Runs priority changes on a fresh thread; the result and error are those of the last one.
PriorityChange ChangePriority(std::initializer_list<int> priorities) {
    Parked parked;
    parked.release = zrWclCreateEvent(nullptr, 0, 0, nullptr);
    // The thread gets a pointer to the local parked, which works because it is joined before the
    // function returns. The join also means the policy has been stored when it is read.
    WclHandle *thread = zrWclCreateThread(nullptr, 0, ParkThenReportPolicy, &parked, 0, nullptr);
    PriorityChange change{};
    for (const int priority : priorities) {
        change.result = zrWclSetThreadPriority(thread, priority);
        change.error = zrWclGetLastError();
    }
    zrWclSetEvent(parked.release);
    zrWclWaitForSingleObject(thread, kWclInfinite);
    change.policy = parked.policy;
    zrWclCloseHandle(thread);
    zrWclCloseHandle(parked.release);
    return change;
}

TEST(WclThread, PriorityOneTwentySevenAsksForRoundRobinRealTime) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const PriorityChange realTime = ChangePriority({127});
    // Root may still lack the right, in a container for example; EPERM then means skip, not
    // failure.
    if (realTime.result == 0 && realTime.error == EPERM) GTEST_SKIP() << "refused to root here";
    EXPECT_EQ(realTime.result, 1);
    EXPECT_EQ(realTime.policy, SCHED_RR);
    // 127 first moves the thread to real time, then 5 has to bring it back; 5 on its own would
    // prove little, as a new thread normally starts with SCHED_OTHER.
    const PriorityChange normal = ChangePriority({127, 5});
    EXPECT_EQ(normal.result, 1);
    EXPECT_EQ(normal.policy, SCHED_OTHER);
}

// In a child that gave up root and any real-time allowance: 0 for success.
int PriorityWithoutTheRight() {
    // An unprivileged process may still use real-time priorities up to RLIMIT_RTPRIO, so the limit
    // has to be 0 for the refusal to be certain.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    // The group goes first, because a process that has given up root may no longer switch to
    // another group. The status 3 sets a failed setup apart from a wrong result, which is 1.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 3;
    const PriorityChange change = ChangePriority({127});
    return change.result == 0 && change.error == EPERM && change.policy == SCHED_OTHER ? 0 : 1;
}

TEST(WclThreadDeathTest, PriorityOneTwentySevenWithoutTheRightGivesTheReason) {
    // The threadsafe style runs the test binary afresh for the child instead of just continuing
    // from a fork, which matters once threads are involved. Root is dropped in that child, so the
    // other tests keep their rights.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(PriorityWithoutTheRight()), testing::ExitedWithCode(0), "");
}

TEST(WclMutex, IsTakenByWaitingAndCannotBeClosedWhileHeld) {
    WclHandle *mutex = zrWclCreateMutex(nullptr, 1, nullptr);
    ASSERT_NE(mutex, nullptr);
    // The creator does not own it: another thread can take it.
    std::thread([mutex] {
        EXPECT_EQ(zrWclWaitForSingleObject(mutex, 0), 0);
        EXPECT_EQ(zrWclReleaseMutex(mutex), 1);
    }).join();

    EXPECT_EQ(zrWclWaitForSingleObject(mutex, 0), 0);
    // A held mutex refuses to close and stays usable, so the release and close further down still
    // work.
    EXPECT_EQ(zrWclCloseHandle(mutex), 0);
    std::atomic<bool> taken{false};
    std::thread second([&] {
        // The 5 ms time-out does not end this wait: the mutex is held for about 20 ms and the
        // result is still 0, so a timed wait on a mutex blocks until it gets it.
        EXPECT_EQ(zrWclWaitForSingleObject(mutex, 5), 0);
        taken = true;
        EXPECT_EQ(zrWclReleaseMutex(mutex), 1);
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(taken);
    EXPECT_EQ(zrWclReleaseMutex(mutex), 1);
    second.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(zrWclCloseHandle(mutex), 1);
}

TEST(WclCriticalSection, IsReenteredByItsOwnerOnly) {
    pthread_mutex_t section;
    zrWclInitializeCriticalSection(&section);
    zrWclEnterCriticalSection(&section);
    zrWclEnterCriticalSection(&section);
    // The probe needs a thread of its own, since the owner could lock the section again and would
    // learn nothing.
    auto othersCanEnter = [&] {
        bool entered = false;
        std::thread([&] {
            entered = pthread_mutex_trylock(&section) == 0;
            if (entered) pthread_mutex_unlock(&section);
        }).join();
        return entered;
    };
    // Two enters need two leaves: after this first one the section is still held.
    zrWclLeaveCriticalSection(&section);
    EXPECT_FALSE(othersCanEnter());
    zrWclLeaveCriticalSection(&section);
    EXPECT_TRUE(othersCanEnter());
    zrWclDeleteCriticalSection(&section);
}

}  // namespace
