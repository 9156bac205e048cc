// The pages of a job, decoded from its page data with the independent page-data reader of
// tools/zvstream-dump, as PBM (one bit per pixel) or PGM images, one per page and plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zvsim {

struct PageImage {
    std::size_t page = 0;  // from 0
    int plane = 0;
    int planes = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    std::vector<uint8_t> pixels;  // one byte per pixel: the ink amount, 0 none
    std::vector<uint8_t> pnm;     // the image file (P4, or P5 with white as the largest value)
};

// Decodes every page; on a fault `error` says why and the pages decoded so far are returned.
std::vector<PageImage> decode_pages(std::span<const uint8_t> page_data, std::string &error);

}  // namespace zvsim
