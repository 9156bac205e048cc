// Registration correction's band path: the kernels against plain references, the raster hook's
// bands as they land in the transfer buffers, and whole pages through both hooks decoded back
// from the band images by a reader of their layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagedata/DIGREG/digreg_kernels.h"
#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/printer_context.h"
#include "tests/pagedata/digreg_band_state.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace zv::digreg;

// ---- Kernels ---------------------------------------------------------------------------------

TEST(DigregKernels, MaskRulesPatternsAndWordShortcuts) {
    struct Case {
        const char *name;
        Bytes row;
        int depth, topx, tomd;
        Bytes mask;
    } cases[] = {
        {"pixels 0-3, rule all, 2 bits", {0xF0, 0, 0, 1}, 2, 4, 0, {0x40}},
        {"pixels 0-3, rule all, 4 bits", {0xF0, 0, 0, 1}, 4, 4, 0, {0x10}},
        {"rule any", {0x10, 0, 0, 1}, 2, 4, 1, {0x40 | 0x02}},
        {"few: an empty word stays clear", {0, 0, 0, 0}, 2, 4, 2, {0x00}},
        {"few: a full word is set", {0xFF, 0xFF, 0xFF, 0xFF}, 2, 4, 2, {0xFF}},
        // Groups: F, 0, 0, 0, 0, 0, 7, 1 -> empty and one-pixel groups are "few".
        {"few: mixed word",
         {0xF0, 0x00, 0x00, 0x71},
         2,
         4,
         2,
         {0x80 | 0x10 | 0x20 | 0x04 | 0x08 | 0x02}},
        {"many", {0xF3, 0x10, 0, 0}, 2, 4, 3, {0x40 | 0x80}},
        {"byte groups, rule all", {0xFF, 0, 0, 0, 0, 0, 0, 0xFF}, 4, 8, 0, {0x10 | 0x08}},
        {"byte groups, few",
         {0x0F, 0x1F, 0, 0, 0, 0, 0, 0xFF},
         2,
         8,
         2,
         {0x40 | 0x10 | 0x20 | 0x04 | 0x08 | 0x01}},
        {"byte groups, many", {0x0F, 0x07, 0, 0, 0, 0, 0, 0}, 2, 8, 3, {0x40}},
        // A part-word judged byte by byte from the last four bytes: no word shortcut, so four
        // empty bytes under "few" set their four groups.
        {"part word",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0},
         2,
         8,
         2,
         {0xFF, 0xF0}},
        {"one bit: all ones", Bytes(16 + 12, 0), 1, 16, 0, {0xFF, 0xFC}},
        {"one bit, remainder 4", Bytes(4, 0), 1, 16, 0, {0xC0}},
        {"no rule for the pairing", {0xFF, 0xFF, 0xFF, 0xFF}, 1, 4, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(8, 0xEE);
        const int written = ReduceMaskRow(c.row, c.depth, c.topx, c.tomd, out);
        ASSERT_EQ(written, static_cast<int>(c.mask.size()));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + written), c.mask);
    }
    Bytes small(1);
    EXPECT_EQ(ReduceMaskRow(Bytes(8, 0), 2, 4, 0, small), -1);  // two bytes, room for one
}

TEST(DigregKernels, ParityLanesAgainstCountedBits) {
    const Bytes zero(40, 0);
    EXPECT_EQ(MaskParity(zero, 1), 0x80);
    EXPECT_EQ(MaskParity(zero, 2), 0xC0);
    EXPECT_EQ(MaskParity(zero, 4), 0xF0);
    // Random areas of every length around the word size against a lane count.
    uint32_t seed = 7;
    for (size_t length : {1u, 7u, 8u, 9u, 17u, 256u}) {
        Bytes mask(length);
        for (uint8_t &b : mask) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        for (int depth : {1, 2, 4}) {
            uint8_t expected = 0;
            const int lanes = depth == 1 ? 1 : depth == 2 ? 2 : 4;
            for (int lane = 0; lane < lanes; ++lane) {
                int count = 0;
                for (uint8_t b : mask) {
                    for (int bit = 0; bit < 8; ++bit) {
                        if ((b >> bit & 1) && (depth == 1 || (7 - bit) % lanes == lane)) ++count;
                    }
                }
                if (count % 2 == 0) expected |= static_cast<uint8_t>(0x80 >> lane);
            }
            EXPECT_EQ(MaskParity(mask, depth), expected) << length << " depth " << depth;
        }
    }
}

