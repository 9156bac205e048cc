// The test backend run as "usb" for a printer on a Unix socket: the job goes to the printer, the
// printer's answer comes back on the CUPS back channel, and the side channel reports a
// bidirectional device.
#include <cups/sidechannel.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/child_process.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "tests/support/test_util.h"

namespace {

using zv::base::UniqueFd;

// Collects until ReadOnce returns 0 or less, so end of stream and a read error both end the loop,
// and the caller gets whatever came before.
std::string ReadToEnd(int fd) {
    std::string all;
    char chunk[4096];
    for (ssize_t n; (n = zv::base::ReadOnce(fd, chunk, sizeof chunk)) > 0;) all.append(chunk, n);
    return all;
}

// Named "usb" by its file, or as cupsd runs it, by the device URI (a USB printer's or the vendor
// backend's, whose socket follows the coded scheme).
TEST(TestBackendAsUsb, CarriesTheJobOutAndThePrinterAnswerBackOnTheBackChannel) {
    // The device URI is uri, socket path and query joined in that order; the query row shows that
    // what follows "?" must not be taken as part of the socket path.
    struct Case {
        std::string uri;  // before the socket path
        bool argvIsUri;
        std::string query = "";  // after it
    };
    for (const Case &c :
         {Case{"usb://sim", false}, Case{"usb://sim", true}, Case{"zorvanuktusb://usbSP", true},
          Case{"usb://sim", true, "?serial=A1234"}}) {
        SCOPED_TRACE(c.uri + (c.argvIsUri ? " named by its URI" : "") + c.query);
        zv::test::TempDir dir("zvbackend-usb");
        const std::string socketPath = dir.file("sim.sock");
        UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // strcpy does not check the room in sun_path, and the strict comparison keeps one byte for
        // the closing NUL.
        ASSERT_LT(socketPath.size(), sizeof address.sun_path);
        std::strcpy(address.sun_path, socketPath.c_str());
        ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address),
                  0);
        // Listening before the spawn lets the backend's connect succeed at once and wait in the
        // queue until accept4 takes it.
        ASSERT_EQ(::listen(listener.get(), 1), 0);
        { std::ofstream(dir.file("job")) << "link bytes of the job"; }

        UniqueFd backRead, backWrite;
        ASSERT_TRUE(zv::base::MakePipe(backRead, backWrite));
        int side[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, side), 0);
        UniqueFd sideHost(side[0]), sideBackend(side[1]);

        const std::string uri = "DEVICE_URI=" + c.uri + socketPath + c.query;
        char *const environment[] = {const_cast<char *>(uri.c_str()), nullptr};
        zv::base::SpawnOptions options;
        // CUPS gives a backend its back channel on descriptor 3 and its side channel on 4.
        options.fds = {{backWrite.get(), 3}, {sideBackend.get(), 4}};
        options.environment = environment;
        options.stdinFromDevNull = true;
        const std::string job = dir.file("job");
        // 11 is the length of "DEVICE_URI=", so argv[0] becomes the bare URI.
        const std::string argv0 = c.argvIsUri ? uri.substr(11) : "usb";
        const char *argv[] = {argv0.c_str(), "1", "user", "title", "1", "", job.c_str()};
        zv::base::ChildProcess backend =
            zv::base::ChildProcess::Spawn(ZV_TEST_BACKEND_PATH, argv, options);
        ASSERT_TRUE(backend.running());
        // A pipe reports its end only when the last write end is closed; with this copy left open,
        // reading backRead to its end would hang.
        backWrite.reset();
        sideBackend.reset();

        UniqueFd printer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_TRUE(printer);
        // This returns once the backend has ended its sending side. The answer is written later on
        // the same connection, so the backend must still be reading from it.
        EXPECT_EQ(ReadToEnd(printer.get()), "link bytes of the job") << "the job, then its end";

        // A side-channel message is command, status and a two-byte length, then data: the request
        // carries none, and the reply's fifth byte is its one data byte.
        const uint8_t request[4] = {CUPS_SC_CMD_GET_BIDI, 0, 0, 0};
        ASSERT_EQ(::write(sideHost.get(), request, sizeof request), 4);
        uint8_t reply[5] = {};
        ASSERT_EQ(zv::base::ReadOnce(sideHost.get(), reply, sizeof reply), 5);
        EXPECT_EQ(reply[0], CUPS_SC_CMD_GET_BIDI);
        EXPECT_EQ(reply[1], CUPS_SC_STATUS_OK);
        EXPECT_EQ(reply[4], CUPS_SC_BIDI_SUPPORTED);

        const std::string answer = "the printer's answer";
        ASSERT_EQ(::write(printer.get(), answer.data(), answer.size()),
                  static_cast<ssize_t>(answer.size()));
        // Closing the printer's end tells the backend that the answer is complete.
        printer.reset();
        EXPECT_EQ(ReadToEnd(backRead.get()), answer);
        const std::optional<int> status = backend.Wait(std::chrono::seconds(20));
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
}

}  // namespace
