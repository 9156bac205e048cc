/*
 * Decodes control and event packets into lists of named fields, and renders a control packet as
 * one line of text. A control packet passes a header check, then a lookup of its operation in a
 * constant table, then a decoder that walks the request or reply layout of that row over the body.
 * Event packets share the header check but use their own record loop. The first fault ends the
 * work and is reported with an offset from the start of the packet, while fields decoded before it
 * stay in the result. Some layout steps depend on fields that earlier steps have appended.
 */
#include "tools/zvjob-dump/control_packet_reader.h"

#include <cstdio>
#include <initializer_list>

#include "tools/zvjob-dump/byte_cursor.h"

namespace zvjobdump {
namespace {

// One step of a body layout.
enum class Step {
    u8,
    u16,
    u32,
    // A u8 length, then that many bytes.
    string8,
    // Belongs at the end of a layout: a fixed-width step after it would find no bytes left.
    rest,         // the bytes up to the end of the body
    date_time,    // 8 bytes
    object_list,  // u16 count, count u32
    id_list,      // u16 count, count u16
    descriptor,   // u16 kind, u8 length, fields by kind
    typed_value,  // width by the field "type" read before it
    get2_data,    // groups {u32 object, u16 n, n attribute entries} to the end, "count" of them
    file_entries  // u16 count, {u32 value, u16 n, n attribute entries}
};

// The name is copied into the decoded field, and the decoder itself looks for the name "type", so
// renaming that item breaks typed_value. The secret flag is copied too and makes the listing print
// set or unset in place of the value.
struct Item {
    Step step;
    const char *name;
    bool secret = false;
};

using Layout = std::initializer_list<Item>;

// A Layout does not own its items. Brace-initialising these members inside the table below gives
// the items the lifetime of the table; a Layout assigned from a temporary list would be left
// dangling.
struct Operation {
    uint16_t code;
    const char *name;
    Layout request;
    Layout reply;
};

// Codes must stay unique, since the lookup returns the first match. A request and a reply are
// described separately because their bodies differ: a GetDateTime request has no items at all,
// while its reply has three. Item order is wire order, and in particular "type" must precede its
// typed_value and "count" must stand directly before get2_data.
const Operation kOperations[] = {
    {1, "Echo", {{Step::rest, "bytes"}}, {{Step::rest, "answer"}}},
    {2,
     "Reserve",
     {{Step::u16, "f1"}, {Step::u32, "f2"}, {Step::u16, "f3"}},
     {{Step::u16, "f1"}, {Step::u32, "f2"}, {Step::descriptor, "descriptor"}}},
    {11, "Delete", {{Step::u32, "object"}}, {{Step::u32, "object"}}},
    {15,
     "SetDateTime",
     {{Step::date_time, "datetime"}, {Step::u8, "f2"}, {Step::u8, "f3"}},
     {{Step::date_time, "datetime"}, {Step::u8, "f2"}, {Step::u8, "f3"}}},
    {16, "GetDateTime", {}, {{Step::date_time, "datetime"}, {Step::u8, "f2"}, {Step::u8, "f3"}}},
    {29,
     "ExecuteMethod",
     {{Step::u32, "object"}, {Step::u16, "method"}, {Step::rest, "params"}},
     {{Step::u32, "object"}, {Step::u16, "method"}, {Step::rest, "result"}}},
    {31, "CancelJob", {{Step::u32, "job"}}, {{Step::u32, "f1"}}},
    {32, "PauseJob", {{Step::u32, "job"}}, {{Step::u32, "f1"}}},
    {33, "ResumeJob", {{Step::u32, "job"}}, {{Step::u32, "f1"}}},
    {34,
     "PromoteJob",
     {{Step::u32, "job"}, {Step::u32, "f2"}},
     {{Step::u32, "f1"}, {Step::u32, "f2"}}},
    {38, "Enable", {{Step::u32, "object"}}, {{Step::u32, "f1"}}},
    {39, "Disable", {{Step::u32, "object"}}, {{Step::u32, "f1"}}},
    {42,
     "Reset",
     {{Step::u32, "object"}, {Step::u8, "mode"}},
     {{Step::u32, "f1"}, {Step::u8, "f2"}}},
    {49, "AcquireResource", {{Step::u32, "object"}}, {{Step::u32, "f1"}, {Step::rest, "data"}}},
    {56,
     "ListEx",
     {{Step::u16, "key"},
      {Step::u16, "f2"},
      {Step::u8, "mode"},
      {Step::u32, "object"},
      {Step::u16, "type"},
      {Step::typed_value, "value"},
      {Step::u16, "f7"}},
     {{Step::u16, "key"},
      {Step::u8, "f2"},
      {Step::u32, "f3"},
      {Step::u16, "type"},
      {Step::typed_value, "value"},
      {Step::u16, "f6"},
      {Step::u16, "f7"},
      {Step::u16, "f8"},
      {Step::u16, "count"},
      {Step::rest, "data"}}},
    {63, "Unreserve", {{Step::descriptor, "descriptor"}}, {{Step::descriptor, "descriptor"}}},
    {70,
     "CheckFileBoxPassword",
     {{Step::u32, "box"}, {Step::u32, "password", true}},
     {{Step::u32, "f1"}, {Step::u8, "authority"}}},
    {71,
     "ChangeFileBoxPassword",
     {{Step::u32, "box"},
      {Step::u32, "f2", true},
      {Step::u32, "f3", true},
      {Step::u32, "f4", true},
      {Step::u8, "f5"}},
     {{Step::u32, "f1"}, {Step::u8, "f2"}}},
    {80,
     "CheckUserPassword",
     {{Step::u32, "user"}, {Step::u32, "password", true}},
     {{Step::u32, "f1"}, {Step::u8, "f2"}, {Step::u8, "f3"}}},
    {95,
     "DeleteFiles",
     {{Step::object_list, "files"}, {Step::u32, "f2"}},
     {{Step::object_list, "files"}}},
    {97,
     "ReplaceFiles",
     {{Step::object_list, "files"}, {Step::u32, "f2"}, {Step::u32, "f3"}, {Step::u32, "f4"}},
     {{Step::u32, "f1"}, {Step::u16, "f2"}, {Step::object_list, "files"}}},
    {102,
     "Get2",
     {{Step::u16, "f1"},
      {Step::u8, "f2"},
      {Step::string8, "string"},
      {Step::object_list, "objects"},
      {Step::id_list, "attributes"}},
     {{Step::u16, "count"}, {Step::get2_data, "object"}}},
    {103,
     "GetListElement",
     {{Step::u16, "key"},
      {Step::u16, "f2"},
      {Step::u8, "mode"},
      {Step::u8, "f4"},
      {Step::string8, "string"},
      {Step::u32, "object"},
      {Step::u16, "attribute"},
      {Step::u16, "f8"}},
     {{Step::u16, "key"},
      {Step::u8, "f2"},
      {Step::u32, "f3"},
      {Step::u16, "f4"},
      {Step::u16, "f5"},
      {Step::u16, "f6"},
      {Step::u16, "count"},
      {Step::rest, "data"}}},
    {105,
     "Set2",
     {{Step::u8, "f1"},
      {Step::string8, "string"},
      {Step::u32, "object"},
      {Step::u16, "attribute"},
      {Step::rest, "value"}},
     {{Step::u32, "object"}, {Step::u16, "attribute"}, {Step::rest, "data"}}},
    {106,
     "SetListElement",
     {{Step::u8, "f1"},
      {Step::u8, "mode"},
      {Step::string8, "string"},
      {Step::u32, "object"},
      {Step::u16, "attribute"},
      {Step::rest, "value"}},
     {{Step::u32, "f1"}, {Step::u16, "f2"}, {Step::u16, "f3"}}},
    {112,
     "ExecuteFile2",
     {{Step::u32, "file"}, {Step::u8, "f2"}, {Step::file_entries, "entry"}},
     {{Step::u32, "f1"}, {Step::u32, "f2"}, {Step::u8, "f3"}}},
    {114,
     "ListObjects2",
     {{Step::u16, "key"},
      {Step::u16, "f2"},
      {Step::u8, "mode"},
      {Step::u16, "f4"},
      {Step::u8, "f5"},
      {Step::u32, "f6"},
      {Step::u32, "f7"},
      {Step::u16, "f8"}},
     {{Step::u16, "key"},
      {Step::u8, "f2"},
      {Step::u16, "f3"},
      {Step::u8, "f4"},
      {Step::u32, "f5"},
      {Step::u16, "f6"},
      {Step::u16, "f7"},
      {Step::object_list, "objects"}}},
    {131,
     "CheckUserPassword2",
     {{Step::u8, "f1"},
      {Step::u32, "f2"},
      {Step::string8, "s1", true},
      {Step::string8, "s2", true},
      {Step::string8, "s3", true}},
     {{Step::u8, "f1"},
      {Step::u32, "f2"},
      {Step::string8, "s3"},
      {Step::u8, "f4"},
      {Step::u8, "f5"}}},
};

// Null for a code that is not in the table, which callers use as the test for an unknown
// operation.
const Operation *find_operation(uint16_t code) {
    for (const Operation &op : kOperations) {
        if (op.code == code) return &op;
    }
    return nullptr;
}

// Length of the fields a resource descriptor of that kind carries.
std::size_t descriptor_length(uint16_t kind) {
    switch (kind) {
        case 1: return 6;
        case 7: return 4;
        case 15: return 18;
        case 19: return 22;
        default: return 0;
    }
}

// Width of a typed value by its value type; types without a value have none.
std::size_t typed_value_width(uint32_t type) {
    switch (type) {
        case 2: return 1;
        case 4:
        case 5: return 2;
        case 6:
        case 7: return 4;
        default: return 0;
    }
}

// Decodes a body by its layout; false with reason and body offset on the first fault.
class BodyDecoder {
public:
    // Keeps a view of the body and a reference to the field list, so both must outlive the decoder
    // and the body must not be resized while run() works.
    BodyDecoder(std::span<const uint8_t> body, std::vector<Field> &out) : c_(body), out_(out) {}

