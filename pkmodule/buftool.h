// Byte buffers with a fixed byte order (buftool) and chains of owned byte blocks (buflist).
//
// Every frame of the packet-module pipes and every packet of the job stream is assembled with
// these; the byte order is fixed when a buffer is made, so the bytes are the same on any host.
#pragma once

#include <cstdint>
#include <memory>

// A fixed-size, zero-filled byte buffer with a cursor.
struct buftool {
    uint8_t *data;     // owned storage
    int32_t size;      // storage size, fixed at creation
    uint8_t host_big;  // 1 when the host stores numbers big-endian
    uint8_t swap;      // 1 when the buffer's byte order differs from the host's
    int32_t pos;       // cursor for the next read or write
};

// One node of a chain of owned byte blocks; the chain owns every node and block.
struct buflist {
    buflist *next;
    uint8_t *data;  // owned copy of the block, or null
    int32_t size;   // bytes in the block
};

// Byte orders accepted by buftool_new.
inline constexpr int kBuftoolLittleEndian = 0;
inline constexpr int kBuftoolBigEndian = 1;

buftool *buftool_new(int32_t size, int big_endian);
void buftool_destroy(buftool *buf);
uint8_t *buftool_data(buftool *buf);
int32_t buftool_size(const buftool *buf);
int32_t buftool_pos(const buftool *buf);
int32_t buftool_set_pos(buftool *buf, int32_t pos);

int buftool_write_byte(buftool *buf, int value);
int buftool_write_short(buftool *buf, int value);
int buftool_write_long(buftool *buf, int64_t value);
int buftool_write_int(buftool *buf, int32_t value);
int buftool_write(buftool *buf, const void *bytes, int32_t count);

int buftool_read_byte(buftool *buf, uint8_t *out);
int buftool_read_short(buftool *buf, uint16_t *out);
int buftool_read_long(buftool *buf, int64_t *out);
int buftool_read_int(buftool *buf, uint32_t *out);
int buftool_read(buftool *buf, void *out, int32_t count);

buflist *buflist_new(const void *bytes, int32_t size);
uint8_t *buflist_data(buflist *node);
int32_t buflist_size(const buflist *node);
buflist *buflist_tail(buflist *chain);
buflist *buflist_add_tail(buflist *chain, buflist *node);
long buflist_write(const buflist *chain, int fd);
buflist *buflist_dup(const buflist *chain);
void buflist_destroy(buflist *chain);

// RAII owners for code that keeps buffers and chains beyond one statement.
struct BuftoolDeleter {
    void operator()(buftool *buf) const { buftool_destroy(buf); }
};
struct BuflistDeleter {
    void operator()(buflist *chain) const { buflist_destroy(chain); }
};
using BuftoolPtr = std::unique_ptr<buftool, BuftoolDeleter>;
using BuflistPtr = std::unique_ptr<buflist, BuflistDeleter>;
