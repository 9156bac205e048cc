/*
 * Cuts the host's byte stream into packets with a 6-byte header, runs link transactions on channel
 * 0 and carries channels 1 to 3 to engine channels. serve_link feeds its reads to take(), which
 * sends whole packets through packet() and data_packet() to control() or a Channel; answer()
 * queues replies in one output buffer that serve_link writes out. Fault rules are matched against
 * the running count of host packets. A host must Init, then Open a channel, before it sends data
 * there. The first refusal ends the link, after answers already queued are written.
 */
#include "tools/zvsimprinter/wire_link.h"

#include <poll.h>

#include <utility>

#include "base/io.h"

namespace zvsim {
namespace {

// Byte 0 is the channel, 1 the socket (channel times 16), 2 and 3 the length with the high byte
// first, 4 the credit, 5 the control byte. The length includes these six bytes.
constexpr std::size_t kLinkHeader = 6;
constexpr uint8_t kEndOfMessage = 2;
// The socket of each link channel a host may ask the service name of.
bool known_socket(uint8_t socket) {
    return socket == 0x10 || socket == 0x20 || socket == 0x30;
}

// Link channel -> engine channel: 1 print data, 2 control, 3 resource.
int engine_channel(uint8_t psid) {
    // Whatever is not 1 or 2 maps to the resource channel, so the caller must have checked the
    // range; control() does so before an Open.
    return psid == 1 ? kPrintChannel : psid == 2 ? kControlChannel : kResourceChannel;
}

}  // namespace

bool Link::due(FaultKind kind) const {
    return engine_.due(kind, packets_) != nullptr;
}

// The offset counts from the start of the link packet, so payload faults are given from
// kLinkHeader on. Setting failed_ stops the loop in take() and makes later calls return at once.
void Link::refuse(std::string reason, std::size_t offset) {
    engine_.refuse({-1, "link: " + std::move(reason), offset});
    failed_ = true;
}

// Runs as soon as six bytes are there, so a bad header is refused without waiting for its payload.
// The channel is tested first because it indexes granted_ below.
bool Link::header_allowed(uint8_t psid, std::size_t length, uint8_t credit, uint8_t control) {
    if (psid > 3) {
        refuse("primary socket id " + std::to_string(psid), 0);
        return false;
    }
    if (length < kLinkHeader) {
        refuse("packet length " + std::to_string(length), 2);
        return false;
    }
    // Every host packet spends the one credit it was given.
    if (credit != 1) {
        refuse("credit byte " + std::to_string(credit), 4);
        return false;
    }
    // The end of a message is marked only on the data channels, never on a control transaction.
    if (control != 0 && (control != kEndOfMessage || psid == 0)) {
        refuse("control byte " + std::to_string(control) + " on channel " + std::to_string(psid),
               5);
        return false;
    }
    // A grant of 0 means none was recorded. Data for such a channel passes here and is refused in
    // data_packet as not open.
    if (granted_[psid] != 0 && length > granted_[psid]) {
        refuse("packet of " + std::to_string(length) + " bytes on channel " + std::to_string(psid) +
                   ", larger than the granted " + std::to_string(granted_[psid]),
               2);
        return false;
    }
    return true;
}

bool Link::take(std::span<const uint8_t> bytes) {
    if (failed_) return false;
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    while (!failed_ && in_.size() >= kLinkHeader) {
        const uint8_t psid = in_[0];
        // High byte first: 0x01 0x2C is 300.
        const std::size_t length = static_cast<std::size_t>(in_[2]) << 8 | in_[3];
        if (psid <= 3 && in_[1] != psid * 0x10) {
            refuse("socket " + std::to_string(in_[1]) + " on channel " + std::to_string(psid), 1);
            break;
        }
        if (!header_allowed(psid, length, in_[4], in_[5])) break;
        // The rest waits for the next call, which checks the same header again; that is harmless,
        // as the checks change nothing when they pass.
        if (in_.size() < length) break;
        const bool end = in_[5] == kEndOfMessage;
        const Bytes data(in_.begin() + kLinkHeader,
                         in_.begin() + static_cast<std::ptrdiff_t>(length));
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(length));
        // Counted before the packet is handled, so the fault rules see the first packet as number
        // 1.
        ++packets_;
        packet(psid, data, end);
    }
    return !failed_;
}

