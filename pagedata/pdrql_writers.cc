/*
 * Turns the job, page and band state of the context into stream commands and hands them to the
 * client. The writers build a command with RqlPageDataStream and pass it to pdWrite, which either
 * sends it or, while a page is held, appends it to that page. When the host makes the copies, page
 * and band commands are also kept in storedCommands for replay at the end of the job. Writers
 * return 1 or 0, unlike the entry points with their 0 or -1. The calls must follow the nesting of
 * the stream: job, media, page, bands.
 */
#include "pagedata/pdrql_writers.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "pagedata/DIGREG/digreg_api.h"
#include "pagedata/form_params.h"
#include "pagedata/model_table.h"
#include "pagedata/pdl_log.h"
#include "pagedata/pk_client.h"
#include "pagedata/printer_context.h"

namespace {

// Writes one command and reports the hand-over.
int WriteCommand(PrinterContext *context, const RqlCommand &command) {
    return pdWrite(context, command.Bytes());
}

// PDL version in force: the "ZV_PDL_BV" replacement when non-zero, else the model's.
uint32_t PdlVersion(const PrinterContext *context) {
    if (context->pdlVersionOverride != 0) return static_cast<uint32_t>(context->pdlVersionOverride);
    const ModelRow *row = modelRowAt(context->modelIndex);
    return row != nullptr ? row->pdlVersion : 0;
}

// The page-data commands that travel apart from their band data.
bool SeparateBandData(const PrinterContext *context) {
    // For these the header and the data of a band are flushed apart, and the header carries its
    // size in signed form.
    return pdlCompressKind(context) == kCompressMmr ||
           (context->modelMethod2 & kMethodSplitBandData);
}

}  // namespace

// Gives 0 for a missing context or a model index without a row, so callers can compare the result
// without checking first.
int32_t pdlCompressKind(const PrinterContext *context) {
    const ModelRow *row = context != nullptr ? modelRowAt(context->modelIndex) : nullptr;
    return row != nullptr ? row->compressKind : 0;
}

uint32_t pdlDeviceVersion(const PrinterContext *context) {
    if (context == nullptr) return 0;
    if (context->deviceVersionOverride != 0) {
        return static_cast<uint32_t>(context->deviceVersionOverride);
    }
    const ModelRow *row = modelRowAt(context->modelIndex);
    return row != nullptr ? row->deviceVersion : 0;
}

// Page data goes to the packet-module client (or, in its fallback, to the output descriptor);
// while a page is open it is held back until the page ends.
int pdWrite(PrinterContext *context, std::span<const uint8_t> bytes) {
    if (context != nullptr && context->heldPage.active) {
        try {
            // The bytes are copied, so the caller may reuse its buffer as soon as this returns.
            context->heldPage.bytes.insert(context->heldPage.bytes.end(), bytes.begin(),
                                           bytes.end());
            return 1;
        } catch (const std::bad_alloc &) {
            errorno = PDL_ERR_GENERAL;
            return 0;
        }
    }
    if (context == nullptr || context->client == nullptr ||
        zvpkSendData(context->client, bytes) != 0) {
        errorno = PDL_ERR_GENERAL;
        return 0;
    }
    return 1;
}

// Pushes the client's staged bytes out (or, while a page is held, notes where to).
int pdFlush(PrinterContext *context) {
    if (context != nullptr && context->heldPage.active) {
        try {
            // Only the position is noted: with 5000 bytes held, 5000 is recorded, and
            // pdReleasePage flushes after sending that many.
            context->heldPage.flushes.push_back(context->heldPage.bytes.size());
            return 1;
        } catch (const std::bad_alloc &) {
            errorno = PDL_ERR_GENERAL;
            return 0;
        }
    }
    if (context == nullptr || context->client == nullptr ||
        zvpkFlushSendData(context->client) != 0) {
        errorno = PDL_ERR_GENERAL;
        return 0;
    }
    return 1;
}

void pdHoldPage(PrinterContext *context) {
    if (context == nullptr) return;
    // Throws away what a page that failed to open may have left held.
    context->heldPage.drop();
    context->heldPage.active = true;
    // Remembers where this page's kept commands begin. With 12 commands in the list, pdDropPage
    // later cuts it back to 12.
    context->heldPage.storedFrom = context->storedCommands.size();
}