TEST(DigregKernels, SplitTakesOneFlagBitPerMapAndPadsThePartGroup) {
    // Pixels: K, Y, M, C, all, none, K+C, none | K, Y (a part group of two bytes... of 10 pixels)
    const Bytes line = {0x84, 0x21, 0xF0, 0x90, 0x84};
    const uint8_t bits[4] = {8, 4, 2, 1};
    Bytes k(2), y(2), m(2), c(2);
    std::span<uint8_t> maps[4] = {k, y, m, c};
    SplitFlagLine(line, bits, maps);
    EXPECT_EQ(k, (Bytes{0x80 | 0x08 | 0x02, 0x80}));
    EXPECT_EQ(y, (Bytes{0x40 | 0x08, 0x40}));
    EXPECT_EQ(m, (Bytes{0x20 | 0x08, 0x00}));
    EXPECT_EQ(c, (Bytes{0x10 | 0x08 | 0x02, 0x00}));
    // Reversed plane order: the single map of a mono page takes flag bit 1.
    const uint8_t reversed[4] = {1, 0, 0, 0};
    Bytes only(2);
    std::span<uint8_t> one[4] = {only, {}, {}, {}};
    SplitFlagLine(line, reversed, one);
    EXPECT_EQ(only, c);
    const Bytes full(8, 0xFF), none(8, 0);
    SplitFlagLine(full, bits, maps);
    EXPECT_EQ(k, (Bytes{0xFF, 0xFF}));
    SplitFlagLine(none, bits, maps);
    EXPECT_EQ(c, (Bytes{0, 0}));
}

// Lines of flags with long blank stretches, single flags at the edges of the words a stretch is
// passed by and a part group at the end, against the rule: map bit of pixel x set where the
// pixel's nibble holds the map's flag bit.
TEST(DigregKernels, SplitOfBlankStretchesFollowsThePixelRule) {
    const uint8_t bits[4] = {8, 4, 2, 1};
    for (const size_t length : {size_t(4), size_t(8), size_t(9), size_t(15), size_t(64), size_t(67),
                                size_t(1241), size_t(2481)}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            SCOPED_TRACE(::testing::Message() << length << " bytes, pattern " << pattern);
            Bytes line(length, 0);
            uint32_t seed = static_cast<uint32_t>(length * 3 + pattern);
            for (size_t i = 0; i < length; ++i) {
                seed = seed * 1103515245u + 12345u;
                if (pattern == 1 && i / 50 % 3 == 2) line[i] = static_cast<uint8_t>(seed >> 16);
                if (pattern == 2 && (i % 8 == 0 || i % 8 == 7 || i + 1 == length))
                    line[i] = static_cast<uint8_t>(seed >> 16 | 0x11);
            }
            const size_t mapBytes = (length + 3) / 4;
            Bytes k(mapBytes, 0xEE), y(mapBytes, 0xEE), m(mapBytes, 0xEE), c(mapBytes, 0xEE);
            std::span<uint8_t> maps[4] = {k, y, m, c};
            SplitFlagLine(line, bits, maps);
            const Bytes *got[4] = {&k, &y, &m, &c};
            for (int plane = 0; plane < 4; ++plane) {
                Bytes want(mapBytes, 0);
                for (size_t x = 0; x < 2 * length; ++x) {
                    const unsigned nibble = x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 15u;
                    if (nibble & bits[plane]) want[x / 8] |= static_cast<uint8_t>(0x80 >> x % 8);
                }
                EXPECT_EQ(*got[plane], want) << "map " << plane;
            }
        }
    }
}

