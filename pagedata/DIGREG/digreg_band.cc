// The band path of registration correction: raster lines and their interpolation flags are
// collected into bands, every block is moved down by its colour's driver shift, and each band
// becomes a band image of combined lines (mask area, parity, image) with widened masks.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "pagedata/DIGREG/digreg_kernels.h"
#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/printer_context.h"

namespace {

constexpr const char *kSrcRaster = "DIGREG/libzorvan_digreg_for_pdl_rasterdata";
constexpr const char *kSrcInterp = "DIGREG/libzorvan_digreg_for_pdl_interp";

using zv::digreg::MaskBytesFor;
using zv::digreg::MaskParity;
using zv::digreg::Or3;
using zv::digreg::ReduceMaskRow;
using zv::digreg::ShiftBlocks;
using zv::digreg::SplitFlagLine;

size_t At(int row, int stride) {
    return static_cast<size_t>(row) * static_cast<size_t>(stride);
}

// Rows of `stride` bytes the buffer can hold; buffers keep their bytes across pages of other
// widths, so their own width and lines are not used as the row layout.
int RowsOf(const BandDataBuffer &buffer, int stride) {
    if (buffer.data == nullptr || stride <= 0) return 0;
    const std::optional<size_t> bytes = DigregBytes(buffer.lines, buffer.width);
    return bytes ? static_cast<int>(std::min<size_t>(*bytes / static_cast<size_t>(stride), INT_MAX))
                 : 0;
}

using GetFn = int (*)(BandDataBuffer *, int, int);

// Releases everything a page's bands hold, both sides.
void FreeBands(DigregInfo *s) {
    FreeDigregInfoMemory(s);
    FreeAllColorImageBufferMemory(s->image.finished);
    FreeAllColorImageBufferMemory(s->image.filling);
    FreeAllColorAttributeBitMapMemory(s->attribute.finished);
    FreeAllColorAttributeBitMapMemory(s->attribute.filling);
    s->image.finishedLines = s->image.fillingLines = 0;
    s->attribute.finishedLines = s->attribute.fillingLines = 0;
}

// Collects the lines of one call into the filling band of every colour; build(colour, line, row)
// writes one full row of side.lineBytes bytes. A band is handed over at most once a call.
template <class Build>
int CollectLines(DigregInfo *s, DigregBandSide &side, int lines, const char *source, GetFn get,
                 Build build) {
    if (lines > s->bdmx) s->bdmx = lines;
    const int stride = side.lineBytes;
    const long long insert =
        s->topInsertLines > 0 && side.topInsertDone == 0 ? std::max(s->topInsertLines, 0) : 0;
    // Blank rows on top belong to the page's first band, which grows by them.
    const long long height = static_cast<long long>(s->bdmx) + insert;
    const long long reach = static_cast<long long>(side.currentOutputLine) + insert + lines;
    const bool lastBand =
        reach >= s->pageLines - 1 || (s->bottomLimit > 0 && reach >= s->bottomLimit - 1);
    // A first band grown by blank rows may only reach its height in the next call.
    const long long capacity = std::max(height + (lastBand ? lines : 0),
                                        static_cast<long long>(side.fillingLines) + insert + lines);
    if (capacity > INT_MAX / 2) return digregFail(source, __LINE__, -1);
    const int colours = GetColorMaxCount(s);
    for (int c = 0; c < colours; ++c) {
        if (get(&side.filling[c], stride, static_cast<int>(capacity)) != 0 ||
            get(&side.finished[c], stride, static_cast<int>(capacity)) != 0) {
            return digregFail(source, __LINE__, c);
        }
    }
    bool handedOver = false;
    auto handOver = [&]() -> bool {
        if (handedOver || side.finishedLines > 0) return false;
        for (int c = 0; c < colours; ++c) {
            std::memcpy(side.finished[c].data, side.filling[c].data, At(side.fillingLines, stride));
            std::memset(side.filling[c].data, 0, At(static_cast<int>(capacity), stride));
        }
        side.finishedLines = side.fillingLines;
        side.fillingLines = 0;
        handedOver = true;
        return true;
    };
    for (int i = 0; i < lines; ++i) {
        long long k = static_cast<long long>(side.inputLines) - s->topDropLines;
        ++side.inputLines;
        if (k < 0 || side.pageDone != 0) continue;
        if (s->topInsertLines > 0) {
            if (side.topInsertDone == 0) {
                for (int c = 0; c < colours; ++c) {
                    std::memset(side.filling[c].data + At(side.fillingLines, stride), 0,
                                At(static_cast<int>(insert), stride));
                }
                side.fillingLines += static_cast<int>(insert);
                side.currentOutputLine += static_cast<int>(insert);
                k += insert;
                side.topInsertDone = 1;
            } else {
                k = static_cast<long long>(side.currentOutputLine) + 1;
            }
        }
        if (k > s->pageLines - 1) {  // inserted lines already fill the page
            side.pageDone = 1;
            continue;
        }
        if (k == s->pageLines - 1) side.pageDone = 1;
        side.currentOutputLine = static_cast<int>(k);
        if (side.fillingLines >= capacity) return digregFail(source, __LINE__, side.fillingLines);
        for (int c = 0; c < colours; ++c) {
            if (build(c, i, side.filling[c].data + At(side.fillingLines, stride)) != 0) {
                return digregFail(source, __LINE__, c);
            }
        }
        ++side.fillingLines;
        if ((s->bottomLimit > 0 && side.currentOutputLine == s->bottomLimit - 1) ||
            side.currentOutputLine == s->pageLines - 1) {
            side.pageDone = 1;
        }
        const bool due = side.pageDone != 0 || (!lastBand && side.fillingLines >= height);
        if (due && !handOver()) return digregFail(source, __LINE__, side.fillingLines);
    }
    if (side.pageDone != 0 && side.fillingLines > 0 && !handOver()) {
        return digregFail(source, __LINE__, side.fillingLines);
    }
    return 0;
}

// The shift of every block of a line of lineWidth bytes, the part-block at the end included;
// blocks beyond the profile take its last shift. Empty when the line has more blocks than the
// table holds.
std::span<const uint8_t> ShiftTable(const DigregInfo *s, int colour, int lineWidth, int blockBytes,
                                    uint8_t *table) {
    const long long k = lineWidth / blockBytes + 1LL;
    const uint8_t *shifts = s->drvGaps[GetColorOffset(s, colour)];
    if (shifts == nullptr || k > s->sgmx + 1LL || s->blockCount < 1 || s->blockCount > s->sgmx) {
        return {};
    }
    for (long long j = 0; j < k; ++j) table[j] = shifts[std::min<long long>(j, s->blockCount - 1)];
    return {table, static_cast<size_t>(k)};
}

// The deepest driver shift of the page over every colour: the rows a band pushes below itself.
int DeepestShift(const DigregInfo *s) {
    int deepest = 0;
    for (int c = 0; c < GetColorMaxCount(s); ++c) {
        const uint8_t *shifts = s->drvGaps[GetColorOffset(s, c)];
        if (shifts == nullptr) continue;
        for (int j = 0; j < std::min(s->blockCount, s->sgmx); ++j) {
            deepest = std::max<int>(deepest, shifts[j]);
        }
    }
    return deepest;
}

// Rows of a band's transfer buffer: the band and, below it, the room its deepest shift needs
// (never less than the band, which the carried rows of the next band rely on).
long long TransferRows(const DigregInfo *s, int finishedLines) {
    const long long n = std::max(finishedLines, s->carriedLines);
    return n + std::max<long long>(n, DeepestShift(s));
}

// Moves the finished band of every colour into its transfer buffer below the rows carried from
// the band before.
int TransferSide(DigregInfo *s, DigregBandSide &side, BandDataBuffer *transfer,
                 BandDataBuffer *protruded, int blockBytes, GetFn getTransfer, GetFn getProtruded,
                 const char *source) {
    const int stride = side.lineBytes;
    const long long rows = TransferRows(s, side.finishedLines);
    if (rows > INT_MAX / 2) return digregFail(source, __LINE__, -1);
    uint8_t table[256 + 1];
    for (int c = 0; c < GetColorMaxCount(s); ++c) {
        if (s->sgmx > 256) return digregFail(source, __LINE__, s->sgmx);
        const std::span<const uint8_t> shifts = ShiftTable(s, c, stride, blockBytes, table);
        if (shifts.empty()) return digregFail(source, __LINE__, stride);
        FreeBandDataBuffer(&transfer[c]);
        const bool carried = protruded[c].data != nullptr;
        if (getTransfer(&transfer[c], stride, static_cast<int>(rows)) != 0 ||
            (RowsOf(protruded[c], stride) < rows &&
             getProtruded(&protruded[c], stride, static_cast<int>(rows)) != 0)) {
            return digregFail(source, __LINE__, c);
        }
        if (carried) {
            const int count =
                std::min({s->carriedLines, RowsOf(protruded[c], stride), static_cast<int>(rows)});
            std::memcpy(transfer[c].data, protruded[c].data, At(count, stride));
        }
        if (!ShiftBlocks(shifts, side.finished[c].data, transfer[c].data, side.finishedLines,
                         blockBytes, stride, static_cast<int>(rows))) {
            return digregFail(source, __LINE__, c);
        }
    }
    return 0;
}

// Where the parts of a combined line lie.
struct CombinedLayout {
    int width;      // the whole line
    int maskStart;  // first mask byte
    int maskBytes;  // mask area
    int extra;      // first image byte
};

bool Layout(const DigregInfo *s, CombinedLayout &out) {
    int extra = 0;
    out.width = GetCombinedLineWidthBytes(s, &extra);
    out.extra = extra;
    out.maskStart = (s->bkpx * s->depth + 7) / 8;
    out.maskBytes =
        s->topx > 0 ? static_cast<int>(static_cast<long long>(s->sfwd / s->topx) * s->sgmx / 8) : 0;
    const long long parity = static_cast<long long>(out.maskStart) + out.maskBytes;
    // The image must follow the parity byte, and a row's masks must fit their area.
    return s->bkpx >= 0 && parity + 1 <= out.extra && out.width == out.extra + s->image.lineBytes &&
           MaskBytesFor(s->attribute.lineBytes, s->depth, s->topx) <= out.maskBytes;
}

// One combined line from an attribute row and an image row (a missing image row is blank).
int BuildCombinedLine(const DigregInfo *s, const CombinedLayout &layout, const uint8_t *attribute,
                      const uint8_t *image, uint8_t *line) {
    std::memset(line, 0, static_cast<size_t>(layout.width));
    const std::span<uint8_t> mask(line + layout.maskStart, static_cast<size_t>(layout.maskBytes));
    if (ReduceMaskRow({attribute, static_cast<size_t>(s->attribute.lineBytes)}, s->depth, s->topx,
                      s->tomd, mask) < 0) {
        return 1;
    }
    line[layout.maskStart + layout.maskBytes] = MaskParity(mask, s->depth);
    if (image != nullptr) {
        std::memcpy(line + layout.extra, image, static_cast<size_t>(s->image.lineBytes));
    }
    return 0;
}

// Widens the masks of n combined lines of a colour into its result buffer: each mask byte takes
// the line before and the line after; the line before the first is the last of the band before,
// the line after the last is blank. The parity byte keeps the value of the line's own mask.
void Widen(DigregInfo *s, int c, const CombinedLayout &layout, int n) {
    const int w = layout.width;
    const uint8_t *lines = s->combined[c].data;
    uint8_t *result = s->growthResult[c].data;
    uint8_t *blank = s->growthWork[c].data;  // a blank line to OR with past the band's end
    std::memset(blank, 0, static_cast<size_t>(w));
    std::memcpy(result, lines, At(n, w));
    const auto offset = static_cast<size_t>(layout.maskStart);
    const auto maskBytes = static_cast<size_t>(layout.maskBytes);
    for (int i = 0; i < n; ++i) {
        const uint8_t *before = i == 0 ? s->growthPrevious[c].data : lines + At(i - 1, w);
        const uint8_t *after = i + 1 < n ? lines + At(i + 1, w) : blank;
        Or3({before + offset, maskBytes}, {lines + At(i, w) + offset, maskBytes},
            {after + offset, maskBytes}, {result + At(i, w) + offset, maskBytes});
    }
    std::memcpy(s->growthPrevious[c].data, lines + At(n - 1, w), static_cast<size_t>(w));
}

// Stores the widened bands of every colour as the next band image; a full set or a buffer that
// cannot be had fails rather than losing the band.
int StoreEntry(DigregInfo *s, HTIBandSet *set, const CombinedLayout &layout, int n) {
    if (set->entryCount < 0 || set->entryCount >= DIGREG_MAX_ENTRIES) {
        return digregFail(kSrcInterp, __LINE__, set->entryCount);
    }
    set->combinedLineBytes = layout.width;
    set->depth = s->depth;
    set->droppedBlocks = s->droppedBlocks;
    set->blockWidth = s->sfwd;
    const int colours = GetColorMaxCount(s);
    const size_t plane = At(n, layout.width);
    const std::optional<size_t> total = DigregBytes(static_cast<long long>(plane), colours);
    if (!total || *total > UINT32_MAX || plane > UINT32_MAX) {
        return digregFail(kSrcInterp, __LINE__, n);
    }
    auto *buffer = static_cast<uint8_t *>(std::malloc(std::max<size_t>(*total, 1)));
    if (buffer == nullptr) return digregFail(kSrcInterp, __LINE__, n);
    HTI &entry = set->entries[set->entryCount];
    entry = HTI{};
    entry.buffer = buffer;
    entry.totalBytes = static_cast<uint32_t>(*total);
    for (int c = 0; c < colours; ++c) {
        std::memcpy(buffer + c * plane, s->growthResult[GetColorOffset(s, c)].data, plane);
        entry.planes[c] =
            HTIPlane{static_cast<uint32_t>(n), static_cast<uint32_t>(plane), buffer + c * plane};
    }
    ++set->entryCount;
    set->ready = 1;
    return 0;
}

// Builds, widens and stores the band of n lines held in the transfer buffers (or, for the
// extension, the protruded ones).
int EmitBand(DigregInfo *s, const CombinedLayout &layout, int n, bool extension) {
    const int colours = GetColorMaxCount(s);
    const int sized = std::max(n, s->exln);
    std::vector<uint8_t> clearFlags;
    try {
        clearFlags.assign(static_cast<size_t>(s->attribute.lineBytes), 0);
    } catch (const std::bad_alloc &) {
        return digregFail(kSrcInterp, __LINE__, -1);
    }
    for (int c = 0; c < colours; ++c) {
        const BandDataBuffer &attributes =
            extension ? s->attributeProtruded[c] : s->attributeTransfer[c];
        const BandDataBuffer &images = extension ? s->imageProtruded[c] : s->imageTransfer[c];
        const int attributeRows = RowsOf(attributes, s->attribute.lineBytes);
        const int imageRows = RowsOf(images, s->image.lineBytes);
        if (!extension && (attributeRows < n || imageRows < n)) {
            return digregFail(kSrcInterp, __LINE__, c);
        }
        if (GetOneColorCombineBandDataMemory(&s->combined[c], layout.width, sized) != 0) {
            return digregFail(kSrcInterp, __LINE__, c);
        }
        for (int i = 0; i < n; ++i) {
            const uint8_t *a =
                i < attributeRows ? attributes.data + At(i, s->attribute.lineBytes) : nullptr;
            const uint8_t *m = i < imageRows ? images.data + At(i, s->image.lineBytes) : nullptr;
            // Lines with no carried flags still get their masks judged, from clear flags.
            if (a == nullptr) a = clearFlags.data();
            if (BuildCombinedLine(s, layout, a, m, s->combined[c].data + At(i, layout.width)) !=
                0) {
                return digregFail(kSrcInterp, __LINE__, i);
            }
        }
        if (s->growthLines[c] < sized) {
            if (GetGrowthInterpolateFlagMemory(s, c, layout.width, sized) != 0) {
                return digregFail(kSrcInterp, __LINE__, c);
            }
            s->growthLines[c] = sized;
        }
        Widen(s, c, layout, n);
    }
    return StoreEntry(s, s->bandSet, layout, n);
}

// Carries the rows below the band's end into the protruded buffers and drops the transfers.
void CarryProtruded(DigregInfo *s, int lines) {
    for (int c = 0; c < GetColorMaxCount(s); ++c) {
        struct Side {
            BandDataBuffer *transfer, *protruded;
            int stride;
        } sides[2] = {
            {&s->imageTransfer[c], &s->imageProtruded[c], s->image.lineBytes},
            {&s->attributeTransfer[c], &s->attributeProtruded[c], s->attribute.lineBytes}};
        for (Side &side : sides) {
            const int held = RowsOf(*side.protruded, side.stride);
            std::memset(side.protruded->data, 0, At(held, side.stride));
            const int below = std::min(RowsOf(*side.transfer, side.stride) - lines, held);
            if (below > 0) {
                std::memcpy(side.protruded->data, side.transfer->data + At(lines, side.stride),
                            At(below, side.stride));
            }
            FreeBandDataBuffer(side.transfer);
        }
    }
}

}  // namespace