int pdReleasePage(PrinterContext *context) {
    if (context == nullptr) return 0;
    // The page is moved out and the hold ended first; with the hold still active, pdWrite would
    // append the bytes to the held page again instead of sending them.
    HeldPage page = std::move(context->heldPage);
    context->heldPage.drop();
    // Handed over in pieces the client gathers as it gathered the bands, so the program gets
    // the same commands it got before the page was held.
    constexpr size_t kPiece = 64 * 1024;
    const std::span<const uint8_t> all(page.bytes);
    size_t at = 0;
    // Sends from the current position up to end and remembers how far it got, so successive calls
    // continue without gaps. Sending 150000 bytes takes pieces of 65536, 65536 and 18928. When end
    // equals the position nothing is sent and the call succeeds.
    const auto send = [&](size_t end) {
        while (at < end) {
            const size_t n = std::min(kPiece, end - at);
            if (!pdWrite(context, all.subspan(at, n))) return false;
            at += n;
        }
        return true;
    };
    // The noted positions never decrease, as they were taken while the buffer grew. Two equal ones
    // flush twice with no bytes between them.
    for (const size_t flushAt : page.flushes) {
        if (!send(flushAt) || !pdFlush(context)) return 0;
    }
    // What was written after the last flush goes out here without a flush of its own. After a
    // failure the pieces already sent cannot be taken back.
    return send(all.size()) ? 1 : 0;
}

void pdDropPage(PrinterContext *context) {
    if (context == nullptr) return;
    // Commands kept for copies are cut back together with the page, or the replay would print a
    // page that the first copy lacks. The size comparison covers a list that was emptied during
    // the page by a failed copy, where storedFrom lies past its end.
    if (context->heldPage.active && context->heldPage.storedFrom < context->storedCommands.size()) {
        context->storedCommands.erase(context->storedCommands.begin() +
                                          static_cast<std::ptrdiff_t>(context->heldPage.storedFrom),
                                      context->storedCommands.end());
    }
    context->heldPage.drop();
}

// Copies written bytes to the end of the host-copy list; a failed copy ends host copying.
void pdrql_data_list_add(PrinterContext *context, std::span<const uint8_t> bytes, uint32_t kind) {
    if (context == nullptr) return;
    try {
        PdrqlDataItem item;
        item.kind = kind;
        // The item owns a copy of the bytes, since the command objects of the writers live only
        // for one call.
        item.bytes.assign(bytes.begin(), bytes.end());
        context->storedCommands.push_back(std::move(item));
    } catch (const std::bad_alloc &) {
        // A partial list must never be replayed as a copy.
        context->hostCopies = 0;
        // With hostCopies at 0 the writers stop adding, so the emptied list cannot fill again from
        // the middle of the job.
        pdrql_data_list_free(context);
    }
}

// Releases every kept command.
void pdrql_data_list_free(PrinterContext *context) {
    if (context == nullptr) return;
    // Unlike clear, the swap also returns the list's memory.
    std::vector<PdrqlDataItem>().swap(context->storedCommands);
}

// BeginJob from the model's versions (or their replacements) and the job's resolution.
int pdrqlBeginJob(PrinterContext *context, uint16_t resolution) {
    if (context == nullptr) return 0;
    return WriteCommand(context, RqlPageDataStream::BeginJob(
                                     static_cast<uint16_t>(PdlVersion(context)),
                                     static_cast<uint16_t>(pdlDeviceVersion(context)), resolution,
                                     context->processingMode == PDL_MODE_HOST_GRAY_TO_K));
}

int pdrqlEndJob(PrinterContext *context) {
    if (context == nullptr) return 0;
    return WriteCommand(context, RqlPageDataStream::EndJob());
}

// BeginMedia; a paper index outside the code table is refused rather than read past it.
int pdrqlBeginMedia(PrinterContext *context, int32_t paperIndex, int32_t mediaType,
                    uint8_t duplex) {
    if (context == nullptr) return 0;
    const std::optional<uint8_t> code = RqlPageDataStream::PaperSizeCode(paperIndex);
    if (!code) {
        errorno = PDL_ERR_BAD_PARAMETER;
        pdlLogError("pdrql_writers", __LINE__, PDL_ERR_BAD_PARAMETER);
        return 0;
    }
    RqlMediaHeader media;
    media.paperCode = *code;
    // Paper index 0 stands for a custom size; the width and length next to it come from the user
    // paper size of the context.
    media.custom = paperIndex == 0;
    media.customWidth = static_cast<uint16_t>(context->userPaperWidth);
    media.customLength = static_cast<uint16_t>(context->userPaperLength);
    media.mediaType = mediaType;
    media.duplex = duplex;
    media.a5FedVertically = context->a5FedVertically != 0;
    return WriteCommand(context, RqlPageDataStream::BeginMedia(media));
}

int pdrqlEndMedia(PrinterContext *context) {
    if (context == nullptr) return 0;
    return WriteCommand(context, RqlPageDataStream::EndMedia());
}

