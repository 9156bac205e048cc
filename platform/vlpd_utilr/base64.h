// Base64 (RFC 4648, with padding) for the binary values of the dictionary text.
#ifndef ZV_PLATFORM_VLPD_UTILR_BASE64_H
#define ZV_PLATFORM_VLPD_UTILR_BASE64_H

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::vlpd {

// Encodes bytes as padded Base64 text.
std::string EncodeBase64(std::span<const unsigned char> bytes);

// Decodes padded Base64 text (white space ignored); nothing for any other character or length.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text);

}  // namespace zv::vlpd

#endif
