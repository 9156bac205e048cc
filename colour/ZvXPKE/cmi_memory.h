// Work memory of the image-enhancement engine and of the colour engine's colour data reader:
// zero-filled blocks from the portability layer's process heap.
#ifndef ZV_COLOUR_ZVXPKE_CMI_MEMORY_H
#define ZV_COLOUR_ZVXPKE_CMI_MEMORY_H

#include <cstddef>

// Null for a size of 0.
extern "C" void *CMI_ALLOCMEM(std::size_t size);
// 0 for null, else 1.
extern "C" int CMI_FREEMEM(void *block);

#endif
