// The reference of the host grey-to-black path for the road tests: the page a grey raster must
// become, made here from the raster alone. Each pixel's black amount comes from a map of grey
// values (the complement without calibration, a printer's curve with it), is screened against
// the threshold matrix the colour engine reports, and every three grey lines become two output
// lines (the middle line screened on both; lines past the page's end are white).
#ifndef ZV_TESTS_PLATFORM_HOSTFILTER_GREY_REFERENCE_H
#define ZV_TESTS_PLATFORM_HOSTFILTER_GREY_REFERENCE_H

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/raster_pages.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace zv::test {

// Black amount (0 none, 255 full) for each grey value (0 black, 255 white).
using BlackMap = std::array<uint8_t, 256>;

inline BlackMap ComplementBlack() {
    BlackMap map{};
    for (int grey = 0; grey < 256; ++grey) map[grey] = static_cast<uint8_t>(255 - grey);
    return map;
}

// The square threshold matrix the colour engine screens grey-to-black lines of the image
// object with, read from its matrix report: a 16-byte head, then per plane a 28-byte head whose
// words 4 to 6 are the bytes per cell and the sides, then the cells row by row.
struct Screen {
    int side = 0;
    std::vector<uint8_t> cells;
    bool Dot(uint8_t black, int x, int y) const {
        return black > cells[static_cast<size_t>(y % side) * side + x % side];
    }
};

// The matrix as the page data generator's halftone start gets it: A4, the gradation dither, the
// page's width, for the printer named.
inline Screen ReportedScreen(int width, const char *printer = "Zorvan LBP-M100") {
    constexpr const char *kColourApi = "/usr/lib/Zorvan/CUPS_QLMR/Libs/libzrepcmqlm.so";
    constexpr int kImageObject = 2;  // the object type of attribute class 1
    Screen screen;
    void *api = dlopen(kColourApi, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(api, nullptr) << dlerror();
    if (api == nullptr) return screen;
    using Init = void *(*)(char *, short, short, short, short, int, int, short, char *);
    using Report = int (*)(void *, void *, int, int);
    using End = void (*)(void *);
    auto init = reinterpret_cast<Init>(dlsym(api, "zrhtInitialize"));
    auto report = reinterpret_cast<Report>(dlsym(api, "zrhtGetDither"));
    auto end = reinterpret_cast<End>(dlsym(api, "zrhtTerminate"));
    std::vector<char> name(printer, printer + std::strlen(printer) + 1);
    char folder[] = "/usr/share/zrepcm";
    void *ht =
        init != nullptr ? init(name.data(), 0, 0, 9, 0x20, 0, width, 0x6000, folder) : nullptr;
    EXPECT_NE(ht, nullptr);
    if (ht != nullptr && report != nullptr) {
        const int size = report(ht, nullptr, 0, kImageObject);
        std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
        if (size > 44 && report(ht, bytes.data(), 0, kImageObject) >= 0) {
            uint32_t words[7];
            std::memcpy(words, bytes.data() + 16, sizeof words);
            EXPECT_EQ(words[4], 1u) << "one byte per cell";
            EXPECT_EQ(words[5], words[6]) << "a square matrix";
            screen.side = static_cast<int>(words[5]);
            const size_t count = static_cast<size_t>(screen.side) * screen.side;
            if (screen.side > 0 && 44 + count <= bytes.size())
                screen.cells.assign(bytes.begin() + 44, bytes.begin() + 44 + count);
        }
    }
    if (ht != nullptr && end != nullptr) end(ht);
    dlclose(api);
    return screen;
}

// One grey line screened at halftone line y, as 1-bit black.
inline std::vector<uint8_t> ScreenLine(const uint8_t *grey, int width, const Screen &screen,
                                       const BlackMap &black, int y) {
    std::vector<uint8_t> bits((static_cast<size_t>(width) + 7) / 8, 0);
    for (int x = 0; x < width; ++x) {
        if (screen.Dot(black[grey[x]], x, y)) bits[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return bits;
}

// The page as the grey-to-black path must send it: every three grey lines g0, g1, g2 at
// halftone line y become g0 | g1 at y and g1 | g2 at y + 1 (g1 screened on both lines); lines
// past the page's end are white.
inline std::vector<std::vector<uint8_t>> ReferencePage(const RasterPage &page, const Screen &screen,
                                                       const BlackMap &black) {
    const int width = static_cast<int>(page.header.cupsWidth);
    const int height = static_cast<int>(page.header.cupsHeight);
    const size_t lineBytes = page.header.cupsBytesPerLine;
    std::vector<std::vector<uint8_t>> out;
    for (int g = 0, y = 0; g < height; g += 3, y += 2) {
        const auto line = [&](int i, int at) {
            if (g + i >= height) return std::vector<uint8_t>((static_cast<size_t>(width) + 7) / 8);
            return ScreenLine(page.lines.data() + (g + i) * lineBytes, width, screen, black, at);
        };
        std::vector<uint8_t> a = line(0, y), b = line(1, y);
        std::vector<uint8_t> c = line(1, y + 1), d = line(2, y + 1);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] |= b[i];
            c[i] |= d[i];
        }
        out.push_back(std::move(a));
        out.push_back(std::move(c));
    }
    return out;
}

// How a decoded 1-bit page compares with the reference lines: bytes that differ, and bytes of
// ink the reference holds. Reference lines shorter than the page's are white beyond their end.
struct GreyComparison {
    size_t differ = 0, inked = 0;
};
inline GreyComparison CompareWithReference(const zvstream::DecodedPage &page,
                                           const std::vector<std::vector<uint8_t>> &expected) {
    GreyComparison result;
    EXPECT_GE(expected.size(), static_cast<size_t>(page.lines[0]));
    for (int y = 0; y < page.lines[0] && static_cast<size_t>(y) < expected.size(); ++y) {
        const uint8_t *line = page.plane[0].data() + static_cast<size_t>(y) * page.lineBytes;
        const std::vector<uint8_t> &want = expected[static_cast<size_t>(y)];
        EXPECT_LE(want.size(), page.lineBytes);
        for (size_t i = 0; i < page.lineBytes; ++i) {
            const uint8_t w = i < want.size() ? want[i] : 0;
            result.differ += line[i] != w;
            result.inked += w != 0;
        }
    }
    return result;
}

}  // namespace zv::test

#endif
