#include "comm/transports/zrio_usb_cdc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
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
std::string ReadAttribute(const std::string &folder, const char *name, std::size_t size) {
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
        if (!folder || ReadAttribute(*folder, "idVendor", 64) != vendor) continue;
        if (zv::cdc::SerialInAddress(ReadAttribute(*folder, "serial", 256), address)) return n;
    }
    return std::nullopt;
}

// One open terminal with its reader and writer threads. The threads wait in poll on the terminal
// and on a wake-up descriptor, so stopping them never cancels a thread inside a call.
class CdcDevice {
public:
    // 0 with the device open, -1 when no device qualifies, else an errno-style code.
    static int Open(const std::string &address, int timeout, std::unique_ptr<CdcDevice> &out);
    ~CdcDevice() { Close(); }
    CdcDevice(const CdcDevice &) = delete;
    CdcDevice &operator=(const CdcDevice &) = delete;

    // Stops the threads, restores the settings found at open and closes the terminal; 0, or -1
    // when the settings could not be restored (the terminal is closed anyway).
    int Close();

    // 0 with *length bytes taken; kTimedOut; or a reported failure that ends the device.
    int Read(uint8_t *buffer, int32_t *length, Clock::time_point deadline);
    int Write(const uint8_t *data, int32_t *length, Clock::time_point deadline);

private:
    CdcDevice() = default;
    int StartThreads();
    void Reader();
    void Writer();
    // Waits until the terminal or the wake-up descriptor is ready; false when woken to stop or
    // on a poll failure (then *error is set).
    bool WaitFor(short events, int *error);

    zv::base::UniqueFd fd_;
    zv::base::UniqueFd wake_;
    termios saved_{};
    bool closed_ = false;

    std::mutex readLock_;
    std::condition_variable readCond_;
    std::vector<uint8_t> received_ = std::vector<uint8_t>(kReceiveCapacity);
    std::size_t receivedCount_ = 0;
    int readError_ = 0;

    std::mutex writeLock_;
    std::condition_variable writeCond_;
    std::vector<uint8_t> send_ = std::vector<uint8_t>(kSendCapacity);
    std::size_t sendLength_ = 0;  // in: bytes to write; out: bytes written
    bool writePending_ = false;
    bool writeBusy_ = false;  // a write was handed over and not yet collected
    int writeError_ = 0;

    bool stop_ = false;  // under both locks
    std::thread reader_;
    std::thread writer_;
};

int CdcDevice::Open(const std::string &address, int timeout, std::unique_ptr<CdcDevice> &out) {
    const std::optional<int> n = FindDevice(address);
    if (!n) return -1;
    std::unique_ptr<CdcDevice> device(new (std::nothrow) CdcDevice);
    if (!device) return -1;
    const std::string path = "/dev/ttyACM" + std::to_string(*n);
    const Clock::time_point deadline = DeadlineAfter(timeout);
    for (;;) {
        device->fd_.reset(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        if (device->fd_) break;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            device->closed_ = true;
            return kDeviceBusy;
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::seconds(1), deadline - now));
    }
    const int fd = device->fd_.get();
    // The descriptor stays non-blocking: the threads wait in poll, never in a read or write.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &device->saved_) != 0) {
        device->closed_ = true;
        return kDeviceBusy;
    }
    termios raw = device->saved_;
    raw.c_iflag = 0;
    raw.c_oflag = 0;
    raw.c_lflag = 0;
    raw.c_cflag = CS8 | CREAD | HUPCL | CRTSCTS;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::cfsetispeed(&raw, B9600) != 0 || ::cfsetospeed(&raw, B9600) != 0 ||
        ::tcsetattr(fd, TCSANOW, &raw) != 0) {
        ::tcsetattr(fd, TCSANOW, &device->saved_);
        device->closed_ = true;
        return kDeviceBusy;
    }
    device->wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!device->wake_) {
        const int error = errno;
        device->Close();
        return error;
    }
    if (const int error = device->StartThreads(); error != 0) {
        device->Close();
        return error;
    }
    out = std::move(device);
    return 0;
}

