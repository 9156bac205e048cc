/*
 * Both calls go to the same process heap, so a block taken from one must be released through the
 * other.
 */
#include "colour/ZvXPKE/cmi_memory.h"

#include "colour/portability/wcl.h"

namespace {
constexpr uint32_t kZeroMemory = 8;
}

void *CMI_ALLOCMEM(std::size_t size) {
    if (size == 0) return nullptr;
    return zrWclHeapAlloc(zrWclGetProcessHeap(), kZeroMemory, size);
}

int CMI_FREEMEM(void *block) {
    if (block == nullptr) return 0;
    return zrWclHeapFree(zrWclGetProcessHeap(), 0, block);
}
