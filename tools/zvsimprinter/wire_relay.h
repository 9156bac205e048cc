// The backend relay front: what the maker's CUPS backend would do for a relaying host. Requests
// come on the host's standard output, replies go back on the CUPS back channel. It serves the
// USB-family transport steps (create, open, write, read, close, destroy on the hook's channels)
// and the USB port's raw kinds, whose bytes are the multi-channel link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <span>
#include <vector>
#include <functional>

#include "tools/zvsimprinter/engine.h"
#include "tools/zvsimprinter/wire_link.h"

namespace zvsim {

// What a test hands the relay front beyond its state: a print-data sink for the link's channel 1,
// socket relay requests to pass to the host as kind 11 once it started its relay (kind 9), and
// a callback for the socket replies the host sends back as kind 11.
struct RelayOptions {
    PrintSink print_sink;
    std::vector<Bytes> sock_requests;
    std::function<void(const Bytes &)> on_sock_reply;
};

class Relay {
public:
    explicit Relay(Engine &engine, RelayOptions options = {})
        : engine_(engine), link_(engine), options_(std::move(options)) {
        link_.set_print_sink(options_.print_sink);
    }

    // Takes host bytes; false once a request was refused (the refusal is recorded).
    bool take(std::span<const uint8_t> bytes);
    // Replies waiting for the host, and how long to hold them back first.
    Bytes &output() { return out_; }
    unsigned take_delay_ms() { return std::exchange(delay_ms_, 0); }
    // Hands raw link bytes already answered as written to the link; false once it refused them.
    bool drain_link();

    static constexpr std::size_t kRequestHeader = 52;
    static constexpr std::size_t kReplyHeader = 48;

private:
    void request(uint32_t type, uint32_t handle, uint32_t a, std::span<const uint8_t> data,
                 uint32_t extra);
    void reply(uint32_t type, uint32_t value, const Bytes &payload, bool is_text, int32_t result,
               uint32_t count = 0);
    bool due(FaultKind kind) const;
    void refuse(std::string reason, std::size_t offset);

    Engine &engine_;
    Link link_;
    Bytes in_, out_, link_pending_;
    bool failed_ = false;
    uint32_t handle_ = 0;
    std::unique_ptr<Channel> channels_[3];
    std::size_t requests_ = 0;
    std::size_t closes_ = 0;
    std::size_t sock_replies_ = 0;  // kind 11 replies the host sent
    unsigned delay_ms_ = 0;
    RelayOptions options_;
};

// Serves the relay on a pipe pair until the host closes its end or a request is refused.
void serve_relay(Engine &engine, int from_host, int to_host);
void serve_relay(Engine &engine, int from_host, int to_host, RelayOptions options);

}  // namespace zvsim
