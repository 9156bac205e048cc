#include "base/io.h"

#include <unistd.h>

#include <cerrno>

namespace zv::base {

ssize_t ReadOnce(int fd, void *data, size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t WriteOnce(int fd, const void *data, size_t size) {
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool WriteAll(int fd, const void *data, size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    while (size > 0) {
        const ssize_t n = WriteOnce(fd, p, size);
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;  // a write that takes nothing would loop for ever
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

ReadResult ReadExactly(int fd, void *data, size_t size) {
    auto *p = static_cast<unsigned char *>(data);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ReadOnce(fd, p + got, size - got);
        if (n < 0) return {ReadStatus::kError, got};
        if (n == 0) return {ReadStatus::kEndOfStream, got};
        got += static_cast<size_t>(n);
    }
    return {ReadStatus::kComplete, got};
}

}  // namespace zv::base
