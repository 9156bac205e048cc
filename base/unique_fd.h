// Owner of one file descriptor.
#ifndef ZV_BASE_UNIQUE_FD_H
#define ZV_BASE_UNIQUE_FD_H

#include <utility>

namespace zv::base {

// Closes its descriptor when it goes; -1 means it holds none.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives up ownership without closing.
    int release() { return std::exchange(fd_, -1); }

    // Closes what it holds (keeping errno) and takes fd.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Makes a pipe whose two ends are close-on-exec; false (errno set) when the system refuses.
bool MakePipe(UniqueFd &readEnd, UniqueFd &writeEnd);

}  // namespace zv::base

#endif
