// Handles, events, mutexes, critical sections, threads and the single wait, on POSIX threads.
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <new>

#include "colour/portability/wcl.h"
#include "colour/portability/wcl_internal.h"

namespace zv::wcl {
namespace {

// The object of an event handle. Set and Pulse wake every waiter; a waiter sleeps until the
// event is set or a Pulse happened after it began waiting, so no wake-up is lost or stolen.
struct EventState {
    // Used together with the handle's own lock, which guards the two counters below as well.
    pthread_cond_t cond;
    // A count rather than a flag: each waiter compares it with the value it saw on arrival, so
    // nobody has to clear it.
    uint64_t pulses = 0;
    int waiters = 0;
};

// The object of a thread handle.
struct ThreadRecord {
    pthread_t thread{};
    // Once this is true the pthread identifier must not be used again, so the thread calls test it
    // first.
    bool joined = false;
};

// Carries the arguments across to the new thread, since pthread_create passes a single pointer.
struct StartRecord {
    WclThreadStart start;
    void *argument;
    uint32_t id;
};

std::atomic<uint32_t> nextThreadId{1};
// Zero means no number yet. ThreadMain sets it for threads made here; another thread gets one when
// it first asks for its id.
thread_local uint32_t currentThreadId = 0;

// Zero is skipped because it marks a thread without a number: when the counter wraps past
// 4294967295 the loop draws again and returns 1. Relaxed order is enough, as no other data is
// published through the counter.
uint32_t NewThreadId() {
    uint32_t id = 0;
    while (id == 0) id = nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return id;
}

void *ThreadMain(void *raw) {
    const StartRecord record = *static_cast<StartRecord *>(raw);
    // The record is copied and freed before start runs, because start may end the thread through
    // zrWclExitThread and not come back here.
    delete static_cast<StartRecord *>(raw);
    currentThreadId = record.id;
    record.start(record.argument);
    return nullptr;
}

EventState *StateOf(WclHandle *event) {
    return static_cast<EventState *>(event->object);
}
ThreadRecord *RecordOf(WclHandle *thread) {
    return static_cast<ThreadRecord *>(thread->object);
}

class HandleLock {
public:
    explicit HandleLock(WclHandle *handle) : lock_(&handle->lock) { pthread_mutex_lock(lock_); }
    ~HandleLock() { pthread_mutex_unlock(lock_); }
    // A copy would unlock the same mutex a second time.
    HandleLock(const HandleLock &) = delete;
    HandleLock &operator=(const HandleLock &) = delete;

private:
    pthread_mutex_t *lock_;
};

// Waits with the handle's lock held (the condition wait releases it while asleep).
int WaitEvent(WclHandle *event, uint32_t ms) {
    EventState *state = StateOf(event);
    // A pulse leaves signalled at 0, so this count is the one trace of it. With 4 noted here, a
    // pulse makes it 5 and the loop below ends.
    const uint64_t pulses = state->pulses;
    timespec deadline{};
    if (ms != kWclInfinite) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The deadline is an absolute time worked out once, so wake-ups without cause do not
        // lengthen the wait.
        deadline = WaitDeadline(now, ms);
    }
    // A waiter cancelled inside the condition wait leaves through unwinding; it still counts out.
    struct Waiting {
        explicit Waiting(EventState *s) : state(s) { ++state->waiters; }
        ~Waiting() { --state->waiters; }
        EventState *state;
    } waiting(state);
    int result = kWclWaitObject0;
    // A condition wait may return without a cause, so the state is tested again before the waiter
    // leaves. signalled is not cleared, which lets other waiters through too.
    while (event->signalled == 0 && state->pulses == pulses) {
        const int rc = ms == kWclInfinite
                           ? pthread_cond_wait(&state->cond, &event->lock)
                           : pthread_cond_timedwait(&state->cond, &event->lock, &deadline);
        if (rc == ETIMEDOUT) {
            // The event may be set or pulsed after the time runs out but before the lock is
            // regained; that counts as success.
            if (event->signalled == 0 && state->pulses == pulses) result = kWclWaitTimeout;
            break;
        }
        if (rc != 0) {
            result = kWclWaitFailed;
            break;
        }
    }
    return result;
}

}  // namespace

