/*
 * Runs four channels over one printer link, reached through a pair of descriptors or, in backend
 * mode, through the backend's calls. WriteChannel posts a request that the sender thread sends
 * packet by packet; each packet uses a credit and raises the count of outstanding packets, which
 * lets the receiver thread read. RecvSub queues the incoming data, returns the credit and wakes
 * readers. Channel 0 carries the Open, Close and service-name transactions, one at a time under
 * m_csOpen. PortError takes the link down and fails the open channels, and OpenChannel brings it
 * up again through InitPort.
 */
#include "comm/usbmux/usbmux.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "base/io.h"
#include "comm/common/wcl_time.h"

using namespace zv::usbmux;

C_USBPort g_usbport;

namespace {

// A write to a pipe whose reader is gone must fail with EPIPE, not end the process.
class SigpipeBlocked {
public:
    SigpipeBlocked() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~SigpipeBlocked() {
        // A SIGPIPE still pending when the old mask returns would be delivered then, so it is
        // taken off first with a zero wait. Without Raised() nothing is drained, which leaves a
        // signal from elsewhere pending.
        if (raised_) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) > 0) {}
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    void Raised() { raised_ = true; }

private:
    sigset_t old_;
    bool raised_ = false;
};

// Unsigned subtraction stays right across a wrap of the counter: from 0xFFFFFFF0 to 0x10 it gives
// 32.
uint32_t Elapsed(uint32_t start) {
    return TickCount() - start;
}

}  // namespace

// ---- channel ----

bool C_MLCChannel::TimeLeft(uint32_t start, uint32_t timeoutMs, uint32_t *left) const {
    const uint32_t spent = Elapsed(start);
    if (spent >= timeoutMs) return false;
    *left = timeoutMs - spent;
    return true;
}

void C_MLCChannel::WaitRecvData(uint32_t ms) {
    m_evRecvData.Wait(ms);
    // Clearing it after the wait keeps the next wait asleep; every caller re-checks the list and
    // the channel state, and whoever sets it changes them first.
    m_evRecvData.Reset();
}

void C_MLCChannel::DropRequest() {
    C_Lock lock(&m_csSend);
    m_pSendBuf = nullptr;
    m_bSendPending = 0;
}

// Only an open channel turns failed; a closed one stays closed and can be opened later. The state
// changes before the events are set, so a woken reader, writer or closer finds it when it checks
// again.
void C_MLCChannel::ChannelError() {
    C_Lock list(&m_RecvList);
    C_Lock lock(&m_cs);
    if (m_dwState.load() == kOpen) {
        m_dwState.store(kFailed);
        m_evRecvData.Set();
        m_evSendDone.Set();
    }
}

uint32_t C_MLCChannel::OpenChannel() {
    if (m_bPsid == 0) return kBadChannel;
    // m_csOpen keeps control transactions apart, so that one caller cannot take another's reply.
    // It has to stay re-entrant: ReadChannel holds it while calling GetServiceName, which locks it
    // again.
    C_Lock open(&m_pPort->m_csOpen);
    const uint32_t state = m_dwState.load();
    if (state == kOpen) return kOk;
    // A failed channel has to go through CloseChannel first, which sets the state back to closed.
    if (state == kFailed) return kLinkFailure;
    if (!m_pPort->LinkUp()) {
        if (const uint32_t r = m_pPort->InitPort()) return r;
    }
    if (const uint32_t r = OpenSub()) return r;
    // Requests and data left from an earlier opening are dropped before the state becomes open, so
    // the new user does not read them.
    DropRequest();
    m_RecvList.DeleteAll();
    C_Lock lock(&m_cs);
    m_dwState.store(kOpen);
    return kOk;
}

