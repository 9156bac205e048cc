// PackBits by the run rules, one byte at a time, and its decoder: the reference the encoder's
// word scans are checked against in the tests and the fuzz target.
#ifndef ZV_TOOLS_ORACLES_PACKBITS_REFERENCE_H
#define ZV_TOOLS_ORACLES_PACKBITS_REFERENCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zvtest {

// A run of two or more equal bytes (at most 128) is one repeat; other bytes go in literal
// stretches of at most 128 that end where a run starts.
inline std::vector<std::uint8_t> referencePack(const std::vector<std::uint8_t> &in) {
    std::vector<std::uint8_t> out;
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j + 1 < n && in[j + 1] == in[j] && j - i + 1 < 128) ++j;
        if (j > i) {
            out.push_back(static_cast<std::uint8_t>(1 + i - j + 255));
            out.push_back(in[i]);
            i = j + 1;
            continue;
        }
        std::size_t k = i;
        while (k + 1 < n && k - i + 1 < 128) {
            if (k + 2 < n && in[k + 1] == in[k + 2]) break;
            ++k;
        }
        out.push_back(static_cast<std::uint8_t>(k - i));
        out.insert(out.end(), in.begin() + static_cast<long>(i),
                   in.begin() + static_cast<long>(k) + 1);
        i = k + 1;
    }
    return out;
}

// Runs back to bytes: 0..127 literal count - 1, 0x81..0xFF a repeat of 1 - h; 0x80 is never a
// run header. Empty on a malformed code.
inline std::vector<std::uint8_t> referenceUnpack(const std::vector<std::uint8_t> &code) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < code.size()) {
        const int h = static_cast<std::int8_t>(code[i++]);
        if (h >= 0) {
            if (i + static_cast<std::size_t>(h) + 1 > code.size()) return {};
            out.insert(out.end(), code.begin() + static_cast<long>(i),
                       code.begin() + static_cast<long>(i) + h + 1);
            i += static_cast<std::size_t>(h) + 1;
        } else if (h == -128 || i >= code.size()) {
            return {};
        } else {
            out.insert(out.end(), static_cast<std::size_t>(1 - h), code[i++]);
        }
    }
    return out;
}

}  // namespace zvtest

#endif
