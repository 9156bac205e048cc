// The transport hook for the protocol client's tests: every call is recorded, and each call is
// either served by a script the test sets up or passed on to the simulated printer's in-process
// front.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "comm/ordo/ordo_session.h"
#include "tools/zvsimprinter/engine.h"

namespace zv::ordo::test {

using Bytes = std::vector<uint8_t>;

struct HookCall {
    std::string name;  // "open", "write", "read", "event", "close"
    int channel = 0;
    int timeout = 0;
    int32_t offered = 0;  // the length on entry
    Bytes bytes;          // what a write offered
};

// One scripted answer of a read or write: its result and, for a read, the bytes it delivers
// (a write takes `take` bytes, all when negative).
struct Scripted {
    int result = 0;
    Bytes bytes;
    int32_t take = -1;
};

struct HookDouble {
    void *sim = nullptr;  // the in-process front, when the test has an engine
    std::vector<HookCall> calls;
    std::deque<Scripted> reads;   // served before the sim is asked
    std::deque<Scripted> writes;  // likewise
    std::deque<int> closes;       // close results served before the sim is asked
    std::optional<int> open_result;
    bool hand_out_information = false;  // open hands out a malloc block
    // Event reads: the length to report and the block to hand out (null: none).
    std::deque<Bytes> events;
    std::optional<int32_t> event_length_override;

    std::vector<std::string> names() const;
    // The request numbers of the writes on a channel, one per write that began a packet.
    std::vector<HookCall> on(const std::string &name) const;
};

// The double the hook functions use; the test owns it.
extern HookDouble *g_hook;

// Attaches the double to a simulated printer the test keeps alive; released by the destructor.
class SimHook {
public:
    explicit SimHook(zvsim::Engine &engine);
    ~SimHook();
    SimHook(const SimHook &) = delete;
    SimHook &operator=(const SimHook &) = delete;
    HookDouble &hook() { return hook_; }
    void *transport() { return &hook_; }

private:
    HookDouble hook_;
};

// An engine over a state text; a text that does not parse fails the test and gives an empty
// state.
zvsim::Engine make_engine(const std::string &state);

// Binds a session of `mode` over `transport` for `glue`, keeping the bind parameters in
// `params`; null when the bind fails.
ordoSessionRec *bind_session(void *transport, ordoGlueRec &glue, ordoBindParams &params,
                             uint16_t mode = ORDO_BIND_CONTROL, uint16_t endpoint = ORDO_EP_USB);

// A reply packet: header with the status flag and the given number, then `body`.
Bytes reply_packet(uint16_t number, uint16_t status, const Bytes &body);

}  // namespace zv::ordo::test
