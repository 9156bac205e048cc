// A pipe that already holds the bytes a fuzz input gives, for targets that read pipes.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

// A pipe holding `size` bytes, its write end closed; -1 when it cannot be made.
inline int zFilledPipe(const uint8_t *data, size_t size) {
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    if (size > 0 && write(fds[1], data, size) != static_cast<ssize_t>(size)) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    close(fds[1]);
    return fds[0];
}