uint32_t C_MLCChannel::CloseChannel() {
    if (m_bPsid == 0) return kBadChannel;
    // The printer answers the channel's last packet before the Close may go; a printer that never
    // does gets 10 s, then the channel counts as failed.
    const uint32_t start = TickCount();
    uint32_t left = 0;
    while (m_pPort->LinkUp() && IsOpen() && m_dwCredit.load() <= 0) {
        // Once the channel is failed here, no Close packet is sent for it below; it is just closed
        // on this side and the result is kOk.
        if (!TimeLeft(start, 10000, &left)) {
            ChannelError();
            break;
        }
        WaitRecvData(std::min<uint32_t>(left, 1000));
    }
    C_Lock open(&m_pPort->m_csOpen);
    if (m_dwState.load() == kClosed) return kOk;
    // The transaction runs without the channel's lock: a link failure during it fails every
    // channel, which takes the receive list's lock before this one.
    const uint32_t result = m_pPort->LinkUp() && IsOpen() ? CloseSub() : kOk;
    {
        C_Lock list(&m_RecvList);
        C_Lock lock(&m_cs);
        m_dwState.store(kClosed);
    }
    DropRequest();
    m_RecvList.DeleteAll();
    return result;
}

// Hands the request to the sender thread and waits up to 5 s for all of it. The request lives on
// this stack frame, so the method must not return while the sender can still reach it; m_csSend
// guards that pointer. A null `data` with length 0 is valid, and GiveTurn uses it. `written`
// counts the data of packets that went out whole.
uint32_t C_MLCChannel::WriteChannel(const void *data, uint32_t length, uint32_t *written,
                                    bool end) {
    *written = 0;
    if (!IsOpen()) return kNotOpen;
    if (!m_pPort->LinkUp()) return kLinkFailure;
    C_USBSendBuf request;
    if (length != 0) {
        const auto *bytes = static_cast<const uint8_t *>(data);
        request.m_copy.assign(bytes, bytes + length);
        request.m_pData = request.m_copy.data();
    }
    request.m_dwLength = length;
    request.m_bEnd = end;
    {
        C_Lock lock(&m_csSend);
        // A channel holds one request at a time; a second writer is turned away rather than
        // queued.
        if (m_bSendPending != 0) return kNotOpen;
        // The event is cleared before the request is posted, under the lock the sender holds when
        // it reports completion. A later clear could wipe out this request's own signal.
        m_evSendDone.Reset();
        m_RecvList.DeleteAll();
        m_pSendBuf = &request;
        m_bSendPending = 1;
    }
    m_pPort->m_evSend.Set();
    const uint32_t start = TickCount();
    uint32_t left = 0;
    for (;;) {
        {
            C_Lock lock(&m_csSend);
            if (request.m_bDone) break;
        }
        if (!IsOpen() || !TimeLeft(start, 5000, &left)) break;
        m_evSendDone.Wait(left);
        m_evSendDone.Reset();
    }
    {
        // Waits for a packet the sender is writing from this request.
        C_Lock lock(&m_csSend);
        // If the sender has finished with this request, the pointer is already null or belongs to
        // another writer's request, and must be left alone.
        if (m_pSendBuf == &request) {
            m_pSendBuf = nullptr;
            m_bSendPending = 0;
        }
        *written = request.m_dwSent;
    }
    if (!IsOpen()) return kLinkFailure;
    if (request.m_dwResult == 0 && request.m_dwSent < length) return kPartialWrite;
    // This catches an empty request that never went out: 0 of 0 bytes are sent, so the test above
    // lets it pass, but the sender did not mark it done.
    if (request.m_dwResult == 0 && !request.m_bDone) return kPartialWrite;
    return request.m_dwResult;
}

// Spends the channel's credit on an empty request with the end flag, so that the receiver has an
// outstanding packet to wait for. When time is up a relayed read just reports it, while other
// reads take the whole link down through PortError.
uint32_t C_MLCChannel::GiveTurn(uint32_t start, uint32_t timeoutMs, bool relayed) {
    uint32_t left = 0;
    if (!TimeLeft(start, timeoutMs, &left))
        return relayed ? kReadTimeout : m_pPort->PortError("read time-out", false);
    uint32_t none = 0;
    return WriteChannel(nullptr, 0, &none, true);
}

