#include "comm/transports/zrio_usb_cdc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/io.h"
#include "base/unique_fd.h"
#include "comm/transports/cdc_address.h"

extern "C" {
ZV_EXPORT uint8_t bUseClassDriver = 0;
}

namespace {

using Clock = std::chrono::steady_clock;

// The exported byte is read by the threads of every open device and set by every create, so it
// is reached atomically here.
bool UseClassDriver() {
    return std::atomic_ref<uint8_t>(bUseClassDriver).load() == 1;
}

constexpr int kMaxDevices = 127;
constexpr std::size_t kReceiveCapacity = 10240;
constexpr std::size_t kSendCapacity = 8192;
constexpr int kSystemError = 0x1000;
constexpr int kChannelRule = 4107;
constexpr int kTimedOut = kSystemError + ETIMEDOUT;
constexpr int kDeviceBusy = EBUSY;  // every failure to open or set up the terminal
constexpr uint16_t kUsbEndpointType = 15;
constexpr std::size_t kInfoSize = 32;

// A failure code as the library reports it: -1 stays, anything else gets the system-error bit.
int Reported(int code) {
    return code == 0 || code == -1 ? code : (code | kSystemError);
}

Clock::time_point DeadlineAfter(int timeout) {
    return Clock::now() + std::chrono::milliseconds(10) * std::max(timeout, 0);
}

// Reads at most size - 1 bytes of a sysfs attribute of a USB device folder.
std::string readTtyUsbAttribute(const std::string &folder, const char *name, std::size_t size) {
    const std::string path = "/sys" + folder + "/" + name;
    const zv::base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    std::string text(size - 1, '\0');
    const ssize_t got = zv::base::ReadOnce(fd.get(), text.data(), text.size());
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return std::string(zv::cdc::FirstLine(text));
}

// The number n of the first /dev/ttyACM<n> whose USB device is the maker's and carries a serial
// number that the address names.
std::optional<int> FindDevice(const std::string &address) {
    const std::string vendor = zv::cdc::VendorIdText();
    for (int n = 0; n < kMaxDevices; ++n) {
        const std::string link_path = "/sys/class/tty/ttyACM" + std::to_string(n);
        char link[4096];
        const ssize_t got = ::readlink(link_path.c_str(), link, sizeof(link));
        if (got <= 0) continue;
        const auto folder =
            zv::cdc::UsbDeviceFolderOfTtyLink(std::string_view(link, static_cast<size_t>(got)));
        if (!folder || readTtyUsbAttribute(*folder, "idVendor", 64) != vendor) continue;
        if (zv::cdc::SerialInAddress(readTtyUsbAttribute(*folder, "serial", 256), address))
            return n;
    }
    return std::nullopt;
}

// One open terminal with its reader and writer threads. The threads wait in poll on the terminal
// and on a wake-up descriptor, so stopping them never cancels a thread inside a call.
class CdcStream {
public:
    // 0 with the device open, -1 when no device qualifies, else an errno-style code.
    static int openCdcDevice(const std::string &address, int timeout,
                             std::unique_ptr<CdcStream> &out);
    ~CdcStream() { closeCdcDevice(); }
    CdcStream(const CdcStream &) = delete;
    CdcStream &operator=(const CdcStream &) = delete;

    // Stops the threads, restores the settings found at open and closes the terminal; 0, or -1
    // when the settings could not be restored (the terminal is closed anyway).
    int closeCdcDevice();

    // 0 with *length bytes taken; kTimedOut; or a reported failure that ends the device.
    int Read(uint8_t *buffer, int32_t *length, Clock::time_point deadline);
    int Write(const uint8_t *data, int32_t *length, Clock::time_point deadline);

private:
    CdcStream() = default;
    int StartThreads();
    void cdcReaderThread();
    void cdcWriterThread();
    // Waits until the terminal or the wake-up descriptor is ready; false when woken to stop or
    // on a poll failure (then *error is set).
    bool WaitFor(short events, int *error);

    zv::base::UniqueFd fd;
    zv::base::UniqueFd wake_;
    termios tioSaved{};
    bool closed_ = false;

    std::mutex mtxRead;
    std::condition_variable condRead;
    std::vector<uint8_t> pReadBuf = std::vector<uint8_t>(kReceiveCapacity);
    std::size_t nReadCount = 0;
    int nReadError = 0;

