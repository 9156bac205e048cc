// The standard-output job plug-in: print data goes to the filter's standard output, from where the
// CUPS backend sends it to the printer.
#include <unistd.h>

#include <cerrno>

#include "base/io.h"

#include "comm/common/comm_context.h"

extern "C" {
ZV_EXPORT int32_t jobStart(CommContext *context);
ZV_EXPORT int32_t jobWrite(CommContext *context, const void *data, int32_t *length);
ZV_EXPORT int32_t jobEnd(CommContext *context);
}

// Nothing to prepare: standard output is already open.
extern "C" int32_t jobStart(CommContext *) {
    return 0;
}

// One write to standard output; the count written (or -1) goes back through length, and the
// caller writes the rest of a short write (the packet list does, through the whole-write helper).
// Only an interrupted write is repeated here: it took nothing, so it is no failure of the job.
extern "C" int32_t jobWrite(CommContext *context, const void *data, int32_t *length) {
    if (context == nullptr || data == nullptr || length == nullptr) return -1;
    if (*length < 0) {
        // A negative count would become a huge unsigned one and read past the caller's data.
        *length = -1;
        return EINVAL;
    }
    const ssize_t written = zv::base::WriteOnce(STDOUT_FILENO, data, static_cast<size_t>(*length));
    if (written < 0) {
        const int error = errno;
        *length = -1;
        return error != 0 ? error : -1;
    }
    *length = static_cast<int32_t>(written);
    return 0;
}

// Nothing to finish.
extern "C" int32_t jobEnd(CommContext *) {
    return 0;
}
