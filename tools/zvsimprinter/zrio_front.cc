/*
 * Drives a simulated engine through opaque handles: a call casts its handle back, checks the
 * arguments and works on the channel object the handle holds under that number. A handle comes
 * from zrioCreate or zrio_attach, and a channel must be opened before it can be read, written or
 * closed; events come from the engine itself and need no open channel. Results are 0 or 4096 plus
 * an errno value, except where a channel write or a close fault supplies its own code. The timeout
 * arguments are ignored.
 */
#include "tools/zvsimprinter/zrio_front.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <memory>
#include <string_view>

namespace zvsim {
namespace {

// On Linux, where ETIMEDOUT is 110, this comes to 4206.
constexpr int kTimedOut = 4096 + ETIMEDOUT;
constexpr int kWouldBlock = 4096 + EAGAIN;
constexpr int kInvalid = 4096 + EINVAL;
constexpr int kNotOpen = 4096 + EBADF;
constexpr int kBusy = 4096 + EBUSY;
constexpr int kReset = 4096 + ECONNRESET;
// Opening with either connection flag sets this bit on the resource channel.
constexpr int kChannelFlag = 0x100;

// `engine` points either at `owned` or at an engine the caller keeps. `channels` is declared last
// so that it is destroyed first, while an owned engine still exists.
struct Handle {
    std::unique_ptr<Engine> owned;
    Engine *engine = nullptr;
    std::map<int, std::unique_ptr<Channel>> channels;

    // Uses find because operator[] would insert an empty entry, which zrioClose would then count
    // as an open channel.
    Channel *open_channel(int channel) {
        const auto it = channels.find(channel);
        return it == channels.end() ? nullptr : it->second.get();
    }
};

Handle *as_handle(void *handle) {
    return static_cast<Handle *>(handle);
}

}  // namespace

void *zrio_attach(Engine &engine) {
    auto *h = new Handle;
    h->engine = &engine;
    return h;
}

void *zrioCreate(const char *address) {
    constexpr std::string_view prefix = "sim:";
    if (address == nullptr || std::strncmp(address, prefix.data(), prefix.size()) != 0)
        return nullptr;
    std::string error;
    // For "sim:/tmp/a" the path passed on is "/tmp/a". The error text is dropped, so the caller
    // sees only null.
    std::optional<State> state = load_state(address + prefix.size(), error);
    if (!state) return nullptr;
    auto *h = new Handle;
    h->owned = std::make_unique<Engine>(std::move(*state));
    h->engine = h->owned.get();
    return h;
}

int zrioOpen(void *handle, int channel, int, void **information, int) {
    Handle *h = as_handle(handle);
    if (h == nullptr) return kInvalid;
    if (information != nullptr) *information = nullptr;
    // 258 (2 | 0x100) becomes 2 here. The flag is accepted on the resource channel only: 256 and
    // 257 fail the range check below.
    if (channel == (kResourceChannel | kChannelFlag)) channel = kResourceChannel;
    if (channel < kPrintChannel || channel > kResourceChannel) return kInvalid;
    if (h->open_channel(channel) != nullptr) return kBusy;
    if (channel == kPrintChannel && h->engine->fault(FaultKind::busy_print_open) != nullptr) {
        h->engine->note("open channel=0 refused: busy");
        return kBusy;
    }
    h->channels[channel] = std::make_unique<Channel>(*h->engine, channel);
    h->engine->note("open channel=" + std::to_string(channel));
    return 0;
}

int zrioWrite(void *handle, int channel, const void *bytes, int32_t *length, int) {
    Handle *h = as_handle(handle);
    if (h == nullptr || length == nullptr || *length < 0 || (bytes == nullptr && *length > 0))
        return kInvalid;
    Channel *c = h->open_channel(channel);
    if (c == nullptr) return kNotOpen;
    // Asked before the channel sees any bytes, so a blocked write consumes nothing and reports a
    // length of 0.
    if (h->engine->take_blocked_write()) {
        *length = 0;
        return kWouldBlock;
    }
    const int code = c->write({static_cast<const uint8_t *>(bytes), static_cast<size_t>(*length)});
    if (code != 0) *length = 0;
    if (code == 0 && channel == kPrintChannel)
        h->engine->note_print_write(static_cast<size_t>(*length));
    return code;
}

int zrioRead(void *handle, int channel, void *buffer, int32_t *length, int) {
    Handle *h = as_handle(handle);
    if (h == nullptr || length == nullptr || *length <= 0 || buffer == nullptr) return kInvalid;
    Channel *c = h->open_channel(channel);
    if (c == nullptr) return kNotOpen;
    const int32_t asked = *length;
    *length = 0;
    // Comes before the pending check, so replies still queued on a closed channel are not handed
    // out.
    if (c->closed()) return kReset;
    if (h->engine->take_timeout_read() || c->pending() == 0) return kTimedOut;
    std::size_t want = static_cast<std::size_t>(asked);
    if (h->engine->fault(FaultKind::trickle) != nullptr) want = 1;
    *length = static_cast<int32_t>(c->read({static_cast<uint8_t *>(buffer), want}));
    return 0;
}

int zrioEventRead(void *handle, int, void **buffer, int32_t *length, int) {
    Handle *h = as_handle(handle);
    if (h == nullptr || buffer == nullptr || length == nullptr || *length < 0) return kInvalid;
    const int32_t capacity = *length;
    *length = 0;
    bool too_big = false;
    std::optional<Bytes> event = h->engine->next_event(static_cast<std::size_t>(capacity), too_big);
    // An event larger than the caller's buffer would overrun it: it stays queued, unread.
    if (too_big) return kInvalid;
    // No event counts as success with length 0 and `*buffer` left untouched, unlike zrioRead,
    // which reports a timeout when nothing is pending.
    if (!event) return 0;
    void *copy = std::malloc(event->size());
    if (copy == nullptr) return 4096 + ENOMEM;
    std::memcpy(copy, event->data(), event->size());
    *buffer = copy;
    *length = static_cast<int32_t>(event->size());
    return 0;
}

int zrioClose(void *handle, int channel) {
    Handle *h = as_handle(handle);
    if (h == nullptr) return kInvalid;
    if (channel == (kResourceChannel | kChannelFlag)) channel = kResourceChannel;
    // Checked before the erase, so a refused close leaves the channel open. The rule's code is
    // returned even if the channel was not open.
    for (const Fault &f : h->engine->state().faults) {
        if (f.kind == FaultKind::refuse_close && f.channel == channel) return f.code;
    }
    if (h->channels.erase(channel) != 1) return kNotOpen;
    h->engine->note("close channel=" + std::to_string(channel));
    return 0;
}

// Frees the open channels without close notes. An attached engine survives, since only `owned` is
// deleted.
void zrioDestroy(void *handle) {
    delete as_handle(handle);
}

}  // namespace zvsim
