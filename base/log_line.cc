#include "base/log_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/io.h"

namespace zv::base {

void WriteErrorLine(std::string_view unit, int line, int err) {
    const int saved = errno;  // callers report errno after logging
    char text[512];
    const int n =
        std::snprintf(text, sizeof text, "ERROR: src = %.*s, line = %d, err = %d\xC2\xA5n",
                      static_cast<int>(unit.size()), unit.data(), line, err);
    if (n > 0) {
        const size_t length =
            static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
        WriteAll(STDERR_FILENO, text, length);
    }
    errno = saved;
}

void WriteLogLine(std::string_view text) {
    const int saved = errno;
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    WriteAll(STDERR_FILENO, line);
    errno = saved;
}

}  // namespace zv::base
