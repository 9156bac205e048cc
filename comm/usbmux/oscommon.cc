/*
 * Builds a recursive lock, an event, a timer, a joinable thread and a linked list on the
 * portability layer's handles. The timer and the list guard their state with the lock, taken
 * through C_Lock. A thread announces its end by a flag and then an event, and Join reads both
 * before it waits on the handle.
 */
#include "comm/usbmux/oscommon.h"

#include <cxxabi.h>

#include <cassert>
#include <utility>

#include "comm/common/wcl_time.h"

namespace zv::usbmux {

uint32_t TickCount() {
    return zrWclGetTickCount();
}

}  // namespace zv::usbmux

C_CriticalSection::C_CriticalSection() : m_hMutex(zrWclCreateMutex(nullptr, 0, nullptr)) {
    if (m_hMutex == nullptr) throw mutex_exception();
}

C_CriticalSection::~C_CriticalSection() {
    zrWclCloseHandle(m_hMutex);
}

bool C_CriticalSection::OwnedByCaller() const {
    return m_dwThreadId.load() == zrWclGetCurrentThreadId();
}

bool C_CriticalSection::EnterCritical() {
    const uint32_t self = zrWclGetCurrentThreadId();
    // This test needs no mutex: only the calling thread ever stores its own id here, so a match
    // proves that it already owns the lock.
    if (m_dwThreadId.load() == self) {
        ++m_dwCriticalCount;
        return true;
    }
    ++m_dwWaitCount;
    const int waited = zrWclWaitForSingleObject(m_hMutex, kWclInfinite);
    --m_dwWaitCount;
    if (waited == kWclWaitTimeout) return false;
    m_dwCriticalCount = 1;
    m_dwThreadId.store(self);
    return true;
}

int C_CriticalSection::LeaveCritical() {
    assert(OwnedByCaller() && m_dwCriticalCount != 0);
    if (--m_dwCriticalCount != 0) return static_cast<int>(m_dwCriticalCount);
    // The owner is cleared while the mutex is still held. Done after the release, it could wipe
    // out the id of the next thread to enter.
    m_dwThreadId.store(0);
    return zrWclReleaseMutex(m_hMutex);
}

C_Lock::C_Lock(C_CriticalSection *lock, bool takeAtOnce) : m_pcs(lock) {
    if (takeAtOnce && m_pcs != nullptr) m_bLocked = m_pcs->EnterCritical();
}

C_Lock::~C_Lock() {
    Leave();
}

void C_Lock::Leave() {
    if (m_bLocked) m_pcs->LeaveCritical();
    // Clearing the flag lets the destructor run after an explicit Leave without releasing twice.
    m_bLocked = false;
}

C_Event::C_Event() : m_hEvent(zrWclCreateEvent(nullptr, 0, 0, nullptr)) {
    if (m_hEvent == nullptr) throw event_exception();
}

C_Event::~C_Event() {
    zrWclCloseHandle(m_hEvent);
}

int C_Event::Wait(uint32_t milliseconds) {
    // The layer reports an unset event polled with 0 ms as abandoned; to callers it timed out.
    const int r = zrWclWaitForSingleObject(m_hEvent, milliseconds);
    return r == kWclWaitObject0 ? kWclWaitObject0 : kWclWaitTimeout;
}

void C_Timer::ArmAt(uint32_t now, uint32_t period) {
    C_Lock lock(&m_cs);
    m_dwPeriod = period;
    m_dwDeadline = zv::usbmux::TimerDeadline(now, period);
}

void C_Timer::Arm(uint32_t period) {
    ArmAt(zv::usbmux::TickCount(), period);
}

void C_Timer::Disarm() {
    C_Lock lock(&m_cs);
    m_dwDeadline = 0;
}

// Test and disarm share one lock, so two pollers cannot both see the same expiry. Armed at 1000
// for 500 ms, it is false at 1499, true at 1500 and false after that.
bool C_Timer::ExpiredAt(uint32_t now) {
    C_Lock lock(&m_cs);
    if (!zv::usbmux::TimerReached(now, m_dwDeadline)) return false;
    m_dwDeadline = 0;
    return true;
}

bool C_Timer::Expired() {
    return ExpiredAt(zv::usbmux::TickCount());
}

C_Thread::~C_Thread() {
    // The owner has stopped the thread; one that is still running keeps its handle.
    if (m_hThread != nullptr && !m_bRunning.load()) Join(0);
}

bool C_Thread::Start(const char *name) {
    // An earlier run must be joined before its handle is overwritten; this waits without limit.
    if (m_hThread != nullptr) Join(kWclInfinite);
    m_evEnded.Reset();
    m_strName = name;
    // Set before the thread exists, because a short Main could finish and clear the flag before
    // the create call returns.
    m_bRunning.store(1);
    m_hThread = zrWclCreateThread(nullptr, 0, &C_Thread::Entry, this, 0, &m_dwTid);
    if (m_hThread == nullptr) m_bRunning.store(0);
    return m_hThread != nullptr;
}

bool C_Thread::Join(uint32_t milliseconds) {
    assert(m_hThread == nullptr || m_dwTid != zrWclGetCurrentThreadId());
    if (m_hThread == nullptr) return true;
    // The flag is read again after a time-out, since the thread may have ended just then. Main may
    // also clear it early, as the back channel receiver does, so the handle is still waited on
    // below.
    if (m_bRunning.load() && m_evEnded.Wait(milliseconds) != kWclWaitObject0 && m_bRunning.load())
        return false;
    zrWclWaitForSingleObject(m_hThread, kWclInfinite);
    zrWclCloseHandle(m_hThread);
    m_hThread = nullptr;
    return true;
}

uint32_t C_Thread::Entry(void *argument) {
    auto *thread = static_cast<C_Thread *>(argument);
    uint32_t result = 0;
    try {
        result = thread->Main();
    } catch (abi::__forced_unwind &) {
        thread->m_bRunning.store(0);
        thread->m_evEnded.Set();
        // Thread cancellation unwinds as an exception that must be rethrown; swallowing it would
        // abort the process.
        throw;
    } catch (...) {
        result = 0;
    }
    thread->m_bRunning.store(0);
    thread->m_evEnded.Set();
    return result;
}

void C_ListRoot::DeleteAll() {
    // UnlinkAndDelete enters the same lock again, which works only because the lock is recursive.
    C_Lock lock(this);
    while (m_pHead != nullptr) UnlinkAndDelete(m_pHead);
}

C_USBRecvBuf *InsertList(std::unique_ptr<C_USBRecvBuf> owned, C_ListRoot &list) {
    C_USBRecvBuf *node = owned.release();
    C_Lock lock(&list);
    node->m_pNext = nullptr;
    node->m_pPrev = list.m_pTail;
    if (list.m_pTail == nullptr)
        list.m_pHead = node;
    else
        list.m_pTail->m_pNext = node;
    list.m_pTail = node;
    node->m_pRoot = &list;
    return node;
}

// A node that was never inserted has no root and is simply freed. The caller's pointer is dead
// afterwards.
void UnlinkAndDelete(C_USBRecvBuf *node) {
    if (C_ListRoot *root = node->m_pRoot) {
        C_Lock lock(root);
        if (node->m_pPrev != nullptr)
            node->m_pPrev->m_pNext = node->m_pNext;
        else
            root->m_pHead = node->m_pNext;
        if (node->m_pNext != nullptr)
            node->m_pNext->m_pPrev = node->m_pPrev;
        else
            root->m_pTail = node->m_pPrev;
        node->m_pRoot = nullptr;
    }
    node->m_pNext = node->m_pPrev = nullptr;
    delete node;
}
