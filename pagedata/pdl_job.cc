/*
 * Drives a job through its states: a context is made, a job opened, pages opened, fed and closed,
 * the job ended, the context freed. The flags jobOpen, pageOpen and rasterOpen in the context
 * decide which call is accepted next, and a call out of order fails with errorno set. Job commands
 * go straight to the packet module client, while page commands are held from PdlStartPage until
 * PdlEndPage releases them whole. Where the host makes the copies, the kept commands are written
 * again in PdlEndJob. In host grey-to-black mode the colour state in cmm is set up and ended once
 * per page.
 */
#include "pagedata/pdl_job.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "base/child_process.h"
#include "base/io.h"
#include "base/text.h"
#include "pagedata/calib_params.h"
#include "pagedata/cmm.h"
#include "pagedata/DIGREG/digreg_api.h"
#include "pagedata/band_pipeline.h"
#include "pagedata/form_params.h"
#include "pagedata/model_table.h"
#include "pagedata/pdl_log.h"
#include "pagedata/pdrql_writers.h"
#include "pagedata/pk_client.h"
#include "pagedata/printer_context.h"
#include "pagedata/subsystems.h"
#include "pkmodule/model_method.h"

namespace {

// Room for the job attribute text, its terminating zero included.
constexpr size_t kJobAttributeSize = 8192;

// Largest page the stream can describe: widths travel in 16 bits, line positions signed.
constexpr int kMaxPageWidth = 65535;
constexpr int kMaxPageLines = 32767;

// The default form: paper size code 2, 600 dpi, everything else 0.
FormInfo DefaultForm() {
    FormInfo form{};
    form.paperSize = 2;
    form.resolution = 600;
    return form;
}

// Decimal value of an option, or nothing when it is absent.
bool DecimalOption(const OptionlistEntry *options, std::string_view key, long &out) {
    // An absent key leaves out untouched, so a caller can preset a default, as StartRegistration
    // does with 600 dpi. Text that does not begin with a number reads as 0 and still counts as
    // present.
    const char *value = cups_option_get_value(options, key);
    if (value == nullptr) return false;
    out = std::strtol(value, nullptr, 10);
    return true;
}

// Clears the per-job fields of the band pipeline.
void ResetBandPipeline(PrinterContext *context) {
    // Runs last in PdlStartJob, so page counts and buffers of an earlier job cannot leak into the
    // new one; ReplayHostCopies depends on the parity of pageCounter.
    zrqlReleasePageBuffers(context);
    context->linesSent = 0;
    context->pageCounter = 0;
    context->pageBuffer.clear();
    context->pageWritePos = 0;
    context->planeNumber = 0;
    context->endOfPage = 0;
}

// Writes the stored commands again for each further copy made on the host.
int ReplayHostCopies(PrinterContext *context) {
    // With an odd count in duplex the last sheet has no back side: 3 pages fill sheet one and only
    // the front of sheet two. The next copy would then start on that back. Models without
    // kMethodBlankBackPage get one blank page here, which pdrqlBlankPage also keeps, so the
    // replayed copies carry it too.
    const bool oddPages = (context->pageCounter % 2) == 1;
    if (context->duplex && oddPages && !(context->modelMethod2 & kMethodBlankBackPage)) {
        if (!pdrql_prtBlankPage(context)) return pdlFail(PDL_ERR_GENERAL);
    }
    const int32_t kind = pdlCompressKind(context);
    const bool flushBands = kind == kCompressMmr || kind == kCompressJbig;
    // Counting starts at 1 because the first copy has already gone out page by page; a copyCount
    // of 3 replays the list twice.
    for (int copy = 1; copy < context->copyCount; ++copy) {
        // For the other models the back side is filled before each further copy with the kept page
        // header and an end-of-page byte, with no band data between them.
        if ((context->modelMethod2 & kMethodBlankBackPage) && context->blankBackPage &&
            context->duplex && oddPages) {
            uint32_t size = 0;
            // pdrqlBeginPage stores the header in the first 36 bytes of the block and its length
            // in the word at offset 36. A length above 36 would run into that word, so it fails
            // the replay.
            std::memcpy(&size, context->blankBackPage->data() + 36, sizeof size);
            const uint8_t endPage = 0x13;
            if (size > 36 || !pdWrite(context, {context->blankBackPage->data(), size}) ||
                !pdWrite(context, {&endPage, 1})) {
                return pdlFail(PDL_ERR_GENERAL);
            }
        }
        for (const PdrqlDataItem &item : context->storedCommands) {
            if (!pdWrite(context, item.bytes)) return pdlFail(PDL_ERR_GENERAL);
            // Kind 1 marks band headers and band data. For MMR and JBIG models each of them is
            // flushed by itself, so it is not gathered with the command after it.
            if (item.kind == 1 && flushBands && !pdFlush(context)) return pdlFail(PDL_ERR_GENERAL);
        }
    }
    return 0;
}

// Ends host copying: the stored commands and the blank back side go.
void DropHostCopies(PrinterContext *context) {
    // Clearing hostCopies makes the writers stop keeping commands; the blank back page must go
    // too, or the next job would reuse the header of this one.
    pdrql_data_list_free(context);
    context->hostCopies = 0;
    context->blankBackPage.reset();
}

// Releases the buffers a cancelled or ended job may leave.
void ReleaseJobBuffers(PrinterContext *context) {
    // Also runs for a context that PdlInitialize could not finish, so it has to cope with a
    // missing cmm. After it cmm is null, and PdlStartJob makes a new one when the mode needs it.
    zv::pagedata::ReleaseCalibRecord(context);
    if (CmmState *cmm = context->cmm) {
        (void)TerminateCmm(cmm->cmsObj, cmm->ctObj, cmm->htObj, context);
        delete cmm;
        context->cmm = nullptr;
    }
    context->scratch.release();
    zrqlReleasePageBuffers(context);
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<uint8_t>().swap(context->pageBuffer);
    context->pageWritePos = 0;
    pdlJbigReleaseBand(context);
}

// Registration set-up of a job: the printer's gaps into a block of their own for the hook, which
// replaces it by the job's registration record; then that record's shift part is reset.
int StartRegistration(PrinterContext *context, OptionlistEntry *options, ZROEFDev *device) {
    // Returns 0, or -1 with errorno set. The hook takes over the gap block through
    // device->registrationData and leaves its own record in the same field, so the pointer means
    // different things before and after the call.
    if (device == nullptr) return pdlFail(PDL_ERR_BAD_PARAMETER);
    zvpipe::RegistrationGaps gaps{};
    // Gaps that cannot be read count as zero gaps; the job goes on without them.
    if (zvpkGetDigregData(context->client, &gaps) != 0) gaps = zvpipe::RegistrationGaps{};
    static_assert(sizeof gaps == sizeof(DigregGapData));
    // Allocated with calloc because the block changes hands and is released with free.
    auto *block = static_cast<DigregGapData *>(std::calloc(1, sizeof(DigregGapData)));
    if (block == nullptr) return pdlFail(PDL_ERR_BAD_PARAMETER);
    std::memcpy(block, &gaps, sizeof gaps);
    device->registrationData = block;
    const int rc = pdl_startjob_for_digreg(context, options, device);
    // A negative result is reported as a general error, a positive one as a bad parameter.
    if (rc != 0) {
        // The hook frees the gap block once it has read it; one it left is ours to free.
        if (device->registrationData == block) {
            std::free(block);
            device->registrationData = nullptr;
        }
        return pdlFail(rc < 0 ? PDL_ERR_GENERAL : PDL_ERR_BAD_PARAMETER);
    }
    long sgmx = 0;
    auto *params = static_cast<DigregParamBlock *>(device->registrationData);
    if (!DecimalOption(options, "ZVDR_SGMX", sgmx) || params == nullptr) {
        return pdlFail(PDL_ERR_BAD_PARAMETER);
    }
    // The shift buffers hold the block count scaled by resolution (halved at 300 dpi): never
    // clear past them.
    long resolution = 600;
    DecimalOption(options, "Resolution", resolution);
    // The smaller of the two counts is cleared. With ZVDR_SGMX 100, 300 dpi holds 50 entries and
    // 50 are cleared; 1200 dpi holds 200 and 100 are cleared. The clamp turns a negative count
    // into 0, which would otherwise become a huge size_t, and stops at 1048576.
    long held = resolution == 300 ? sgmx >> 1 : (resolution == 1200 ? sgmx << 1 : sgmx);
    const size_t clear = static_cast<size_t>(std::clamp(std::min(sgmx, held), 0L, 1L << 20));
    for (int8_t *shifts : params->shift.shifts) {
        if (shifts != nullptr) std::memset(shifts, 0, clear);
    }
    // Leaves one block wider than any page accepted by PdlStartPage, with its shifts at zero.
    params->shift.axisWidth = 0;
    params->shift.blockWidth = INT32_MAX;
    params->shift.blockCount = 1;
    return 0;
}

}  // namespace

