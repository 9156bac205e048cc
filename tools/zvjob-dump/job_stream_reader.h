// Reads a job stream (printer-control packets back to back) into its packets and attributes.
// Written from the wire layout alone, as an independent check of the packet builders.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zvjobdump {

struct Attribute {
    uint16_t number;
    std::vector<uint8_t> value;
};

struct Packet {
    // Header.
    uint8_t version = 0;
    uint8_t flags = 0;
    uint16_t operation = 0;
    uint16_t request = 0;
    uint16_t body_length = 0;
    uint32_t user0 = 0;
    uint32_t user1 = 0;
    uint16_t status = 0;
    std::vector<uint8_t> body;

    // Decoded body, by operation.
    std::vector<Attribute> attributes;  // SetJob/SetBinder/SetDocument: one; JobStart2: all
    uint16_t declared_count = 0;        // JobStart2: the attribute count field
    uint8_t exec_mode = 0;              // JobStart
    uint32_t box_word = 0;              // JobStart
    uint32_t start_word = 0;            // BinderStart, DocumentStart
    uint8_t abort = 0;                  // JobEnd
    uint8_t send_type = 0;              // Send: 1, or 6 with the eight option bytes
    std::vector<uint8_t> data;          // Send: the page data after the type (and option) bytes
    uint32_t object = 0;                // ExecuteMethod
    uint16_t method = 0;                // ExecuteMethod
    uint16_t env_number = 0;            // ExecuteMethod 143
    std::vector<std::string> texts;     // ExecuteMethod 143 and 8192: the counted texts in order
    std::vector<uint8_t> parameters;    // ExecuteMethod, other methods: the parameter bytes
};

struct Stream {
    std::vector<Packet> packets;
    std::string error;  // empty when the whole input was read
};

// Splits and decodes a byte stream; stops at the first malformed packet with an error text.
Stream read_job_stream(std::span<const uint8_t> bytes);
// What a stream of whole packets lacks to be a closed job: empty when every JobStart, BinderStart
// and DocumentStart is closed by its end packet in reverse order, else a text naming the end
// packets that are missing (or the end packet that came out of turn).
std::string missing_close(const Stream &stream);
// The operation's name ("JobStart", "SetBinder", ...), or "op<N>".
std::string operation_name(uint16_t operation);
// A listing of one packet: a header line, then one line per attribute or decoded field.
std::string describe_packet(const Packet &packet, std::size_t index);

}  // namespace zvjobdump
