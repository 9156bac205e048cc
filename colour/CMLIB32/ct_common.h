// What the colour-table object code and its module loader share: the engine heap their records
// and tables live in, and the few facts both read from a record.
#ifndef ZV_COLOUR_CMLIB32_CT_COMMON_H
#define ZV_COLOUR_CMLIB32_CT_COMMON_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "colour/CMLIB32/ct_records.h"
#include "colour/portability/wcl.h"

namespace zv::ct {

inline constexpr uint32_t kHeapZeroMemory = 0x8;

// A zero-filled block of the portability layer's heap, or null.
inline void *Allocate(size_t bytes) {
    return zrWclHeapAlloc(zrWclGetProcessHeap(), kHeapZeroMemory, bytes);
}

template <class T>
T *AllocateArray(size_t count) {
    return static_cast<T *>(Allocate(count * sizeof(T)));
}

// Frees a block of that heap, if any, and forgets it.
template <class T>
void Release(T *&block) {
    if (block) zrWclHeapFree(zrWclGetProcessHeap(), 0, const_cast<std::remove_cv_t<T> *>(block));
    block = nullptr;
}

template <class Rec>
inline constexpr bool kV2 = std::is_same_v<Rec, CTPARAMEX2>;

inline bool IsColour(int16_t mode) {
    return (mode & 0x01) != 0;
}

inline bool IsHighQuality(int16_t mode) {
    return (mode & 0x80) != 0;
}

// The slot of a sub-object type in the sub-object record: text-like, graphics-like, image-like.
inline int SubObjectSlot(uint32_t type) {
    return type == 0x8101 ? 0 : type == 0x8201 ? 1 : 2;
}

}  // namespace zv::ct

#endif  // ZV_COLOUR_CMLIB32_CT_COMMON_H
