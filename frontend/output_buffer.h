// The output buffer the front end lends the page data generator: pending page data collected in
// memory and written to the job's output descriptor (and a dump descriptor) when flushed.
#ifndef ZV_FRONTEND_OUTPUT_BUFFER_H
#define ZV_FRONTEND_OUTPUT_BUFFER_H

#include "frontend/pdl_interface.h"

namespace zv {

inline constexpr int kOutputBufferInitialCapacity = 0x20000;

PdlOutBuffer *Buf_Initialize(int outputFd, int dumpFd);
int Buf_WriteInBuffer(PdlOutBuffer *buffer, const void *source, int length);
int Buf_FlashOfBuffer(PdlOutBuffer *buffer, int *length);
int Buf_RestBytesOfBuffer(PdlOutBuffer *buffer, int *count);
void Buf_Terminate(PdlOutBuffer *buffer);

// The five operations in slot order.
PdlBufferOps outputBufferOps();

}  // namespace zv

#endif
