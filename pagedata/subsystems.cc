#include "pagedata/subsystems.h"

#include <string>

#include "pagedata/pdl_log.h"
#include "pagedata/printer_context.h"

int pdlSubsystemMissing(PrinterContext *context, const char *what) {
    (void)context;
    const std::string text = std::string(what) + " is not available in this build of the driver";
    pdlLogReason(text.c_str());
    errorno = PDL_ERR_GENERAL;
    return -1;
}

int pdlTranslateOptions(PrinterContext *context, const OptionlistEntry *options, char *text,
                        size_t size) {
    (void)options;
    (void)text;
    (void)size;
    pdlSubsystemMissing(context, "job option translation");
    return 0;
}

int pdlReadPluvParams(PrinterContext *context, const OptionlistEntry *options, int colour) {
    (void)options;
    (void)colour;
    pdlSubsystemMissing(context, "band-codec parameter options");
    return 0;
}

int pdlJbigStart(PrinterContext *context) { return pdlSubsystemMissing(context, "JBIG encoding"); }

void pdlJbigStop(PrinterContext *context) { (void)context; }

int pdlJbigEncodeLine(PrinterContext *context, int lineBytes, const uint8_t *line) {
    (void)lineBytes;
    (void)line;
    return pdlSubsystemMissing(context, "JBIG encoding");
}

void pdlJbigReleaseBand(PrinterContext *context) { (void)context; }

void pdlComputeGutter(PrinterContext *context) { (void)context; }

int pdlEndPagePluv(PrinterContext *context) {
    return pdlSubsystemMissing(context, "whole-page band-codec encoding");
}

int pdlEndPageMmr(PrinterContext *context) { return pdlSubsystemMissing(context, "MMR encoding"); }

int pdlEndPageJbig(PrinterContext *context) { return pdlSubsystemMissing(context, "JBIG encoding"); }
