// Shared set-up of the host filter tests: a copy of the sample PPD that loads the recording test
// page-data library, and Ghostscript rendering of a small PostScript job.
#ifndef ZV_TESTS_PLATFORM_HOSTFILTER_HOSTFILTER_FIXTURE_H
#define ZV_TESTS_PLATFORM_HOSTFILTER_HOSTFILTER_FIXTURE_H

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

// Entry-point lines of a test-library trace.
inline std::vector<std::string> traceCalls(const std::string &trace) {
    std::vector<std::string> calls;
    for (const std::string &line : splitLines(trace))
        if (line.starts_with("Pdl_")) calls.push_back(line);
    return calls;
}

}  // namespace zv::test

#endif
