// One bounded walk over attribute entries {u16 id, u16 length, value}: every value handed out lies
// inside the bytes given, so a reader only has to check that a value is long enough for itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "comm/ordo/ordo_cursor.h"

namespace zv::ordo {

// Walks `count` entries at the cursor, handing each id and value to `visit` (which answers false
// to stop). Answers false when an entry runs past the cursor's end or `visit` stopped; the cursor
// then stands somewhere inside the entries.
template <typename Visit>
bool walkEntries(Cursor &at, uint32_t count, Visit &&visit) {
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id = 0;
        uint16_t length = 0;
        if (!at.u16(id) || !at.u16(length)) return false;
        const uint8_t *value = at.here();
        if (!at.skip(length)) return false;
        if (!visit(id, std::span<const uint8_t>(value, length))) return false;
    }
    return true;
}

}  // namespace zv::ordo
