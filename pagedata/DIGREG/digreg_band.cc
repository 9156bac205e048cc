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
    // The held rows change buffers by swapping them: both hold the capacity, and every row of a
    // filling band is written whole before it is read, so the stale rows need no clearing.
    auto handOver = [&]() -> bool {
        if (handedOver || side.finishedLines > 0) return false;
        for (int c = 0; c < colours; ++c) std::swap(side.finished[c], side.filling[c]);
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
        // The rows carried in from the band before lie on top of the protruded buffer, which
        // becomes this band's transfer buffer; the old transfer buffer takes the next carry. The
        // rows of this band start clear but for the carried ones.
        int count = 0;
        if (protruded[c].data != nullptr) {
            count =
                std::min({s->carriedLines, RowsOf(protruded[c], stride), static_cast<int>(rows)});
            std::swap(transfer[c], protruded[c]);
        }
        if (getTransfer(&transfer[c], stride, static_cast<int>(rows)) != 0 ||
            (RowsOf(protruded[c], stride) < rows &&
             getProtruded(&protruded[c], stride, static_cast<int>(rows)) != 0)) {
            return digregFail(source, __LINE__, c);
        }
        // Rows from the deepest shift down to the band's end plus the shallowest one take a
        // block of every column; only the rows above and below them need clearing.
        const auto [shallowest, deepest] = std::minmax_element(shifts.begin(), shifts.end());
        const int last = static_cast<int>(rows);
        const int coveredFrom = std::clamp<int>(*deepest, count, last);
        const int coveredTo = std::clamp<int>(side.finishedLines + *shallowest, coveredFrom, last);
        std::memset(transfer[c].data + At(count, stride), 0, At(coveredFrom - count, stride));
        std::memset(transfer[c].data + At(coveredTo, stride), 0, At(last - coveredTo, stride));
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

// One combined line from an attribute row and an image row (a missing image row is blank). Every
// byte of the line is written once: zeros, the mask area, parity, zeros and the image.
int BuildCombinedLine(const DigregInfo *s, const CombinedLayout &layout, const uint8_t *attribute,
                      const uint8_t *image, uint8_t *line) {
    std::memset(line, 0, static_cast<size_t>(layout.maskStart));
    const std::span<uint8_t> mask(line + layout.maskStart, static_cast<size_t>(layout.maskBytes));
    const int written = ReduceMaskRow({attribute, static_cast<size_t>(s->attribute.lineBytes)},
                                      s->depth, s->topx, s->tomd, mask);
    if (written < 0) return 1;
    std::memset(mask.data() + written, 0, mask.size() - static_cast<size_t>(written));
    const int parity = layout.maskStart + layout.maskBytes;
    line[parity] = MaskParity(mask, s->depth);
    std::memset(line + parity + 1, 0, static_cast<size_t>(layout.extra - parity - 1));
    const auto imageBytes = static_cast<size_t>(s->image.lineBytes);
    if (image != nullptr) {
        std::memcpy(line + layout.extra, image, imageBytes);
    } else {
        std::memset(line + layout.extra, 0, imageBytes);
    }
    return 0;
}

// Widens the masks of n combined lines of a colour in place: each mask byte takes the line before
// and the line after; the line before the first is the last of the band before, the line after
// the last is blank. The parity byte keeps the value of the line's own mask. The previous-line
// buffer keeps the last line's own mask for the next band.
void Widen(DigregInfo *s, int c, const CombinedLayout &layout, uint8_t *lines, int n,
           std::span<uint8_t> own, std::span<uint8_t> before, std::span<const uint8_t> blank) {
    const int w = layout.width;
    const auto offset = static_cast<size_t>(layout.maskStart);
    const auto maskBytes = static_cast<size_t>(layout.maskBytes);
    uint8_t *previous = s->growthPrevious[c].data + offset;
    std::memcpy(before.data(), previous, maskBytes);
    for (int i = 0; i < n; ++i) {
        uint8_t *mask = lines + At(i, w) + offset;
        std::memcpy(own.data(), mask, maskBytes);
        const uint8_t *after = i + 1 < n ? lines + At(i + 1, w) + offset : blank.data();
        Or3(before, own, {after, maskBytes}, {mask, maskBytes});
        std::swap(before, own);
    }
    std::memcpy(previous, before.data(), maskBytes);
}

// Builds the band of n lines held in the transfer buffers (or, for the extension, the protruded
// ones) straight into the next band image, widens its masks and stores it; a full set or a buffer
// that cannot be had fails rather than losing the band.
int EmitBand(DigregInfo *s, const CombinedLayout &layout, int n, bool extension) {
    HTIBandSet *set = s->bandSet;
    if (set->entryCount < 0 || set->entryCount >= DIGREG_MAX_ENTRIES) {
        return digregFail(kSrcInterp, __LINE__, set->entryCount);
    }
    const int colours = GetColorMaxCount(s);
    const size_t plane = At(n, layout.width);
    const std::optional<size_t> total = DigregBytes(static_cast<long long>(plane), colours);
    if (!total || *total > UINT32_MAX || plane > UINT32_MAX) {
        return digregFail(kSrcInterp, __LINE__, n);
    }
    const auto maskBytes = static_cast<size_t>(layout.maskBytes);
    std::vector<uint8_t> scratch;
    try {
        // Clear flags for lines with none carried, a blank mask and two mask rows for widening.
        scratch.assign(static_cast<size_t>(s->attribute.lineBytes) + 3 * maskBytes, 0);
    } catch (const std::bad_alloc &) {
        return digregFail(kSrcInterp, __LINE__, -1);
    }
    const uint8_t *clearFlags = scratch.data();
    const std::span<uint8_t> masks(scratch.data() + s->attribute.lineBytes, 3 * maskBytes);
    auto *buffer = static_cast<uint8_t *>(std::malloc(std::max<size_t>(*total, 1)));
    if (buffer == nullptr) return digregFail(kSrcInterp, __LINE__, n);
    for (int c = 0; c < colours; ++c) {
        const BandDataBuffer &attributes =
            extension ? s->attributeProtruded[c] : s->attributeTransfer[c];
        const BandDataBuffer &images = extension ? s->imageProtruded[c] : s->imageTransfer[c];
        const int attributeRows = RowsOf(attributes, s->attribute.lineBytes);
        const int imageRows = RowsOf(images, s->image.lineBytes);
        bool failed = !extension && (attributeRows < n || imageRows < n);
        failed = failed || GetBandDataBuffer(&s->growthPrevious[c], layout.width, 1, false) != 0;
        // Colour buffer c lands in the image's slot of its colour (K, Y, M, C).
        uint8_t *lines = buffer + static_cast<size_t>(GetColorOffset(s, c)) * plane;
        for (int i = 0; !failed && i < n; ++i) {
            const uint8_t *a =
                i < attributeRows ? attributes.data + At(i, s->attribute.lineBytes) : clearFlags;
            const uint8_t *m = i < imageRows ? images.data + At(i, s->image.lineBytes) : nullptr;
            failed = BuildCombinedLine(s, layout, a, m, lines + At(i, layout.width)) != 0;
        }
        if (failed) {
            std::free(buffer);
            return digregFail(kSrcInterp, __LINE__, c);
        }
        Widen(s, c, layout, lines, n, masks.subspan(0, maskBytes),
              masks.subspan(maskBytes, maskBytes), masks.subspan(2 * maskBytes, maskBytes));
    }
    set->combinedLineBytes = layout.width;
    set->depth = s->depth;
    set->droppedBlocks = s->droppedBlocks;
    set->blockWidth = s->sfwd;
    HTI &entry = set->entries[set->entryCount];
    entry = HTI{};
    entry.buffer = buffer;
    entry.totalBytes = static_cast<uint32_t>(*total);
    for (int c = 0; c < colours; ++c) {
        entry.planes[c] =
            HTIPlane{static_cast<uint32_t>(n), static_cast<uint32_t>(plane), buffer + c * plane};
    }
    ++set->entryCount;
    set->ready = 1;
    return 0;
}

// Carries the rows of the band's transfer buffers (rows in all) below its end into the protruded
// buffers. Past the carried rows only the page's extension reads them, so only its rows are
// cleared; the next band takes no more than the carried ones.
void CarryProtruded(DigregInfo *s, int lines, long long rows) {
    for (int c = 0; c < GetColorMaxCount(s); ++c) {
        struct Side {
            BandDataBuffer *transfer, *protruded;
            int stride;
        } sides[2] = {
            {&s->imageTransfer[c], &s->imageProtruded[c], s->image.lineBytes},
            {&s->attributeTransfer[c], &s->attributeProtruded[c], s->attribute.lineBytes}};
        for (Side &side : sides) {
            const int held = RowsOf(*side.protruded, side.stride);
            const long long inTransfer =
                std::min<long long>(RowsOf(*side.transfer, side.stride), rows) - lines;
            const int below = static_cast<int>(std::clamp<long long>(inTransfer, 0, held));
            if (below > 0) {
                std::memcpy(side.protruded->data, side.transfer->data + At(lines, side.stride),
                            At(below, side.stride));
            }
            const int extension = std::clamp(s->exln, below, held);
            std::memset(side.protruded->data + At(below, side.stride), 0,
                        At(extension - below, side.stride));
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
        const long long moved = std::clamp(usable - left, 0LL, inBytes);
        std::memcpy(row, plane + left, static_cast<size_t>(moved));
        std::memset(row + moved, 0, static_cast<size_t>(side.lineBytes - moved));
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
        // The split writes a map byte per four flag bytes; the rest of each row is clear.
        const auto split = static_cast<size_t>(std::min<long long>((take + 3) / 4, side.lineBytes));
        for (int colour = 0; colour < colours; ++colour) {
            uint8_t *row = side.filling[colour].data + At(side.fillingLines, side.lineBytes);
            std::memset(row + split, 0, static_cast<size_t>(side.lineBytes) - split);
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
            CarryProtruded(s, band, rows);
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
    // The finished bands' buffers stay for the next hand-over; the page's end frees them.
    s->image.finishedLines = side.finishedLines = 0;
    return 0;
}
