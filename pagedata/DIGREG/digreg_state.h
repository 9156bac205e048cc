// The job state of registration correction and the helpers its stages share. Private to this
// folder: the page data generator only sees the hooks and records of digreg_api.h.
#ifndef ZV_PAGEDATA_DIGREG_DIGREG_STATE_H
#define ZV_PAGEDATA_DIGREG_DIGREG_STATE_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pagedata/DIGREG/digreg_api.h"

// Source names of the failure line, one per unit of the subsystem.
inline constexpr const char *kSrcLineReader = "DIGREG/libzorvan_rql_common";
inline constexpr const char *kSrcCommon = "DIGREG/libzorvan_digreg_common";
inline constexpr const char *kSrcStartJob1 = "DIGREG/libzorvan_digreg_for_pdl_startjob1";
inline constexpr const char *kSrcStartJob2 = "DIGREG/libzorvan_digreg_for_pdl_startjob2";
inline constexpr const char *kSrcTesmo = "DIGREG/libzorvan_digreg_devdepend_tesmo_patch";
inline constexpr const char *kSrcStartPage = "DIGREG/libzorvan_digreg_for_pdl_startpage";
inline constexpr const char *kSrcEndJob = "DIGREG/libzorvan_digreg_for_pdl_endjob";

// Writes the failure line and returns 1, the hooks' failure value.
int digregFail(const char *source, int line, int err);

struct BandDataBuffer {
    uint8_t *data;
    int lines;
    int width;  // bytes
};

// The exact profile value of a block and its slope code (1 flat, 2 rising, 4 falling).
struct BeforeCorrectGap {
    double value;
    uint8_t slope;
};

// One side (image or attribute) of the band machinery.
struct DigregBandSide {
    BandDataBuffer finished[4];
    BandDataBuffer filling[4];
    int inputLines;
    int finishedLines;
    int fillingLines;
    int lineBytes;
    uint8_t pageDone;
    uint8_t topInsertDone;
    int currentOutputLine;
};

enum : int { kBindNone = 0, kBindRight = 1, kBindLeft = 2 };

// Allocated zero-filled (calloc) and released with free(): it must stay a plain record.
struct DigregInfo {
    HTIBandSet *bandSet;
    DigregGapData gaps;

    int jobPageWidth;   // pixels
    int jobPageLength;  // pixels
    int landscape;      // requested orientation 4 or 5
    int orientation;    // requested IPP orientation

    int pageNumber;
    int colorMode;   // 0 mono, 1 colour, 2 auto
    int planeOrder;  // 128 when the image type has bit 7
    int pageWidth;
    int pageLines;
    int imageType;
    int planeCount;

    int axisWidth;  // pixels across which the shift profile runs
    int otherDimension;
    int mappedLandscape;
    int mappedOrientation;

    int jobMargins[4];  // top, bottom, left, right
    int pageMargins[4];
    int bindEdge;  // 1 top, 2 left, 3 bottom, 4 right, after the paper's turns

    int pageGutter;
    int imageWidth;
    int imageLines;
    int topDropLines;
    int topInsertLines;
    int bottomLimit;  // 0: none
    int gutterShift;  // pixels, signed

    BeforeCorrectGap *beforeGaps[4];
    int8_t *cmdGaps[4];
    uint8_t *drvGaps[4];

    double profile[4][3];  // a, b, c of y = a x^2 + b x + c

    int sfwd;
    int sgmx;
    int ajln;
    int exln;
    int bkpx;
    int blockCount;
    int droppedBlocks;
    int bindRemainder;
    int bindOffset;
    int bindMode;
    int tomd;
    int topx;
    char *parameterFile;

    DigregBandSide attribute;
    BandDataBuffer attributeTransfer[4];
    BandDataBuffer attributeProtruded[4];

    DigregBandSide image;
    BandDataBuffer imageTransfer[4];
    BandDataBuffer imageProtruded[4];
    BandDataBuffer combined[4];
    BandDataBuffer growthPrevious[4];
    BandDataBuffer growthWork[4];
    BandDataBuffer growthResult[4];
    int growthLines[4];
    int carriedLines;

    int sflt;
    int sfct;
    int sfrt;
    int trll;
    int trlu;
    int ngtn;
    int btmx;
    int bpmx;
    int bcmx;
    int bdmx;

    int boundaryBits;
    int resolution;
    int resolution2;
    int depth;
    int pageCounter;
    uint8_t depthByte;

