// The failure line that the front end, its toolbox and the page data generator write to
// standard error.
#ifndef ZV_FRONTEND_ERROR_LINE_H
#define ZV_FRONTEND_ERROR_LINE_H

#include <string_view>

namespace zv {

// Writes "ERROR: src = <unit>, line = <line>, err = <err>" followed by the yen sign (C2 A5) and
// the letter n instead of a newline, as one write so that lines of a process never interleave.
void writeErrorLine(std::string_view unit, int line, int err);

}  // namespace zv

#endif