    std::mutex mtxWrite;
    std::condition_variable condWrite;
    std::vector<uint8_t> pWriteBuf = std::vector<uint8_t>(kSendCapacity);
    std::size_t nWriteLen = 0;  // in: bytes to write; out: bytes written
    bool bWritePending = false;
    bool bWriteBusy = false;  // a write was handed over and not yet collected
    int nWriteError = 0;

    bool stop_ = false;  // under both locks
    std::thread hReader;
    std::thread hWriter;
};

int CdcStream::openCdcDevice(const std::string &address, int timeout,
                             std::unique_ptr<CdcStream> &out) {
    const std::optional<int> n = FindDevice(address);
    if (!n) return -1;
    std::unique_ptr<CdcStream> device(new (std::nothrow) CdcStream);
    if (!device) return -1;
    const std::string path = "/dev/ttyACM" + std::to_string(*n);
    const Clock::time_point deadline = DeadlineAfter(timeout);
    for (;;) {
        device->fd.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (device->fd) break;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            device->closed_ = true;
            return kDeviceBusy;
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::seconds(1), deadline - now));
    }
    const int fd = device->fd.get();
    // The descriptor stays non-blocking: the threads wait in poll, never in a read or write.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &device->tioSaved) != 0) {
        device->closed_ = true;
        return kDeviceBusy;
    }
    termios raw = device->tioSaved;
    raw.c_iflag = 0;
    raw.c_oflag = 0;
    raw.c_lflag = 0;
    raw.c_cflag = CS8 | CREAD | HUPCL | CRTSCTS;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::cfsetispeed(&raw, B9600) != 0 || ::cfsetospeed(&raw, B9600) != 0 ||
        ::tcsetattr(fd, TCSANOW, &raw) != 0) {
        ::tcsetattr(fd, TCSANOW, &device->tioSaved);
        device->closed_ = true;
        return kDeviceBusy;
    }
    device->wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!device->wake_) {
        const int error = errno;
        device->closeCdcDevice();
        return error;
    }
    if (const int error = device->StartThreads(); error != 0) {
        device->closeCdcDevice();
        return error;
    }
    out = std::move(device);
    return 0;
}

