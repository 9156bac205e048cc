// A cursor over a byte span with big-endian reads that report running off the end, shared by the
// job-stream and control-packet readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zvjobdump {

// Holds a view and not a copy, so the bytes must outlive the cursor.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool u8(uint8_t &out) {
        return take(1, [&](const uint8_t *p) { out = p[0]; });
    }
    bool u16(uint16_t &out) {
        return take(2, [&](const uint8_t *p) { out = static_cast<uint16_t>(p[0] << 8 | p[1]); });
    }
    bool u32(uint32_t &out) {
        return take(4, [&](const uint8_t *p) {
            out = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                  static_cast<uint32_t>(p[2]) << 8 | p[3];
        });
    }
    bool bytes(std::size_t n, std::vector<uint8_t> &out) {
        return take(n, [&](const uint8_t *p) { out.assign(p, p + n); });
    }
    bool counted_text(std::string &out) {
        // If the text itself runs short, the length byte is already consumed and out keeps its old
        // value.
        uint8_t n = 0;
        std::vector<uint8_t> raw;
        if (!u8(n) || !bytes(n, raw)) return false;
        out.assign(raw.begin(), raw.end());
        return true;
    }
    // Cannot wrap below zero, because take() is the one place that moves at_ and it refuses to
    // pass the end.
    std::size_t left() const { return bytes_.size() - at_; }
    std::size_t offset() const { return at_; }
    // A view that leaves the position alone, so left() is unchanged afterwards.
    std::span<const uint8_t> rest() const { return bytes_.subspan(at_); }

private:
    // A failed read calls nothing and does not advance, so offset() then points at the start of
    // the value that did not fit.
    template <typename F>
    bool take(std::size_t n, F f) {
        if (left() < n) return false;
        f(bytes_.data() + at_);
        at_ += n;
        return true;
    }
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace zvjobdump
