// The exported C edge of libzorvanlumor: checks the arguments the C++ side cannot, then forwards.
#include "base/export.h"
#include "frontend/pdl_interface.h"
#include "pagedata/pdl_job.h"

namespace {

PrinterContext *Context(void *context) {
    return static_cast<PrinterContext *>(context);
}

}  // namespace

// Creates the context of one job and starts the packet module program.
ZV_EXPORT_C void *Pdl_Initialize(PdlBufferOps *ops, PdlOutBuffer **outBuffer, const char *modelName,
                                 int outputFd, int dumpFd) {
    return PdlInitialize(ops, outBuffer, modelName, outputFd, dumpFd);
}

// Translates the options and opens the job.
ZV_EXPORT_C int Pdl_StartJob(void *context, OptionlistEntry *options, int registrationMode,
                             int reserved, ZROEFDev *device) {
    (void)reserved;
    return PdlStartJob(Context(context), options, registrationMode, device);
}

// Opens a page.
ZV_EXPORT_C int Pdl_StartPage(void *context, int *page) {
    return PdlStartPage(Context(context), page);
}

// Takes raster lines of the open page.
ZV_EXPORT_C int Pdl_RasterData(void *context, unsigned char *data, int bytesPerLine, int lines) {
    return PdlRasterData(Context(context), data, bytesPerLine, lines);
}

// Takes grey and attribute lines of the host grey-to-black path.
ZV_EXPORT_C int Pdl_AttributeData(void *context, unsigned char *data, int bytesPerLine, int unused,
                                  int lines, int unused2) {
    (void)unused;
    (void)unused2;
    return PdlAttributeData(Context(context), data, bytesPerLine, lines);
}

// Takes the interpolation data of registration correction.
ZV_EXPORT_C int Pdl_InterpData(void *context, unsigned char *data, int bytesPerLine, int unused,
                               int lines, int *range) {
    (void)unused;
    (void)range;
    return PdlInterpData(Context(context), data, bytesPerLine, lines);
}

// Closes the open page.
ZV_EXPORT_C int Pdl_EndPage(void *context) {
    return PdlEndPage(Context(context));
}

// Closes the job.
ZV_EXPORT_C int Pdl_EndJob(void *context) {
    return PdlEndJob(Context(context));
}

// Releases the job's buffers.
ZV_EXPORT_C int Pdl_CancelJob(void *context) {
    return PdlCancelJob(Context(context));
}

// Ends the packet module program and frees the context.
ZV_EXPORT_C int Pdl_Terminate(void *context) {
    return PdlTerminate(Context(context));
}

// SIGTERM handler for hosts that install it.
ZV_EXPORT_C void sigtermHandler() {
    PdlSigtermHandler();
}

// The ten entry points with the types the front end binds them by.
[[maybe_unused]] static constexpr PdlFunctionTable kSlotOrder = {
    Pdl_Initialize, Pdl_StartJob, Pdl_StartPage, Pdl_RasterData, Pdl_AttributeData,
    Pdl_InterpData, Pdl_EndPage,  Pdl_EndJob,    Pdl_CancelJob,  Pdl_Terminate,
};