PrinterContext *CreatePrinterContext(int outputFd) {
    // The newest context becomes the one PdlSigtermHandler ends, so of several live contexts only
    // the last made is reached from there.
    auto *context = new (std::nothrow) PrinterContext;
    if (context == nullptr) {
        errorno = PDL_ERR_NO_MEMORY;
        return nullptr;
    }
    context->outputFd = outputFd;
    g_pdlprinterlist = context;
    return context;
}

void DeletePrinterContext(PrinterContext *context) {
    if (context == nullptr) return;
    CleanGraphicsState(context);
    // A registration job that failed after its set-up, or was never ended, leaves its state.
    if (context->digregInfo != nullptr || context->digregPage != nullptr) {
        (void)pdl_endjob_for_digreg(context);
    }
    // The global pointer is cleared before the delete, so the signal handler cannot pick up a
    // freed context. A newer context registered in the meantime is left in place.
    if (g_pdlprinterlist == context) g_pdlprinterlist = nullptr;
    delete context;
}

int IsDigregData(const PrinterContext *context) {
    return context != nullptr && pdlRegistrationOn(context) ? 1 : 0;
}

// Each step runs only while ok holds, and a failure leads to the single exit below, where
// PdlTerminate releases whatever was set up so far. Without a Buf_Initialize hook, success leaves
// *outBuffer as the caller had it.
PrinterContext *PdlInitialize(PdlBufferOps *ops, PdlOutBuffer **outBuffer, const char *modelName,
                              int outputFd, int dumpFd) {
    if (ops == nullptr || outBuffer == nullptr || modelName == nullptr) {
        errorno = PDL_ERR_GENERAL;
        return nullptr;
    }
    PrinterContext *context = CreatePrinterContext(outputFd);
    if (context == nullptr) {
        errorno = PDL_ERR_GENERAL;
        return nullptr;
    }
    const FormInfo defaults = DefaultForm();
    context->forms[PDL_FORM_DEFAULT] = defaults;
    context->forms[PDL_FORM_JOB] = defaults;
    context->forms[PDL_FORM_PENDING] = defaults;
    context->forms[PDL_FORM_CURRENT] = defaults;
    bool ok = InitializeGraphicsState(context) != 0;
    if (ok) {
        // The model index has to be known before pdlCompressKind is asked, since the compression
        // kind comes from that row of the model table. An unknown model name gives a negative
        // index and ends the set-up.
        context->modelIndex = getPrinterID(modelName);
        ok = context->modelIndex >= 0;
    }
    if (ok && pdlCompressKind(context) == kCompressJbig) ok = pdlJbigStart(context) == 0;
    if (ok && ops->Buf_Initialize != nullptr) {
        // The hooks are copied, so the caller's table need not outlive this call; hasBufferOps
        // tells PdlTerminate that the copy is filled.
        context->bufferOps = *ops;
        context->hasBufferOps = true;
        context->outBuffer = ops->Buf_Initialize(outputFd, dumpFd);
        *outBuffer = context->outBuffer;
    }
    if (ok) {
        context->client = zvpkNew(2, outputFd);
        ok = context->client != nullptr;
    }
    if (!ok) {
        PdlTerminate(context);
        *outBuffer = nullptr;  // released with the context
        // Set after the clean-up, so the caller reads this value and not one left by a release
        // step.
        errorno = PDL_ERR_GENERAL;
        return nullptr;
    }
    return context;
}

