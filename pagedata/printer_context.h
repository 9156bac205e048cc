// The record one job of the page data generator lives in, and the process-wide error number.
//
// The front end only ever sees the context as an opaque pointer (Pdl_Initialize returns it), so
// this record is ordinary C++: buffers that the generator itself owns are vectors, records of
// other modules are held by pointer and released by their owners' functions in Pdl_Terminate.
#ifndef ZV_PAGEDATA_PRINTER_CONTEXT_H
#define ZV_PAGEDATA_PRINTER_CONTEXT_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/brnt_ref_params.h"
#include "frontend/pdl_interface.h"
#include "pagedata/form_info.h"
#include "pagedata/model_method.h"

// Records of other modules of the generator, reached through the context.
struct ZvpkClient;     // packet-module client
struct GraphicsState;  // drawing state (kept, never read by the page path)
struct DigregInfo;     // registration state of the job
struct HTIBandSet;     // registration page record with its band images
struct JbigProcess;    // external JBIG encoder process and its pipes
struct RetouchBand;    // JBIG band staging with retouch overlap
struct CmmState;       // grey-to-black colour-management arguments and objects

// Error numbers left in errorno by a failing entry point.
enum PdlError : int {
    PDL_ERR_NO_MEMORY = -1,
    PDL_ERR_GENERAL = -2,
    PDL_ERR_BAD_PARAMETER = -6,
    PDL_ERR_PAGE_OVERFLOW = -7,
};

// Processing modes (option translation decides; 129 is the host grey-to-black path).
enum : int32_t { PDL_MODE_NONE = 0, PDL_MODE_NORMAL = 17, PDL_MODE_HOST_GRAY_TO_K = 129 };

// Indices of the five form records of the context, in their order.
enum PdlFormIndex : int {
    PDL_FORM_PREVIOUS = 0,
    PDL_FORM_DEFAULT = 1,
    PDL_FORM_JOB = 2,
    PDL_FORM_PENDING = 3,
    PDL_FORM_CURRENT = 4,
    PDL_FORM_COUNT = 5,
};

// One command kept for copies made on the host: 0 page-level command, 1 band header or data.
struct PdrqlDataItem {
    uint32_t kind = 0;
    std::vector<uint8_t> bytes;
};

// One band of lines of one length, collected before a whole-band encoder runs.
struct StoreData {
    std::vector<uint8_t> lines;  // (band height + 1) x lineBytes, zero-filled when made
    uint32_t count = 0;          // lines stored so far
    uint32_t lineBytes = 0;      // length of each stored line
};

// Work buffers of the band pipeline that keep their room from band to band of a job.
struct JobScratch {
    std::vector<uint8_t> paddedLine;  // a PackBits line padded with zeros to its aligned length
    std::vector<uint8_t> pluvFrame;   // one band-codec frame on its way to the stream
    std::vector<uint8_t> planeLines;  // the lines of one plane gathered for the band codec

    // Gives the memory back.
    void release() {
        std::vector<uint8_t>().swap(paddedLine);
        std::vector<uint8_t>().swap(pluvFrame);
        std::vector<uint8_t>().swap(planeLines);
    }
};

// The open page's page data, held back until the page ends, so that a job that fails inside a
// page can drop that page whole and still close its stream. `flushes` are the held lengths at
// which the client was asked to flush, so the data packets split where they always did;
// `storedFrom` is where the page's commands begin among those kept for host copies.
struct HeldPage {
    bool active = false;
    std::vector<uint8_t> bytes;
    std::vector<size_t> flushes;
    size_t storedFrom = 0;

    // Forgets the page and gives the memory back.
    void drop() {
        active = false;
        std::vector<uint8_t>().swap(bytes);
        std::vector<size_t>().swap(flushes);
    }
};

// The context of one page-data job.
struct PrinterContext {
    // Job control switches.
    uint8_t jobOpen = 0;
    uint8_t pageOpen = 0;
    uint8_t rasterOpen = 0;
    uint8_t firstPage = 0;
    uint8_t bandStore = 0;   // whole-page mode: bands are collected before encoding
    uint8_t hostCopies = 0;  // the generator repeats the job for copies; also the store switch
    uint8_t duplex = 0;
    uint8_t paperSlot = 0;

