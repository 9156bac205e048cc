/*
 * Turns a raster page header into either a filled page description or a rejection that says why.
 * The checks run in a fixed order and the first one that fails returns, so later steps lean on
 * earlier ones: the band size divides by a line length that the size check has made nonzero.
 * Callers must look at the ok flag before using any other field but the error text.
 */
#include "platform/hostfilter/raster_page.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace zv::hostfilter {
namespace {

// A band is bounded both in lines and in bytes; the byte limit (16 MiB) also keeps band length
// computations well within an int.
constexpr int kMaxBandLines = 256;
constexpr int64_t kMaxBandBytes = 16 << 20;

// Image type codes by bits per pixel: one-plane black raster, and four planes that arrive C, M,
// Y, K (bit 0x80: the last plane is black).
int zImageType(unsigned bitsPerPixel, bool colour) {
    // Stays 0 for any other depth, which describePage takes as unsupported.
    int type = 0;
    switch (bitsPerPixel) {
        case 1: type = colour ? 131 : 6; break;
        case 2: type = colour ? 132 : 7; break;
        case 4: type = colour ? 133 : 8; break;
        default: break;
    }
    return type;
}

// The raw number of an enumerated header field: the stream may hold any value, which must not
// be read as the enumeration itself.
template <typename Enum>
unsigned zRaw(const Enum &field) {
    // The copy below reads as many bytes as an unsigned holds, so the field must have exactly that
    // size.
    static_assert(sizeof(Enum) == sizeof(unsigned));
    unsigned value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// The page's ok flag keeps its default of false; only the reason is filled in.
RasterPage zReject(std::string why) {
    RasterPage page;
    page.error = std::move(why);
    return page;
}

}  // namespace

RasterPage describePage(const cups_page_header2_t &header, bool greyToBlack) {
    const unsigned colorSpace = zRaw(header.cupsColorSpace);
    const unsigned colorOrder = zRaw(header.cupsColorOrder);
    const unsigned orientation = zRaw(header.Orientation);
    const bool colour = colorSpace == CUPS_CSPACE_CMYK;
    const bool grey = colorSpace == CUPS_CSPACE_W || colorSpace == CUPS_CSPACE_SW;
    if (grey && !greyToBlack)
        return zReject("grey raster (W or SW) is printed only with ZVOutputAdjustment=False");
    if (colorSpace != CUPS_CSPACE_K && !colour && !grey)
        return zReject("unsupported colour space " + std::to_string(colorSpace) +
                       " (black, 3, and CMYK, 6, are printed)");
    // Black has one plane, so its order does not matter beyond chunked; CMYK must come plane by
    // plane within each line.
    const unsigned wantedOrder = colour ? CUPS_ORDER_BANDED : CUPS_ORDER_CHUNKED;
    if (colorOrder != wantedOrder)
        return zReject("unsupported colour order " + std::to_string(colorOrder));
    // Grey is taken at 8 bits only; any other grey depth gives 0 and is refused by the next check.
    const int type = grey ? (header.cupsBitsPerColor == 8 ? kGreyImageType : 0)
                          : zImageType(header.cupsBitsPerColor, colour);
    // In banded order the header's bits per pixel count a single plane, so both fields must be
    // equal for CMYK as well as for black.
    if (type == 0 || header.cupsBitsPerPixel != header.cupsBitsPerColor)
        return zReject("unsupported depth: " + std::to_string(header.cupsBitsPerColor) +
                       " bits per colour, " + std::to_string(header.cupsBitsPerPixel) +
                       " bits per pixel");
    // Width and height are stored as int further down, hence the upper bound.
    if (header.cupsWidth == 0 || header.cupsHeight == 0 || header.cupsWidth > INT_MAX ||
        header.cupsHeight > INT_MAX)
        return zReject("page size " + std::to_string(header.cupsWidth) + " x " +
                       std::to_string(header.cupsHeight) + " is out of range");
    const int planes = colour ? 4 : 1;
    // Each plane is padded to whole bytes by itself before the planes are added up: 1001 CMYK
    // pixels of 2 bits take 2002 bits, so 251 bytes a plane and 1004 a line. The 64-bit product
    // cannot overflow at the largest accepted width.
    const int64_t expected =
        planes * ((static_cast<int64_t>(header.cupsWidth) * header.cupsBitsPerPixel + 7) / 8);
    if (header.cupsBytesPerLine != expected)
        return zReject("bytes per line " + std::to_string(header.cupsBytesPerLine) +
                       " do not match width " + std::to_string(header.cupsWidth) + " at " +
                       std::to_string(header.cupsBitsPerPixel) + " bits per pixel (expected " +
                       std::to_string(expected) + ")");
    // Past this check the line length fits an int and at least one line fits the band's byte
    // limit.
    if (expected > kMaxBandBytes)
        return zReject("line of " + std::to_string(expected) + " bytes is too long");
    // The value is unsigned, so one comparison covers the whole range.
    if (orientation > CUPS_ORIENT_270)
        return zReject("orientation " + std::to_string(orientation) + " is out of range");

    RasterPage page;
    page.ok = true;
    page.bytesPerLine = static_cast<int>(expected);
    page.planes = planes;
    page.bitsPerPixel = static_cast<int>(header.cupsBitsPerPixel);
    page.grey = grey;
    // As many whole lines as the byte limit allows, up to the line limit: lines of 1004 bytes get
    // 256, lines of 100000 bytes get 167.
    page.bandLines =
        static_cast<int>(std::clamp<int64_t>(kMaxBandBytes / expected, 1, kMaxBandLines));
    page.description[PDL_PAGE_WIDTH] = static_cast<int>(header.cupsWidth);
    page.description[PDL_PAGE_HEIGHT] = static_cast<int>(header.cupsHeight);
    page.description[PDL_PAGE_IMAGE_TYPE] = type;
    page.description[PDL_PAGE_ROTATION] = static_cast<int>(orientation);
    page.description[PDL_PAGE_RESERVED] = 0;
    return page;
}

}  // namespace zv::hostfilter