// The order matters: the attribute text goes to the client before page information is asked for,
// output starts before the first command is written, and jobOpen is set last. A start that fails
// on the way therefore leaves the job closed, and PdlEndJob refuses it.
int PdlStartJob(PrinterContext *context, OptionlistEntry *options, int registrationMode,
                ZROEFDev *device) {
    if (context == nullptr || options == nullptr) return pdlFail(PDL_ERR_BAD_PARAMETER);
    // An open job keeps its settings: the options are not translated over them.
    if (context->jobOpen) return pdlFail(PDL_ERR_GENERAL);

    std::vector<char> text(kJobAttributeSize, '\0');
    if (!pdlTranslateOptions(context, options, text.data(), text.size())) {
        return pdlFail(errorno == PDL_ERR_GENERAL ? PDL_ERR_GENERAL : PDL_ERR_BAD_PARAMETER);
    }
    context->registrationMode = registrationMode;
    if (context->processingMode == PDL_MODE_HOST_GRAY_TO_K) {
        // The colour state outlives a job that ended normally and is reused; only its arguments
        // are filled again.
        if (context->cmm == nullptr) context->cmm = new (std::nothrow) CmmState;
        if (context->cmm == nullptr) return pdlFail(PDL_ERR_BAD_PARAMETER);
        CmmState &cmm = *context->cmm;
        // Has to come before *device is cleared further down, because it is given the host's
        // device record.
        if (SetCmmArgParams(device, options, &cmm.cms, &cmm.ct, &cmm.ht) != 0)
            return pdlFail(PDL_ERR_BAD_PARAMETER);
        cmm.page.Release();
    }

    if (zvpkSetJobAttr(context->client, text.data()) != 0) return pdlFail(PDL_ERR_BAD_PARAMETER);
    PageInfoRecord pageInfo{};
    // This record is the source of the job form and of the colour mode tested for the band-codec
    // parameters.
    if (zvpkGetPageInfo(context->client, &pageInfo) != 0) return pdlFail(PDL_ERR_BAD_PARAMETER);

    long modelMethod = 0;
    if (!DecimalOption(options, "ZVModelMethod", modelMethod)) return pdlFail(PDL_ERR_GENERAL);
    if (device != nullptr) *device = ZROEFDev{};
    // The slot as the host passed it may be a previous job's released record: the colour-table
    // start only ever gets a record this job built, and this job has built none.
    if (context->cmm != nullptr) context->cmm->ct.pCalib = nullptr;
    const unsigned long bits = static_cast<unsigned long>(modelMethod);
    if (bits & kMMCalibration) {
        long calibType = 0;
        if (DecimalOption(options, "ZVOptCalibType", calibType) && calibType == 5) {
            // The read status is not judged here but handed to GetORDOParam, and any result from
            // that other than 1 refuses the job.
            const int status = zvpkGetCalibData(context->client, options);
            if (zv::pagedata::GetORDOParam(context, options, device, 0, status) != 1)
                return pdlFail(PDL_ERR_BAD_PARAMETER);
            // The colour-table start reads the record in the version it was built in.
            if (context->cmm != nullptr && context->calibRecord != nullptr) {
                context->cmm->ct.pCalib = context->calibRecord;
                context->cmm->ct.nCalibVer = context->calibVersion;
            }
        }
    }
    // Both the option bit and the job's own registration setting must be on. StartRegistration has
    // set errorno already, so its result is passed on unchanged.
    if ((bits & kMMRegistration) && pdlRegistrationOn(context)) {
        const int rc = StartRegistration(context, options, device);
        if (rc != 0) return rc;
    }
    // A clock that cannot be set does not stop the job.
    if (bits & kMMDeviceClock) (void)zvpkSetTime(context->client);

    if (zvpkStartOutput(context->client) < 0) return pdlFail(PDL_ERR_GENERAL);

    // The job form must be filled first, since pdrql_prtInit takes resolution, paper size, media
    // type and duplex from it for the opening commands.
    if (!getFormParam(context, &pageInfo, &context->forms[PDL_FORM_JOB]) ||
        !pdrql_prtInit(context, &context->forms[PDL_FORM_JOB])) {
        return pdlFail(PDL_ERR_BAD_PARAMETER);
    }
    if (context->modelMethod2 & kMethodPluvFromOptions) {
        const bool colour = zv::base::EqualsNoCase(pageInfo.color_mode, "color");
        if (!pdlReadPluvParams(context, options, colour ? 1 : 0)) {
            return pdlFail(PDL_ERR_BAD_PARAMETER);
        }
    }
    // A band-codec model has no other source for its plane parameters, so without the option bit
    // the job is refused.
    if (pdlCompressKind(context) == kCompressPluv &&
        !(context->modelMethod2 & kMethodPluvFromOptions)) {
        return pdlFail(PDL_ERR_BAD_PARAMETER);
    }

    context->forms[PDL_FORM_PENDING] = context->forms[PDL_FORM_JOB];
    context->forms[PDL_FORM_CURRENT] = context->forms[PDL_FORM_JOB];
    // PdlStartPage begins each page form from this slot, so a rotation set for one page does not
    // carry into the next.
    context->forms[PDL_FORM_PREVIOUS] = context->forms[PDL_FORM_JOB];
    CleanGraphicsState(context);
    if (!InitializeGraphicsState(context)) return pdlFail(PDL_ERR_GENERAL);
    context->jobOpen = 1;
    context->firstPage = 1;
    ResetBandPipeline(context);
    return 0;
}

