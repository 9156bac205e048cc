// The PPD of the queue a CUPS job prints to, as cupsd names it to the job's filters.
#ifndef ZV_DEVINFO_JOB_PPD_H
#define ZV_DEVINFO_JOB_PPD_H

#include <optional>
#include <string>

namespace zv::devinfo {

// The file in "PPD" when "PRINTER" names `queue`: inside a job of that queue it is the queue's
// own PPD, which the server would otherwise hand out again as a fresh copy. Nothing when either
// is unset or empty, the queue is another, or the process runs with raised privileges (a PPD
// names libraries to load, so such a process must not take it from its caller's environment).
// The file belongs to the server: callers read it and never remove it.
std::optional<std::string> JobPpdPath(const char *queue);

}  // namespace zv::devinfo

#endif