    int32_t outputFd = -1;
    int32_t modelIndex = -1;
    int32_t registrationMode = 0;  // 2: registration correction on
    int32_t lineWidth = 0;         // pixels per line of the page, a multiple of 32
    int32_t pageLines = 0;         // lines of the page still to come (counted down by the bands)

    // Values of the job options.
    int32_t retouchKind = 0;
    int32_t retouchOverlap = 0;
    int32_t a5FedVertically = 0;
    uint32_t modelMethod2 = 0;  // bits of "ZVVKR2ModelMethod"
    int32_t pdlVersionOverride = 0;
    int32_t deviceVersionOverride = 0;
    int32_t copyCount = 0;

    int32_t pageCounter = 0;      // raster starts of the job
    std::string printerInfoPath;  // "ZV_PrinterInfo_Path"
    // The job's calibration record (malloc'd, released with zrctFreeCalib at job end, cancel or
    // terminate) and its version in the colour API.
    void *calibRecord = nullptr;
    short calibVersion = -1;

    PdlOutBuffer *outBuffer = nullptr;  // made and released through bufferOps

    // Registration correction (registration mode 2); owned by the registration hooks.
    DigregInfo *digregInfo = nullptr;
    HTIBandSet *digregPage = nullptr;

    // Commands kept for host copies, in the order written.
    std::vector<PdrqlDataItem> storedCommands;
    // Page data of the open page, not yet handed to the client.
    HeldPage heldPage;
    // First BeginPage of the job, kept for a blank back side when copies are replayed.
    std::unique_ptr<std::array<uint8_t, 40>> blankBackPage;

    ZvpkClient *client = nullptr;
    PdlBufferOps bufferOps{};  // copy of the table given to Pdl_Initialize
    bool hasBufferOps = false;

    int32_t processingMode = PDL_MODE_NONE;
    CmmState *cmm = nullptr;    // grey-to-black path only
    uint8_t attributeData = 0;  // set while converted grey lines pass through the raster entry
    uint8_t inGrayToKPass = 0;

    // Band codec parameters: the model default, then one record per plane K, Y, M, C.
    BrntRefParams pluvDefault{};
    std::array<BrntRefParams, 4> pluvParams{};

    std::array<FormInfo, PDL_FORM_COUNT> forms{};
    GraphicsState *drawingState = nullptr;

    PdlPageDesc pageDesc{};  // copy of the current page description

    // Job-scoped work buffers, kept from band to band and released with the job.
    JobScratch scratch;

    std::string convertUserPaper;  // "ZV_PDL_ConvertUserpaper"
    int32_t userPaperWidth = 0;
    int32_t userPaperLength = 0;

    JbigProcess *jbig = nullptr;

    // ---- band pipeline ----
    uint8_t backRotation = 0;  // back side of the page is turned (whole-page modes)
    uint8_t firstBand = 0;     // first band of the page (JBIG staging)
    int32_t linesSent = 0;     // y of the next band
    uint8_t planeNumber = 0;   // plane of the band being sent (band attributes)
    uint8_t endOfPage = 0;     // the band being sent ends the page

    // Whole-page buffer.
    std::vector<uint8_t> pageBuffer;
    size_t pageWritePos = 0;
    int32_t pageLineBytes = 0;
    int32_t pageAlignedLineBytes = 0;
    int32_t pageHeight = 0;
    int32_t pageWidth = 0;
    int32_t pageAlignedWidth = 0;
    std::array<int32_t, 4> shiftAmounts{};  // gutter shift of the page

    // PackBits band being built.
    std::vector<uint8_t> packbitsBand;
    size_t pendingBytes = 0;
    int32_t pendingLines = 0;
    int32_t packbitsBandHeight = 0;
    std::vector<uint8_t> packbitsBlankLine;  // code of a blank line of packbitsBlankLength bytes
    int32_t packbitsBlankLength = -1;

    std::vector<uint8_t> pluvOutput;  // band codec output, kept from page to page
    std::vector<uint8_t> jbigReply;   // JBIG encoder reply
    std::unique_ptr<StoreData> storedBand;
    RetouchBand *retouch = nullptr;
};

// Registration correction runs for this job: it was started in registration mode 2.
inline bool pdlRegistrationOn(const PrinterContext *context) {
    return context->registrationMode == 2;
}

// Error number of the last failing entry point; keeps its value until the next failure.
extern int errorno;

// The most recently created context (meaningful only with one context per process).
extern PrinterContext *g_pdlprinterlist;

#endif
