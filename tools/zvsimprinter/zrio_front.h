// The in-process front: the seven transport-hook functions over an engine, so that the protocol
// client can talk to the simulated printer without any wire. Channels 0 (print data), 1 (control)
// and 2 (resource, also opened as 258).
#pragma once

#include <cstdint>

#include "tools/zvsimprinter/engine.h"

namespace zvsim {

// A handle over an engine the caller owns and keeps alive until zrioDestroy.
void *zrio_attach(Engine &engine);

// "sim:<state file>" loads the state into an engine the handle owns; null on any failure.
void *zrioCreate(const char *address);
int zrioOpen(void *handle, int channel, int reserved, void **information, int timeout);
int zrioWrite(void *handle, int channel, const void *bytes, int32_t *length, int timeout);
int zrioRead(void *handle, int channel, void *buffer, int32_t *length, int timeout);
// Hands out a buffer from malloc holding one event packet; the caller frees it.
int zrioEventRead(void *handle, int channel, void **buffer, int32_t *length, int timeout);
int zrioClose(void *handle, int channel);
void zrioDestroy(void *handle);

}  // namespace zvsim
