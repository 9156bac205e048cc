#include "pagedata/pdl_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "frontend/error_line.h"

void pdlLogError(const char *unit, int line, int err) {
    zv::writeErrorLine(unit, line, err);
}

void pdlLogReason(const char *text) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, "ERROR: %s\n", text);
    if (n <= 0) return;
    const int saved = errno;
    size_t length = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    const char *p = line;
    while (length > 0) {
        const ssize_t written = ::write(STDERR_FILENO, p, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        p += written;
        length -= static_cast<size_t>(written);
    }
    errno = saved;
}