// Collects bytes across packets until `length` are there. With length 10 and packets of 6 and 8 it
// takes 6, then 4, and the second node stays in the list at offset 4. On failure `got` still tells
// how many bytes reached the buffer.
uint32_t C_MLCChannel::ReadChannel(void *buffer, uint32_t length, uint32_t *got, uint32_t timeoutMs,
                                   bool relayed) {
    *got = 0;
    const uint32_t start = TickCount();
    if (!IsOpen()) return kNotOpen;
    if (!m_pPort->LinkUp()) return kLinkFailure;
    auto *out = static_cast<uint8_t *>(buffer);
    uint32_t left = 0;
    for (;;) {
        bool giveTurn = false;
        {
            C_Lock list(&m_RecvList);
            while (m_RecvList.m_pHead != nullptr && *got < length) {
                C_USBRecvBuf *node = m_RecvList.m_pHead;
                const uint32_t take = std::min(node->m_dwSize - node->m_dwOffset, length - *got);
                std::memcpy(out + *got, node->m_pData + node->m_dwOffset, take);
                node->m_dwOffset += take;
                *got += take;
                if (node->m_dwOffset == node->m_dwSize) UnlinkAndDelete(node);
            }
            if (*got == length) return kOk;
            // Read under the list's lock: RecvSub queues data before it returns the credit, so a
            // credit seen here means the answered packet's data were already there for the loop
            // above.
            giveTurn = m_dwCredit.load() > 0;
        }
        // The write runs without the list's lock, because the sender's failure path takes that
        // lock on each channel and would block on it.
        if (giveTurn) {
            if (const uint32_t r = GiveTurn(start, timeoutMs, relayed)) return r;
        }
        // Another process's wait must not hold the port's close.
        if (relayed && m_pPort->m_bClosing.load()) return kReadTimeout;
        // A waiting data channel keeps the link alive through channel 0. The query goes out when
        // that channel has credit, nothing pending and the deadline armed in ReceivePacket has
        // passed. m_csOpen stops another control transaction from slipping in between the test and
        // the query. A link failure during the query shows in the IsOpen test below.
        if (m_bPsid != 0) {
            C_MLCChannel &control = m_pPort->m_Channel[0];
            C_Lock open(&m_pPort->m_csOpen);
            bool idle = control.m_dwCredit.load() > 0;
            {
                C_Lock lock(&control.m_csSend);
                idle = idle && control.m_bSendPending == 0;
            }
            if (idle && m_pPort->m_KeepAlive.Expired()) control.GetServiceName(0x10, nullptr);
        }
        if (!TimeLeft(start, timeoutMs, &left))
            return relayed ? kReadTimeout : m_pPort->PortError("read time-out", false);
        // Slices of at most a second let the loop look at the closing flag and the keep-alive
        // while no data arrive.
        WaitRecvData(std::min<uint32_t>(left, 1000));
        if (!IsOpen()) return kLinkFailure;
    }
}

uint32_t C_MLCChannel::ReadBlockChannel(void *buffer, uint32_t capacity, uint32_t *got,
                                        uint32_t timeoutMs) {
    *got = 0;
    const uint32_t start = TickCount();
    if (!IsOpen()) return kLinkFailure;
    uint32_t left = 0;
    for (;;) {
        bool giveTurn = false;
        {
            C_Lock list(&m_RecvList);
            if (C_USBRecvBuf *node = m_RecvList.m_pHead) {
                *got = node->m_dwSize;
                // A packet too large for the buffer stays queued, and `got` holds its size, so the
                // caller can come back with a larger buffer.
                if (node->m_dwSize > capacity) return kTooBig;
                std::memcpy(buffer, node->m_pData, node->m_dwSize);
                UnlinkAndDelete(node);
                return kOk;
            }
            giveTurn = m_dwCredit.load() > 0;
        }
        if (giveTurn) {
            if (const uint32_t r = GiveTurn(start, timeoutMs)) return r;
        }
        if (!TimeLeft(start, timeoutMs, &left)) return m_pPort->PortError("read time-out", false);
        WaitRecvData(left);
        if (!IsOpen()) return kLinkFailure;
    }
}

uint32_t C_MLCChannel::WriteReadChannel(const void *data, uint32_t length, void *buffer,
                                        uint32_t capacity, uint32_t *got, uint32_t timeoutMs) {
    *got = 0;
    // The block read returns the first queued packet, so anything that came before the request
    // would be taken for its reply.
    m_RecvList.DeleteAll();
    uint32_t written = 0;
    if (const uint32_t r = WriteChannel(data, length, &written, true)) return r;
    return ReadBlockChannel(buffer, capacity, got, timeoutMs);
}

