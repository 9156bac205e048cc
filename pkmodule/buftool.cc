#include "pkmodule/buftool.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// True when `count` bytes fit at the buffer's position; negative positions and counts never fit.
bool zFits(const buftool *buf, int64_t count) {
    return buf->pos >= 0 && count >= 0 && static_cast<int64_t>(buf->pos) + count <= buf->size;
}

// True when the buffer keeps its numbers most significant byte first.
bool zBigEndianBuffer(const buftool *buf) {
    return (buf->host_big != 0) != (buf->swap != 0);
}

// Stores the low `width` bytes of value at the cursor in the buffer's byte order.
int zWriteNumber(buftool *buf, uint64_t value, int width) {
    if (buf == nullptr || !zFits(buf, width)) {
        return -1;
    }
    uint8_t *at = buf->data + buf->pos;
    for (int i = 0; i < width; ++i) {
        const int shift = zBigEndianBuffer(buf) ? 8 * (width - 1 - i) : 8 * i;
        at[i] = static_cast<uint8_t>(value >> shift);
    }
    buf->pos += width;
    return width;
}

// Reads `width` bytes at the cursor in the buffer's byte order.
int zReadNumber(buftool *buf, uint64_t *value, int width) {
    if (buf == nullptr || value == nullptr || !zFits(buf, width)) {
        return -1;
    }
    const uint8_t *at = buf->data + buf->pos;
    uint64_t result = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = zBigEndianBuffer(buf) ? 8 * (width - 1 - i) : 8 * i;
        result |= static_cast<uint64_t>(at[i]) << shift;
    }
    *value = result;
    buf->pos += width;
    return width;
}

// True on a host that stores a 16-bit 1 with its zero byte first.
bool zHostIsBigEndian() {
    const uint16_t one = 1;
    uint8_t first = 0;
    std::memcpy(&first, &one, 1);
    return first == 0;
}

}  // namespace

// Makes a zero-filled buffer of `size` bytes that keeps numbers in the requested byte order.
buftool *buftool_new(int32_t size, int big_endian) {
    if (size < 0) {
        return nullptr;
    }
    auto *buf = static_cast<buftool *>(std::calloc(1, sizeof(buftool)));
    if (buf == nullptr) {
        return nullptr;
    }
    buf->data = static_cast<uint8_t *>(std::calloc(size > 0 ? size : 1, 1));
    if (buf->data == nullptr) {
        std::free(buf);
        return nullptr;
    }
    buf->size = size;
    buf->host_big = zHostIsBigEndian() ? 1 : 0;
    buf->swap = (buf->host_big != 0) != (big_endian != 0) ? 1 : 0;
    buf->pos = 0;
    return buf;
}

// Frees a buffer and its storage.
void buftool_destroy(buftool *buf) {
    if (buf != nullptr) {
        std::free(buf->data);
        std::free(buf);
    }
}

// The buffer's storage.
uint8_t *buftool_data(buftool *buf) {
    return buf != nullptr ? buf->data : nullptr;
}

// The buffer's size in bytes.
int32_t buftool_size(const buftool *buf) {
    return buf != nullptr ? buf->size : -1;
}

// The cursor position.
int32_t buftool_pos(const buftool *buf) {
    return buf != nullptr ? buf->pos : -1;
}

// Moves the cursor; reads and writes check it before they touch the storage.
int32_t buftool_set_pos(buftool *buf, int32_t pos) {
    if (buf == nullptr) {
        return -1;
    }
    buf->pos = pos;
    return pos;
}

// Writes one byte.
int buftool_write_byte(buftool *buf, int value) {
    return zWriteNumber(buf, static_cast<uint64_t>(value), 1);
}

// Writes the low 16 bits in the buffer's byte order.
int buftool_write_short(buftool *buf, int value) {
    return zWriteNumber(buf, static_cast<uint64_t>(value), 2);
}

// Writes the low 32 bits in the buffer's byte order.
int buftool_write_long(buftool *buf, int64_t value) {
    return zWriteNumber(buf, static_cast<uint64_t>(value), 4);
}

// Writes a 32-bit value in the buffer's byte order.
int buftool_write_int(buftool *buf, int32_t value) {
    return zWriteNumber(buf, static_cast<uint32_t>(value), 4);
}

