#include "tools/zvstream-dump/pluv_decode.h"

#include <cstring>

#include "codec/pluvqlm_api.h"

namespace zvstream {

namespace {

// Decodes one band-codec stream of `lines` lines; the whole stream must be used up to its end
// code (only padding may follow).
bool Decode(std::span<const uint8_t> codec, const std::array<uint8_t, 8> &params, size_t lineBytes,
            int lines, std::vector<uint8_t> &out) {
    if (lines <= 0 || lineBytes == 0 || codec.empty()) return false;
    BrntRefParams ref{};
    static_assert(sizeof ref == 8);
    std::memcpy(&ref, params.data(), sizeof ref);
    out.assign(lineBytes * static_cast<size_t>(lines), 0);
    const unsigned char *pos = codec.data();
    long remaining = static_cast<long>(codec.size());
    const long decoded = lBrntDecode(&pos, out.data(), static_cast<long>(lineBytes), lines,
                                     &remaining, 0, &ref);
    return decoded == lines;
}

}  // namespace

PluvDecodeFn PluvDecoder() { return &Decode; }

}  // namespace zvstream
