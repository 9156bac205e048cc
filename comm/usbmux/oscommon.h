// Locks, events, threads, a deadline timer and a locked list of received blocks for the USB
// multi-channel port, over the handles of the Win32-style portability layer.
#ifndef ZV_COMM_USBMUX_OSCOMMON_H
#define ZV_COMM_USBMUX_OSCOMMON_H

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "colour/portability/wcl.h"

namespace zv::usbmux {

// Deadline arithmetic of the 32-bit millisecond tick count, which wraps every 49.7 days. A deadline
// of 0 means "not armed", so a sum that wraps to 0 becomes 1.
constexpr uint32_t TimerDeadline(uint32_t now, uint32_t period) {
    const uint32_t sum = now + period;
    return sum == 0 ? 1 : sum;
}
// True once `now` has reached an armed deadline; the signed difference stays right across the wrap.
constexpr bool TimerReached(uint32_t now, uint32_t deadline) {
    return deadline != 0 && static_cast<int32_t>(now - deadline) >= 0;
}

uint32_t TickCount();

}  // namespace zv::usbmux

// A recursive lock that knows its owner.
class C_CriticalSection {
public:
    struct mutex_exception : std::exception {
        const char *what() const noexcept override { return "Mutex creation failed"; }
    };

    C_CriticalSection();
    ~C_CriticalSection();
    C_CriticalSection(const C_CriticalSection &) = delete;
    C_CriticalSection &operator=(const C_CriticalSection &) = delete;

    // True when the lock was entered.
    bool EnterCritical();
    int LeaveCritical();
    bool OwnedByCaller() const;

    WclHandle *m_hMutex = nullptr;
    // Read by other threads to decide whether the caller already owns the lock.
    std::atomic<uint32_t> m_dwThreadId{0};
    uint32_t m_dwCriticalCount = 0;
    std::atomic<uint32_t> m_dwWaitCount{0};
};

// Holds a C_CriticalSection for a scope.
class C_Lock {
public:
    explicit C_Lock(C_CriticalSection *lock, bool takeAtOnce = true);
    ~C_Lock();
    C_Lock(const C_Lock &) = delete;
    C_Lock &operator=(const C_Lock &) = delete;
    void Leave();

    C_CriticalSection *m_pcs;
    bool m_bLocked = false;
};

// An event that stays set until it is reset; every waiter re-checks its condition.
class C_Event {
public:
    struct event_exception : std::exception {
        const char *what() const noexcept override { return "Event creation failed"; }
    };

    C_Event();
    ~C_Event();
    C_Event(const C_Event &) = delete;
    C_Event &operator=(const C_Event &) = delete;

    int Set() { return zrWclSetEvent(m_hEvent); }
    int Reset() { return zrWclResetEvent(m_hEvent); }
    // kWclWaitObject0 when set, kWclWaitTimeout otherwise.
    int Wait(uint32_t milliseconds);

    WclHandle *m_hEvent = nullptr;
};

class C_Timer {
public:
    void Arm(uint32_t period);
    void Disarm();
    // Disarms the timer when it reports true.
    bool Expired();
    // The same, against a given tick count.
    bool ExpiredAt(uint32_t now);
    void ArmAt(uint32_t now, uint32_t period);

    uint32_t m_dwDeadline = 0;
    uint32_t m_dwPeriod = 0;
    C_CriticalSection m_cs;
};

// A thread that runs one object's Main; stopped cooperatively by its owner.
class C_Thread {
public:
    C_Thread() = default;
    virtual ~C_Thread();
    C_Thread(const C_Thread &) = delete;
    C_Thread &operator=(const C_Thread &) = delete;

    virtual uint32_t Main() = 0;

    // Starts the thread; false when it could not be created.
    bool Start(const char *name);
    // Waits up to `milliseconds` for the thread to end and joins it. A thread that does not end
    // is left running rather than cancelled, since it may hold a lock; false then.
    bool Join(uint32_t milliseconds);
    bool Running() const { return m_bRunning.load(); }

    static uint32_t Entry(void *thread);

    WclHandle *m_hThread = nullptr;
    uint32_t m_dwTid = 0;
    C_Event m_evKill;
    std::atomic<uint32_t> m_bRunning{0};
    std::string m_strName;

private:
    C_Event m_evEnded;
};

// One received block, one node of a C_ListRoot.
struct C_USBRecvBuf;

class C_BasicListRoot : public C_CriticalSection {
public:
    virtual ~C_BasicListRoot() = default;
};

class C_ListRoot : public C_BasicListRoot {
public:
    ~C_ListRoot() override { DeleteAll(); }
    void DeleteAll();
    bool Empty() const { return m_pHead == nullptr; }

    C_USBRecvBuf *m_pHead = nullptr;
    C_USBRecvBuf *m_pTail = nullptr;
};

struct C_USBRecvBuf {
    explicit C_USBRecvBuf(uint32_t size) : m_pData(new uint8_t[size]), m_dwSize(size) {}
    ~C_USBRecvBuf() { delete[] m_pData; }
    C_USBRecvBuf(const C_USBRecvBuf &) = delete;
    C_USBRecvBuf &operator=(const C_USBRecvBuf &) = delete;

    C_USBRecvBuf *m_pNext = nullptr;
    C_USBRecvBuf *m_pPrev = nullptr;
    C_ListRoot *m_pRoot = nullptr;
    uint8_t *m_pData;
    uint32_t m_dwSize;
    uint32_t m_dwOffset = 0;
};

// Appends the node at the tail; the list owns it from then on.
C_USBRecvBuf *InsertList(std::unique_ptr<C_USBRecvBuf> node, C_ListRoot &list);
// Takes the node out of its list and frees it.
void UnlinkAndDelete(C_USBRecvBuf *node);

#endif
