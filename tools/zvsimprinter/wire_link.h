// The USB link front: the multi-channel link a host speaks on the CUPS back channel, with link
// channel 1 the print-data sink, 2 the control channel and 3 the resource channel. The printer
// answers every host packet with exactly one packet, header-only when it has nothing to say.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "tools/zvsimprinter/engine.h"

namespace zvsim {

// Takes the bytes of link channel 1 in place of the job-stream reader, for raw transfers.
using PrintSink = std::function<void(std::span<const uint8_t>)>;

// The link as a byte machine: host bytes in, printer bytes out.
class Link {
public:
    explicit Link(Engine &engine) : engine_(engine) {}

    // Takes host bytes; false once the link refused a packet (the refusal is recorded).
    bool take(std::span<const uint8_t> bytes);
    // Printer bytes waiting to be read by the host.
    Bytes &output() { return out_; }
    bool failed() const { return failed_; }
    void set_print_sink(PrintSink sink) { print_sink_ = std::move(sink); }
    // Answers on link channel 1 kept back by the hold rule, so the host has no credit there.
    bool holding() const { return !held_.empty(); }
    // Reads the state again and, once the hold rule is gone, queues the answers kept back; true
    // when it did.
    bool let_go();

    // The largest packet each way that an Open grants, header included.
    static constexpr uint16_t kPacketSize = 4096;

private:
    // False (the link refused) when the header breaks a rule of the link.
    bool header_allowed(uint8_t psid, std::size_t length, uint8_t credit, uint8_t control);
    void packet(uint8_t psid, std::span<const uint8_t> data, bool end);
    void data_packet(uint8_t psid, std::span<const uint8_t> data, bool end);
    // Gathers one write of link channel 2 or 3 until its end flag; false once refused.
    bool gather_write(uint8_t psid, std::span<const uint8_t> data, bool end);
    void control(std::span<const uint8_t> data);
    void answer(uint8_t psid, const Bytes &data);
    bool due(FaultKind kind) const;
    void refuse(std::string reason, std::size_t offset);

    Engine &engine_;
    Bytes in_, out_, held_;
    bool up_ = false, failed_ = false;
    std::unique_ptr<Channel> channels_[4];
    // The largest packet the host may send on each channel, header included: 64 on channel 0,
    // what the Open granted on the others.
    std::size_t granted_[4] = {64, 0, 0, 0};
    // The write in progress on link channels 2 and 3: one protocol packet ends with the end flag.
    Bytes writes_[4];
    std::size_t packets_ = 0;  // host packets taken
    PrintSink print_sink_;
};

// Serves the link on a pipe pair: reads the host's bytes from `from_host` and writes the
// printer's to `to_host`, until the host closes its end or the link fails.
void serve_link(Engine &engine, int from_host, int to_host);
// The same with link channel 1's bytes going to `print_sink`, each packet answered header-only.
void serve_link(Engine &engine, int from_host, int to_host, PrintSink print_sink);

}  // namespace zvsim
