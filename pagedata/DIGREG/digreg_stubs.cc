// The band path of registration correction is not built yet: its two hooks fail the job cleanly.
#include "pagedata/DIGREG/digreg_api.h"
#include "pagedata/subsystems.h"

namespace {

int Missing(PrinterContext *context) {
    return pdlSubsystemMissing(context, "registration correction's band path");
}

}  // namespace

int pdl_rasterdata_for_digreg(PrinterContext *context, const unsigned char *, int, int) {
    return Missing(context);
}

int pdl_interpdata_for_digreg(PrinterContext *context, const unsigned char *, int, int) {
    return Missing(context);
}