namespace {

// One control transaction on channel 0: the request, then its single reply packet.
uint32_t Transact(C_MLCChannel &control, const std::vector<uint8_t> &request,
                  std::vector<uint8_t> &reply) {
    // The buffer gets its full size for the read and is cut to what arrived afterwards; on failure
    // it ends up empty. Callers hold m_csOpen throughout.
    reply.assign(kControlPacketSize, 0);
    uint32_t got = 0;
    const uint32_t r =
        control.WriteReadChannel(request.data(), static_cast<uint32_t>(request.size()),
                                 reply.data(), kControlPacketSize, &got, 10000);
    reply.resize(r == kOk ? got : 0);
    return r;
}

}  // namespace

uint32_t C_MLCChannel::GetServiceName(uint8_t socket, std::optional<std::string> *name) {
    if (m_bPsid != 0) return kBadChannel;
    C_Lock open(&m_pPort->m_csOpen);
    if (!IsOpen() || !m_pPort->LinkUp()) return kNotOpen;
    std::vector<uint8_t> reply;
    if (const uint32_t r = Transact(*this, GetServiceNameRequest(socket), reply)) return r;
    if (CheckServiceNameReply(reply, socket, name) != kOk)
        return m_pPort->PortError("GetServiceName reply", false);
    return kOk;
}

uint32_t C_MLCChannel::OpenSub() {
    std::vector<uint8_t> reply;
    if (const uint32_t r = Transact(m_pPort->m_Channel[0], OpenRequest(m_bPsid), reply)) return r;
    const OpenReply open = CheckOpenReply(reply, m_bPsid);
    // A refusal is a valid answer and leaves the link up; a malformed reply takes it down.
    if (open.result == kOpenRefused) return kOpenRefused;
    if (open.result != kOk) return m_pPort->PortError("Open reply", false);
    // The two sizes limit the two directions: SendSub2 passes the first to NextPacketLength, and
    // RecvSub checks arriving packets against the second. The single credit lets one packet go;
    // the next waits until RecvSub returns it.
    m_dwMaxP2S.store(open.hostToDevice);
    m_dwMaxS2P.store(open.deviceToHost);
    m_dwCredit.store(1);
    return kOk;
}

uint32_t C_MLCChannel::CloseSub() {
    std::vector<uint8_t> reply;
    if (const uint32_t r = Transact(m_pPort->m_Channel[0], CloseRequest(m_bPsid), reply)) return r;
    if (!CloseReplyOk(reply, m_bPsid)) return m_pPort->PortError("Close reply", false);
    return kOk;
}

// Runs on the receiver thread, so failures are reported with fromReceiver set; otherwise PortError
// would wait for the very thread it runs on. A packet of header size alone carries no data and
// just returns the credit.
uint32_t C_MLCChannel::RecvSub(const Header &header) {
    if (!HeaderFitsChannel(header, m_bPsid)) return m_pPort->PortError("bad packet header", true);
    if (header.length > kHeaderSize) {
        if (!m_pPort->LinkUp()) return kLinkFailure;
        const uint32_t size = header.length - kHeaderSize;
        // A packet larger than the channel's agreed size is checked before any byte is taken.
        const uint32_t largest = m_dwMaxS2P.load();
        if (largest != 0 && header.length > largest)
            return m_pPort->PortError("packet above the agreed size", true);
        auto node = std::make_unique<C_USBRecvBuf>(size);
        uint32_t got = 0;
        const uint32_t r = m_pPort->ReadPort(node->m_pData, size, &got, 100);
        if (r != kOk || got != size) return m_pPort->PortError("packet data", true);
        // The state is tested after the data are taken off the link, so the next header still
        // starts at the right byte when the channel has closed. The list's lock keeps CloseChannel
        // from changing the state between the test and the insertion.
        C_Lock list(&m_RecvList);
        if (IsOpen()) {
            InsertList(std::move(node), m_RecvList);
            m_evRecvData.Set();
        } else {
            return kOk;
        }
    } else if (!IsOpen()) {
        return kOk;
    }
    // Credit and count change before the events are set, so a woken sender, reader or closer sees
    // them.
    m_dwCredit.fetch_add(1);
    m_pPort->AddOutstanding(-1);
    m_pPort->m_evSend.Set();
    m_evRecvData.Set();
    return kOk;
}

