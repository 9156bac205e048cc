/*
 * Plays the printer's side of the conversation: bytes written to a channel are cut into packets,
 * checked and either answered or gathered into a job. On the print channel each packet must pass
 * the bracket, stream and page-data rules, and the job's end hands the gathered job to the engine.
 * On other channels a request is checked for form and number, answered from the engine's state and
 * queued for reading. The two sides meet in the engine, where finished jobs become objects that
 * later requests can list and query. Configured faults are matched against running counts of
 * requests, reads and writes, so the order of calls decides when they strike. A broken rule closes
 * the channel for good.
 */
#include "tools/zvsimprinter/engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "tools/zvjob-dump/job_stream_reader.h"
#include "tools/zvsimprinter/extended.h"
#include "tools/zvsimprinter/record.h"
#include "tools/zvsimprinter/request_rules.h"

namespace zvsim {
namespace {

using zvjobdump::ControlPacket;
using zvjobdump::Direction;

// These two bits share the fourth byte of a reply: the first is set in each reply built here, the
// second only when another reply packet follows for the same request.
constexpr uint8_t kStatusValid = 0x01;
constexpr uint8_t kMore = 0x02;
// A list reply's fixed part before its elements; pages are sized by the request's reply limit.
constexpr std::size_t kListFixed = 16;
// Used when the request names no usable limit. It leaves 492 - 16 = 476 bytes for elements, which
// is 119 object handles of four bytes.
constexpr std::size_t kDefaultReplyLimit = 492;

// Appends the low width bytes of the value, highest byte first, and drops the rest: 0x1234 becomes
// 12 34 at width 2 and just 34 at width 1.
void put(Bytes &out, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds a header of 20 bytes and puts the body behind it. The operation, the request number and
// the body length sit at offsets 4, 6 and 8, and the status takes the last two header bytes.
// Channel::control_packet relies on offsets 6 and 7 when it falsifies the number.
Bytes reply_packet(const ControlPacket &request, uint16_t status, const Bytes &body, bool more) {
    Bytes p = {0xCD, 0xCA, 0x10, static_cast<uint8_t>(kStatusValid | (more ? kMore : 0))};
    put(p, request.operation, 2);
    put(p, request.request, 2);
    put(p, static_cast<uint32_t>(body.size()), 2);
    put(p, 0, 4);
    put(p, 0, 4);
    put(p, status, 2);
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

// The pointer goes into the packet's own field, so it lasts only as long as the packet; null means
// that the packet has no field of that name.
const Bytes *bytes_of(const ControlPacket &p, std::string_view name) {
    const zvjobdump::Field *f = p.find(name);
    return f != nullptr ? &f->bytes : nullptr;
}

const std::vector<uint32_t> &numbers_of(const ControlPacket &p, std::string_view name) {
    // A static empty vector lets the function return a reference even when the field is absent, so
    // callers can loop over the result without a test.
    static const std::vector<uint32_t> none;
    const zvjobdump::Field *f = p.find(name);
    return f != nullptr ? f->numbers : none;
}

// An empty prefix matches any bytes, so a canned method reply without leading bytes answers
// whatever parameters come.
bool starts_with(const Bytes &bytes, const Bytes &prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Where a paged list continues: mode 1 starts over, mode 3 goes on at the key.
std::size_t page_start(const ControlPacket &p) {
    // A mode other than 3 gives 0. Mode 4 is handled by the callers, which start at the end of the
    // list and so answer an empty page.
    return p.number("mode") == 3 ? p.number("key") : 0;
}

// What every printer answers for its model (object 101) and its component state (object 601)
// unless the state file says otherwise: a model name with its code set, and a ready state with
// no status codes at level 3.
const Bytes *default_attribute(uint32_t object, uint32_t id) {
    static const Bytes kModel = [] {
        const std::string name = "ZV Simulated Printer";
        // The third byte is the length of the name, 20 here, which makes 23 bytes in all. A longer
        // name must still fit that single byte.
        Bytes b{0, 106, static_cast<uint8_t>(name.size())};
        b.insert(b.end(), name.begin(), name.end());
        return b;
    }();
    static const Bytes kState{1, 0, 0, 0, 0, 0, 0, 3};
    if (object == 101 && id == 1056) return &kModel;
    if (object == 601 && id == 282) return &kState;
    return nullptr;
}

// Jobs the printer received are job objects (class 201) from this handle on, numbered from 1 in
// the order they arrived.
constexpr uint32_t kReceivedJobBase = 0x00F00000;
// The first received job has handle 0x00F00001 and lies at index 0 of the engine's jobs; the base
// itself names no job.
constexpr uint16_t kJobClass = 201;

// What a received job answers: it is done (state 9), printed its pages, and holds no binders or
// documents the printer still knows.
std::optional<Bytes> received_job_attribute(const Job &job, uint32_t id) {
    switch (id) {
        case 283: return Bytes{9, 0, 0, 0};
        case 275: {
            // The pages are decoded in finish_job only while recording is on, so a job taken in
            // with recording off answers 0 here.
            const auto pages = static_cast<uint32_t>(job.pages.size());
            return Bytes{uint8_t(pages >> 24), uint8_t(pages >> 16), uint8_t(pages >> 8),
                         uint8_t(pages)};
        }
        case 2018:
        case 2027: return Bytes{0, 0};
        default: return std::nullopt;
    }
}

std::size_t reply_limit(const ControlPacket &p) {
    const std::size_t limit = p.number("f2");
    // A limit of 16 or less would leave no room for elements. Replacing it keeps the callers'
    // subtraction of the fixed part above zero, since the lengths are unsigned.
    return limit > kListFixed ? limit : kDefaultReplyLimit;
}

// Whether a request's parameters carry the wireless settings item of a SetData block (object 601,
// method 11, command 9), whose pre-shared and WEP keys must not reach the record.
bool carries_wireless_keys(const ControlPacket &p) {
    constexpr uint32_t kWirelessSettings = 200790;
    const Bytes *params = bytes_of(p, "params");
    // The size test comes before the read of the third byte, and the first item is looked for only
    // after the five leading bytes are known to exist.
    if (p.operation != 29 || p.number("object") != 601 || p.number("method") != 11 ||
        params == nullptr || params->size() < 5 || (*params)[2] != 9)
        return false;
    std::size_t at = 5;
    // Each item is a four-byte identifier, a two-byte length and the value. An item at 5 with
    // length 10 puts the next at 5 + 6 + 10 = 21. The condition keeps the six header bytes inside
    // the block, and a length that runs past the end simply ends the loop.
    while (at + 6 <= params->size()) {
        const uint32_t id = static_cast<uint32_t>((*params)[at]) << 24 |
                            static_cast<uint32_t>((*params)[at + 1]) << 16 |
                            static_cast<uint32_t>((*params)[at + 2]) << 8 | (*params)[at + 3];
        if (id == kWirelessSettings) return true;
        at += 6 + (static_cast<std::size_t>((*params)[at + 4]) << 8 | (*params)[at + 5]);
    }
    return false;
}

}  // namespace

Engine::Engine(State state) : state_(std::move(state)) {
    // The queue gets copies. The list in the state stays whole, because refresh_state compares it
    // with the file's list to tell whether the events changed.
    for (const Bytes &body : state_.events) events_.push_back(body);
}

// Destruction and the move are defined where record.h has been included, because a unique_ptr
// needs the complete type to delete what it owns.
Engine::~Engine() = default;
Engine::Engine(Engine &&) noexcept = default;

namespace {

// What a state file looks like now; zeros when it cannot be seen.
std::array<int64_t, 3> file_stamp(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    // Time in nanoseconds, size and inode together: a file swapped in by a rename is noticed by
    // its inode even when its size and time are the same as before.
    return {int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, int64_t(info.st_size),
            int64_t(info.st_ino)};
}

}  // namespace

// Takes the stamp at once, so the file counts as already read and the next refresh loads it only
// if it changes after this call.
void Engine::watch_state_file(std::string path) {
    state_path_ = std::move(path);
    state_stamp_ = file_stamp(state_path_);
}

void Engine::refresh_state() {
    if (state_path_.empty()) return;
    const std::array<int64_t, 3> stamp = file_stamp(state_path_);
    // A stamp of zeros means that the file cannot be seen, perhaps while it is being replaced; the
    // current state then stays in use and the old stamp is kept.
    if (stamp == state_stamp_ || stamp == std::array<int64_t, 3>{}) return;
    // Stored before the load is tried, so a file that does not read is reported once and tried
    // again only after its next change.
    state_stamp_ = stamp;
    std::string error;
    std::optional<State> fresh = load_state(state_path_, error);
    if (!fresh) {
        note("state: kept, the changed file does not read: " + error);
        return;
    }
    // What the host did stays on record; events are queued again only when the file's changed.
    fresh->extended.operations = std::move(state_.extended.operations);
    // The comparison needs the old list, so it must come before the state is replaced. With an
    // unchanged list, events already delivered do not come back.
    if (fresh->events != state_.events) events_.assign(fresh->events.begin(), fresh->events.end());
    // Values the host set, objects it deleted and passwords it changed give way to what the file
    // says. Received jobs live outside the state and stay.
    state_ = std::move(*fresh);
    note("state: read again");
}

void Engine::set_record(std::unique_ptr<Record> record) {
    record_ = std::move(record);
}

// Each line goes to the record, if there is one, and to the list in memory. With recording off
// neither grows.
void Engine::note(std::string line) {
    if (!recording_) return;
    if (record_) record_->line(line);
    lines_.push_back(std::move(line));
}

void Engine::finish_job(Job job) {
    if (recording_) {
        // Decoding happens here because the page data is complete only now; a decoding error is
        // noted and the job is still kept.
        job.pages = decode_pages(job.page_data, job.page_error);
        if (!job.page_error.empty())
            note("job " + std::to_string(jobs_.size()) + " pages: " + job.page_error);
        // The job is not in the list yet, so the record numbers jobs from 0, while the handles a
        // host sees count from 1: job 0 of the record is handle 0x00F00001.
        if (record_) record_->job(job, jobs_.size());
        // Said last, so that a reader of the record knows the job's files are complete.
        note("job " + std::to_string(jobs_.size()) +
             " recorded: " + std::to_string(job.bytes.size()) + " bytes, " +
             std::to_string(job.pages.size()) + " page images");
    }
    // Done with recording off as well, so that the handles of received jobs and the job count go
    // on.
    jobs_.push_back(std::move(job));
}

const Fault *Engine::fault(FaultKind kind) const {
    for (const Fault &f : state_.faults) {
        if (f.kind == kind) return &f;
    }
    return nullptr;
}

// Unlike fault(), which finds a fault whatever its count, this matches only when the count equals
// nth, so such a fault strikes at exactly one point of the run.
const Fault *Engine::due(FaultKind kind, std::size_t nth) const {
    for (const Fault &f : state_.faults) {
        if (f.kind == kind && f.count == nth) return &f;
    }
    return nullptr;
}

int Engine::begin_request() {
    // Counted up before the comparison, so a count of 1 means the first request. The return value
    // is the configured code, or 0 when the request may go on.
    const Fault *f = due(FaultKind::transport_failure, ++requests_);
    return f != nullptr ? f->code : 0;
}

bool Engine::take_timeout_read() {
    const Fault *f = fault(FaultKind::timeout_reads);
    // Reads are counted only when such a fault is configured. With a count of 3 the first three
    // reads time out and the fourth goes through.
    return f != nullptr && reads_++ < f->count;
}

bool Engine::take_blocked_write() {
    return due(FaultKind::would_block_write, ++writes_) != nullptr;
}

void Engine::refuse(Refusal refusal) {
    note("refused channel=" + std::to_string(refusal.channel) +
         " offset=" + std::to_string(refusal.offset) + " reason=" + refusal.reason);
    refusals_.push_back(std::move(refusal));
}

std::optional<Bytes> Engine::next_event(std::size_t capacity, bool &too_big) {
    too_big = false;
    if (events_.empty()) return std::nullopt;
    if (events_.front().size() + zvjobdump::kHeaderSize > capacity) {
        // The event stays at the front of the queue, so a caller that comes back with more room
        // still gets it, and no later event overtakes it.
        too_big = true;
        return std::nullopt;
    }
    Bytes body = std::move(events_.front());
    events_.pop_front();
    // An event answers no request, so its header is built from a ControlPacket that holds only its
    // default values.
    ControlPacket header;
    Bytes packet = reply_packet(header, 1, body, false);
    note("-> event length=" + std::to_string(body.size()));
    return packet;
}

std::vector<Bytes> Engine::answer(const ControlPacket &request, int channel) {
    // Comes before the faults are looked at, so a rule just added to the state file already
    // applies to this request.
    refresh_state();
    // A status rule answers in place of the state, with an empty body.
    for (const Fault &f : state_.faults) {
        // The limit itself still passes: with a count of 10, ten objects are answered and eleven
        // get the rule's status.
        if (f.kind == FaultKind::get2_limit && request.operation == 102 &&
            numbers_of(request, "objects").size() > f.count) {
            return {reply_packet(request, f.status, {}, false)};
        }
        if (f.kind != FaultKind::status || f.operation != request.operation) continue;
        if (f.object) {
            const auto &objects = numbers_of(request, "objects");
            // The fallback is the complement of the wanted handle and can never equal it, so a
            // request without a single object field is not taken for a match. The list of objects
            // is then searched as well.
            const bool asked =
                request.number("object", ~*f.object) == *f.object ||
                std::find(objects.begin(), objects.end(), *f.object) != objects.end();
            if (!asked) continue;
        }
        if (f.attribute) {
            const auto &ids = numbers_of(request, "attributes");
            const bool asked = request.number("attribute", 0x10000) == *f.attribute ||
                               std::find(ids.begin(), ids.end(), *f.attribute) != ids.end();
            if (!asked) continue;
        }
        // The first rule that fits ends the search, so the order of the rules in the state decides
        // between overlapping ones.
        return {reply_packet(request, f.status, {}, false)};
    }
    uint16_t status = 1;
    std::vector<Bytes> bodies = answer_body(request, channel, status);
    std::vector<Bytes> replies;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // All packets of one answer share the status. Three bodies give the more flag on the first
        // two, and the last goes without it.
        replies.push_back(reply_packet(request, status, bodies[i], i + 1 < bodies.size()));
    }
    return replies;
}

std::vector<Bytes> Engine::pdl_env_answer(const Bytes &params, uint16_t &status) {
    // Parameters: three bytes, then the variable's name as a String8.
    if (params.size() < 4 || params.size() - 4 < params[3]) {
        status = state_.missing_status;
        return {Bytes{}};
    }
    const std::string name(params.begin() + 4, params.begin() + 4 + params[3]);
    note("pdl-env " + name);
    const auto it = state_.pdl_env.find(name);
    if (it == state_.pdl_env.end()) {
        status = state_.missing_status;
        return {Bytes{}};
    }
    Bytes b;
    put(b, 0x700303, 4);
    put(b, 144, 2);
    // Repeats the three leading bytes, the length and the name, but nothing the request may have
    // carried after the name.
    b.insert(b.end(), params.begin(), params.begin() + 4 + params[3]);
    b.insert(b.end(), {0, 0});
    b.insert(b.end(), it->second.begin(), it->second.end());
    return {b};
}

// Returns one body for each reply packet and leaves the status at the caller's 1 unless a branch
// sets another. Several branches change the state, so a later request sees the effect of an
// earlier one.
std::vector<Bytes> Engine::answer_body(const ControlPacket &r, int channel, uint16_t &status) {
    Bytes b;
    const uint32_t object = r.number("object");
    auto refuse_with = [&](uint16_t code) {
        status = code;
        // One empty body, not an empty list: answer() makes a packet for each body, and a refusal
        // must still reach the host as a reply with its status.
        return std::vector<Bytes>{Bytes{}};
    };
    switch (r.operation) {
        case 1: {  // Echo: an empty one asks the version, any other the capability answer
            const Bytes *asked = bytes_of(r, "bytes");
            if (asked == nullptr || asked->empty()) return {Bytes{state_.echo_version}};
            return {state_.echo_answer};
        }
        case 2: {  // Reserve
            put(b, r.number("f1"), 2);
            put(b, r.number("f2"), 4);
            const auto it = state_.reservations.find(state_.reserve_kind);
            // A kind without stored fields is answered with a length of 0 and no fields instead of
            // a refusal.
            const Bytes fields = it != state_.reservations.end() ? it->second : Bytes{};
            put(b, state_.reserve_kind, 2);
            put(b, static_cast<uint32_t>(fields.size()), 1);
            b.insert(b.end(), fields.begin(), fields.end());
            return {b};
        }
        case 11:  // Delete
            if (state_.objects.erase(object) == 0) return refuse_with(state_.missing_status);
            put(b, object, 4);
            return {b};
        case 15:  // SetDateTime: the clock takes the new value and answers it
            // The body is stored as received, without any check of its meaning, and operation 16
            // gives back the same bytes.
            state_.clock.assign(r.body.begin(), r.body.end());
            return {state_.clock};
        case 16: return {state_.clock};
        case 29: {  // ExecuteMethod: the first canned reply whose leading bytes match
            const uint16_t method = static_cast<uint16_t>(r.number("method"));
            const Bytes *params = bytes_of(r, "params");
            // Stands before the canned replies, so a canned entry for this object and method is
            // never reached.
            if (object == 0x700303 && method == 144) return pdl_env_answer(*params, status);
            // The first match wins, so an entry with longer leading bytes has to stand before a
            // more general one for the same method.
            for (const MethodReply &m : state_.methods) {
                if (m.object == object && m.method == method && starts_with(*params, m.leading)) {
                    status = m.status;
                    put(b, object, 4);
                    put(b, method, 2);
                    b.insert(b.end(), m.result.begin(), m.result.end());
                    return {b};
                }
            }
            if (object == 601 && params != nullptr) {
                // Asked only after no canned reply matched, so the state file can override what
                // the extended methods answer. Without a result the request falls through to the
                // refusal below.
                if (auto result = answer_extended(state_, method, *params, jobs_.size())) {
                    put(b, object, 4);
                    put(b, method, 2);
                    b.insert(b.end(), result->begin(), result->end());
                    return {b};
                }
            }
            return refuse_with(state_.missing_status);
        }
        case 31:
        case 32:
        case 33: put(b, r.number("job"), 4); return {b};
        case 34:
            put(b, r.number("job"), 4);
            put(b, r.number("f2"), 4);
            return {b};
        case 38:
        case 39: put(b, object, 4); return {b};
        case 42:
            put(b, object, 4);
            put(b, r.number("mode"), 1);
            return {b};
        case 49: {  // AcquireResource: every part in its own reply, the more flag on all but the last
            const auto it = state_.resources.find(object);
            if (it == state_.resources.end() || it->second.empty())
                return refuse_with(state_.missing_status);
            std::vector<Bytes> parts;
            for (const Bytes &part : it->second) {
                Bytes one;
                put(one, object, 4);
                one.insert(one.end(), part.begin(), part.end());
                parts.push_back(std::move(one));
            }
            (void)channel;
            return parts;
        }
        case 56: {  // ListEx: an empty list of the asked type
            put(b, 0, 2);
            put(b, 0, 1);
            put(b, object, 4);
            put(b, r.number("type"), 2);
            const Bytes *value = bytes_of(r, "value");
            b.insert(b.end(), value->begin(), value->end());
            for (int i = 0; i < 4; ++i) put(b, 0, 2);
            return {b};
        }
        case 63: {  // Unreserve: the descriptor back
            put(b, r.number("kind"), 2);
            const Bytes *fields = bytes_of(r, "descriptor");
            put(b, static_cast<uint32_t>(fields->size()), 1);
            b.insert(b.end(), fields->begin(), fields->end());
            return {b};
        }
        case 70:
        case 71:
        case 80: {  // password checks against the state's passwords
            const bool box = r.operation != 80;
            const uint32_t id = r.number(box ? "box" : "user");
            const uint32_t given = r.number(r.operation == 71 ? "f2" : "password");
            Password *known = nullptr;
            for (Password &p : state_.passwords) {
                // There is no early exit, so the last entry wins if the same number appears twice.
                // The pointer goes into the state because operation 71 changes the entry.
                if (p.box == box && p.id == id) known = &p;
            }
            if (known == nullptr || known->number != given)
                return refuse_with(state_.password_refusal);
            put(b, id, 4);
            if (r.operation == 71) {
                // Only reached when the old number was right. The next check already compares with
                // the new one, until a changed state file is read again.
                known->number = r.number("f3");
                put(b, r.number("f5"), 1);
            } else {
                put(b, 1, 1);
                if (r.operation == 80) put(b, 0, 1);
            }
            return {b};
        }
        case 95:
        case 97: {
            const auto &files = numbers_of(r, "files");
            // The two operations differ only in these six zero bytes ahead of the count and the
            // list of files.
            if (r.operation == 97) {
                put(b, 0, 4);
                put(b, 0, 2);
            }
            put(b, static_cast<uint32_t>(files.size()), 2);
            for (uint32_t f : files) put(b, f, 4);
            return {b};
        }
        case 102: {  // Get2: the asked attributes of each asked object the state holds
            const auto &objects = numbers_of(r, "objects");
            const auto &ids = numbers_of(r, "attributes");
            Bytes data;
            uint32_t answered = 0;
            for (uint32_t handle : objects) {
                const auto it = state_.objects.find(handle);
                const Job *received = nullptr;
                // An object of the state with the same handle hides the received job. Otherwise
                // 0x00F00002 minus the base is 2, which is within two or more jobs and picks index
                // 1.
                if (it == state_.objects.end() && handle > kReceivedJobBase &&
                    handle - kReceivedJobBase <= jobs_.size())
                    received = &jobs_[handle - kReceivedJobBase - 1];
                Bytes entries;
                uint32_t n = 0;
                for (uint32_t id : ids) {
                    // The sources are tried from weakest to strongest, each replacing the one
                    // before: the default, the received job's value, then what the state holds.
                    const Bytes *value = default_attribute(handle, id);
                    std::optional<Bytes> job_value;
                    if (received != nullptr && (job_value = received_job_attribute(*received, id)))
                        value = &*job_value;
                    // Declared outside the block that fills it, because value may point to it
                    // until the entry has been written.
                    Bytes elements;
                    if (it != state_.objects.end()) {
                        const auto a = it->second.attributes.find(static_cast<uint16_t>(id));
                        if (a != it->second.attributes.end()) value = &a->second;
                        // An attribute holding list elements and no plain value answers with
                        // its element count and the elements in the order they were added, as
                        // long as that fits an entry's 16-bit length.
                        const auto l = it->second.lists.find(static_cast<uint16_t>(id));
                        if (a == it->second.attributes.end() && l != it->second.lists.end()) {
                            put(elements, static_cast<uint32_t>(l->second.size()), 2);
                            for (const Bytes &e : l->second)
                                elements.insert(elements.end(), e.begin(), e.end());
                            if (l->second.size() <= 0xFFFF && elements.size() <= 0xFFFF)
                                value = &elements;
                        }
                    }
                    // An attribute without a value is left out instead of failing the request, and
                    // the entry count n covers only what was written.
                    if (value == nullptr) continue;
                    ++n;
                    put(entries, id, 2);
                    put(entries, static_cast<uint32_t>(value->size()), 2);
                    entries.insert(entries.end(), value->begin(), value->end());
                }
                // An object that the state or the job list knows is answered even with no entries.
                // An unknown handle is dropped, unless a default gave it a value.
                if (it == state_.objects.end() && received == nullptr && n == 0) continue;
                ++answered;
                put(data, handle, 4);
                put(data, n, 2);
                data.insert(data.end(), entries.begin(), entries.end());
            }
            // The request fails only if not one of the objects could be answered; otherwise the
            // host learns from the handles which ones were.
            if (answered == 0) return refuse_with(state_.missing_status);
            put(b, answered, 2);
            b.insert(b.end(), data.begin(), data.end());
            return {b};
        }
        case 103: {  // GetListElement: paged by the reply limit, 29 while more follows
            const uint16_t attribute = static_cast<uint16_t>(r.number("attribute"));
            const auto o = state_.objects.find(object);
            if (o == state_.objects.end() || !o->second.lists.count(attribute))
                return refuse_with(state_.missing_status);
            const std::vector<Bytes> &list = o->second.lists.at(attribute);
            std::size_t at = r.number("mode") == 4 ? list.size() : page_start(r);
            if (at > list.size()) return refuse_with(state_.missing_status);
            Bytes data;
            uint32_t count = 0;
            const std::size_t room = reply_limit(r) - kListFixed;
            // The first element goes in even if it is larger than the room. Otherwise an oversized
            // element would give an empty page with the same key again, and the host would never
            // get past it.
            while (at < list.size() && (count == 0 || data.size() + list[at].size() <= room)) {
                data.insert(data.end(), list[at].begin(), list[at].end());
                ++at;
                ++count;
            }
            const bool more = at < list.size();
            status = more ? 29 : 1;
            // The key is the index of the next element, which the host sends back with mode 3; at
            // the end it is 0.
            put(b, more ? static_cast<uint32_t>(at) : 0, 2);
            put(b, 0, 1);
            put(b, object, 4);
            put(b, attribute, 2);
            put(b, 0, 2);
            put(b, 0, 2);
            put(b, count, 2);
            b.insert(b.end(), data.begin(), data.end());
            return {b};
        }
        case 105: {  // Set2: stored for later reads
            const uint16_t attribute = static_cast<uint16_t>(r.number("attribute"));
            const Bytes *value = bytes_of(r, "value");
            // Indexing creates an object or attribute that is not there yet, so setting a value on
            // an unknown handle succeeds and adds that object to the state.
            state_.objects[object].attributes[attribute] = *value;
            put(b, object, 4);
            put(b, attribute, 2);
            b.insert(b.end(), value->begin(), value->end());
            return {b};
        }
        case 106: {  // SetListElement: mode 4 removes the element, any other mode adds it
            const uint16_t attribute = static_cast<uint16_t>(r.number("attribute"));
            const Bytes *value = bytes_of(r, "value");
            std::vector<Bytes> &list = state_.objects[object].lists[attribute];
            // The list mode is the body's first byte.
            if (r.number("f1") == 4) {
                // Takes out every element equal to the value. If none is equal the list stays as
                // it is, and the answer below gives its unchanged length.
                list.erase(std::remove(list.begin(), list.end(), *value), list.end());
            } else {
                list.push_back(*value);
            }
            put(b, object, 4);
            put(b, attribute, 2);
            put(b, static_cast<uint32_t>(list.size()), 2);
            return {b};
        }
        case 112:
            put(b, r.number("file"), 4);
            put(b, 0, 4);
            put(b, 0, 1);
            return {b};
        case 114: {  // ListObjects2: the objects of the asked class (0: all), paged
            const uint32_t wanted = r.number("f4");
            // A first key naming a container lists only what the container holds.
            const uint32_t key1 = r.number("f6");
            // A first key that names no container is ignored, and the listing then covers all
            // objects of the wanted class.
            const bool contained = state_.containers.count(key1) != 0;
            std::vector<uint32_t> all;
            for (const auto &[handle, o] : state_.objects) {
                if (contained && o.parent != key1) continue;
                if (wanted == 0 || o.object_class == wanted) all.push_back(handle);
            }
            if (wanted == kJobClass && !contained) {
                for (std::size_t i = 1; i <= jobs_.size(); ++i) {
                    const auto handle = static_cast<uint32_t>(kReceivedJobBase + i);
                    // A handle that the state holds itself was already judged by the loop above,
                    // so the received job under it is not added a second time.
                    if (!state_.objects.count(handle)) all.push_back(handle);
                }
            }
            if (contained && all.empty()) return refuse_with(state_.empty_status);
            std::size_t at = r.number("mode") == 4 ? all.size() : page_start(r);
            if (at > all.size()) return refuse_with(state_.missing_status);
            const std::size_t per_page =
                std::max<std::size_t>(1, (reply_limit(r) - kListFixed) / 4);
            const std::size_t end = std::min(all.size(), at + per_page);
            const bool more = end < all.size();
            status = more ? 29 : 1;
            put(b, more ? static_cast<uint32_t>(end) : 0, 2);
            put(b, 0, 1);
            put(b, wanted, 2);
            put(b, 0, 1);
            put(b, 0, 4);
            put(b, 0, 2);
            put(b, 0, 2);
            put(b, static_cast<uint32_t>(end - at), 2);
            for (std::size_t i = at; i < end; ++i) put(b, all[i], 4);
            return {b};
        }
        case 131:
            put(b, r.number("f1"), 1);
            put(b, r.number("f2"), 4);
            put(b, 0, 1);
            put(b, 0, 1);
            put(b, 0, 1);
            return {b};
    }
    return refuse_with(state_.missing_status);
}

// Both buffers are emptied, so replies that were queued but not yet read are lost with the
// connection, and write() rejects whatever comes afterwards.
void Channel::refuse(std::string reason, std::size_t offset) {
    engine_.refuse({channel_, std::move(reason), offset});
    closed_ = true;
    in_.clear();
    out_.clear();
}

int Channel::write(std::span<const uint8_t> bytes) {
    if (closed_) return 4096 + ECONNRESET;
    // A request is counted when its first bytes reach an empty buffer, so one that arrives in
    // several writes counts once. On a transport failure the code is returned before any byte is
    // kept.
    if (channel_ != kPrintChannel && in_.empty() && !bytes.empty()) {
        if (const int code = engine_.begin_request(); code != 0) return code;
    }
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    while (!closed_ && in_.size() >= zvjobdump::kHeaderSize) {
        const std::size_t size = zvjobdump::announced_packet_size(in_);
        if (size == 0) {
            refuse("wrong magic", 0);
            break;
        }
        // The rest of the packet has not arrived; the bytes stay in the buffer until a later write
        // completes it.
        if (in_.size() < size) break;
        // The packet is copied out before the buffer is cut, because the erase, and the clearing
        // when the packet is refused, would pull the bytes away from under the handlers.
        const Bytes packet(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(size));
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(size));
        if (channel_ == kPrintChannel) {
            job_packet(packet);
        } else {
            control_packet(packet);
        }
    }
    return 0;
}

// Hands over as much as fits and keeps the remainder for the next read; the result is 0 when
// nothing waits. Packet borders are not kept, so a read may end inside a reply.
std::size_t Channel::read(std::span<uint8_t> out) {
    const std::size_t n = std::min(out.size(), out_.size());
    std::copy_n(out_.begin(), n, out.begin());
    out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

void Channel::control_packet(std::span<const uint8_t> packet) {
    const zvjobdump::ControlResult r = zvjobdump::read_control_packet(packet, Direction::request);
    if (!r.ok()) {
        refuse(r.error, r.offset);
        return;
    }
    const ControlPacket &p = r.packet;
    if (const auto fault = request_fault(p, packet.size())) {
        refuse(fault->reason, fault->offset);
        return;
    }
    if (engine_.recording()) {
        // Only this copy is marked. The request that is answered further down keeps its fields as
        // they were read.
        ControlPacket shown = p;
        if (carries_wireless_keys(p)) {
            for (zvjobdump::Field &f : shown.fields) f.secret = f.secret || f.name == "params";
        }
        engine_.note(zvjobdump::describe_control_packet(shown, Direction::request));
    }
    const bool same =
        std::equal(packet.begin(), packet.end(), last_request_.begin(), last_request_.end());
    // The same number with the same bytes is a resend. The same number with other bytes is
    // refused, unless the numbering is shared, in which case the packet goes on as a new request.
    if (last_number_ && p.request == *last_number_ && (same || !shared_numbering_)) {
        if (!same) {
            refuse("request number " + std::to_string(p.request) + " used again", 6);
            return;
        }
        // A resend: the host missed the answer, so it gets the same one again.
        for (const Bytes &reply : last_replies_)
            out_.insert(out_.end(), reply.begin(), reply.end());
        // Returning here keeps a resend from being carried out twice: a second run of
        // SetListElement, for example, would add its element again.
        return;
    }
    // The client's counter wraps from 65535 to 0, which it writes as 1.
    const bool wrapped = last_number_ && *last_number_ == 0xFFFF && p.request == 1;
    // Numbers may skip ahead but not go back, except for the step from 65535 to 1. With shared
    // numbering the order is not checked.
    if (last_number_ && p.request < *last_number_ && !wrapped && !shared_numbering_) {
        refuse("request number " + std::to_string(p.request) + " after " +
                   std::to_string(*last_number_),
               6);
        return;
    }
    last_number_ = p.request;
    last_request_.assign(packet.begin(), packet.end());
    std::vector<Bytes> replies = engine_.answer(p, channel_);
    // A resend gets the answer undamaged, so that a host that retries gets through.
    last_replies_ = replies;
    // The count was raised in write() when the request began, so it already includes this one and
    // a fault with count 1 hits the first request.
    const std::size_t nth = engine_.requests_seen();
    if (engine_.due(FaultKind::drop_reply, nth)) replies.clear();
    if (engine_.due(FaultKind::stale_number, nth)) {
        const uint16_t stale = static_cast<uint16_t>(p.request - 1);
        for (Bytes &reply : replies) {
            // Overwrites the request number in the finished header, high byte first: request 258
            // is answered as 257, bytes 01 01.
            reply[6] = static_cast<uint8_t>(stale >> 8);
            reply[7] = static_cast<uint8_t>(stale);
        }
    }
    // Takes one byte off the last packet, whose header still announces the full length, so the
    // host is left waiting for a byte.
    if (engine_.due(FaultKind::truncate_reply, nth) && !replies.empty()) replies.back().pop_back();
    for (const Bytes &reply : replies) {
        // The reply is read back only to describe it in the record. A damaged one is noted as cut
        // and is still sent.
        const zvjobdump::ControlResult back =
            zvjobdump::read_control_packet(reply, Direction::reply);
        engine_.note(back.ok() ? zvjobdump::describe_control_packet(back.packet, Direction::reply)
                               : "-> " + zvjobdump::control_operation_name(p.operation) +
                                     " (cut: " + back.error + ")");
        out_.insert(out_.end(), reply.begin(), reply.end());
    }
}

// Keeps three flags that nest as job, binder and document. An operation that opens or closes a
// level flips its flag only when it is allowed there; the others just test the flags. An empty
// string means that the packet fits.
std::string Channel::bracket_fault(uint16_t op) {
    switch (op) {
        case 17:
        case 107:
            if (job_) return "a job starts inside a job";
            job_ = true;
            return "";
        case 18: return job_ && !binder_ ? "" : "SetJob outside the job's own level";
        case 19:
            if (!job_ || binder_) return "JobEnd with no job or an open binder";
            job_ = false;
            return "";
        case 20:
            if (!job_ || binder_) return "BinderStart outside a job or inside a binder";
            binder_ = true;
            return "";
        case 21: return binder_ && !document_ ? "" : "SetBinder outside the binder's own level";
        case 22:
            if (!binder_ || document_) return "BinderEnd with no binder or an open document";
            binder_ = false;
            return "";
        case 23:
            if (!binder_ || document_) return "DocumentStart outside a binder or inside a document";
            document_ = true;
            return "";
        case 24: return document_ ? "" : "SetDocument outside a document";
        case 25:
            if (!document_) return "DocumentEnd with no document";
            document_ = false;
            return "";
        case 26: return document_ ? "" : "Send outside a document";
        // Needs only an open job, so it is accepted at each level inside one, while the Set
        // operations are tied to their own level.
        case 29: return job_ ? "" : "ExecuteMethod outside a job";
        default: return "unknown job-stream operation " + std::to_string(op);
    }
}

// The brackets are checked before the stream rules, which count on levels that open and close in
// order. Both keep state from packet to packet, so each packet must pass through here exactly once
// and in the order it arrived.
void Channel::job_packet(std::span<const uint8_t> packet) {
    const zvjobdump::Stream s = zvjobdump::read_job_stream(packet);
    if (!s.error.empty() || s.packets.size() != 1) {
        refuse(s.error.empty() ? "not one job-stream packet" : s.error, 0);
        return;
    }
    const zvjobdump::Packet &p = s.packets.front();
    if (p.version != 0x10) {
        refuse("version " + std::to_string(p.version), 2);
        return;
    }
    if (const std::string why = bracket_fault(p.operation); !why.empty()) {
        refuse(why, 4);
        return;
    }
    if (const std::optional<RuleBreak> broken = job_rules_.check(p)) {
        refuse(broken->rule, broken->offset);
        return;
    }
    // The page data is whole once the job ends (it is kept only while recording).
    if (p.operation == 19 && engine_.recording() && job_rules_.module_job()) {
        // Runs before the job is handed over, so a job whose page data breaks a rule never becomes
        // a received job; the refusal closes the channel instead.
        if (const std::optional<RuleBreak> broken = check_page_data(job_so_far_.page_data)) {
            refuse(broken->rule, broken->offset);
            return;
        }
    }
    if (engine_.recording()) {
        const std::string listing = zvjobdump::describe_packet(p, job_packets_);
        // The record gets only the first line of the listing, while the whole text is collected
        // with the job.
        engine_.note("<= " + listing.substr(0, listing.find('\n')));
        job_so_far_.listing += listing;
    }
    ++job_packets_;
    // With recording off a job is only counted, so that a long intake holds no memory.
    if (engine_.recording()) {
        job_so_far_.bytes.insert(job_so_far_.bytes.end(), packet.begin(), packet.end());
        if (p.operation == 26) {
            job_so_far_.page_data.insert(job_so_far_.page_data.end(), p.data.begin(), p.data.end());
        }
    }
    if (p.operation == 19) {
        engine_.finish_job(std::move(job_so_far_));
        // The moved-from job is replaced by a fresh one, so that the next job on this channel
        // starts with empty bytes, listing and page data.
        job_so_far_ = Job{};
        job_packets_ = 0;
    }
}

}  // namespace zvsim
