// Documents of the page-road benchmarks: PostScript rendered once by Ghostscript to a 600 dpi A4
// CUPS raster file, its pages read into memory, and one run of the installed host filter over
// such a file timed by the CPU time of the filter process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/raster_file.h"

namespace zv::bench {

using RasterPage = zv::test::RasterPage;

// Renders `postscript` to a raster file of the CUPS colour space and bits per colour; the file
// stays until the process ends. Empty when the rendering failed.
std::string RenderRaster(const char *postscript, int colorSpace, int bits);

// One run of the installed host filter over the raster file with the PPD and the job's option
// text, output to /dev/null: the CPU time the filter process used in seconds (one core; start-up
// included), or a negative number when it failed.
double RunHostFilter(const std::string &raster, const std::string &ppd, const std::string &options);

// A document rendered and read once per process: its raster file (empty when the rendering
// failed) and its pages.
struct RasterDocument {
    std::string path;
    std::vector<RasterPage> pages;
};
const RasterDocument &RenderedDocument(const char *postscript, int colorSpace, int bits);

// Times the installed host filter over a ten-page document with the PackBits model's sample PPD
// and the job's option text, an iteration a run, by the CPU time of the filter process; reports
// pages per second. Skips outside zv-sandbox, where the driver is not at its installed paths.
void TimeHostFilterRoad(benchmark::State &state, const RasterDocument &document,
                        const std::string &options);

// Inside zv-sandbox the packet module program is taken away (from the sandbox's throw-away layer
// only) so that jobs take the fallback and write the bare stream. False outside the sandbox.
bool InSandboxWithoutProgram();

}  // namespace zv::bench
