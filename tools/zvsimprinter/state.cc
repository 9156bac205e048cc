/*
 * Reads the text that describes the simulated printer's state and builds a State from it.
 * parse_state cuts the text into lines, drops comments, splits each line into words and hands them
 * to one Parser, which changes the State it refers to. The first word picks the kind of line;
 * values are built from typed tokens that are appended to a byte string. An empty answer from the
 * parser means success, and any other text stops the reading, so a caller gets a complete State or
 * none. Lines take effect in order, which matters where a later one replaces or extends an earlier
 * one.
 */
#include "tools/zvsimprinter/state.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/zvjob-dump/control_packet_reader.h"

namespace zvsim {
namespace {

// Any run of white space separates words, including the carriage return of a CRLF line. There is
// no quoting, so a text: token cannot contain a space; hex:20 gives one.
std::vector<std::string> split(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is octal, so 8. `out` is left
// alone on failure.
bool parse_number(const std::string &word, uint64_t limit, uint64_t &out) {
    if (word.empty()) return false;
    char *end = nullptr;
    // strtoull reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
    // The sign needs its own test because strtoull accepts a minus and wraps the result:
    // "-18446744073709551615" would come out as 1 and pass the limit.
    if (errno != 0 || *end != '\0' || word[0] == '-' || v > limit) return false;
    out = v;
    return true;
}

// Appends the low `width` bytes of v, highest first: 0x1234 with width 2 gives 0x12, 0x34.
void put_be(Bytes &out, uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One value token: u8:N u16:N u32:N hex:AABB text:abc str8:abc (a length byte, then the text).
bool parse_value_token(const std::string &word, Bytes &out) {
    // Only the first colon separates, so "text:a:b" yields the text "a:b".
    const std::size_t colon = word.find(':');
    if (colon == std::string::npos) return false;
    const std::string kind = word.substr(0, colon);
    const std::string rest = word.substr(colon + 1);
    uint64_t v = 0;
    // put_be returns nothing, so the comma expression supplies the true. It runs only after the
    // number passed its limit, so a bad number appends no bytes.
    if (kind == "u8") return parse_number(rest, 0xFF, v) && (put_be(out, v, 1), true);
    if (kind == "u16") return parse_number(rest, 0xFFFF, v) && (put_be(out, v, 2), true);
    if (kind == "u32") return parse_number(rest, 0xFFFFFFFF, v) && (put_be(out, v, 4), true);
    if (kind == "text") {
        out.insert(out.end(), rest.begin(), rest.end());
        return true;
    }
    if (kind == "str8") {
        // The length has to fit the single byte written before the text.
        if (rest.size() > 255) return false;
        out.push_back(static_cast<uint8_t>(rest.size()));
        out.insert(out.end(), rest.begin(), rest.end());
        return true;
    }
    if (kind == "hex") {
        if (rest.size() % 2 != 0) return false;
        for (std::size_t i = 0; i < rest.size(); i += 2) {
            uint64_t b = 0;
            // Each pair is parsed on its own, so "hex:01FF" gives bytes 0x01 and 0xFF. Pairs
            // before a bad one are already in `out`; callers must drop the buffer when this
            // returns false.
            if (!parse_number("0x" + rest.substr(i, 2), 0xFF, b)) return false;
            out.push_back(static_cast<uint8_t>(b));
        }
        return true;
    }
    return false;
}

// Joins the tokens from `from` to the end into one byte string: "u16:1 text:ab" gives 00 01 61 62.
// With no tokens left it succeeds and adds nothing, so callers that need a value check the word
// count themselves.
bool parse_value(const std::vector<std::string> &words, std::size_t from, Bytes &out) {
    for (std::size_t i = from; i < words.size(); ++i) {
        if (!parse_value_token(words[i], out)) return false;
    }
    return true;
}

// An operation by number or by name ("Get2").
bool parse_operation(const std::string &word, uint16_t &out) {
    uint64_t v = 0;
    if (parse_number(word, 0xFFFF, v)) {
        out = static_cast<uint16_t>(v);
        return true;
    }
    // Names are looked up among operations 1 to 255; a higher one has to be given by number.
    for (uint16_t op = 1; op < 256; ++op) {
        if (zvjobdump::is_control_operation(op) && zvjobdump::control_operation_name(op) == word) {
            out = op;
            return true;
        }
    }
    return false;
}

// Applies one line at a time to a State owned by the caller, which must outlive the parser. Most
// branches check all words into locals before they touch the State, and a refused line returns its
// usage text.
class Parser {
public:
    explicit Parser(State &state) : s_(state) {}

    // An empty text when the line was understood, else why not.
    std::string line(const std::vector<std::string> &w) {
        // Needs at least one word; parse_state skips empty lines before calling.
        const std::string &what = w[0];
        if (what == "object") {
            // Accepts exactly 2, 4 or 6 words, as in "object 5", "object 5 class 2" and "object 5
            // class 2 in 1".
            const bool in = w.size() == 6 && w[4] == "in";
            if (w.size() != 2 && !((w.size() == 4 || in) && w[2] == "class"))
                return "object HANDLE [class N [in CONTAINER]]";
            uint64_t handle = 0, cls = 0, parent = 0;
            if (!num(w[1], 0xFFFFFFFF, handle) || (w.size() >= 4 && !num(w[3], 0xFFFF, cls)) ||
                (in && !num(w[5], 0xFFFFFFFF, parent)))
                return "bad number";
            // Finds or creates the object, so attributes given earlier for the same handle
            // survive. The class is set each time, to 0 when the line names none.
            Object &o = s_.objects[static_cast<uint32_t>(handle)];
            o.object_class = static_cast<uint16_t>(cls);
            if (in) {
                o.parent = static_cast<uint32_t>(parent);
                // Being named as a parent is enough to make a handle a container; no separate
                // "container" line is needed.
                s_.containers.insert(static_cast<uint32_t>(parent));
            }
            return "";
        }
        if (what == "container") {
            uint64_t handle = 0;
            if (w.size() != 2 || !num(w[1], 0xFFFFFFFF, handle)) return "container HANDLE";
            s_.containers.insert(static_cast<uint32_t>(handle));
            return "";
        }
        if (what == "empty-status") {
            uint64_t v = 0;
            if (w.size() != 2 || !num(w[1], 0xFFFF, v)) return "empty-status STATUS";
            s_.empty_status = static_cast<uint16_t>(v);
            return "";
        }
        if (what == "attr" || what == "element") {
            uint64_t object = 0, id = 0;
            Bytes value;
            if (w.size() < 3 || !num(w[1], 0xFFFFFFFF, object) || !num(w[2], 0xFFFF, id) ||
                !parse_value(w, 3, value))
                return what + " OBJECT ID VALUE...";
            // An object need not be declared first: naming its handle here creates it.
            Object &o = s_.objects[static_cast<uint32_t>(object)];
            // A repeated "attr" replaces the value, while each "element" adds one more entry to
            // the list, in the order of the lines.
            if (what == "attr") {
                o.attributes[static_cast<uint16_t>(id)] = std::move(value);
            } else {
                o.lists[static_cast<uint16_t>(id)].push_back(std::move(value));
            }
            return "";
        }
        if (what == "method") {
            MethodReply m;
            uint64_t object = 0, method = 0, status = 0;
            // The word count comes first because the later tests index up to w[4]. LEADING is a
            // single token, or "-" for none, whereas everything after STATUS is joined into the
            // result, which may be empty.
            if (w.size() < 5 || !num(w[1], 0xFFFFFFFF, object) || !num(w[2], 0xFFFF, method) ||
                !(w[3] == "-" || parse_value_token(w[3], m.leading)) ||
                !num(w[4], 0xFFFF, status) || !parse_value(w, 5, m.result))
                return "method OBJECT METHOD LEADING|- STATUS VALUE...";
            m.object = static_cast<uint32_t>(object);
            m.method = static_cast<uint16_t>(method);
            m.status = static_cast<uint16_t>(status);
            s_.methods.push_back(std::move(m));
            return "";
        }
        if (what == "pdl-env") {
            Bytes v;
            if (w.size() < 3 || w[1].empty() || w[1].size() > 255 || !parse_value(w, 2, v))
                return "pdl-env NAME VALUE...";
            s_.pdl_env[std::string(w[1])] = std::move(v);
            return "";
        }
        if (what == "resource") {
            uint64_t object = 0;
            Bytes part;
            if (w.size() < 2 || !num(w[1], 0xFFFFFFFF, object) || !parse_value(w, 2, part))
                return "resource OBJECT VALUE...";
            // Each line adds one part, so several lines for one object build up its parts in
            // order.
            s_.resources[static_cast<uint32_t>(object)].push_back(std::move(part));
            return "";
        }
        if (what == "reserve") {
            uint64_t kind = 0;
            Bytes fields;
            if (w.size() < 2 || !num(w[1], 0xFFFF, kind) || !parse_value(w, 2, fields))
                return "reserve KIND VALUE...";
            // The kind of the first "reserve" line becomes reserve_kind. This has to be tested
            // before the insertion below, after which the map is no longer empty.
            if (s_.reservations.empty()) s_.reserve_kind = static_cast<uint16_t>(kind);
            s_.reservations[static_cast<uint16_t>(kind)] = std::move(fields);
            return "";
        }
        if (what == "echo-version") {
            uint64_t v = 0;
            if (w.size() != 2 || !num(w[1], 0xFF, v)) return "echo-version N";
            s_.echo_version = static_cast<uint8_t>(v);
            return "";
        }
        if (what == "echo-answer") {
            // Tokens are appended straight into the State, so the old answer is cleared first and
            // a second line replaces it. The word alone leaves an empty answer.
            s_.echo_answer.clear();
            return parse_value(w, 1, s_.echo_answer) ? "" : "echo-answer VALUE...";
        }
        if (what == "clock") {
            unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
            // Catches trailing characters: for "12:30:05x" sscanf also fills `tail` and returns 4
            // instead of 3, and the line is refused.
            char tail = 0;
            if (w.size() != 3 ||
                std::sscanf(w[1].c_str(), "%4u-%2u-%2u%c", &y, &mo, &d, &tail) != 3 ||
                std::sscanf(w[2].c_str(), "%2u:%2u:%2u%c", &h, &mi, &sec, &tail) != 3 || mo < 1 ||
                mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59)
                return "clock YYYY-MM-DD HH:MM:SS";
            // The seconds are passed as milliseconds within the minute; the largest, 59 * 1000 =
            // 59000, still fits the 16-bit field.
            s_.clock = encode_date_time(y, mo, d, h, mi, sec * 1000);
            // Two zero bytes follow the eight encoded ones, so the clock is ten bytes long.
            // parse_state builds its default in the same shape.
            s_.clock.push_back(0);
            s_.clock.push_back(0);
            return "";
        }
        if (what == "password") {
            uint64_t id = 0, number = 0;
            if (w.size() != 4 || (w[1] != "user" && w[1] != "box") || !num(w[2], 0xFFFFFFFF, id) ||
                !num(w[3], 0xFFFFFFFF, number))
                return "password user|box ID NUMBER";
            // The first field is true for "box" and false for "user". Entries are appended, so
            // repeated ids stay side by side.
            s_.passwords.push_back(
                {w[1] == "box", static_cast<uint32_t>(id), static_cast<uint32_t>(number)});
            return "";
        }
        if (what == "missing-status") {
            uint64_t v = 0;
            if (w.size() != 2 || !num(w[1], 0xFFFF, v)) return "missing-status STATUS";
            s_.missing_status = static_cast<uint16_t>(v);
            return "";
        }
        if (what == "ex-status-count" || what == "ex-status-word" || what == "ex-consumable") {
            return extended_value(w);
        }
        if (what == "ex-data" || what == "ex-job") {
            // "ex-data ID VALUE..." a data item; "ex-job ID [VALUE...]" a job entry (without its
            // length; no value gives the plain entry of a received job).
            uint64_t id = 0;
            Bytes value;
            if (w.size() < 2 || !num(w[1], 0xFFFFFFFF, id) || !parse_value(w, 2, value) ||
                (what == "ex-data" && w.size() < 3))
                return what + " ID VALUE...";
            if (what == "ex-data") {
                s_.extended.data_items[static_cast<uint32_t>(id)] = std::move(value);
            } else {
                s_.extended.job_entries[static_cast<uint32_t>(id)] = std::move(value);
            }
            return "";
        }
        if (what == "ex-status-entry") {
            std::vector<uint32_t> entry;
            uint64_t v = 0;
            // Stops at the first bad number, which leaves the entry short. The check below then
            // refuses it, since it wants 8 words and 7 parsed numbers.
            for (std::size_t i = 1; i < w.size() && num(w[i], 0xFFFFFFFF, v); ++i)
                entry.push_back(static_cast<uint32_t>(v));
            if (w.size() != 8 || entry.size() != 7) return "ex-status-entry W1 ... W7";
            s_.extended.status_entries.push_back(entry);
            return "";
        }
        if (what == "password-refusal") {
            uint64_t v = 0;
            if (w.size() != 2 || !num(w[1], 0xFFFF, v)) return "password-refusal STATUS";
            s_.password_refusal = static_cast<uint16_t>(v);
            return "";
        }
        if (what == "event") {
            Bytes body;
            if (w.size() < 2 || !parse_value(w, 1, body)) return "event VALUE...";
            s_.events.push_back(std::move(body));
            return "";
        }
        if (what == "fault") return fault(w);
        return "unknown line '" + what + "'";
    }

private:
    static bool num(const std::string &word, uint64_t limit, uint64_t &out) {
        return parse_number(word, limit, out);
    }

    // The extended status: "ex-status-count N", "ex-status-word INDEX VALUE" and
    // "ex-consumable INDEX VALUE".
    std::string extended_value(const std::vector<std::string> &w) {
        ExtendedState &x = s_.extended;
        uint64_t a = 0, b = 0;
        if (w[0] == "ex-status-count") {
            if (w.size() != 2 || !num(w[1], 0xFFFF, a)) return "ex-status-count N";
            x.status_word_count = static_cast<uint16_t>(a);
            return "";
        }
        // line() sends just three kinds here and the count was handled above, so the other case is
        // "ex-consumable". The value goes into an existing slot; the line does not lengthen the
        // table.
        std::vector<uint32_t> &words = w[0] == "ex-status-word" ? x.status_words : x.consumables;
        if (w.size() != 3 || !num(w[1], words.size() - 1, a) || !num(w[2], 0xFFFFFFFF, b))
            return w[0] + " INDEX VALUE";
        words[a] = static_cast<uint32_t>(b);
        return "";
    }

    // Fills a local Fault and adds it at the very end, so a refused line leaves the list of faults
    // as it was. Which of count, count2, status, code and channel is set depends on the kind.
    std::string fault(const std::vector<std::string> &w) {
        if (w.size() < 2) return "fault KIND ...";
        const std::string &kind = w[1];
        Fault f;
        uint64_t a = 0, b = 0;
        // Counts the words after the kind: "fault get2-limit 3 5" has 4 words, so args(2) holds.
        auto args = [&](std::size_t n) { return w.size() == n + 2; };
        if (kind == "status") {
            f.kind = FaultKind::status;
            if (w.size() < 4 || !parse_operation(w[2], f.operation) || !num(w[3], 0xFFFF, a))
                return "fault status OPERATION STATUS [object H] [attribute ID]";
            f.status = static_cast<uint16_t>(a);
            // Qualifiers come in pairs from the fifth word on, in either order, and a repeated one
            // overrides the earlier value.
            for (std::size_t i = 4; i < w.size(); i += 2) {
                if (i + 1 >= w.size()) return "fault status: a qualifier without its value";
                if (w[i] == "object" && num(w[i + 1], 0xFFFFFFFF, b)) {
                    f.object = static_cast<uint32_t>(b);
                } else if (w[i] == "attribute" && num(w[i + 1], 0xFFFF, b)) {
                    f.attribute = static_cast<uint16_t>(b);
                } else {
                    return "fault status: unknown qualifier '" + w[i] + "'";
                }
            }
        } else if (kind == "get2-limit") {
            f.kind = FaultKind::get2_limit;
            if (!args(2) || !num(w[2], 0xFFFF, a) || !num(w[3], 0xFFFF, b))
                return "fault get2-limit N STATUS";
            f.count = static_cast<uint32_t>(a);
            f.status = static_cast<uint16_t>(b);
        } else if (kind == "stale-number" || kind == "truncate-reply" || kind == "drop-reply" ||
                   kind == "timeout-reads" || kind == "would-block-write" || kind == "stall" ||
                   kind == "hang-up") {
            // The last arm has no test of its own. A kind added to the condition above but not to
            // this chain would silently become would_block_write; the chains for the link, relay
            // and http kinds below end the same way.
            f.kind = kind == "stale-number"     ? FaultKind::stale_number
                     : kind == "truncate-reply" ? FaultKind::truncate_reply
                     : kind == "drop-reply"     ? FaultKind::drop_reply
                     : kind == "timeout-reads"  ? FaultKind::timeout_reads
                     : kind == "stall"          ? FaultKind::stall
                     : kind == "hang-up"        ? FaultKind::hang_up
                                                : FaultKind::would_block_write;
            // N must be at least 1 for this group; 0 is refused.
            if (!args(1) || !num(w[2], 0xFFFFFFFF, a) || a == 0) return "fault " + kind + " N";
            f.count = static_cast<uint32_t>(a);
        } else if (kind == "link-wrong-socket" || kind == "link-short-header" ||
                   kind == "link-silence" || kind == "link-bad-psid" ||
                   kind == "link-unsolicited" || kind == "relay-busy" ||
                   kind == "relay-bad-magic" || kind == "relay-wrong-type" ||
                   kind == "relay-close-again" || kind == "relay-short-total" ||
                   kind == "relay-busy-from") {
            f.kind = kind == "link-wrong-socket"   ? FaultKind::link_wrong_socket
                     : kind == "link-short-header" ? FaultKind::link_short_header
                     : kind == "link-silence"      ? FaultKind::link_silence
                     : kind == "link-bad-psid"     ? FaultKind::link_bad_psid
                     : kind == "link-unsolicited"  ? FaultKind::link_unsolicited
                     : kind == "relay-busy"        ? FaultKind::relay_busy
                     : kind == "relay-wrong-type"  ? FaultKind::relay_wrong_type
                     : kind == "relay-close-again" ? FaultKind::relay_close_again
                     : kind == "relay-busy-from"   ? FaultKind::relay_busy_from
                     : kind == "relay-short-total" ? FaultKind::relay_short_total
                                                   : FaultKind::relay_bad_magic;
            if (!args(1) || !num(w[2], 0xFFFFFFFF, a) || a == 0) return "fault " + kind + " N";
            f.count = static_cast<uint32_t>(a);
        } else if (kind == "http-interim" || kind == "http-early-close" || kind == "http-silence" ||
                   kind == "http-dribble") {
            f.kind = kind == "http-interim"       ? FaultKind::http_interim
                     : kind == "http-early-close" ? FaultKind::http_early_close
                     : kind == "http-silence"     ? FaultKind::http_silence
                                                  : FaultKind::http_dribble;
            if (!args(1) || !num(w[2], 0xFFFFFFFF, a) || a == 0) return "fault " + kind + " N";
            f.count = static_cast<uint32_t>(a);
        } else if (kind == "http-status") {
            f.kind = FaultKind::http_status;
            // The code must lie between 100 and 999, so it has three digits.
            if (!args(2) || !num(w[2], 0xFFFFFFFF, a) || a == 0 || !num(w[3], 999, b) || b < 100)
                return "fault http-status N CODE";
            f.count = static_cast<uint32_t>(a);
            f.status = static_cast<uint16_t>(b);
        } else if (kind == "link-truncate") {
            f.kind = FaultKind::link_truncate;
            // N goes into count and must not be 0; BYTES goes into count2, where 0 is allowed.
            if (!args(2) || !num(w[2], 0xFFFFFFFF, a) || a == 0 || !num(w[3], 0xFFFF, b))
                return "fault link-truncate N BYTES";
            f.count = static_cast<uint32_t>(a);
            f.count2 = static_cast<uint32_t>(b);
        } else if (kind == "link-open-size") {
            f.kind = FaultKind::link_open_size;
            if (!args(1) || !num(w[2], 0xFFFF, a)) return "fault link-open-size BYTES";
            f.count2 = static_cast<uint32_t>(a);
        } else if (kind == "link-open-result") {
            f.kind = FaultKind::link_open_result;
            // The result is limited to one byte and travels in the status field.
            if (!args(1) || !num(w[2], 0xFF, a)) return "fault link-open-result RESULT";
            f.status = static_cast<uint16_t>(a);
        } else if (kind == "relay-late" || kind == "relay-long-read") {
            f.kind = kind == "relay-late" ? FaultKind::relay_late : FaultKind::relay_long_read;
            // Both kinds share the limit of 600000, which for "relay-late" is ten minutes in
            // milliseconds.
            if (!args(2) || !num(w[2], 0xFFFFFFFF, a) || a == 0 || !num(w[3], 600000, b))
                return "fault " + kind + (kind == "relay-late" ? " N MILLISECONDS" : " N BYTES");
            f.count = static_cast<uint32_t>(a);
            f.count2 = static_cast<uint32_t>(b);
        } else if (kind == "link-silence-from") {
            f.kind = FaultKind::link_silence_from;
            if (!args(1) || !num(w[2], 0xFFFFFFFF, a) || a == 0) return "fault " + kind + " N";
            f.count = static_cast<uint32_t>(a);
        } else if (kind == "link-hold-print") {
            f.kind = FaultKind::link_hold_print;
            if (!args(0)) return "fault " + kind + " takes nothing more";
        } else if (kind == "trickle" || kind == "busy-print-open") {
            f.kind = kind == "trickle" ? FaultKind::trickle : FaultKind::busy_print_open;
            if (!args(0)) return "fault " + kind + " takes nothing more";
        } else if (kind == "transport-failure") {
            f.kind = FaultKind::transport_failure;
            // The upper limit is the largest 32-bit signed value, so the cast to int below keeps
            // the number. Code 0 is refused.
            if (!args(2) || !num(w[2], 0xFFFFFFFF, a) || a == 0 || !num(w[3], 0x7FFFFFFF, b) ||
                b == 0)
                return "fault transport-failure NTH CODE";
            f.count = static_cast<uint32_t>(a);
            f.code = static_cast<int>(b);
        } else if (kind == "refuse-close") {
            f.kind = FaultKind::refuse_close;
            // The channel is 0, 1 or 2.
            if (!args(2) || !num(w[2], 2, a) || !num(w[3], 0x7FFFFFFF, b) || b == 0)
                return "fault refuse-close CHANNEL CODE";
            f.channel = static_cast<int>(a);
            f.code = static_cast<int>(b);
        } else {
            return "unknown fault '" + kind + "'";
        }
        // Faults keep the order of their lines, and equal ones are not merged.
        s_.faults.push_back(f);
        return "";
    }

    State &s_;
};

}  // namespace

// Gives eight bytes: a word with the year in bits 20 to 31, the month in 16 to 19 and the day in
// 11 to 15, then hour, minute and a 16-bit millisecond count. 2024-01-01 makes the word
// 0x7E810800. Fields are masked and not checked, so callers check the ranges.
Bytes encode_date_time(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned millisecond) {
    Bytes out;
    const uint32_t word = (year & 0xFFF) << 20 | (month & 0xF) << 16 | (day & 0x1F) << 11;
    put_be(out, word, 4);
    out.push_back(static_cast<uint8_t>(hour));
    out.push_back(static_cast<uint8_t>(minute));
    put_be(out, millisecond & 0xFFFF, 2);
    return out;
}

std::optional<State> parse_state(std::string_view text, std::string &error) {
    State state;
    // The default clock, midnight on 1 January 2024, stays unless a "clock" line replaces it.
    state.clock = encode_date_time(2024, 1, 1, 0, 0, 0);
    state.clock.push_back(0);
    state.clock.push_back(0);
    Parser parser(state);
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // When no newline is left the rest becomes empty, so a last line without one is still read
        // and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the file.
        ++number;
        const std::size_t hash = line.find('#');
        // The cut comes before the split, so "#" ends the line even inside a text: token; hex:23
        // gives that character.
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        const std::vector<std::string> words = split(line);
        if (words.empty()) continue;
        const std::string why = parser.line(words);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            // The first bad line discards everything read so far.
            return std::nullopt;
        }
    }
    return state;
}

std::optional<State> load_state(const std::string &path, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The temporary string lives until parse_state returns, long enough for the view it works on.
    // An empty file gives the default State.
    return parse_state(text.str(), error);
}

}  // namespace zvsim