TEST(DigregKernels, BlocksMoveDownByTheirShiftAndNeverPastTheBuffer) {
    // Three lines of 10 bytes in blocks of 4: two whole blocks and a part-block of 2.
    Bytes source(30);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
    const Bytes shifts = {0, 2, 1};
    Bytes out(6 * 10, 0);
    ASSERT_TRUE(ShiftBlocks(shifts, source.data(), out.data(), 3, 4, 10, 6));
    for (int line = 0; line < 3; ++line) {
        for (int byte = 0; byte < 10; ++byte) {
            const int row = line + shifts[byte / 4];
            EXPECT_EQ(out[row * 10 + byte], source[line * 10 + byte]) << line << "," << byte;
        }
    }
    Bytes tight(4 * 10, 0);
    EXPECT_FALSE(ShiftBlocks(shifts, source.data(), tight.data(), 3, 4, 10, 4));
    EXPECT_EQ(tight, Bytes(40, 0));
    EXPECT_FALSE(ShiftBlocks(Bytes{0, 0}, source.data(), out.data(), 3, 4, 10, 6));  // no part
}

// ---- Hooks -----------------------------------------------------------------------------------

// A job of registration correction set up by hand: geometry, options and shifts as the job and
// page hooks leave them.
struct BandJob {
    PrinterContext context;
    DigregInfo *s;
    std::vector<HTI> entries;  // drained band images

    BandJob(int imageType, int width, int lines, bool colour)
        : s(zv::test::MakeBandState(context, imageType, width, lines, colour)) {}
    ~BandJob() {
        for (HTI &entry : entries) std::free(entry.buffer);
        pdl_endjob_for_digreg(&context);
    }
    int Colours() const { return s->colorMode == 0 ? 1 : 4; }
    int PlaneBytes() const { return (s->imageWidth * s->depth + 7) / 8; }

    int Raster(const Bytes &data, int lines) {
        return pdl_rasterdata_for_digreg(&context, data.data(), PlaneBytes(), lines);
    }
    // Takes the interpolation data and drains the band images as the generator does.
    int Interp(const Bytes &data, int lines) {
        const int rc =
            pdl_interpdata_for_digreg(&context, data.data(), (s->imageWidth + 1) / 2, lines);
        HTIBandSet *set = context.digregPage;
        if (rc == 0 && set->ready) {
            for (int i = 0; i < set->entryCount; ++i) {
                entries.push_back(set->entries[i]);
                set->entries[i] = HTI{};
            }
            set->entryCount = 0;
            set->ready = 0;
        }
        return rc;
    }
};

// Raster lines of a page: plane bytes differ by line, plane and position.
Bytes RasterPage(const BandJob &job, int lines, int planes) {
    Bytes page(static_cast<size_t>(lines) * planes * job.PlaneBytes());
    uint32_t seed = 99;
    for (uint8_t &b : page) b = static_cast<uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
    return page;
}

