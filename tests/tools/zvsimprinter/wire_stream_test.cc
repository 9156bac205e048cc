// The stream front: bare packets on a socket, and the serial wire on a pseudo-terminal served by
// the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "base/child_process.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "tests/support/test_util.h"
#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/wire_stream.h"

namespace {

using zv::base::UniqueFd;
using zvsimtest::be;
using zvsimtest::Bytes;
using zvsimtest::framed_job;
using zvsimtest::packet;
using zvsimtest::raw_page_data;
using zvsimtest::operator+;

// Reads one packet within two seconds; empty when none came whole.
Bytes read_packet(int fd) {
    Bytes p;
    auto take = [&](std::size_t n) {
        while (n > 0) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 2000) != 1) return false;
            uint8_t b[256];
            const ssize_t got = ::read(fd, b, std::min(n, sizeof(b)));
            if (got <= 0) return false;
            p.insert(p.end(), b, b + got);
            n -= static_cast<std::size_t>(got);
        }
        return true;
    };
    if (!take(20) || !take(zvjobdump::announced_packet_size(p) - 20)) return {};
    return p;
}

std::string reply_fields(const Bytes &p) {
    const auto r = zvjobdump::read_control_packet(p, zvjobdump::Direction::reply);
    if (!r.ok()) return "bad: " + r.error;
    return std::to_string(r.packet.request) + " " + std::to_string(r.packet.status) + " " +
           zvjobdump::describe_control_packet(r.packet, zvjobdump::Direction::reply)
               .substr(zvjobdump::describe_control_packet(r.packet, zvjobdump::Direction::reply)
                           .find("length="));
}

struct Served {
    zvsim::Engine engine;
    UniqueFd host, printer;
    std::thread thread;

    explicit Served(const std::string &state_text)
        : engine([&] {
              std::string error;
              auto s = zvsim::parse_state(state_text, error);
              EXPECT_TRUE(s) << error;
              return s ? std::move(*s) : zvsim::State{};
          }()) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        host.reset(pair[0]);
        printer.reset(pair[1]);
        thread = std::thread([this] { zvsim::serve_stream(engine, printer.get()); });
    }
    void send(const Bytes &bytes) {
        ASSERT_TRUE(zv::base::WriteAll(host.get(), bytes.data(), bytes.size()));
    }
    // Ends the connection from the host's side and waits for the printer to finish.
    void finish() {
        ::shutdown(host.get(), SHUT_WR);
        thread.join();
    }
};

TEST(StreamWire, ControlRequestsAndAJobShareOneStream) {
    Served s("attr 601 1 u16:7\n");
    s.send(packet(1, {}));
    EXPECT_EQ(reply_fields(read_packet(s.host.get())), "1 1 length=1 answer=0x10");
    // A job stream between two requests, written in one go with the next request; its JobStart2
    // carries the flags 0x04 of its caller, which do not make it a request.
    const Bytes job = framed_job(raw_page_data(), 65534, 0x04);
    s.send(job +
           packet(102, be({{492, 2}, {0, 1}, {0, 1}, {1, 2}, {601, 4}, {1, 2}, {1, 2}}), 0x04, 2));
    EXPECT_EQ(reply_fields(read_packet(s.host.get())),
              "2 1 length=14 count=1 object=601 entries={1:0x0007}");
    s.finish();
    EXPECT_TRUE(s.engine.refusals().empty());
    ASSERT_EQ(s.engine.jobs().size(), 1u);
    EXPECT_EQ(s.engine.jobs()[0].bytes, job);
}

TEST(StreamWire, WireFaultsAndRefusalsEndTheConnectionWithoutAnAnswer) {
    const struct {
        const char *what;
        const char *state;
        Bytes second;
        const char *line;  // the record's last line
    } cases[] = {
        {"hang-up at the second request", "fault hang-up 2\n", packet(1, {}, 0x04, 2),
         "hang-up at request 2"},
        {"a refused packet", "", packet(1, {}, 0x04, 1),
         "refused channel=1 offset=6 reason=request number 1 used again"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Served s(c.state);
        s.send(packet(1, {}));
        EXPECT_EQ(reply_fields(read_packet(s.host.get())), "1 1 length=1 answer=0x10");
        Bytes second = c.second;
        second[17] = 1;  // differs from the first, so it is no resend
        s.send(second);
        s.thread.join();
        s.printer.reset();
        uint8_t b;
        EXPECT_EQ(::read(s.host.get(), &b, 1), 0) << "an answer came";
        ASSERT_FALSE(s.engine.lines().empty());
        EXPECT_EQ(s.engine.lines().back(), c.line);
    }
}

TEST(StreamWire, TheProgramAnswersAnEchoOverAPty) {
    zv::test::TempDir temp("zvsim-pty");
    zv::test::writeFile(temp.file("state"), "echo-version 16\n");
    UniqueFd out_read, out_write;
    ASSERT_TRUE(zv::base::MakePipe(out_read, out_write));
    const std::string program = std::string(ZV_BINARY_DIR) + "/bin/zvsimprinter";
    const std::string state = temp.file("state"), record = temp.file("record");
    const char *argv[] = {program.c_str(), "--state", state.c_str(), "--record",
                          record.c_str(),  "--wire",  "pty"};
    auto child = zv::base::ChildProcess::Spawn(program.c_str(), argv, {{{out_write.get(), 1}}});
    ASSERT_TRUE(child.running());
    out_write.reset();
    std::string line;
    char ch = 0;
    while (::read(out_read.get(), &ch, 1) == 1 && ch != '\n') line += ch;
    ASSERT_EQ(line.rfind("pty /dev/", 0), 0u) << line;
    // Each host that opens the line and closes it again is a connection of its own: the second
    // starts its request numbers at 1 again, as a new process of the serial library does.
    for (int host = 0; host < 2; ++host) {
        SCOPED_TRACE("host " + std::to_string(host));
        UniqueFd tty(::open(line.substr(4).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(tty);
        termios tio{};
        ASSERT_EQ(::tcgetattr(tty.get(), &tio), 0);
        ::cfmakeraw(&tio);
        ASSERT_EQ(::tcsetattr(tty.get(), TCSANOW, &tio), 0);
        const Bytes echo = packet(1, {});
        ASSERT_TRUE(zv::base::WriteAll(tty.get(), echo.data(), echo.size()));
        EXPECT_EQ(reply_fields(read_packet(tty.get())), "1 1 length=1 answer=0x10");
        tty.reset();
        // A host that opens the line before the printer saw the last one go would share its
        // connection: the next host waits until the record says it went.
        auto gone = [&] {
            const std::string log = zv::test::readFile(record + "/packets.log");
            std::size_t count = 0;
            for (std::size_t at = 0;
                 (at = log.find("connection on pty ended", at)) != std::string::npos; ++at)
                ++count;
            return count > static_cast<std::size_t>(host);
        };
        for (int i = 0; i < 250 && !gone(); ++i) ::usleep(20000);
    }
    child.Kill(SIGTERM);
    child.Wait(std::chrono::milliseconds(5000));
    const std::string log = zv::test::readFile(record + "/packets.log");
    EXPECT_NE(log.find("<- Echo request=1"), std::string::npos);
    const std::string each =
        "connection on pty\n<- Echo request=1 flags=0x04 status=0 length=0 bytes=\"\"\n"
        "-> Echo request=1 flags=0x01 status=1 length=1 answer=0x10\nconnection on pty ended\n";
    EXPECT_NE(log.find(each + each), std::string::npos) << "two hosts, one connection each:\n"
                                                        << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

}  // namespace
