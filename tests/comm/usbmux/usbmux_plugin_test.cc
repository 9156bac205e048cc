// The USB multi-channel plug-in's hook and socket relay against the simulated printer's USB link
// front, one child process per scenario; the relay's clients are raw sockets and the installed
// USB-socket client plug-in. Runs in the sandbox: the relay lives under /var/cache/Zorvan.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/library.h"
#include "base/unique_fd.h"
#include "comm/common/comm_context.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/zrio_hook.h"
#include "comm/usbmux/usb_sock.h"
#include "comm/usbmux/usbmux.h"
#include "comm/usbmux/usbmuxr.h"
#include "tests/comm/usbmux/usb_test_packets.h"
#include "tests/support/usb_scenario.h"

// Declared by hand with C linkage, so the linker matches the name alone: the parameters must be
// kept the same as the plug-in's definition.
extern "C" int32_t jobWrite(CommContext *context, const void *data, int32_t *length);

namespace {

using namespace zv::usbmux;
using zv::test::EchoRequest;
using zv::test::InUsbChild;
using zv::test::SockRequest;
using zv::test::UsbPrinter;
using Bytes = std::vector<uint8_t>;

// The port, the socket path and the client plug-in's context all take this one name. If they
// differed, clients would look for the socket under another path than the relay's.
constexpr char kQueue[] = "zvusbq";
constexpr char kPiper[] = "/usr/lib/Zorvan/CUPS_QLMR/Bidi/libcomm_usbpiper.so";

// Reads the body length from header bytes 8 and 9, high byte first: 0x01 and 0x02 give 258. Needs
// at least 10 bytes.
uint16_t BodyLength(const Bytes &header) {
    return static_cast<uint16_t>(header[8] << 8 | header[9]);
}

std::string SockPath() {
    return SockPathOf(kQueue);
}

// Gives an empty descriptor when the connect fails, which is an ordinary outcome while StartRelay
// polls. The path and its ending zero must fit sun_path.
zv::base::UniqueFd Connect() {
    zv::base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, SockPath().c_str());
    if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return {};
    return fd;
}