    // Works through the items in order and stops at the first that fails; fields already appended
    // are not taken back.
    bool run(Layout layout) {
        for (const Item &item : layout) {
            if (!step(item)) return false;
        }
        // Makes the layout exact in both directions. A Delete request of 5 bytes reads its u32
        // from the first 4 and then fails here with 1 byte left over, at body offset 4.
        if (c_.left() != 0) {
            return fail(std::to_string(c_.left()) + " bytes left over after the body");
        }
        return true;
    }
    const std::string &reason() const { return reason_; }
    std::size_t offset() const { return offset_; }

private:
    // Returns false so that a caller can record the fault and leave in one statement. The offset
    // is where the cursor stands, just after the last read that succeeded, and not necessarily the
    // start of the item.
    bool fail(std::string why) {
        reason_ = std::move(why);
        offset_ = c_.offset();
        return false;
    }
    // The reference is good until the next add(), because growing the list may move the fields.
    // Fill the field before adding another.
    Field &add(const Item &item, Field::Kind kind) {
        Field f;
        f.name = item.name;
        f.kind = kind;
        f.secret = item.secret;
        out_.push_back(std::move(f));
        return out_.back();
    }
    // Width is 1 or 2, and anything else reads four bytes. Just the variable of the chosen width
    // is filled, and the field is added after the read succeeded, so a short body leaves no
    // half-read number behind.
    bool number(const Item &item, int width) {
        uint8_t v8 = 0;
        uint16_t v16 = 0;
        uint32_t v32 = 0;
        bool ok = width == 1 ? c_.u8(v8) : width == 2 ? c_.u16(v16) : c_.u32(v32);
        if (!ok) return fail(std::string(item.name) + " runs past the body");
        add(item, Field::Kind::number).number = width == 1 ? v8 : width == 2 ? v16 : v32;
        return true;
    }
    bool byte_run(const Item &item, std::size_t n, const char *what) {
        std::vector<uint8_t> bytes;
        if (!c_.bytes(n, bytes)) return fail(std::string(item.name) + " " + what);
        add(item, Field::Kind::bytes).bytes = std::move(bytes);
        return true;
    }
    // Each entry is a u16 number, a u16 length and the value, so one with a 2-byte value takes 6
    // bytes. Entries go into the caller's list and not into the fields; on a fault the callers
    // return without adding that list.
    bool attribute_entries(uint16_t n, std::vector<Attribute> &out) {
        for (uint16_t i = 0; i < n; ++i) {
            Attribute a{};
            uint16_t length = 0;
            if (!c_.u16(a.number) || !c_.u16(length))
                return fail("attribute entry " + std::to_string(i) + " of " + std::to_string(n) +
                            " runs past the body");
            if (!c_.bytes(length, a.value))
                return fail("attribute " + std::to_string(a.number) + " value of " +
                            std::to_string(length) + " bytes runs past the body");
            out.push_back(std::move(a));
        }
        return true;
    }
    bool counted_list(const Item &item, int width) {
        uint16_t n = 0;
        if (!c_.u16(n)) return fail(std::string(item.name) + " count runs past the body");
        // Compares whole elements that still fit with the announced count before anything is
        // added. With 10 bytes left and width 4, 10 / 4 = 2 elements fit, so a count of 3 is
        // refused while a count of 2 passes and leaves 2 bytes over.
        if (c_.left() / static_cast<std::size_t>(width) < n)
            return fail(std::string(item.name) + " count " + std::to_string(n) +
                        " runs past the body");
        Field &f = add(item, Field::Kind::numbers);
        // The results of these reads can be ignored because the check above proved that n elements
        // fit. No other field is added in this loop, so f stays valid.
        for (uint16_t i = 0; i < n; ++i) {
            uint16_t v16 = 0;
            uint32_t v32 = 0;
            if (width == 2) {
                c_.u16(v16);
                f.numbers.push_back(v16);
            } else {
                c_.u32(v32);
                f.numbers.push_back(v32);
            }
        }
        return true;
    }
    bool step(const Item &item) {
        switch (item.step) {
            case Step::u8: return number(item, 1);
            case Step::u16: return number(item, 2);
            case Step::u32: return number(item, 4);
            case Step::date_time: return byte_run(item, 8, "runs past the body");
            // Asks for exactly what is left, so the read cannot fail and needs no error text. With
            // nothing left it still adds a field, holding no bytes.
            case Step::rest: return byte_run(item, c_.left(), "");
            case Step::string8: {
                uint8_t n = 0;
                if (!c_.u8(n)) return fail(std::string(item.name) + " length runs past the body");
                return byte_run(item, n, "String8 runs past the body");
            }
            case Step::object_list: return counted_list(item, 4);
            case Step::id_list: return counted_list(item, 2);
            case Step::descriptor: {
                uint16_t kind = 0;
                uint8_t length = 0;
                if (!c_.u16(kind) || !c_.u8(length))
                    return fail("resource descriptor runs past the body");
                // The length byte is redundant with the kind, and a mismatch is a fault. Kind 7
                // must say 4, which makes 2 + 1 + 4 = 7 bytes for the whole descriptor.
                if (length != descriptor_length(kind))
                    return fail("resource descriptor of kind " + std::to_string(kind) +
                                " has length " + std::to_string(length));
                // The kind becomes a field of its own in front of the descriptor bytes, so one
                // layout item yields two fields.
                add({Step::u16, "kind"}, Field::Kind::number).number = kind;
                return byte_run(item, length, "runs past the body");
            }
            case Step::typed_value: {
                uint32_t type = 0;
                // Searches backwards so that the nearest preceding "type" decides. Type 6 gives 4
                // bytes; type 0, which is also the result when no such field exists, gives an
                // empty byte field.
                for (auto it = out_.rbegin(); it != out_.rend(); ++it) {
                    if (it->name == "type") {
                        type = it->number;
                        break;
                    }
                }
                return byte_run(item, typed_value_width(type), "runs past the body");
            }
            case Step::get2_data: {
                // Takes the count from the field decoded just before this step. It has to be saved
                // ahead of the loop, because the loop appends fields and back() would then be
                // something else.
                uint32_t expected = out_.empty() ? 0 : out_.back().number;
                uint32_t groups = 0;
                // The groups run to the end of the body and are counted on the way, to be compared
                // with the announced number afterwards. Each pass consumes at least the 6 bytes of
                // object and entry count or fails, so the loop ends.
                while (c_.left() > 0) {
                    uint32_t object = 0;
                    uint16_t n = 0;
                    if (!c_.u32(object) || !c_.u16(n))
                        return fail("object group " + std::to_string(groups) +
                                    " runs past the body");
                    // Adds the object first and its entries second, once per group. That keeps the
                    // two in step: find() with the same nth for "object" and "entries" returns the
                    // two halves of one group.
                    add(item, Field::Kind::number).number = object;
                    std::vector<Attribute> list;
                    if (!attribute_entries(n, list)) return false;
                    add({Step::rest, "entries"}, Field::Kind::attributes).attributes =
                        std::move(list);
                    ++groups;
                }
                if (groups != expected)
                    return fail("object count " + std::to_string(expected) + " but " +
                                std::to_string(groups) + " objects came");
                return true;
            }
            case Step::file_entries: {
                uint16_t n = 0;
                if (!c_.u16(n)) return fail("entry count runs past the body");
                // Here the leading count bounds the loop, so surplus bytes are not noticed until
                // the check at the end of run(). Each entry yields a value field followed by an
                // "entries" field, even when its list is empty.
                for (uint16_t i = 0; i < n; ++i) {
                    uint32_t value = 0;
                    uint16_t count = 0;
                    if (!c_.u32(value) || !c_.u16(count))
                        return fail("entry " + std::to_string(i) + " of " + std::to_string(n) +
                                    " runs past the body");
                    add(item, Field::Kind::number).number = value;
                    std::vector<Attribute> list;
                    if (!attribute_entries(count, list)) return false;
                    add({Step::rest, "entries"}, Field::Kind::attributes).attributes =
                        std::move(list);
                }
                return true;
            }
        }
        // Reached only by a step value outside the enumeration, since each case above returns.
        return fail("unknown layout step");
    }

