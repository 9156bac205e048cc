/*
 * Turns raster lines into compressed band images and sends them. A page runs through
 * zrqlStartRaster, then zrqlRasterData calls, then zrqlEndRaster. Raster data is kept for a later
 * grey pass, handed to registration correction, stored as a whole page, or encoded line by line.
 * PackBits lines are coded at once and gathered in packbitsBand, while Pluv lines wait raw in
 * storedBand until a band is complete. All state lives in the PrinterContext: pageLines counts
 * down the lines still to come, and linesSent is the page position of the next band.
 */
#include "pagedata/band_pipeline.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "codec/pluvqlm_api.h"
#include "pagedata/DIGREG/digreg_api.h"
#include "pagedata/band_encoders.h"
#include "pagedata/kernels/packbits.h"
#include "pagedata/form_params.h"
#include "pagedata/model_table.h"
#include "pagedata/pdl_log.h"
#include "pagedata/pdrql_writers.h"
#include "pagedata/cmm.h"
#include "pagedata/printer_context.h"
#include "pagedata/subsystems.h"

namespace {

// zrqlGetBandHeight picks its height against this same figure, written there as a literal, so the
// two must change together.
constexpr size_t kPackBitsBandBuffer = 102400;
// Colour bands carry this byte after each plane line, one-plane bands only once, at their end.
constexpr int32_t kBandSeparator = 0x80;
// A bit of the image type: when set on a colour page, the planes are sent in the order 3, 2, 1, 0.
constexpr int32_t kPlaneOrderBit = 0x80;

constexpr const char *kUnit = "band_pipeline";

int32_t ImageType(const PrinterContext *context) {
    return context->pageDesc[PDL_PAGE_IMAGE_TYPE];
}

int Depth(const PrinterContext *context) {
    return GetImageDepth(ImageType(context));
}

// Planes of a raster line: four for the colour image types, else one.
int Planes(const PrinterContext *context) {
    return IsColor(ImageType(context)) ? 4 : 1;
}

// Device versions whose PackBits bands keep to the fixed band buffer.
bool FixedPackBitsBuffer(uint32_t deviceVersion) {
    return deviceVersion == 4176 || deviceVersion == 4227;
}

// Makes sure a buffer holds at least `size` bytes; false without memory.
bool Reserve(std::vector<uint8_t> &buffer, size_t size) {
    // The buffer only grows, and growing keeps its contents, which PackBitsLine needs because
    // earlier lines of the band are already in it. Growth can move the storage, so take pointers
    // into the buffer after this call.
    if (buffer.size() >= size) return true;
    try {
        buffer.resize(size);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// True when the n bytes are all zero. Words are OR-ed together in blocks of 64 bytes (a loop the
// compiler vectorises), stopping at the first block with ink.
bool AllZero(const uint8_t *bytes, size_t n) {
    // The memcpy reads a word from any address, so the line need not be 8-byte aligned.
    auto word = [bytes](size_t at) {
        uint64_t w;
        std::memcpy(&w, bytes + at, sizeof w);
        return w;
    };
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint64_t any = 0;
        for (size_t t = 0; t < 64; t += 8) any |= word(i + t);
        if (any != 0) return false;
    }
    // The tail goes by words and then by bytes: 77 bytes are one block of 64, one word and five
    // single bytes.
    uint64_t any = 0;
    for (; i + 8 <= n; i += 8) any |= word(i);
    for (; i < n; ++i) any |= bytes[i];
    return any == 0;
}

// What the lines of one raster call share: worked out once a call, not once a line.
struct LineGeometry {
    int raw = 0;      // bytes of the line's pixels
    int aligned = 0;  // bytes of the line as sent
    int32_t compressKind = 0;
    uint32_t deviceVersion = 0;
};

// The geometry of lines of `lineBytes` bytes; false when the stream cannot carry them.
bool GetLineGeometry(PrinterContext *context, int lineBytes, LineGeometry &geometry) {
    // This call also sets context->lineWidth, which flushHalftoneData later sends as the band's
    // width.
    if (zrqlGetLineBytes(context, lineBytes, geometry.raw, geometry.aligned) != 0) return false;
    geometry.compressKind = pdlCompressKind(context);
    geometry.deviceVersion = pdlDeviceVersion(context);
    return true;
}

// Appends one PackBits band line per plane (planes in their sending order).
int PackBitsLine(PrinterContext *context, int callLines, int lineBytes, const uint8_t *line,
                 const LineGeometry &geometry) {
    const int raw = geometry.raw;
    const int aligned = geometry.aligned;
    const int planes = Planes(context);
    const bool reversed = planes > 1 && (ImageType(context) & kPlaneOrderBit);
    const uint32_t deviceVersion = geometry.deviceVersion;
    // The fixed-buffer versions derive the height from the line size. The others make each raster
    // call one band, so a call with 100 lines fills a band of 100.
    int bandHeight =
        FixedPackBitsBuffer(deviceVersion) ? zrqlGetBandHeight(aligned, planes) : callLines;
    if (bandHeight < 1) bandHeight = 1;
    // Room for this line in the worst case, plus the band's end mark.
    const size_t perPlane = packbitsWorstCase(static_cast<size_t>(aligned)) + 1;
    // pendingBytes is how much of packbitsBand is filled, while the vector's size is only its
    // room. The need is the filled part, a worst-case line and separator for each plane, and one
    // byte for the end mark of a one-plane band.
    const size_t need = context->pendingBytes + perPlane * static_cast<size_t>(planes) + 1;
    // Room for a whole band at twice its raw size keeps regrowth rare: 600 aligned bytes, 4 planes
    // and 32 lines ask for 153600 bytes. The max covers a line whose worst case needs more than
    // that.
    const size_t wanted =
        std::max(need, FixedPackBitsBuffer(deviceVersion)
                           ? kPackBitsBandBuffer
                           : static_cast<size_t>(aligned) * 2 * static_cast<size_t>(planes) *
                                 static_cast<size_t>(bandHeight));
    if (context->packbitsBand.size() < need && !Reserve(context->packbitsBand, wanted)) {
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    std::vector<uint8_t> &work = context->scratch.paddedLine;
    if (!Reserve(work, static_cast<size_t>(aligned)))
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    for (int p = 0; p < planes; ++p) {
        // The planes of a line lie one after another, lineBytes apart. In reversed order the first
        // pass reads plane 3 and the last reads plane 0.
        const int q = reversed ? 3 - p : p;
        const uint8_t *source = line + static_cast<size_t>(q) * static_cast<size_t>(lineBytes);
        uint8_t *out = context->packbitsBand.data() + context->pendingBytes;
        if (AllZero(source, static_cast<size_t>(raw))) {
            // Blank lines are most of a text page; their code depends only on the length.
            std::vector<uint8_t> &blank = context->packbitsBlankLine;
            // The coded blank line is kept in the context and rebuilt only when the aligned length
            // changes. The length is recorded last, so a failed allocation does not leave the
            // cache marked with a length it does not hold.
            if (context->packbitsBlankLength != aligned) {
                std::fill(work.begin(), work.begin() + aligned, 0);
                if (!Reserve(blank, packbitsWorstCase(static_cast<size_t>(aligned))))
                    return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
                // The vector is cut to the coded length because its size is what gets copied and
                // counted for each blank line.
                blank.resize(
                    packbitsCompress(blank.data(), work.data(), static_cast<size_t>(aligned)));
                context->packbitsBlankLength = aligned;
            }
            std::memcpy(out, blank.data(), blank.size());
            context->pendingBytes += blank.size();
        } else if (raw == aligned) {
            context->pendingBytes += packbitsCompress(out, source, static_cast<size_t>(aligned));
        } else {
            // Only raw bytes may be read from the caller's line, so the padding up to the aligned
            // length is made here. With 75 raw and 76 aligned bytes, one zero byte is added.
            std::memcpy(work.data(), source, static_cast<size_t>(raw));
            std::memset(work.data() + raw, 0, static_cast<size_t>(aligned - raw));
            context->pendingBytes +=
                packbitsCompress(out, work.data(), static_cast<size_t>(aligned));
        }
        if (planes > 1) context->packbitsBand[context->pendingBytes++] = kBandSeparator;
    }
    context->pendingLines += 1;
    context->packbitsBandHeight = bandHeight;
    // EncodeLine lowers pageLines only after this function returns, so a value of 1 means this is
    // the page's last line and a band that is not full must go out too.
    if (context->pendingLines >= bandHeight || context->pageLines == 1) {
        if (planes == 1) context->packbitsBand[context->pendingBytes++] = kBandSeparator;
        // The count is saved because flushHalftoneData clears it. linesSent moves only after the
        // flush, which sends the old value as the band's first line.
        const int lines = context->pendingLines;
        if (!flushHalftoneData(context)) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        context->linesSent += lines;
    }
    return 0;
}

// Band-codec capacity of one plane chunk: one and a half times the raw band.
size_t PluvCapacity(size_t lineBytes, int bandHeight) {
    // The multiplication comes before the division so that nothing is lost to rounding: 100 bytes
    // by 64 lines gives 9600.
    return lineBytes * static_cast<size_t>(bandHeight) * 3 / 2;
}

}  // namespace

int getBandLineCount(const PrinterContext *context) {
    return (context->modelMethod2 & kMethodBand64) ? 64 : 256;
}

// Takes the tallest listed height whose band, at twice its raw size, stays below 102400 bytes.
// With 600 aligned bytes and 4 planes, 32 lines would need 153600 and 16 need 76800, so the answer
// is 16. A line too long even for one row still gets 1. The product is formed in 64 bits so that
// it cannot overflow.
int zrqlGetBandHeight(int alignedBytes, int planes) {
    for (int h : {256, 128, 64, 32, 16, 8, 1}) {
        if (static_cast<int64_t>(h) * alignedBytes * 2 * planes < 102400) return h;
    }
    return 1;
}

// Works out the pixel and padded lengths of one plane's line and, as a side effect, sets
// context->lineWidth. With 75 bytes at depth 1 and a boundary of 4, the width is 600 pixels, raw
// is 75 and aligned is 76. At depth 1 the longest line accepted is 8191 bytes, since 8192 would be
// 65536 pixels. On failure the outputs and the width stay as they were.
int zrqlGetLineBytes(PrinterContext *context, int lineBytes, int &rawBytes, int &alignedBytes) {
    const int depth = Depth(context);
    // The band width travels in 16 bits.
    if (lineBytes <= 0 || depth <= 0 ||
        static_cast<int64_t>(lineBytes) * 8 / depth > std::numeric_limits<uint16_t>::max()) {
        return -1;
    }
    context->lineWidth = lineBytes * 8 / depth;
    rawBytes = (context->lineWidth * depth + 7) / 8;
    const int boundary = GetBoundary(pdlDeviceVersion(context));
    // Rounds up to the next multiple of the boundary; a length already on the boundary is
    // unchanged.
    alignedBytes = (lineBytes + boundary - 1) / boundary * boundary;
    return 0;
}

// Allocates a zeroed store for one band plus a spare line, where lineBytes covers all the planes
// of a line. The store is handed to the context only once it is complete, so running out of memory
// leaves the previous one in place.
int StoreDataNew(PrinterContext *context, int lineBytes) {
    try {
        auto store = std::make_unique<StoreData>();
        store->lines.assign(
            static_cast<size_t>(getBandLineCount(context) + 1) * static_cast<size_t>(lineBytes), 0);
        store->lineBytes = static_cast<uint32_t>(lineBytes);
        context->storedBand = std::move(store);
    } catch (const std::bad_alloc &) {
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    return 0;
}

void StoreDataDestroy(PrinterContext *context) {
    if (context != nullptr) context->storedBand.reset();
}

// Appends one line to the band store and returns 1 when that line fills the band, otherwise 0. A
// full store refuses further lines, so zrqlPluvEncodeBand must empty it first. The line must have
// exactly the length the store was made for.
int StoreRasterData(PrinterContext *context, const uint8_t *line, int lineBytes) {
    StoreData *store = context->storedBand.get();
    const int height = getBandLineCount(context);
    if (store == nullptr || line == nullptr ||
        store->lineBytes != static_cast<uint32_t>(lineBytes) ||
        store->count >= static_cast<uint32_t>(height)) {
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    std::memcpy(store->lines.data() + static_cast<size_t>(store->count) * store->lineBytes, line,
                store->lineBytes);
    store->count += 1;
    return store->count >= static_cast<uint32_t>(height) ? 1 : 0;
}

// Empties one registration band image but not the entry itself. The buffer is released with
// std::free, so it must come from malloc or its relatives. The planes point into that buffer and
// are reset with it, and a second call on the same entry changes nothing.
void FreeHTI(HTI *entry) {
    if (entry == nullptr) {
        errorno = PDL_ERR_GENERAL;
        return;
    }
    for (HTIPlane &plane : entry->planes) plane = HTIPlane{};
    std::free(entry->buffer);
    entry->buffer = nullptr;
    entry->totalBytes = 0;
}

// Adds a line, with all its planes, to the band store and returns 1 when the band must now be
// encoded, 0 when more lines are to come, and a nonzero failure otherwise. The store is created on
// the first line and replaced when it is empty and the line length has changed.
int zrqlPluvStoreLine(PrinterContext *context, const uint8_t *line, int bytes) {
    const int height = getBandLineCount(context);
    StoreData *store = context->storedBand.get();
    if (store != nullptr && store->lineBytes != static_cast<uint32_t>(bytes)) {
        // A band partly filled with lines of another length cannot be completed.
        if (store->count != 0) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        store = nullptr;
    }
    if (store == nullptr) {
        if (StoreDataNew(context, bytes) != 0) return -1;
        context->pluvOutput.clear();
    }
    // The capacity is taken from all planes of the line, so it already covers what EncodePlane
    // asks for when it codes the same band one plane at a time.
    if (!Reserve(context->pluvOutput, PluvCapacity(static_cast<size_t>(bytes), height))) {
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    const int stored = StoreRasterData(context, line, bytes);
    if (stored < 0) return -1;
    // The page's last line completes the band even when the store still has room.
    return (stored == 1 || context->pageLines == 1) ? 1 : 0;
}

// Returns 1 for success and 0 for failure, unlike its neighbours, which return 0 for success.
// Having nothing pending is a success. The caller must advance linesSent itself, and the pending
// counts are cleared only once the band has been handed over.
int flushHalftoneData(PrinterContext *context) {
    if (context->pendingLines == 0) return 1;
    if (!pdrqlTransferHalftoneImage(context, static_cast<uint16_t>(context->lineWidth),
                                    static_cast<uint16_t>(context->pendingLines), 0,
                                    static_cast<int16_t>(context->linesSent), RQL_COMP_PACKBITS,
                                    static_cast<uint32_t>(context->pendingBytes),
                                    context->packbitsBand.data())) {
        return 0;
    }
    context->pendingLines = 0;
    context->pendingBytes = 0;
    return 1;
}

namespace {

// One plane of a band through the codec, chunk by chunk, each chunk framed and sent.
// The page ends with this plane's frames when pageEnds is set, or, with endLine above 0, with
// the chunk that reaches endLine.
int EncodePlane(PrinterContext *context, const uint8_t *lines, size_t rawBytes, int lineCount,
                int plane, int lastPlane, bool pageEnds, int endLine, uint16_t width,
                int bandHeight) {
    const size_t capacity = PluvCapacity(rawBytes, bandHeight);
    if (!Reserve(context->pluvOutput, capacity)) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    const BrntRefParams &params = context->pluvParams[static_cast<size_t>(plane)];
    context->planeNumber = static_cast<uint8_t>(plane);
    // Each plane of a band starts at the same page line, so the position is tracked in a local
    // copy. The callers advance linesSent once, after the last plane.
    int y = context->linesSent;
    int done = 0;
    std::vector<uint8_t> &frame = context->scratch.pluvFrame;
    while (done < lineCount) {
        // The codec may take fewer lines than it is offered. If 256 are offered and 200 are coded,
        // the next pass starts at row 200 with the remaining 56. A plane with no lines sends no
        // frame.
        const int chunk = std::min(lineCount - done, bandHeight);
        long coded = 0;
        const long n =
            lBrntCompEx(lines + static_cast<size_t>(done) * rawBytes, context->pluvOutput.data(),
                        static_cast<long>(rawBytes), chunk, static_cast<long>(capacity),
                        Depth(context), &coded, &params, 2, 0);
        // No progress would loop for ever; more lines than asked means a broken codec.
        if (n < 0 || coded <= 0 || coded > chunk) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        // Only the frame that completes the page's last plane may say the page ends: when the
        // codec takes fewer lines than offered, earlier frames of that plane still have lines
        // behind them.
        const bool completesPlane = done + static_cast<int>(coded) == lineCount;
        const bool ends =
            plane == lastPlane && ((pageEnds && completesPlane) ||
                                   (endLine > 0 && y + static_cast<int>(coded) >= endLine));
        if (ends) context->endOfPage = 1;
        // The frame adds 18 bytes at most: 13 of header, 4 of end mark and the closing 0x80.
        if (!Reserve(frame, static_cast<size_t>(n) + 18))
            return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        uint8_t bytes[8];
        // The parameter bytes are joined low byte first whatever the host's byte order, so
        // pluvCompressData writes them into the frame in the order they have in memory.
        std::memcpy(bytes, &params, sizeof bytes);
        const uint32_t low =
            bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        const uint32_t high =
            bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
        const size_t frameLength =
            pluvCompressData(context, low, high, frame.data(), static_cast<size_t>(n),
                             context->pluvOutput.data(), ends);
        if (!pdrqlTransferHalftoneImage(context, width, static_cast<uint16_t>(coded), 0,
                                        static_cast<int16_t>(y), RQL_COMP_PLUV,
                                        static_cast<uint32_t>(frameLength), frame.data())) {
            return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        }
        y += static_cast<int>(coded);
        done += static_cast<int>(coded);
    }
    return 0;
}

// Releases what a failed band leaves behind.
int FailBand(PrinterContext *context, int line) {
    // The caller passes its own line number, so the failure names the check that stopped the band
    // and not this helper.
    context->scratch.planeLines.clear();
    StoreDataDestroy(context);
    return pdlFail(PDL_ERR_GENERAL, kUnit, line);
}

// One band image of registration correction, plane by plane: each line without its right-hand
// margin, geometry from the registration page record (all of it checked before use).
int EncodeBandImage(PrinterContext *context, int entry, bool colour, int planes, int bandHeight) {
    const HTIBandSet *record = context->digregPage;
    // The entry must lie within both the fixed array and the count of filled entries, because
    // entryCount itself comes from the record.
    if (record == nullptr || entry < 0 || entry >= DIGREG_MAX_ENTRIES ||
        entry >= record->entryCount) {
        return FailBand(context, __LINE__);
    }
    const HTI &image = record->entries[entry];
    const int64_t depth = record->depth;
    // Two dropped blocks of 16 pixels at depth 2 make a margin of 32 pixels, or 8 bytes. The
    // arithmetic is done in 64 bits so that the product of two record fields cannot overflow
    // before it is checked.
    const int64_t marginPixels = static_cast<int64_t>(record->droppedBlocks) * record->blockWidth;
    const int64_t lineBytes = record->combinedLineBytes;
    if (depth < 1 || depth > 8 || marginPixels < 0 || lineBytes <= 0 || image.buffer == nullptr) {
        return FailBand(context, __LINE__);
    }
    // Rounds up, so a margin that ends inside a byte drops the whole byte.
    const int64_t marginBytes = (marginPixels * depth + 7) / 8;
    const int64_t width = record->imageWidth - marginPixels;
    if (marginBytes >= lineBytes || width <= 0 || width > std::numeric_limits<uint16_t>::max()) {
        return FailBand(context, __LINE__);
    }
    const size_t raw = static_cast<size_t>(lineBytes - marginBytes);
    // The first plane sets the height of the band. The gather buffer is sized from it, so a plane
    // with more lines is refused below.
    const uint32_t bandLines = image.planes[0].lines;
    std::vector<uint8_t> &gather = context->scratch.planeLines;
    try {
        // The extra line keeps the buffer from being empty when the band has no lines.
        gather.assign(raw * (static_cast<size_t>(bandLines) + 1), 0);
    } catch (const std::bad_alloc &) {
        return FailBand(context, __LINE__);
    }
    // Only the last image of the set may end the page. The others pass 0 as endLine, which turns
    // that test off in EncodePlane.
    const bool lastEntry = entry == record->entryCount - 1;
    for (int p = 0; p < planes; ++p) {
        const HTIPlane &plane = image.planes[colour ? p : 0];
        // A page that is not colour has its data in plane 0, and any further planes are sent blank
        // at the full band height.
        const bool blank = !colour && p > 0;
        const uint32_t lines = blank ? bandLines : plane.lines;
        if (lines > bandLines) return FailBand(context, __LINE__);
        if (blank) {
            // The buffer still holds the lines of the plane before, so it must be cleared for a
            // blank plane.
            std::fill(gather.begin(), gather.end(), 0);
        } else {
            // The plane's lines must lie inside the entry's buffer.
            const size_t need = static_cast<size_t>(lines) * static_cast<size_t>(lineBytes);
            // The order of the tests matters: the offset into the buffer is known to be within
            // totalBytes before it is subtracted, so the remaining size cannot wrap round to a
            // huge number.
            if (lines > 0 &&
                (plane.data == nullptr || plane.data < image.buffer ||
                 static_cast<size_t>(plane.data - image.buffer) > image.totalBytes ||
                 image.totalBytes - static_cast<size_t>(plane.data - image.buffer) < need)) {
                return FailBand(context, __LINE__);
            }
            // Source rows lie lineBytes apart and gathered rows raw apart, so copying the first
            // raw bytes of each row drops the right-hand margin and closes the gap.
            for (uint32_t i = 0; i < lines; ++i) {
                std::memcpy(gather.data() + i * raw,
                            plane.data + i * static_cast<size_t>(lineBytes), raw);
            }
        }
        if (EncodePlane(context, gather.data(), raw, static_cast<int>(lines), p, planes - 1, false,
                        lastEntry ? record->pageLines : 0, static_cast<uint16_t>(width),
                        bandHeight) != 0) {
            return FailBand(context, __LINE__);
        }
    }
    // Moved only after all planes are out, because EncodePlane starts each of them from linesSent.
    context->linesSent += static_cast<int32_t>(bandLines);
    gather.clear();
    return 0;
}

}  // namespace

// Encodes and sends one complete band, plane by plane, either from the registration record's image
// number `entry` or from the band store. lineBytes is the length of one plane's line, while a
// stored colour line holds four of them. Failure releases the band store.
int zrqlPluvEncodeBand(PrinterContext *context, int lineBytes, const uint8_t *band, int entry) {
    const int bandHeight = getBandLineCount(context);
    const int32_t type = ImageType(context);
    const bool colour = IsColor(type) != 0;
    // stride counts the planes held in the stored line and planes those sent. They differ only for
    // a page that is not colour on a model with kMethodBlankPlanes: one stored, four sent.
    const int stride = colour ? 4 : 1;
    const int planes = colour || (context->modelMethod2 & kMethodBlankPlanes) ? 4 : 1;
    const bool reversed = stride > 1 && (type & kPlaneOrderBit);
    context->planeNumber = 0;
    context->endOfPage = 0;

    if (pdlRegistrationOn(context)) {
        (void)band;
        return EncodeBandImage(context, entry, colour, planes, bandHeight);
    }

    StoreData *store = context->storedBand.get();
    if (store == nullptr) return FailBand(context, __LINE__);
    int raw = 0;
    int aligned = 0;
    // Besides giving the raw length, this sets lineWidth for a single plane, which is read below
    // as the width to send.
    if (zrqlGetLineBytes(context, lineBytes, raw, aligned) != 0) return FailBand(context, __LINE__);
    const int count = static_cast<int>(store->count);
    const size_t rawBytes = static_cast<size_t>(raw);
    const size_t stored = static_cast<size_t>(store->lineBytes);
    // All planes of a line must fit in the stored row, or reading the last plane would run past
    // it. Four planes of 600 bytes need a row of 2400.
    if (static_cast<size_t>(lineBytes) * static_cast<size_t>(stride) > stored) {
        return FailBand(context, __LINE__);
    }
    std::vector<uint8_t> &gather = context->scratch.planeLines;
    const size_t gatherSize = rawBytes * static_cast<size_t>(count + 1);
    try {
        // When more planes are sent than stored, a second half of equal size is added. The copying
        // below does not touch it, so it stays zero and serves as the lines of each blank plane.
        gather.assign(gatherSize * (planes > stride ? 2 : 1), 0);
    } catch (const std::bad_alloc &) {
        return FailBand(context, __LINE__);
    }
    const bool pageEnds = context->pageLines == 1;
    const uint16_t width = static_cast<uint16_t>(context->lineWidth);
    for (int p = 0; p < planes; ++p) {
        const int q = stride == 1 ? 0 : (reversed ? 3 - p : p);
        const uint8_t *lines = gather.data();
        if (p > 0 && stride == 1) {
            lines = gather.data() + gatherSize;  // blank plane
        } else {
            for (int i = 0; i < count; ++i) {
                // Finds plane q of row i inside the interleaved store. With 600-byte planes and
                // 2400-byte rows, plane 2 of row 3 starts at 1200 + 7200 = 8400.
                std::memcpy(gather.data() + static_cast<size_t>(i) * rawBytes,
                            store->lines.data() +
                                static_cast<size_t>(lineBytes) * static_cast<size_t>(q) +
                                static_cast<size_t>(i) * stored,
                            rawBytes);
            }
        }
        // The plane number passed on is the place in the sending order, not the source plane q, so
        // pluvParams is also indexed by sending order.
        if (EncodePlane(context, lines, rawBytes, count, p, planes - 1, pageEnds, 0, width,
                        bandHeight) != 0) {
            return FailBand(context, __LINE__);
        }
    }
    // The count returns to zero so that the next line starts a new band in the same store, which
    // is kept until the page ends.
    context->linesSent += count;
    store->count = 0;
    if (pageEnds) StoreDataDestroy(context);
    gather.clear();
    return 0;
}

namespace {

// One line of an open raster through the page's encoder.
int EncodeLine(PrinterContext *context, int callLines, int lineBytes, const uint8_t *line,
               const LineGeometry &geometry) {
    int result = 0;
    switch (geometry.compressKind) {
        case kCompressPackBits:
            result = PackBitsLine(context, callLines, lineBytes, line, geometry);
            break;
        case kCompressPluv: {
            if (!(context->modelMethod2 & kMethodPluvFromOptions)) {
                result = pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
                break;
            }
            // All planes of the line are stored together, but zrqlPluvEncodeBand is given the
            // length of a single plane.
            const int bytes = lineBytes * Planes(context);
            const int complete = zrqlPluvStoreLine(context, line, bytes);
            if (complete < 0) {
                result = -1;
            } else if (complete == 1) {
                result = zrqlPluvEncodeBand(context, lineBytes, nullptr, 0);
            }
            break;
        }
        case kCompressJbig: result = pdlJbigEncodeLine(context, lineBytes, line); break;
        default: result = pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__); break;
    }
    // Lowered after the encoder has run, because the encoders take a value of 1 to mean that the
    // current line is the last.
    context->pageLines -= 1;
    // A failed line drops the partly built bands of the encoders, so nothing of them can be sent
    // later.
    if (result != 0) {
        zrqlReleasePageBuffers(context);
        context->pluvOutput.clear();
        pdlJbigReleaseBand(context);
    }
    return result;
}

}  // namespace

// Encodes a single line of an open raster, working out its geometry on each call. callLines
// becomes the PackBits band height on devices without the fixed buffer, so it should be the number
// of lines that belong together.
int zrqlEncodeLine(PrinterContext *context, int callLines, int lineBytes, const uint8_t *line) {
    if (!context->pageOpen || !context->rasterOpen)
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    LineGeometry geometry;
    if (!GetLineGeometry(context, lineBytes, geometry))
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    return EncodeLine(context, callLines, lineBytes, line, geometry);
}

int zrqlStorePageLines(PrinterContext *context, const uint8_t *data, int lineBytes, int lines) {
    if (!context->pageOpen || !context->rasterOpen)
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    const size_t pageLineBytes = static_cast<size_t>(std::max(context->pageLineBytes, 0));
    if (pageLineBytes == 0) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    // Every stored line takes one page line: the page is read back at that stride.
    const size_t room = context->pageBuffer.size() - context->pageWritePos;
    // The whole call is refused before anything is copied, so an overflowing page keeps the lines
    // it already has. Room is counted in page lines and not in the caller's: ten lines need 6000
    // bytes when the page line is 600, however long the input lines are.
    if (pageLineBytes * static_cast<size_t>(lines) > room) {
        errorno = PDL_ERR_PAGE_OVERFLOW;
        return -1;
    }
    uint8_t *out = context->pageBuffer.data() + context->pageWritePos;
    const size_t in = static_cast<size_t>(lineBytes);
    // Lines of equal length lie just as the page buffer wants them, so one copy takes them all.
    if (in == pageLineBytes) {
        std::memcpy(out, data, in * static_cast<size_t>(lines));
    } else {
        // Shorter lines are padded with zeros, longer ones cut to the page line.
        const size_t copy = std::min(in, pageLineBytes);
        for (int i = 0; i < lines; ++i) {
            uint8_t *line = out + static_cast<size_t>(i) * pageLineBytes;
            std::memcpy(line, data + static_cast<size_t>(i) * in, copy);
            std::memset(line + copy, 0, pageLineBytes - copy);
        }
    }
    context->pageWritePos += pageLineBytes * static_cast<size_t>(lines);
    return 0;
}

int zrqlPrepareHalftone(PrinterContext *context) {
    // The pdrql writers return nonzero for success; the result is turned here into the 0 and -1
    // used by the zrql functions.
    const int ok = pdlRegistrationOn(context) ? pdrqlPrepareHalftoneImageForDigreg(context)
                                              : pdrqlPrepareHalftoneImage(context);
    return ok ? 0 : -1;
}

// Opens a raster on an already open page and resets what the encoders count. Only one raster may
// be open at a time, so zrqlEndRaster must come before the next start. The page's line count must
// already be in pageLines.
int zrqlStartRaster(PrinterContext *context, const PdlPageDesc *page) {
    if (context == nullptr || page == nullptr || !context->pageOpen || context->rasterOpen) {
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    if (context->bandStore) {
        // The page width is adjusted in pixels and then turned into bytes at one bit each: 4800
        // pixels give 600 bytes.
        const int aligned = GetAdjustAlignment(pdlDeviceVersion(context), (*page)[PDL_PAGE_WIDTH]);
        int raw = 0;
        int alignedBytes = 0;
        if (zrqlGetLineBytes(context, (aligned + 7) / 8, raw, alignedBytes) != 0) {
            return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        }
        context->pageLineBytes = raw;
        context->pageAlignedLineBytes = alignedBytes;
        // The height is saved now because pageLines is a countdown; zrqlRasterData sizes the page
        // buffer from this copy.
        context->pageHeight = context->pageLines;
        context->pageWidth = context->lineWidth;
        context->pageAlignedWidth = alignedBytes * 8;
    }
    context->pageCounter += 1;
    context->backRotation = 0;
    context->shiftAmounts = {};
    pdlComputeGutter(context);
    // Band positions start again at the top of the page. Pending counts left from an earlier page
    // would make the first flush send its lines with this one.
    context->linesSent = 0;
    context->pendingBytes = 0;
    context->pendingLines = 0;
    context->rasterOpen = 1;
    context->firstBand = 1;
    if (zrqlPrepareHalftone(context) != 0) return -1;
    return 0;
}

// Takes `lines` raster lines and sends them down the first path that applies: held grey lines,
// registration correction, direct encoding, or the page buffer. Calling it with zero lines is
// allowed, but a line length of zero or less is a bad parameter.
int zrqlRasterData(PrinterContext *context, const uint8_t *data, int lineBytes, int lines) {
    if (context == nullptr || data == nullptr) return -1;
    if (lineBytes <= 0 || lines < 0) {
        errorno = PDL_ERR_BAD_PARAMETER;
        return -1;
    }
    if (!context->pageOpen || !context->rasterOpen)
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    if (context->processingMode == PDL_MODE_HOST_GRAY_TO_K && !context->inGrayToKPass) {
        // Grey lines wait for their attribute lines (Pdl_AttributeData).
        const int kept = CopyRasterData(data, lineBytes, lines, context);
        if (kept != 0)
            return pdlFail(kept == -6 ? PDL_ERR_BAD_PARAMETER : PDL_ERR_GENERAL, kUnit, __LINE__);
        return 0;
    }
    if (pdlRegistrationOn(context)) {
        if (pdl_rasterdata_for_digreg(context, data, lineBytes, lines) != 0) return -1;
        // These lines do not pass through EncodeLine, so the countdown is lowered here for the
        // whole call.
        context->pageLines -= lines;
        return 0;
    }
    const int planes = Planes(context);
    if (!context->bandStore) {
        const size_t step = static_cast<size_t>(lineBytes) * static_cast<size_t>(planes);
        LineGeometry geometry;
        // The geometry is skipped for an empty call, so a call without lines succeeds whatever its
        // line length.
        if (lines > 0 && !GetLineGeometry(context, lineBytes, geometry))
            return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        for (int i = 0; i < lines; ++i) {
            if (EncodeLine(context, lines, lineBytes, data + static_cast<size_t>(i) * step,
                           geometry) != 0) {
                return -1;
            }
        }
        return 0;
    }
    // The buffer is created by the page's first data call, when the length of the incoming lines
    // is known.
    if (context->pageBuffer.empty()) {
        const int32_t kind = pdlCompressKind(context);
        if (kind == kCompressPluv || kind == kCompressJbig) {
            context->pageLineBytes = lineBytes;
            if ((context->modelMethod2 & kMethodBandStore) &&
                static_cast<int64_t>(lineBytes) >
                    static_cast<int64_t>(context->pageLineBytes) * Depth(context)) {
                context->pageLineBytes *= Depth(context);
            }
        }
        // A negative height counts as zero, and host grey-to-K pages get two spare lines.
        const size_t height = static_cast<size_t>(std::max(context->pageHeight, 0)) +
                              (context->processingMode == PDL_MODE_HOST_GRAY_TO_K ? 2 : 0);
        try {
            context->pageBuffer.assign(height * static_cast<size_t>(context->pageLineBytes), 0);
        } catch (const std::bad_alloc &) {
            return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        }
        context->pageWritePos = 0;
    }
    return zrqlStorePageLines(context, data, lineBytes, lines);
}

// Closes the raster: sends whatever band is still incomplete, or encodes the stored page, then
// frees the PackBits buffer. The raster counts as closed even when that last step fails, so a new
// one can be started.
int zrqlEndRaster(PrinterContext *context) {
    if (context == nullptr || !context->pageOpen || !context->rasterOpen)
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    int result = 0;
    switch (pdlCompressKind(context)) {
        case kCompressPackBits:
            // A page that ends before its announced height still closes its last band.
            if (context->pendingLines > 0 && Planes(context) == 1) {
                // A colour band already has a separator after its last plane line. The byte fits
                // because PackBitsLine reserves room for an end mark with every line.
                context->packbitsBand[context->pendingBytes++] = kBandSeparator;
            }
            result = flushHalftoneData(context) ? 0 : -1;
            break;
        case kCompressPluv:
            if (context->bandStore) {
                result = pdlEndPagePluv(context);
            } else if (context->storedBand && context->storedBand->count > 0) {
                // Lines short of the announced height are still sent, as the page's last band.
                context->pageLines = 1;
                result = zrqlPluvEncodeBand(context,
                                            static_cast<int>(context->storedBand->lineBytes) /
                                                (IsColor(ImageType(context)) ? 4 : 1),
                                            nullptr, 0);
            }
            break;
        // MMR and JBIG have work left here only when the page was stored whole; otherwise the
        // raster ends without a further step.
        case kCompressMmr: result = context->bandStore ? pdlEndPageMmr(context) : 0; break;
        case kCompressJbig: result = context->bandStore ? pdlEndPageJbig(context) : 0; break;
        default: result = -1; break;
    }
    context->packbitsBand.clear();
    context->packbitsBand.shrink_to_fit();
    context->rasterOpen = 0;
    if (result != 0) {
        // An error code already set is kept, as it may say more than the general one.
        errorno = errorno == 0 ? PDL_ERR_GENERAL : errorno;
        return -1;
    }
    return 0;
}

// Feeds interpolation data to registration correction and, once that reports a complete band set,
// encodes and sends its images. Without registration the call does nothing and succeeds.
int zrqlInterpData(PrinterContext *context, const uint8_t *data, int lineBytes, int lines) {
    if (context == nullptr) {
        errorno = PDL_ERR_GENERAL;
        return -1;
    }
    if (!pdlRegistrationOn(context)) return 0;
    if (pdl_interpdata_for_digreg(context, data, lineBytes, lines) != 0) {
        errorno = PDL_ERR_GENERAL;
        return -1;
    }
    HTIBandSet *record = context->digregPage;
    // Until the set is marked ready the data has only been taken in, and there is nothing to send
    // yet.
    if (record == nullptr || !record->ready) return 0;
    // A completed band set: every filled band image is encoded and released.
    int result = 0;
    // The count is clamped to the size of the entries array, so the loop cannot index past it.
    const int count = std::clamp(record->entryCount, 0, static_cast<int>(DIGREG_MAX_ENTRIES));
    for (int i = 0; i < count && result == 0; ++i) {
        result = zrqlPluvEncodeBand(context, lineBytes, data, i);
        FreeHTI(&record->entries[i]);
    }
    // Reset only after the loop, because EncodeBandImage checks each index against entryCount and
    // uses it to recognise the last image.
    record->entryCount = 0;
    record->ready = 0;
    if (result != 0) {
        errorno = PDL_ERR_GENERAL;
        return -1;
    }
    return 0;
}

// Drops the unfinished PackBits band and the Pluv band store. The pending counts must go with the
// buffer, or the next flush would send bytes that are no longer there.
void zrqlReleasePageBuffers(PrinterContext *context) {
    context->packbitsBand.clear();
    context->packbitsBand.shrink_to_fit();
    context->pendingBytes = 0;
    context->pendingLines = 0;
    StoreDataDestroy(context);
}
