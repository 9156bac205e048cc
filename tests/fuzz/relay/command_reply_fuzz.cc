// The command-file route's reply read: a peer sends the reply length, waits for the
// acknowledgement and then sends the body, all taken from the input (its first byte says how
// many of the following bytes form the length message), over a socket pair.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "base/io.h"
#include "base/unique_fd.h"
#include "relay/command_file.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::signal(SIGPIPE, SIG_IGN);  // a peer writing after the reader left gets an error instead
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const size_t first = std::min<size_t>(data[0], size - 1);
    ++data;
    --size;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    zv::base::UniqueFd relay(pair[0]);
    std::thread peer([fd = pair[1], data, size, first] {
        zv::base::UniqueFd filter(fd);
        // A filter that sends nothing just leaves.
        if (first == 0 || !zv::base::WriteAll(filter.get(), data, first)) return;
        // The body follows the relay's "0" and its zero byte, as the filter sends it.
        char ack[2];
        pollfd ready{filter.get(), POLLIN, 0};
        if (::poll(&ready, 1, 2000) <= 0) return;
        if (zv::base::ReadExactly(filter.get(), ack, sizeof ack).got != sizeof ack) return;
        (void)zv::base::WriteAll(filter.get(), data + first, size - first);
        ::shutdown(filter.get(), SHUT_WR);
    });
    char *reply = nullptr;
    uint32_t length = 0;
    const int result = zv::relay::ReadCommandFileReply(relay.get(), &reply, &length);
    relay.reset();  // the peer's wait or write ends
    peer.join();
    // A reply is never longer than the bound nor than what the peer sent.
    if (result == 0 && (length == 0 || length > zv::relay::kMaxReplyLength || length > size))
        __builtin_trap();
    std::free(reply);
    return 0;
}