    Cursor c_;
    std::vector<Field> &out_;
    std::string reason_;
    std::size_t offset_ = 0;
};

// Reads and checks the header; `size` must be exactly the announced packet.
bool read_header(std::span<const uint8_t> bytes, ControlResult &r) {
    ControlPacket &p = r.packet;
    // Must come first: it guards the indexing of the magic bytes, the unchecked reads below and
    // the subtraction of the header size.
    if (bytes.size() < kHeaderSize) {
        r.error = "packet of " + std::to_string(bytes.size()) + " bytes is shorter than a header";
        r.offset = bytes.size();
        return false;
    }
    if (bytes[0] != 0xCD || bytes[1] != 0xCA) {
        r.error = "wrong magic";
        return false;
    }
    // The fields after the magic take 1 + 1 + 2 + 2 + 2 + 4 + 4 + 2 = 18 bytes, which with the 2
    // magic bytes is the 20 already checked for, so these reads cannot fail. Their order is the
    // wire order. It puts the version at offset 2, the flags at 3, the operation at 4 and the body
    // length at 8, the offsets used when reporting faults.
    Cursor c(bytes.subspan(2));
    c.u8(p.version);
    c.u8(p.flags);
    c.u16(p.operation);
    c.u16(p.request);
    c.u16(p.body_length);
    c.u32(p.user0);
    c.u32(p.user1);
    c.u16(p.status);
    if (p.version != 0x10) {
        char text[32];
        std::snprintf(text, sizeof(text), "version 0x%02X", p.version);
        r.error = text;
        r.offset = 2;
        return false;
    }
    const std::size_t came = bytes.size() - kHeaderSize;
    // Too many bytes are refused as well as too few, so two packets in one buffer do not pass as
    // one.
    if (came != p.body_length) {
        r.error = "body length " + std::to_string(p.body_length) + " but " + std::to_string(came) +
                  " bytes came";
        r.offset = 8;
        return false;
    }
    // The packet gets its own copy, so the result does not depend on the caller's buffer.
    p.body.assign(bytes.begin() + kHeaderSize, bytes.end());
    return true;
}

// The kind is left at its default, which is number.
Field number_field(const char *name, uint32_t value) {
    Field f;
    f.name = name;
    f.number = value;
    return f;
}

// Two digits per byte without separators or prefix; callers put 0x in front.
std::string hex(std::span<const uint8_t> bytes) {
    std::string out;
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof(two), "%02X", b);
        out += two;
    }
    return out;
}