TEST(DigregRasterBands, LinesLandInTheTransferBufferMovedAndShifted) {
    struct Case {
        const char *name;
        int imageType;
        bool colour;
        int pageLines, callLines;
        int bindEdge, gutter, dropped;
        int topInsert, topDrop;
        int expectBand;           // lines of the first band
        int firstInput;           // input line found at the band's first written row
        int blankRows;            // rows on top of the band left blank
        int moveLeft, clearTail;  // bytes
    } cases[] = {
        {"a page shorter than a band", 4, true, 40, 40, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0},
        {"calls longer than a band raise it", 4, true, 300, 100, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0},
        {"top binding inserts blank rows", 4, true, 200, 60, 1, 50, 0, 50, 0, 111, 0, 50, 0, 0},
        {"bottom binding drops the top", 4, true, 200, 60, 3, 50, 0, 0, 50, 70, 50, 0, 0, 0},
        {"right binding moves left", 4, true, 100, 100, 4, 128, 2, 0, 0, 100, 0, 0, 32, 32},
        {"left binding clears the tail", 5, true, 100, 100, 2, 64, 0, 0, 0, 100, 0, 0, 0, 32},
        {"mono reads one plane", 7, false, 30, 30, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BandJob job(c.imageType, 1000, c.pageLines, c.colour);
        DigregInfo *s = job.s;
        s->bindEdge = c.bindEdge;
        s->pageGutter = c.gutter;
        s->droppedBlocks = c.dropped;
        s->gutterShift = c.bindEdge == 2 ? c.gutter : 0;
        s->topInsertLines = c.topInsert;
        s->topDropLines = c.topDrop;
        s->bottomLimit = c.topDrop > 0 ? c.pageLines - c.topDrop : 0;
        const int planes = c.colour ? 4 : 1;
        const Bytes page = RasterPage(job, c.pageLines, planes);
        const int planeBytes = job.PlaneBytes();
        // Calls until the first band is handed over; the transfer buffers then hold it.
        int sent = 0;
        while (s->image.finishedLines == 0 && sent < c.pageLines) {
            const int n = std::min(c.callLines, c.pageLines - sent);
            Bytes call(page.begin() + static_cast<size_t>(sent) * planes * planeBytes,
                       page.begin() + static_cast<size_t>(sent + n) * planes * planeBytes);
            ASSERT_EQ(job.Raster(call, n), 0);
            sent += n;
        }
        ASSERT_EQ(s->image.finishedLines, c.expectBand);
        if (c.callLines > 70) {
            EXPECT_EQ(s->bdmx, c.callLines);
        }
        const int stride = s->image.lineBytes;
        for (int colour = 0; colour < planes; ++colour) {
            const uint8_t *transfer = s->imageTransfer[colour].data;
            ASSERT_NE(transfer, nullptr);
            // Every block of a band lands AJLN rows lower; nothing above that.
            for (int row = 0; row < s->ajln + c.blankRows; ++row) {
                const uint8_t *at = transfer + static_cast<size_t>(row) * stride;
                EXPECT_TRUE(std::all_of(at, at + stride, [](uint8_t b) { return b == 0; })) << row;
            }
            for (int row = c.blankRows; row < c.expectBand; ++row) {
                const int input = c.firstInput + row - c.blankRows;
                const uint8_t *from =
                    page.data() + (static_cast<size_t>(input) * planes + colour) * planeBytes;
                const uint8_t *at = transfer + static_cast<size_t>(row + s->ajln) * stride;
                const int usable = planeBytes;
                for (int j = 0; j < stride; ++j) {
                    const int source = j + c.moveLeft;
                    uint8_t expected = source < usable ? from[source] : 0;
                    if (j >= usable - c.clearTail && j < usable) expected = 0;
                    if (j >= usable) expected = 0;
                    ASSERT_EQ(at[j], expected) << "row " << row << " byte " << j;
                }
            }
        }
    }
}

// Independent reader of the band images: the combined lines of a colour one after another, the
// image taken back to its page line by moving each block up by its shift, the masks checked
// against flags shifted and reduced here, then widened across their neighbours within a band.
struct PageCheck {
    int width, lines, depth, topx, tomd, colours;
    const Bytes &raster;  // lines x colours x planeBytes
    const Bytes &flags;   // lines x flagBytes
    bool reversed;
};

int RefGroup(int count, int size, int tomd) {
    switch (tomd) {
        case 0: return count == size;
        case 1: return count > 0;
        case 2: return count < (size == 4 ? 3 : 5);
        default: return count > (size == 4 ? 1 : 3);
    }
}

void CheckPage(BandJob &job, const PageCheck &p) {
    DigregInfo *s = job.s;
    const HTIBandSet *set = job.context.digregPage;
    const int w = set->combinedLineBytes;
    const int planeBytes = (p.width * p.depth + 7) / 8;
    const int flagBytes = (p.width + 1) / 2;
    int extra = 0;
    s->image.lineBytes = GetAppointedBoundaryWidthByteFromPaperPixelWidth(p.width, p.depth, 32);
    ASSERT_EQ(GetCombinedLineWidthBytes(s, &extra), w);
    const int maskStart = (s->bkpx * p.depth + 7) / 8;
    const int maskBytes = 64 / p.topx * 128 / 8;
    const int attrBytes = GetAppointedBoundaryWidthByteFromPaperPixelWidth(p.width, 1, 32);
    ASSERT_FALSE(job.entries.empty());
    EXPECT_EQ(static_cast<int>(job.entries.back().planes[0].lines), s->exln);

    for (int colour = 0; colour < p.colours; ++colour) {
        // The colour's rows of every band, and where each band starts.
        std::vector<const uint8_t *> rows;
        std::vector<int> bandOf;
        for (size_t e = 0; e < job.entries.size(); ++e) {
            const HTIPlane &plane = job.entries[e].planes[colour];
            ASSERT_EQ(plane.bytes, plane.lines * static_cast<uint32_t>(w));
            for (uint32_t i = 0; i < plane.lines; ++i) {
                rows.push_back(plane.data + static_cast<size_t>(i) * w);
                bandOf.push_back(static_cast<int>(e));
            }
        }
        const int total = static_cast<int>(rows.size());
        const uint8_t *shift = s->drvGaps[colour];  // plane order 0 or mono
        const int blockBytes = 64 * p.depth / 8;
        // Image: every byte of the page comes back from its shifted row.
        for (int y = 0; y < p.lines; ++y) {
            const uint8_t *from =
                p.raster.data() + (static_cast<size_t>(y) * p.colours + colour) * planeBytes;
            for (int x = 0; x < planeBytes; ++x) {
                const int block = std::min(x / blockBytes, s->blockCount - 1);
                const int row = y + shift[block];
                ASSERT_LT(row, total);
                ASSERT_EQ(rows[row][extra + x], from[x]) << "colour " << colour << " y " << y;
            }
        }
        // Flags: the colour's map shifted like the image, block by block of 64 pixels.
        const int bit = p.reversed ? 1 << colour : 8 >> colour;
        std::vector<Bytes> shifted(total, Bytes(attrBytes, 0));
        for (int y = 0; y < p.lines; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const uint8_t byte = p.flags[static_cast<size_t>(y) * flagBytes + x / 2];
                const int nibble = x % 2 == 0 ? byte >> 4 : byte & 15;
                const int row = y + shift[std::min(x / 64, s->blockCount - 1)];
                if ((nibble & bit) && row < total) shifted[row][x / 8] |= 0x80 >> (x % 8);
            }
        }
        std::vector<Bytes> masks(total, Bytes(maskBytes, 0));
        for (int r = 0; r < total; ++r) {
            const Bytes &a = shifted[r];
            for (int m = 0; m < attrBytes / 4; ++m) {
                const uint8_t *word = a.data() + 4 * m;
                uint32_t all = 0, any = 0;
                for (int i = 0; i < 4; ++i) {
                    all += word[i] == 0xFF;
                    any |= word[i];
                }
                if (all == 4 || any == 0) {
                    masks[r][m] = any == 0 ? 0 : 0xFF;
                    continue;
                }
                static const uint8_t k2[8] = {0x40, 0x80, 0x10, 0x20, 0x04, 0x08, 0x01, 0x02};
                static const uint8_t k4[8] = {0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04, 0x08};
                for (int g = 0; g < 8; ++g) {
                    const int nibble = g % 2 == 0 ? word[g / 2] >> 4 : word[g / 2] & 15;
                    if (RefGroup(std::popcount(static_cast<unsigned>(nibble)), 4, p.tomd)) {
                        masks[r][m] |= (p.depth == 2 ? k2 : k4)[g];
                    }
                }
            }
        }
        for (int r = 0; r < total; ++r) {
            SCOPED_TRACE(::testing::Message() << "colour " << colour << " row " << r);
            Bytes widened = masks[r];
            for (int near : {r - 1, r + 1}) {
                // The line after a band's last is not seen; the line before is.
                if (near < 0 || near >= total || (near > r && bandOf[near] != bandOf[r])) continue;
                for (int m = 0; m < maskBytes; ++m) widened[m] |= masks[near][m];
            }
            ASSERT_EQ(Bytes(rows[r] + maskStart, rows[r] + maskStart + maskBytes), widened);
            uint8_t lanes = 0;
            for (uint8_t b : masks[r]) lanes ^= b;
            const unsigned folded = (lanes ^ lanes >> 4) & 15u;
            const uint8_t parity =
                p.depth == 2 ? static_cast<uint8_t>((std::popcount(lanes & 0xAAu) % 2 ? 0 : 0x80) |
                                                    (std::popcount(lanes & 0x55u) % 2 ? 0 : 0x40))
                             : static_cast<uint8_t>((~folded & 15u) << 4);
            ASSERT_EQ(rows[r][maskStart + maskBytes], parity);
            ASSERT_TRUE(
                std::all_of(rows[r], rows[r] + maskStart, [](uint8_t b) { return b == 0; }));
        }
    }
}

