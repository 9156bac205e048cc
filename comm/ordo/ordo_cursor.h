// A big-endian reader that never reads past the bytes it was given: each read either takes its
// field whole or fails and moves nothing.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>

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

// Reads a String8 at the cursor into `out` (a String8 of at most `capacity` characters, when
// given); false when it runs short.
inline bool readString8(Cursor &in, uint8_t *out, uint8_t capacity) {
    uint8_t length = 0;
    if (!in.u8(length) || in.left() < length) return false;
    if (out != nullptr) {
        out[0] = std::min(length, capacity);
        std::memcpy(out + 1, in.here(), out[0]);
    }
    return in.skip(length);
}

}  // namespace zv::ordo