// A byte run as text when it is printable, else as hex.
std::string show_bytes(std::span<const uint8_t> bytes) {
    // A quote or backslash also forces hex, so quoted text needs no escaping and cannot be
    // misread. The bytes 41 42 show as "AB", 41 0A as 0x410A, and an empty run as a pair of
    // quotes.
    for (uint8_t b : bytes) {
        if (b < 0x20 || b > 0x7E || b == '"' || b == '\\') return "0x" + hex(bytes);
    }
    return "\"" + std::string(bytes.begin(), bytes.end()) + "\"";
}

}  // namespace

const Field *ControlPacket::find(std::string_view name, std::size_t nth) const {
    for (const Field &f : fields) {
        // Only a matching name reaches the decrement. With nth = 1 the first match lowers it to 0
        // and the second is returned. The pointer leads into the field list and is invalid once
        // that list changes.
        if (f.name == name && nth-- == 0) return &f;
    }
    return nullptr;
}

// The fallback stands for a missing field only. A field of another kind is still found and gives
// its number member, which is 0 for a plain byte run and the id for an "event".
uint32_t ControlPacket::number(std::string_view name, uint32_t fallback) const {
    const Field *f = find(name);
    return f != nullptr ? f->number : fallback;
}

// Lets a caller learn from the first 20 bytes how much to read in total. Length bytes 01 02 give
// 20 + 258 = 278. A valid result is at least 20, so 0 is free to mean no header. The version is
// not looked at here.
std::size_t announced_packet_size(std::span<const uint8_t> header) {
    if (header.size() < kHeaderSize || header[0] != 0xCD || header[1] != 0xCA) return 0;
    return kHeaderSize + (static_cast<std::size_t>(header[8]) << 8 | header[9]);
}

