// The simulated printer program on the wires the transport plug-ins use, for scenarios that run
// in a child process: the serial wire (a pseudo-terminal) and the backend relay (standard output
// and the back channel, descriptor 3, of the calling process).
#ifndef ZV_TESTS_COMM_TRANSPORTS_SIM_WIRES_H
#define ZV_TESTS_COMM_TRANSPORTS_SIM_WIRES_H

#include <cstdint>
#include <string>
#include <vector>

#include "base/child_process.h"
#include "tests/support/test_util.h"

namespace zv::test {

class SimOnWire {
public:
    enum class Wire {
        kPty,    // a new pseudo-terminal; slave() names the side a host opens
        kRelay,  // the relay front behind this process's descriptors 1 and 3 (3 non-blocking,
                 // as CUPS leaves the back channel)
        kHttp,   // the web service on port 80 of this process's network (every address)
    };
    SimOnWire(Wire wire, const std::string &state);
    ~SimOnWire();
    SimOnWire(const SimOnWire &) = delete;
    SimOnWire &operator=(const SimOnWire &) = delete;

    bool running() const { return sim_.running(); }
    const std::string &slave() const { return slave_; }
    // The printer's first line: "pty <slave path>" or "listening http:80".
    const std::string &announced() const { return announced_; }
    // Ends the printer (end of input on the relay, a signal otherwise) and hands back its
    // record of packets.
    std::string finish();

private:
    // Starts the printer on a wire that says where it is on its first line, and keeps the line.
    void StartAnnounced(const char *wire);
    void StartRelay();

    TempDir dir_;
    base::ChildProcess sim_;
    std::string slave_;
    std::string announced_;
    bool relay_ = false;
};

// Moves the calling process into a network of its own with the loopback up (root only); false
// with the reason in *why otherwise.
bool EnterPrivateNetwork(std::string *why);

// A protocol request of the given operation and number with an empty body.
std::vector<uint8_t> OrdoRequest(uint16_t operation, uint16_t number);

}  // namespace zv::test

#endif
