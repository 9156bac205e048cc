// libjbig's decoder used as an independent reader of the JBIG data our pages carry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zv::testing {

struct JbigImage {
    unsigned long width = 0;
    unsigned long height = 0;
    std::vector<std::uint8_t> bits;  // lines of (width + 7) / 8 bytes, 1 = black
};

// Decodes one complete bi-level image entity; none when libjbig does not finish the image.
std::optional<JbigImage> jbigDecode(std::span<const std::uint8_t> data);

}  // namespace zv::testing