bool is_control_operation(uint16_t operation) {
    return find_operation(operation) != nullptr;
}

// The control table is asked first, then the job-stream names, which turn an unknown code into
// "op" and its number.
std::string control_operation_name(uint16_t operation) {
    const Operation *op = find_operation(operation);
    return op != nullptr ? op->name : operation_name(operation);
}

ControlResult read_control_packet(std::span<const uint8_t> bytes, Direction direction) {
    ControlResult r;
    if (!read_header(bytes, r)) return r;
    ControlPacket &p = r.packet;
    // Requests always carry flags 0x04; a reply's flags say whether its status is valid.
    if (direction == Direction::request && p.flags != 0x04) {
        char text[40];
        std::snprintf(text, sizeof(text), "request flags 0x%02X", p.flags);
        r.error = text;
        r.offset = 3;
        return r;
    }
    const Operation *op = find_operation(p.operation);
    if (op == nullptr) {
        r.error = "unknown operation " + std::to_string(p.operation);
        r.offset = 4;
        return r;
    }
    // A refusal carries no body: a reply may always be empty.
    if (direction == Direction::reply && p.body.empty()) return r;
    // The fields are written straight into the packet. After a fault the caller therefore still
    // gets the header, the body and the fields that came before it.
    BodyDecoder decoder(p.body, p.fields);
    if (!decoder.run(direction == Direction::request ? op->request : op->reply)) {
        r.error = std::string(op->name) + ": " + decoder.reason();
        // The decoder counts from the start of the body, so body offset 3 is reported as packet
        // offset 23.
        r.offset = kHeaderSize + decoder.offset();
    }
    return r;
}

