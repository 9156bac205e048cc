// A fixed-size list of finishing entries that callers fill and the binder-level job-stream
// builder writes out. The list is a McdHandle holding one ordoFinList: a count and up to
// ordoFinListCapacity entries, native byte order. Entries are numbered from 1.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"

inline constexpr int ordoFinListCapacity = 12;

struct ordoFinEntry {
    uint8_t first;
    uint8_t second;
    uint16_t third;  // never 0 in a kept entry
};

struct ordoFinList {
    uint8_t count;
    ordoFinEntry entries[ordoFinListCapacity];
};
static_assert(sizeof(ordoFinList) == 50, "the binder builder copies finishing lists as 50 bytes");

extern "C" {

// A new, empty list, or null when it cannot be allocated.
ZV_EXPORT McdHandle glue_ordoCreateFinList(void);
// Appends {first, second, third}; -50 for a null or full list or when third (as u16) is 0.
ZV_EXPORT int32_t glue_ordoAddFinList(McdHandle list, uint8_t first, uint8_t second, int32_t third);
// The number of entries; 0 for a null list.
ZV_EXPORT int32_t glue_ordoGetFinListNum(McdHandle list);
// Copies entry index (from 1) to the optional outputs; -50 when index is 0 or above the count.
ZV_EXPORT int32_t glue_ordoGetFinList(McdHandle list, int32_t index, uint8_t *first,
                                      uint8_t *second, int16_t *third);
// Disposes of the list; a null list is ignored.
ZV_EXPORT void glue_ordoDisposeFinList(McdHandle list);

}  // extern "C"