// Called by SendMain with the channel's m_csSend held. It sends one packet and lets go of the
// request once its bytes are out or a write has failed. The pointer must be cleared under that
// lock, since WriteChannel may return and end the request's life right after.
uint32_t C_MLCChannel::SendSub() {
    if (m_pSendBuf == nullptr) return kOk;
    const uint32_t r = SendSub2();
    if (r != kOk || m_pSendBuf->m_dwSent >= m_pSendBuf->m_dwLength) {
        m_pSendBuf->m_dwResult = r;
        m_pSendBuf->m_bDone = true;
        m_pSendBuf = nullptr;
        m_bSendPending = 0;
        m_evSendDone.Set();
    }
    return r;
}

uint32_t C_MLCChannel::SendSub2() {
    C_USBSendBuf &request = *m_pSendBuf;
    const uint32_t remaining = request.m_dwLength - request.m_dwSent;
    const uint32_t length = NextPacketLength(remaining, m_dwMaxP2S.load());
    const uint32_t data = length - kHeaderSize;
    const bool last = data == remaining;
    Header header{m_bPsid, m_bSsid, static_cast<uint16_t>(length), 1, 0};
    // Of a request cut into three packets, just the third can carry the end mark; packets on
    // channel 0 do not get it.
    if (last && request.m_bEnd && m_bPsid != 0) header.control = kControlEnd;
    if (!m_pPort->LinkUp()) return kLinkFailure;
    const auto bytes = EncodeHeader(header);
    uint32_t written = 0;
    uint32_t r = m_pPort->WritePort(bytes.data(), kHeaderSize, &written);
    if (r == kOk && data != 0) {
        if (!m_pPort->LinkUp()) return kLinkFailure;
        r = m_pPort->WritePort(request.m_pData + request.m_dwSent, data, &written);
    }
    // Part of the packet may already be out, and a following header would land in the middle of
    // it, so the link is given up.
    if (r != kOk) {
        m_pPort->PortError("write", false);
        return r;
    }
    // The counts move after header and data are both written. The outstanding count goes up before
    // m_evRecv is set, or the receiver could wake, still see zero and sleep again.
    request.m_dwSent += data;
    m_dwCredit.fetch_sub(1);
    m_pPort->AddOutstanding(1);
    m_pPort->m_evRecv.Set();
    return kOk;
}

// ---- threads ----

uint32_t C_USBSendThread::Main() {
    return m_pOwner->SendMain();
}

uint32_t C_USBRecvThread::Main() {
    return m_pOwner->RecvMain();
}

uint32_t C_ORDOSockThread::Main() {
    return m_pOwner->ORDOSockMain();
}

// ---- port ----

C_USBPort::C_USBPort() {
    for (uint8_t i = 0; i < 4; ++i) {
        m_Channel[i].m_pPort = this;
        m_Channel[i].m_bPsid = i;
        m_Channel[i].m_bSsid = SocketOf(i);
    }
}

C_USBPort::~C_USBPort() {
    StopThreads();
}

void C_USBPort::AddOutstanding(int32_t delta) {
    C_Lock lock(&m_csOutstanding);
    m_dwOutstanding += delta;
}

uint32_t C_USBPort::WritePort(const void *data, uint32_t length, uint32_t *written) {
    *written = 0;
    const std::span<const std::byte> bytes(static_cast<const std::byte *>(data), length);
    if (m_bUseBackend != 0) {
        // The relay waits out a busy backend itself, so a backend that takes nothing and says
        // nothing is not asked again here.
        uint32_t failure = 0;
        const zv::base::WriteResult result = zv::base::WriteWhole(
            [this, &failure](const std::byte *piece, size_t size) -> ssize_t {
                uint32_t error = 0;
                const int32_t n = WriteViaUktBackend(piece, static_cast<uint32_t>(size), &error);
                if (n < 0 || error != 0) {
                    // The backend's own code travels in `failure`, beside the errno that the
                    // callback reports. A write that stops with `failure` still 0 becomes
                    // kWouldBlock.
                    failure = error != 0 ? error : kRelayFailure;
                    errno = EPROTO;
                    return -1;
                }
                return n;
            },
            bytes, std::chrono::milliseconds(0));
        *written = static_cast<uint32_t>(result.written);
        if (result.ok()) return kOk;
        return failure != 0 ? failure : kWouldBlock;
    }
    // The printer that takes nothing for the write's limit fails it; one that takes bytes slowly
    // goes on.
    SigpipeBlocked guard;
    const zv::base::WriteResult result =
        zv::base::WriteWhole(kWriteFd, bytes, std::chrono::milliseconds(kWriteLimitMs));
    *written = static_cast<uint32_t>(result.written);
    if (result.ok()) return kOk;
    if (result.status == zv::base::WriteStatus::kStalled) return kWouldBlock;
    if (result.error == EPIPE) guard.Raised();
    // An error of 0 is turned into all ones, so a failed write cannot pass for kOk.
    return result.error != 0 ? static_cast<uint32_t>(result.error) : static_cast<uint32_t>(-1);
}