// Opens a page in two stages: checks and geometry first, then the held part that begins with the
// page header. A failure after pageOpen is set leaves the page open, to be dropped by
// PdlCancelJob.
int PdlStartPage(PrinterContext *context, int *page) {
    if (context == nullptr || page == nullptr) return pdlFail(PDL_ERR_GENERAL);
    if (context->processingMode == PDL_MODE_HOST_GRAY_TO_K) {
        if (context->cmm == nullptr) return pdlFail(PDL_ERR_GENERAL);
        CmmState &cmm = *context->cmm;
        // The colour state depends on the page width, so it is set up for each page and ended in
        // PdlEndPage or on cancel.
        cmm.ht.nPixels = page[PDL_PAGE_WIDTH];
        if (InitializeCmm(&cmm.cms, &cmm.ct, &cmm.ht, context) != 0) {
            (void)TerminateCmm(cmm.cmsObj, cmm.ctObj, cmm.htObj, context);
            return pdlFail(PDL_ERR_GENERAL);
        }
        cmm.page.StartPage(page[PDL_PAGE_WIDTH], page[PDL_PAGE_HEIGHT]);
        // Written into the caller's array before the copy below, so the stored descriptor, from
        // which depth and colour space are later derived, has the type of the converted data.
        page[PDL_PAGE_IMAGE_TYPE] = 134;
    }
    std::memcpy(context->pageDesc, page, sizeof context->pageDesc);
    if (!context->jobOpen || context->pageOpen) return pdlFail(PDL_ERR_GENERAL);
    const int width = page[PDL_PAGE_WIDTH];
    const int height = page[PDL_PAGE_HEIGHT];
    // A page the stream's 16-bit fields cannot describe is refused, never written wrapped.
    if (width <= 0 || width > kMaxPageWidth - 31 || height > kMaxPageLines) {
        return pdlFail(PDL_ERR_BAD_PARAMETER);
    }
    // The first page needs no request, since zvpkStartOutput has already opened the output.
    if (!context->firstPage && zvpkNextPage(context->client) != 0) return pdlFail(PDL_ERR_GENERAL);
    // From here to the end of the page nothing reaches the client: a job that fails inside the
    // page drops it whole and can still end with the pages before it.
    pdHoldPage(context);

    FormInfo &current = context->forms[PDL_FORM_CURRENT];
    current = context->forms[PDL_FORM_PREVIOUS];
    int32_t rotation = 0;
    get_image_degree(current.orientation, page[PDL_PAGE_ROTATION], rotation);
    current.rotation = rotation;

    // Short pages are raised to 32 lines, so a height of 20 gives 32. In host grey-to-black mode
    // this is replaced by two lines for every three of the height: 3300 gives 2200, and so does
    // 3301, because the division drops the remainder.
    context->pageLines = height < 32 ? 32 : height;
    if (context->processingMode == PDL_MODE_HOST_GRAY_TO_K) context->pageLines = height / 3 * 2;
    // Rounds up to a multiple of 32: 4961 becomes 4992, and 4992 stays as it is.
    context->lineWidth = (width + 31) / 32 * 32;

    // Must precede pdrql_pageInit, because the page header takes its size and offsets from the
    // registration page when there is one.
    if (pdlRegistrationOn(context) && pdl_startpage_for_digreg(context, &context->pageDesc) != 0) {
        return pdlFail(PDL_ERR_GENERAL);
    }
    if (!pdrql_pageInit(context, &current)) return -1;
    context->pageOpen = 1;
    context->firstPage = 0;
    if (context->rasterOpen) return pdlFail(PDL_ERR_GENERAL);
    if (zrqlStartRaster(context, &context->pageDesc) != 0) return pdlFail(PDL_ERR_GENERAL);
    return 0;
}

