/*
 * Turns a job's page data into one image per page and plane, each held both as one-byte pixels and
 * as a finished PBM or PGM file. decode_pages parses the data, decodes it by the registration or
 * the raster route, and brings both to the same DecodedPage form. image_of then unpacks one plane
 * of packed lines, relying on decode_pages to have checked the depth and the plane number.
 * Decoding faults go into `error` beside whatever pages could still be built.
 */
#include "tools/zvsimprinter/pages.h"

#include <algorithm>

#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/registration_reader.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace zvsim {
namespace {

PageImage image_of(const zvstream::DecodedPage &page, std::size_t index, int plane) {
    PageImage image;
    image.page = index;
    image.plane = plane;
    image.planes = page.planes;
    image.depth = page.depth > 0 ? page.depth : 1;
    const std::size_t per_line = page.lineBytes * 8 / static_cast<std::size_t>(image.depth);
    // A width beyond what a line holds is cut: 100 bytes at depth 2 hold 400 pixels, so a stated
    // 500 becomes 400. Without a stated width the whole line counts. The pixel loop needs this
    // limit to stay inside its line.
    image.width = static_cast<int>(std::min<std::size_t>(
        page.width > 0 ? static_cast<std::size_t>(page.width) : per_line, per_line));
    const std::vector<uint8_t> &lines = page.plane[static_cast<std::size_t>(plane)];
    // Only whole lines that are really there.
    image.height = page.lineBytes == 0 ? 0
                                       : static_cast<int>(std::min<std::size_t>(
                                             static_cast<std::size_t>(std::max(
                                                 0, page.lines[static_cast<std::size_t>(plane)])),
                                             lines.size() / page.lineBytes));
    const int max = (1 << image.depth) - 1;
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *line = lines.data() + static_cast<std::size_t>(y) * page.lineBytes;
        for (int x = 0; x < image.width; ++x) {
            const std::size_t bit = static_cast<std::size_t>(x) * image.depth;
            // Pixels are packed from the high bit down. At depth 2, pixel 5 starts at bit 10, so
            // it lies in byte 1 with shift 8 - 2 - 2 = 4. This works for depths 1, 2, 4 and 8,
            // where no pixel crosses a byte.
            const int shift = 8 - image.depth - static_cast<int>(bit % 8);
            image.pixels.push_back(static_cast<uint8_t>((line[bit / 8] >> shift) & max));
        }
    }
    const bool bitmap = image.depth == 1;
    const std::string head = (bitmap ? "P4\n" : "P5\n") + std::to_string(image.width) + " " +
                             std::to_string(image.height) +
                             (bitmap ? "\n" : "\n" + std::to_string(max) + "\n");
    image.pnm.assign(head.begin(), head.end());
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        if (bitmap) {
            // P4 rows are whole bytes, a set bit black: the ink bits as they are.
            for (int x = 0; x < image.width; x += 8) {
                uint8_t byte = 0;
                // A row 10 pixels wide takes two bytes; the second holds pixels 8 and 9 in its top
                // two bits and zeros as padding.
                for (int i = 0; i < 8 && x + i < image.width; ++i) byte |= row[x + i] << (7 - i);
                image.pnm.push_back(byte);
            }
        } else {
            // PGM counts up to white but ink counts up to black, so at depth 2 ink 3 becomes 0 and
            // ink 0 becomes 3.
            for (int x = 0; x < image.width; ++x)
                image.pnm.push_back(static_cast<uint8_t>(max - row[x]));
        }
    }
    return image;
}

}  // namespace

std::vector<PageImage> decode_pages(std::span<const uint8_t> page_data, std::string &error) {
    std::vector<PageImage> images;
    const zvstream::ParseResult parsed = zvstream::Parse(page_data);
    if (!parsed.ok()) {
        error = parsed.error + " at offset " + std::to_string(parsed.errorOffset);
        return images;
    }
    // Registration pages hold combined lines; their planes are rebuilt as the host sent them.
    const bool registration =
        std::any_of(parsed.commands.begin(), parsed.commands.end(),
                    [](const zvstream::Command &c) { return c.code == 0x61 && !c.blocks.empty(); });
    zvstream::DecodeResult decoded;
    if (registration) {
        zvstream::RegistrationResult rebuilt =
            zvstream::DecodeRegistration(parsed, zvstream::PluvDecoder());
        // An error here does not stop the work: the pages that were rebuilt are still converted
        // below.
        error = rebuilt.error;
        for (zvstream::RegistrationPage &r : rebuilt.pages) {
            zvstream::DecodedPage page;
            page.width = r.width;
            page.height = r.height;
            page.depth = r.depth;
            page.planes = 4;
            page.lineBytes = r.imageBytes;
            for (std::size_t c = 0; c < 4; ++c) {
                page.plane[c] = std::move(r.plane[c]);
                page.lines[c] = r.height;
            }
            decoded.pages.push_back(std::move(page));
        }
    } else {
        zvstream::DecodeOptions options;
        options.pluvDecode = zvstream::PluvDecoder();
        decoded = zvstream::DecodeRaster(parsed, options);
        if (!decoded.ok()) error = decoded.error;
    }
    for (std::size_t i = 0; i < decoded.pages.size(); ++i) {
        const zvstream::DecodedPage &page = decoded.pages[i];
        // Depth 0 passes because image_of takes it as 1. Any other depth would break the bit
        // shifts, so the loop ends there and keeps the images of earlier pages.
        if (page.depth != 0 && page.depth != 1 && page.depth != 2 && page.depth != 4 &&
            page.depth != 8) {
            error = "page " + std::to_string(i) + " has depth " + std::to_string(page.depth);
            break;
        }
        // A page that states 0 planes still gives one image, from plane 0.
        for (int plane = 0; plane < std::max(1, page.planes) && plane < 4; ++plane) {
            images.push_back(image_of(page, i, plane));
        }
    }
    return images;
}

}  // namespace zvsim