void Link::answer(uint8_t psid, const Bytes &data) {
    if (due(FaultKind::link_silence)) {
        engine_.note("link: silence at host packet " + std::to_string(packets_));
        return;
    }
    // Stays in force for later packets too, but writes its note only at the first one.
    if (const Fault *silent = engine_.fault(FaultKind::link_silence_from);
        silent != nullptr && packets_ >= silent->count) {
        if (packets_ == silent->count)
            engine_.note("link: silent from host packet " + std::to_string(packets_));
        return;
    }
    const std::size_t length = kLinkHeader + data.size();
    uint8_t socket = static_cast<uint8_t>(psid * 0x10);
    // Flipping this bit yields a socket that belongs to another channel: 0x20 becomes 0x30.
    if (due(FaultKind::link_wrong_socket)) socket = static_cast<uint8_t>(socket ^ 0x10);
    const bool short_header = due(FaultKind::link_short_header);
    const std::size_t start = out_.size();
    out_.push_back(due(FaultKind::link_bad_psid) ? 4 : psid);
    out_.push_back(socket);
    out_.push_back(short_header ? 0 : static_cast<uint8_t>(length >> 8));
    out_.push_back(short_header ? 5 : static_cast<uint8_t>(length));
    out_.push_back(1);  // credit
    out_.push_back(0);
    out_.insert(out_.end(), data.begin(), data.end());
    if (const Fault *cut = engine_.due(FaultKind::link_truncate, packets_)) {
        // Counts from this answer's own start, so earlier queued answers stay whole: with 20 bytes
        // queued and a cut after 4, 24 remain. The minimum keeps resize from padding a shorter
        // answer with zeros.
        out_.resize(std::min(out_.size(), start + cut->count2));
        engine_.note("link: answer to host packet " + std::to_string(packets_) + " cut after " +
                     std::to_string(cut->count2) + " bytes");
    }
    if (due(FaultKind::link_unsolicited)) {
        const std::string text = "unsolicited";
        // Added after the cut, so truncation does not touch it. Its length byte is 6 + 11 = 17.
        out_.insert(out_.end(),
                    {2, 0x20, 0, static_cast<uint8_t>(kLinkHeader + text.size()), 1, 0});
        out_.insert(out_.end(), text.begin(), text.end());
        engine_.note("link: unsolicited packet after host packet " + std::to_string(packets_));
    }
}

