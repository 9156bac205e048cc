// The web-service exchange on loopback: a peer thread of the test (or Python's http.server) takes
// the POST and answers, is silent, closes early or dribbles; and an IPv6 link-local address with
// a zone inside a network of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "comm/transports/ordo_http.h"
#include "comm/transports/web_service.h"
#include "tests/comm/transports/wsvc/loopback_peer.h"
#include "tests/support/child_scenario.h"
#include "tests/support/test_util.h"

namespace {

using zv::test::Behaviour;
using zv::test::LoopbackPeer;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Byte i is i * 7 + 1 modulo 256, so a packet starts 1, 8, 15. As 7 is odd, 256 successive bytes
// all differ, and a lost, repeated or shifted stretch shows up in a comparison.
Bytes Packet(std::size_t size) {
    Bytes p(size);
    for (std::size_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
    return p;
}

// Each call uses a new C_WebService, so no state passes from one exchange to the next. The reply
// vector's size is the capacity offered, and count receives the length of the packet that came
// back.
int Exchange(const std::string &host, uint16_t port, const Bytes &request, Bytes &reply,
             std::size_t &count, int milliseconds = 2000, int kind = kOrdoHttpKindAdmin) {
    C_WebService ws(host, port);
    return ws.WriteRead(kind, request.data(), request.size(), reply.data(), reply.size(), count,
                        milliseconds);
}

TEST(WebService, ExchangeCarriesThePacketBothWays) {
    const Bytes answer = Packet(21);
    LoopbackPeer peer(Behaviour::kAnswer, answer);
    const Bytes request = Packet(20);
    Bytes reply(4096);
    // The starting value 99 is neither 0 nor the expected 21, so a count that the call never wrote
    // would be noticed.
    std::size_t count = 99;
    EXPECT_EQ(Exchange("127.0.0.1", peer.port(), request, reply, count), 0);
    ASSERT_EQ(count, answer.size());
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 21), answer);
    // The peer records the request on its own thread; joining first makes sure the record is
    // complete before it is read here.
    peer.join();
    EXPECT_EQ(peer.host(), "127.0.0.1");
    EXPECT_EQ(peer.packet(), request);
    EXPECT_EQ(peer.kindPath(), "/ordo-brnt/admin");
}

// A request larger than the socket takes at once goes out in several sends, the socket refusing
// more while it is full, and the peer still gets it whole.
TEST(WebService, LargeRequestReachesThePeerWhole) {
    const Bytes answer = Packet(21);
    LoopbackPeer peer(Behaviour::kAnswer, answer);
    // This is 8388611 bytes; the odd 3 leave a short remainder after any even-sized pieces.
    const Bytes request = Packet(8 * 1024 * 1024 + 3);
    Bytes reply(4096);
    std::size_t count = 0;
    // The larger packet gets 10 seconds in place of the default 2.
    EXPECT_EQ(Exchange("127.0.0.1", peer.port(), request, reply, count, 10000), 0);
    EXPECT_EQ(count, answer.size());
    peer.join();
    EXPECT_EQ(peer.packet().size(), request.size());
    EXPECT_TRUE(peer.packet() == request) << "the peer got the request altered";
}

TEST(WebService, ReplyPacketMustFitTheBuffer) {
    struct Case {
        std::size_t packet;
        std::size_t capacity;
        int result;
    };
    // The limit is inclusive: 100 bytes fit into 100, while 101 are refused as a whole with -1 and
    // a count of 0, not delivered cut to size.
    for (const Case c : {Case{100, 100, 0}, Case{101, 100, -1}, Case{65535, 65535, 0}}) {
        LoopbackPeer peer(Behaviour::kAnswer, Packet(c.packet));
        Bytes reply(c.capacity);
        std::size_t count = 0;
        EXPECT_EQ(Exchange("127.0.0.1", peer.port(), Packet(20), reply, count), c.result)
            << c.packet << " into " << c.capacity;
        EXPECT_EQ(count, c.result == 0 ? c.packet : 0);
    }
}

