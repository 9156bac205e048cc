#include "comm/common/mcd_handle.h"

#include <cstdlib>
#include <cstring>

namespace {

// A block size of 0 still gets one byte, so a live handle always has data.
size_t BlockBytes(int32_t size) {
    return size == 0 ? 1 : static_cast<size_t>(size);
}

}  // namespace

// Makes a handle with a zero-filled block of size bytes.
extern "C" McdHandle Mcd_Mem_NewHandle(int32_t size) {
    if (size < 0) return nullptr;
    auto *handle = static_cast<McdHandle>(std::calloc(1, sizeof(McdHandleRec)));
    if (handle == nullptr) return nullptr;
    handle->data = std::calloc(1, BlockBytes(size));
    if (handle->data == nullptr) {
        std::free(handle);
        return nullptr;
    }
    handle->size = size == 0 ? 1 : size;
    return handle;
}

// Same as Mcd_Mem_NewHandle: blocks are always cleared.
extern "C" McdHandle Mcd_Mem_NewHandleClear(int32_t size) {
    return Mcd_Mem_NewHandle(size);
}

// Resizes the block, keeping the common prefix; the old block stays when memory runs out.
extern "C" int Mcd_Mem_SetHandleSize(McdHandle handle, int32_t size) {
    if (handle == nullptr || size < 0) return MCD_PARAM_ERR;
    if (handle->data == nullptr) return MCD_MEM_FULL_ERR;
    void *grown = std::realloc(handle->data, BlockBytes(size));
    if (grown == nullptr) return MCD_MEM_FULL_ERR;
    handle->data = grown;
    handle->size = size == 0 ? 1 : size;
    return MCD_NO_ERR;
}

// Reports the block size of a handle (0 when it has no block).
extern "C" int Mcd_Mem_GetHandleSize(McdHandle handle, int32_t *size) {
    if (size != nullptr) *size = 0;
    if (handle == nullptr || size == nullptr) return MCD_PARAM_ERR;
    if (handle->data != nullptr) *size = handle->size;
    return MCD_NO_ERR;
}

// Frees a handle and its block.
extern "C" void Mcd_Mem_DisposeHandle(McdHandle handle) {
    if (handle == nullptr) return;
    std::free(handle->data);
    std::free(handle);
}

// Turns a zero-terminated text into a length-prefixed string in place.
extern "C" unsigned char *Mcd_Utl_c2pstr(char *text) {
    if (text == nullptr) return nullptr;
    auto *bytes = reinterpret_cast<unsigned char *>(text);
    const size_t length = std::strlen(text);
    if (length > 255) {
        bytes[0] = 0;
        return bytes;
    }
    std::memmove(bytes + 1, bytes, length);
    bytes[0] = static_cast<unsigned char>(length);
    return bytes;
}

// Turns a length-prefixed string into a zero-terminated text in place.
extern "C" char *Mcd_Utl_p2cstr(unsigned char *text) {
    if (text == nullptr) return nullptr;
    const size_t length = text[0];
    std::memmove(text, text + 1, length);
    text[length] = 0;
    return reinterpret_cast<char *>(text);
}

// Copies a length-prefixed string with its length byte.
extern "C" unsigned char *Mcd_Utl_PLstrcpy(unsigned char *dst, const unsigned char *src) {
    if (dst == nullptr || src == nullptr) return nullptr;
    std::memmove(dst, src, static_cast<size_t>(src[0]) + 1);
    return dst;
}

// Appends one length-prefixed string to another; the result never exceeds 255 characters, so the
// length byte cannot wrap and misdescribe the text.
extern "C" unsigned char *Mcd_Utl_PLstrcat(unsigned char *dst, const unsigned char *src) {
    if (dst == nullptr || src == nullptr) return nullptr;
    size_t take = src[0];
    if (dst[0] + take > 255) take = 255 - dst[0];
    std::memmove(dst + 1 + dst[0], src + 1, take);
    dst[0] = static_cast<unsigned char>(dst[0] + take);
    return dst;
}

// Compares two length-prefixed strings, length byte first, over the length of a.
extern "C" int Mcd_Utl_PLstrcmp(const unsigned char *a, const unsigned char *b) {
    if (a == nullptr || b == nullptr) return 0;
    for (size_t i = 0; i <= a[0]; ++i) {
        // The length bytes come first, so b is never read past its own length.
        if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
    }
    return 0;
}

// Gives the value of one hexadecimal digit.
extern "C" int Mcd_Utl_CharToHex(char character, unsigned char *value) {
    int digit;
    if (character >= '0' && character <= '9') {
        digit = character - '0';
    } else if (character >= 'A' && character <= 'F') {
        digit = character - 'A' + 10;
    } else if (character >= 'a' && character <= 'f') {
        digit = character - 'a' + 10;
    } else {
        return 0;
    }
    if (value != nullptr) *value = static_cast<unsigned char>(digit);
    return 1;
}

// Packs the hexadecimal digits of a text into bytes, two digits per byte, high half first.
extern "C" int Mcd_Utl_CStringToHex(const char *text, unsigned char *out) {
    if (text == nullptr || out == nullptr) return MCD_PARAM_ERR;
    unsigned char *current = out;
    *current = 0;
    bool high = true;
    for (const char *p = text; *p != 0; ++p) {
        unsigned char digit = 0;
        if (!Mcd_Utl_CharToHex(*p, &digit)) continue;
        if (high) {
            *current = static_cast<unsigned char>(digit << 4);
        } else {
            *current = static_cast<unsigned char>(*current | digit);
            ++current;
            *current = 0;
        }
        high = !high;
    }
    return MCD_NO_ERR;
}
