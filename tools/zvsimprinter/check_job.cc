#include "tools/zvsimprinter/check_job.h"

#include <vector>

#include "tools/zvjob-dump/byte_cursor.h"

namespace zvsim {
namespace {

using zvjobdump::Cursor;
using zvjobdump::Packet;
using Value = std::vector<uint8_t>;

// Header offsets of the fields a refusal points at.
constexpr std::size_t kFlagsAt = 3;
constexpr std::size_t kOperationAt = 4;
constexpr std::size_t kRequestAt = 6;
constexpr std::size_t kDepartmentAt = 10;
constexpr std::size_t kPinAt = 14;
constexpr std::size_t kStatusAt = 18;
constexpr std::size_t kBodyAt = 20;
// Where a Set packet's value starts: after the header and the attribute number.
constexpr std::size_t kSetValueAt = kBodyAt + 2;

constexpr uint8_t kMoreFollows = 0x02;
// The start words of the protocol client's job-stream builders.
constexpr uint32_t kBuildersBinderWord = 0x012D0000;
constexpr uint32_t kBuildersDocumentWord = 0x01910000;
// The data bytes of a full data packet.
constexpr std::size_t kFullData = 65534;

// The value reads whole with these steps; each step takes its fields from the cursor.
bool take_string8(Cursor &c) {
    std::string text;
    return c.counted_text(text);
}
bool take_counted16(Cursor &c) {  // u16 code set or first word, u16 length, the bytes
    uint16_t first = 0, length = 0;
    Value bytes;
    return c.u16(first) && c.u16(length) && c.bytes(length, bytes);
}
bool take_code_set_string(Cursor &c) {
    uint16_t code_set = 0;
    return c.u16(code_set) && take_string8(c);
}
bool skip(Cursor &c, std::size_t n) {
    Value bytes;
    return c.bytes(n, bytes);
}

// A job attribute's value layout: whether `value` is exactly one value of attribute `number`.
// Empty when it is; "unknown" for a number no job attribute has.
std::string job_value_fault(uint16_t number, const Value &value) {
    Cursor c(value);
    bool ok = true;
    switch (number) {
        case 12:
        case 13:
        case 240:
        case 2287:
        case 2302:
        case 4005: ok = skip(c, 1); break;
        case 2414:  // colour in the document: colour or monochrome
            ok = skip(c, 1) && (value[0] == 2 || value[0] == 3);
            break;
        case 2007: ok = skip(c, 2); break;
        case 18:
        case 275:
        case 2006:
        case 2124:
        case 2137: ok = skip(c, 4); break;
        case 9:
        case 14: ok = skip(c, 8); break;
        case 285: ok = skip(c, 9) && value[0] == 2; break;
        case 280: ok = skip(c, 64); break;
        case 4:
        case 6:
        case 7:
        case 11:
        case 279:
        case 319: ok = take_code_set_string(c); break;
        case 19: ok = take_string8(c); break;
        case 355:
        case 358:
        case 11918: ok = take_counted16(c); break;
        case 304: {  // kind, count, then ten bytes per entry
            uint8_t kind = 0;
            uint16_t count = 0;
            ok = c.u8(kind) && c.u16(count) && skip(c, std::size_t{count} * 10);
            break;
        }
        case 305: {  // 3, then three blocks of two words, a code set, 32 and 32 bytes
            uint8_t count = 0;
            ok = c.u8(count) && count == 3;
            for (int i = 0; ok && i < 3; ++i) {
                uint8_t width = 0;
                ok = skip(c, 10) && c.u8(width) && width == 32 && skip(c, 32);
            }
            break;
        }
        case 353: {  // kind, a word, three counted fields
            ok = skip(c, 5);
            for (int i = 0; ok && i < 3; ++i) ok = take_string8(c);
            break;
        }
        case 2432: {  // count, then two String8 per pair
            uint8_t count = 0;
            ok = c.u8(count);
            for (int i = 0; ok && i < 2 * count; ++i) ok = take_string8(c);
            break;
        }
        case 2438: {  // kind, a String8, two counted fields
            ok = skip(c, 1);
            for (int i = 0; ok && i < 3; ++i) ok = take_string8(c);
            break;
        }
        case 362: ok = skip(c, 2) && take_string8(c); break;
        case 2464: {  // count, then per entry two bytes and an empty String8
            uint16_t count = 0;
            ok = c.u16(count);
            for (int i = 0; ok && i < count; ++i) {
                uint8_t empty = 1;
                ok = skip(c, 2) && c.u8(empty) && empty == 0;
            }
            break;
        }
        case 302: {  // on; when on, two bytes, 3 and a String8
            uint8_t on = 0;
            uint16_t three = 0;
            ok = c.u8(on) &&
                 (on == 0 || (skip(c, 2) && c.u16(three) && three == 3 && take_string8(c)));
            break;
        }
        // Notification and fax destinations: their records are not read here, only known.
        case 2:
        case 4003:
        case 4135:
        case 4138:
        case 4139: return "";
        default: return "unknown";
    }
    if (!ok || c.left() != 0)
        return "value of job attribute " + std::to_string(number) + " does not fit its layout";
    return "";
}

// The binder attributes a job's binder level carries, and the layouts of their values. Empty when
// the value fits; "unknown" for a number that is none of them.
std::string binder_value_fault(uint16_t number, const Value &value) {
    Cursor c(value);
    bool ok = true;
    switch (number) {
        case 2008:
        case 2122:
        case 2123: ok = skip(c, 1); break;
        case 2227: ok = skip(c, 1) && value[0] == 2; break;
        case 2007:
        case 2176:
        case 2328: ok = skip(c, 2); break;
        case 275:
        case 2311: ok = skip(c, 4); break;
        case 2247: ok = skip(c, 3); break;
        case 2337: ok = skip(c, 6); break;
        case 2325: ok = skip(c, 7); break;
        case 2213:
        case 2392: ok = skip(c, 13); break;
        case 2173:
        case 2174: ok = skip(c, 18); break;
        case 2110: ok = skip(c, 20); break;
        case 2276: ok = skip(c, 24); break;
        case 2301: ok = skip(c, 25); break;
        case 2091: ok = take_code_set_string(c); break;
        case 2009: ok = skip(c, 2) && take_string8(c) && skip(c, 2); break;
        case 2284: {  // kind, count, eight bytes per entry
            uint8_t count = 0;
            ok = skip(c, 1) && c.u8(count) && skip(c, std::size_t{count} * 8);
            break;
        }
        case 2010: {  // count, four bytes per finishing
            uint8_t count = 0;
            ok = c.u8(count) && skip(c, std::size_t{count} * 4);
            break;
        }
        default: return "unknown";
    }
    if (!ok || c.left() != 0)
        return "value of binder attribute " + std::to_string(number) + " does not fit its layout";
    return "";
}

// The document attributes whose value has one layout; others are taken as they come.
std::string document_value_fault(uint16_t number, const Value &value) {
    Cursor c(value);
    bool ok = true;
    switch (number) {
        case 46: {  // kind, counted text, a closing zero
            uint8_t end = 1;
            ok = skip(c, 1) && take_string8(c) && c.u8(end) && end == 0;
            break;
        }
        case 2007: ok = skip(c, 2); break;
        case 2017:
        case 2040:
        case 2041: ok = skip(c, 4); break;
        case 58: ok = skip(c, 5); break;
        case 2029: ok = skip(c, 13); break;
        case 2313: ok = skip(c, 9); break;
        case 2286:
        case 2199:
        case 2256:
        case 2255:
        case 2198:
        case 2257:
        case 2341: {  // a pair list
            uint8_t count = 0;
            ok = c.u8(count) && skip(c, std::size_t{count} * 2);
            break;
        }
        default: return "";
    }
    if (!ok || c.left() != 0)
        return "value of document attribute " + std::to_string(number) + " does not fit its layout";
    return "";
}

uint32_t be32(const Value &v) {
    return static_cast<uint32_t>(v[0]) << 24 | static_cast<uint32_t>(v[1]) << 16 |
           static_cast<uint32_t>(v[2]) << 8 | v[3];
}

std::optional<RuleBreak> fault_at(std::string rule, std::size_t offset) {
    return RuleBreak{std::move(rule), offset};
}

}  // namespace

std::optional<RuleBreak> JobStreamRules::check(const Packet &p) {
    if (p.status != 0) return fault_at("status word of a job-stream packet is not 0", kStatusAt);
    const bool starts = p.operation == 17 || p.operation == 107;
    if (starts) {
        *this = JobStreamRules{};
        if (p.request > 1)
            return fault_at("request number of a job is neither 0 nor 1", kRequestAt);
        request_ = p.request;
        start_department_ = p.user0;
        start_pin_ = p.user1;
    } else {
        if (p.request != request_)
            return fault_at("request number changes within a job", kRequestAt);
        // The builders give their start packet its own user words and the others none: the
        // words are held to the first packet after the start, and to the start's once the
        // binder shows the job packet module's job.
        if (!following_words_) {
            following_words_ = true;
            department_ = p.user0;
            pin_ = p.user1;
        }
        if (p.operation == 20 && p.start_word != kBuildersBinderWord) {
            department_ = start_department_;
            pin_ = start_pin_;
        }
        if (p.user0 != department_)
            return fault_at("department word changes within a job", kDepartmentAt);
        if (p.user1 != pin_) return fault_at("PIN word changes within a job", kPinAt);
    }
    // A start packet carries its caller's flags; every other packet but data has none.
    if (p.operation == 26) {
        if (p.flags != 0 && p.flags != kMoreFollows)
            return fault_at("data packet flags are neither 0 nor more-follows", kFlagsAt);
    } else if (p.operation != 107 && p.flags != 0) {
        return fault_at("flags set on a packet that is not data", kFlagsAt);
    }
    if (auto order = check_order(p)) return order;
    return check_body(p);
}

std::optional<RuleBreak> JobStreamRules::check_order(const Packet &p) {
    if (p.operation != 26 && more_pending_)
        return fault_at("more-follows set on the last data packet of the document", kOperationAt);
    switch (p.operation) {
        case 17:
        case 107: level_ = Level::job_header; return std::nullopt;
        case 18:
            if (level_ == Level::job_header || level_ == Level::job_footer) return std::nullopt;
            if (level_ == Level::binder_footer) {
                level_ = Level::job_footer;
                return std::nullopt;
            }
            return fault_at("SetJob between the job's header and footer", kOperationAt);
        case 20:
            if (level_ != Level::job_header)
                return fault_at("BinderStart after the job's footer began", kOperationAt);
            level_ = Level::binder_header;
            builders_ = p.start_word == kBuildersBinderWord;
            if (!builders_ && early_method_)
                return fault_at("ExecuteMethod before the document's header", kOperationAt);
            return std::nullopt;
        case 21:
            if (level_ == Level::binder_header || level_ == Level::document_closed)
                return std::nullopt;
            return fault_at("SetBinder between the binder's header and footer", kOperationAt);
        case 23:
            if (level_ != Level::binder_header)
                return fault_at("a second document in one binder", kOperationAt);
            level_ = Level::document_header;
            return std::nullopt;
        case 24:
            if (level_ == Level::document_header) return std::nullopt;
            return fault_at("SetDocument after the document's data began", kOperationAt);
        case 29:
            if (level_ == Level::document_header || builders_) return std::nullopt;
            // Only the protocol client's builders put one before the binder; which builder
            // made the job shows at its BinderStart.
            if (level_ == Level::job_header) {
                early_method_ = true;
                return std::nullopt;
            }
            return fault_at("ExecuteMethod outside the document's header", kOperationAt);
        case 26:
            if (last_sent_)
                return fault_at("more-follows clear on a data packet that was not the last",
                                kOperationAt);
            level_ = Level::data;
            ++sends_;
            more_pending_ = (p.flags & kMoreFollows) != 0;
            last_sent_ = !more_pending_;
            // The footer's Size counts the bytes of full data packets only, not those of a
            // flush or of the last packet, which are always shorter.
            if (p.data.size() == kFullData) data_bytes_ += p.data.size();
            return std::nullopt;
        case 25:
            if (!last_sent_) return fault_at("document ends without its data", kOperationAt);
            level_ = Level::document_closed;
            return std::nullopt;
        case 22:
            if (level_ != Level::document_closed)
                return fault_at("binder ends without its document", kOperationAt);
            level_ = Level::binder_footer;
            return std::nullopt;
        case 19:
            if (!builders_ && (level_ != Level::job_footer || !size_seen_))
                return fault_at("job ends without its footer's Size", kOperationAt);
            level_ = Level::none;
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<RuleBreak> JobStreamRules::check_body(const Packet &p) {
    switch (p.operation) {
        case 17: {
            // Body: a reserved word, the execution mode, the box word and a reserved word.
            if (be32(Value(p.body.begin(), p.body.begin() + 4)) != 0)
                return fault_at("first reserved word of JobStart is not 0", kBodyAt);
            if (be32(Value(p.body.begin() + 9, p.body.end())) != 0)
                return fault_at("last reserved word of JobStart is not 0", kBodyAt + 9);
            if (p.exec_mode != 0 && p.exec_mode != 1 && p.exec_mode != 3)
                return fault_at("JobStart execution mode is not 0, 1 or 3", kBodyAt + 4);
            if (p.box_word != 0 && (p.box_word < 0x80000000u || p.box_word > 0x80000063u))
                return fault_at("JobStart box word names no box", kBodyAt + 5);
            return std::nullopt;
        }
        case 107: {
            std::size_t at = kBodyAt + 2;
            for (const zvjobdump::Attribute &a : p.attributes) {
                const std::string why = job_value_fault(a.number, a.value);
                if (why == "unknown")
                    return fault_at("unknown job attribute " + std::to_string(a.number), at);
                if (!why.empty()) return fault_at(why, at + 4);
                at += 4 + a.value.size();
            }
            return std::nullopt;
        }
        case 18: {
            const zvjobdump::Attribute &a = p.attributes.front();
            const std::string why = job_value_fault(a.number, a.value);
            if (why == "unknown")
                return fault_at("unknown job attribute " + std::to_string(a.number), kBodyAt);
            if (!why.empty()) return fault_at(why, kSetValueAt);
            if (builders_) return std::nullopt;
            const bool footer = level_ == Level::job_footer;
            const bool counts = a.number == 275 || a.number == 2006 || a.number == 2414;
            if (footer != counts)
                return fault_at(
                    footer
                        ? "job attribute " + std::to_string(a.number) + " in the job's footer"
                        : "footer attribute " + std::to_string(a.number) + " in the job's header",
                    kBodyAt);
            if (!footer) return std::nullopt;
            // The footer says impressions, then the size, then the colour, each once.
            if (a.number == 275) {
                if (job_impressions_ || size_seen_ || colour_seen_)
                    return fault_at("Impression out of the footer's order", kBodyAt);
                job_impressions_ = be32(a.value);
                if (binder_impressions_ && *binder_impressions_ != *job_impressions_)
                    return fault_at("job and binder footers count other impressions", kSetValueAt);
            } else if (a.number == 2006) {
                if (!job_impressions_ || size_seen_ || colour_seen_)
                    return fault_at("Size out of the footer's order", kBodyAt);
                size_seen_ = true;
                if (be32(a.value) != static_cast<uint32_t>(data_bytes_))
                    return fault_at("Size " + std::to_string(be32(a.value)) + " is not the " +
                                        std::to_string(data_bytes_) +
                                        " bytes of the job's full data packets",
                                    kSetValueAt);
            } else {
                if (!size_seen_ || colour_seen_)
                    return fault_at("ColorInDocument out of the footer's order", kBodyAt);
                colour_seen_ = true;
            }
            return std::nullopt;
        }
        case 20:
            // Zero from the job packet module, the binder kind from the protocol client's builder.
            if (p.start_word != 0 && p.start_word != kBuildersBinderWord)
                return fault_at("reserved word of BinderStart is not 0", kBodyAt);
            return std::nullopt;
        case 23:
            if (p.start_word != (builders_ ? kBuildersDocumentWord : 0))
                return fault_at("reserved word of DocumentStart is not 0", kBodyAt);
            return std::nullopt;
        case 21: {
            // The builders' binder and document attributes are the caller's to choose.
            if (builders_) return std::nullopt;
            const zvjobdump::Attribute &a = p.attributes.front();
            const std::string why = binder_value_fault(a.number, a.value);
            if (why == "unknown")
                return fault_at("unknown binder attribute " + std::to_string(a.number), kBodyAt);
            if (!why.empty()) return fault_at(why, kSetValueAt);
            const bool footer = level_ == Level::document_closed;
            if (footer != (a.number == 275))
                return fault_at(
                    "binder attribute " + std::to_string(a.number) +
                        (footer ? " in the binder's footer" : " in the binder's header"),
                    kBodyAt);
            if (footer) {
                if (binder_impressions_)
                    return fault_at("a second Impression in the binder's footer", kBodyAt);
                binder_impressions_ = be32(a.value);
            }
            return std::nullopt;
        }
        case 24: {
            if (builders_) return std::nullopt;
            const zvjobdump::Attribute &a = p.attributes.front();
            const std::string why = document_value_fault(a.number, a.value);
            if (!why.empty()) return fault_at(why, kSetValueAt);
            return std::nullopt;
        }
        case 26:
            if (p.send_type != 1 && p.send_type != 6)
                return fault_at("data packet type is neither 1 nor 6", kBodyAt);
            return std::nullopt;
        case 29:
            // The environment settings: a name and a value under number 255 (131 for paper
            // saving); toner saving under its own method with an empty first text.
            if (p.object != 0 || builders_ || level_ == Level::job_header) return std::nullopt;
            if (p.method == 143) {
                if (p.env_number != 255 && p.env_number != 131)
                    return fault_at("environment number is neither 255 nor 131", kBodyAt + 6);
                if (p.texts.size() != 2 || p.texts[0].empty())
                    return fault_at("environment setting is not one name and one value",
                                    kBodyAt + 8);
            } else if (p.method == 8192) {
                if (p.texts.size() != 3 || !p.texts[0].empty() || p.texts[1] != "TONER-SAVING" ||
                    (p.texts[2] != "ON" && p.texts[2] != "OFF"))
                    return fault_at("toner saving is not an empty text, TONER-SAVING and ON or OFF",
                                    kBodyAt + 6);
            }
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace zvsim