TEST(WebService, PeerFailuresAndBadArguments) {
    // A port nobody listens on refuses at once.
    uint16_t closed_port = 0;
    {
        // The peer is made only to obtain a port number, and it goes out of scope before the
        // number is used.
        LoopbackPeer unused(Behaviour::kNone, {});
        closed_port = unused.port();
    }
    Bytes reply(100);
    std::size_t count = 0;
    const auto start = Clock::now();
    EXPECT_EQ(Exchange("127.0.0.1", closed_port, Packet(20), reply, count), -1);
    // The bound equals the default time-out of the exchange, so a refusal that was merely waited
    // out would fail here.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));

    // Part of a reply, then the peer closes.
    LoopbackPeer partial(Behaviour::kPartialClose, Packet(40));
    // Once the connection stands, a reply that breaks off gives 100000023, which callers can tell
    // from the -1 of a connection that never came about. The non-200 status below gives the same
    // code.
    EXPECT_EQ(Exchange("127.0.0.1", partial.port(), Packet(20), reply, count), 100000023);

    // A final status other than 200.
    LoopbackPeer refused(Behaviour::kStatus503, {});
    EXPECT_EQ(Exchange("127.0.0.1", refused.port(), Packet(20), reply, count), 100000023);

    // Each call from here on has one unusable argument: kind 4, then a request length of 0, then a
    // null reply buffer, and last an empty host. All of them give -1.
    C_WebService ws("127.0.0.1", 1);
    const Bytes data = Packet(20);
    EXPECT_EQ(ws.WriteRead(4, data.data(), data.size(), reply.data(), reply.size(), count, 100),
              -1);
    EXPECT_EQ(ws.WriteRead(2, data.data(), 0, reply.data(), reply.size(), count, 100), -1);
    EXPECT_EQ(ws.WriteRead(2, data.data(), data.size(), nullptr, reply.size(), count, 100), -1);
    C_WebService empty("", 80);
    EXPECT_EQ(empty.WriteRead(2, data.data(), data.size(), reply.data(), reply.size(), count, 100),
              -1);
}

TEST(WebService, ResourceKindUsesTheResourceNamespace) {
    LoopbackPeer peer(Behaviour::kAnswer, Packet(30));
    Bytes reply(100);
    std::size_t count = 0;
    EXPECT_EQ(
        Exchange("127.0.0.1", peer.port(), Packet(20), reply, count, 2000, kOrdoHttpKindResource),
        0);
    peer.join();
    // The kind given to WriteRead selects the last path element of the namespace; host and port
    // play no part in that.
    EXPECT_EQ(peer.kindPath(), "/ordo-brnt/resource");
}

TEST(WebService, Ipv6ZoneIsLeftOutOfTheHostText) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network of its own";
    // Creating a network namespace takes privileges. The work is done in a child because unshare
    // changes the calling process, and the remaining tests need the original loopback.
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ASSERT_EQ(::unshare(CLONE_NEWNET), 0);
        // A new network namespace starts with its loopback down, so the link comes up before the
        // address is added. With nodad the address skips duplicate detection and can be bound at
        // once instead of staying tentative for a while.
        for (const std::vector<std::string> &argv :
             {std::vector<std::string>{"/usr/sbin/ip", "link", "set", "lo", "up"},
              std::vector<std::string>{"/usr/sbin/ip", "-6", "addr", "add", "fe80::1/64", "dev",
                                       "lo", "nodad"}}) {
            const auto run = zv::test::runProgram(argv);
            ASSERT_EQ(run.exitCode, 0) << run.err;
        }
        LoopbackPeer peer(Behaviour::kAnswer, Packet(24), AF_INET6);
        Bytes reply(100);
        std::size_t count = 0;
        // A link-local address is ambiguous without an interface, so the zone "%lo" is needed to
        // connect. It has meaning only on this machine, which is why the host text and the
        // namespace checked below carry the bracketed address without it.
        EXPECT_EQ(Exchange("fe80::1%lo", peer.port(), Packet(20), reply, count), 0);
        EXPECT_EQ(count, 24u);
        peer.join();
        EXPECT_EQ(peer.host(), "[fe80::1]");
        EXPECT_EQ(peer.ns(), "http://[fe80::1]/ordo-brnt/admin");
    }));
}

TEST(WebService, IndependentPythonPeerAnswersOurRequest) {
    zv::test::TempDir dir("wspeer");
    const std::string port_file = dir.file("port");
    const char *argv[] = {"/usr/bin/python3", ZV_WS_PEER, port_file.c_str()};
    zv::base::SpawnOptions options;
    options.stdinFromDevNull = true;
    auto peer = zv::base::ChildProcess::Spawn("/usr/bin/python3", argv, options);
    ASSERT_TRUE(peer.running());
    // The peer writes its port to the file once it has one; up to 200 waits of 25 ms allow it
    // about 5 seconds to start.
    for (int i = 0; i < 200 && !zv::test::fileExists(port_file); ++i) ::usleep(25000);
    const int port = std::stoi(zv::test::readFile(port_file));
    const Bytes request = Packet(20);
    Bytes reply(100);
    std::size_t count = 0;
    EXPECT_EQ(Exchange("127.0.0.1", static_cast<uint16_t>(port), request, reply, count), 0);
    ASSERT_EQ(count, request.size());
    // This peer sends the packet back reversed, so a reply that was just the request's own bytes
    // would not pass.
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 20), Bytes(request.rbegin(), request.rend()));
    // The peer must end by itself after the one exchange, and its exit code carries its own
    // verdict.
    const auto status = peer.Wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(zv::base::ChildProcess::ExitCode(*status), 0);
}

}  // namespace
