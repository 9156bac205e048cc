// The value writer of the job-stream builders. A builder describes its value once, as a fill
// function over a ValueOut; the fill runs first over a counting ValueOut, which gives the exact
// length from the inputs, and then over one that writes into a block of exactly that size. No
// value is ever assembled in a buffer of a guessed size.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "comm/ordo/ordo_jobstream.h"

namespace zv::ordo {

// Counts, or writes into a span; a write past the span's end is dropped and remembered.
class ValueOut {
public:
    ValueOut() = default;
    explicit ValueOut(std::span<uint8_t> into) : into_(into), writing_(true) {}

    ValueOut &u8(uint32_t v) {
        const uint8_t b = uint8_t(v);
        return bytes(&b, 1);
    }
    ValueOut &u16(uint32_t v) {
        const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        return bytes(b, 2);
    }
    ValueOut &u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        return bytes(b, 4);
    }
    ValueOut &bytes(const void *source, std::size_t n) {
        if (writing_ && n != 0) {
            if (source == nullptr || n > into_.size() - std::min(size_, into_.size())) {
                overrun_ = true;
            } else {
                std::memcpy(into_.data() + size_, source, n);
            }
        }
        size_ += n;
        return *this;
    }
    ValueOut &zeros(std::size_t n) {
        if (writing_ && n != 0) {
            if (n > into_.size() - std::min(size_, into_.size())) {
                overrun_ = true;
            } else {
                std::memset(into_.data() + size_, 0, n);
            }
        }
        size_ += n;
        return *this;
    }
    // A String8 copied whole (length byte and bytes); a null one is the empty String8.
    ValueOut &string8(const uint8_t *s) {
        if (s == nullptr) return u8(0);
        return bytes(s, std::size_t(s[0]) + 1);
    }
    // u8 length, then the bytes.
    ValueOut &counted(uint8_t length, const uint8_t *source) {
        return u8(length).bytes(source, source != nullptr ? length : 0);
    }
    ValueOut &codeSetString(uint16_t codeSet, const uint8_t *s) { return u16(codeSet).string8(s); }

    std::size_t size() const { return size_; }
    bool overrun() const { return overrun_; }

private:
    std::span<uint8_t> into_;
    bool writing_ = false;
    bool overrun_ = false;
    std::size_t size_ = 0;
};

// The widest counts of u8 and u16 count fields.
inline constexpr uint32_t kCountU8Max = 0xFF;
inline constexpr uint32_t kCountU16Max = 0xFFFF;

// Where a value goes.
enum class Carrier : uint8_t {
    element,      // a job attribute element (no header): u16 id, u16 length, value
    setJob,       // SetJob packet
    setBinder,    // SetBinder packet
    setDocument,  // SetDocument packet
    method,       // ExecuteMethod to object 0, the id is the method
};

// Whether the value's memory is cleared before it is freed.
enum class Secrecy : bool { plain, secret };

// The largest value each carrier can hold.
std::size_t carrierLimit(Carrier carrier);

// Writes the carrier's packet (or element) around `value` into `buffer` and answers its length,
// or 0 (nothing written) when the value does not fit the carrier.
int32_t emitValue(uint8_t *buffer, Carrier carrier, uint16_t id, std::span<const uint8_t> value);

// A value given whole; refused when the bytes are missing but the length is not.
int32_t buildBytes(uint8_t *buffer, Carrier carrier, uint16_t id, uint32_t length,
                   const uint8_t *value);

// The brackets: a start packet carrying its u32 word, an end packet with an empty body.
using StartWriter = int (*)(void *, uint8_t *, std::size_t, uint16_t *, const _UserInfo *,
                            const HVXordoIN_BINDERSTART *);
using EndWriter = int (*)(void *, uint8_t *, std::size_t, uint16_t *, const _UserInfo *,
                          const HVXordoIN_BINDEREND *);
int32_t buildStart(uint8_t *buffer, StartWriter writer, uint32_t word);
int32_t buildEnd(uint8_t *buffer, EndWriter writer);

// A one-byte value: the low byte of `value`.
int32_t buildU8(uint8_t *buffer, Carrier carrier, uint16_t id, uint32_t value);

// Clears memory that held a secret, in a way the compiler keeps.
void clearSecret(std::span<uint8_t> bytes);

// Sizes the value with `fill`, writes it into a block of exactly that size, and hands it to the
// carrier. 0 for a null buffer, a value the carrier cannot hold or a block that cannot be made.
template <typename Fill>
int32_t buildValue(uint8_t *buffer, Carrier carrier, uint16_t id, Fill &&fill,
                   Secrecy secrecy = Secrecy::plain) {
    if (buffer == nullptr) return 0;
    ValueOut sizer;
    fill(sizer);
    const std::size_t length = sizer.size();
    if (length > carrierLimit(carrier)) return 0;
    std::vector<uint8_t> block;
    try {
        block.resize(length);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    ValueOut writer{std::span<uint8_t>(block)};
    fill(writer);
    int32_t written = 0;
    if (!writer.overrun() && writer.size() == length)
        written = emitValue(buffer, carrier, id, block);
    if (secrecy == Secrecy::secret) clearSecret(block);
    return written;
}

// The medium value parts several binder and document values share.
struct MediumBlock {
    uint32_t m1, m2, m3, m4, m5, m6;
};
inline constexpr MediumBlock kUnspecifiedMedium{254, 254, 0xFFFE, 0, 0, 3};

struct MediumBlockPlus {
    uint32_t m1, m2, m3;
    const uint8_t *name;
    uint32_t m4, m5, m6, m7, m8, m9;
};

// 13 bytes: u8, u8, u16, u32, u32, u8.
inline ValueOut &putMedium(ValueOut &out, const MediumBlock &m) {
    return out.u8(m.m1).u8(m.m2).u16(m.m3).u32(m.m4).u32(m.m5).u8(m.m6);
}
// 24 bytes and the name: u8, u32, u16, String8, u32, u8, u16, u32, u32, u8.
inline ValueOut &putMediumPlus(ValueOut &out, const MediumBlockPlus &m) {
    return out.u8(m.m1)
        .u32(m.m2)
        .u16(m.m3)
        .string8(m.name)
        .u32(m.m4)
        .u8(m.m5)
        .u16(m.m6)
        .u32(m.m7)
        .u32(m.m8)
        .u8(m.m9);
}

// The tab-sheet value binders and documents share: u8 a, u8 b, u16 count, count x u16, u32 c,
// u8 d, u8 e, String8 name, then the medium (plain, or the extended one when `plus` is given).
struct TabSheet {
    uint32_t a, b, count;
    const uint16_t *list;
    uint32_t c, d, e;
    const uint8_t *name;
};
int32_t buildTabSheet(uint8_t *buffer, Carrier carrier, uint16_t id, const TabSheet &sheet,
                      const MediumBlock *medium, const MediumBlockPlus *plus);

}  // namespace zv::ordo
