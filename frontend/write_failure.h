// The front end's answer to a write that failed, shared by the output buffer and the dumps.
#ifndef ZV_FRONTEND_WRITE_FAILURE_H
#define ZV_FRONTEND_WRITE_FAILURE_H

#include <cerrno>
#include <string_view>

#include "base/log_line.h"

namespace zv {

// Writes the unit's failure line with errno and gives the entry point's result: the system
// error number, or 1 when the failure left none (a caller must never see success).
inline int WriteFailure(std::string_view unit, int line) {
    const int err = errno;
    base::WriteErrorLine(unit, line, err);
    return err != 0 ? err : 1;
}

}  // namespace zv

#endif
