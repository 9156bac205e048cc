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

// Registration correction is a later part of the driver: every hook reports it missing.
int pdlDigregStartJob(PrinterContext *context, OptionlistEntry *, ZROEFDev *) {
    return pdlSubsystemMissing(context, "registration correction");
}

int pdlDigregStartPage(PrinterContext *context, PdlPageDesc *) {
    return pdlSubsystemMissing(context, "registration correction");
}

int pdlDigregRasterData(PrinterContext *context, const uint8_t *, int, int) {
    return pdlSubsystemMissing(context, "registration correction");
}

int pdlDigregInterpData(PrinterContext *context, const uint8_t *, int, int) {
    return pdlSubsystemMissing(context, "registration correction");
}

int pdlDigregEndJob(PrinterContext *context) {
    return pdlSubsystemMissing(context, "registration correction");
}
