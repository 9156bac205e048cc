// Control requests, replies and event packets read back by the strict reader, as the simulated
// printer and the tests read whatever a peer sends.
#include <cstdint>

#include "tools/zvjob-dump/control_packet_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const auto direction : {zvjobdump::Direction::request, zvjobdump::Direction::reply}) {
        const auto r = zvjobdump::read_control_packet(bytes, direction);
        if (r.ok()) zvjobdump::describe_control_packet(r.packet, direction);
    }
    const auto event = zvjobdump::read_event_packet(bytes);
    if (event.ok()) zvjobdump::describe_control_packet(event.packet, zvjobdump::Direction::reply);
    zvjobdump::announced_packet_size(bytes);
    return 0;
}
