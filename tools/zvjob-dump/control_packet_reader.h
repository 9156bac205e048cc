// Reads one printer-control request or reply (and the event packet) into named fields, strictly:
// every count, String8 and fixed field must lie inside the body, and the body must be used up.
// Written from the wire layout alone, so that a simulated printer and the tests can check what the
// protocol client really sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zvjob-dump/job_stream_reader.h"

namespace zvjobdump {

inline constexpr std::size_t kHeaderSize = 20;

enum class Direction { request, reply };

struct Field {
    enum class Kind { number, bytes, numbers, attributes };
    std::string name;
    Kind kind = Kind::number;
    uint32_t number = 0;
    std::vector<uint8_t> bytes;         // String8 contents, byte runs
    std::vector<uint32_t> numbers;      // object handles, attribute ids
    std::vector<Attribute> attributes;  // attribute entries of a list
    // Passwords and PINs: a listing says only whether they are set.
    bool secret = false;
};

struct ControlPacket {
    uint8_t version = 0;
    uint8_t flags = 0;
    uint16_t operation = 0;
    uint16_t request = 0;
    uint16_t body_length = 0;
    uint32_t user0 = 0;
    uint32_t user1 = 0;
    uint16_t status = 0;
    std::vector<uint8_t> body;
    std::vector<Field> fields;

    // The nth field of that name (0 the first), or null.
    const Field *find(std::string_view name, std::size_t nth = 0) const;
    // The number of the first field of that name, or `fallback`.
    uint32_t number(std::string_view name, uint32_t fallback = 0) const;
};

struct ControlResult {
    ControlPacket packet;
    std::string error;       // empty when the packet is well formed
    std::size_t offset = 0;  // where in the packet the fault lies
    bool ok() const { return error.empty(); }
};

// The packet size its header announces (header + body), or 0 when `header` holds fewer than 20
// bytes or no magic.
std::size_t announced_packet_size(std::span<const uint8_t> header);
// True for the request operations a printer answers on its control and resource channels.
bool is_control_operation(uint16_t operation);
// The operation's name ("Get2", "ListObjects2", ...); job-stream names as operation_name.
std::string control_operation_name(uint16_t operation);
// Decodes exactly one packet: `bytes` must be the header and the whole body, nothing more.
ControlResult read_control_packet(std::span<const uint8_t> bytes, Direction direction);
// Decodes an event packet: a u32, a u8 record count and that many {u16 id, u8 length, data}
// records. Each record becomes a field "event" whose number is the id and bytes the data.
ControlResult read_event_packet(std::span<const uint8_t> bytes);
// One line: name, header, then each field (secrets only as set or unset).
std::string describe_control_packet(const ControlPacket &packet, Direction direction);

}  // namespace zvjobdump
