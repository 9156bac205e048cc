// Packets built by hand from the wire layout, as a host writes them, for the simulated printer's
// tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace zvsimtest {

using Bytes = std::vector<uint8_t>;

// A packet with the header the protocol client writes; `length` overrides the body length field.
inline Bytes packet(uint16_t op, const Bytes &body, uint8_t flags = 0x04, uint16_t request = 1,
                    int length = -1, uint16_t status = 0) {
    const uint16_t n =
        length < 0 ? static_cast<uint16_t>(body.size()) : static_cast<uint16_t>(length);
    Bytes p = {0xCD,
               0xCA,
               0x10,
               flags,
               static_cast<uint8_t>(op >> 8),
               static_cast<uint8_t>(op),
               static_cast<uint8_t>(request >> 8),
               static_cast<uint8_t>(request),
               static_cast<uint8_t>(n >> 8),
               static_cast<uint8_t>(n),
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               0,
               static_cast<uint8_t>(status >> 8),
               static_cast<uint8_t>(status)};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// Big-endian fields joined into a body: each pair is {value, width in bytes}.
inline Bytes be(std::initializer_list<std::pair<uint32_t, int>> fields) {
    Bytes out;
    for (const auto &[value, width] : fields) {
        for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    return out;
}

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

}  // namespace zvsimtest
