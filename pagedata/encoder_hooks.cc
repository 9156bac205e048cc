// The page path's JBIG band encoding, retouching, binding gutter and whole-page ends, bound to
// the printer context. The work itself is done by the context-free pieces beside this file
// (jbig_process, jbig_staging, retouch, page_transform, mmr_encoder); here they get their
// settings from the context and their bands go out as TransferHalftoneImage commands.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pagedata/band_pipeline.h"
#include "pagedata/encoder_hooks.h"
#include "pagedata/form_params.h"
#include "pagedata/jbig_process.h"
#include "pagedata/kernels/jbig_staging.h"
#include "pagedata/kernels/mmr_encoder.h"
#include "pagedata/model_table.h"
#include "pagedata/kernels/page_transform.h"
#include "pagedata/pdl_log.h"
#include "pagedata/pdrql_writers.h"
#include "pagedata/printer_context.h"
#include "pagedata/kernels/retouch.h"
#include "pagedata/subsystems.h"

// The context's handles on the encoder program and the page's JBIG staging.
struct JbigProcess {
    std::unique_ptr<zv::pagedata::JBIGProcess> process;
};
// Kept in the context from one staging step to the next within a page, then dropped by
// pdlJbigReleaseBand.
struct RetouchBand {
    std::unique_ptr<zv::pagedata::RetouchBand> band;
};

