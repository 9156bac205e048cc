// Reader of registration pages: a page whose halftone preparation carries the page parameters
// and four run lists, and whose band-codec bands hold combined lines (zeros, a mask area, a
// parity byte, then the image line moved down by its block's shift).
//
// Written from the byte layouts alone: each combined line is split into mask area, parity byte
// and image using the page parameters, and every block of the image is moved back up by its run's
// shift plus the line offset of the page parameters, which rebuilds the planes the host sent.
#ifndef ZV_TOOLS_ZVSTREAM_DUMP_REGISTRATION_READER_H
#define ZV_TOOLS_ZVSTREAM_DUMP_REGISTRATION_READER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zvstream-dump/stream_reader.h"

namespace zvstream {

// One run of equal blocks as the stream sends it.
struct RegistrationRun {
    uint8_t blocks = 0;
    int8_t shift = 0;  // lines, before the page's line offset
    uint8_t slope = 0;
};

struct RegistrationPage {
    int width = 0;   // pixels (BeginPage)
    int height = 0;  // lines (BeginPage)
    int depth = 0;
    // The page parameters: extension lines, line offset, block width, image offset in bytes,
    // blend pixels and the pixels before the mask area.
    uint32_t exln = 0, ajln = 0, sfwd = 0, extraBytes = 0, blendPixels = 0, bkpx = 0;
    std::array<std::vector<RegistrationRun>, 4> runs;  // K, Y, M, C
    size_t combinedBytes = 0;  // of each combined line as sent (without the right margin)
    size_t maskStart = 0;      // byte of the mask area in a combined line
    size_t maskBytes = 0;
    size_t imageBytes = 0;  // bytes of one rebuilt plane line
    int bands = 0;
    // Per colour (K, Y, M, C): the combined lines one after another, and the band of each.
    std::array<std::vector<uint8_t>, 4> combined;
    std::array<std::vector<int>, 4> bandOfLine;
    // Per colour: the rebuilt plane, `height` lines of `imageBytes`.
    std::array<std::vector<uint8_t>, 4> plane;

    // Driver shift (lines down) of the block holding image byte `x`.
    int ShiftAt(int colour, size_t x) const;
    size_t CombinedLines(int colour) const { return bandOfLine[colour].size(); }
    const uint8_t *CombinedLine(int colour, size_t line) const {
        return combined[colour].data() + line * combinedBytes;
    }
};

struct RegistrationResult {
    std::vector<RegistrationPage> pages;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Decodes every registration page of a stream; pages of other forms are skipped.
RegistrationResult DecodeRegistration(const ParseResult &parsed, PluvDecodeFn decode);

}  // namespace zvstream

#endif