int PdlRasterData(PrinterContext *context, const unsigned char *data, int bytesPerLine, int lines) {
    return zrqlRasterData(context, data, bytesPerLine, lines);
}

// Converts the grey and attribute lines into the cmm buffer and feeds the result to the normal
// raster path. In any other mode the data is ignored and the call succeeds.
int PdlAttributeData(PrinterContext *context, const unsigned char *data, int bytesPerLine,
                     int lines) {
    if (context == nullptr || data == nullptr) return -1;
    if (context->processingMode != PDL_MODE_HOST_GRAY_TO_K) return 0;
    if (context->cmm == nullptr) return pdlFail(PDL_ERR_GENERAL);
    std::vector<uint8_t> &converted = context->cmm->converted;
    int lineBytes = 0;
    int count = 0;
    const int rc =
        ConvertGray8ToK1(context, data, bytesPerLine, lines, converted, lineBytes, count);
    if (rc != 0) return pdlFail(rc == -6 ? PDL_ERR_BAD_PARAMETER : PDL_ERR_GENERAL);
    // A call may yield no finished lines; that is success with nothing to send.
    if (count == 0) return 0;
    // The two flags mark the raster call as coming from this pass. They are cleared before the
    // result is returned, so a failed call does not leave them set for the next PdlRasterData.
    context->inGrayToKPass = 1;
    context->attributeData = 1;
    const int sent = zrqlRasterData(context, converted.data(), lineBytes, count);
    context->inGrayToKPass = 0;
    context->attributeData = 0;
    return sent;
}