// Flags in stretches: long runs clear or full, and mixed pixels between them.
Bytes FlagPage(int width, int lines) {
    const int bytes = (width + 1) / 2;
    Bytes flags(static_cast<size_t>(lines) * bytes, 0);
    uint32_t seed = 5;
    for (int y = 0; y < lines; ++y) {
        for (int x = 0; x < bytes; ++x) {
            const int zone = (x / 24 + y / 9) % 4;
            seed = seed * 1103515245 + 12345;
            uint8_t value = zone == 0 ? 0 : zone == 1 ? 0xFF : static_cast<uint8_t>(seed >> 16);
            if (zone == 3) value &= 0x93;
            flags[static_cast<size_t>(y) * bytes + x] = value;
        }
    }
    return flags;
}

TEST(DigregPages, BandImagesGiveBackEveryPlaneAndTheirMasks) {
    struct Case {
        const char *name;
        int imageType;
        bool colour;
        int lines, callLines, tomd;
    } cases[] = {
        {"2 bits, bands of 70", 4, true, 300, 35, 1},
        {"4 bits, one short band", 5, true, 40, 40, 0},
        {"2 bits, calls above the band height", 4, true, 250, 90, 2},
        {"4 bits, rule many", 5, true, 150, 50, 3},
        {"mono, reversed plane order", 135, false, 120, 60, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 1000;
        BandJob job(c.imageType, width, c.lines, c.colour);
        job.s->tomd = c.tomd;
        // Shifts that differ by block and colour, around AJLN.
        for (int colour = 0; colour < 4; ++colour) {
            for (int j = 0; j < 128; ++j) job.s->drvGaps[colour][j] = (j * 7 + colour * 5) % 40 + 5;
        }
        const int planes = c.colour ? 4 : 1;
        const Bytes raster = RasterPage(job, c.lines, planes);
        const Bytes flags = FlagPage(width, c.lines);
        const int planeBytes = job.PlaneBytes();
        const int flagBytes = (width + 1) / 2;
        for (int sent = 0; sent < c.lines;) {
            const int n = std::min(c.callLines, c.lines - sent);
            const Bytes r(raster.begin() + static_cast<size_t>(sent) * planes * planeBytes,
                          raster.begin() + static_cast<size_t>(sent + n) * planes * planeBytes);
            const Bytes f(flags.begin() + static_cast<size_t>(sent) * flagBytes,
                          flags.begin() + static_cast<size_t>(sent + n) * flagBytes);
            ASSERT_EQ(job.Raster(r, n), 0);
            ASSERT_EQ(job.Interp(f, n), 0);
            sent += n;
        }
        EXPECT_NE(job.s->attribute.pageDone, 0);
        CheckPage(job, {width, c.lines, job.s->depth, 4, c.tomd, planes, raster, flags,
                        (c.imageType & 0x80) != 0});
    }
}

TEST(DigregPages, ClearFlagsGiveClearMasksWithEveryParityLaneSet) {
    BandJob job(4, 640, 60, true);
    const Bytes raster = RasterPage(job, 60, 4);
    ASSERT_EQ(job.Raster(raster, 60), 0);
    ASSERT_EQ(job.Interp(Bytes(60 * 320, 0), 60), 0);
    ASSERT_EQ(job.entries.size(), 2u);  // the band and the extension
    const HTIBandSet *set = job.context.digregPage;
    const int maskStart = 8, maskBytes = 256;
    for (const HTI &entry : job.entries) {
        for (int colour = 0; colour < 4; ++colour) {
            for (uint32_t i = 0; i < entry.planes[colour].lines; ++i) {
                const uint8_t *row =
                    entry.planes[colour].data + static_cast<size_t>(i) * set->combinedLineBytes;
                ASSERT_TRUE(std::all_of(row + maskStart, row + maskStart + maskBytes,
                                        [](uint8_t b) { return b == 0; }));
                ASSERT_EQ(row[maskStart + maskBytes], 0xC0);
            }
        }
    }
}

TEST(DigregPages, RefusedCallsFailWithoutWritingPastTheirBuffers) {
    // Flags of a band whose raster never came.
    {
        BandJob job(4, 640, 60, true);
        ASSERT_EQ(job.Raster(RasterPage(job, 30, 4), 30), 0);
        job.s->image.lineBytes = 160;
        EXPECT_NE(job.Interp(Bytes(60 * 320, 0), 60), 0);
    }
    // A second band of raster before the first met its flags.
    {
        BandJob job(4, 640, 400, true);
        const Bytes lines = RasterPage(job, 70, 4);
        ASSERT_EQ(job.Raster(lines, 70), 0);
        EXPECT_NE(job.Raster(lines, 70), 0);
    }
    // A trailing blank wider than the line.
    {
        BandJob job(4, 640, 60, true);
        job.s->bindEdge = 2;
        job.s->pageGutter = job.s->gutterShift = 641;
        EXPECT_NE(job.Raster(RasterPage(job, 10, 4), 10), 0);
    }
    // A shift deeper than the band's rows can hold is sized for, not written past: a short
    // page with the deepest shifts still comes back whole.
    {
        BandJob job(4, 640, 10, true);
        for (int c = 0; c < 4; ++c) std::fill_n(job.s->drvGaps[c], 128, uint8_t{40});
        const Bytes raster = RasterPage(job, 10, 4);
        ASSERT_EQ(job.Raster(raster, 10), 0);
        ASSERT_EQ(job.Interp(FlagPage(640, 10), 10), 0);
        const Bytes flags = FlagPage(640, 10);
        CheckPage(job, {640, 10, 2, 4, 1, 4, raster, flags, false});
    }
}

TEST(DigregPages, ASixtyFifthUndrainedBandFailsTheCall) {
    BandJob job(4, 256, 100000, true);
    job.s->bdmx = 4;
    const Bytes raster = RasterPage(job, 4, 4);
    const Bytes flags(4 * 128, 0);
    HTIBandSet *set = job.context.digregPage;
    for (int band = 0; band < 64; ++band) {
        ASSERT_EQ(job.Raster(raster, 4), 0);
        ASSERT_EQ(pdl_interpdata_for_digreg(&job.context, flags.data(), 128, 4), 0) << band;
    }
    EXPECT_EQ(set->entryCount, 64);
    ASSERT_EQ(job.Raster(raster, 4), 0);
    EXPECT_NE(pdl_interpdata_for_digreg(&job.context, flags.data(), 128, 4), 0);
    EXPECT_EQ(set->entryCount, 64);
}

}  // namespace
