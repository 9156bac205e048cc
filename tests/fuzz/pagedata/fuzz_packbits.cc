// The PackBits encoder's word scans against the byte-wise run rules, with the output in a buffer
// of exactly the worst-case room (so a write past it is caught).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagedata/kernels/packbits.h"
#include "tools/oracles/packbits_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Few byte values make runs and pairs likely; the first byte picks how few.
    if (size < 1) return 0;
    const unsigned values = 1u + data[0] % 8;
    std::vector<std::uint8_t> in(data + 1, data + size);
    if (data[0] & 0x80) {
        for (std::uint8_t &b : in) b = static_cast<std::uint8_t>(b % values);
    }
    std::vector<std::uint8_t> out(packbitsWorstCase(in.size()));
    const std::size_t n = packbitsCompress(out.data(), in.data(), in.size());
    out.resize(n);
    if (out != zvtest::referencePack(in)) std::abort();
    if (zvtest::referenceUnpack(out) != in) std::abort();
    return 0;
}
