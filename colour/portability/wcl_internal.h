// The layer's own helpers behind the flat calls, shared by its sources and its tests.
#ifndef ZV_COLOUR_PORTABILITY_WCL_INTERNAL_H
#define ZV_COLOUR_PORTABILITY_WCL_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "colour/portability/wcl.h"

namespace zv::wcl {

// Longest path, terminator included, that the layer copies or builds.
inline constexpr size_t kMaxPath = 1024;

// A zero-filled record of the given type with its lock ready, or null.
WclHandle *HandleNew(uint32_t type);
// Destroys the lock and frees the record; 0 for null.
int HandleDelete(WclHandle *handle);
// The per-type releases zrWclCloseHandle dispatches to.
int EventDelete(WclHandle *event);
int ThreadDelete(WclHandle *thread);
int FileMapDelete(WclHandle *mapping);

// The absolute deadline of a wait of ms milliseconds started at now.
timespec WaitDeadline(timespec now, uint32_t ms);

// Threads blocked in a wait on the event now (tests use it to know a waiter has gone to sleep).
int EventWaiterCount(WclHandle *event);

// Searches the ':'-separated folders for a readable entry named fileName and writes its
// normalised path, cut to size - 1 characters; the length written, or 0.
size_t FindPath(const char *searchList, const char *fileName, char *buffer, size_t size);
// Collapses '/' runs and removes ".", ".." and trailing '/' components after a '/'.
std::string NormalisePath(std::string_view path);

}  // namespace zv::wcl

#endif
