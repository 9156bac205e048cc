// The front end's per-job state, shared by the entry points and the debug dump.
#ifndef ZV_FRONTEND_JOB_HANDLE_H
#define ZV_FRONTEND_JOB_HANDLE_H

#include <sys/time.h>

#include <memory>
#include <string>

#include "base/library.h"
#include "frontend/pdl_interface.h"

// One job of the host filter, from zroefInit to zroefTerm.
struct ZroefHandle {
    long debugMode = 0;      // 0 none, 1 copy, 2 dump only
    std::string dumpFolder;  // empty: no dump folder
    int dumpDataFd = 0;      // "pdldata.bin", or 0
    int pageImageFd = 0;     // current page's "%d.pbm", or 0
    int pageCounter = 0;
    timeval jobStart{};
    timeval jobEnd{};
    std::unique_ptr<PdlBufferOps> bufferOps;
    std::string modelName;
    int outputFd = -1;          // in dump mode 2 the "pdldata.bin" descriptor
    bool outputIsDump = false;  // outputFd was replaced by "pdldata.bin"
    zv::base::Library library;
    std::unique_ptr<PdlFunctionTable> table;
    void *context = nullptr;
    PdlOutBuffer *outputBuffer = nullptr;
};

#endif