ControlResult read_event_packet(std::span<const uint8_t> bytes) {
    ControlResult r;
    if (!read_header(bytes, r)) return r;
    ControlPacket &p = r.packet;
    Cursor c(p.body);
    uint32_t word = 0;
    uint8_t count = 0;
    // The shortest body is these 5 bytes with a count of 0.
    if (!c.u32(word) || !c.u8(count)) {
        r.error = "event packet without its count";
        r.offset = kHeaderSize + c.offset();
        return r;
    }
    p.fields.push_back(number_field("word", word));
    p.fields.push_back(number_field("count", count));
    for (unsigned i = 0; i < count; ++i) {
        uint16_t id = 0;
        uint8_t length = 0;
        Field f = number_field("event", 0);
        f.kind = Field::Kind::bytes;
        // The data is read straight into the new field, which joins the list only if the whole
        // record was there. The message counts records from 1.
        if (!c.u16(id) || !c.u8(length) || !c.bytes(length, f.bytes)) {
            r.error = "event record " + std::to_string(i + 1) + " of " + std::to_string(count) +
                      " runs past the body";
            r.offset = kHeaderSize + c.offset();
            return r;
        }
        f.number = id;
        p.fields.push_back(std::move(f));
    }
    if (c.left() != 0) {
        r.error = std::to_string(c.left()) + " bytes left over after the event records";
        r.offset = kHeaderSize + c.offset();
    }
    return r;
}

