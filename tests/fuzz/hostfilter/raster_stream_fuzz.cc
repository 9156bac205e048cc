// A whole raster stream as the host filter reads it: the bytes come through a pipe, libcups reads
// them through the filter's input reader, and every page's header is judged, its bands read and,
// for banded CMYK, turned into interpolation data, until the stream ends, is cut or is refused.
#include <cups/raster.h>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "base/io.h"
#include "base/unique_fd.h"
#include "platform/hostfilter/interp_flags.h"
#include "platform/hostfilter/raster_input.h"
#include "platform/hostfilter/raster_page.h"

namespace {

struct CloseRaster {
    void operator()(cups_raster_t *raster) const { cupsRasterClose(raster); }
};

// Pages of one stream: beyond this, further pages only repeat the work.
constexpr int kStreamPageLimit = 8;

void ReadStream(int fd) {
    zv::hostfilter::RasterInput input(fd);
    std::unique_ptr<cups_raster_t, CloseRaster> raster(
        cupsRasterOpenIO(zv::hostfilter::RasterInput::read, &input, CUPS_RASTER_READ));
    if (!raster) return;
    std::vector<uint8_t> band, flags;
    for (int pageNumber = 0; pageNumber < kStreamPageLimit; ++pageNumber) {
        cups_page_header2_t header;
        input.startHeader();
        if (!cupsRasterReadHeader2(raster.get(), &header)) {
            (void)input.classifyFailedHeader();
            return;
        }
        const zv::hostfilter::RasterPage page = zv::hostfilter::describePage(header, true);
        if (!page.ok) return;
        if (page.bytesPerLine <= 0 || page.bandLines <= 0 || page.planes <= 0) __builtin_trap();
        band.resize(static_cast<size_t>(page.bytesPerLine) * static_cast<size_t>(page.bandLines));
        const int width = page.description[0];
        flags.resize(zv::hostfilter::InterpLineBytes(width) * static_cast<size_t>(page.bandLines));
        const size_t planeBytes = static_cast<size_t>(page.bytesPerLine / page.planes);
        for (int done = 0; done < page.description[1];) {
            const int lines = std::min(page.bandLines, page.description[1] - done);
            const unsigned length =
                static_cast<unsigned>(page.bytesPerLine) * static_cast<unsigned>(lines);
            if (cupsRasterReadPixels(raster.get(), band.data(), length) != length) return;
            if (page.planes == 4)
                zv::hostfilter::BuildInterpFlags(band, width, page.bitsPerPixel, planeBytes, lines,
                                                 flags);
            done += lines;
        }
    }
}

}  // namespace

// libcups sizes its line buffers from a header before the filter can judge it, and the sanitizer
// fills every large block it hands out, so a header announcing gigabyte lines takes seconds here
// where the C library would hand out untouched pages or fail. Allocations beyond any page the
// filter accepts (bands are at most 16 MB) fail as they would when memory runs out.
extern "C" const char *__asan_default_options() {
    return "max_allocation_size_mb=64:allocator_may_return_null=1";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::signal(SIGPIPE, SIG_IGN);  // a write after the reader stopped fails instead
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int ends[2];
    if (::pipe(ends) != 0) std::abort();
    zv::base::UniqueFd reader(ends[0]);
    // The peer writes as a previous filter would and leaves when the reader stops taking bytes.
    std::thread peer([fd = ends[1], data, size] {
        zv::base::UniqueFd writer(fd);
        (void)zv::base::WriteAll(writer.get(), data, size);
    });
    ReadStream(reader.get());
    reader.reset();  // a peer still writing gets EPIPE and stops
    peer.join();
    return 0;
}
