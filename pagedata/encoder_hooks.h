// JBIG band encoding and retouching bound to the printer context; the binding gutter and the
// whole-page ends are declared with the other steps of the page path in subsystems.h.
#ifndef ZV_PAGEDATA_ENCODER_HOOKS_H
#define ZV_PAGEDATA_ENCODER_HOOKS_H

#include <cstdint>

struct PrinterContext;

// Runs the retouch filter of `kind` (with the context's mode, depth and overlap) in place. 0 or -1.
int zrqlRetouchBand(PrinterContext *context, uint8_t *buffer, int lineBytes, int lines, int kind);
// Encodes one band through the JBIG encoder program and sends it. 0, or -1 with errorno -2.
int zrqlJbigBand(PrinterContext *context, int lines, int lineBytes, const uint8_t *bitmap);
// The JBIG staging step, run when the stored band is full or the page's last line is stored.
int zrqlJbigRetouchBand(PrinterContext *context);

#endif