// One request to the relay, sent in pieces of `piece` bytes (0: at once); the whole reply.
Bytes Relay(const Bytes &request, std::size_t piece = 0) {
    zv::base::UniqueFd fd = Connect();
    // The single byte 0xEE marks a failure on the client's side. It is neither empty, as a
    // rejection is, nor as long as a reply header, so size checks tell the three apart.
    if (!fd) return {0xEE};
    for (std::size_t at = 0; at < request.size();) {
        const std::size_t n =
            piece == 0 ? request.size() - at : std::min(piece, request.size() - at);
        // The relay may close before it has read the whole request. MSG_NOSIGNAL turns that into a
        // failed send instead of a SIGPIPE that would end the test process.
        if (::send(fd.get(), request.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
            return {0xEE};
        at += n;
        // The pause gives the relay time to read each piece by itself, so it has to put the header
        // and the packet together from several short reads.
        if (piece != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Bytes reply;
    uint8_t buffer[4096];
    // The reply has no end mark here: reading goes on until the relay closes the connection. This
    // works because a connection carries one request, and a close without any bytes gives the
    // empty result that means rejected.
    for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;)
        reply.insert(reply.end(), buffer, buffer + n);
    return reply;
}

// Takes the parsed header without checking that there is one, so the reply must hold a complete
// header. Rejected requests, whose reply is empty, must not be passed in.
USB_Sock_Header HeaderOf(const Bytes &reply) {
    return *ReadSockHeader(reply);
}

// Starts the relay the way the first job write does, and waits until it takes connections.
bool StartRelay() {
    // The argument 0 leaves the vendor backend out, so the port talks to the simulated printer's
    // link directly.
    g_usbport.Initialize(0);
    // No jobStart runs here, so the queue name is set by hand. It has to be in place before the
    // job write, since the socket's path comes from it.
    g_usbport.m_strQueue = kQueue;
    // Clients ask for channel 1 in their requests, while the port's own channel behind it is
    // number 2.
    if (g_usbport.OpenChannel(2) != kOk) return false;
    CommContext context{};
    const uint8_t none = 0;
    // A write of zero bytes is enough to start the relay and asks CUPS nothing, so these tests
    // need no CUPS server or job.
    int32_t length = 0;
    if (jobWrite(&context, &none, &length) != 0 || length != 0) return false;
    // Up to 100 tries 50 ms apart, about five seconds. The connection that succeeds is dropped at
    // once, so the relay must also cope with a client that leaves without a request.
    for (int i = 0; i < 100; ++i) {
        if (Connect()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The whole value has to match: a trailing space or an extra letter makes it a no, as do an empty
// value and a null pointer, which is what getenv gives for an unset variable.
TEST(UsbPlugin, BackendRelayIsChosenByYesInAnyCaseOnly) {
    const struct {
        const char *value;
        bool chosen;
    } cases[] = {{"yes", true},   {"YES", true}, {"yEs", true}, {"YES ", false},
                 {"YESS", false}, {"no", false}, {"", false},   {nullptr, false}};
    for (const auto &c : cases) EXPECT_EQ(BackendChosen(c.value), c.chosen) << c.value;
}

TEST(UsbPlugin, HookTakesOnlyWholePacketsOnTheProtocolChannels) {
    EXPECT_TRUE(InUsbChild({}, [](UsbPrinter &) {
        g_usbport.Initialize(0);
        void *h = zrioCreate(nullptr);
        ASSERT_NE(h, nullptr);
        // 258 is 0x102, whose low byte is 2. It catches a range check made after the number was
        // cut down to one byte.
        for (const int channel : {0, 3, 258}) EXPECT_EQ(zrioOpen(h, channel, 0, nullptr, 10), -1);
        ASSERT_EQ(zrioOpen(h, 1, 0, nullptr, 10), 0);

        // One byte less than the 20-byte packet header. A malformed packet is refused with the
        // count set to 0, meaning nothing was written.
        Bytes shortPacket(19, 0);
        int32_t length = 19;
        EXPECT_EQ(zrioWrite(h, 1, shortPacket.data(), &length, 10), -1);
        EXPECT_EQ(length, 0);
        Bytes wrongBody = EchoRequest();
        // The packet holds 30 bytes, 20 of header and 10 of body, while its header claims a body
        // of 12. The two lengths must agree exactly.
        wrongBody.resize(30);
        wrongBody[9] = 12;
        length = 30;
        EXPECT_EQ(zrioWrite(h, 1, wrongBody.data(), &length, 10), -1);
        EXPECT_EQ(length, 0);
        length = -1;
        EXPECT_EQ(zrioWrite(h, 1, wrongBody.data(), &length, 10), -1);
        EXPECT_EQ(length, -1) << "a refused count stays as it was";
        // The count is valid this time and the channel is not. That refusal leaves the count at
        // 20, whereas a malformed packet sets it to 0.
        length = 20;
        EXPECT_EQ(zrioWrite(h, 0, EchoRequest().data(), &length, 10), -1);
        EXPECT_EQ(length, 20);

        const Bytes echo = EchoRequest();
        length = 20;
        ASSERT_EQ(zrioWrite(h, 1, echo.data(), &length, 10), 0);
        EXPECT_EQ(length, 20);
        // The answer is taken in two reads: first the fixed 20-byte header, then as many bytes as
        // that header says the body has.
        Bytes reply(20);
        length = 20;
        ASSERT_EQ(zrioRead(h, 1, reply.data(), &length, 30), 0);
        ASSERT_EQ(length, 20);
        Bytes body(BodyLength(reply));
        length = static_cast<int32_t>(body.size());
        EXPECT_EQ(zrioRead(h, 1, body.data(), &length, 30), 0);
        EXPECT_EQ(length, static_cast<int32_t>(body.size()));

        void *event = nullptr;
        // The count starts at 5 so that the 0 afterwards must come from the call. An event read
        // succeeds with nothing to report, but it needs somewhere to put the count.
        length = 5;
        EXPECT_EQ(zrioEventRead(h, 1, &event, &length, 0), 0);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(zrioEventRead(h, 1, &event, nullptr, 0), -1);
        EXPECT_EQ(zrioClose(h, 1), 0);
        EXPECT_TRUE(g_usbport.m_Channel[2].IsOpen()) << "channels stay open until the port closes";
        zrioDestroy(h);
        g_usbport.ClosePort();
    }));
}

TEST(UsbRelay, ServesOneRequestPerConnectionAndRejectsWhatIsNotForIt) {
    if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
    EXPECT_TRUE(InUsbChild({}, [](UsbPrinter &) {
        // A socket left by a crashed job is replaced.
        std::filesystem::create_directories(kSockFolder);
        {
            // Closing a bound Unix socket leaves its file behind. Nobody listens on it, yet a new
            // bind to the same path would fail with EADDRINUSE unless the relay removes the file
            // first.
            zv::base::UniqueFd stale(::socket(AF_UNIX, SOCK_STREAM, 0));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strcpy(address.sun_path, SockPath().c_str());
            ASSERT_EQ(::bind(stale.get(), reinterpret_cast<sockaddr *>(&address), sizeof address),
                      0);
        }
        ASSERT_TRUE(StartRelay());
        struct stat socketFile {};
        ASSERT_EQ(::lstat(SockPath().c_str(), &socketFile), 0);
        EXPECT_TRUE(S_ISSOCK(socketFile.st_mode));
        // Owner and group may connect and others may not. The mode is compared in full, so a umask
        // that took bits away would show as well.
        EXPECT_EQ(socketFile.st_mode & 07777, 0660u);

        // 0 sends the request in one go; 5 cuts the header and the packet into small pieces. Both
        // must give the same replies.
        for (const std::size_t piece : {std::size_t{0}, std::size_t{5}}) {
            SCOPED_TRACE(piece);
            const Bytes written = Relay(SockRequest(0, 1, 0, 0, EchoRequest()), piece);
            ASSERT_EQ(written.size(), kSockHeaderSize);
            EXPECT_EQ(HeaderOf(written).result, 0u);
            EXPECT_EQ(HeaderOf(written).count, 20u);
            const Bytes header = Relay(SockRequest(1, 1, 30, 20));
            ASSERT_EQ(header.size(), kSockHeaderSize + 20);
            EXPECT_EQ(HeaderOf(header).count, 20u);
            EXPECT_EQ(HeaderOf(header).result, 0u);
            const Bytes packet(header.begin() + kSockHeaderSize, header.end());
            // Reading the body also empties the channel. Left there, its bytes would be taken for
            // the start of the next round's header.
            const Bytes body = Relay(SockRequest(1, 1, 30, BodyLength(packet)));
            EXPECT_EQ(body.size(), kSockHeaderSize + BodyLength(packet));
        }

        // 32 bytes are 20 of header and 12 of body, but the header claims 10: this packet is
        // longer than it says, the opposite of the hook test's short one.
        Bytes longer = EchoRequest();
        longer.resize(32);
        longer[9] = 10;
        for (const Bytes &rejected :
             {SockRequest(0, 0, 0, 0, EchoRequest()), SockRequest(0, 3, 0, 0, EchoRequest()),
              SockRequest(1, 3, 1, 20), SockRequest(0, 1, 0, 0, longer)})
            EXPECT_TRUE(Relay(rejected).empty()) << "no reply";

        // A relayed read that finds nothing answers 110; the link stays up for the job.
        const Bytes timedOut = Relay(SockRequest(1, 1, 2, 20));
        // A timed-out read answers with the header alone, its result saying why. That differs from
        // a rejected request, which gets no bytes at all.
        ASSERT_EQ(timedOut.size(), kSockHeaderSize);
        EXPECT_EQ(HeaderOf(timedOut).result, kReadTimeout);
        EXPECT_TRUE(g_usbport.LinkUp());
        // A new Echo shows that the timeout harmed neither the relay nor the channel.
        EXPECT_EQ(HeaderOf(Relay(SockRequest(0, 1, 0, 0, EchoRequest()))).result, 0u);
        Relay(SockRequest(1, 1, 30, 20));

        // Another user may not drive the printer even through a socket opened to all.
        ASSERT_EQ(::chmod(SockPath().c_str(), 0666), 0);
        const pid_t nobody = ::fork();
        if (nobody == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it. Exit codes tell the outcomes apart: 2 for the identity change, 3 for the
            // connect, 1 for a full reply, 0 for a refusal. _exit keeps the child from running the
            // test program's own exit handlers.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            // The socket lets it in; the relay closes without a reply, perhaps before the
            // request is all sent.
            if (!Connect()) ::_exit(3);
            ::_exit(Relay(SockRequest(0, 1, 0, 0, EchoRequest())).size() < kSockHeaderSize ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(nobody, &status, 0), nobody);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

        g_usbport.ClosePort();
        EXPECT_FALSE(std::filesystem::exists(SockPath())) << "the socket goes with the port";
    }));
}

TEST(UsbRelay, IdleConnectionsOfAnotherUserHoldUpNoQuery) {
    if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
    // What each of five idle connections sends before it goes quiet.
    const struct {
        const char *what;
        Bytes sent;
    } cases[] = {{"nothing", {}},
                 {"part of a header", Bytes(10, 0)},
                 {"a write header whose packet never comes", [] {
                      // The header still announces 20 packet bytes but only 5 follow, so the relay
                      // is left waiting for the other 15.
                      Bytes request = SockRequest(0, 1, 0, 0, EchoRequest());
                      request.resize(kSockHeaderSize + 5);
                      return request;
                  }()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(InUsbChild({}, [&](UsbPrinter &) {
            ASSERT_TRUE(StartRelay());
            // Another local user the relay lets in (its group is the relay's) opens the
            // connections and keeps them open until told to go.
            int opened[2], release[2];
            // One pipe tells the parent that the connections are open, the other tells the child
            // to go. Each side closes the ends it does not use, since a read sees the end of a
            // pipe only when no copy of its write end is left.
            ASSERT_EQ(::pipe(opened), 0);
            ASSERT_EQ(::pipe(release), 0);
            const gid_t group = ::getegid();
            const pid_t squatter = ::fork();
            if (squatter == 0) {
                ::close(opened[0]);
                ::close(release[1]);
                // Supplementary groups and the group are set while the process still has the right
                // to, the user last. With no supplementary groups, the relay's group is the one
                // thing that lets this user in.
                if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
                    ::setresuid(65534, 65534, 65534) != 0)
                    ::_exit(2);
                std::vector<zv::base::UniqueFd> idle;
                for (int i = 0; i < 5; ++i) {
                    // The descriptors are kept in the vector because dropping one would close its
                    // connection, and the relay would no longer have an idle client.
                    idle.push_back(Connect());
                    if (!idle.back()) ::_exit(3);
                    if (!c.sent.empty() &&
                        ::send(idle.back().get(), c.sent.data(), c.sent.size(), MSG_NOSIGNAL) < 0)
                        ::_exit(4);
                }
                const char ok = 'k';
                if (::write(opened[1], &ok, 1) != 1) ::_exit(5);
                // Blocks until the parent closes its write end; no byte is ever sent. The
                // connections therefore stay open through the whole query.
                char done = 0;
                (void)::read(release[0], &done, 1);
                ::_exit(0);
            }
            ::close(opened[1]);
            ::close(release[0]);
            char ok = 0;
            // If the child gave up early, its end of the pipe is closed and this read returns 0,
            // so the test fails here instead of hanging.
            ASSERT_EQ(::read(opened[0], &ok, 1), 1) << "the idle connections were not opened";

            // Each idle connection may take up to its 5 s deadline; the query must not wait on
            // them, so it answers long before even one has passed.
            const auto start = std::chrono::steady_clock::now();
            const Bytes written = Relay(SockRequest(0, 1, 0, 0, EchoRequest()));
            const Bytes header = Relay(SockRequest(1, 1, 30, 20));
            const auto took = std::chrono::steady_clock::now() - start;
            ASSERT_EQ(written.size(), kSockHeaderSize);
            EXPECT_EQ(HeaderOf(written).result, 0u);
            EXPECT_EQ(HeaderOf(written).count, 20u);
            ASSERT_EQ(header.size(), kSockHeaderSize + 20);
            EXPECT_EQ(HeaderOf(header).result, 0u);
            // Four seconds lies below a single 5 s deadline, so waiting for even one of the five
            // idle connections would fail the check. Handled one after another they could take 25
            // s.
            EXPECT_LT(took, std::chrono::seconds(4));
            const Bytes packet(header.begin() + kSockHeaderSize, header.end());
            Relay(SockRequest(1, 1, 30, BodyLength(packet)));

            ::close(release[1]);
            // The child leaves by itself after the close above, and its exit code tells whether
            // every step of its setup worked.
            int status = 0;
            ASSERT_EQ(::waitpid(squatter, &status, 0), squatter);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            ::close(opened[0]);
            g_usbport.ClosePort();
        }));
    }
}

TEST(UsbRelay, ClientPluginOpensAConnectionAndEchoesThroughTheRelay) {
    if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
    zv::test::UsbOptions options;
    // The printer is told to answer with version 16, so the 16 expected below must have come all
    // the way from it through the relay.
    options.state = "echo-version 16\n";
    EXPECT_TRUE(InUsbChild(options, [](UsbPrinter &) {
        ASSERT_TRUE(StartRelay());
        zv::base::Library piper = zv::base::Library::Open(kPiper);
        ASSERT_TRUE(piper) << zv::base::Library::LastError();
        // Bind finds each function by name and cannot check its type, so these signatures must
        // agree with what the plug-in exports.
        int32_t (*start)(CommContext *, int) = nullptr;
        int32_t (*end)(CommContext *, int) = nullptr;
        int32_t (*echo)(ordoGlueRec *, uint8_t *, uint32_t *, uint8_t *) = nullptr;
        int (*read)(void *, int, void *, int32_t *, int) = nullptr;
        int (*write)(void *, int, const void *, int32_t *, int) = nullptr;
        void *(*create)(const char *) = nullptr;
        void (*destroy)(void *) = nullptr;
        ASSERT_TRUE(piper.Bind("adminStart", start) && piper.Bind("adminEnd", end) &&
                    piper.Bind("glue_ordoEcho", echo) && piper.Bind("zrioRead", read) &&
                    piper.Bind("zrioWrite", write) && piper.Bind("zrioCreate", create) &&
                    piper.Bind("zrioDestroy", destroy));

        std::string vlpd = "usb://SIM/Model";
        std::string queue = kQueue;
        BidiCommonRec common{};
        // The records point to one another and to these local strings, so all of them must live
        // until adminEnd has run.
        common.vlpdUri = vlpd.data();
        CommBidiRec link{&common};
        CommContext context{};
        context.queueName = queue.data();
        context.bidiRec = &link;
        ASSERT_EQ(start(&context, 0), 0);
        uint8_t single = 0;
        // The two outputs the test does not need are null; the version comes back through the last
        // one.
        EXPECT_EQ(echo(common.connections[0], nullptr, nullptr, &single), 0);
        EXPECT_EQ(single, 16);

        // The relay rejects a resource request for channel 3: the client sees the stream end.
        const Bytes packet = EchoRequest(9);
        int32_t length = 20;
        EXPECT_EQ(write(common.transport, 3, packet.data(), &length, 10), -1);
        EXPECT_EQ(length, 0);
        // Without a relay the connect's own error comes back.
        const std::string moved = SockPath() + ".away";
        // Renaming takes the socket's path away without stopping the relay, which goes on
        // listening. The connect then fails with ENOENT, and the plug-in reports it as 4096 plus
        // the errno.
        ASSERT_EQ(::rename(SockPath().c_str(), moved.c_str()), 0);
        Bytes buffer(20);
        length = 20;
        EXPECT_EQ(read(common.transport, 1, buffer.data(), &length, 10), 4096 + ENOENT);
        EXPECT_EQ(length, 0);
        // The path is put back so that the relay can be reached again and its socket file is where
        // ClosePort looks for it.
        ASSERT_EQ(::rename(moved.c_str(), SockPath().c_str()), 0);

        EXPECT_EQ(end(&context, 0), 0);
        EXPECT_EQ(common.transport, nullptr);
        // adminEnd clears the transport but leaves this string to the caller, who releases it with
        // free.
        std::free(common.connectionUri);
        // The stored queue name went with the transport.
        void *h = create(nullptr);
        length = 20;
        // The result is -1 and not 4096 plus an errno: a transport made without adminStart has no
        // queue name, so the read fails before any connect.
        EXPECT_EQ(read(h, 1, buffer.data(), &length, 10), -1);
        destroy(h);
        g_usbport.ClosePort();
    }));
}

}  // namespace
