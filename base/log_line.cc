/*
 * Assembles each line in a string before passing it to WriteAll, whose result is ignored, and
 * restores the caller's errno afterwards.
 */
#include "base/log_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/io.h"

namespace zv::base {

void WriteErrorLine(std::string_view unit, int line, int err) {
    const int saved = errno;  // callers report errno after logging
    char numbers[64];
    // At most 40 bytes with the terminator: 17 of fixed text and two ints of up to 11 characters
    // each.
    const int n = std::snprintf(numbers, sizeof numbers, ", line = %d, err = %d", line, err);
    std::string text;
    text.reserve(unit.size() + 96);
    text.append("ERROR: src = ").append(unit);
    if (n > 0) text.append(numbers, static_cast<size_t>(n));
    text.append("\xC2\xA5n\n");
    WriteAll(STDERR_FILENO, text);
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
