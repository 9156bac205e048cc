// The USB port under the vendor backend: every raw write and read of the link is a relay request
// on standard output, and the backend's replies come back on the CUPS back channel, where one
// thread reads them all and sorts them by kind.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/io.h"
#include "comm/common/wcl_time.h"
#include "comm/ordo/ordo_relay.h"
#include "comm/usbmux/backend_relay.h"
#include "comm/usbmux/usbmux.h"

using namespace zv::usbmux;

namespace {

// A result with the backend's "busy" bit taken off.
constexpr int32_t kBusyBit = 0x1000;
// Results after which the same write goes again.
bool Retry(int32_t code) {
    return code == 16 || code == 110 || code == 11;
}
constexpr int32_t kCloseAgain = 0x4001;
// A backend that keeps answering "close again" is given this long in all.
constexpr uint32_t kCloseLimitMs = 30000;

// The head of a reply list, taken out of it.
std::optional<std::vector<uint8_t>> TakeHead(C_ListRoot &list) {
    C_Lock lock(&list);
    C_USBRecvBuf *head = list.m_pHead;
    if (head == nullptr) return std::nullopt;
    std::vector<uint8_t> bytes(head->m_pData, head->m_pData + head->m_dwSize);
    UnlinkAndDelete(head);
    return bytes;
}

void Queue(C_ListRoot &list, C_Event &event, const std::vector<uint8_t> &payload) {
    auto node = std::make_unique<C_USBRecvBuf>(static_cast<uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), node->m_pData);
    InsertList(std::move(node), list);
    event.Set();
}

}  // namespace

uint32_t C_BackChannelRecvThread::Main() {
    return m_pOwner->BackChannelRecvMain();
}

bool C_USBPort::SendRelay(uint32_t kind, uint32_t a, uint32_t b, std::span<const uint8_t> data,
                          uint32_t extra) {
    C_Lock lock(&m_csRelaySend);
    return sendCommonMakeRequest(kind, 0, a, b, 0, static_cast<uint32_t>(data.size()), extra,
                                 nullptr, data.empty() ? nullptr : data.data()) == 0;
}

bool C_USBPort::WaitRelay(C_Event &event, uint32_t ms) {
    if (!m_BackChannelThread.Running()) return false;
    if (event.Wait(ms) != kWclWaitObject0) return false;
    event.Reset();
    return m_BackChannelThread.Running();
}

int32_t C_USBPort::WriteViaUktBackend(const void *data, uint32_t length, uint32_t *error) {
    if (data == nullptr || error == nullptr) return -1;
    const std::span<const uint8_t> bytes(static_cast<const uint8_t *>(data), length);
    const uint32_t start = TickCount();
    for (;;) {
        // A reply left by a write that gave up must not answer this one.
        m_WriteReplyList.DeleteAll();
        m_evWriteReply.Reset();
        if (!SendRelay(kRelayRawWrite, 1, 100, bytes) || !WaitRelay(m_evWriteReply, 2000)) {
            *error = kRelayFailure;
            return -1;
        }
        int32_t code = -1;
        uint32_t count = 0;
        if (const auto head = TakeHead(m_WriteReplyList)) {
            if (const auto reply = ReadRelayReply(*head)) {
                count = reply->count;
                code = reply->result & ~kBusyBit;
            }
        }
        if (Retry(code)) {
            // A backend that stays busy fails the write at the raw write's limit.
            if (TickCount() - start >= kWriteLimitMs) {
                *error = kRelayFailure;
                return -1;
            }
            continue;
        }
        if (code != 0) *error = static_cast<uint32_t>(code);
        return static_cast<int32_t>(std::min(count, length));
    }
}

