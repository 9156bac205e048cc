// A work handle that goes away with its scope.
#pragma once

#include <algorithm>
#include <cstdint>

#include "comm/common/mcd_handle.h"

namespace zv::ordo {

struct WorkHandle {
    McdHandle handle;
    explicit WorkHandle(int32_t size) : handle(Mcd_Mem_NewHandleClear(std::max(size, 1))) {}
    ~WorkHandle() {
        if (handle != nullptr) Mcd_Mem_DisposeHandle(handle);
    }
    WorkHandle(const WorkHandle &) = delete;
    WorkHandle &operator=(const WorkHandle &) = delete;
    const uint8_t *bytes() const { return static_cast<const uint8_t *>(handle->data); }
};

}  // namespace zv::ordo
