// List handles of the client API: a u32 count in host order, then fixed-size records packed right
// after it (so not aligned: records are copied in and out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "comm/common/mcd_handle.h"

namespace zv::ordo {

// Sizes the handle to `count` and the records and writes them; false when it cannot be sized.
template <typename Record>
bool store_list(McdHandle list, std::span<const Record> records, uint32_t count) {
    const std::size_t size = 4 + records.size() * sizeof(Record);
    if (list == nullptr || size > 0x7FFFFFFF ||
        Mcd_Mem_SetHandleSize(list, int32_t(size)) != MCD_NO_ERR)
        return false;
    auto *data = static_cast<uint8_t *>(list->data);
    std::memcpy(data, &count, 4);
    if (!records.empty()) std::memcpy(data + 4, records.data(), records.size() * sizeof(Record));
    return true;
}

template <typename Record>
bool store_list(McdHandle list, std::span<const Record> records) {
    return store_list(list, records, uint32_t(records.size()));
}

// Writes only the count word of a list handle that holds at least that word.
inline void store_list_count(McdHandle list, uint32_t count) {
    if (list != nullptr && list->data != nullptr && list->size >= 4)
        std::memcpy(list->data, &count, 4);
}

// The count of a list handle, when the handle holds that many records (else 0).
template <typename Record>
uint32_t stored_count(McdHandle list) {
    if (list == nullptr || list->data == nullptr || list->size < 4) return 0;
    uint32_t count = 0;
    std::memcpy(&count, list->data, 4);
    const std::size_t room = (std::size_t(list->size) - 4) / sizeof(Record);
    return count <= room ? count : 0;
}

template <typename Record>
Record load_record(McdHandle list, uint32_t index) {
    Record record;
    std::memcpy(&record, static_cast<const uint8_t *>(list->data) + 4 + index * sizeof(Record),
                sizeof record);
    return record;
}

// The record at `index` of a list, when the index is below the count the handle holds.
template <typename Record>
bool indexed_record(McdHandle list, int32_t index, Record &out) {
    if (index < 0 || uint32_t(index) >= stored_count<Record>(list)) return false;
    out = load_record<Record>(list, uint32_t(index));
    return true;
}

}  // namespace zv::ordo
