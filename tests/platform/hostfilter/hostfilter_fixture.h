// Shared set-up of the host filter tests: a copy of the sample PPD that loads the recording test
// page-data library, and Ghostscript rendering of a small PostScript job.
#ifndef ZV_TESTS_PLATFORM_HOSTFILTER_HOSTFILTER_FIXTURE_H
#define ZV_TESTS_PLATFORM_HOSTFILTER_HOSTFILTER_FIXTURE_H

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace zv::test {

inline const std::string kSamplePpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
inline const std::string kHostFilter = "/usr/lib/cups/filter/zvrastertozv";

// The sample PPD with the page-data library keys pointing at the test library.
inline std::string writeTestPpd(const TempDir &dir) {
    std::string ppd;
    for (const std::string &line : splitLines(readFile(kSamplePpd))) {
        if (line.starts_with("*ZVDriverRootPath:")) {
            ppd += "*ZVDriverRootPath: \"" ZV_TEST_PDL_DIR "/\"\n";
        } else if (line.starts_with("*ZV_PdlWrapper_PdlPath:")) {
            ppd += "*ZV_PdlWrapper_PdlPath: \"libzvtestpdl\"\n";
        } else {
            ppd += line + "\n";
        }
    }
    std::string path = dir.file("test.ppd");
    writeFile(path, ppd, 0644);
    return path;
}

// Two A4 pages of PostScript: text on the first, text and a filled square on the second.
inline std::string writeTwoPagePostScript(const TempDir &dir) {
    std::string path = dir.file("job.ps");
    writeFile(path,
              "%!PS\n/Helvetica findfont 72 scalefont setfont\n"
              "100 400 moveto (Page 1) show showpage\n"
              "100 400 moveto (Page 2) show 50 50 200 200 rectfill showpage\n");
    return path;
}

// Renders PostScript or PDF to 600 dpi, 1-bit black CUPS raster with Ghostscript.
inline RunResult renderCupsRaster(const std::string &source, const std::string &raster) {
    return runProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=cups",
                       "-dcupsColorSpace=3", "-dcupsBitsPerColor=1", "-r600", "-sPAPERSIZE=a4",
                       "-sOutputFile=" + raster, source});
}

// The page header of black 1-bit raster at 600 dpi.
inline cups_page_header2_t blackRasterHeader(unsigned width, unsigned height,
                                             unsigned bytesPerLine) {
    cups_page_header2_t header;
    std::memset(&header, 0, sizeof header);
    header.cupsWidth = width;
    header.cupsHeight = height;
    header.cupsBitsPerColor = header.cupsBitsPerPixel = 1;
    header.cupsColorSpace = CUPS_CSPACE_K;
    header.cupsBytesPerLine = bytesPerLine;
    header.HWResolution[0] = header.HWResolution[1] = 600;
    return header;
}

// A black 1-bit raster stream of `pages` pages of 200 x 16 written by libcups.
inline std::string writeRasterStream(const TempDir &dir, bool compressed, int pages) {
    const std::string path = dir.file(compressed ? "stream-2.ras" : "stream-3.ras");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    cups_raster_t *writer =
        cupsRasterOpen(fd, compressed ? CUPS_RASTER_WRITE_COMPRESSED : CUPS_RASTER_WRITE);
    cups_page_header2_t header = blackRasterHeader(200, 16, 25);
    header.NumCopies = 1;
    for (int page = 0; page < pages; ++page) {
        cupsRasterWriteHeader2(writer, &header);
        for (unsigned line = 0; line < header.cupsHeight; ++line) {
            unsigned char pixels[25];
            for (unsigned i = 0; i < sizeof pixels; ++i)
                pixels[i] = static_cast<unsigned char>(line * 7 + i * (page + 3));
            cupsRasterWritePixels(writer, pixels, sizeof pixels);
        }
    }
    cupsRasterClose(writer);
    close(fd);
    return readFile(path);
}

// The stream with the page header field at `offset` of page 1 set to 0.
inline std::string withZeroField(std::string stream, size_t offset) {
    const unsigned zero = 0;
    std::memcpy(stream.data() + 4 + offset, &zero, sizeof zero);
    return stream;
}

// The eight damaged streams (from a whole two-page stream and its first page alone) and how
// many pages of each are whole.
struct DamagedStream {
    const char *what;
    std::string stream;
    int wholePages;
};
inline std::vector<DamagedStream> damagedStreams(const std::string &one, const std::string &two,
                                                 uint32_t seed) {
    std::string noise(3000, '\0');
    std::mt19937 random(seed);
    for (char &c : noise) c = static_cast<char>(random());
    return {
        {"header cut at 600 bytes", two.substr(0, 4 + 600), 0},
        {"sync word alone", two.substr(0, 4), 0},
        {"sync word then random bytes", two.substr(0, 4) + noise, 0},
        {"width 0", withZeroField(two, offsetof(cups_page_header2_t, cupsWidth)), 0},
        {"height 0", withZeroField(two, offsetof(cups_page_header2_t, cupsHeight)), 0},
        {"bytes per line 0", withZeroField(two, offsetof(cups_page_header2_t, cupsBytesPerLine)),
         0},
        {"bits per pixel 0", withZeroField(two, offsetof(cups_page_header2_t, cupsBitsPerPixel)),
         0},
        {"cut inside page 2's header", two.substr(0, one.size() + 100), 1},
    };
}

// Entry-point lines of a test-library trace.
inline std::vector<std::string> traceCalls(const std::string &trace) {
    std::vector<std::string> calls;
    for (const std::string &line : splitLines(trace))
        if (line.starts_with("Pdl_")) calls.push_back(line);
    return calls;
}

}  // namespace zv::test

#endif
