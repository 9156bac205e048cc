// The stream front: bare packets on a descriptor (a socket, a Unix socket connection or a
// pseudo-terminal, which is the serial wire). One byte stream carries both the control requests
// (header flags 0x04) and job streams (the job writers' flags), as on a serial line where the
// host never has both channels open at once.
#pragma once

#include <string>

#include "base/unique_fd.h"
#include "tools/zvsimprinter/engine.h"

namespace zvsim {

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
