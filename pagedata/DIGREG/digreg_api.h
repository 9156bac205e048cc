// Interface of registration correction as the page data generator sees it: the five hooks that
// the Pdl_* entry points call, and the records the command stream and the band codec read.
//
// The hooks are implemented in this folder, in the static library zv_pagedata_digreg, which the
// page data generator links. The generator only keeps the references to the job's registration
// state and band set in its context.
#ifndef ZV_PAGEDATA_DIGREG_DIGREG_API_H
#define ZV_PAGEDATA_DIGREG_DIGREG_API_H

#include <cstdint>

#include "frontend/pdl_interface.h"

struct PrinterContext;

// The registration gaps the printer reports: twelve signed 16-bit values in micrometres, for
// black, yellow, magenta and cyan, each at the left, centre and right measuring position.
struct DigregGapData {
    int16_t gaps[12];
};
static_assert(sizeof(DigregGapData) == 24);

// Interpolation parameters handed back to the caller in the parameter block.
struct DigregInterpParams {
    int32_t vrnm;
    uint8_t fill[6];  // 4 file bytes, 2 flag bytes
    uint8_t reserved0[2];
    int32_t finm;
    uint8_t textLarge[6];
    uint8_t textSmall[6];
    int32_t text;
    int32_t tinm;
    uint8_t lineThick[6];
    uint8_t lineThin[6];
    int32_t line;
    int32_t linm;
    uint8_t bmpImg[6];
    uint8_t bmpEdge[6];
    uint8_t bmpIsolation[6];
    uint8_t reserved1[2];
    int32_t bmp;
    int32_t binm;
    int32_t atnm;
};
static_assert(sizeof(DigregInterpParams) == 88);

// Block shifts of the page, per colour K, Y, M, C.
struct DigregShiftData {
    int32_t axisWidth;   // pixels across which the shift profile runs
    int32_t blockWidth;  // ZVDR_SFWD
    int32_t blockCount;
    int8_t *shifts[4];  // ZVDR_SGMX entries each, the first blockCount used
};

// The block that replaces the gap record in the device record after a successful job set-up.
struct DigregParamBlock {
    uint8_t reserved[8];
    DigregInterpParams interp;
    DigregShiftData shift;
};

// One run of equal blocks, sent as its four bytes stand.
struct ShiftRun {
    uint8_t length;  // in blocks
    int8_t shift;    // command shift in lines
    uint8_t zero;
    uint8_t slope;  // 1 flat, 2 rising, 4 falling
};
static_assert(sizeof(ShiftRun) == 4);

// The runs of one colour; the halftone-image preparation command consumes it and frees the list
// and its runs with free(), so both are allocated with malloc().
struct ShiftRunList {
    uint32_t lastIndex;
    uint32_t count;
    ShiftRun *runs;
};

// One lines/bytes/data triple of a band-image entry.
struct HTIPlane {
    uint32_t lines;
    uint32_t bytes;
    uint8_t *data;  // points into the entry's buffer
};

// A band image: one buffer holding every colour, and where each colour's lines lie in it. The
// page data generator frees the buffer with free() once the image is sent (FreeHTI).
struct HTI {
    uint32_t totalBytes;
    uint8_t *buffer;
    HTIPlane planes[4];
};

enum { DIGREG_PAGE_PARAMS = 7, DIGREG_MAX_ENTRIES = 64 };

// The registration page record: page parameters, run lists and the band images of the job.
struct HTIBandSet {
    uint32_t params[DIGREG_PAGE_PARAMS];  // EXLN, AJLN, 0, SFWD, extra bytes, blend pixels, BKPX
    ShiftRunList *runLists[4];            // K, Y, M, C
    int32_t leftOffset;                   // pixels, not below 0
    int32_t topOffset;                    // lines
    int32_t droppedBlocks;                // blocks dropped at the binding edge
    int32_t blockWidth;                   // SFWD; droppedBlocks x blockWidth = right margin px
    uint8_t ready;                        // a band set is complete
    int32_t combinedLineBytes;
    int32_t depth;
    int32_t imageWidth;  // combined page width in pixels
    int32_t pageLines;   // combined page height in lines
    int32_t entryCount;  // filled entries, below 64
    HTI entries[DIGREG_MAX_ENTRIES];
};

// The generator calls the registration page record by this name as well.
using DigregPageRecord = HTIBandSet;

// The job's registration state; its layout is private to registration correction.
struct DigregInfo;

// Sets the job up: reads the gap record the device record's registration slot references, the
// options and the parameter file; stores the state and band set in the context and puts the
// parameter block into the device record. 0, or non-zero after a log line.
int pdl_startjob_for_digreg(PrinterContext *context, OptionlistEntry *options, ZROEFDev *device);

// Prepares the registration buffers and the band set header of a page. 0 or non-zero.
int pdl_startpage_for_digreg(PrinterContext *context, PdlPageDesc *page);

// Takes raster lines (one run of line bytes per plane) into the shifted band processing.
int pdl_rasterdata_for_digreg(PrinterContext *context, const unsigned char *data, int lineBytes,
                              int lines);

// Takes the interpolation data of the same lines; a complete band set fills the band images.
int pdl_interpdata_for_digreg(PrinterContext *context, const unsigned char *data, int lineBytes,
                              int lines);

// Releases the band images, the band set and the registration state. 0, or 1 without context.
int pdl_endjob_for_digreg(PrinterContext *context);

#endif