int PdlInterpData(PrinterContext *context, const unsigned char *data, int bytesPerLine, int lines) {
    return zrqlInterpData(context, data, bytesPerLine, lines);
}

// Everything written here still lands in the held page; only pdReleasePage hands it to the client.
// If the last bands or the trailer fail, the whole page is dropped instead and the job stays open.
int PdlEndPage(PrinterContext *context) {
    if (context == nullptr || !context->pageOpen) return pdlFail(PDL_ERR_GENERAL);
    // The last band of the page leaves here; losing it must not pass as success.
    const bool bandsSent = zrqlEndRaster(context) == 0;
    // Returns with pageOpen still set, so PdlCancelJob can drop the page.
    if (context->rasterOpen) return pdlFail(PDL_ERR_GENERAL);
    context->forms[PDL_FORM_CURRENT] = context->forms[PDL_FORM_PENDING];
    const bool trailer = pdrql_pageEnd(context) != 0;
    context->pageOpen = 0;
    if (!bandsSent || !trailer) {
        pdDropPage(context);
        return pdlFail(PDL_ERR_GENERAL);
    }
    if (!pdReleasePage(context)) return pdlFail(PDL_ERR_GENERAL);
    if (context->processingMode == PDL_MODE_HOST_GRAY_TO_K && context->cmm != nullptr) {
        CmmState &cmm = *context->cmm;
        return TerminateCmm(cmm.cmsObj, cmm.ctObj, cmm.htObj, context);
    }
    return 0;
}

