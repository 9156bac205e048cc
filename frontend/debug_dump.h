// Debug dumps of a job: the option list, each page's raster as PBM, the page data and the
// job's duration, in a private folder per job.
#ifndef ZV_FRONTEND_DEBUG_DUMP_H
#define ZV_FRONTEND_DEBUG_DUMP_H

#include "frontend/job_handle.h"

namespace zv {

// Each step returns 0 or the failure code the calling entry point returns unchanged.
int dumpStartJob(ZroefHandle *handle, OptionlistEntry *options);
int dumpStartPage(ZroefHandle *handle, const int *page);
int dumpRasterData(ZroefHandle *handle, const unsigned char *data, int bytesPerLine, int lines);
int dumpEndPage(ZroefHandle *handle);
int dumpEndJob(ZroefHandle *handle);
void dumpTerminate(ZroefHandle *handle);

}  // namespace zv

#endif
