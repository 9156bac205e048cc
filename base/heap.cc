/*
 * Fixes two process-wide malloc limits; setting either also stops glibc from adjusting its mmap
 * threshold itself.
 */
#include "base/heap.h"

#include <malloc.h>

namespace zv::base {

namespace {
constexpr int kLargestHeapBlock = 4 << 20;
constexpr int kKeptFreeBytes = 64 << 20;
}  // namespace

void KeepPageBuffersInHeap() {
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
}

}  // namespace zv::base