int pdl_rasterdata_for_digreg(PrinterContext *context, const unsigned char *data, int lineBytes,
                              int lines) {
    if (context == nullptr || data == nullptr || context->digregInfo == nullptr) {
        return digregFail(kSrcRaster, __LINE__, -1);
    }
    DigregInfo *s = context->digregInfo;
    DigregBandSide &side = s->image;
    if (side.pageDone != 0) return 0;
    int bits = 0;
    if (lineBytes <= 0 || lines < 0 ||
        CheckInputImageTypeAndGetPlaneBit(s->imageType, &bits) != 0) {
        return digregFail(kSrcRaster, __LINE__, lineBytes);
    }
    // The band before must have met its interpolation data before the next one is collected.
    if (side.finishedLines > 0) return digregFail(kSrcRaster, __LINE__, side.finishedLines);
    if (side.lineBytes == 0) {
        // A page left unfinished must not hand its carried rows or masks to this one.
        FreeBands(s);
        s->carriedLines = 0;
        side.lineBytes = GetAppointedBoundaryWidthByteFromPaperPixelWidth(s->imageWidth, s->depth,
                                                                          s->boundaryBits);
    }
    const long long inBytes = (static_cast<long long>(s->imageWidth) * bits + 7) / 8;
    const long long usable = std::min<long long>(inBytes, lineBytes);
    const bool right = s->pageGutter > 0 && s->bindEdge == 4;
    const long long dropped = static_cast<long long>(s->droppedBlocks) * s->sfwd;
    const long long left = right ? (dropped * bits + 7) / 8 : 0;
    long long trailing = 0;
    if (s->pageGutter > 0) trailing = s->bindEdge == 2 ? s->gutterShift : right ? dropped : 0;
    const long long clear = (std::max(trailing, 0LL) * bits + 7) / 8;
    if (side.lineBytes <= 0 || inBytes > side.lineBytes || clear > usable || left < 0) {
        FreeBands(s);
        return digregFail(kSrcRaster, __LINE__, side.lineBytes);
    }
    const int colours = GetColorMaxCount(s);
    const size_t step = static_cast<size_t>(lineBytes) * static_cast<size_t>(colours);
    auto build = [&](int c, int i, uint8_t *row) {
        const uint8_t *plane = data + static_cast<size_t>(i) * step + At(c, lineBytes);
        std::memset(row, 0, static_cast<size_t>(side.lineBytes));
        const long long moved = std::clamp(usable - left, 0LL, inBytes);
        std::memcpy(row, plane + left, static_cast<size_t>(moved));
        std::memset(row + (usable - clear), 0, static_cast<size_t>(clear));
        return 0;
    };
    if (CollectLines(s, side, lines, kSrcRaster, GetOneColorImageBufferMemory, build) != 0) {
        FreeBands(s);
        return 1;
    }
    if (side.finishedLines > 0 &&
        TransferSide(s, side, s->imageTransfer, s->imageProtruded, (s->depth * s->sfwd + 7) / 8,
                     GetOneColorImageTransferMemory, GetProtrudedImageMemory, kSrcRaster) != 0) {
        FreeBands(s);
        return 1;
    }
    return 0;
}

