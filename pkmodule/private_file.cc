#include "pkmodule/private_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "pkmodule/pipe_protocol.h"

// Creates a new file exclusively.
int create_private_file(const char *path, mode_t mode) {
    if (path == nullptr) {
        return -1;
    }
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Writes a temporary file beside `path` and renames it into place.
int replace_private_file(const char *path, std::string_view bytes, mode_t mode) {
    if (path == nullptr) {
        return -1;
    }
    std::string temp = std::string(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    const bool written =
        zvpipe::write_pipe(fd, bytes.data(), bytes.size()) == 0 && ::fchmod(fd, mode) == 0;
    const bool closed = ::close(fd) == 0;
    // rename() replaces a link itself rather than its target, and in a sticky /tmp it refuses
    // to replace another user's entry.
    if (!written || !closed || ::rename(temp.c_str(), path) != 0) {
        ::unlink(temp.c_str());
        return -1;
    }
    return 0;
}
