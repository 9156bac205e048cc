// Whole transfers over descriptors: interrupted calls are retried and short transfers continued,
// so no caller writes its own loop.
#ifndef ZV_BASE_IO_H
#define ZV_BASE_IO_H

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string_view>

namespace zv::base {

// One read; retried while a signal interrupts it. The result is read(2)'s.
ssize_t ReadOnce(int fd, void *data, size_t size);

// One write; retried while a signal interrupts it. The result is write(2)'s.
ssize_t WriteOnce(int fd, const void *data, size_t size);

// Writes every byte. False (errno set) when a write fails or writes nothing; a descriptor that
// would block counts as a failure (EAGAIN), so callers never spin.
bool WriteAll(int fd, const void *data, size_t size);
inline bool WriteAll(int fd, std::span<const std::byte> bytes) {
    return WriteAll(fd, bytes.data(), bytes.size());
}
inline bool WriteAll(int fd, std::string_view text) {
    return WriteAll(fd, text.data(), text.size());
}

enum class ReadStatus {
    kComplete,     // every byte asked for arrived
    kEndOfStream,  // the other side closed first; `got` says how many arrived
    kError,        // a read failed (errno set); `got` says how many arrived before
};

struct ReadResult {
    ReadStatus status;
    size_t got;
    bool ok() const { return status == ReadStatus::kComplete; }
};

// Reads exactly size bytes unless the stream ends or a read fails first.
ReadResult ReadExactly(int fd, void *data, size_t size);
inline ReadResult ReadExactly(int fd, std::span<std::byte> bytes) {
    return ReadExactly(fd, bytes.data(), bytes.size());
}

}  // namespace zv::base

#endif
