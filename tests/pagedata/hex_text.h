// Lower-case hexadecimal text of bytes, for logs and expectations of the pipe tests.
#ifndef ZV_TESTS_PAGEDATA_HEX_TEXT_H
#define ZV_TESTS_PAGEDATA_HEX_TEXT_H

#include <cstdint>
#include <span>
#include <string>

inline std::string zHex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

#endif
