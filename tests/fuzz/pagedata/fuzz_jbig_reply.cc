// Replies of the JBIG encoder program as they arrive on the pipe: any bytes, any lengths.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagedata/jbig_process.h"

// Puts the input into a non-blocking pipe, then receives up to four bands from it and parses each
// non-empty one as a payload, stopping at the first receive failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1 || size > 60000) return 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return 0;
    // Ranges from 0 to 1020 bytes, so replies can exceed the buffer. The same byte's lowest bit
    // selects first-band handling.
    const std::size_t capacity = data[0] * 4u;
    const bool first = data[0] & 1;
    if (write(fds[1], data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    // With the writer closed, a drained pipe reports end of file.
    close(fds[1]);
    std::vector<std::uint8_t> reply(capacity);
    for (int band = 0; band < 4; ++band) {
        std::size_t length = 0;
        if (zv::pagedata::zJbigReceive(fds[0], reply, length, std::chrono::milliseconds(5)) != 0) {
            break;
        }
        if (length > 0) {
            zv::pagedata::jbigBandPayload(std::span(reply).first(length), first && band == 0, 1000);
        }
    }
    close(fds[0]);
    return 0;
}
