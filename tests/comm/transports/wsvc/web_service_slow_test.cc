// The web-service exchange's time limits on loopback: a silent peer, a peer that dribbles its
// answer, and a connection that the peer's full accept queue leaves waiting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

#include "base/unique_fd.h"
#include "comm/transports/web_service.h"
#include "tests/comm/transports/wsvc/loopback_peer.h"

namespace {

using zv::test::Behaviour;
using zv::test::LoopbackPeer;
using Clock = std::chrono::steady_clock;

int Exchange(uint16_t port, int milliseconds) {
    C_WebService ws("127.0.0.1", port);
    std::vector<uint8_t> request(20, 1), reply(100);
    std::size_t count = 0;
    return ws.WriteRead(2, request.data(), request.size(), reply.data(), reply.size(), count,
                        milliseconds);
}

TEST(WebServiceSlow, SilentPeerTimesOut) {
    LoopbackPeer peer(Behaviour::kSilent, {});
    const auto start = Clock::now();
    EXPECT_EQ(Exchange(peer.port(), 300), 4206);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(290));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST(WebServiceSlow, DribblingPeerEndsAtThreeTimesTheTimeOut) {
    // Each byte comes well within the 300 ms for one chunk; the whole reply may take 900 ms.
    LoopbackPeer peer(Behaviour::kDribble, std::vector<uint8_t>(200, 2));
    const auto start = Clock::now();
    EXPECT_EQ(Exchange(peer.port(), 300), 4206);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(880));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
}

TEST(WebServiceSlow, ConnectionGivesUpAfterTenSeconds) {
    // A listener that accepts nothing and whose queue is full drops further connection requests.
    zv::base::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.get(), 0), 0);
    socklen_t size = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &size);
    std::vector<zv::base::UniqueFd> queued;
    for (int i = 0; i < 2; ++i) {
        queued.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ::connect(queued.back().get(), reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    ::usleep(200000);
    const auto start = Clock::now();
    EXPECT_EQ(Exchange(ntohs(address.sin_port), 300), -1);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(9900));
    EXPECT_LT(took, std::chrono::milliseconds(12000));
}

}  // namespace