// The copies are replayed before the media and job are closed, because they belong inside the same
// media section as the first copy.
int PdlEndJob(PrinterContext *context) {
    if (context == nullptr || !context->jobOpen || context->rasterOpen)
        return pdlFail(PDL_ERR_GENERAL);
    if ((context->modelMethod2 & kMethodHostCopies) && context->hostCopies) {
        const int replayed = ReplayHostCopies(context);
        // Dropped before the result is looked at, so a failed replay leaves no list to be replayed
        // by a second call.
        DropHostCopies(context);
        if (replayed != 0) return -1;
    }
    if (!pdrql_prtEnd(context)) return -1;
    if (zvpkEndOutput(context->client) == -1) return pdlFail(PDL_ERR_GENERAL);
    if (pdlRegistrationOn(context)) (void)pdl_endjob_for_digreg(context);
    const FormInfo defaults = context->forms[PDL_FORM_DEFAULT];
    context->forms[PDL_FORM_JOB] = defaults;
    context->forms[PDL_FORM_PENDING] = defaults;
    context->forms[PDL_FORM_CURRENT] = defaults;
    context->jobOpen = 0;
    context->pageOpen = 0;
    // The state object stays for the next job, but its arguments and buffers go. The pCalib
    // pointer is cleared before the record it refers to is released just below.
    if (context->cmm != nullptr) {
        ClearCmmArgParams(&context->cmm->cms, &context->cmm->ct, &context->cmm->ht);
        context->cmm->ct.pCalib = nullptr;
        context->cmm->page.Release();
        std::vector<uint8_t>().swap(context->cmm->converted);
    }
    zv::pagedata::ReleaseCalibRecord(context);
    return 0;
}

int PdlCancelJob(PrinterContext *context) {
    if (context == nullptr) return pdlFail(PDL_ERR_GENERAL);
    // The open page, which never reached the client, goes with its raster; the job stays open,
    // so that ending it still closes the stream after the pages that were whole.
    pdDropPage(context);
    // Read before the flag is cleared, since the colour state is ended here only for a page that
    // was open.
    const bool pageWasOpen = context->pageOpen != 0;
    context->rasterOpen = 0;
    context->pageOpen = 0;
    if (pageWasOpen && context->processingMode == PDL_MODE_HOST_GRAY_TO_K &&
        context->cmm != nullptr) {
        CmmState &cmm = *context->cmm;
        (void)TerminateCmm(cmm.cmsObj, cmm.ctObj, cmm.htObj, context);
    }
    // This frees cmm as well, so in host grey-to-black mode PdlStartPage fails until the job is
    // ended and a new one started. Clearing rasterOpen above is what lets PdlEndJob through.
    ReleaseJobBuffers(context);
    return 0;
}

// Also the clean-up path of a failed PdlInitialize, so not every part need exist. The context is
// deleted last because the steps before it read their handles from it, and the caller must not use
// the pointer afterwards.
int PdlTerminate(PrinterContext *context) {
    if (context == nullptr) return -1;
    if (pdlCompressKind(context) == kCompressJbig) pdlJbigStop(context);
    zvpkDestroy(context->client);
    context->client = nullptr;
    std::string().swap(context->printerInfoPath);
    if (context->hasBufferOps && context->outBuffer != nullptr &&
        context->bufferOps.Buf_Terminate != nullptr) {
        context->bufferOps.Buf_Terminate(context->outBuffer);
    }
    context->outBuffer = nullptr;
    ReleaseJobBuffers(context);
    DropHostCopies(context);
    DeletePrinterContext(context);
    return 0;
}

// Finds its context through the global pointer, as a signal handler gets no argument of its own.
// It ends the process at once, so a page still held in memory is not sent.
void PdlSigtermHandler() {
    // Only async-signal-safe calls here: a frame write, a wait and _exit.
    PrinterContext *context = g_pdlprinterlist;
    if (context != nullptr && context->client != nullptr) {
        ZvpkClient *client = context->client;
        // Without a running program there are no pipes to close and no child to wait for, and the
        // handler simply exits. Closing both pipes before the wait gives the program an end of
        // input, so the wait does not depend on the frame alone.
        if (client->mode == kZvpkModeProgram && client->pipes.commandFd >= 0) {
            const unsigned char frame[4] = {240, 0, 0, 0};
            (void)zv::base::WriteOnce(client->pipes.commandFd, frame, sizeof frame);
            ::close(client->pipes.commandFd);
            ::close(client->pipes.dataFd);
            // A wait without a deadline is a bare waitpid loop: nothing here allocates or locks.
            if (client->process > 0) (void)zv::base::ChildProcess::Adopt(client->process).Wait();
        }
    }
    ::_exit(0);
}
