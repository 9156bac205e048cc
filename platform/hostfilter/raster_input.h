// The raster stream as the host filter hands it to libcups. libcups answers a cut or refused
// page header the same way as the end of the stream; this reader keeps count of what it gave
// libcups, so that the filter can tell a job that ended from one that was cut or damaged.
#ifndef ZV_PLATFORM_HOSTFILTER_RASTER_INPUT_H
#define ZV_PLATFORM_HOSTFILTER_RASTER_INPUT_H

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::hostfilter {

// How a failed page-header read ended.
enum class HeaderEnd {
    kEndOfStream,  // no byte of a further page: the job is complete
    kDamaged,      // the header was cut short, refused by libcups, or bytes follow it
    kReadError,    // reading the input failed
};

class RasterInput {
public:
    explicit RasterInput(int fd);

    // The read callback of cupsRasterOpenIO; `self` is a RasterInput.
    static ssize_t read(void *self, unsigned char *data, size_t size);

    // Called right before each page-header read.
    void startHeader() { atHeaderStart_ = delivered_; }

    // Called after a page-header read failed.
    HeaderEnd classifyFailedHeader();

private:
    ssize_t take(unsigned char *data, size_t size);
    bool fill();

    int fd_;
    std::vector<unsigned char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool endOfInput_ = false;
    bool readError_ = false;
    uint64_t delivered_ = 0;
    uint64_t atHeaderStart_ = 0;
    std::array<unsigned char, 4> sync_{};
    bool compressed_ = false;
};

}  // namespace zv::hostfilter

#endif
