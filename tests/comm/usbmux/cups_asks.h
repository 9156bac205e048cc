// Counts the process's calls of cupsGetJobs: the test program defines the function, so the
// plug-in code linked into it calls this one, which passes each call on to libcups.
#ifndef ZV_TESTS_COMM_USBMUX_CUPS_ASKS_H
#define ZV_TESTS_COMM_USBMUX_CUPS_ASKS_H

#include <atomic>

namespace zv::test {

extern std::atomic<int> g_cupsJobAsks;

}  // namespace zv::test

#endif
