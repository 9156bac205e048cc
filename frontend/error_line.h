// Transitional: the page data generator still reaches the failure line by this name.
#ifndef ZV_FRONTEND_ERROR_LINE_H
#define ZV_FRONTEND_ERROR_LINE_H

#include <string_view>

#include "base/log_line.h"

namespace zv {

inline void writeErrorLine(std::string_view unit, int line, int err) {
    base::WriteErrorLine(unit, line, err);
}

}  // namespace zv

#endif
