// Whole-page moves before encoding: the binding-gutter shift of a page and the 180-degree turn of
// the back sides of two-sided jobs bound at the side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zv::pagedata {

// Shift amounts of one page, all 0 at each raster start.
struct PageShift {
    int srcLeftSkipBits = 0;    // left part of each source line that is dropped
    int dstLeftOffsetBits = 0;  // blank space inserted at the left of each destination line
    int srcTopSkipLines = 0;    // lines dropped at the top of the source
    int dstTopOffsetLines = 0;  // blank lines inserted at the top of the destination
    bool rotate = false;        // turn the page by 180 degrees
};

// What the gutter computation reads of the model, the job form and the page.
struct GutterInput {
    bool deviceFlag = false;  // the model's device flag: gutter handling on
    int resolution = 0;       // job resolution, dots per inch
    int bindEdge = 0;         // 0 left, 1 right, 2 top, 3 bottom
    int bindEdgeShiftMm = 0;  // gutter in millimetres
    bool duplex = false;
    int pageCounter = 0;     // pages started so far, this one included (even: back side)
    int rasterWidth = 0;     // page width in pixels (rounded up for alignment)
    int depth = 1;           // bits per pixel
    int pageWidth = 0;       // the page description's own width in pixels
    int processingMode = 0;  // 129: host grey-to-black path with 400 lines per inch
};

// Computes the page's shift amounts at raster start.
PageShift computeGutter(const GutterInput &in);

// Moves a page of `lines` source lines of `srcLineBytes` into `dst` (lines of `dstLineBytes`,
// at least srcLineBytes: wider lines carry alignment padding at their right end), shifting or,
// with `rotate`, turning it by 180 degrees; `depth` keeps each pixel's bits together when a
// byte is mirrored. `dst` is cleared first. Amounts larger than the page leave blank lines or
// bytes; negative amounts count as 0. False when the sizes do not fit.
bool movePage(std::span<const std::uint8_t> src, std::size_t srcLineBytes, std::size_t lines,
              std::span<std::uint8_t> dst, std::size_t dstLineBytes, const PageShift &shift,
              int depth);

}  // namespace zv::pagedata
