#include "platform/hostfilter/raster_page.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace zv::hostfilter {
namespace {

constexpr int kMaxBandLines = 256;
constexpr int64_t kMaxBandBytes = 16 << 20;

// Image type codes of one-plane black raster by bits per pixel.
int zImageType(unsigned bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1: return 6;
        case 2: return 7;
        case 4: return 8;
        default: return 0;
    }
}

// The raw number of an enumerated header field: the stream may hold any value, which must not
// be read as the enumeration itself.
template <typename Enum>
unsigned zRaw(const Enum &field) {
    static_assert(sizeof(Enum) == sizeof(unsigned));
    unsigned value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

RasterPage zReject(std::string why) {
    RasterPage page;
    page.error = std::move(why);
    return page;
}

}  // namespace

RasterPage describePage(const cups_page_header2_t &header) {
    const unsigned colorSpace = zRaw(header.cupsColorSpace);
    const unsigned colorOrder = zRaw(header.cupsColorOrder);
    const unsigned orientation = zRaw(header.Orientation);
    if (colorSpace != CUPS_CSPACE_K)
        return zReject("unsupported colour space " + std::to_string(colorSpace) +
                       " (only black, 3, is printed)");
    if (colorOrder != CUPS_ORDER_CHUNKED)
        return zReject("unsupported colour order " + std::to_string(colorOrder));
    const int type = zImageType(header.cupsBitsPerColor);
    if (type == 0 || header.cupsBitsPerPixel != header.cupsBitsPerColor)
        return zReject("unsupported depth: " + std::to_string(header.cupsBitsPerColor) +
                       " bits per colour, " + std::to_string(header.cupsBitsPerPixel) +
                       " bits per pixel");
    if (header.cupsWidth == 0 || header.cupsHeight == 0 || header.cupsWidth > INT_MAX ||
        header.cupsHeight > INT_MAX)
        return zReject("page size " + std::to_string(header.cupsWidth) + " x " +
                       std::to_string(header.cupsHeight) + " is out of range");
    const int64_t expected =
        (static_cast<int64_t>(header.cupsWidth) * header.cupsBitsPerPixel + 7) / 8;
    if (header.cupsBytesPerLine != expected)
        return zReject("bytes per line " + std::to_string(header.cupsBytesPerLine) +
                       " do not match width " + std::to_string(header.cupsWidth) + " at " +
                       std::to_string(header.cupsBitsPerPixel) + " bits per pixel (expected " +
                       std::to_string(expected) + ")");
    if (expected > kMaxBandBytes)
        return zReject("line of " + std::to_string(expected) + " bytes is too long");
    if (orientation > CUPS_ORIENT_270)
        return zReject("orientation " + std::to_string(orientation) + " is out of range");

    RasterPage page;
    page.ok = true;
    page.bytesPerLine = static_cast<int>(expected);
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