// An arrow to the left marks a request and one to the right a reply. Fields follow in decoding
// order.
std::string describe_control_packet(const ControlPacket &p, Direction direction) {
    char head[160];
    std::snprintf(head, sizeof(head), "%s %s request=%u flags=0x%02X status=%u length=%u",
                  direction == Direction::request ? "<-" : "->",
                  control_operation_name(p.operation).c_str(), p.request, p.flags, p.status,
                  p.body_length);
    std::string out = head;
    // The second user-information word carries a PIN where one is used.
    out += p.user0 != 0 || p.user1 != 0 ? " user0=" + std::to_string(p.user0) : "";
    // Prints set and not the value. If only this word is nonzero, the line reads user0=0
    // user1=set.
    if (p.user1 != 0) out += " user1=set";
    for (const Field &f : p.fields) {
        out += " " + f.name + "=";
        if (f.secret) {
            // A secret number counts as unset when it is 0, and a secret String8 when it is empty.
            // The test covers just these two forms, so a secret item of a list kind would need its
            // own.
            const bool set = f.kind == Field::Kind::number ? f.number != 0 : !f.bytes.empty();
            out += set ? "set" : "unset";
            continue;
        }
        switch (f.kind) {
            case Field::Kind::number: out += std::to_string(f.number); break;
            case Field::Kind::bytes:
                // An event shows its id and data together, as in 5:0x0102, because its field uses
                // both number and bytes.
                out += f.name == "event" ? std::to_string(f.number) + ":0x" + hex(f.bytes)
                                         : show_bytes(f.bytes);
                break;
            case Field::Kind::numbers: {
                out += "[";
                for (std::size_t i = 0; i < f.numbers.size(); ++i) {
                    out += (i ? "," : "") + std::to_string(f.numbers[i]);
                }
                out += "]";
                break;
            }
            case Field::Kind::attributes: {
                out += "{";
                for (std::size_t i = 0; i < f.attributes.size(); ++i) {
                    out += (i ? "," : "") + std::to_string(f.attributes[i].number) + ":0x" +
                           hex(f.attributes[i].value);
                }
                out += "}";
                break;
            }
        }
    }
    return out;
}

}  // namespace zvjobdump
