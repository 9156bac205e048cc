/*
 * Answers a host's relay requests read from one descriptor with replies written to another.
 * Relay::take gathers bytes until a request is whole, checks its lengths and layout, counts it,
 * and passes it to request(), which acts on a Channel or on the raw Link and queues replies in
 * out_. serve_relay sends that queue before it drains raw link bytes, so a raw write is
 * acknowledged before the printer works on it. Both create/destroy families share handle_ and
 * channels_. The first refusal sets failed_, after which nothing more is taken.
 */
#include "tools/zvsimprinter/wire_relay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/io.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace zvsim {
namespace {

// The seventeenth byte is the string's terminator; only the first 16 are compared in requests and
// copied into replies.
constexpr char kMagic[17] = "dBMpM`obED|~|###";
// No relay request of a host comes near this; a larger one is refused before it is buffered.
constexpr uint64_t kLargestRequest = 1u << 20;
// The one handle given out by either create request. It is not 0, because 0 is what handle_ holds
// after a destroy.
constexpr uint32_t kHandle = 1;
constexpr int32_t kBusy = 0x1010;
// The result of a channel read that finds nothing pending; it is sent at once, without waiting.
constexpr int32_t kTimedOut = 4206;

// Reads four bytes with no range check, so p must hold at least at + 4 bytes. take() calls it only
// once a full header is in, and the socket reply case only after checking for 24 bytes.
uint32_t word(std::span<const uint8_t> p, std::size_t at) {
    // Host byte order on the supported machines: little-endian.
    return static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
           static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
}

// Upper-case hex without a prefix; callers put the 0x in front. A 32-bit value needs at most eight
// digits, so the buffer cannot cut it short.
std::string relay_type_text(uint32_t type) {
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%X", type);
    return hex;
}

// The fields of one relay request beside its type.
struct RelayFields {
    uint32_t zero, handle, a, b;
    // Views into the bytes gathered by take(), valid only until it erases the request from in_.
    std::span<const uint8_t> text, data;
    // The number of zero bytes that end the request. For the read kinds it is also how many bytes
    // the host wants back.
    uint32_t extra;
};

// Why a relay request breaks the layout of its kind, or empty; `offset` says where.
std::string relay_request_fault(uint32_t type, const RelayFields &f, std::size_t &offset) {
    // Sets the offset and hands back the reason in one expression, so each check can return its
    // failure directly.
    auto fail = [&](std::size_t at, std::string why) {
        offset = at;
        return why;
    };
    if (f.zero != 0) return fail(24, "word 24 is " + std::to_string(f.zero));
    // Which of text, data and extra bytes the kind carries: each is there or must be absent.
    struct Shape {
        bool text, data, extra;
    };
    // Checks text, then data, then extra, and reports the first mismatch at the header word
    // holding that length: 40, 44 or 48.
    auto shape = [&](Shape want) -> std::string {
        if (want.text != !f.text.empty())
            return fail(
                40, want.text ? "no text" : "text of " + std::to_string(f.text.size()) + " bytes");
        if (want.data != !f.data.empty())
            return fail(
                44, want.data ? "no data" : "data of " + std::to_string(f.data.size()) + " bytes");
        if (want.extra != (f.extra != 0))
            return fail(48, want.extra ? "no wanted count"
                                       : "extra of " + std::to_string(f.extra) + " bytes");
        return "";
    };
    // A protocol write carries exactly one packet.
    auto one_packet = [&]() -> std::string {
        const std::size_t announced = zvjobdump::announced_packet_size(f.data);
        if (announced != f.data.size())
            return fail(
                Relay::kRequestHeader + f.text.size(),
                "data of " + std::to_string(f.data.size()) + " bytes is not one protocol packet");
        return "";
    };
    std::string why;
    switch (type) {
        case 3:  // raw link bytes: channel 1, time-out 100
        case 4:
        case 9:
        case 10:
        case 11:
            if (f.handle != 0) return fail(28, "handle " + std::to_string(f.handle));
            if (type == 3 && (f.a != 1 || f.b != 100))
                return fail(
                    32, "raw write with a=" + std::to_string(f.a) + " b=" + std::to_string(f.b));
            if (type == 4 && f.a != 1) return fail(32, "raw read with a=" + std::to_string(f.a));
            if (type >= 9 && (f.a != 0 || f.b != 0))
                return fail(32, "kind " + std::to_string(type) + " with a=" + std::to_string(f.a) +
                                    " b=" + std::to_string(f.b));
            // Of these kinds, 3 and 11 must carry data, 4 must carry a wanted count, and 9 and 10
            // carry nothing after the header.
            return shape({false, type == 3 || type == 11, type == 4});
        case 0x10001:
        case 0x101: return shape({true, false, false});
        case 0x10002:
        case 0x10005:
        case 0x10006:
        case 0x106: return shape({false, false, false});
        case 0x10003:
            if (!(why = shape({false, true, false})).empty()) return why;
            // Channel 0 accepts a non-empty run of bytes of whatever length; the other channels
            // need exactly one protocol packet. The channel's range is checked later, in
            // request().
            return f.a == 0 ? "" : one_packet();
        case 0x10004: return shape({false, false, true});
        case 0x103:
            if (!(why = shape({true, true, false})).empty()) return why;
            return one_packet();
        case 0x20C: {
            if (f.handle != 0) return fail(28, "handle " + std::to_string(f.handle));
            const bool decimal =
                !f.text.empty() && std::all_of(f.text.begin(), f.text.end(),
                                               [](uint8_t c) { return c >= '0' && c <= '9'; });
            return decimal ? "" : fail(Relay::kRequestHeader, "notification number is not decimal");
        }
    }
    // Kinds without a case above pass here too; request() refuses those it has no branch for.
    return "";
}

// Appends the low byte first, matching word(): 0x1000101 becomes 01 01 00 01.
void put_word(Bytes &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Faults are looked up by the number of the request in hand, which take() has already counted when
// request() runs.
bool Relay::due(FaultKind kind) const {
    return engine_.due(kind, requests_) != nullptr;
}

void Relay::refuse(std::string reason, std::size_t offset) {
    engine_.refuse({-1, "relay: " + std::move(reason), offset});
    failed_ = true;
}

// One call may bring part of a request or several at once. Whole requests are served in order and
// an unfinished tail stays in in_ for the next call. The result is false once the relay has
// failed.
bool Relay::take(std::span<const uint8_t> bytes) {
    if (failed_) return false;
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    while (!failed_ && in_.size() >= kRequestHeader) {
        if (std::memcmp(in_.data(), kMagic, 16) != 0) {
            refuse("no magic", 0);
            break;
        }
        // The lengths are widened to 64 bits so that three large 32-bit values cannot wrap around
        // to a plausible total.
        const uint64_t total = word(in_, 16);
        const uint64_t text = word(in_, 40), data = word(in_, 44), extra = word(in_, 48);
        // Checked as soon as the header is in, before waiting for the body. With no text, 100
        // bytes of data and no extra, the total must be 152. Passing this also keeps the subspans
        // below within the request.
        if (total != kRequestHeader + text + data + extra || total > kLargestRequest) {
            refuse("total length " + std::to_string(total) + " is not 52 + " +
                       std::to_string(text) + " + " + std::to_string(data) + " + " +
                       std::to_string(extra),
                   16);
            break;
        }
        if (in_.size() < total) break;
        const std::span<const uint8_t> whole(in_.data(), static_cast<std::size_t>(total));
        const auto zeros = whole.subspan(static_cast<std::size_t>(kRequestHeader + text + data));
        if (std::any_of(zeros.begin(), zeros.end(), [](uint8_t b) { return b != 0; })) {
            refuse("extra bytes are not zero",
                   static_cast<std::size_t>(kRequestHeader + text + data));
            break;
        }
        const RelayFields fields{word(whole, 24),
                                 word(whole, 28),
                                 word(whole, 32),
                                 word(whole, 36),
                                 whole.subspan(kRequestHeader, static_cast<std::size_t>(text)),
                                 whole.subspan(static_cast<std::size_t>(kRequestHeader + text),
                                               static_cast<std::size_t>(data)),
                                 static_cast<uint32_t>(extra)};
        std::size_t at = 0;
        if (std::string why = relay_request_fault(word(whole, 20), fields, at); !why.empty()) {
            refuse("type 0x" + relay_type_text(word(whole, 20)) + ": " + why, at);
            break;
        }
        // Only requests that passed the layout checks are counted, so a fault set for request 3
        // means the third well-formed one.
        ++requests_;
        // Copied out, like the header words below, because the erase moves the storage that whole
        // and fields point into.
        const Bytes payload(
            whole.begin() + static_cast<std::ptrdiff_t>(kRequestHeader + text),
            whole.begin() + static_cast<std::ptrdiff_t>(kRequestHeader + text + data));
        const uint32_t type = word(whole, 20), handle = word(whole, 28), a = word(whole, 32);
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(total));
        engine_.note("relay: <- type=0x" + relay_type_text(type) +
                     " total=" + std::to_string(total) + " a=" + std::to_string(a) +
                     " text=" + std::to_string(text) + " data=" + std::to_string(data) +
                     " extra=" + std::to_string(extra));
        request(type, handle, a, payload, static_cast<uint32_t>(extra));
    }
    return !failed_;
}

// The payload's length goes into the text word or the data word, as is_text says, and the other is
// zero. The eight words after the magic bring the header to 48 bytes, so a payload of 10 should
// announce a total of 58.
void Relay::reply(uint32_t type, uint32_t value, const Bytes &payload, bool is_text, int32_t result,
                  uint32_t count) {
    Bytes r(kMagic, kMagic + 16);
    if (due(FaultKind::relay_short_total)) {
        // Nothing follows a prefix that claims to be the whole packet.
        put_word(r, 28);
        put_word(r, type);
        put_word(r, 0);
        out_.insert(out_.end(), r.begin(), r.end());
        return;
    }
    if (due(FaultKind::relay_bad_magic)) r[0] = 0;
    put_word(r, static_cast<uint32_t>(kReplyHeader + payload.size()));
    put_word(r, due(FaultKind::relay_wrong_type) ? 0x1000005 : type);
    put_word(r, 0);
    put_word(r, value);
    put_word(r, is_text ? static_cast<uint32_t>(payload.size()) : 0);
    put_word(r, count);
    put_word(r, is_text ? 0 : static_cast<uint32_t>(payload.size()));
    put_word(r, static_cast<uint32_t>(result));
    r.insert(r.end(), payload.begin(), payload.end());
    // Only noted here; serve_relay sleeps before writing, so replies queued by the same take() are
    // held back with this one.
    if (const Fault *late = engine_.due(FaultKind::relay_late, requests_)) delay_ms_ = late->count2;
    out_.insert(out_.end(), r.begin(), r.end());
}

// Hands over the raw bytes gathered by kind 3. The buffer is emptied first, so no byte reaches the
// link twice. The link records its own refusal, so only failed_ is set here.
bool Relay::drain_link() {
    if (link_pending_.empty() || failed_) return !failed_;
    const Bytes pending = std::exchange(link_pending_, {});
    if (!link_.take(pending)) failed_ = true;
    return !failed_;
}

void Relay::request(uint32_t type, uint32_t handle, uint32_t a, std::span<const uint8_t> data,
                    uint32_t extra) {
    // Raw bytes written earlier reach the link before anything else is asked of it.
    if (type != 3 && !drain_link()) return;
    // 0x10003 is answered as 0x1000003. Types with a zero upper half do not use this value: the
    // web-service kinds spell out their reply types below, and a busy reply repeats the request's
    // own type.
    const uint32_t reply_type = 0x1000000 | (type & 0xFFFF0000 ? (type & 0xFF) : 0);
    const bool family = (type & 0xFFFF0000) == 0x10000;
    if (type == 0x20C) return;  // a notification: no reply
    // A host whose create failed still gives its handle (0) back.
    const bool unmade_destroy = type == 0x10006 && handle == 0;
    if (family && type != 0x10001 && !unmade_destroy && handle != handle_) {
        refuse("handle " + std::to_string(handle) + " is not the created one", 28);
        return;
    }
    // relay_busy is looked up for this request alone, while relay_busy_from holds from its count
    // onwards: with 5, request 5 and all later ones are busy. A busy request changes nothing, so a
    // raw write answered this way queues no bytes.
    const Fault *busy_from = engine_.fault(FaultKind::relay_busy_from);
    if (due(FaultKind::relay_busy) || (busy_from != nullptr && requests_ >= busy_from->count)) {
        reply(family ? reply_type : type, 0, {}, false, kBusy);
        return;
    }
    if (family) {
        const uint32_t step = type & 0xFF;
        // Steps 2 to 5 use a as an index into channels_, so 3 or more must be stopped before the
        // switch.
        if (step >= 2 && step <= 5 && a > 2) {
            refuse("channel " + std::to_string(a), 32);
            return;
        }
        switch (step) {
            case 1:
                handle_ = kHandle;
                reply(reply_type, kHandle, {}, false, 0);
                return;
            case 2:
                // Opening a channel that is already open keeps the existing one and whatever it
                // has pending.
                if (!channels_[a]) {
                    channels_[a] = std::make_unique<Channel>(engine_, static_cast<int>(a));
                }
                reply(reply_type, 0, {}, true, 0);
                return;
            case 3: {
                Channel *c = channels_[a].get();
                // A write to a channel that is not open is answered with result 4105 and the relay
                // goes on. The count is the full data size on success and 0 otherwise.
                const int code = c == nullptr ? 4096 + 9 : c->write(data);
                reply(reply_type, 0, {}, false, code,
                      code == 0 ? static_cast<uint32_t>(data.size()) : 0);
                return;
            }
            case 4: {
                Channel *c = channels_[a].get();
                if (c == nullptr || c->pending() == 0) {
                    reply(reply_type, 0, {}, false, c == nullptr ? 4096 + 9 : kTimedOut);
                    return;
                }
                // Takes the smaller of what is wanted and what is pending: 100 wanted with 30
                // pending gives 30.
                Bytes got(std::min<std::size_t>(extra, c->pending()));
                c->read(got);
                // The fault adds filler after the real bytes, and the reply's lengths cover it, so
                // the host can receive more than it asked for.
                if (const Fault *f = engine_.due(FaultKind::relay_long_read, requests_)) {
                    got.resize(got.size() + f->count2, 0xEE);
                }
                reply(reply_type, 0, got, false, 0);
                return;
            }
            case 5:
                channels_[a].reset();
                reply(reply_type, 0, {}, false, 0);
                return;
            case 6:
                handle_ = 0;
                reply(reply_type, 0, {}, false, 0);
                return;
        }
    }
    // The web-service family: create, a packet and the printer's answer to it, destroy.
    switch (type) {
        // This family shares handle_ with the other one, so a create here also sets the handle
        // that the 0x10000 kinds are checked against.
        case 0x101:
            handle_ = kHandle;
            reply(0x1000101, kHandle, {}, false, 0);
            return;
        case 0x103: {
            // Repeated here because the handle check above covers only the 0x10000 family.
            if (handle != handle_) {
                refuse("handle " + std::to_string(handle) + " is not the created one", 28);
                return;
            }
            // This family has no open step, so the first packet opens the control channel.
            if (!channels_[kControlChannel]) {
                channels_[kControlChannel] = std::make_unique<Channel>(engine_, kControlChannel);
            }
            Channel &c = *channels_[kControlChannel];
            const int code = c.write(data);
            reply(0x1000103, 0, {}, false, code);
            // A failed write gets just the one reply. A successful one is followed by a second,
            // 0x1000104, with all that the channel has pending, even when that is nothing.
            if (code != 0) return;
            Bytes answer(c.pending());
            c.read(answer);
            reply(0x1000104, 0, answer, false, 0);
            return;
        }
        case 0x106:
            handle_ = 0;
            channels_[kControlChannel].reset();
            reply(0x1000106, 0, {}, false, 0);
            return;
    }
    // The USB port's own kinds: raw link bytes, the socket relay start and the port's close.
    switch (type) {
        case 3:
            // As a USB write, the bytes count as written once the device took them; the printer
            // works on them after the reply is out (a job's end can take it a while to record).
            // A refusal ends the relay then.
            link_pending_.insert(link_pending_.end(), data.begin(), data.end());
            reply(3, 0, {}, false, 0, static_cast<uint32_t>(data.size()));
            return;
        case 4: {
            // The host reads the link by asking; answers held back join once the state lets go.
            if (link_.holding()) link_.let_go();
            Bytes &pending = link_.output();
            // With nothing waiting, the reply is an empty success with count 0, unlike a channel
            // read, which reports a time-out.
            const std::size_t n = std::min<std::size_t>(extra, pending.size());
            const Bytes got(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
            reply(4, 0, got, false, 0, static_cast<uint32_t>(n));
            return;
        }
        case 9:
            // Each configured socket request goes out as its own kind 11 reply; kind 9 itself is
            // not answered otherwise.
            for (const Bytes &request : options_.sock_requests) reply(11, 0, request, false, 0);
            return;
        case 11: {
            // The host answers the socket requests in the order they came (a rejected one gets
            // no reply), each with the request's header as it was, the count and the result,
            // and the bytes read only when a read succeeded.
            constexpr std::size_t kSockHeader = 24;
            // The search starts after the last request answered and compares the first 16 header
            // bytes. If the first reply matches the second request, the first counts as rejected
            // and can no longer be answered.
            std::size_t nth = sock_replies_;
            while (
                nth < options_.sock_requests.size() &&
                !(data.size() >= kSockHeader && options_.sock_requests[nth].size() >= kSockHeader &&
                  std::equal(data.begin(), data.begin() + 16, options_.sock_requests[nth].begin())))
                ++nth;
            if (nth >= options_.sock_requests.size()) {
                refuse("kind 11 reply that repeats no pending socket request's header",
                       kRequestHeader);
                return;
            }
            sock_replies_ = nth + 1;
            const Bytes &asked = options_.sock_requests[nth];
            const bool read_back = asked[0] != 0 && word(data, 20) == 0;
            // A successful read of 100 bytes must come as 124 bytes; a failed read, or a request
            // whose first byte is 0, as just the 24-byte header.
            const std::size_t expected = kSockHeader + (read_back ? word(data, 16) : 0);
            if (data.size() != expected) {
                refuse("socket reply " + std::to_string(nth + 1) + " of " +
                           std::to_string(data.size()) + " bytes, not " + std::to_string(expected),
                       kRequestHeader);
                return;
            }
            if (options_.on_sock_reply) options_.on_sock_reply(Bytes(data.begin(), data.end()));
            return;
        }
        case 10: {
            const Fault *again = engine_.fault(FaultKind::relay_close_again);
            ++closes_;
            // With a count of 2, the first two closes are answered 0x4001 and the third 0.
            reply(10, 0, {}, false, again != nullptr && closes_ <= again->count ? 0x4001 : 0);
            return;
        }
    }
    refuse("unknown request type " + std::to_string(type), 20);
}

void serve_relay(Engine &engine, int from_host, int to_host, RelayOptions options) {
    Relay relay(engine, std::move(options));
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = zv::base::ReadOnce(from_host, buffer, sizeof(buffer));
        if (n <= 0) return;
        const bool ok = relay.take(std::span(buffer, static_cast<std::size_t>(n)));
        if (const unsigned ms = relay.take_delay_ms(); ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        Bytes &out = relay.output();
        // Written even when take() failed, so that replies queued before the refusal still reach
        // the host.
        if (!out.empty() && !zv::base::WriteAll(to_host, out.data(), out.size())) return;
        out.clear();
        // The link works on raw bytes only now that their replies are out; what it produces waits
        // until the host asks with kind 4.
        if (!ok || !relay.drain_link()) return;
    }
}

void serve_relay(Engine &engine, int from_host, int to_host) {
    serve_relay(engine, from_host, to_host, RelayOptions{});
}

}  // namespace zvsim
