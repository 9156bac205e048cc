#include "pagedata/pdl_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// Writes a whole text to standard error in one call where possible.
void WriteAll(const char *text, size_t length) {
    const int saved = errno;
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text += n;
        length -= static_cast<size_t>(n);
    }
    errno = saved;
}

}  // namespace

void pdlLogError(const char *unit, int line, int err) {
    char text[256];
    // The generator's failure line ends in a yen sign and "n" rather than a newline.
    const int n = std::snprintf(text, sizeof text, "ERROR: src = %s, line = %d, err = %d\xC2\xA5n",
                                unit, line, err);
    if (n > 0) WriteAll(text, static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
}

void pdlLogReason(const char *text) {
    char line[512];
    const int n = std::snprintf(line, sizeof line, "ERROR: %s\n", text);
    if (n > 0) WriteAll(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}
