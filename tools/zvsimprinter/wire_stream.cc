#include "tools/zvsimprinter/wire_stream.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/io.h"

namespace zvsim {
namespace {

constexpr uint8_t kRequestFlags = 0x04;

// Sends what the control channel has queued, a byte per write when the rule says so.
bool send_replies(Engine &engine, Channel &control, int fd) {
    uint8_t buffer[4096];
    const bool trickle = engine.fault(FaultKind::trickle) != nullptr;
    while (control.pending() > 0) {
        const std::size_t n = control.read(std::span(buffer, trickle ? 1 : sizeof(buffer)));
        if (!zv::base::WriteAll(fd, buffer, n)) return false;
    }
    return true;
}

}  // namespace

bool StreamSession::take(std::span<const uint8_t> bytes) {
    if (silent_) return true;
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    while (in_.size() >= zvjobdump::kHeaderSize) {
        std::size_t size = zvjobdump::announced_packet_size(in_);
        // ExecuteMethod is both a request and a job-stream packet, and JobStart2 carries
        // its caller's flags: request flags on an operation only job streams use still
        // make a job-stream packet.
        const uint16_t operation = static_cast<uint16_t>(in_[4] << 8 | in_[5]);
        const bool job_only = (operation >= 17 && operation <= 26) || operation == 107;
        const bool is_request = in_[3] == kRequestFlags && !job_only;
        // A header without magic goes to the control channel, which refuses it.
        if (size == 0) size = in_.size();
        if (in_.size() < size) break;
        const std::span<const uint8_t> packet(in_.data(), size);
        if (is_request) {
            const std::size_t nth = engine_.requests_seen() + 1;
            if (engine_.due(FaultKind::hang_up, nth)) {
                engine_.note("hang-up at request " + std::to_string(nth));
                return false;
            }
            if (engine_.due(FaultKind::stall, nth)) {
                engine_.note("stall at request " + std::to_string(nth));
                silent_ = true;
                in_.clear();
                return true;
            }
            control_.write(packet);
        } else {
            print_.write(packet);
        }
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(size));
        if (control_.closed() || print_.closed()) return false;
        if (!send_replies(engine_, control_, fd_)) return false;
    }
    return true;
}

void serve_stream(Engine &engine, int fd) {
    StreamSession session(engine, fd);
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = zv::base::ReadOnce(fd, buffer, sizeof(buffer));
        if (n <= 0) return;  // closed, or the pty's slave side hung up (EIO)
        if (!session.take(std::span(buffer, static_cast<std::size_t>(n)))) return;
    }
}

Pty open_pty(std::string &error) {
    Pty pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    const char *name = nullptr;
    if (!pty.master || ::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0 ||
        (name = ::ptsname(pty.master.get())) == nullptr) {
        error = std::string("pseudo-terminal: ") + std::strerror(errno);
        pty.master.reset();
        return pty;
    }
    pty.slave_path = name;
    // Raw from the start, so that packets pass unchanged before the host sets the line up.
    struct termios tio {};
    if (::tcgetattr(pty.master.get(), &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(pty.master.get(), TCSANOW, &tio);
    }
    return pty;
}

zv::base::UniqueFd listen_unix(const std::string &path, std::string &error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        error = path + ": path too long for a socket";
        return {};
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    zv::base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The socket is made with no access for others before anyone can connect.
    const mode_t old = ::umask(077);
    const bool bound =
        fd && ::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::umask(old);
    if (!bound || ::listen(fd.get(), 4) != 0) {
        error = path + ": " + std::strerror(errno);
        return {};
    }
    return fd;
}

}  // namespace zvsim
