// A web-service peer on a thread of the test: it listens on a loopback port (or on every IPv6
// address, for a network of the test's own), takes one POST and behaves as asked. What it read
// (Host header, protocol namespace, packet) is there once join() returned.
#ifndef ZV_TESTS_COMM_TRANSPORTS_WSVC_LOOPBACK_PEER_H
#define ZV_TESTS_COMM_TRANSPORTS_WSVC_LOOPBACK_PEER_H

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace zv::test {

enum class Behaviour {
    kNone,          // does not even listen: the port refuses
    kAnswer,        // answers with the packet
    kSilent,        // reads and never answers
    kPartialClose,  // sends half the answer, then closes
    kStatus503,     // answers 503 without a body
    kDribble,       // sends the answer one byte every 20 ms
};

class LoopbackPeer {
public:
    LoopbackPeer(Behaviour behaviour, std::vector<uint8_t> packet, int family = AF_INET);
    ~LoopbackPeer() { join(); }
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    uint16_t port() const { return port_; }
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    const std::string &host() const { return host_; }
    const std::string &ns() const { return ns_; }
    // The namespace after "http://" and the host: which channel the request was for.
    std::string kindPath() const;
    const std::vector<uint8_t> &packet() const { return packet_; }

private:
    void Serve();

    Behaviour behaviour_;
    std::vector<uint8_t> answer_;
    base::UniqueFd listener_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::string host_;
    std::string ns_;
    std::vector<uint8_t> packet_;
};

}  // namespace zv::test

#endif