// On the descriptor each wait lasts timeout * 10 ms, and the overall timer is armed with twice
// that: 100 gives 1000 and 2000. The timer is looked at after a round that brought nothing, so
// steady data are not cut off. A failed read may leave part of the data in the buffer, with its
// size in `got`.
uint32_t C_USBPort::ReadPort(void *buffer, uint32_t length, uint32_t *got, uint32_t timeout) {
    *got = 0;
    auto *bytes = static_cast<uint8_t *>(buffer);
    C_Timer timer;
    timer.Arm(20 * timeout);
    if (m_bUseBackend != 0) {
        while (*got < length) {
            if (m_bClosing.load() && *got == 0) return kReadTimeout;
            uint32_t error = 0;
            const int32_t n = ReadViaUktBackend(bytes + *got, length - *got, timeout, &error);
            // When the backend gives neither bytes nor an error, the read ends with 0, so callers
            // also compare `got` with what they asked for.
            if (n > 0) {
                *got += static_cast<uint32_t>(n);
                continue;
            }
            // Nothing read yet goes on until the read's own deadline; anything else ends it.
            if (error != kWouldBlock) return error;
            if (timer.Expired()) return kReadTimeout;
        }
        return kOk;
    }
    while (*got < length) {
        // The receiver gives up a wait with nothing read once the port closes.
        if (m_bClosing.load() && *got == 0) return kReadTimeout;
        const zv::base::WaitStatus ready = zv::base::WaitForEvent(
            kReadFd, POLLIN, zv::base::Deadline::After(std::chrono::milliseconds(timeout * 10)));
        if (ready == zv::base::WaitStatus::kError) return static_cast<uint32_t>(errno);
        if (ready == zv::base::WaitStatus::kReady) {
            const ssize_t n = zv::base::ReadOnce(kReadFd, bytes + *got, length - *got);
            if (n > 0) {
                *got += static_cast<uint32_t>(n);
                continue;
            }
            // The printer's end is gone: no later read can deliver.
            if (n == 0) return ECONNRESET;
            if (errno != EAGAIN) return static_cast<uint32_t>(errno);
        }
        if (timer.Expired()) return kReadTimeout;
    }
    return kOk;
}

uint32_t C_USBPort::InitSub() {
    // Bytes left from a link that failed mid-packet would be taken for the Init reply.
    uint8_t stale[4096];
    if (m_bUseBackend != 0) {
        // Under the backend the back-channel receiver owns descriptor 3; old replies go instead.
        m_WriteReplyList.DeleteAll();
        m_ReadReplyList.DeleteAll();
        m_CloseReplyList.DeleteAll();
    }
    while (m_bUseBackend == 0) {
        if (zv::base::WaitForEvent(kReadFd, POLLIN, zv::base::Deadline::After({})) !=
                zv::base::WaitStatus::kReady ||
            zv::base::ReadOnce(kReadFd, stale, sizeof stale) <= 0)
            break;
    }
    // The Init exchange bypasses the channels and reads the link from the calling thread, which
    // works because the receiver stays parked while the link state is 0.
    const auto request = InitRequest();
    uint32_t written = 0;
    if (WritePort(request.data(), request.size(), &written) != kOk)
        return PortError("Init write", false);
    uint8_t reply[9];
    uint32_t got = 0;
    const uint32_t r = ReadPort(reply, sizeof reply, &got, 100);
    if (r != kOk || got != sizeof reply || !InitReplyOk(reply))
        return PortError("Init reply", false);
    return kOk;
}

