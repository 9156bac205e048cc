// The client over a real byte stream: the simulated printer program in another process on a Unix
// socket, behind a transport that carries every channel on one connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "base/io.h"
#include "comm/common/transport.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/zrio_hook.h"
#include "tests/support/test_util.h"
#include "tests/support/zvsim_fixture.h"

namespace {

// One connection for all channels of the test's transport.
class StreamTransport final : public zv::comm::Transport {
public:
    explicit StreamTransport(std::string socket_path) : path(std::move(socket_path)) {}

    // Ignores the channel number and the time-out: the first open connects, and later ones only
    // raise the count on the same socket.
    int Open(int, void **information, int) override {
        *information = nullptr;
        if (fd < 0) {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // One byte less than the field is copied, and the structure was zeroed, so the path
            // always ends in a terminator.
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
                ::close(fd);
                // Back to -1, so the next open tries to connect again.
                fd = -1;
                return ZRIO_SYSTEM_ERROR_BASE + errno;
            }
        }
        // Counted only after success; a failed open needs no close.
        ++channels;
        return 0;
    }
    int Write(int, const void *bytes, int32_t *length, int) override {
        // Without MSG_NOSIGNAL, a printer process that has gone away would end the test with
        // SIGPIPE instead of an error code. A short send is passed on through the length.
        const ssize_t n = ::send(fd, bytes, std::size_t(*length), MSG_NOSIGNAL);
        if (n < 0) return ZRIO_SYSTEM_ERROR_BASE + errno;
        *length = int32_t(n);
        return 0;
    }
    int Read(int, void *buffer, int32_t *length, int) override {
        // Waits up to two seconds whatever time-out the client asked for, because the answer comes
        // from another process.
        if (zv::base::WaitForEvent(fd, POLLIN,
                                   zv::base::Deadline::After(std::chrono::seconds(2))) !=
            zv::base::WaitStatus::kReady) {
            *length = 0;
            return ZRIO_TIMED_OUT;
        }
        const ssize_t n = zv::base::ReceiveOnce(fd, buffer, std::size_t(*length), 0);
        // A result of 0 means the peer closed the stream. errno is not set then, so a code is
        // supplied.
        if (n <= 0) return ZRIO_SYSTEM_ERROR_BASE + (n == 0 ? ECONNRESET : errno);
        *length = int32_t(n);
        return 0;
    }
    int Close(int) override {
        // The socket is shared, so only the last channel to close may shut it.
        if (--channels == 0 && fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        return 0;
    }

    std::string path;
    int fd = -1;
    int channels = 0;
};

}  // namespace

namespace zv::comm {

// The test hands its transport to the client itself; the device layer makes none.
std::unique_ptr<Transport> MakeTransport(const char *) {
    return nullptr;
}

}  // namespace zv::comm

namespace {

TEST(OrdoOverAStream, OpenGet2AndCloseAgainstThePrinterProgram) {
    // Declared before the printer, so the directory is removed only after the printer object is
    // gone.
    zv::test::TempDir dir("ordo-stream");
    zv::test::SimPrinter sim(dir.path(), "attr 601 5 u16:7\n");
    ASSERT_TRUE(sim.running());
    StreamTransport transport(sim.socket());
    ordoGlueRec *control = nullptr;
    // The cast passes the address of the base class, the interface through which the transport is
    // called.
    ASSERT_EQ(glue_ordoOpen("usb://sim", static_cast<zv::comm::Transport *>(&transport),
                            ORDO_BIND_CONTROL, &control, nullptr),
              0);
    EXPECT_EQ(control->echoVersion, 16);
    McdHandle handle = Mcd_Mem_NewHandleClear(RecievePacketSize(control->session));
    const uint32_t object = 601;
    const uint16_t attribute = 5;
    uint32_t size = 0;
    uint16_t answered = 0;
    ASSERT_EQ(glue_ordoGet2(control, 1, &object, 1, &attribute, handle, &size, &answered), 0);
    EXPECT_EQ(answered, 1);
    const auto *data = static_cast<const uint8_t *>(handle->data);
    ASSERT_EQ(size, 12u);
    // The value 7 is a 16-bit number with the high byte first, so its low byte is the last of the
    // 12.
    EXPECT_EQ(data[11], 7);
    Mcd_Mem_DisposeHandle(handle);
    EXPECT_EQ(glue_ordoClose(&control, 0), 0);
    // The descriptor is -1 again only if each open was matched by a close.
    EXPECT_EQ(transport.fd, -1);
}

}  // namespace
