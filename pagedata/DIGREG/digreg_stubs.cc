// Registration correction is not built yet: each hook fails the job cleanly. The real hooks take
// this library's place at link time.
#include "pagedata/DIGREG/digreg_api.h"
#include "pagedata/subsystems.h"

namespace {

int Missing(PrinterContext *context) {
    return pdlSubsystemMissing(context, "registration correction");
}

}  // namespace

int pdl_startjob_for_digreg(PrinterContext *context, OptionlistEntry *, ZROEFDev *) {
    return Missing(context);
}

int pdl_startpage_for_digreg(PrinterContext *context, PdlPageDesc *) {
    return Missing(context);
}

int pdl_rasterdata_for_digreg(PrinterContext *context, const unsigned char *, int, int) {
    return Missing(context);
}

int pdl_interpdata_for_digreg(PrinterContext *context, const unsigned char *, int, int) {
    return Missing(context);
}

int pdl_endjob_for_digreg(PrinterContext *context) {
    return Missing(context);
}
