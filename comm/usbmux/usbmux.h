// The USB multi-channel port: four logical channels to the printer over standard output (to the
// printer) and the CUPS back channel (descriptor 3, from the printer), moved by a sender and a
// receiver thread. One port per process: `g_usbport`; `ClosePort` is final.
#ifndef ZV_COMM_USBMUX_USBMUX_H
#define ZV_COMM_USBMUX_USBMUX_H

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "comm/usbmux/mlp.h"
#include "comm/usbmux/oscommon.h"

class C_USBPort;

// One write request, queued on a channel until the sender has sent it or it timed out.
struct C_USBSendBuf {
    const uint8_t *m_pData = nullptr;
    uint32_t m_dwLength = 0;
    uint32_t m_dwSent = 0;
    uint32_t m_dwResult = 0;
    bool m_bEnd = false;
    bool m_bDone = false;
    std::vector<uint8_t> m_copy;
};

class C_MLCChannel {
public:
    enum : uint32_t { kClosed = 0, kOpen = 1, kFailed = 2 };

    C_MLCChannel() = default;
    C_MLCChannel(const C_MLCChannel &) = delete;
    C_MLCChannel &operator=(const C_MLCChannel &) = delete;

    uint32_t OpenChannel();
    uint32_t CloseChannel();
    uint32_t WriteChannel(const void *data, uint32_t length, uint32_t *written, bool end);
    // A read for another process (`relayed`) that times out answers 110 and leaves the link up.
    uint32_t ReadChannel(void *buffer, uint32_t length, uint32_t *got, uint32_t timeoutMs,
                         bool relayed = false);
    uint32_t ReadBlockChannel(void *buffer, uint32_t capacity, uint32_t *got, uint32_t timeoutMs);
    uint32_t WriteReadChannel(const void *data, uint32_t length, void *buffer, uint32_t capacity,
                              uint32_t *got, uint32_t timeoutMs);
    uint32_t GetServiceName(uint8_t socket, std::optional<std::string> *name);
    uint32_t OpenSub();
    uint32_t CloseSub();
    // Takes one packet whose header the receiver has read; reads its data.
    uint32_t RecvSub(const zv::usbmux::Header &header);
    uint32_t SendSub();
    void ChannelError();
    void DropRequest();

    bool IsOpen() const { return m_dwState.load() == kOpen; }

    std::atomic<uint32_t> m_dwState{kClosed};
    C_CriticalSection m_cs;
    C_USBPort *m_pPort = nullptr;
    uint8_t m_bPsid = 0;
    uint8_t m_bSsid = 0;
    std::atomic<uint32_t> m_dwMaxP2S{0};
    std::atomic<uint32_t> m_dwMaxS2P{0};
    // Raised by the receiver, lowered by the sender.
    std::atomic<int32_t> m_dwCredit{0};
    uint32_t m_bSendPending = 0;
    C_USBSendBuf *m_pSendBuf = nullptr;
    C_Event m_evSendDone;
    C_CriticalSection m_csSend;
    C_ListRoot m_RecvList;
    C_Event m_evRecvData;

private:
    uint32_t SendSub2();
    // Waits on m_evRecvData until it is set or `ms` passed.
    void WaitRecvData(uint32_t ms);
    bool TimeLeft(uint32_t start, uint32_t timeoutMs, uint32_t *left) const;
    // With nothing received and a credit in hand, a header-only packet lets the printer answer
    // with data; past the time-out the link is taken down instead.
    uint32_t GiveTurn(uint32_t start, uint32_t timeoutMs, bool relayed = false);
};

class C_USBSendThread : public C_Thread {
public:
    uint32_t Main() override;
    C_USBPort *m_pOwner = nullptr;
};

class C_USBRecvThread : public C_Thread {
public:
    uint32_t Main() override;
    C_USBPort *m_pOwner = nullptr;
};

// The socket relay of the port (see usb_sock.h).
class C_ORDOSockThread : public C_Thread {
public:
    uint32_t Main() override;
    C_USBPort *m_pOwner = nullptr;
};

// Sorts the vendor backend's relay packets from the back channel into the port's reply lists.
class C_BackChannelRecvThread : public C_Thread {
public:
    uint32_t Main() override;
    C_USBPort *m_pOwner = nullptr;
};

class C_USBPort : public C_CriticalSection {
public:
    // Bytes to the printer go to kWriteFd, bytes from it come from kReadFd.
    static constexpr int kWriteFd = 1;
    static constexpr int kReadFd = 3;
    // How long a raw write may go without moving a byte.
    static constexpr uint32_t kWriteLimitMs = 5000;

