// A big-endian reader that never reads past the bytes it was given: each read either takes its
// field whole or fails and moves nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "comm/ordo/ordo_values.h"

namespace zv::ordo {

class Cursor {
public:
    Cursor(const uint8_t *bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}
    bool u8(uint8_t &v) { return take(1) && (v = at_[-1], true); }
    bool u16(uint16_t &v) { return take(2) && (v = ordoGet16(at_ - 2), true); }
    bool u32(uint32_t &v) { return take(4) && (v = ordoGet32(at_ - 4), true); }
    bool skip(std::size_t n) { return take(n); }
    std::size_t left() const { return std::size_t(end_ - at_); }
    const uint8_t *here() const { return at_; }

private:
    bool take(std::size_t n) {
        if (left() < n) return false;
        at_ += n;
        return true;
    }
    const uint8_t *at_;
    const uint8_t *end_;
};

}  // namespace zv::ordo
