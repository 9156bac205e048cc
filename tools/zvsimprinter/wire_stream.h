// The stream front: bare packets on a descriptor (a socket, a Unix socket connection or a
// pseudo-terminal, which is the serial wire). One byte stream carries both the control requests
// (header flags 0x04) and job streams (the job writers' flags), as on a serial line where the
// host never has both channels open at once.
#pragma once

#include <string>

#include "base/unique_fd.h"
#include "tools/zvsimprinter/engine.h"

namespace zvsim {

// One connection of the stream wire, fed with what the peer sent as it arrives, so that one
// process can serve several connections on the same engine.
class StreamSession {
public:
    StreamSession(Engine &engine, int fd)
        : engine_(engine),
          fd_(fd),
          control_(engine, kControlChannel),
          print_(engine, kPrintChannel) {}
    // Takes bytes the peer sent; false once the connection is to end (a refusal, a fault rule
    // that hangs up, or a reply that could not be sent).
    bool take(std::span<const uint8_t> bytes);

private:
    Engine &engine_;
    int fd_;
    Channel control_;
    Channel print_;
    Bytes in_;
    // A stalled printer reads on and answers nothing until the peer goes away.
    bool silent_ = false;
};

// Serves one connection until the peer closes, a packet is refused, or a fault rule hangs up.
void serve_stream(Engine &engine, int fd);

// A pseudo-terminal in raw mode; `slave_path` names the side a host opens.
struct Pty {
    zv::base::UniqueFd master;
    std::string slave_path;
};
// Opens one; an invalid master with `error` on failure.
Pty open_pty(std::string &error);

// Listens on a Unix socket at `path` (made new, mode 0600); invalid with `error` on failure.
zv::base::UniqueFd listen_unix(const std::string &path, std::string &error);

}  // namespace zvsim
