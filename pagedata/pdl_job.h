// Job and page control of the page data generator: the bodies of the ten Pdl_* entry points.
//
// Entry points return 0 or -1 with errorno set (Pdl_Initialize the context or nullptr). The C
// edge in pdl_exports.cc only forwards to these.
#ifndef ZV_PAGEDATA_PDL_JOB_H
#define ZV_PAGEDATA_PDL_JOB_H

#include "frontend/pdl_interface.h"

struct PrinterContext;

PrinterContext *PdlInitialize(PdlBufferOps *ops, PdlOutBuffer **outBuffer, const char *modelName,
                              int outputFd, int dumpFd);
int PdlStartJob(PrinterContext *context, OptionlistEntry *options, int registrationMode,
                ZROEFDev *device);
int PdlStartPage(PrinterContext *context, int *page);
int PdlRasterData(PrinterContext *context, const unsigned char *data, int bytesPerLine, int lines);
int PdlAttributeData(PrinterContext *context, const unsigned char *data, int bytesPerLine,
                     int lines);
int PdlInterpData(PrinterContext *context, const unsigned char *data, int bytesPerLine, int lines);
int PdlEndPage(PrinterContext *context);
int PdlEndJob(PrinterContext *context);
int PdlCancelJob(PrinterContext *context);
int PdlTerminate(PrinterContext *context);

// Makes a zero-filled context for the output descriptor and makes it the current one; nullptr
// and errorno -1 without memory.
PrinterContext *CreatePrinterContext(int outputFd);
// Frees the drawing state and the context.
void DeletePrinterContext(PrinterContext *context);
// 1 when registration correction is on for the job, else 0 (also without a context).
int IsDigregData(const PrinterContext *context);

// SIGTERM handler a host may install: ends the current context's packet module program and
// exits. Does only async-signal-safe work.
void PdlSigtermHandler();

#endif