int CdcStream::StartThreads() {
    try {
        hWriter = std::thread(&CdcStream::cdcWriterThread, this);
        hReader = std::thread(&CdcStream::cdcReaderThread, this);
    } catch (const std::system_error &e) {
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    return 0;
}

int CdcStream::closeCdcDevice() {
    if (closed_) return 0;
    closed_ = true;
    {
        std::scoped_lock both(mtxRead, mtxWrite);
        stop_ = true;
    }
    if (wake_) {
        const uint64_t one = 1;
        zv::base::WriteAll(wake_.get(), &one, sizeof(one));
    }
    condRead.notify_all();
    condWrite.notify_all();
    if (hWriter.joinable()) hWriter.join();
    if (hReader.joinable()) hReader.join();
    int result = 0;
    if (UseClassDriver() && fd && ::tcsetattr(fd.get(), TCSANOW, &tioSaved) != 0) result = -1;
    fd.reset();
    return result;
}

bool CdcStream::WaitFor(short events, int *error) {
    std::array<pollfd, 2> fds{{{fd.get(), events, 0}, {wake_.get(), POLLIN, 0}}};
    for (;;) {
        if (zv::base::WaitForEvents(fds, zv::base::Deadline::Never()) ==
            zv::base::WaitStatus::kError) {
            *error = errno;
            return false;
        }
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

void CdcStream::cdcReaderThread() {
    std::vector<uint8_t> scratch(kReceiveCapacity);
    for (;;) {
        std::size_t room = 0;
        {
            std::unique_lock lock(mtxRead);
            // A full receive buffer waits for a caller to take bytes.
            condRead.wait(
                lock, [&] { return stop_ || (UseClassDriver() && nReadCount < kReceiveCapacity); });
            if (stop_) return;
            room = kReceiveCapacity - nReadCount;
        }
        int error = 0;
        if (!WaitFor(POLLIN, &error)) {
            if (error == 0) return;
        } else {
            const ssize_t got = zv::base::ReadOnce(fd.get(), scratch.data(), room);
            if (got > 0) {
                std::lock_guard lock(mtxRead);
                std::memcpy(pReadBuf.data() + nReadCount, scratch.data(), static_cast<size_t>(got));
                nReadCount += static_cast<size_t>(got);
                nReadError = 0;
                condRead.notify_all();
                continue;
            }
            if (got < 0 && errno == EAGAIN) continue;
            // A terminal that reads 0 bytes has hung up; it would only do so again.
            error = got == 0 ? EIO : errno;
        }
        std::lock_guard lock(mtxRead);
        nReadError = error;
        condRead.notify_all();
        return;
    }
}

void CdcStream::cdcWriterThread() {
    for (;;) {
        std::size_t length = 0;
        {
            std::unique_lock lock(mtxWrite);
            condWrite.wait(lock, [&] { return stop_ || (bWritePending && UseClassDriver()); });
            if (stop_) return;
            length = nWriteLen;
        }
        // The caller leaves the send buffer alone while the write is pending. The terminal
        // takes a little at a time: the rest of each short write goes again once it has room.
        // The caller's own deadline bounds the wait, so the writer waits for room as long as it
        // takes, until it is told to stop.
        bool stopping = false;
        const zv::base::WriteResult result = zv::base::WriteWhole(
            [this, &stopping](const std::byte *bytes, std::size_t size) -> ssize_t {
                int error = 0;
                if (!WaitFor(POLLOUT, &error)) {
                    stopping = error == 0;
                    errno = error != 0 ? error : ECANCELED;
                    return -1;
                }
                return ::write(fd.get(), bytes, size);
            },
            std::span<const std::byte>(reinterpret_cast<const std::byte *>(pWriteBuf.data()),
                                       length),
            zv::base::kJobDataStallLimit, fd.get());
        if (stopping) return;
        std::lock_guard lock(mtxWrite);
        bWritePending = false;
        if (result.ok()) {
            nWriteLen = result.written;
            nWriteError = 0;
        } else {
            nWriteError = result.error;
        }
        condWrite.notify_all();
        if (nWriteError != 0) return;
    }
}

int CdcStream::Read(uint8_t *buffer, int32_t *length, Clock::time_point deadline) {
    std::unique_lock lock(mtxRead);
    condRead.wait_until(lock, deadline, [&] { return nReadCount > 0 || nReadError != 0; });
    if (nReadCount > 0) {
        const std::size_t moved = std::min(static_cast<size_t>(*length), nReadCount);
        std::memcpy(buffer, pReadBuf.data(), moved);
        std::memmove(pReadBuf.data(), pReadBuf.data() + moved, nReadCount - moved);
        nReadCount -= moved;
        *length = static_cast<int32_t>(moved);
        condRead.notify_all();
        return 0;
    }
    *length = 0;
    return nReadError != 0 ? Reported(nReadError) : kTimedOut;
}

int CdcStream::Write(const uint8_t *data, int32_t *length, Clock::time_point deadline) {
    std::unique_lock lock(mtxWrite);
    const auto done = [&] { return !bWritePending; };
    if (bWriteBusy) {
        // An earlier write that timed out is still the writer's: it goes first.
        if (!condWrite.wait_until(lock, deadline, done)) {
            *length = 0;
            return kTimedOut;
        }
        bWriteBusy = false;
        if (nWriteError != 0) {
            *length = 0;
            return Reported(nWriteError);
        }
    }
    const std::size_t count = static_cast<size_t>(*length);
    if (count > pWriteBuf.size()) {
        // The send buffer grows to the largest write; one that cannot grow takes nothing.
        try {
            pWriteBuf.resize(count);
        } catch (const std::bad_alloc &) {
            *length = 0;
            return -1;
        }
    }
    std::memcpy(pWriteBuf.data(), data, count);
    nWriteLen = count;
    bWritePending = true;
    bWriteBusy = true;
    condWrite.notify_all();
    if (!condWrite.wait_until(lock, deadline, done)) {
        *length = 0;
        return kTimedOut;
    }
    bWriteBusy = false;
    if (nWriteError != 0) {
        *length = 0;
        return Reported(nWriteError);
    }
    *length = static_cast<int32_t>(nWriteLen);
    return 0;
}

struct CdcContext {
    std::optional<std::string> pszAddress;
    uint32_t dwOpenChannels = 0;
    std::unique_ptr<CdcStream> device;
};

CdcContext *AsContext(void *context) {
    return static_cast<CdcContext *>(context);
}

bool ValidChannel(int channel) {
    return channel >= 0 && channel <= 2;
}

// Opens the device unless it is open; 0 or a reported failure.
int EnsureDevice(CdcContext &context, int timeout) {
    if (context.device) return 0;
    if (!context.pszAddress) return -1;
    return Reported(CdcStream::openCdcDevice(*context.pszAddress, timeout, context.device));
}

// Ends the device after a read or write failure and hands the failure on.
int EndAfterFailure(CdcContext &context, int result) {
    if (result != 0 && result != kTimedOut) context.device.reset();
    return result;
}

}  // namespace

extern "C" {

void *zriolibCreate(const char *address) {
    auto *context = new (std::nothrow) CdcContext;
    if (context == nullptr) return nullptr;
    std::atomic_ref<uint8_t>(bUseClassDriver).store(1);
    if (address != nullptr) context->pszAddress = zv::cdc::DecodeAddress(address);
    // A printer that goes away must end a write with an error, not the process.
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        delete context;
        return nullptr;
    }
    return context;
}

void zriolibDestroy(void *context) {
    CdcContext *c = AsContext(context);
    if (c == nullptr) return;
    // An open device is deliberately left as it is: callers close their channels first. Its
    // threads still hold the object, so it is released to them rather than joined here.
    (void)c->device.release();
    delete c;
}

int zriolibOpen(void *context, int channel, void *info, char **addressOut, int timeout) {
    CdcContext *c = AsContext(context);
    if (c == nullptr || !ValidChannel(channel)) return -1;
    if (info != nullptr) {
        std::memset(info, 0, kInfoSize);
        std::memcpy(info, &kUsbEndpointType, sizeof(kUsbEndpointType));
    }
    if (c->pszAddress) {
        if (c->dwOpenChannels == 0) {
            if (const int result = EnsureDevice(*c, timeout); result != 0) {
                zriolibClose(context, channel);
                return result;
            }
        }
        c->dwOpenChannels |= 1u << channel;
        if (addressOut != nullptr) {
            *addressOut = ::strdup(c->pszAddress->c_str());
            if (*addressOut == nullptr) return -1;
        }
    }
    return 0;
}

int zriolibClose(void *context, int channel) {
    CdcContext *c = AsContext(context);
    if (c == nullptr || !ValidChannel(channel)) return -1;
    const uint32_t bit = 1u << channel;
    if (c->dwOpenChannels == bit && c->device) {
        const int result = c->device->closeCdcDevice();
        c->device.reset();
        if (result != 0) return result;
    }
    c->dwOpenChannels &= ~bit;
    return 0;
}

int zriolibWrite(void *context, int channel, const void *data, int32_t *length, int timeout) {
    CdcContext *c = AsContext(context);
    if (c == nullptr || data == nullptr || length == nullptr || !ValidChannel(channel) ||
        *length < 0)
        return -1;
    const uint32_t open = c->dwOpenChannels;
    if (channel == 1 && open != (1u << 1)) return kChannelRule;
    if (channel == 2 && (open & 1u) != 0) return kChannelRule;
    const Clock::time_point deadline = DeadlineAfter(timeout);
    if (open != 0) {
        if (const int result = EnsureDevice(*c, timeout); result != 0) return result;
    }
    if (!c->device) return -1;
    return EndAfterFailure(*c,
                           c->device->Write(static_cast<const uint8_t *>(data), length, deadline));
}

int zriolibRead(void *context, int channel, void *buffer, int32_t *length, int timeout) {
    CdcContext *c = AsContext(context);
    if (c == nullptr || buffer == nullptr || length == nullptr || (channel != 1 && channel != 2) ||
        *length < 0)
        return -1;
    const Clock::time_point deadline = DeadlineAfter(timeout);
    if (c->dwOpenChannels != 0) {
        if (const int result = EnsureDevice(*c, timeout); result != 0) return result;
    }
    if (!c->device) return -1;
    return EndAfterFailure(*c, c->device->Read(static_cast<uint8_t *>(buffer), length, deadline));
}

int zriolibEventRead(void *context, int channel, void **buffer, int32_t *length, int timeout) {
    if (context == nullptr || buffer == nullptr || length == nullptr || !ValidChannel(channel))
        return -1;
    *length = 0;
    return 0;
}

}  // extern "C"
