// Small pieces the client API's queries share: optional outputs, protocol statuses as an answer
// without values, the {u8 code, u8 state} lists, word lists in a handle and work handles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_packet.h"

namespace zv::ordo {

// Protocol statuses count as an answer without values.
inline int32_t masked(int32_t rc) {
    return checkORDOError(rc) ? 0 : rc;
}

// Stores into an optional output.
template <typename T, typename V>
void put(T *out, V value) {
    if (out != nullptr) *out = T(value);
}

// A u8-counted list of {u8 code, u8 state} records; `take` sees the codes whose state is 1.
// 0, or 2 when the list runs past the value.
template <typename Take>
int32_t code_state_list(std::span<const uint8_t> value, Take take) {
    Cursor in(value.data(), value.size());
    uint8_t count = 0;
    if (!in.u8(count) || in.left() / 2 < count) return kOrdoStatusShort;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t code = 0, state = 0;
        in.u8(code), in.u8(state);
        if (state == 1) take(code);
    }
    return 0;
}

// Sets a handle (when given) to exactly `words` as host-order u32; false when it cannot be sized.
inline bool store_words(McdHandle handle, const std::vector<uint32_t> &words) {
    if (handle == nullptr) return true;
    if (Mcd_Mem_SetHandleSize(handle, int32_t(words.size() * 4)) != MCD_NO_ERR) return false;
    if (!words.empty()) std::memcpy(handle->data, words.data(), words.size() * 4);
    return true;
}

// A work handle that goes away with the scope.
struct WorkHandle {
    McdHandle handle;
    explicit WorkHandle(int32_t size) : handle(Mcd_Mem_NewHandleClear(std::max(size, 1))) {}
    ~WorkHandle() {
        if (handle != nullptr) Mcd_Mem_DisposeHandle(handle);
    }
    WorkHandle(const WorkHandle &) = delete;
    WorkHandle &operator=(const WorkHandle &) = delete;
    // The first `size` bytes, as far as the handle holds them.
    std::span<const uint8_t> bytes(uint32_t size) const {
        return {static_cast<const uint8_t *>(handle->data),
                std::min<std::size_t>(size, std::size_t(handle->size))};
    }
};

}  // namespace zv::ordo
