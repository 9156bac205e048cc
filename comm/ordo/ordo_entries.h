// One bounded walk over attribute entries {u16 id, u16 length, value}: every value handed out lies
// inside the bytes given, so a reader only has to check that a value is long enough for itself.
// Also the singly linked lists (a `next` member, entries from calloc) the readers build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

template <typename Entry>
Entry *lastEntry(Entry *list) {
    while (list != nullptr && list->next != nullptr) list = list->next;
    return list;
}

// A new zero-filled entry, appended at the end when a list is given; null when out of memory.
template <typename Entry>
Entry *newEntry(Entry *list) {
    auto *entry = static_cast<Entry *>(std::calloc(1, sizeof(Entry)));
    if (entry != nullptr && list != nullptr) lastEntry(list)->next = entry;
    return entry;
}

// Frees every entry, after `release` has freed what the entry holds; answers null.
template <typename Entry, typename Release>
Entry *disposeEntries(Entry *list, Release release) {
    while (list != nullptr) {
        Entry *next = list->next;
        release(*list);
        std::free(list);
        list = next;
    }
    return nullptr;
}

enum class ObjectsRead { whole, cut, noMemory };

// Reads `count` objects {u32 handle, u16 entry count, entries} at the cursor, linking one new
// entry per object after `tail` (as the head when `tail` is null) and handing its entries to
// `readEntry(entry, id, value)`. Leaves the clean-up of a failed read to the caller.
template <typename Entry, typename ReadEntry>
ObjectsRead readObjects(Cursor &at, uint32_t count, Entry **head, Entry *tail,
                        uint32_t Entry::*handle, ReadEntry readEntry) {
    for (uint32_t o = 0; o < count; ++o) {
        Entry *entry = newEntry<Entry>(nullptr);
        if (entry == nullptr) return ObjectsRead::noMemory;
        (tail == nullptr ? *head : tail->next) = entry;
        tail = entry;
        uint16_t entries = 0;
        const bool read = at.u32(entry->*handle) && at.u16(entries) &&
                          walkEntries(at, entries, [&](uint16_t id, std::span<const uint8_t> v) {
                              return readEntry(*entry, id, v);
                          });
        if (!read) return ObjectsRead::cut;
    }
    return ObjectsRead::whole;
}

}  // namespace zv::ordo