void Link::control(std::span<const uint8_t> d) {
    if (d.empty()) {
        refuse("empty control transaction", kLinkHeader);
        return;
    }
    const uint8_t command = d[0];
    if (command == 0x00) {  // Init, revision 8
        if (d.size() != 2 || d[1] != 0x08) {
            refuse("Init is not 00 08", kLinkHeader);
            return;
        }
        // A host Inits again after it lost the link: the channels it had open are gone.
        for (uint8_t c = 1; c <= 3; ++c) {
            channels_[c].reset();
            granted_[c] = 0;
            writes_[c].clear();
        }
        up_ = true;
        engine_.note("link: Init");
        // Replies carry the command with its top bit set: 0x80 here, then 0x81, 0x82 and 0x8A.
        answer(0, {0x80, 0x00, 0x08});
        return;
    }
    if (!up_) {
        refuse("transaction before Init", kLinkHeader);
        return;
    }
    if (command != 0x01 && command != 0x02 && command != 0x0A) {
        refuse("unknown transaction " + std::to_string(command), kLinkHeader);
        return;
    }
    // Exact sizes are settled here so that the code below can index the bytes without further
    // tests.
    if ((command == 0x01 && d.size() != 9) || (command == 0x02 && d.size() != 3) ||
        (command == 0x0A && d.size() != 2)) {
        refuse(
            "transaction " + std::to_string(command) + " of " + std::to_string(d.size()) + " bytes",
            kLinkHeader);
        return;
    }
    if (command == 0x0A) {
        const uint8_t socket = d[1];
        if (!known_socket(socket)) {
            refuse("GetServiceName for unknown socket " + std::to_string(socket), kLinkHeader + 1);
            return;
        }
        Bytes reply = {0x8A, 0x00, socket};
        // The high digit of the socket is its channel, so 0x20 is named channel-2.
        const std::string name = "channel-" + std::to_string(socket >> 4);
        engine_.note("link: GetServiceName socket " + std::to_string(socket));
        reply.insert(reply.end(), name.begin(), name.end());
        answer(0, reply);
        return;
    }
    const uint8_t psid = d[1];
    if (psid < 1 || psid > 3 || d[2] != psid * 0x10) {
        refuse("transaction for channel " + std::to_string(psid), kLinkHeader + 1);
        return;
    }
    if (command == 0x01) {
        // The host asks for the largest sizes and credit there are.
        for (std::size_t i = 3; i < d.size(); ++i) {
            if (d[i] != 0xFF) {
                refuse("Open with byte " + std::to_string(d[i]) + " where FF belongs",
                       kLinkHeader + i);
                return;
            }
        }
        if (channels_[psid]) {
            refuse("Open of channel " + std::to_string(psid) + ", which is open", kLinkHeader + 1);
            return;
        }
        uint8_t result = 0;
        // The rule applies to Opens on any channel, and if there are several the last one counts.
        for (const Fault &f : engine_.state().faults) {
            if (f.kind == FaultKind::link_open_result) result = static_cast<uint8_t>(f.status);
        }
        // A refused Open creates nothing, so the host may try the same channel again.
        if (result == 0 && !channels_[psid]) {
            channels_[psid] = std::make_unique<Channel>(engine_, engine_channel(psid));
            if (psid != 1) channels_[psid]->share_numbering();
        }
        uint16_t granted = kPacketSize;
        if (const Fault *size = engine_.fault(FaultKind::link_open_size))
            granted = static_cast<uint16_t>(size->count2);
        // Recorded only on success, and header_allowed then holds the host to it. The reply below
        // states the size even when the Open is refused.
        if (result == 0) granted_[psid] = granted;
        engine_.note("link: Open channel " + std::to_string(psid) + " result " +
                     std::to_string(result));
        answer(0,
               {0x81, result, psid, d[2], static_cast<uint8_t>(granted >> 8),
                static_cast<uint8_t>(granted), kPacketSize >> 8, kPacketSize & 0xFF, 0, 0, 0, 0});
        return;
    }
    // Close: the only command left.
    channels_[psid].reset();
    granted_[psid] = 0;
    writes_[psid].clear();
    engine_.note("link: Close channel " + std::to_string(psid));
    answer(0, {0x82, 0x00, psid, d[2]});
}

bool Link::let_go() {
    // The rule is looked up in the engine's state, so that is refreshed first. True means that
    // held bytes were moved to the output and need writing.
    engine_.refresh_state();
    if (held_.empty() || engine_.fault(FaultKind::link_hold_print) != nullptr) return false;
    out_.insert(out_.end(), held_.begin(), held_.end());
    held_.clear();
    engine_.note("link: channel 1 answers let go");
    return true;
}

void Link::packet(uint8_t psid, std::span<const uint8_t> data, bool end) {
    // Marks where this packet's answer begins, so only its bytes are moved aside and answers for
    // other channels stay queued.
    const std::size_t start = out_.size();
    data_packet(psid, data, end);
    // While the hold rule stands, channel 1's answers (the host's credit there) are kept back.
    if (psid != 1 || engine_.fault(FaultKind::link_hold_print) == nullptr) return;
    if (held_.empty()) engine_.note("link: channel 1 answers held");
    held_.insert(held_.end(), out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end());
    out_.resize(start);
}

