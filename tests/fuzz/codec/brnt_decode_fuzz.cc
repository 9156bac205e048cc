// Fuzzes the band decoder with arbitrary streams and geometries, and checks that whatever the
// encoder makes of the same bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codec/brnt_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 10) return 0;
    const std::size_t width = 1 + data[0] % 48;
    const std::size_t lines = 1 + data[1] % 12;
    BrntRefParams params;
    std::memcpy(&params, data + 2, sizeof params);
    const std::span<const std::uint8_t> rest(data + 10, size - 10);

    // Exactly width x lines bytes, so any write outside is caught.
    std::vector<std::uint8_t> out(width * lines);
    const auto used = zv::codec::decodeBand(rest, out, width, lines, params);
    if (used && *used > rest.size()) std::abort();

    const std::size_t bandLines = std::min(lines, rest.size() / width);
    if (bandLines == 0 || !zv::codec::refParamsUsable(params, width)) return 0;
    const unsigned minMatch = 1 + data[0] / 48 % 3;
    std::vector<std::uint8_t> stream(width * bandLines * 2 + 32);
    const auto enc = zv::codec::encodeBand(rest.first(width * bandLines), width, bandLines, width,
                                           params, minMatch, stream);
    if (!enc || enc->lines != bandLines || enc->bytes % 4 != 0) std::abort();
    std::vector<std::uint8_t> back(width * bandLines);
    const auto dec =
        zv::codec::decodeBand(std::span(stream).first(enc->bytes), back, width, bandLines, params);
    if (!dec || std::memcmp(back.data(), rest.data(), back.size()) != 0) std::abort();
    return 0;
}