WclHandle *HandleNew(uint32_t type) {
    // Zeroed memory gives a new handle a clear signalled flag and a null object until its creator
    // fills them in.
    auto *handle = static_cast<WclHandle *>(std::calloc(1, sizeof(WclHandle)));
    if (handle == nullptr) return nullptr;
    if (pthread_mutex_init(&handle->lock, nullptr) != 0) {
        std::free(handle);
        return nullptr;
    }
    handle->type = type;
    return handle;
}

// Frees the handle alone; whatever object points to must have been released before. Nobody may
// hold or be waiting for its lock.
int HandleDelete(WclHandle *handle) {
    if (handle == nullptr) return 0;
    pthread_mutex_destroy(&handle->lock);
    std::free(handle);
    return 1;
}

// No thread may still be waiting on the event, since its condition, state and lock all go here.
// The state is freed first because it is reached through the handle.
int EventDelete(WclHandle *event) {
    if (event == nullptr) return 0;
    EventState *state = StateOf(event);
    pthread_cond_destroy(&state->cond);
    delete state;
    return HandleDelete(event);
}

int ThreadDelete(WclHandle *thread) {
    if (thread == nullptr) return 0;
    ThreadRecord *record = RecordOf(thread);
    // A thread nobody joined would otherwise stay a zombie once its handle is gone.
    if (!record->joined) pthread_detach(record->thread);
    delete record;
    HandleDelete(thread);
    return 1;
}

