// Steps of the page path that other parts of the generator provide: option translation, the
// band-codec parameters, JBIG, the whole-page ends, the gutter and the host grey-to-black path
// (registration correction's hooks are in DIGREG/digreg_api.h).
#ifndef ZV_PAGEDATA_SUBSYSTEMS_H
#define ZV_PAGEDATA_SUBSYSTEMS_H

#include <cstddef>
#include <cstdint>

#include "frontend/pdl_interface.h"

struct PrinterContext;

// Job options into the attribute text and the context's settings; 1 or 0.
int pdlTranslateOptions(PrinterContext *context, const OptionlistEntry *options, char *text,
                        size_t size);
// Per-plane band-codec parameters from the options; 1 or 0.
int pdlReadPluvParams(PrinterContext *context, const OptionlistEntry *options, int colour);

// JBIG encoder process of the model (started at initialisation, stopped at termination).
int pdlJbigStart(PrinterContext *context);
void pdlJbigStop(PrinterContext *context);
// One line into the JBIG band staging; 0 or -1.
int pdlJbigEncodeLine(PrinterContext *context, int lineBytes, const uint8_t *line);
// Releases the JBIG staging of the page.
void pdlJbigReleaseBand(PrinterContext *context);

// Binding-gutter amounts of the page at raster start.
void pdlComputeGutter(PrinterContext *context);
// Whole-page ends of the band-codec, MMR and JBIG models; 0 or -1.
int pdlEndPagePluv(PrinterContext *context);
int pdlEndPageMmr(PrinterContext *context);
int pdlEndPageJbig(PrinterContext *context);

#endif
