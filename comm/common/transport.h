// The seam every transport to a printer sits behind (multi-channel USB, web service, serial,
// standard output): the job and administrative plug-ins talk to a Transport, so each can be
// exercised over a test double and a new transport is one more implementation.
#ifndef ZV_COMM_COMMON_TRANSPORT_H
#define ZV_COMM_COMMON_TRANSPORT_H

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

namespace zv::comm {

using Deadline = std::chrono::steady_clock::time_point;

enum class ReadStatus {
    kData,     // `got` bytes (at least one) arrived
    kTimeout,  // nothing arrived before the deadline
    kEnd,      // the printer closed its side
    kError,    // the transport failed; `error` holds an errno value
};

struct ReadResult {
    ReadStatus status = ReadStatus::kError;
    size_t got = 0;
    int error = 0;
};

class Transport {
public:
    virtual ~Transport() = default;

    // Connects to the printer the URI names; 0, or an errno value.
    virtual int Open(std::string_view uri) = 0;
    // Waits until some bytes arrive or the deadline passes; never blocks past the deadline.
    virtual ReadResult Read(std::span<std::byte> into, Deadline deadline) = 0;
    // Sends every byte; 0, or an errno value when the transport fails part way.
    virtual int Write(std::span<const std::byte> bytes) = 0;
    // Disconnects; a closed transport may be opened again.
    virtual void Close() = 0;
};

// Reads until `into` is full, the deadline passes, the printer closes or the transport fails:
// replies of a known length often arrive in several pieces. kData only when `into` is full;
// otherwise the status that stopped it, with `got` counting what arrived before.
ReadResult ReadFull(Transport &transport, std::span<std::byte> into, Deadline deadline);

}  // namespace zv::comm

#endif
