/*
 * Converts bytes to Base64 text and back, moving three bytes or four characters at a time through
 * one 24-bit word. Encoding indexes kAlphabet while decoding goes through ValueOf, so both must
 * keep the same character order. Nothing is shared between calls, and a decoding failure discards
 * the bytes gathered so far.
 */
#include "platform/vlpd_utilr/base64.h"

#include <array>

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a Base64 character, or -1.
int ValueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

namespace zv::vlpd {

// Encodes bytes as padded Base64 text.
std::string EncodeBase64(std::span<const unsigned char> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Absent bytes count as zero bits: the single byte 0x4D gives 0x4D0000, hence "TQ==".
        const unsigned v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
        text += kAlphabet[v >> 18];
        text += kAlphabet[(v >> 12) & 63];
        text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// Decodes padded Base64 text (white space ignored).
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        compact += c;
    }
    // Empty or all-blank text passes and yields an empty vector, not nullopt.
    if (compact.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> bytes;
    bytes.reserve(compact.size() / 4 * 3);
    for (size_t i = 0; i < compact.size(); i += 4) {
        const bool last = i + 4 == compact.size();
        std::array<int, 4> v{};
        int padding = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = compact[i + k];
            // Padding counts only in the last two places of the final group; elsewhere '=' reaches
            // ValueOf and is rejected.
            if (c == '=' && last && k >= 2) {
                ++padding;
                v[k] = 0;
                continue;
            }
            if (padding > 0) return std::nullopt;  // data after padding
            v[k] = ValueOf(c);
            if (v[k] < 0) return std::nullopt;
        }
        // Each padding character drops one byte, so "TQ==" gives 0x4D0000 and only 0x4D is kept.
        const unsigned word = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        bytes.push_back(static_cast<unsigned char>(word >> 16));
        if (padding < 2) bytes.push_back(static_cast<unsigned char>(word >> 8));
        if (padding < 1) bytes.push_back(static_cast<unsigned char>(word));
    }
    return bytes;
}

}  // namespace zv::vlpd
