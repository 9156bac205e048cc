// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), written once for every
// library that codes option values, settings or binary XML values.
#ifndef ZV_COMMON_BASE64_H
#define ZV_COMMON_BASE64_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zv::base64 {

// Six-bit group number `index` of the bytes, most significant bit of the first byte first;
// bits past the end read as zero.
unsigned GroupAt(std::span<const unsigned char> bytes, std::uint64_t index);

// Padded Base64 text of the bytes.
std::string Encode(std::span<const unsigned char> bytes);

// Decodes groups of four characters the forgiving way the option readers always have: a
// character outside the alphabet ("=" included) adds six zero bits and is not counted, and each
// group gives (counted characters * 6) / 8 bytes. Nothing when the length is not a multiple of 4.
std::optional<std::vector<unsigned char>> DecodeGroups(std::string_view text);

// The same after every line feed of the text is removed.
std::optional<std::vector<unsigned char>> DecodeGroupsIgnoringLineFeeds(std::string_view text);

// Strict decoding for stored binary values: blanks, tabs and line ends are skipped, anything
// else outside the alphabet, padding not at the end or a bad length refuses the whole text.
std::optional<std::vector<unsigned char>> DecodeStrict(std::string_view text);

}  // namespace zv::base64

#endif
