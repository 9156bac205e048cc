/*
 * Walks the parsed commands and turns registration halftone pages back into four plain colour
 * planes. DecodeRegistration drives it: a preparation with five word blocks fills the page
 * parameters and run lists, each band after it is decoded and appended to the combined lines of
 * its colour, and EndPage moves the image blocks back up. The steps share one RegistrationPage, so
 * their order matters: bands need the depth and image offset of the preparation, and the rebuild
 * needs the line length the first band settled. The first failure ends the walk, with pages
 * finished earlier still in the result.
 */
#include "tools/zvstream-dump/registration_reader.h"

#include <algorithm>
#include <limits>

namespace zvstream {
namespace {

// No page of the stream's 16-bit geometry holds more than this many bytes per plane.
constexpr size_t kMaxPlaneBytes = size_t{1} << 28;

// Rounds a line up to whole boundary units and returns bytes. For 100 pixels of depth 1, a 32-bit
// boundary gives 4 units or 16 bytes, and a 256-bit boundary gives 1 unit or 32 bytes.
size_t AlignedBytes(size_t pixels, int depth, size_t boundaryBits) {
    return (pixels * static_cast<size_t>(depth) + boundaryBits - 1) / boundaryBits *
           (boundaryBits / 8);
}

// Takes the page parameters and run lists of a registration halftone preparation.
bool TakePreparation(const Command &cmd, RegistrationPage &page, std::string &error) {
    page.depth = static_cast<int>(cmd.Value(0xE6, 0, 0));
    if (page.depth != 1 && page.depth != 2 && page.depth != 4) {
        error = "registration page of depth " + std::to_string(page.depth);
        return false;
    }
    // The caller has checked that there are exactly five blocks: block 0 holds the parameters,
    // blocks 1 to 4 the run lists.
    const std::vector<uint32_t> &p = cmd.blocks[0].words;
    if (p.size() != 7) {
        error = "page parameters are not seven words";
        return false;
    }
    page.exln = p[0];
    page.ajln = p[1];
    page.sfwd = p[3];
    page.extraBytes = p[4];
    page.blendPixels = p[5];
    page.bkpx = p[6];
    // A block width of zero would make ShiftAt and Rebuild divide by zero. The upper bound on the
    // line offset lets it be cast to int and added to a shift.
    if (page.sfwd == 0 || page.sfwd > 65535 || page.ajln > 255 || page.extraBytes > 65535 ||
        page.blendPixels > 65535 * 8 || page.bkpx > 65535) {
        error = "page parameters out of range";
        return false;
    }
    // Bits are rounded up to whole bytes: 10 pixels of depth 2 are 20 bits, so the mask area
    // starts at byte 3.
    page.maskStart = (static_cast<size_t>(page.bkpx) * page.depth + 7) / 8;
    // The mask area takes the room of the blend pixels in the line.
    page.maskBytes = static_cast<size_t>(page.blendPixels) * page.depth / 8;
    // The mask area and its parity byte lie before the image.
    if (page.maskStart + page.maskBytes + 1 > page.extraBytes) {
        error = "mask area runs into the image";
        return false;
    }
    for (int c = 0; c < 4; ++c) {
        const WordBlock &block = cmd.blocks[static_cast<size_t>(c) + 1];
        // Each list is one count word and four bytes per run, so a count of 3 needs 12 bytes. A
        // zero count is refused because ShiftAt reads the last run of the list.
        if (block.words.size() != 1 || !block.hasBytes ||
            block.bytes.size() != 4 * static_cast<size_t>(block.words[0]) || block.words[0] == 0) {
            error = "run list " + std::to_string(c) + " disagrees with its count";
            return false;
        }
        page.runs[c].clear();
        for (size_t i = 0; i < block.bytes.size(); i += 4) {
            if (block.bytes[i] == 0) {
                error = "run of no blocks";
                return false;
            }
            // Blocks only ever move down.
            if (static_cast<int8_t>(block.bytes[i + 1]) + static_cast<int>(page.ajln) < 0) {
                error = "run moves its blocks up";
                return false;
            }
            // The third byte of an entry is not kept. The shift is stored as sent: -5 with a line
            // offset of 5 passes the test above and means no move once ShiftAt adds the offset.
            page.runs[c].push_back(
                {block.bytes[i], static_cast<int8_t>(block.bytes[i + 1]), block.bytes[i + 3]});
        }
    }
    return true;
}

// Decodes one band of one colour at the line length of the page, trying the two line boundaries
// a device may use when the image offset leaves it open.
bool TakeBand(const Command &cmd, RegistrationPage &page, PluvDecodeFn decode, std::string &error) {
    if (cmd.Value(0xE1) != 3) {
        error = "registration band not in the band codec";
        return false;
    }
    std::span<const uint8_t> codec;
    // Success also means the frame has at least 14 bytes, which the copy of its first 8 bytes
    // further down relies on.
    if (!BandCodecBytes(cmd, codec, error)) return false;
    const int64_t width = cmd.Value(0xE3, 0, 0);
    const int64_t lines = cmd.Value(0xE3, 1, 0);
    const int64_t y = cmd.Value(0xE8, 1, 0);
    if (width <= 0 || width > page.width || lines <= 0) {
        error = "band geometry outside the page";
        return false;
    }
    // The right margin (blocks dropped at a binding edge) is not sent.
    const size_t marginBytes =
        (static_cast<size_t>(page.width - width) * static_cast<size_t>(page.depth) + 7) / 8;
    int colour = -1;
    if (cmd.Find(0xE5) != nullptr) {
        colour = static_cast<int>(cmd.Value(0xE5));
    } else {
        // Without a plane attribute the first colour whose line count equals y takes the band. If
        // colour 0 has 64 lines and the others none, a band at y 0 goes to colour 1 and one at y
        // 64 to colour 0.
        for (int c = 0; c < 4; ++c) {
            if (static_cast<int64_t>(page.CombinedLines(c)) == y) {
                colour = c;
                break;
            }
        }
    }
    if (colour < 0 || colour > 3 || static_cast<int64_t>(page.CombinedLines(colour)) != y) {
        error = "band y does not follow the lines of its colour";
        return false;
    }
    std::array<uint8_t, 8> params{};
    std::copy(cmd.data.begin(), cmd.data.begin() + 8, params.begin());
    std::vector<uint8_t> out;
    bool decoded = false;
    for (size_t boundary : {size_t{32}, size_t{256}}) {
        // The wider boundary is tried only when the image offset is itself a multiple of 32 bytes.
        if (boundary == 256 && page.extraBytes % 32 != 0) break;
        const size_t line =
            page.extraBytes + AlignedBytes(static_cast<size_t>(page.width), page.depth, boundary);
        if (line <= marginBytes) continue;
        const size_t raw = line - marginBytes;
        // Once a band has decoded, its line length binds the later bands of the page, because
        // CombinedLine uses it as the stride for every colour.
        if (page.combinedBytes != 0 && raw != page.combinedBytes) continue;
        if (raw * static_cast<size_t>(lines) > kMaxPlaneBytes) {
            error = "band larger than any page";
            return false;
        }
        if (decode(codec, params, raw, static_cast<int>(lines), out)) {
            page.combinedBytes = raw;
            decoded = true;
            break;
        }
    }
    if (!decoded) {
        error = "band codec stream decodes at no combined line length";
        return false;
    }
    if (page.combined[colour].size() + out.size() > kMaxPlaneBytes) {
        error = "registration page larger than any page";
        return false;
    }
    page.combined[colour].insert(page.combined[colour].end(), out.begin(), out.end());
    std::vector<int> &bandOf = page.bandOfLine[colour];
    const int band = bandOf.empty() ? 0 : bandOf.back() + 1;
    bandOf.insert(bandOf.end(), static_cast<size_t>(lines), band);
    page.bands = std::max(page.bands, band + 1);
    return true;
}

// Moves every block back up by its shift: the planes as the host sent them.
bool Rebuild(RegistrationPage &page, std::string &error) {
    page.imageBytes = (static_cast<size_t>(page.width) * page.depth + 7) / 8;
    const size_t sent = page.combinedBytes - page.extraBytes;
    if (page.combinedBytes < page.extraBytes) {
        error = "combined line shorter than its image offset";
        return false;
    }
    // Blocks are whole bytes wide: 100 pixels of depth 2 take 25 bytes. ShiftAt has the same
    // formula, and the two must stay equal for the shift table below to fit.
    const size_t blockBytes = (static_cast<size_t>(page.depth) * page.sfwd + 7) / 8;
    for (int c = 0; c < 4; ++c) {
        if (page.CombinedLines(c) == 0) continue;
        // Every line of the page lies in a combined line of its own, as wide as its image: a
        // page the bands do not hold is refused before its planes are made.
        if (page.CombinedLines(c) < static_cast<size_t>(page.height) ||
            page.imageBytes > page.combinedBytes) {
            error = "the combined lines of colour " + std::to_string(c) + " do not hold the page";
            return false;
        }
        // One shift per block, counting a partial last one: 260 image bytes in blocks of 25 give
        // 11 entries.
        std::vector<int> shifts((page.imageBytes + blockBytes - 1) / blockBytes);
        for (size_t j = 0; j < shifts.size(); ++j) shifts[j] = page.ShiftAt(c, j * blockBytes);
        std::vector<uint8_t> &plane = page.plane[c];
        // Starts from zeros because the loop stops at the bytes that were sent, so the columns of
        // a dropped right margin stay zero.
        plane.assign(page.imageBytes * static_cast<size_t>(page.height), 0);
        for (int y = 0; y < page.height; ++y) {
            for (size_t x = 0; x < std::min(sent, page.imageBytes); ++x) {
                const size_t row =
                    static_cast<size_t>(y) + static_cast<size_t>(shifts[x / blockBytes]);
                if (row >= page.CombinedLines(c)) {
                    error =
                        "a shifted line lies below the last band of colour " + std::to_string(c);
                    return false;
                }
                plane[static_cast<size_t>(y) * page.imageBytes + x] =
                    page.CombinedLine(c, row)[page.extraBytes + x];
            }
        }
    }
    return true;
}

}  // namespace

int RegistrationPage::ShiftAt(int colour, size_t x) const {
    const size_t blockBytes = (static_cast<size_t>(depth) * sfwd + 7) / 8;
    // With runs of 3 and 2 blocks, block 3 is past the first run, becomes 0 after the subtraction
    // and takes the second run's shift.
    size_t block = x / blockBytes;
    // Blocks past the run lists keep the last run's shift.
    for (const RegistrationRun &run : runs[colour]) {
        if (block < run.blocks) return run.shift + static_cast<int>(ajln);
        block -= run.blocks;
    }
    return runs[colour].back().shift + static_cast<int>(ajln);
}

RegistrationResult DecodeRegistration(const ParseResult &parsed, PluvDecodeFn decode) {
    RegistrationResult result;
    if (!parsed.ok()) {
        result.error = "stream does not parse: " + parsed.error;
        return result;
    }
    if (decode == nullptr) {
        result.error = "no band-codec decoder given";
        return result;
    }
    RegistrationPage page;
    bool inPage = false;
    bool registration = false;
    for (const Command &cmd : parsed.commands) {
        switch (cmd.code) {
            case 0x03:  // BeginPage
                page = RegistrationPage{};
                page.width = static_cast<int>(cmd.Value(0xE7, 0, 0));
                page.height = static_cast<int>(cmd.Value(0xE7, 1, 0));
                inPage = page.width > 0 && page.height > 0;
                registration = false;
                break;
            case 0x61:  // PrepareHalftoneImage
                // Only a preparation with five blocks marks a registration page; the bands of
                // other halftone pages are then passed over without error.
                if (!inPage || cmd.blocks.size() != 5) break;
                if (!TakePreparation(cmd, page, result.error)) return result;
                registration = true;
                break;
            case 0x62:  // TransferHalftoneImage
                if (!registration) break;
                if (!TakeBand(cmd, page, decode, result.error)) {
                    result.error += " (band at offset " + std::to_string(cmd.offset) + ")";
                    return result;
                }
                break;
            case 0x13:  // EndPage
                if (registration) {
                    if (!Rebuild(page, result.error)) return result;
                    result.pages.push_back(std::move(page));
                }
                page = RegistrationPage{};
                inPage = registration = false;
                break;
            default: break;
        }
    }
    return result;
}

}  // namespace zvstream