// Brings the link up and opens channel 0, which has no Open transaction of its own: its size
// limits and first credit are set here. The link state becomes 1 after the rest is in place,
// because both threads act on LinkUp().
uint32_t C_USBPort::InitPort(const char *, void *, void *, void *) {
    m_dwLinkState.store(0);
    if (const uint32_t r = InitSub()) return r;
    C_MLCChannel &control = m_Channel[0];
    control.DropRequest();
    control.m_RecvList.DeleteAll();
    control.m_dwMaxP2S.store(kControlPacketSize);
    control.m_dwMaxS2P.store(kControlPacketSize);
    control.m_dwCredit.store(1);
    C_Lock lock(&control.m_cs);
    control.m_dwState.store(C_MLCChannel::kOpen);
    {
        C_Lock outstanding(&m_csOutstanding);
        m_dwOutstanding = 0;
    }
    // Set before the link state: a failure right after the link comes up must find the receiver
    // marked active, or PortError would not wait for it.
    m_bRecvActive.store(1);
    m_dwLinkState.store(1);
    m_evRecv.Set();
    return kOk;
}

// Clears the link state before failing the channels, so woken callers find the link down. SendSub2
// comes here with a channel's m_csSend held, so the receiver's path must not take that lock, or
// the wait below could not end.
uint32_t C_USBPort::PortError(const char *, bool fromReceiver) {
    m_dwLinkState.store(0);
    for (C_MLCChannel &channel : m_Channel) channel.ChannelError();
    if (fromReceiver) {
        m_bRecvActive.store(0);
    } else {
        // The receiver may be inside a read of this link; the link is not reused before it parks.
        while (m_bRecvActive.load() && m_RecvThread.Running()) {
            // The receiver may be asleep for lack of outstanding packets; the event wakes it to
            // see the link down and clear the flag.
            m_evRecv.Set();
            zrWclSleep(100);
        }
    }
    return kLinkFailure;
}

void C_USBPort::Initialize(int useBackend) {
    if (m_bStarted.load()) return;
    m_SendThread.m_pOwner = this;
    m_bUseBackend = useBackend != 0 ? 1 : 0;
    m_SendThread.Start("USBSend");
    m_RecvThread.m_pOwner = this;
    m_RecvThread.Start("USBRecv");
    if (m_bUseBackend != 0) {
        m_BackChannelThread.m_pOwner = this;
        m_BackChannelThread.Start("BackChannelRecv");
    }
    m_bStarted.store(1);
}

void C_USBPort::StopThreads() {
    // The flag goes first, so that a thread woken by one of the events finds it set. ClosePort and
    // the destructor both come here, so a second pass has to be harmless.
    m_bClosing.store(1);
    m_evSend.Set();
    m_evRecv.Set();
    m_evSockRequest.Set();
    // The relay first: its request in hand still needs the sender and the receiver.
    m_SockThread.Join(5000);
    if (m_bStarted.load()) {
        m_SendThread.Join(5000);
        m_RecvThread.Join(5000);
        m_BackChannelThread.Join(5000);
    }
}

uint32_t C_USBPort::ClosePort() {
    if (m_bUseBackend != 0 && m_bClosing.load() == 0) CloseExchange();
    StopThreads();
    return kOk;
}

uint32_t C_USBPort::SendMain() {
    for (;;) {
        // Cleared before the scan, not after it: a request posted or a credit returned during the
        // scan sets the event again and ends the wait below at once.
        m_evSend.Reset();
        if (m_bClosing.load()) return 0;
        bool sent = true;
        while (sent && LinkUp() && !m_bClosing.load()) {
            sent = false;
            // After each packet the scan starts over at channel 0, so control packets go ahead of
            // waiting data.
            for (C_MLCChannel &channel : m_Channel) {
                C_Lock lock(&channel.m_csSend);
                if (channel.m_dwCredit.load() <= 0 || channel.m_bSendPending == 0 ||
                    channel.m_pSendBuf == nullptr)
                    continue;
                if (channel.m_bPsid == 0) m_KeepAlive.Disarm();
                channel.SendSub();
                sent = true;
                break;
            }
        }
        if (m_bClosing.load()) return 0;
        m_evSend.Wait(kWclInfinite);
    }
}

