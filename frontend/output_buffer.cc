// Output buffer operations handed to the page data generator through PdlBufferOps.
#include "frontend/output_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/io.h"
#include "base/log_line.h"
#include "frontend/write_failure.h"

namespace zv {
namespace {

constexpr std::string_view kUnit = "libzorvan_pdlwrapper_buffer";

// Writes the buffer's failure line.
void zLog(int line, int err) {
    zv::base::WriteErrorLine(kUnit, line, err);
}

}  // namespace

// Makes a zero-filled buffer record with a store of the initial capacity.
PdlOutBuffer *Buf_Initialize(int outputFd, int dumpFd) {
    auto *buffer = static_cast<PdlOutBuffer *>(std::calloc(1, sizeof(PdlOutBuffer)));
    if (buffer == nullptr) {
        zLog(34, 0);
        zLog(51, 1);
        return nullptr;
    }
    buffer->data = static_cast<unsigned char *>(std::malloc(kOutputBufferInitialCapacity));
    if (buffer->data == nullptr) {
        zLog(41, 0);
        std::free(buffer);
        zLog(51, 1);
        return nullptr;
    }
    buffer->capacity = kOutputBufferInitialCapacity;
    buffer->outputFd = outputFd;
    buffer->dumpFd = dumpFd;
    return buffer;
}

// Appends bytes behind the write position, compacting first and then growing the store.
int Buf_WriteInBuffer(PdlOutBuffer *buffer, const void *source, int length) {
    if (buffer == nullptr || source == nullptr || length < 0 || buffer->data == nullptr) {
        zLog(67, 0);
        return 1;
    }
    const long long needed = static_cast<long long>(buffer->writePos) + length;
    if (needed > buffer->capacity) {
        const int pending = buffer->writePos - buffer->readPos;
        std::memmove(buffer->data, buffer->data + buffer->readPos, static_cast<size_t>(pending));
        buffer->writePos = pending;
        buffer->readPos = 0;
        const long long compacted = static_cast<long long>(pending) + length;
        if (compacted > buffer->capacity) {
            long long capacity = buffer->capacity > 0 ? buffer->capacity : 1;
            while (capacity < compacted) capacity *= 2;
            void *grown = capacity <= INT_MAX
                              ? std::realloc(buffer->data, static_cast<size_t>(capacity))
                              : nullptr;
            if (grown == nullptr) {
                zLog(90, 0);
                return 1;
            }
            buffer->data = static_cast<unsigned char *>(grown);
            buffer->capacity = static_cast<int>(capacity);
        }
    }
    std::memcpy(buffer->data + buffer->writePos, source, static_cast<size_t>(length));
    buffer->writePos += length;
    return 0;
}

// Writes the pending bytes (or the requested smaller count) to the output and the dump.
int Buf_FlashOfBuffer(PdlOutBuffer *buffer, int *length) {
    if (buffer == nullptr) {
        zLog(127, 0);
        return 1;
    }
    const int pending = buffer->writePos - buffer->readPos;
    if (pending <= 0) {
        if (buffer->readPos >= buffer->writePos) buffer->readPos = buffer->writePos = 0;
        if (length != nullptr) *length = 0;
        return 0;
    }
    int piece = pending;
    if (length != nullptr && *length > 0 && *length < pending) piece = *length;

    // The whole-write helper writes the rest of a short write and waits out a full non-blocking
    // output; each piece the output took goes to the dump at once and leaves the pending bytes.
    int written = 0;
    int dumpError = -1;  // errno of a failed dump write; -1 while the dump keeps up
    const zv::base::WriteAttempt toOutput = [&](const std::byte *from, size_t size) -> ssize_t {
        const ssize_t n = ::write(buffer->outputFd, from, size);
        if (n <= 0) return n;
        buffer->readPos += static_cast<int>(n);
        written += static_cast<int>(n);
        if (buffer->dumpFd > 0 &&
            !zv::base::WriteAll(buffer->dumpFd, from, static_cast<size_t>(n))) {
            dumpError = errno;
            errno = ECANCELED;  // ends the transfer; the dump's own error is reported below
            return -1;
        }
        return n;
    };
    const zv::base::WriteResult result =
        zv::base::WriteWhole(toOutput,
                             {reinterpret_cast<const std::byte *>(buffer->data + buffer->readPos),
                              static_cast<size_t>(piece)},
                             zv::base::kJobDataStallLimit, buffer->outputFd);
    if (!result.ok()) {
        if (length != nullptr) *length = written;
        if (dumpError >= 0) {
            errno = dumpError;
            return WriteFailure(kUnit, 160);
        }
        errno = result.error;
        return WriteFailure(kUnit, 152);
    }
    if (buffer->readPos >= buffer->writePos) buffer->readPos = buffer->writePos = 0;
    if (length != nullptr) *length = written;
    return 0;
}

// Reports how many bytes are pending.
int Buf_RestBytesOfBuffer(PdlOutBuffer *buffer, int *count) {
    if (buffer == nullptr) {
        zLog(197, 0);
        return 1;
    }
    if (count != nullptr) *count = buffer->writePos - buffer->readPos;
    return 0;
}

// Frees the store and the record.
void Buf_Terminate(PdlOutBuffer *buffer) {
    if (buffer == nullptr) {
        zLog(223, 0);
        return;
    }
    std::free(buffer->data);
    std::free(buffer);
}

PdlBufferOps outputBufferOps() {
    return PdlBufferOps{Buf_Initialize, Buf_WriteInBuffer, Buf_FlashOfBuffer, Buf_RestBytesOfBuffer,
                        Buf_Terminate};
}

}  // namespace zv