// SetPaperSource: the input slot for band-codec models or with model-method 0x1000, else 0.
int pdrqlSetPaperSource(PrinterContext *context) {
    if (context == nullptr) return 0;
    const bool slot = pdlCompressKind(context) == kCompressPluv ||
                      (context->modelMethod2 & kMethodPaperSource) != 0;
    // The command is written in either case, with slot 0 for models that do not take the setting.
    return WriteCommand(context, RqlPageDataStream::SetPaperSource(slot ? context->paperSlot : 0));
}

// BeginPage of the current page; kept for copies before it is written.
int pdrqlBeginPage(PrinterContext *context, const FormInfo *pageForm) {
    if (context == nullptr || pageForm == nullptr) return 0;
    RqlPageHeader page;
    // With registration on, size and offsets come from the registration page, which
    // pdl_startpage_for_digreg must have prepared by now. Otherwise the padded line width and the
    // page lines are used.
    if (pdlRegistrationOn(context) && context->digregPage != nullptr) {
        page.registration = true;
        page.width = static_cast<uint16_t>(context->digregPage->imageWidth);
        page.height = static_cast<uint16_t>(context->digregPage->pageLines);
        page.offsetX = static_cast<int16_t>(context->digregPage->leftOffset);
        page.offsetY = static_cast<int16_t>(context->digregPage->topOffset);
    } else {
        page.width = static_cast<uint16_t>(context->lineWidth);
        // In host grey-to-black mode the header names the height the host gave, not pageLines,
        // which holds two thirds of it: 3300 against 2200.
        page.height = static_cast<uint16_t>(context->processingMode == PDL_MODE_HOST_GRAY_TO_K
                                                ? context->pageDesc[PDL_PAGE_HEIGHT]
                                                : context->pageLines);
    }
    page.rotation = static_cast<uint8_t>(pageForm->rotation);
    page.orientation = static_cast<uint8_t>(pageForm->orientation);
    page.colour = static_cast<uint8_t>(pageForm->color);
    const RqlCommand command = RqlPageDataStream::BeginPage(page);
    if (context->hostCopies) {
        pdrql_data_list_add(context, command.Bytes(), 0);
        // The block is built once, from the first page header of the job that fits, and stays
        // until DropHostCopies. ReplayHostCopies uses it to fill an empty back side.
        if ((context->modelMethod2 & kMethodBlankBackPage) && !context->blankBackPage &&
            command.Size() <= 36) {
            // Up to 36 command bytes, then their count in the last word.
            auto block = std::make_unique<std::array<uint8_t, 40>>();
            std::copy(command.Bytes().begin(), command.Bytes().end(), block->begin());
            const uint32_t size = static_cast<uint32_t>(command.Size());
            std::memcpy(block->data() + 36, &size, sizeof size);
            context->blankBackPage = std::move(block);
        }
    }
    return WriteCommand(context, command);
}

int pdrqlEndPage(PrinterContext *context) {
    if (context == nullptr) return 0;
    const RqlCommand command = RqlPageDataStream::EndPage();
    // Kept only after the write succeeded, so the list holds no page end that was refused.
    if (!WriteCommand(context, command)) return 0;
    if (context->hostCopies) pdrql_data_list_add(context, command.Bytes(), 0);
    return 1;
}

// BlankPage: written first, then kept.
int pdrqlBlankPage(PrinterContext *context) {
    if (context == nullptr) return 0;
    const RqlCommand command = RqlPageDataStream::BlankPage();
    if (!WriteCommand(context, command)) return 0;
    if (context->hostCopies) pdrql_data_list_add(context, command.Bytes(), 0);
    return 1;
}

namespace {

// Depth and colour-space bytes of the current page's image type.
void HalftoneFields(const PrinterContext *context, uint8_t &depth, uint8_t &space) {
    const int32_t type = context->pageDesc[PDL_PAGE_IMAGE_TYPE];
    depth = static_cast<uint8_t>(GetImageDepth(type));
    // With plane attributes the colour space byte is fixed and does not follow the image type; the
    // plane then travels in each band header.
    space = (context->modelMethod2 & kMethodPlaneAttributes)
                ? 15
                : static_cast<uint8_t>(GetColorSpace(type));
}

}  // namespace

int pdrqlPrepareHalftoneImage(PrinterContext *context) {
    if (context == nullptr) return 0;
    uint8_t depth = 0;
    uint8_t space = 0;
    HalftoneFields(context, depth, space);
    const RqlCommand command = RqlPageDataStream::PrepareHalftoneImage(depth, space);
    if (context->hostCopies) pdrql_data_list_add(context, command.Bytes(), 0);
    return WriteCommand(context, command);
}

// One more than the length of the registration command, or -1 when there is no registration page
// or the command has no valid length.
int getDigregParameterSize(const PrinterContext *context) {
    if (context == nullptr || context->digregPage == nullptr) return -1;
    const std::optional<size_t> length =
        RqlPageDataStream::DigregCommandLength(*context->digregPage);
    return length ? static_cast<int>(*length) + 1 : -1;
}

