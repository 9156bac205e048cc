// The test fixture that runs the program on a Unix socket: it serves, records, and fails the test
// on a refusal the test did not expect.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "base/io.h"
#include "base/unique_fd.h"
#include "tests/support/test_util.h"
#include "tests/support/zvsim_fixture.h"
#include "tests/tools/zvsimprinter/packets.h"

namespace {

using zvsimtest::packet;
using zvsimtest::operator+;

zv::base::UniqueFd connect_to(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    zv::base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    return fd;
}

// Sends bytes on a fresh connection and waits until the printer is done with it.
void send_and_close(const std::string &socket, const zvsimtest::Bytes &bytes) {
    zv::base::UniqueFd fd = connect_to(socket);
    ASSERT_TRUE(zv::base::WriteAll(fd.get(), bytes.data(), bytes.size()));
    ::shutdown(fd.get(), SHUT_WR);
    char sink[256];
    while (zv::base::ReadOnce(fd.get(), sink, sizeof(sink)) > 0) {}
}

TEST(SimPrinterFixture, AnExpectedRefusalPasses) {
    zv::test::TempDir dir("zvsim-fixture");
    zv::test::SimPrinter sim(dir.path(), "");
    ASSERT_TRUE(sim.running());
    EXPECT_EQ(sim.deviceUri("zvfile"), "zvfile://sim" + dir.path() + "/sim.sock");
    send_and_close(sim.socket(), packet(1, {}) + packet(200, {}, 0x04, 2));
    ASSERT_EQ(sim.refusals().size(), 1u);
    sim.expectRefusal("unknown operation 200");
}

TEST(SimPrinterFixture, AnUnexpectedRefusalFailsTheTest) {
    zv::test::TempDir dir("zvsim-fixture");
    EXPECT_NONFATAL_FAILURE(
        {
            zv::test::SimPrinter sim(dir.path(), "");
            send_and_close(sim.socket(), packet(1, {}, 0x04, 5) + packet(1, {}, 0x04, 4));
            while (sim.refusals().empty()) usleep(10000);
        },
        "request number 4 after 5");
}

}  // namespace
