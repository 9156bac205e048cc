/*
 * Splits a recorded job stream into packets, decodes each body by its operation, and offers two
 * views of the result: a check that start and end operations nest, and a text listing. Reading
 * stops at the first fault, whose text names the packet by its zero-based index; the packets
 * before it remain in the stream. A packet joins the list only after its body was decoded, so the
 * later functions work on complete ones. Nesting is not judged while reading, so a caller who
 * wants it checked must ask for it separately.
 */
#include "tools/zvjob-dump/job_stream_reader.h"

#include <cstdio>

#include "tools/zvjob-dump/byte_cursor.h"

namespace zvjobdump {
namespace {

// Decodes a body by its operation; an error text when it does not fit the layout.
std::string decode_body(Packet &p) {
    // The cursor views p.body, which must stay unchanged while the decoded members of the same
    // packet are filled in.
    Cursor c(p.body);
    switch (p.operation) {
        case 17: {  // JobStart: 0 (32), execution mode (8), box word (32), 0 (32)
            uint32_t zero1 = 0, zero2 = 0;
            // 4 + 1 + 4 + 4 = 13 bytes; the check on left() refuses a longer body.
            if (!c.u32(zero1) || !c.u8(p.exec_mode) || !c.u32(p.box_word) || !c.u32(zero2) ||
                c.left() != 0)
                return "JobStart body is not 13 bytes";
            return "";
        }
        case 107: {  // JobStart2: count, then {number, length, value}
            if (!c.u16(p.declared_count)) return "JobStart2 body has no count";
            // Reads to the end of the body and not up to the count, so that a wrong count is
            // reported as such: a count of 2 followed by three attributes fails below. An
            // attribute takes at least 4 bytes, so the loop ends.
            while (c.left() > 0) {
                Attribute a{};
                uint16_t length = 0;
                if (!c.u16(a.number) || !c.u16(length) || !c.bytes(length, a.value))
                    return "JobStart2 attribute runs past the body";
                p.attributes.push_back(std::move(a));
            }
            if (p.attributes.size() != p.declared_count)
                return "JobStart2 count differs from its attributes";
            return "";
        }
        case 18:
        case 21:
        case 24: {  // one attribute: number, then the value up to the end of the body
            Attribute a{};
            if (!c.u16(a.number)) return "Set packet without an attribute number";
            // The value has no length of its own, so whatever follows the number belongs to it,
            // including nothing at all. rest() does not advance the cursor, hence no check for
            // leftovers here.
            a.value.assign(c.rest().begin(), c.rest().end());
            p.attributes.push_back(std::move(a));
            return "";
        }
        case 19:  // the abort flag, 0 or 1
            if (!c.u8(p.abort) || c.left() != 0 || p.abort > 1)
                return "JobEnd body is not one byte of 0 or 1";
            return "";
        case 20:
        case 23:
            // The value of this word is kept for the listing but not examined.
            if (!c.u32(p.start_word) || c.left() != 0) return "start body is not four bytes";
            return "";
        case 22:
        case 25: return p.body.empty() ? "" : "end body is not empty";
        case 26: {  // type 1, or type 6 and the eight bytes 00 00 0F C5 00 00 00 00; the data
            if (!c.u8(p.send_type) || (p.send_type != 1 && p.send_type != 6))
                return "Send body does not start with 0x01 or 0x06";
            if (p.send_type == 6) {
                static const std::vector<uint8_t> kOption{0x00, 0x00, 0x0F, 0xC5,
                                                          0x00, 0x00, 0x00, 0x00};
                std::vector<uint8_t> option;
                // The size is tested by the read and the content by the comparison, in that order.
                // What remains is data: of a 100-byte body, type 6 leaves 91 bytes and type 1
                // leaves 99.
                if (!c.bytes(kOption.size(), option) || option != kOption)
                    return "Send of type 6 without its eight option bytes";
            }
            p.data.assign(c.rest().begin(), c.rest().end());
            return "";
        }
        case 29: {
            if (!c.u32(p.object) || !c.u16(p.method)) return "ExecuteMethod body too short";
            // Method 143 has one more u16 between the method and its texts; 8192 goes straight to
            // the texts.
            if (p.method == 143 && !c.u16(p.env_number))
                return "ExecuteMethod 143 without a number";
            // Only the environment method and the document method carry counted texts.
            if (p.method != 143 && p.method != 8192) {
                p.parameters.assign(c.rest().begin(), c.rest().end());
                return "";
            }
            // Each text takes at least its length byte, so the loop ends. A length of 0 adds an
            // empty string, which keeps the positions of later texts.
            while (c.left() > 0) {
                std::string text;
                if (!c.counted_text(text)) return "ExecuteMethod text runs past the body";
                p.texts.push_back(std::move(text));
            }
            return "";
        }
        // An operation without a layout here is accepted, with its body kept undecoded.
        default: return "";
    }
}

// Hex digits of a byte run.
std::string hex(std::span<const uint8_t> bytes) {
    // Bytes are separated by spaces, so 0A FF becomes "0A FF".
    std::string out;
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof(two), "%02X", b);
        if (!out.empty()) out += ' ';
        out += two;
    }
    return out;
}

}  // namespace

// Also the fallback for control operation names. An unlisted code such as 99 gives "op99", so the
// result is not empty.
std::string operation_name(uint16_t operation) {
    switch (operation) {
        case 17: return "JobStart";
        case 18: return "SetJob";
        case 19: return "JobEnd";
        case 20: return "BinderStart";
        case 21: return "SetBinder";
        case 22: return "BinderEnd";
        case 23: return "DocumentStart";
        case 24: return "SetDocument";
        case 25: return "DocumentEnd";
        case 26: return "Send";
        case 29: return "ExecuteMethod";
        case 107: return "JobStart2";
        default: return "op" + std::to_string(operation);
    }
}