int CdcDevice::StartThreads() {
    try {
        writer_ = std::thread(&CdcDevice::Writer, this);
        reader_ = std::thread(&CdcDevice::Reader, this);
    } catch (const std::system_error &e) {
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
    return 0;
}

int CdcDevice::Close() {
    if (closed_) return 0;
    closed_ = true;
    {
        std::scoped_lock both(readLock_, writeLock_);
        stop_ = true;
    }
    if (wake_) {
        const uint64_t one = 1;
        zv::base::WriteAll(wake_.get(), &one, sizeof(one));
    }
    readCond_.notify_all();
    writeCond_.notify_all();
    if (writer_.joinable()) writer_.join();
    if (reader_.joinable()) reader_.join();
    int result = 0;
    if (UseClassDriver() && fd_ && ::tcsetattr(fd_.get(), TCSANOW, &saved_) != 0) result = -1;
    fd_.reset();
    return result;
}

bool CdcDevice::WaitFor(short events, int *error) {
    for (;;) {
        pollfd fds[2] = {{fd_.get(), events, 0}, {wake_.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

void CdcDevice::Reader() {
    std::vector<uint8_t> scratch(kReceiveCapacity);
    for (;;) {
        std::size_t room = 0;
        {
            std::unique_lock lock(readLock_);
            // A full receive buffer waits for a caller to take bytes.
            readCond_.wait(lock, [&] {
                return stop_ || (UseClassDriver() && receivedCount_ < kReceiveCapacity);
            });
            if (stop_) return;
            room = kReceiveCapacity - receivedCount_;
        }
        int error = 0;
        if (!WaitFor(POLLIN, &error)) {
            if (error == 0) return;
        } else {
            const ssize_t got = ::read(fd_.get(), scratch.data(), room);
            if (got > 0) {
                std::lock_guard lock(readLock_);
                std::memcpy(received_.data() + receivedCount_, scratch.data(),
                            static_cast<size_t>(got));
                receivedCount_ += static_cast<size_t>(got);
                readError_ = 0;
                readCond_.notify_all();
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            // A terminal that reads 0 bytes has hung up; it would only do so again.
            error = got == 0 ? EIO : errno;
        }
        std::lock_guard lock(readLock_);
        readError_ = error;
        readCond_.notify_all();
        return;
    }
}

void CdcDevice::Writer() {
    for (;;) {
        std::size_t length = 0;
        {
            std::unique_lock lock(writeLock_);
            writeCond_.wait(lock, [&] { return stop_ || (writePending_ && UseClassDriver()); });
            if (stop_) return;
            length = sendLength_;
        }
        // The caller leaves the send buffer alone while the write is pending.
        int error = 0;
        ssize_t wrote = -1;
        for (;;) {
            if (!WaitFor(POLLOUT, &error)) break;
            wrote = ::write(fd_.get(), send_.data(), length);
            if (wrote >= 0) break;
            if (errno != EAGAIN && errno != EINTR) {
                error = errno;
                break;
            }
        }
        if (wrote < 0 && error == 0) return;  // woken to stop
        std::lock_guard lock(writeLock_);
        writePending_ = false;
        if (wrote >= 0) {
            sendLength_ = static_cast<size_t>(wrote);
            writeError_ = 0;
        } else {
            writeError_ = error;
        }
        writeCond_.notify_all();
        if (writeError_ != 0) return;
    }
}

int CdcDevice::Read(uint8_t *buffer, int32_t *length, Clock::time_point deadline) {
    std::unique_lock lock(readLock_);
    readCond_.wait_until(lock, deadline, [&] { return receivedCount_ > 0 || readError_ != 0; });
    if (receivedCount_ > 0) {
        const std::size_t moved = std::min(static_cast<size_t>(*length), receivedCount_);
        std::memcpy(buffer, received_.data(), moved);
        std::memmove(received_.data(), received_.data() + moved, receivedCount_ - moved);
        receivedCount_ -= moved;
        *length = static_cast<int32_t>(moved);
        readCond_.notify_all();
        return 0;
    }
    *length = 0;
    return readError_ != 0 ? Reported(readError_) : kTimedOut;
}

int CdcDevice::Write(const uint8_t *data, int32_t *length, Clock::time_point deadline) {
    std::unique_lock lock(writeLock_);
    const auto done = [&] { return !writePending_; };
    if (writeBusy_) {
        // An earlier write that timed out is still the writer's: it goes first.
        if (!writeCond_.wait_until(lock, deadline, done)) {
            *length = 0;
            return kTimedOut;
        }
        writeBusy_ = false;
        if (writeError_ != 0) {
            *length = 0;
            return Reported(writeError_);
        }
    }
    const std::size_t count = static_cast<size_t>(*length);
    if (count > send_.size()) {
        // The send buffer grows to the largest write; one that cannot grow takes nothing.
        try {
            send_.resize(count);
        } catch (const std::bad_alloc &) {
            *length = 0;
            return -1;
        }
    }
    std::memcpy(send_.data(), data, count);
    sendLength_ = count;
    writePending_ = true;
    writeBusy_ = true;
    writeCond_.notify_all();
    if (!writeCond_.wait_until(lock, deadline, done)) {
        *length = 0;
        return kTimedOut;
    }
    writeBusy_ = false;
    if (writeError_ != 0) {
        *length = 0;
        return Reported(writeError_);
    }
    *length = static_cast<int32_t>(sendLength_);
    return 0;
}

struct CdcContext {
    std::optional<std::string> address;
    uint32_t openChannels = 0;
    std::unique_ptr<CdcDevice> device;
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
    if (!context.address) return -1;
    return Reported(CdcDevice::Open(*context.address, timeout, context.device));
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
    if (address != nullptr) context->address = zv::cdc::DecodeAddress(address);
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
    if (c->address) {
        if (c->openChannels == 0) {
            if (const int result = EnsureDevice(*c, timeout); result != 0) {
                zriolibClose(context, channel);
                return result;
            }
        }
        c->openChannels |= 1u << channel;
        if (addressOut != nullptr) {
            *addressOut = ::strdup(c->address->c_str());
            if (*addressOut == nullptr) return -1;
        }
    }
    return 0;
}

int zriolibClose(void *context, int channel) {
    CdcContext *c = AsContext(context);
    if (c == nullptr || !ValidChannel(channel)) return -1;
    const uint32_t bit = 1u << channel;
    if (c->openChannels == bit && c->device) {
        const int result = c->device->Close();
        c->device.reset();
        if (result != 0) return result;
    }
    c->openChannels &= ~bit;
    return 0;
}

int zriolibWrite(void *context, int channel, const void *data, int32_t *length, int timeout) {
    CdcContext *c = AsContext(context);
    if (c == nullptr || data == nullptr || length == nullptr || !ValidChannel(channel) ||
        *length < 0)
        return -1;
    const uint32_t open = c->openChannels;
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
    if (c->openChannels != 0) {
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
