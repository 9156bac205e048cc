// The simulated printer's state file: objects with attribute values and lists, canned method
// replies, resources, reservations, the Echo answers, a clock, passwords, events and fault rules.
// README.md in this folder describes the text form.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zvsim {

using Bytes = std::vector<uint8_t>;

struct Object {
    uint16_t object_class = 0;
    std::optional<uint32_t> parent;  // the container (a file box) holding the object
    std::map<uint16_t, Bytes> attributes;
    std::map<uint16_t, std::vector<Bytes>> lists;
};

struct MethodReply {
    uint32_t object = 0;
    uint16_t method = 0;
    Bytes leading;  // the reply applies when the parameters start with these bytes
    uint16_t status = 1;
    Bytes result;
};

struct Password {
    bool box = false;  // a file box's password, else a user's
    uint32_t id = 0;
    uint32_t number = 0;
};

enum class FaultKind {
    status,             // a status for an operation, optionally only for an object or attribute
    get2_limit,         // a status when a Get2 asks for more than `count` objects
    stale_number,       // the reply to the nth request carries the number before it
    truncate_reply,     // the reply to the nth request loses its last byte
    drop_reply,         // the nth request gets no reply
    trickle,            // every read delivers at most one byte
    timeout_reads,      // the first `count` reads answer 4206
    would_block_write,  // the nth write answers 4107
    transport_failure,  // the nth request's write fails with `code`
    busy_print_open,    // opening the print-data channel fails as busy
    refuse_close,       // closing `channel` fails with `code`
    stall,              // a wire stops reading and answering at the nth request
    hang_up,            // a wire hangs up at the nth request instead of answering
    link_wrong_socket,  // link: the answer to the nth host packet names another socket
    link_short_header,  // link: the answer to the nth host packet has a length below 6
    link_silence,       // link: the nth host packet gets no answer
    link_open_result,   // link: every Open is answered with result `status`
    link_bad_psid,      // link: the answer to the nth host packet has primary socket id 4
    link_truncate,      // link: the answer to the nth host packet stops after `count2` bytes
    link_unsolicited,   // link: a packet on channel 2 follows the answer to the nth host packet
    link_open_size,     // link: every Open grants host-to-device packets of `count2` bytes
    relay_busy,         // relay: the nth relay request is answered busy (0x1010)
    relay_late,         // relay: the nth relay reply comes `count2` milliseconds late
    relay_bad_magic,    // relay: the nth relay reply has no magic
    relay_wrong_type,   // relay: the nth relay reply is typed as a close reply, result 0
    relay_long_read,  // relay: the nth relay reply (a read) carries `count2` bytes more than asked
    relay_busy_from,  // relay: every request from the nth on is answered busy (0x1010)
    relay_close_again,  // relay: the first `count` close requests (kind 10) are answered 0x4001
    relay_short_total,  // relay: the nth relay reply is a bare 28-byte prefix saying total 28
    http_interim,       // HTTP: the nth exchange gets an interim 100 before its answer
    http_status,        // HTTP: the nth exchange gets status `status` and no packet
    http_early_close,   // HTTP: the nth exchange is closed before any answer
    http_silence,       // HTTP: the nth exchange gets no answer until the host gives up
    http_dribble,       // HTTP: the nth answer is written one byte at a time
    link_silence_from,  // link: no host packet from the nth on gets an answer
    link_hold_print,    // link: answers on link channel 1 wait while the rule is in the state
};

struct Fault {
    FaultKind kind = FaultKind::status;
    uint16_t operation = 0;
    std::optional<uint32_t> object;
    std::optional<uint16_t> attribute;
    uint16_t status = 0;
    uint32_t count = 0;  // nth request (1-based), a limit or a number of reads
    uint32_t count2 = 0;
    int channel = 0;
    int code = 0;
};

// What the extended methods of the printer object answer and record (set by tests in process).
struct ExtendedState {
    uint16_t status_word_count = 0;  // value A of the status reply
    std::vector<uint32_t> status_words = std::vector<uint32_t>(22);
    std::vector<std::vector<uint32_t>> status_entries;  // 7 words each
    std::vector<uint32_t> consumables = std::vector<uint32_t>(12);
    std::map<uint32_t, Bytes> job_entries;  // by job identifier: the entry after its length
    std::map<uint32_t, Bytes> data_items;   // by item identifier, also stored by SetData
    struct Operation {
        uint8_t kind = 0;  // 5 a job's, else the device's (11)
        uint8_t code = 0;
        uint32_t value = 0;
    };
    std::vector<Operation> operations;  // recorded in order
};

struct State {
    ExtendedState extended;
    std::map<uint32_t, Object> objects;
    std::vector<MethodReply> methods;
    // PDL-environment variables by name, as method 144 of object 0x700303 reads them: the value
    // bytes follow the echoed name in the reply.
    std::map<std::string, Bytes> pdl_env;
    std::map<uint32_t, std::vector<Bytes>> resources;  // parts in order
    std::map<uint16_t, Bytes> reservations;            // descriptor fields by kind
    uint16_t reserve_kind = 0;
    uint8_t echo_version = 0x10;
    Bytes echo_answer = {'y', 'e', 's', 0};
    Bytes clock;  // the 10 wire bytes of GetDateTime: date-time, u8, u8
    std::vector<Password> passwords;
    uint16_t password_refusal = 13;
    // The status for an object, method, list or resource the state does not hold.
    uint16_t missing_status = 3;
    // Containers by handle: a ListObjects2 whose first key names one lists only what it holds,
    // and answers `empty_status` when it holds nothing of the class asked for.
    std::set<uint32_t> containers;
    uint16_t empty_status = 30;
    std::vector<Bytes> events;  // event bodies, queued for the control channel
    std::vector<Fault> faults;
};

// Parses the text of a state file; nullopt with "line N: why" in `error` on a fault.
std::optional<State> parse_state(std::string_view text, std::string &error);
// Reads and parses a state file.
std::optional<State> load_state(const std::string &path, std::string &error);
// Encodes a date and time into the 8 wire bytes (weekday left 0).
Bytes encode_date_time(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                       unsigned millisecond);

}  // namespace zvsim
