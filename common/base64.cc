/*
 * Turns bytes into base64 text and back, with a lenient and a strict way to decode. The encoder
 * and both decoders work through a 24-bit word that holds three bytes or four six-bit values. Both
 * decoders look characters up with the same function; its -1 is a gap to the lenient one and a
 * reason to refuse the whole text to the strict one. GroupAt instead reads one six-bit value
 * straight from the bytes, without building text.
 */
#include "common/base64.h"

#include <array>

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of an alphabet character, or -1.
int ValueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

namespace zv::base64 {

// Reads the two bytes a group can straddle, so that a group never looks past the input.
unsigned GroupAt(std::span<const unsigned char> bytes, std::uint64_t index) {
    // Keeps index * 6 from wrapping round to a small offset, which would return bits from near the
    // start of the input.
    if (index > UINT64_MAX / 6) return 0;
    const std::uint64_t bit = index * 6;
    const std::uint64_t first = bit / 8;
    auto byteAt = [&bytes](std::uint64_t at) -> unsigned {
        return at < bytes.size() ? bytes[static_cast<std::size_t>(at)] : 0u;
    };
    const unsigned pair = byteAt(first) << 8 | byteAt(first + 1);
    // Index 1 starts at bit 6, so the shift is 4 and the result joins the low two bits of byte 0
    // to the top four of byte 1.
    return (pair >> (10 - bit % 8)) & 63u;
}

// Whole groups of three bytes first, then the padded tail.
std::string Encode(std::span<const unsigned char> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        text += kAlphabet[v >> 18 & 63];
        text += kAlphabet[v >> 12 & 63];
        text += kAlphabet[v >> 6 & 63];
        text += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The missing bytes count as zero bits: one byte left over gives two characters and "==",
        // two give three and "=".
        const std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += kAlphabet[v >> 18 & 63];
        text += kAlphabet[v >> 12 & 63];
        text += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::vector<unsigned char>> DecodeGroups(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t word = 0;
        unsigned counted = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const int v = ValueOf(static_cast<unsigned char>(text[i + k]));
            word <<= 6;
            if (v >= 0) {
                word |= static_cast<std::uint32_t>(v);
                ++counted;
            }
        }
        // Three characters with a value give 18 / 8 = 2 bytes, two give one and a single one gives
        // none, so "QQ==" yields just 0x41.
        const unsigned take = counted * 6 / 8;
        for (unsigned k = 0; k < take; ++k) {
            bytes.push_back(static_cast<unsigned char>(word >> (16 - 8 * k)));
        }
    }
    return bytes;
}

// The length test sees the text without its '\n'; a '\r' stays and takes up a place in its group.
std::optional<std::vector<unsigned char>> DecodeGroupsIgnoringLineFeeds(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c != '\n') compact += c;
    }
    return DecodeGroups(compact);
}

std::optional<std::vector<unsigned char>> DecodeStrict(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        compact += c;
    }
    if (compact.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(compact.size() / 4 * 3);
    for (std::size_t i = 0; i < compact.size(); i += 4) {
        const bool last = i + 4 == compact.size();
        // Padded places keep this 0 and so add no bits to the word.
        std::array<int, 4> v{};
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = compact[i + k];
            // Anywhere else '=' goes on to the checks below and makes the text invalid.
            if (c == '=' && last && k >= 2) {
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[k] = ValueOf(static_cast<unsigned char>(c));
            if (v[k] < 0) return std::nullopt;
        }
        const auto word = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        bytes.push_back(static_cast<unsigned char>(word >> 16));
        if (padding < 2) bytes.push_back(static_cast<unsigned char>(word >> 8));
        if (padding < 1) bytes.push_back(static_cast<unsigned char>(word));
    }
    return bytes;
}

}  // namespace zv::base64
