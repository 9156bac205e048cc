// The rules a well-formed printer-control request must still keep beyond its layout: its size,
// its header's fixed fields, and how the list operations page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "tools/zvjob-dump/control_packet_reader.h"

namespace zvsim {

// The largest request a host sends: its whole send buffer.
inline constexpr std::size_t kLargestRequest = 512;

struct RequestFault {
    std::string reason;
    std::size_t offset = 0;  // within the packet
};

// Whether this printer handed out `key` as the continuation of a list of `operation`.
using HandedOutKey = std::function<bool(uint16_t operation, uint16_t key)>;

// Why the request (whose packet was `size` bytes) breaks a rule, or nullopt when it keeps them.
std::optional<RequestFault> request_fault(const zvjobdump::ControlPacket &request, std::size_t size,
                                          const HandedOutKey &handed_out);

// Whether a reply of `operation` with `status` says that more of the list follows.
bool list_continues(uint16_t operation, uint16_t status);

}  // namespace zvsim
