#include "frontend/error_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace zv {

// Formats the failure line into a local buffer and writes it to standard error in one call.
void writeErrorLine(std::string_view unit, int line, int err) {
    const int savedErrno = errno;
    char text[512];
    int n = std::snprintf(text, sizeof text, "ERROR: src = %.*s, line = %d, err = %d\xC2\xA5n",
                          static_cast<int>(unit.size()), unit.data(), line, err);
    if (n > 0) {
        size_t length =
            static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
        const char *p = text;
        while (length > 0) {
            ssize_t written = ::write(STDERR_FILENO, p, length);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) break;
            p += written;
            length -= static_cast<size_t>(written);
        }
    }
    errno = savedErrno;  // callers report errno after logging
}

}  // namespace zv
