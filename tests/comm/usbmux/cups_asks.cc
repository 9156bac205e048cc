/*
 * Counts each cupsGetJobs call in a shared atomic, then forwards it to libcups and returns that
 * result.
 */
#include "tests/comm/usbmux/cups_asks.h"

#include <cups/cups.h>
#include <dlfcn.h>

namespace zv::test {

std::atomic<int> g_cupsJobAsks{0};

}  // namespace zv::test

extern "C" int cupsGetJobs(cups_job_t **jobs, const char *name, int myjobs, int whichjobs) {
    using GetJobs = int (*)(cups_job_t **, const char *, int, int);
    // RTLD_NEXT skips this definition, which would otherwise call itself; the static keeps the
    // lookup to one.
    static const auto real = reinterpret_cast<GetJobs>(::dlsym(RTLD_NEXT, "cupsGetJobs"));
    ++zv::test::g_cupsJobAsks;
    return real(jobs, name, myjobs, whichjobs);
}