// From 10 s and 900000000 ns, a wait of 1250 ms adds 1 s and 250000000 ns; the 1150000000 ns carry
// over, giving 12 s and 150000000 ns.
timespec WaitDeadline(timespec now, uint32_t ms) {
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(ms / 1000);
    deadline.tv_nsec = now.tv_nsec + static_cast<long>(ms % 1000) * 1000000L;
    // now's nanoseconds and the added part are each below one second: one carry is enough.
    if (deadline.tv_nsec > 999999999L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

int EventWaiterCount(WclHandle *event) {
    // Waiters give up this lock while they sleep, so the count can be read during a wait.
    HandleLock guard(event);
    return StateOf(event)->waiters;
}

}  // namespace zv::wcl

using zv::wcl::HandleDelete;
using zv::wcl::HandleLock;
using zv::wcl::HandleNew;

// Picks the release that fits the handle's type. After a result of 1 the handle is freed and must
// not be used; a library that still has references gives 0 and stays valid.
extern "C" int zrWclCloseHandle(WclHandle *handle) {
    if (handle == nullptr) return 0;
    switch (handle->type) {
        case kWclFile:
            if (close(static_cast<int>(handle->descriptor)) != 0) return 0;
            return HandleDelete(handle);
        case kWclLibrary: return zrWclFreeLibrary(handle);
        case kWclEvent: return zv::wcl::EventDelete(handle);
        case kWclThread: return zv::wcl::ThreadDelete(handle);
        case kWclFileMapping: return zv::wcl::FileMapDelete(handle);
        case kWclMutex:
            // Destroying a held mutex is undefined; a held one is reported and kept instead.
            if (pthread_mutex_trylock(&handle->mutex) != 0) return 0;
            pthread_mutex_unlock(&handle->mutex);
            if (pthread_mutex_destroy(&handle->mutex) != 0) return 0;
            return HandleDelete(handle);
        default: return 0;
    }
}

// The attributes, the second argument and the name are ignored. No wait clears the event, so it
// stays set until a reset or a pulse.
extern "C" WclHandle *zrWclCreateEvent(void *, int, int initialState, const char *) {
    WclHandle *event = HandleNew(kWclEvent);
    if (event == nullptr) return nullptr;
    auto *state = new (std::nothrow) zv::wcl::EventState;
    if (state == nullptr) {
        HandleDelete(event);
        return nullptr;
    }
    // Timed waits measure from a clock that a change of the system time does not move.
    pthread_condattr_t attributes;
    bool made = pthread_condattr_init(&attributes) == 0;
    if (made) {
        // The clock has to match the one WaitEvent reads for its deadline, or timed waits would
        // end at the wrong moment.
        made = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
               pthread_cond_init(&state->cond, &attributes) == 0;
        pthread_condattr_destroy(&attributes);
    }
    if (!made) {
        // EventDelete cannot be used here because it would destroy a condition that was never
        // initialised.
        delete state;
        HandleDelete(event);
        return nullptr;
    }
    event->object = state;
    event->signalled = initialState != 0 ? 1 : 0;
    return event;
}

extern "C" int zrWclSetEvent(WclHandle *event) {
    if (event == nullptr) return 0;
    HandleLock guard(event);
    // The flag changes under the lock, so a waiter cannot test it and then fall asleep between the
    // change and the broadcast.
    event->signalled = 1;
    return pthread_cond_broadcast(&zv::wcl::StateOf(event)->cond) == 0 ? 1 : 0;
}

extern "C" int zrWclPulseEvent(WclHandle *event) {
    if (event == nullptr) return 0;
    HandleLock guard(event);
    event->signalled = 0;
    // Threads already waiting see the count change and leave, while a thread that arrives later
    // finds the flag clear and sleeps.
    ++zv::wcl::StateOf(event)->pulses;
    return pthread_cond_broadcast(&zv::wcl::StateOf(event)->cond) == 0 ? 1 : 0;
}

extern "C" int zrWclResetEvent(WclHandle *event) {
    if (event == nullptr) return 0;
    HandleLock guard(event);
    event->signalled = 0;
    return 1;
}

extern "C" WclHandle *zrWclCreateMutex(void *, int, const char *) {
    WclHandle *mutex = HandleNew(kWclMutex);
    if (mutex == nullptr) return nullptr;
    // This is the mutex callers own through a wait; the handle's lock is a separate one. It starts
    // unowned, whatever the second argument says.
    if (pthread_mutex_init(&mutex->mutex, nullptr) != 0) {
        HandleDelete(mutex);
        return nullptr;
    }
    return mutex;
}

extern "C" int zrWclReleaseMutex(WclHandle *mutex) {
    if (mutex == nullptr) return 0;
    // Not under the handle's lock: a second waiter holds that while it queues for the mutex.
    return pthread_mutex_unlock(&mutex->mutex) == 0 ? 1 : 0;
}

extern "C" void zrWclInitializeCriticalSection(pthread_mutex_t *section) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return;
    // Recursive, so a thread may enter a section it already holds; it has to leave as many times
    // as it entered.
    if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0)
        pthread_mutex_init(section, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

extern "C" void zrWclEnterCriticalSection(pthread_mutex_t *section) {
    pthread_mutex_lock(section);
}
extern "C" void zrWclLeaveCriticalSection(pthread_mutex_t *section) {
    pthread_mutex_unlock(section);
}
extern "C" void zrWclDeleteCriticalSection(pthread_mutex_t *section) {
    // The section must be initialised and held by no thread at this point.
    pthread_mutex_destroy(section);
}

// The stack size and flags are ignored: the thread starts at once with default attributes.
extern "C" WclHandle *zrWclCreateThread(void *, size_t, WclThreadStart start, void *argument,
                                        uint32_t, uint32_t *threadIdOut) {
    WclHandle *thread = HandleNew(kWclThread);
    if (thread == nullptr) return nullptr;
    const uint32_t id = zv::wcl::NewThreadId();
    auto *record = new (std::nothrow) zv::wcl::ThreadRecord;
    // Owned by the new thread once it runs.
    auto *startRecord = new (std::nothrow) zv::wcl::StartRecord{start, argument, id};
    // Set beforehand so that a failed allocation takes the same clean-up path as a failed start;
    // deleting a null pointer does nothing.
    int rc = ENOMEM;
    if (record != nullptr && startRecord != nullptr)
        rc = pthread_create(&record->thread, nullptr, zv::wcl::ThreadMain, startRecord);
    if (rc != 0) {
        delete startRecord;
        delete record;
        HandleDelete(thread);
        // Stored after the clean-up, so that freeing memory cannot replace the code
        // zrWclGetLastError will read.
        errno = rc;
        return nullptr;
    }
    // Taken from the local copy, since the new thread may already have freed startRecord.
    thread->descriptor = id;
    thread->object = record;
    if (threadIdOut != nullptr) *threadIdOut = thread->descriptor;
    errno = rc;
    return thread;
}

extern "C" void zrWclExitThread(uint32_t) {
    pthread_exit(nullptr);
}

extern "C" uint32_t zrWclGetCurrentThreadId() {
    if (zv::wcl::currentThreadId == 0) zv::wcl::currentThreadId = zv::wcl::NewThreadId();
    return zv::wcl::currentThreadId;
}

// Asks for the thread to be cancelled rather than paused, so zrWclResumeThread cannot bring it
// back. With signalled set, later waits on the handle return at once without joining.
extern "C" int zrWclSuspendThread(WclHandle *thread) {
    if (thread == nullptr) return -1;
    HandleLock guard(thread);
    zv::wcl::ThreadRecord *record = zv::wcl::RecordOf(thread);
    thread->signalled = 1;
    // A joined thread is gone; its identifier may already name another thread.
    if (record->joined) return -1;
    return pthread_cancel(record->thread) == 0 ? 0 : -1;
}

extern "C" int zrWclResumeThread(WclHandle *) {
    return 0;
}

extern "C" int zrWclTerminateThread(WclHandle *thread, uint32_t) {
    if (thread == nullptr) return 0;
    HandleLock guard(thread);
    zv::wcl::ThreadRecord *record = zv::wcl::RecordOf(thread);
    if (record->joined) return 1;
    const int cancelled = pthread_cancel(record->thread);
    // Cancellation is a request, so the join waits until the thread has really ended. It runs
    // under the handle's lock, which keeps a wait on the same handle from joining the thread a
    // second time.
    record->joined = pthread_join(record->thread, nullptr) == 0;
    return cancelled == 0 && record->joined ? 1 : 0;
}

extern "C" int zrWclSetThreadPriority(WclHandle *thread, int priority) {
    if (thread == nullptr) return 0;
    HandleLock guard(thread);
    zv::wcl::ThreadRecord *record = zv::wcl::RecordOf(thread);
    if (record->joined) {
        errno = ESRCH;
        return 0;
    }
    sched_param parameters{};
    int policy = SCHED_OTHER;
    // 127 selects round-robin scheduling at its highest priority; other values select the normal
    // policy, for which the priority has to be 0.
    if (priority == 127) {
        policy = SCHED_RR;
        parameters.sched_priority = sched_get_priority_max(SCHED_RR);
    }
    const int rc = pthread_setschedparam(record->thread, policy, &parameters);
    // The pthread calls return their error instead of setting errno, so it is copied for
    // zrWclGetLastError.
    errno = rc;
    return rc == 0 ? 1 : 0;
}

extern "C" int zrWclWaitForSingleObject(WclHandle *handle, uint32_t milliseconds) {
    if (handle == nullptr) return kWclWaitFailed;
    HandleLock guard(handle);
    // Serves set events and also threads given to zrWclSuspendThread. Below this point the time
    // limit matters to events alone; thread and mutex waits last as long as they need.
    if (handle->signalled == 1) return kWclWaitObject0;
    switch (handle->type) {
        case kWclThread: {
            zv::wcl::ThreadRecord *record = zv::wcl::RecordOf(handle);
            // Joined once; every later wait finds it ended.
            if (!record->joined) record->joined = pthread_join(record->thread, nullptr) == 0;
            return kWclWaitObject0;
        }
        case kWclEvent:
            // A zero wait is a poll: an event that is not set gives this value at once, not
            // kWclWaitTimeout.
            if (milliseconds == 0) return kWclWaitAbandoned;
            return zv::wcl::WaitEvent(handle, milliseconds);
        case kWclMutex: return pthread_mutex_lock(&handle->mutex);
        default: return kWclWaitFailed;
    }
}

extern "C" int zrWclGetLastError() {
    // errno belongs to the calling thread, and a later library call may change it, so read it
    // straight after the failure.
    return errno;
}
extern "C" void zrWclSetLastError(int code) {
    errno = code;
}
