#include "tools/zvstream-dump/pluv_decode.h"

#include <cstring>

#include "codec/brnt_codec.h"

namespace zvstream {

namespace {

// Decodes one band-codec stream of `lines` lines; the stream must end with its end code, and at
// most the padding of its last 32-bit word may follow.
bool Decode(std::span<const uint8_t> codec, const std::array<uint8_t, 8> &params, size_t lineBytes,
            int lines, std::vector<uint8_t> &out) {
    if (lines <= 0 || lineBytes == 0 || codec.empty()) return false;
    BrntRefParams ref{};
    static_assert(sizeof ref == 8);
    std::memcpy(&ref, params.data(), sizeof ref);
    out.assign(lineBytes * static_cast<size_t>(lines), 0);
    const auto used = zv::codec::decodeBand(codec, out, lineBytes, static_cast<size_t>(lines), ref);
    return used && codec.size() - *used < 4;
}

}  // namespace

PluvDecodeFn PluvDecoder() {
    return &Decode;
}

}  // namespace zvstream
