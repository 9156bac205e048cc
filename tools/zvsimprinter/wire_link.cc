#include "tools/zvsimprinter/wire_link.h"

#include <poll.h>

#include "base/io.h"

namespace zvsim {
namespace {

constexpr std::size_t kLinkHeader = 6;

// Link channel -> engine channel: 1 print data, 2 control, 3 resource.
int engine_channel(uint8_t psid) {
    return psid == 1 ? kPrintChannel : psid == 2 ? kControlChannel : kResourceChannel;
}

}  // namespace

bool Link::due(FaultKind kind) const {
    return engine_.due(kind, packets_) != nullptr;
}

void Link::refuse(std::string reason, std::size_t offset) {
    engine_.refuse({-1, "link: " + std::move(reason), offset});
    failed_ = true;
}

bool Link::take(std::span<const uint8_t> bytes) {
    if (failed_) return false;
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    while (!failed_ && in_.size() >= kLinkHeader) {
        const uint8_t psid = in_[0];
        const std::size_t length = static_cast<std::size_t>(in_[2]) << 8 | in_[3];
        if (psid > 3) {
            refuse("primary socket id " + std::to_string(psid), 0);
            break;
        }
        if (in_[1] != psid * 0x10) {
            refuse("socket " + std::to_string(in_[1]) + " on channel " + std::to_string(psid), 1);
            break;
        }
        if (length < kLinkHeader) {
            refuse("packet length " + std::to_string(length), 2);
            break;
        }
        if (in_.size() < length) break;
        const Bytes data(in_.begin() + kLinkHeader,
                         in_.begin() + static_cast<std::ptrdiff_t>(length));
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(length));
        ++packets_;
        packet(psid, data);
    }
    return !failed_;
}

void Link::answer(uint8_t psid, const Bytes &data) {
    if (due(FaultKind::link_silence)) {
        engine_.note("link: silence at host packet " + std::to_string(packets_));
        return;
    }
    if (const Fault *silent = engine_.fault(FaultKind::link_silence_from);
        silent != nullptr && packets_ >= silent->count) {
        if (packets_ == silent->count)
            engine_.note("link: silent from host packet " + std::to_string(packets_));
        return;
    }
    const std::size_t length = kLinkHeader + data.size();
    uint8_t socket = static_cast<uint8_t>(psid * 0x10);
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
        out_.resize(std::min(out_.size(), start + cut->count2));
        engine_.note("link: answer to host packet " + std::to_string(packets_) + " cut after " +
                     std::to_string(cut->count2) + " bytes");
    }
    if (due(FaultKind::link_unsolicited)) {
        const std::string text = "unsolicited";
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
        up_ = true;
        engine_.note("link: Init");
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
    if ((command == 0x01 && d.size() != 9) || (command == 0x02 && d.size() != 3) ||
        (command == 0x0A && d.size() != 2)) {
        refuse(
            "transaction " + std::to_string(command) + " of " + std::to_string(d.size()) + " bytes",
            kLinkHeader);
        return;
    }
    if (command == 0x0A) {
        const uint8_t socket = d[1];
        Bytes reply = {0x8A, 0x00, socket};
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
        uint8_t result = 0;
        for (const Fault &f : engine_.state().faults) {
            if (f.kind == FaultKind::link_open_result) result = static_cast<uint8_t>(f.status);
        }
        if (result == 0 && !channels_[psid]) {
            channels_[psid] = std::make_unique<Channel>(engine_, engine_channel(psid));
            if (psid != 1) channels_[psid]->share_numbering();
        }
        uint16_t granted = kPacketSize;
        if (const Fault *size = engine_.fault(FaultKind::link_open_size))
            granted = static_cast<uint16_t>(size->count2);
        engine_.note("link: Open channel " + std::to_string(psid) + " result " +
                     std::to_string(result));
        answer(0,
               {0x81, result, psid, d[2], static_cast<uint8_t>(granted >> 8),
                static_cast<uint8_t>(granted), kPacketSize >> 8, kPacketSize & 0xFF, 0, 0, 0, 0});
        return;
    }
    // Close: the only command left.
    channels_[psid].reset();
    engine_.note("link: Close channel " + std::to_string(psid));
    answer(0, {0x82, 0x00, psid, d[2]});
}

bool Link::let_go() {
    engine_.refresh_state();
    if (held_.empty() || engine_.fault(FaultKind::link_hold_print) != nullptr) return false;
    out_.insert(out_.end(), held_.begin(), held_.end());
    held_.clear();
    engine_.note("link: channel 1 answers let go");
    return true;
}

void Link::packet(uint8_t psid, std::span<const uint8_t> data) {
    const std::size_t start = out_.size();
    data_packet(psid, data);
    // While the hold rule stands, channel 1's answers (the host's credit there) are kept back.
    if (psid != 1 || engine_.fault(FaultKind::link_hold_print) == nullptr) return;
    if (held_.empty()) engine_.note("link: channel 1 answers held");
    held_.insert(held_.end(), out_.begin() + static_cast<std::ptrdiff_t>(start), out_.end());
    out_.resize(start);
}

void Link::data_packet(uint8_t psid, std::span<const uint8_t> data) {
    if (psid == 0) {
        control(data);
        return;
    }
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
    if (!data.empty()) channel->write(data);
    if (channel->closed()) {
        failed_ = true;
        return;
    }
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
        if (link.holding()) link.let_go();
        Bytes &out = link.output();
        if (!out.empty() && !zv::base::WriteAll(to_host, out.data(), out.size())) return;
        out.clear();
        if (!ok) return;
    }
}

void serve_link(Engine &engine, int from_host, int to_host) {
    serve_link(engine, from_host, to_host, PrintSink{});
}

}  // namespace zvsim
