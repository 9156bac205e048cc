/*
 * Starts the simulated printer as a child process and connects it to the caller, either through an
 * address it announces on its first output line or through two pipes placed on the caller's own
 * descriptors 1 and 3. The state file goes in before the start, and the packet record is read back
 * after the child has ended. Two helpers isolate the process's network and build a request that is
 * only a header.
 */
#include "tests/comm/transports/sim_wires.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/io.h"
#include "base/unique_fd.h"
#include "comm/ordo/ordo_packet.h"

namespace zv::test {

namespace {

// Moves a descriptor to a fixed number, replacing what was open there. The equality check matters:
// without it, close would shut the descriptor that is already in place.
void PutFd(int from, int to) {
    if (from == to) return;
    ::dup2(from, to);
    ::close(from);
}

}  // namespace

SimOnWire::SimOnWire(Wire wire, const std::string &state) : dir_("simwire") {
    // The temporary stream is destroyed at the end of this statement, so the state is flushed to
    // disk before the printer starts.
    std::ofstream(dir_.file("state")) << state;
    if (wire == Wire::kRelay) {
        StartRelay();
    } else {
        StartAnnounced(wire == Wire::kPty ? "pty" : "http:80");
    }
}

void SimOnWire::StartAnnounced(const char *wire) {
    base::UniqueFd out_read, out_write;
    if (!base::MakePipe(out_read, out_write)) return;
    const std::string state_file = dir_.file("state");
    const std::string record = dir_.file("record");
    const char *argv[] = {"zvsimprinter", "--state", state_file.c_str(), "--record", record.c_str(),
                          "--wire",       wire};
    base::SpawnOptions options;
    options.fds = {{out_write.get(), 1}};
    options.stdinFromDevNull = true;
    sim_ = base::ChildProcess::Spawn(ZV_SIMPRINTER_PATH, argv, options);
    // With the parent's write end gone, a printer that exits without a full line gives end of
    // input, and the read loop below stops instead of blocking.
    out_write.reset();
    char c;
    while (base::ReadOnce(out_read.get(), &c, 1) == 1 && c != '\n') announced_.push_back(c);
    // "pty /dev/pts/3" gives "/dev/pts/3"; an http announcement leaves slave_ empty.
    if (announced_.rfind("pty ", 0) == 0) slave_ = announced_.substr(4);
}

void SimOnWire::StartRelay() {
    relay_ = true;
    int request[2], reply[2];
    if (::pipe2(request, O_CLOEXEC) != 0 || ::pipe2(reply, O_CLOEXEC) != 0) return;
    const std::string state_file = dir_.file("state");
    const std::string record = dir_.file("record");
    const char *argv[] = {"zvsimprinter", "--state", state_file.c_str(), "--record",
                          record.c_str(), "--wire",  "relay:10:11"};
    base::SpawnOptions options;
    // These targets must agree with "relay:10:11" above: the printer reads requests on 10 and
    // writes replies on 11.
    options.fds = {{request[0], 10}, {reply[1], 11}};
    options.closeFrom = 12;
    options.stdinFromDevNull = true;
    sim_ = base::ChildProcess::Spawn(ZV_SIMPRINTER_PATH, argv, options);
    ::close(request[0]);
    ::close(reply[1]);
    // From here until finish(), whatever this process writes to standard output goes to the
    // printer as request data.
    PutFd(request[1], STDOUT_FILENO);
    PutFd(reply[0], 3);
    ::fcntl(3, F_SETFL, O_NONBLOCK);
}

SimOnWire::~SimOnWire() {
    if (sim_.running()) finish();
}

std::string SimOnWire::finish() {
    if (relay_) {
        // Putting /dev/null over descriptor 1 drops this process's write end of the request pipe,
        // which is how the relay sees end of input.
        PutFd(::open("/dev/null", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
    } else if (sim_.running()) {
        ::kill(sim_.pid(), SIGTERM);
    }
    if (sim_.running()) sim_.Wait(std::chrono::milliseconds(20000));
    std::ifstream log(dir_.file("record") + "/packets.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

// A new network namespace starts with its loopback down, hence the ip call. If that call fails,
// the process still stays in the new network.
bool EnterPrivateNetwork(std::string *why) {
    if (::unshare(CLONE_NEWNET) != 0) {
        *why = "unshare: " + std::string(std::strerror(errno));
        return false;
    }
    const RunResult up = runProgram({"/usr/sbin/ip", "link", "set", "lo", "up"});
    if (up.exitCode != 0) *why = "ip link set lo up: " + up.err;
    return up.exitCode == 0;
}

std::vector<uint8_t> OrdoRequest(uint16_t operation, uint16_t number) {
    std::vector<uint8_t> packet(kOrdoHeaderSize);
    ordoMakeHeader(packet.data(), kOrdoVersion, kOrdoFlagRequest, operation, number, 0, 0, 0);
    return packet;
}

}  // namespace zv::test