// Collects one protocol packet from several link packets. A packet of 100 bytes may come as 60
// without the end flag and 40 with it; the same 40 without the flag are refused, as are 41 with
// it. False means the link has been refused.
bool Link::gather_write(uint8_t psid, std::span<const uint8_t> data, bool end) {
    Bytes &write = writes_[psid];
    write.insert(write.end(), data.begin(), data.end());
    const std::size_t announced = zvjobdump::announced_packet_size(write);
    if (!end) {
        // Only a write's last packet may be header-only: a reader's turn carries the end flag.
        if (data.empty()) {
            refuse("header-only packet without the end flag on channel " + std::to_string(psid), 5);
            return false;
        }
        // Without a magic no length bounds the write: it is refused before it grows.
        if (announced == 0 && write.size() >= zvjobdump::kHeaderSize) {
            refuse("wrong magic in a write on channel " + std::to_string(psid), kLinkHeader);
            return false;
        }
        if (announced != 0 && write.size() >= announced) {
            refuse(write.size() == announced
                       ? "the end flag missing on the last packet of a write on channel " +
                             std::to_string(psid)
                       : "more than one protocol packet in one write on channel " +
                             std::to_string(psid),
                   5);
            return false;
        }
        return true;
    }
    // A bad magic is the channel's to refuse; anything else must be exactly one packet.
    if (!write.empty() && !(announced == 0 && write.size() >= zvjobdump::kHeaderSize) &&
        write.size() != announced) {
        refuse(announced != 0 && write.size() > announced
                   ? "more than one protocol packet in one write on channel " + std::to_string(psid)
                   : "the end flag before the end of the protocol packet on channel " +
                         std::to_string(psid),
               5);
        return false;
    }
    return true;
}

void Link::data_packet(uint8_t psid, std::span<const uint8_t> data, bool end) {
    if (psid == 0) {
        control(data);
        return;
    }
    // Checked before the print sink as well, so print data needs an Open even when it does not go
    // to the engine.
    Channel *channel = channels_[psid].get();
    if (!up_ || channel == nullptr) {
        refuse("data on channel " + std::to_string(psid) + ", which is not open", 0);
        return;
    }
    if (psid == 1 && print_sink_) {
        if (!data.empty()) print_sink_(data);
        answer(psid, {});
        return;
    }
    // A protocol packet reaches the channel once its write is whole; until then the host gets
    // its credit back with a header-only answer.
    if (psid == 1) {
        // Print data is passed on as it comes, without waiting for an end flag.
        if (!data.empty()) channel->write(data);
    } else {
        if (!gather_write(psid, data, end)) return;
        if (!end) {
            answer(psid, {});
            return;
        }
        // Empties the gathered write before the channel handles it, so the next packet starts a
        // new one.
        const Bytes write = std::exchange(writes_[psid], {});
        if (!write.empty()) channel->write(write);
    }
    // The packet that closed the channel gets no answer, and the link ends with it.
    if (channel->closed()) {
        failed_ = true;
        return;
    }
    // Leaves room for the link header. What does not fit stays pending, and the host fetches it
    // with further header-only packets carrying the end flag.
    Bytes reply(std::min<std::size_t>(channel->pending(), kPacketSize - kLinkHeader));
    channel->read(reply);
    answer(psid, reply);
}

void serve_link(Engine &engine, int from_host, int to_host, PrintSink print_sink) {
    Link link(engine);
    link.set_print_sink(std::move(print_sink));
    uint8_t buffer[65536];
    for (;;) {
        // Answers held back go out once the state lets go, even while the host sends nothing.
        if (link.holding()) {
            // Waits at most 100 ms at a time, and only while answers are held; otherwise the read
            // below blocks. Only a timeout is handled here, so input or a poll error goes on to
            // the read.
            pollfd ready{from_host, POLLIN, 0};
            if (::poll(&ready, 1, 100) == 0) {
                if (link.let_go() &&
                    !zv::base::WriteAll(to_host, link.output().data(), link.output().size()))
                    return;
                link.output().clear();
                continue;
            }
        }
        const ssize_t n = zv::base::ReadOnce(from_host, buffer, sizeof(buffer));
        if (n <= 0) return;
        const bool ok = link.take(std::span(buffer, static_cast<std::size_t>(n)));
        // Released answers are appended behind those just made for this input.
        if (link.holding()) link.let_go();
        Bytes &out = link.output();
        // Written before `ok` is looked at, so the host still gets the answers to packets that
        // came before a refused one.
        if (!out.empty() && !zv::base::WriteAll(to_host, out.data(), out.size())) return;
        out.clear();
        if (!ok) return;
    }
}

void serve_link(Engine &engine, int from_host, int to_host) {
    // With an empty sink, print data goes to the engine's own print channel.
    serve_link(engine, from_host, to_host, PrintSink{});
}

}  // namespace zvsim