// The registration form; it consumes the page's run lists once written.
int pdrqlPrepareHalftoneImageForDigreg(PrinterContext *context) {
    if (context == nullptr) return 0;
    if (context->digregPage == nullptr) {
        errorno = PDL_ERR_GENERAL;
        return 0;
    }
    uint8_t depth = 0;
    uint8_t space = 0;
    HalftoneFields(context, depth, space);
    std::optional<std::vector<uint8_t>> command;
    try {
        // Building the command allocates memory. A shortage is turned into an empty result and so
        // fails in the same way as a run list that does not fit.
        command =
            RqlPageDataStream::PrepareHalftoneImageForDigreg(depth, space, *context->digregPage);
    } catch (const std::bad_alloc &) {
        command.reset();
    }
    if (!command) {
        // A run list whose byte length does not fit its one-byte field is never sent wrapped.
        errorno = PDL_ERR_GENERAL;
        pdlLogError("pdrql_writers", __LINE__, PDL_ERR_GENERAL);
        return 0;
    }
    if (context->hostCopies) pdrql_data_list_add(context, *command, 0);
    if (!pdWrite(context, *command)) return 0;
    // The run lists are freed only after the write succeeded, the runs before the record that
    // points to them. The pointers are set to null so that a later clean-up does not free them
    // again.
    for (ShiftRunList *&plane : context->digregPage->runLists) {
        if (plane != nullptr) {
            std::free(plane->runs);
            std::free(plane);
            plane = nullptr;
        }
    }
    return 1;
}

// One band: header, then its data, each kept for copies; MMR-like models flush around the data.
int pdrqlTransferHalftoneImage(PrinterContext *context, uint16_t width, uint16_t lines, int16_t x,
                               int16_t y, uint16_t compression, uint32_t size,
                               const uint8_t *data) {
    // A null data pointer is accepted only together with size 0, which writes a header with no
    // band data.
    if (context == nullptr || (size > 0 && data == nullptr)) return 0;
    RqlTransferHeader header;
    header.width = width;
    header.lines = lines;
    header.x = x;
    header.y = y;
    header.compression = compression;
    header.size = size;
    // The size form has to match the way the data travels, so it rests on the same test as the
    // flushes below.
    header.signedSize = SeparateBandData(context);
    header.planeAttributes = (context->modelMethod2 & kMethodPlaneAttributes) != 0;
    header.plane = context->planeNumber;
    header.endOfPage = context->endOfPage;
    const RqlCommand command = RqlPageDataStream::TransferHalftoneImage(header);
    if (!WriteCommand(context, command)) return 0;
    // Header and data are kept as two items of kind 1, which lets the replay flush each of them by
    // itself.
    if (context->hostCopies) pdrql_data_list_add(context, command.Bytes(), 1);
    const bool separate = SeparateBandData(context);
    // The header leaves before its data is staged. While the page is held the flushes are only
    // noted: with 100 bytes held after the header and 400 bytes of data, positions 100 and 500 are
    // recorded.
    if (separate && !pdFlush(context)) return 0;
    const std::span<const uint8_t> bytes(data, size);
    if (!pdWrite(context, bytes)) return 0;
    if (context->hostCopies) pdrql_data_list_add(context, bytes, 1);
    if (separate && !pdFlush(context)) return 0;
    return 1;
}

int pdrql_prtInit(PrinterContext *context, const FormInfo *jobForm) {
    if (context == nullptr || jobForm == nullptr) return 0;
    // Each command is written only if the one before it was accepted, so the stream never has a
    // media section without its job. No page is open at this point, so the commands go to the
    // client at once.
    if (!pdrqlBeginJob(context, static_cast<uint16_t>(jobForm->resolution))) return 0;
    if (!pdrqlBeginMedia(context, jobForm->paperSize, jobForm->mediaType,
                         static_cast<uint8_t>(jobForm->duplex))) {
        return 0;
    }
    return pdrqlSetPaperSource(context);
}

int pdrql_prtEnd(PrinterContext *context) {
    if (context == nullptr) return 0;
    // Closes in the reverse order of pdrql_prtInit, the media before the job.
    if (!pdrqlEndMedia(context)) return 0;
    return pdrqlEndJob(context);
}

int pdrql_pageInit(PrinterContext *context, const FormInfo *pageForm) {
    return pdrqlBeginPage(context, pageForm);
}

int pdrql_pageEnd(PrinterContext *context) {
    return pdrqlEndPage(context);
}

int pdrql_prtBlankPage(PrinterContext *context) {
    return pdrqlBlankPage(context);
}
