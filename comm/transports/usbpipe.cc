// The USB-socket client plug-in (libcomm_usbpiper.so): while a job's process holds a USB printer's
// link, every protocol packet goes to that process's socket relay, one connection per call.
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/export.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "comm/common/comm_context.h"
#include "comm/common/transport.h"
#include "comm/ordo/zrio_hook.h"
#include "comm/device/ordo_connections.h"
#include "comm/transports/admin_connection.h"
#include "comm/usbmux/usb_sock.h"

using namespace zv::usbmux;

extern "C" {
ZV_EXPORT int32_t adminStart(CommContext *context, int index);
ZV_EXPORT int32_t adminEnd(CommContext *context, int index);
}

namespace {

constexpr int kSocketTimeoutSeconds = 5;

// The queue of the connection being started: the transport made for it takes it.
std::mutex gQueueLock;
std::optional<std::string> gQueue;

// 0 and -1 stand as they are; a system error number e becomes 4096 + e.
int HookResult(int code) {
    return code == 0 || code == -1 ? code : code | ZRIO_SYSTEM_ERROR_BASE;
}

int ErrnoResult() {
    return errno != 0 ? errno : -1;
}

// Only a relay run by root or the spooler's user may receive the printer's packets.
bool TrustedServer(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    if (peer.uid == 0) return true;
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> text(4096);
    return ::getpwnam_r("lp", &entry, text.data(), text.size(), &found) == 0 && found != nullptr &&
           peer.uid == found->pw_uid;
}

// Connects to the relay of `queue`: 0, or the system error number (-1 when there is none, no
// queue is named or the relay is not trusted).
int zConnectUsbSock(const std::optional<std::string> &queue, zv::base::UniqueFd *out) {
    if (!queue) return -1;
    const std::string path = SockPathOf(*queue);
    if (path.empty()) return -1;
    zv::base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return ErrnoResult();
    const timeval limit{kSocketTimeoutSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return ErrnoResult();
    if (!TrustedServer(fd.get())) return -1;
    *out = std::move(fd);
    return 0;
}

// One connection's transfers: a socket time-out is waited out again until the request's own
// time-out plus 5 seconds have passed.
class Exchange {
public:
    explicit Exchange(int timeout)
        : deadline_(zv::base::Deadline::After(
              std::chrono::milliseconds(100 * int64_t{std::max(timeout, 0)}) +
              std::chrono::seconds(5))) {}

    // 0 when every byte went, else the error (-1 for a closed stream).
    int Send(int fd, std::span<const uint8_t> bytes) const {
        // A relay that takes nothing for the rest of the exchange's time fails the request as
        // a socket time-out would.
        const zv::base::WriteResult result =
            zv::base::SendWhole(fd, std::as_bytes(bytes), deadline_.Left());
        if (result.ok()) return 0;
        if (result.status == zv::base::WriteStatus::kStalled) return EAGAIN;
        return result.error != 0 ? result.error : -1;
    }

    // Appends exactly `count` bytes to `into`: 0, -1 when the stream ends first, else the error.
    int Receive(int fd, std::size_t count, std::vector<uint8_t> &into) const {
        const std::size_t start = into.size();
        into.resize(start + count);
        // Each receive waits at most the socket's own time-out.
        const zv::base::ReadResult result = zv::base::ReadWhole(
            [fd](std::byte *piece, std::size_t size, std::chrono::milliseconds) {
                return ::recv(fd, piece, size, 0);
            },
            std::as_writable_bytes(std::span(into).subspan(start)), deadline_);
        const int error = errno;
        into.resize(start + result.got);
        if (result.ok()) return 0;
        if (result.status == zv::base::ReadStatus::kEndOfStream) return -1;
        return error != 0 ? error : -1;
    }

private:
    zv::base::Deadline deadline_;
};

// Sends one request and reads its reply; the hook's result, with the count in *length.
int Relay(const std::optional<std::string> &queue, int channel, bool read,
          std::span<const uint8_t> data, uint32_t wanted, int timeout, void *buffer,
          int32_t *length) {
    USB_Sock_Header header{};
    header.direction = read ? 1 : 0;
    header.channel = static_cast<uint32_t>(channel);
    header.timeout = read ? static_cast<uint32_t>(timeout) : 0;
    header.length = read ? 0 : static_cast<uint32_t>(data.size());
    header.count = read ? wanted : 0;
    std::vector<uint8_t> request(kSockHeaderSize);
    WriteSockHeader(header, request.data());
    request.insert(request.end(), data.begin(), data.end());

    *length = 0;
    zv::base::UniqueFd fd;
    if (const int r = zConnectUsbSock(queue, &fd)) return HookResult(r);
    const Exchange exchange(timeout);
    std::vector<uint8_t> reply;
    int r = exchange.Send(fd.get(), request);
    if (r == 0) r = exchange.Receive(fd.get(), kSockHeaderSize, reply);
    if (r == 0 && read) {
        const USB_Sock_Header answer = *ReadSockHeader(reply);
        // The relay sends data only with a successful result; never more than was asked for.
        if (answer.result == 0 && answer.count <= wanted)
            r = exchange.Receive(fd.get(), answer.count, reply);
    }
    ::shutdown(fd.get(), SHUT_RDWR);
    if (r != 0) return HookResult(r);
    const SockReply parsed = ReadSockReply(reply, wanted, read);
    if (parsed.result != 0) return HookResult(parsed.result);
    if (read) std::copy(parsed.data.begin(), parsed.data.end(), static_cast<uint8_t *>(buffer));
    *length = static_cast<int32_t>(parsed.count);
    return 0;
}

// The relay client of one device connection: it reaches the relay of the queue the connection
// was started for. The started queue goes with the transport, so a later transport reaches no
// relay until a connection is started again.
class UsbSockTransport final : public zv::comm::Transport {
public:
    UsbSockTransport() {
        std::lock_guard lock(gQueueLock);
        queue_ = gQueue;
    }
    ~UsbSockTransport() override {
        std::lock_guard lock(gQueueLock);
        gQueue.reset();
    }

    // The relay's channels need no opening: each request makes its own connection.
    int Open(int, void **, int) override { return 0; }

    int Read(int channel, void *buffer, int32_t *length, int timeout) override {
        return Relay(queue_, channel, true, {}, static_cast<uint32_t>(*length), timeout, buffer,
                     length);
    }

    int Write(int channel, const void *bytes, int32_t *length, int timeout) override {
        const std::span<const uint8_t> data(static_cast<const uint8_t *>(bytes),
                                            static_cast<std::size_t>(*length));
        return Relay(queue_, channel, false, data, static_cast<uint32_t>(*length), timeout, nullptr,
                     length);
    }

private:
    std::optional<std::string> queue_;
};

}  // namespace

namespace zv::comm {

std::unique_ptr<Transport> MakeTransport(const char *) {
    return std::make_unique<UsbSockTransport>();
}

}  // namespace zv::comm

extern "C" {

int32_t adminStart(CommContext *context, int index) {
    if (context == nullptr || context->queueName == nullptr) return -1;
    {
        std::lock_guard lock(gQueueLock);
        gQueue = context->queueName;
    }
    BidiCommonRec *common = zv::comm::DeviceRecordOf(context);
    if (common == nullptr) {
        std::lock_guard lock(gQueueLock);
        gQueue.reset();
        return -1;
    }
    return z_ordoOpen(common, index, false);
}

int32_t adminEnd(CommContext *context, int index) {
    return zv::comm::EndDeviceConnection(zv::comm::DeviceRecordOf(context), index);
}

}  // extern "C"
