/*
 * Decides from the job's environment strings alone, without opening the PPD file.
 */
#include "devinfo/job_ppd.h"

#include <cstdlib>
#include <cstring>

namespace zv::devinfo {

std::optional<std::string> JobPpdPath(const char *queue) {
    const char *printer = secure_getenv("PRINTER");
    const char *ppd = secure_getenv("PPD");
    // Null tests must run first, since strcmp needs two valid strings.
    if (queue == nullptr || printer == nullptr || ppd == nullptr || *ppd == '\0' ||
        std::strcmp(printer, queue) != 0)
        return std::nullopt;
    return std::string(ppd);
}

}  // namespace zv::devinfo