// Copies `count` bytes to the cursor.
int buftool_write(buftool *buf, const void *bytes, int32_t count) {
    if (buf == nullptr || (bytes == nullptr && count != 0) || !zFits(buf, count)) {
        return -1;
    }
    if (count > 0) {
        std::memcpy(buf->data + buf->pos, bytes, count);
    }
    buf->pos += count;
    return count;
}

// Reads one byte.
int buftool_read_byte(buftool *buf, uint8_t *out) {
    uint64_t value = 0;
    const int result = zReadNumber(buf, &value, 1);
    if (result > 0) {
        *out = static_cast<uint8_t>(value);
    }
    return result;
}

// Reads a 16-bit value in the buffer's byte order.
int buftool_read_short(buftool *buf, uint16_t *out) {
    uint64_t value = 0;
    const int result = zReadNumber(buf, &value, 2);
    if (result > 0) {
        *out = static_cast<uint16_t>(value);
    }
    return result;
}

// Reads 32 bits in the buffer's byte order into a 64-bit value, without sign extension.
int buftool_read_long(buftool *buf, int64_t *out) {
    uint64_t value = 0;
    const int result = zReadNumber(buf, &value, 4);
    if (result > 0) {
        *out = static_cast<int64_t>(value);
    }
    return result;
}

// Reads 32 bits in the buffer's byte order; the output is untouched on failure.
int buftool_read_int(buftool *buf, uint32_t *out) {
    uint64_t value = 0;
    const int result = zReadNumber(buf, &value, 4);
    if (result > 0) {
        *out = static_cast<uint32_t>(value);
    }
    return result;
}

// Copies `count` bytes from the cursor.
int buftool_read(buftool *buf, void *out, int32_t count) {
    if (buf == nullptr || (out == nullptr && count != 0) || !zFits(buf, count)) {
        return -1;
    }
    if (count > 0) {
        std::memcpy(out, buf->data + buf->pos, count);
    }
    buf->pos += count;
    return count;
}

// Makes one node holding a copy of the bytes (no block for null bytes or size 0).
buflist *buflist_new(const void *bytes, int32_t size) {
    if (size < 0) {
        return nullptr;
    }
    auto *node = static_cast<buflist *>(std::calloc(1, sizeof(buflist)));
    if (node == nullptr) {
        return nullptr;
    }
    if (bytes != nullptr && size > 0) {
        node->data = static_cast<uint8_t *>(std::malloc(size));
        if (node->data == nullptr) {
            std::free(node);
            return nullptr;
        }
        std::memcpy(node->data, bytes, size);
        node->size = size;
    }
    return node;
}

// The node's block.
uint8_t *buflist_data(buflist *node) {
    return node != nullptr ? node->data : nullptr;
}

// The node's block size.
int32_t buflist_size(const buflist *node) {
    return node != nullptr ? node->size : -1;
}

// The last node of a chain.
buflist *buflist_tail(buflist *chain) {
    if (chain == nullptr) {
        return nullptr;
    }
    while (chain->next != nullptr) {
        chain = chain->next;
    }
    return chain;
}

// Appends a node (and whatever follows it) to a chain; returns the chain's first node.
buflist *buflist_add_tail(buflist *chain, buflist *node) {
    if (chain == nullptr) {
        return node;
    }
    buflist_tail(chain)->next = node;
    return chain;
}

// Writes every block with one write call each; the bytes written, or the first negative result.
long buflist_write(const buflist *chain, int fd) {
    long total = 0;
    for (const buflist *node = chain; node != nullptr; node = node->next) {
        if (node->data == nullptr || node->size <= 0) {
            continue;
        }
        const ssize_t written = ::write(fd, node->data, node->size);
        if (written < 0) {
            return written;
        }
        total += written;
    }
    return total;
}

// A deep copy of a chain; null when memory runs out.
buflist *buflist_dup(const buflist *chain) {
    buflist *copy = nullptr;
    for (const buflist *node = chain; node != nullptr; node = node->next) {
        buflist *twin = buflist_new(node->data, node->size);
        if (twin == nullptr) {
            buflist_destroy(copy);
            return nullptr;
        }
        copy = buflist_add_tail(copy, twin);
    }
    return copy;
}

// Frees every node and block of a chain.
void buflist_destroy(buflist *chain) {
    while (chain != nullptr) {
        buflist *next = chain->next;
        std::free(chain->data);
        std::free(chain);
        chain = next;
    }
}
