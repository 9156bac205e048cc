// The C edge of the Base64 coder.
#include "common/base64_api.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/base64.h"

namespace {

// Copies the bytes into a new block, adding a terminating zero when asked; a block of at least
// one byte, so that an empty result is still a valid pointer.
template <typename Char>
Char *NewBlock(const void *data, std::size_t size, bool terminate) {
    // malloc(0) may return null, which the callers take for lack of memory; hence the extra byte
    // for an empty result. 3 bytes with a terminator take 4, and 0 bytes without one take 1.
    auto *block = static_cast<Char *>(std::malloc(size + (terminate ? 1 : 0) + (size == 0)));
    if (block == nullptr) return nullptr;
    if (size > 0) std::memcpy(block, data, size);
    if (terminate) block[size] = 0;
    return block;
}

// Hands the encoded text out; -1 when it does not fit an int or memory runs out.
int HandOutText(const std::string &text, bool terminate, char **out, int *outLength) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return -1;
    char *block = NewBlock<char>(text.data(), text.size(), terminate);
    if (block == nullptr) return -1;
    *out = block;
    if (outLength != nullptr) *outLength = static_cast<int>(text.size());
    return 0;
}

}  // namespace

// Both outputs are cleared before the arguments are checked, so a return of -1 leaves null and 0
// behind. strlen sets the length, so coding ends at the first zero byte; "abc" gives the 4
// characters "YWJj" in a block of 5.
extern "C" int util_encodeBase64(const char *text, char **out, int *outLength) {
    if (out != nullptr) *out = nullptr;
    if (outLength != nullptr) *outLength = 0;
    if (text == nullptr || out == nullptr) return -1;
    const std::string encoded =
        zv::base64::Encode({reinterpret_cast<const unsigned char *>(text), std::strlen(text)});
    return HandOutText(encoded, true, out, outLength);
}

extern "C" int util_encodeBase64Binary(const unsigned char *data, int length, char **out,
                                       int *outLength) {
    if (out != nullptr) *out = nullptr;
    if (outLength != nullptr) *outLength = 0;
    // Null data is accepted with length 0 and coded as an empty span.
    if (out == nullptr || length < 0 || (data == nullptr && length > 0)) return -1;
    const std::string encoded =
        zv::base64::Encode({data, data == nullptr ? 0u : static_cast<std::size_t>(length)});
    return HandOutText(encoded, false, out, outLength);
}

// outLength is required here, because decoded bytes may include zeros and the terminator then does
// not mark the end.
extern "C" int util_decodeBase64(const char *text, char **out, int *outLength) {
    if (out != nullptr) *out = nullptr;
    if (outLength != nullptr) *outLength = 0;
    if (text == nullptr || out == nullptr || outLength == nullptr) return -1;
    const auto bytes = zv::base64::DecodeGroupsIgnoringLineFeeds(text);
    if (!bytes || bytes->size() > static_cast<std::size_t>(INT_MAX)) return -1;
    char *block = NewBlock<char>(bytes->data(), bytes->size(), true);
    if (block == nullptr) return -1;
    *out = block;
    *outLength = static_cast<int>(bytes->size());
    return 0;
}

extern "C" int util_decodeBase64Binary(const char *text, int length, unsigned char **out,
                                       int *outLength) {
    if (out != nullptr) *out = nullptr;
    if (outLength != nullptr) *outLength = 0;
    if (text == nullptr || out == nullptr || outLength == nullptr || length < 0) return -1;
    // Line feeds are not removed on this path: each takes a place in its group of four as a
    // character outside the alphabet. The result fits an int without a check, since length is an
    // int and 4 characters give at most 3 bytes.
    const auto bytes = zv::base64::DecodeGroups({text, static_cast<std::size_t>(length)});
    if (!bytes) return -1;
    unsigned char *block = NewBlock<unsigned char>(bytes->data(), bytes->size(), false);
    if (block == nullptr) return -1;
    *out = block;
    *outLength = static_cast<int>(bytes->size());
    return 0;
}

extern "C" int z_GetVal(const unsigned char *data, int length, int index) {
    // Refused arguments give 0, the same as a group of zero bits. For the single byte 0x4D,
    // 01001101 in bits, index 0 gives 010011 = 19 and index 1 gives 010000 = 16.
    if (data == nullptr || length < 0 || index < 0) return 0;
    return static_cast<int>(zv::base64::GroupAt({data, static_cast<std::size_t>(length)},
                                                static_cast<unsigned>(index)));
}