    int numberUp;
    int jobBindEdge;
    int gutterPx;
    int feedDirection;
    uint8_t landRotation[4];
    uint8_t hostRotation;
    uint8_t rotatePrint;
    int jobColorMode;
    int duplex;
    int smdt;
    int smoothMode;
    int exbp;
};

// Line reader and parameter file.
using LineSkipFn = int (*)(char *line);
using LineParseFn = int (*)(char *line, void *context);
int cups_common_read_text_file_by_one_line(const char *path, LineSkipFn skip, LineParseFn parse,
                                           void *context);
int DigregSkipLine(char *line);
int DigregParseLine(char *line, void *interp);  // interp: DigregInterpParams*

// Options and file of job set-up, in their calling order; 0 or 1.
int ReadDigregOptions(OptionlistEntry *options, DigregInfo *state, DigregInterpParams *interp);
int ScaleDigregOptions(DigregInfo *state);
int ReadDigregParameterFile(OptionlistEntry *options, DigregInfo *state,
                            DigregInterpParams *interp);
// The ranges job options must meet before any of them sizes or indexes anything.
int CheckDigregRanges(const DigregInfo *state);
int SetDigregInterpData(DigregInfo *state, DigregInterpParams *interp);
uint16_t GetSpecialSmoothModeFlag(int row, int mode);

// Shift profiles.
int SetDigregShiftData(DigregInfo *state, DigregShiftData *out);
int TesmoPatchRivise(DigregInfo *state, DigregShiftData *out, double bindingOffset);
void FreeDigregShiftData(DigregShiftData *out);

// Buffer family.
int GetBandDataBuffer(BandDataBuffer *buffer, int width, int lines, bool clear);
void FreeBandDataBuffer(BandDataBuffer *buffer);
int GetOneColorImageBufferMemory(BandDataBuffer *buffer, int width, int lines);
void FreeAllColorImageBufferMemory(BandDataBuffer *set);  // four buffers
int GetOneColorAttributeBitMapMemory(BandDataBuffer *buffer, int width, int lines);
void FreeAllColorAttributeBitMapMemory(BandDataBuffer *set);
int GetOneColorImageTransferMemory(BandDataBuffer *buffer, int width, int lines);
void FreeImageTransferMemory(BandDataBuffer *buffer);
int GetAttributeTransferMemory(BandDataBuffer *buffer, int width, int lines);
void FreeAttributeTransferMemory(BandDataBuffer *buffer);
int GetProtrudedImageMemory(BandDataBuffer *buffer, int width, int lines);
void FreeProtrudedImageMemory(BandDataBuffer *buffer);
int GetProtrudedAttributeMemory(BandDataBuffer *buffer, int width, int lines);
void FreeProtrudedAttributeMemory(BandDataBuffer *buffer);
int GetOneColorCombineBandDataMemory(BandDataBuffer *buffer, int width, int lines);
void FreeOneColorCombineBandDataMemory(BandDataBuffer *buffer);
int GetGrowthInterpolateFlagMemory(DigregInfo *state, int colour, int width, int lines);
void FreeGrowthInterpolateFlagMemory(DigregInfo *state, int colour);
void FreeDigregInfoMemory(DigregInfo *state);
void FreeCmdGapArrayMemory(DigregInfo *state);
void FreeDrvGapArrayMemory(DigregInfo *state);
void FreeBeforeCorrectGapArrayMemory(DigregInfo *state);

// Geometry helpers.
int CheckInputImageTypeAndGetPlaneBit(int imageType, int *bits);
int GetColorMaxCount(const DigregInfo *state);
int GetColorOffset(const DigregInfo *state, int colour);
int GetAppointedBoundaryWidthByteFromPaperPixelWidth(int widthPx, int bitsPerPixel,
                                                     int boundaryBits);
void GetDigregLeftMargin(const DigregInfo *state, int *out);
int GetBlendPixels(uint8_t depth, int topx, int sfwd, int sgmx);
int GetExtraBytes(uint8_t depth, int topx, int sfwd, int sgmx, uint16_t boundaryBits, int offsetPx,
                  int bkpx);
int GetCombinedLineWidthBytes(const DigregInfo *state, int *extra);
void DecideMarginAndBindEdgeByPaperRotationInfo(int turns, int direction, int *margins, int *edge);

// a * b in size_t, or nothing when either is negative or the product overflows.
std::optional<size_t> DigregBytes(long long a, long long b);

#endif