    C_USBPort();
    virtual ~C_USBPort();
    C_USBPort(const C_USBPort &) = delete;
    C_USBPort &operator=(const C_USBPort &) = delete;

    virtual uint32_t WritePort(const void *data, uint32_t length, uint32_t *written);
    virtual uint32_t ReadPort(void *buffer, uint32_t length, uint32_t *got, uint32_t timeout);
    virtual uint32_t ClosePort();
    virtual uint32_t OpenChannel(uint32_t index, const char *name = nullptr, void *a = nullptr,
                                 void *b = nullptr, void *info = nullptr);
    virtual uint32_t WriteChannel(uint32_t index, const void *data, uint32_t length,
                                  uint32_t *written, int end);
    virtual uint32_t ReadChannel(uint32_t index, void *buffer, uint32_t length, uint32_t *got,
                                 uint32_t timeoutMs);
    virtual uint32_t WriteReadChannel(uint32_t index, const void *data, uint32_t length,
                                      void *buffer, uint32_t capacity, uint32_t *got,
                                      uint32_t timeoutMs);
    virtual uint32_t CloseChannel(uint32_t index);
    virtual const char *GetPortType();
    virtual uint32_t GetDeviceType();

    // Starts the sender and receiver once per process; the first call decides the mode.
    void Initialize(int useBackend);
    uint32_t InitPort(const char *name = nullptr, void *a = nullptr, void *b = nullptr,
                      void *info = nullptr);
    uint32_t ReadBlockChannel(uint32_t index, void *buffer, uint32_t capacity, uint32_t *got,
                              uint32_t timeoutMs);
    uint32_t CheckChannelState(uint32_t index);
    uint32_t PortError(const char *reason, bool fromReceiver);

    uint32_t SendMain();
    uint32_t RecvMain();
    // Serves the queue's relay socket until the port closes.
    uint32_t ORDOSockMain();
    // Runs one relayed request (header and data); 0 with the reply built, -1 when the request is
    // rejected and gets no reply.
    int WriteReadByUSBMultiChannel(std::span<const uint8_t> request, std::vector<uint8_t> *reply);
    // One pass of the receiver: reads a header and hands the packet to its channel.
    uint32_t ReceivePacket();

    // Backend relay mode: raw I/O as relay requests to the vendor backend, whose replies the
    // back-channel receiver sorts into the lists below. Both give a count or -1 with the error.
    int32_t WriteViaUktBackend(const void *data, uint32_t length, uint32_t *error);
    int32_t ReadViaUktBackend(void *buffer, uint32_t length, uint32_t timeout, uint32_t *error);
    uint32_t BackChannelRecvMain();
    // Tells the backend that the port closes.
    void CloseExchange();
    // Error of a relayed raw step when the backend cannot be reached.
    static constexpr uint32_t kRelayFailure = 100;

    bool LinkUp() const { return m_dwLinkState.load() == 1; }
    void AddOutstanding(int32_t delta);

    std::atomic<uint32_t> m_dwLinkState{0};
    std::atomic<uint32_t> m_bRecvActive{0};
    C_CriticalSection m_csOpen;
    C_Event m_evSend;
    C_Event m_evRecv;
    C_MLCChannel m_Channel[4];
    C_USBSendThread m_SendThread;
    C_USBRecvThread m_RecvThread;
    C_ORDOSockThread m_SockThread;
    std::atomic<uint32_t> m_bClosing{0};
    std::atomic<uint32_t> m_bStarted{0};
    C_Timer m_KeepAlive;
    int32_t m_dwOutstanding = 0;
    C_CriticalSection m_csOutstanding;
    std::string m_strQueue;
    uint32_t m_bUseBackend = 0;
    C_BackChannelRecvThread m_BackChannelThread;
    C_ListRoot m_WriteReplyList, m_ReadReplyList, m_CloseReplyList, m_SockRequestList;
    C_Event m_evWriteReply, m_evReadReply, m_evCloseReply, m_evSockRequest;
    // Requests of several threads share standard output; each goes whole.
    C_CriticalSection m_csRelaySend;

private:
    uint32_t InitSub();
    uint32_t ORDOSockBackendMain();
    bool SendRelay(uint32_t kind, uint32_t a, uint32_t b, std::span<const uint8_t> data,
                   uint32_t extra = 0);
    // Waits for a reply event while the back-channel receiver runs; false when none can come.
    bool WaitRelay(C_Event &event, uint32_t ms);
    void StopThreads();
};

extern C_USBPort g_usbport;

#endif
