// The rules a well-formed printer-control request must still keep beyond its layout: its size,
// its header's fixed fields, and how the list operations page.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Why the request (whose packet was `size` bytes) breaks a rule, or nullopt when it keeps them.
std::optional<RequestFault> request_fault(const zvjobdump::ControlPacket &request,
                                          std::size_t size);

}  // namespace zvsim