Stream read_job_stream(std::span<const uint8_t> bytes) {
    Stream stream;
    Cursor c(bytes);
    // Empty input gives an empty stream without an error; missing_close() is what reports that
    // case.
    while (c.left() > 0) {
        Packet p;
        uint8_t m0 = 0, m1 = 0;
        // The whole header is read before the magic is compared, so fewer than 20 trailing bytes
        // count as a cut header whatever they contain.
        if (!c.u8(m0) || !c.u8(m1) || !c.u8(p.version) || !c.u8(p.flags) || !c.u16(p.operation) ||
            !c.u16(p.request) || !c.u16(p.body_length) || !c.u32(p.user0) || !c.u32(p.user1) ||
            !c.u16(p.status)) {
            stream.error = "packet " + std::to_string(stream.packets.size()) + ": header cut short";
            return stream;
        }
        if (m0 != 0xCD || m1 != 0xCA) {
            stream.error = "packet " + std::to_string(stream.packets.size()) + ": no magic";
            return stream;
        }
        // A body length of 0 succeeds and leaves the body empty.
        if (!c.bytes(p.body_length, p.body)) {
            stream.error = "packet " + std::to_string(stream.packets.size()) + ": body cut short";
            return stream;
        }
        const std::string problem = decode_body(p);
        if (!problem.empty()) {
            stream.error = "packet " + std::to_string(stream.packets.size()) + ": " + problem;
            return stream;
        }
        stream.packets.push_back(std::move(p));
    }
    return stream;
}

// Returns an empty text when the packets nest properly. It looks at the packets alone, not at the
// stream's error, so a stream that was cut short is judged by what was read.
std::string missing_close(const Stream &stream) {
    if (stream.packets.empty()) return "no packets: the job never started";
    // The end operation that closes each start operation.
    const auto closer = [](uint16_t operation) -> uint16_t {
        switch (operation) {
            case 17:
            case 107: return 19;  // JobStart, JobStart2: JobEnd
            case 20: return 22;   // BinderStart: BinderEnd
            case 23: return 25;   // DocumentStart: DocumentEnd
            // 0 marks an operation that opens nothing; no end operation has that number.
            default: return 0;
        }
    };
    std::vector<uint16_t> open;  // the end operations owed, innermost last
    for (std::size_t i = 0; i < stream.packets.size(); ++i) {
        const uint16_t operation = stream.packets[i].operation;
        if (const uint16_t end = closer(operation); end != 0) {
            open.push_back(end);
        } else if (operation == 19 || operation == 22 || operation == 25) {
            // An end must match the innermost open start. JobStart, DocumentStart, JobEnd fails at
            // packet 2, because 25 is owed before 19.
            if (open.empty() || open.back() != operation) {
                return "packet " + std::to_string(i) + ": " + operation_name(operation) +
                       " closes nothing that is open";
            }
            open.pop_back();
        }
    }
    if (open.empty()) return "";
    std::string text = "stream ends without";
    // Walks from the innermost outwards, the order in which the ends should have come. After
    // JobStart2, BinderStart and DocumentStart the text is "stream ends without DocumentEnd,
    // BinderEnd, JobEnd".
    for (auto end = open.rbegin(); end != open.rend(); ++end) {
        text += (end == open.rbegin() ? " " : ", ") + operation_name(*end);
    }
    return text;
}

std::string describe_packet(const Packet &p, std::size_t index) {
    char line[256];
    // The second user-information word carries the department PIN: only say whether it is set.
    std::snprintf(line, sizeof(line),
                  "#%zu %s op=%u flags=0x%02X version=0x%02X request=%u length=%u dept=0x%08X "
                  "pin=%s status=%u\n",
                  index, operation_name(p.operation).c_str(), p.operation, p.flags, p.version,
                  p.request, p.body_length, p.user0, p.user1 != 0 ? "set" : "none", p.status);
    // Copies the text out, because the buffer is used again below.
    std::string out = line;
    if (p.operation == 17) {
        std::snprintf(line, sizeof(line), "  exec_mode=%u box_word=0x%08X\n", p.exec_mode,
                      p.box_word);
        out += line;
    }
    if (p.operation == 107) {
        out += "  count=" + std::to_string(p.declared_count) + "\n";
    }
    // Filled by JobStart2 and by the three Set operations, so no test of the operation is needed.
    for (const Attribute &a : p.attributes) {
        out += "  attr " + std::to_string(a.number) + " [" + std::to_string(a.value.size()) + "] " +
               hex(a.value) + "\n";
    }
    if (p.operation == 20 || p.operation == 23) {
        std::snprintf(line, sizeof(line), "  word=0x%08X\n", p.start_word);
        out += line;
    }
    if (p.operation == 19 && p.abort != 0) out += "  abort\n";
    if (p.operation == 26) {
        // Gives the size of the data and not its content.
        out += "  type " + std::to_string(p.send_type) + " data " + std::to_string(p.data.size()) +
               " bytes\n";
    }
    if (p.operation == 29) {
        out += "  object=" + std::to_string(p.object) + " method=" + std::to_string(p.method);
        if (p.method == 143) out += " env=" + std::to_string(p.env_number);
        for (const std::string &t : p.texts) out += " \"" + t + "\"";
        if (!p.parameters.empty()) out += " parameters " + hex(p.parameters);
        out += "\n";
    }
    return out;
}

}  // namespace zvjobdump