namespace {

using zv::pagedata::PageShift;
using zv::pagedata::RetouchSettings;

constexpr const char *kUnit = "encoder_hooks";

// Bits per pixel: 1, 2 or 4, chosen by GetImageDepth from the page's image type.
int Depth(const PrinterContext *context) {
    return GetImageDepth(context->pageDesc[PDL_PAGE_IMAGE_TYPE]);
}

// A model index without a row counts as a model without the flag.
bool DeviceFlag(const PrinterContext *context) {
    const ModelRow *row = modelRowAt(context->modelIndex);
    return row != nullptr && row->deviceFlag != 0;
}

// What the retouch filters read of the context.
RetouchSettings RetouchSettingsOf(const PrinterContext *context) {
    // Built afresh for each use, so a change of mode, overlap or image type in the context takes
    // effect at the next call.
    return RetouchSettings{.processingMode = context->processingMode,
                           .depth = Depth(context),
                           .overlap = context->retouchOverlap,
                           .wholePage = context->bandStore != 0};
}

// The page's shift amounts as the gutter computation left them in the context.
PageShift ShiftOf(const PrinterContext *context) {
    // The indexes must match the order in which pdlComputeGutter stores the amounts: two
    // horizontal ones in bits, then two vertical ones in lines.
    return PageShift{.srcLeftSkipBits = context->shiftAmounts[0],
                     .dstLeftOffsetBits = context->shiftAmounts[1],
                     .srcTopSkipLines = context->shiftAmounts[2],
                     .dstTopOffsetLines = context->shiftAmounts[3],
                     .rotate = context->backRotation != 0};
}

// Frees the whole-page buffer and forgets the page geometry.
void ReleasePage(PrinterContext *context, bool clearGeometry) {
    // Swapping with an empty vector returns the memory, where clear() would keep a whole page's
    // capacity allocated.
    std::vector<uint8_t>().swap(context->pageBuffer);
    context->pageWritePos = 0;
    // pdlEndPagePluv keeps the geometry; the MMR and JBIG ends clear it.
    if (clearGeometry) {
        context->pageLineBytes = 0;
        context->pageAlignedLineBytes = 0;
        context->pageHeight = 0;
        context->pageWidth = 0;
        context->pageAlignedWidth = 0;
    }
}

// The buffered page's geometry, checked against the buffer; false when it does not hold.
bool PageGeometry(const PrinterContext *context, size_t &lineBytes, size_t &lines) {
    // The line length must be positive because it is the divisor below. A height of 0 is allowed
    // and describes a page with no lines.
    if (context->pageBuffer.empty() || context->pageLineBytes <= 0 || context->pageHeight < 0) {
        return false;
    }
    lineBytes = static_cast<size_t>(context->pageLineBytes);
    lines = static_cast<size_t>(context->pageHeight);
    // Dividing the buffer size avoids the product of length and lines, which could overflow. A
    // buffer of 1000 bytes with lines of 100 holds 10 lines, so a height of 11 is refused.
    return context->pageBuffer.size() / lineBytes >= lines;
}

// A zero-filled buffer, or false without memory.
bool Allocate(std::vector<uint8_t> &buffer, size_t size) {
    try {
        // assign also overwrites what the vector held before, so a reused buffer comes out all
        // zero.
        buffer.assign(size, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Moves the buffered page into `out` (lines of `dstLineBytes`, 0 for the page's own line
// length) with the page's gutter shift or turn; false when the page or the sizes do not hold.
bool MovePage(const PrinterContext *context, size_t dstLineBytes, std::vector<uint8_t> &out) {
    size_t lineBytes = 0;
    size_t lines = 0;
    if (!PageGeometry(context, lineBytes, lines)) return false;
    if (dstLineBytes == 0) dstLineBytes = lineBytes;
    // The order matters: a target line shorter than the source is refused first, then `out` gets
    // its full size, and only then does the move write into it.
    return dstLineBytes >= lineBytes && Allocate(out, dstLineBytes * lines) &&
           zv::pagedata::movePage(context->pageBuffer, lineBytes, lines, out, dstLineBytes,
                                  ShiftOf(context), Depth(context));
}

// Hands the page's lines one by one to the line encoder, as the raster intake would.
int EncodeLines(PrinterContext *context, const std::vector<uint8_t> &page, size_t lineBytes,
                size_t lines) {
    // Each call gets the page's total number of lines, not the number left. The first failure
    // stops the loop, with the earlier lines already handed on.
    for (size_t i = 0; i < lines; ++i) {
        if (zrqlEncodeLine(context, static_cast<int>(lines), static_cast<int>(lineBytes),
                           page.data() + i * lineBytes) != 0) {
            return -1;
        }
    }
    return 0;
}

}  // namespace

int zrqlRetouchBand(PrinterContext *context, uint8_t *buffer, int lineBytes, int lines, int kind) {
    if (context == nullptr || buffer == nullptr || lineBytes <= 0 || lines <= 0) return -1;
    // The qualified name calls the context-free filter, not this function again. Both factors are
    // widened before the multiplication, as their product may not fit an int.
    return zv::pagedata::zrqlRetouchBand(
        RetouchSettingsOf(context),
        std::span(buffer, static_cast<size_t>(lineBytes) * static_cast<size_t>(lines)), lineBytes,
        lines, kind);
}

int zrqlJbigBand(PrinterContext *context, int lines, int lineBytes, const uint8_t *bitmap) {
    // The tests run from left to right, so the context and the handle are checked for null before
    // anything is read through them. The reply buffer must already exist; pdlJbigEncodeLine
    // allocates it.
    if (context == nullptr || !context->pageOpen || !context->rasterOpen ||
        pdlCompressKind(context) != kCompressJbig || context->jbigReply.empty() ||
        context->jbig == nullptr || !context->jbig->process || bitmap == nullptr || lines <= 0 ||
        lineBytes <= 0) {
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    const int bandHeight = getBandLineCount(context);
    // The encoder works on bits, not pixels: 4960 pixels at depth 2 are 9920 bits.
    const uint32_t widthBits =
        static_cast<uint32_t>(context->lineWidth) * static_cast<uint32_t>(Depth(context));
    // The page's height for the first band's header: what is still to come, this band, and the
    // lines already stored for the next band.
    const StoreData *next = context->storedBand.get();
    // pageLines still counts the line being handled (it is 1 at the page's last line), and that
    // line is already in the band or the store, hence the minus one. With 69 left, a band of 32
    // and an empty store, the page has 69 + 32 - 1 = 100 lines.
    const int64_t pageLines =
        static_cast<int64_t>(context->pageLines) + lines + (next != nullptr ? next->count : 0) - 1;
    bool firstBand = context->firstBand != 0;
    // Tested for the first band only, as its header is what uses the height. The upper limit keeps
    // the cast to 32 bits below from cutting the number.
    if (firstBand && (pageLines < lines || pageLines > UINT32_MAX))
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    const auto payload = zv::pagedata::jbigEncodePageBand(
        *context->jbig->process,
        std::span(bitmap, static_cast<size_t>(lines) * static_cast<size_t>(lineBytes)), widthBits,
        static_cast<uint32_t>(lines), static_cast<uint32_t>(bandHeight),
        static_cast<uint32_t>(pageLines), firstBand, context->jbigReply);
    if (!payload) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    // Written back after a successful encode only, so a failed one leaves the context's flag as it
    // was.
    context->firstBand = firstBand ? 1 : 0;
    // The command carries the width in pixels, although the encoder was given bits. The band's
    // position is linesSent, which zrqlJbigRetouchBand brings up to date just before each send.
    if (!pdrqlTransferHalftoneImage(context, static_cast<uint16_t>(context->lineWidth),
                                    static_cast<uint16_t>(lines), 0,
                                    static_cast<int16_t>(context->linesSent), RQL_COMP_JBIG,
                                    static_cast<uint32_t>(payload->size()), payload->data())) {
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    return 0;
}

// Joins the context-free staging step to this context: the step receives the stored lines and two
// callbacks, one that retouches a buffer in place and one that encodes and sends a band.
int zrqlJbigRetouchBand(PrinterContext *context) {
    StoreData *store = context != nullptr ? context->storedBand.get() : nullptr;
    if (store == nullptr) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    // Made at the first step and reused by later ones; pdlJbigReleaseBand deletes it. The nothrow
    // form gives null on lack of memory, which the next test turns into an ordinary failure.
    if (context->retouch == nullptr) {
        context->retouch = new (std::nothrow) RetouchBand;
        if (context->retouch == nullptr) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    const RetouchSettings settings = RetouchSettingsOf(context);
    const int kind = context->retouchKind;
    // The step keeps its count in this local variable. The context's own counter is signed, so the
    // value is converted on the way in and out.
    uint32_t sent = static_cast<uint32_t>(context->linesSent);
    auto retouch = [&](std::span<uint8_t> buffer, int lineBytes, int lines) {
        return zv::pagedata::zrqlRetouchBand(settings, buffer, lineBytes, lines, kind);
    };
    auto send = [&](std::span<const uint8_t> band, int lines, int lineBytes) {
        // zrqlJbigBand reads the band's position from the context, so the step's count has to be
        // stored there before the call.
        context->linesSent = static_cast<int32_t>(sent);
        return zrqlJbigBand(context, lines, lineBytes, band.data());
    };
    bool release = false;
    // A pageLines of 1 tells the step that the page's last line has been stored, so no further
    // line will fill up the band.
    const int rc = zv::pagedata::zrqlJbigRetouchBandStep(
        context->retouch->band,
        zv::pagedata::StoredBandRef{store->lines, store->count, store->lineBytes},
        context->pageLines == 1, context->retouchOverlap, getBandLineCount(context), retouch, send,
        sent, release);
    // Stored on failure too, so the context agrees with the step's count whatever the result.
    context->linesSent = static_cast<int32_t>(sent);
    // Must wait until the step has returned: it deletes the retouch band and the store, and the
    // step works on references into both.
    if (release) pdlJbigReleaseBand(context);
    return rc == 0 ? 0 : pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
}

int pdlJbigStart(PrinterContext *context) {
    // The new program is started before the old handle is deleted, so a failed start leaves the
    // previous encoder in place.
    auto process = zv::pagedata::createJBIGProcess();
    if (!process) {
        pdlLogReason("the JBIG encoder program /usr/bin/zvjbigqlm could not be started");
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    delete context->jbig;
    context->jbig = new (std::nothrow) JbigProcess{std::move(process)};
    return context->jbig != nullptr ? 0 : pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
}

void pdlJbigStop(PrinterContext *context) {
    if (context == nullptr) return;
    // Frees the staging buffers along with the encoder. The pointer is set to null below, so a
    // second stop does no harm and zrqlJbigBand refuses further bands.
    pdlJbigReleaseBand(context);
    delete context->jbig;
    context->jbig = nullptr;
}

// Takes one raster line into the stored band. Most lines end there; a full band or the page's last
// line goes on to zrqlJbigRetouchBand, which retouches, encodes and sends.
int pdlJbigEncodeLine(PrinterContext *context, int lineBytes, const uint8_t *line) {
    if (line == nullptr || lineBytes <= 0) return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    // The reply buffer is twice the raw band: lines of 1240 bytes in a band of 128 give 1240 * 128
    // * 2 = 317440 bytes.
    const size_t replySize =
        static_cast<size_t>(lineBytes) * static_cast<size_t>(getBandLineCount(context)) * 2;
    // A store made for another line length is replaced only while it is empty, because replacing
    // it later would drop lines not yet sent.
    StoreData *store = context->storedBand.get();
    if (store != nullptr && store->lineBytes != static_cast<uint32_t>(lineBytes) &&
        store->count == 0) {
        StoreDataDestroy(context);
        context->jbigReply.clear();
        // The old pointer dangles after StoreDataDestroy; null makes the next test create a store
        // for the new length.
        store = nullptr;
    }
    if (store == nullptr && StoreDataNew(context, lineBytes) != 0) return -1;
    // Allocates only when the size differs, so the buffer is reused from band to band.
    if (context->jbigReply.size() != replySize && !Allocate(context->jbigReply, replySize)) {
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    const int stored = StoreRasterData(context, line, lineBytes);
    if (stored < 0) return -1;
    // The last line forces the step even when the band is not full; otherwise a short final band
    // would never be sent.
    if (stored == 1 || context->pageLines == 1) return zrqlJbigRetouchBand(context);
    return 0;
}

// Called when the step asks for it and again by pdlJbigStop. Deleting null is harmless, so
// repeated calls are fine, and the next pdlJbigEncodeLine builds what it needs again.
void pdlJbigReleaseBand(PrinterContext *context) {
    if (context == nullptr) return;
    delete context->retouch;
    context->retouch = nullptr;
    StoreDataDestroy(context);
    std::vector<uint8_t>().swap(context->jbigReply);
}

void pdlComputeGutter(PrinterContext *context) {
    // Resolution, binding and duplex come from the job's form, not from a page's. There are two
    // widths below: rasterWidth is the context's pageWidth, while pageWidth comes from the page
    // description.
    const FormInfo &job = context->forms[PDL_FORM_JOB];
    const PageShift shift = zv::pagedata::computeGutter(
        zv::pagedata::GutterInput{.deviceFlag = DeviceFlag(context),
                                  .resolution = job.resolution,
                                  .bindEdge = job.bindEdge,
                                  .bindEdgeShiftMm = job.bindEdgeShift,
                                  .duplex = job.duplex != 0,
                                  .pageCounter = context->pageCounter,
                                  .rasterWidth = context->pageWidth,
                                  .depth = Depth(context),
                                  .pageWidth = context->pageDesc[PDL_PAGE_WIDTH],
                                  .processingMode = context->processingMode});
    // ShiftOf reads these back by index when the page is moved, so this function has to run before
    // the page ends that call MovePage.
    context->shiftAmounts = {shift.srcLeftSkipBits, shift.dstLeftOffsetBits, shift.srcTopSkipLines,
                             shift.dstTopOffsetLines};
    context->backRotation = shift.rotate ? 1 : 0;
}

// Moves the page if the model's flag asks for it, retouches it in place, then feeds it to the line
// encoder. Each way out gives the page buffer back.
int pdlEndPagePluv(PrinterContext *context) {
    size_t lineBytes = 0;
    size_t lines = 0;
    if (!PageGeometry(context, lineBytes, lines) ||
        // The page buffer keeps one run of line bytes per line: a four-plane page is not in it.
        IsColor(context->pageDesc[PDL_PAGE_IMAGE_TYPE])) {
        ReleasePage(context, false);
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    std::vector<uint8_t> moved;
    if (DeviceFlag(context) && !MovePage(context, 0, moved)) {
        ReleasePage(context, false);
        return pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    // A reference, so without the flag the page buffer itself is retouched and encoded and no
    // second copy is made.
    std::vector<uint8_t> &page = DeviceFlag(context) ? moved : context->pageBuffer;
    int rc = 0;
    // A page of no lines skips the filter; EncodeLines then has nothing to do and the result is 0.
    if (lines > 0 &&
        zv::pagedata::zrqlRetouchBand(RetouchSettingsOf(context), page, static_cast<int>(lineBytes),
                                      static_cast<int>(lines), context->retouchKind) != 0) {
        rc = pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    if (rc == 0) rc = EncodeLines(context, page, lineBytes, lines);
    // Only now, because `page` may be the context's own buffer.
    ReleasePage(context, false);
    return rc;
}

int pdlEndPageMmr(PrinterContext *context) {
    // Negative values are raised to 0 first, since a negative int turned into size_t would become
    // a huge number. In the width test below, 8191 bytes (65528 bits) still pass and 8192 (65536)
    // do not.
    const size_t aligned = static_cast<size_t>(std::max(context->pageAlignedLineBytes, 0));
    const size_t lines = static_cast<size_t>(std::max(context->pageHeight, 0));
    std::vector<uint8_t> page;
    std::vector<uint8_t> coded;
    int rc = 0;
    // The band header carries width and lines in 16 bits: a wider page is refused, not wrapped.
    if (aligned * 8 > UINT16_MAX || lines > UINT16_MAX || !MovePage(context, aligned, page) ||
        !Allocate(coded, page.size())) {
        rc = pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    // Runs after the move, so the filter sees the shifted page with its padded lines, and before
    // coding, so its changes are part of what is sent.
    if (rc == 0 && context->retouchKind != 0 && lines > 0 &&
        zv::pagedata::zrqlRetouchBand(RetouchSettingsOf(context), page, static_cast<int>(aligned),
                                      static_cast<int>(lines), context->retouchKind) != 0) {
        rc = pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    }
    if (rc == 0) {
        // Coding that does not fit in the raw page's size gives 0: the raw page goes out.
        const size_t n = zv::pagedata::encode_to_MMR(page, aligned, lines, coded);
        const bool raw = n == 0;
        // The whole page goes out as one band at position 0. Its width is that of the padded line
        // in bits, not the page's pixel width.
        if (!pdrqlTransferHalftoneImage(
                context, static_cast<uint16_t>(aligned * 8), static_cast<uint16_t>(lines), 0, 0,
                raw ? RQL_COMP_NONE : RQL_COMP_MMR, static_cast<uint32_t>(raw ? page.size() : n),
                raw ? page.data() : coded.data())) {
            rc = pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
        }
    }
    // Reached on failure as well, so no page data stays behind for the next page.
    ReleasePage(context, true);
    return rc;
}

int pdlEndPageJbig(PrinterContext *context) {
    const size_t lineBytes = static_cast<size_t>(std::max(context->pageLineBytes, 0));
    const size_t lines = static_cast<size_t>(std::max(context->pageHeight, 0));
    std::vector<uint8_t> page;
    // A target length of 0 keeps the page's own line length, which is why EncodeLines can use
    // lineBytes for the moved copy. Unlike the other two page ends, this one calls no retouch
    // filter itself.
    int rc = MovePage(context, 0, page) ? 0 : pdlFail(PDL_ERR_GENERAL, kUnit, __LINE__);
    if (rc == 0) rc = EncodeLines(context, page, lineBytes, lines);
    ReleasePage(context, true);
    return rc;
}