// Reads the link just while sent packets are unanswered, and otherwise sleeps on m_evRecv. Both
// the closing and the link-down branch clear m_bRecvActive, which PortError polls before it lets
// the link be reused.
uint32_t C_USBPort::RecvMain() {
    for (;;) {
        if (m_bClosing.load()) {
            m_bRecvActive.store(0);
            return 0;
        }
        m_evRecv.Reset();
        if (!LinkUp()) {
            m_bRecvActive.store(0);
            m_evRecv.Wait(kWclInfinite);
            continue;
        }
        bool idle;
        {
            C_Lock lock(&m_csOutstanding);
            idle = m_dwOutstanding <= 0;
        }
        if (idle) {
            m_evRecv.Wait(kWclInfinite);
            continue;
        }
        ReceivePacket();
    }
}

uint32_t C_USBPort::ReceivePacket() {
    uint8_t bytes[kHeaderSize];
    uint32_t got = 0;
    uint32_t r = kReadTimeout;
    // The keep-alive deadline runs from the start of the wait for a header, so that it can pass
    // across the raw reads' shorter time-outs.
    m_KeepAlive.Arm(5000);
    while (LinkUp() && !m_bClosing.load()) {
        // A time-out with nothing read starts another round; a partly read header ends the loop
        // and fails the link, because the packet boundary is lost.
        r = ReadPort(bytes, kHeaderSize, &got, 100);
        if (r != kReadTimeout || got != 0) break;
    }
    m_KeepAlive.Disarm();
    // A close during an empty wait is no link failure, so the channels keep their state.
    if (m_bClosing.load() && got == 0) return kReadTimeout;
    if (r != kOk || got < kHeaderSize) return PortError("header read", true);
    const Header header = DecodeHeader(std::span<const uint8_t, kHeaderSize>(bytes, kHeaderSize));
    if (header.psid > 3) return PortError("primary socket id", true);
    return m_Channel[header.psid].RecvSub(header);
}

uint32_t C_USBPort::OpenChannel(uint32_t index, const char *, void *, void *, void *) {
    return index > 3 ? kBadChannel : m_Channel[index].OpenChannel();
}

uint32_t C_USBPort::CloseChannel(uint32_t index) {
    return index > 3 ? kBadChannel : m_Channel[index].CloseChannel();
}

uint32_t C_USBPort::WriteChannel(uint32_t index, const void *data, uint32_t length,
                                 uint32_t *written, int end) {
    *written = 0;
    return index > 3 ? kBadChannel : m_Channel[index].WriteChannel(data, length, written, end != 0);
}

// The socket relay goes past this wrapper to the channel's own method, since it has to pass
// `relayed` as true.
uint32_t C_USBPort::ReadChannel(uint32_t index, void *buffer, uint32_t length, uint32_t *got,
                                uint32_t timeoutMs) {
    *got = 0;
    return index > 3 ? kBadChannel : m_Channel[index].ReadChannel(buffer, length, got, timeoutMs);
}

uint32_t C_USBPort::ReadBlockChannel(uint32_t index, void *buffer, uint32_t capacity, uint32_t *got,
                                     uint32_t timeoutMs) {
    *got = 0;
    return index > 3 ? kBadChannel
                     : m_Channel[index].ReadBlockChannel(buffer, capacity, got, timeoutMs);
}

uint32_t C_USBPort::WriteReadChannel(uint32_t index, const void *data, uint32_t length,
                                     void *buffer, uint32_t capacity, uint32_t *got,
                                     uint32_t timeoutMs) {
    *got = 0;
    return index > 3
               ? kBadChannel
               : m_Channel[index].WriteReadChannel(data, length, buffer, capacity, got, timeoutMs);
}

// Index 2 asks for socket 0x20 and 3 for 0x30; other values, out-of-range ones included, ask for
// 0x10. Channel 0 must be open and the link up, or the result is kNotOpen.
uint32_t C_USBPort::CheckChannelState(uint32_t index) {
    const uint8_t socket = index == 2 ? 0x20 : index == 3 ? 0x30 : 0x10;
    return m_Channel[0].GetServiceName(socket, nullptr);
}

const char *C_USBPort::GetPortType() {
    return "USBPort";
}

uint32_t C_USBPort::GetDeviceType() {
    return LinkUp() ? 0 : 2;
}