int pdl_interpdata_for_digreg(PrinterContext *context, const unsigned char *data, int lineBytes,
                              int lines) {
    if (context == nullptr || data == nullptr || context->digregInfo == nullptr ||
        context->digregInfo->bandSet == nullptr) {
        return digregFail(kSrcInterp, __LINE__, -1);
    }
    DigregInfo *s = context->digregInfo;
    DigregBandSide &side = s->attribute;
    int bits = 0;
    if (CheckInputImageTypeAndGetPlaneBit(s->imageType, &bits) != 0) {
        return digregFail(kSrcInterp, __LINE__, s->imageType);
    }
    if (side.pageDone != 0) return 0;
    if (lineBytes <= 0 || lines < 0 || s->image.lineBytes <= 0) {
        FreeBands(s);
        return digregFail(kSrcInterp, __LINE__, lineBytes);
    }
    if (side.lineBytes == 0) {
        side.lineBytes =
            GetAppointedBoundaryWidthByteFromPaperPixelWidth(s->imageWidth, 1, s->boundaryBits);
    }
    CombinedLayout layout{};
    if (side.lineBytes <= 0 || !Layout(s, layout)) {
        FreeBands(s);
        return digregFail(kSrcInterp, __LINE__, side.lineBytes);
    }
    long long skip = 0;
    long long take = lineBytes;
    if (s->bindMode == kBindRight) {
        const long long dropped = static_cast<long long>(s->droppedBlocks) * s->sfwd;
        skip = 4 * ((dropped + 7) / 8);
        take = lineBytes - (dropped + 1) / 2;
    }
    take = std::clamp(std::min({take, 4LL * side.lineBytes, lineBytes - skip}), 0LL,
                      static_cast<long long>(lineBytes));
    const int colours = GetColorMaxCount(s);
    uint8_t flagBits[4] = {};
    for (int c = 0; c < colours; ++c) {
        flagBits[c] = static_cast<uint8_t>(s->planeOrder == 128 ? 1 << c : 8 >> c);
    }
    // One pass over a flag line fills the rows of every colour: the first colour's call does it
    // for all, as the rows of one input line lie at the same row of every colour's band.
    auto build = [&](int c, int i, uint8_t *) {
        if (c != 0) return 0;
        std::span<uint8_t> maps[4] = {};
        for (int colour = 0; colour < colours; ++colour) {
            uint8_t *row = side.filling[colour].data + At(side.fillingLines, side.lineBytes);
            std::memset(row, 0, static_cast<size_t>(side.lineBytes));
            maps[colour] = {row, static_cast<size_t>(side.lineBytes)};
        }
        if (take > 0) {
            SplitFlagLine({data + At(i, lineBytes) + skip, static_cast<size_t>(take)}, flagBits,
                          maps);
        }
        return 0;
    };
    if (CollectLines(s, side, lines, kSrcInterp, GetOneColorAttributeBitMapMemory, build) != 0) {
        FreeBands(s);
        return 1;
    }
    int failed = 0;
    const int band = side.finishedLines;
    if (band != s->image.finishedLines) {
        // Flags of lines whose raster has not arrived (or the other way round).
        failed = digregFail(kSrcInterp, __LINE__, band);
    } else if (band > 0) {
        failed =
            TransferSide(s, side, s->attributeTransfer, s->attributeProtruded, (s->sfwd + 7) / 8,
                         GetAttributeTransferMemory, GetProtrudedAttributeMemory, kSrcInterp);
        const long long rows = TransferRows(s, band);
        if (failed == 0) failed = EmitBand(s, layout, band, false);
        if (failed == 0) {
            CarryProtruded(s, band);
            // What lies below the band: the rest of the rows carried in, or its deepest shift.
            const long long below = std::max<long long>(s->carriedLines - band, DeepestShift(s));
            s->carriedLines = static_cast<int>(std::min(rows - band, below));
        }
    }
    if (failed == 0 && side.pageDone != 0) {
        failed = EmitBand(s, layout, s->exln, true);
        if (failed == 0) FreeBands(s);
    }
    if (failed != 0) {
        FreeBands(s);
        return 1;
    }
    FreeAllColorImageBufferMemory(s->image.finished);
    FreeAllColorAttributeBitMapMemory(s->attribute.finished);
    s->image.finishedLines = side.finishedLines = 0;
    return 0;
}
