/*
 * Logs a missing subsystem by name, then returns what pdlFail gives for a general error.
 */
#include "pagedata/subsystems.h"

#include <string>

#include "pagedata/pdl_log.h"
#include "pagedata/printer_context.h"

int pdlSubsystemMissing(PrinterContext *context, const char *what) {
    (void)context;
    // Building the std::string requires what to be non-null.
    const std::string text = std::string(what) + " is not available in this build of the driver";
    pdlLogReason(text.c_str());
    return pdlFail(PDL_ERR_GENERAL);
}
