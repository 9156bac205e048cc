// Log lines on standard error, each written with one call so lines of several processes sharing
// the descriptor never interleave.
#ifndef ZV_BASE_LOG_LINE_H
#define ZV_BASE_LOG_LINE_H

#include <string_view>

namespace zv::base {

// Writes "ERROR: src = <unit>, line = <line>, err = <err>" followed by the yen sign (C2 A5), the
// letter n and a newline: the failure line of the front end and page data generator. The yen sign
// and "n" are part of the line's known text; the newline ends it, because cupsd reads standard
// error line by line and would join the next message (and lose its prefix) without it.
void WriteErrorLine(std::string_view unit, int line, int err);

// Writes text followed by a newline. errno is kept.
void WriteLogLine(std::string_view text);

}  // namespace zv::base

#endif
