#include "pagedata/subsystems.h"

#include <string>

#include "pagedata/option_translation.h"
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
    return make_cups_option(options, text, static_cast<int>(size), context);
}

int pdlReadPluvParams(PrinterContext *context, const OptionlistEntry *options, int colour) {
    return zStartJob_PluvParam(context, options, colour);
}
