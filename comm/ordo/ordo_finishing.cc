#include "comm/ordo/ordo_finishing.h"

#include <algorithm>
#include <cstring>

namespace {

// The list held by a handle, or null when the handle cannot hold one (a foreign or shrunk
// handle is refused rather than read past its end).
ordoFinList *finList(McdHandle list) {
    if (list == nullptr || list->data == nullptr ||
        list->size < static_cast<int32_t>(sizeof(ordoFinList))) {
        return nullptr;
    }
    return static_cast<ordoFinList *>(list->data);
}

// The entries that can be read: a count above the capacity (a damaged list) reads no further.
int heldEntries(const ordoFinList &fin) {
    return std::min<int>(fin.count, ordoFinListCapacity);
}

}  // namespace

extern "C" {

McdHandle glue_ordoCreateFinList(void) {
    return Mcd_Mem_NewHandleClear(static_cast<int32_t>(sizeof(ordoFinList)));
}

int32_t glue_ordoAddFinList(McdHandle list, uint8_t first, uint8_t second, int32_t third) {
    ordoFinList *fin = finList(list);
    const auto value = static_cast<uint16_t>(third);
    if (fin == nullptr || fin->count >= ordoFinListCapacity || value == 0) {
        return MCD_PARAM_ERR;
    }
    fin->entries[fin->count] = ordoFinEntry{first, second, value};
    ++fin->count;
    return MCD_NO_ERR;
}

int32_t glue_ordoGetFinListNum(McdHandle list) {
    const ordoFinList *fin = finList(list);
    return fin == nullptr ? 0 : heldEntries(*fin);
}

int32_t glue_ordoGetFinList(McdHandle list, int32_t index, uint8_t *first, uint8_t *second,
                            int16_t *third) {
    const ordoFinList *fin = finList(list);
    if (fin == nullptr || index < 1 || index > heldEntries(*fin)) {
        return MCD_PARAM_ERR;
    }
    const ordoFinEntry &entry = fin->entries[index - 1];
    if (first != nullptr) {
        *first = entry.first;
    }
    if (second != nullptr) {
        *second = entry.second;
    }
    if (third != nullptr) {
        *third = static_cast<int16_t>(entry.third);
    }
    return MCD_NO_ERR;
}

void glue_ordoDisposeFinList(McdHandle list) {
    if (list != nullptr) {
        Mcd_Mem_DisposeHandle(list);
    }
}

}  // extern "C"