int32_t C_USBPort::ReadViaUktBackend(void *buffer, uint32_t length, uint32_t timeout,
                                     uint32_t *error) {
    if (buffer == nullptr || error == nullptr) return -1;
    m_ReadReplyList.DeleteAll();
    m_evReadReply.Reset();
    const uint64_t wait = uint64_t{timeout} * 10 + 1000;
    if (!SendRelay(kRelayRawRead, 1, timeout, {}, length) ||
        !WaitRelay(m_evReadReply,
                   static_cast<uint32_t>(std::min<uint64_t>(wait, kWclInfinite - 1)))) {
        *error = kRelayFailure;
        return -1;
    }
    const auto head = TakeHead(m_ReadReplyList);
    const auto reply = head ? ReadRelayReply(*head) : std::nullopt;
    if (!reply || reply->data.empty() || (reply->result & ~kBusyBit) != 0) {
        *error = kWouldBlock;
        return -1;
    }
    const std::size_t n = std::min<std::size_t>(reply->data.size(), length);
    std::memcpy(buffer, reply->data.data(), n);
    return static_cast<int32_t>(n);
}

uint32_t C_USBPort::BackChannelRecvMain() {
    RelayIntake intake;
    std::vector<uint8_t> buffer(kRelayPrefix + kRelayLargestPayload);
    while (!m_bClosing.load()) {
        // Wakes once a second to see whether the port is closing.
        const zv::base::WaitStatus ready = zv::base::WaitForEvent(
            kReadFd, POLLIN, zv::base::Deadline::After(std::chrono::seconds(1)));
        if (ready == zv::base::WaitStatus::kError) break;
        if (ready == zv::base::WaitStatus::kTimedOut) continue;
        const ssize_t n = zv::base::ReadOnce(kReadFd, buffer.data(), intake.Wanted());
        if (n < 0 && errno == EAGAIN) continue;
        // The backend's end is gone: no reply can come any more.
        if (n <= 0) break;
        const RelayIntake::Step step =
            intake.Take(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
        if (step == RelayIntake::Step::ended) break;
        if (step == RelayIntake::Step::more) continue;
        const uint8_t kind = intake.Kind();
        const std::vector<uint8_t> payload = intake.TakePayload();
        if (kind == kRelayRawWrite) {
            Queue(m_WriteReplyList, m_evWriteReply, payload);
        } else if (kind == kRelayRawRead) {
            Queue(m_ReadReplyList, m_evReadReply, payload);
        } else if (kind == kRelayClose) {
            Queue(m_CloseReplyList, m_evCloseReply, payload);
        } else if (kind == kRelaySock) {
            Queue(m_SockRequestList, m_evSockRequest, payload);
        } else if (kind != kRelaySockStart) {
            break;
        }
    }
    m_BackChannelThread.m_bRunning.store(0);
    m_evWriteReply.Set();
    m_evReadReply.Set();
    m_evSockRequest.Set();
    m_evCloseReply.Set();
    return 0;
}

void C_USBPort::CloseExchange() {
    const uint32_t start = TickCount();
    for (;;) {
        m_CloseReplyList.DeleteAll();
        m_evCloseReply.Reset();
        if (!SendRelay(kRelayClose, 0, 0, {}) || !WaitRelay(m_evCloseReply, 4000)) return;
        const auto head = TakeHead(m_CloseReplyList);
        if (!head) return;
        zrWclSleep(100);
        const auto reply = ReadRelayReply(*head);
        if (!reply || reply->result != kCloseAgain || TickCount() - start >= kCloseLimitMs) return;
    }
}

uint32_t C_USBPort::ORDOSockBackendMain() {
    if (!SendRelay(kRelaySockStart, 0, 0, {})) return 0;
    while (!m_bClosing.load() && m_BackChannelThread.Running()) {
        // Woken by a request, by the receiver's end or by the port's close.
        if (m_evSockRequest.Wait(1000) != kWclWaitObject0) continue;
        m_evSockRequest.Reset();
        while (const auto head = TakeHead(m_SockRequestList)) {
            const auto request = ReadRelayReply(*head);
            if (!request || request->data.empty()) continue;
            std::vector<uint8_t> reply;
            if (WriteReadByUSBMultiChannel(request->data, &reply) == 0)
                SendRelay(kRelaySock, 0, 0, reply);
        }
    }
    return 0;
}
