#include "platform/hostfilter/raster_input.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/io.h"

namespace zv::hostfilter {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

// libcups refills its own read-ahead buffer of compressed streams with requests of at least
// this size; the other requests it makes are exact (page headers, literal runs).
constexpr size_t kLibcupsRefillSize = 64 * 1024;

}  // namespace

RasterInput::RasterInput(int fd) : fd_(fd), buffer_(kBufferSize) {}

ssize_t RasterInput::read(void *self, unsigned char *data, size_t size) {
    return static_cast<RasterInput *>(self)->take(data, size);
}

bool RasterInput::fill() {
    if (begin_ < end_) return true;
    if (endOfInput_ || readError_) return false;
    const ssize_t got = base::ReadOnce(fd_, buffer_.data(), buffer_.size());
    if (got < 0) {
        readError_ = true;
        return false;
    }
    if (got == 0) {
        endOfInput_ = true;
        return false;
    }
    begin_ = 0;
    end_ = static_cast<size_t>(got);
    return true;
}

ssize_t RasterInput::take(unsigned char *data, size_t size) {
    if (size == 0) return 0;
    size_t n = 0;
    if (begin_ == end_ && size >= kBufferSize && !compressed_ && delivered_ >= sync_.size() &&
        !endOfInput_ && !readError_) {
        // The pixels of an uncompressed page are asked for a band at a time: they go straight
        // into libcups's destination, not through our buffer as well.
        const ssize_t got = base::ReadOnce(fd_, data, size);
        if (got < 0) {
            readError_ = true;
            return -1;
        }
        if (got == 0) {
            endOfInput_ = true;
            return 0;
        }
        n = static_cast<size_t>(got);
        delivered_ += n;
        return static_cast<ssize_t>(n);
    }
    if (!fill()) return readError_ ? -1 : 0;
    n = std::min(size, end_ - begin_);
    // A refill of libcups's read-ahead buffer gets one byte: libcups then never holds bytes
    // past what it has decoded, and a header read that fails after the last page has taken
    // nothing from a stream that really ended.
    if (compressed_ && size >= kLibcupsRefillSize) n = 1;
    std::memcpy(data, buffer_.data() + begin_, n);
    for (size_t i = 0; i < n && delivered_ + i < sync_.size(); ++i)
        sync_[static_cast<size_t>(delivered_) + i] = data[i];
    begin_ += n;
    delivered_ += n;
    if (delivered_ >= sync_.size() && delivered_ - n < sync_.size()) {
        const std::string_view sync(reinterpret_cast<const char *>(sync_.data()), sync_.size());
        compressed_ = sync == "RaS2" || sync == "2SaR";
    }
    return static_cast<ssize_t>(n);
}

HeaderEnd RasterInput::classifyFailedHeader() {
    if (readError_) return HeaderEnd::kReadError;
    if (delivered_ != atHeaderStart_) return HeaderEnd::kDamaged;
    if (fill()) return HeaderEnd::kDamaged;  // bytes follow a header libcups did not read
    return readError_ ? HeaderEnd::kReadError : HeaderEnd::kEndOfStream;
}

}  // namespace zv::hostfilter
