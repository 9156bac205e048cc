#include "comm/transports/wsvc_hook.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "comm/common/transport.h"
#include "comm/common/vlpd_path.h"
#include "comm/ordo/ordo_relay.h"
#include "comm/ordo/zrio_hook.h"
#include "comm/transports/ordo_http.h"
#include "comm/transports/scheme_type.h"
#include "comm/transports/web_service.h"

namespace {

constexpr uint16_t kHttpPort = 80;
constexpr int kTimeoutUnitMs = 100;  // the hook's time-outs are tenths of a second

// One channel's process-wide state.
struct ChannelState {
    std::optional<std::string> ipAddress;
    std::unique_ptr<uint8_t[]> outBuf;
    uint32_t outBufSize = 0;   // reply bytes not yet read
    int32_t outBufOffset = 0;  // offset of the next unread byte
};

ChannelState g_webSrvAdmin;
ChannelState g_webSrvResource;

// The channel of a hook channel number, or null.
ChannelState *ChannelOfHook(int channel) {
    if (channel == ZRIO_CHANNEL_CONTROL) return &g_webSrvAdmin;
    if (channel == ZRIO_CHANNEL_RESOURCE) return &g_webSrvResource;
    return nullptr;
}

// The channel of a connection index, or null.
ChannelState *ChannelOfIndex(int index) {
    if (index == BIDI_CONNECTION_CONTROL) return &g_webSrvAdmin;
    if (index == BIDI_CONNECTION_RESOURCE) return &g_webSrvResource;
    return nullptr;
}

void Release(ChannelState &state) {
    state.ipAddress.reset();
    state.outBuf.reset();
    state.outBufSize = 0;
    state.outBufOffset = 0;
}

// The relay route is taken only for exactly "YES"; it is read as each transport is made.
bool BackendMode() {
    const char *value = std::getenv("USEZORVANUKTBACKEND");
    return value != nullptr && std::strcmp(value, "YES") == 0;
}

// The connection of one device record: each packet written is one exchange with the printer's
// web service (or with the backend relay's web-service family, when the relay route was chosen
// as the transport was made), and the reply waits in the channel for the reads that follow.
class WebServiceTransport final : public zv::comm::Transport {
public:
    explicit WebServiceTransport(void *relay) : relay_(relay) {}
    ~WebServiceTransport() override {
        if (relay_ != nullptr) uktsend_select_ws_zriolibDestroy(relay_);
    }

    // Each exchange makes its own connection: there is nothing to open.
    int Open(int, void **, int) override { return 0; }

    int Write(int channel, const void *data, int32_t *length, int timeout) override {
        ChannelState *state = ChannelOfHook(channel);
        if (state == nullptr) {
            *length = 0;
            return -1;
        }
        if (!state->outBuf) return -1;
        std::memset(state->outBuf.get(), 0, zv::wsvc::kReplyCapacity);
        state->outBufOffset = 0;
        const int kind =
            channel == ZRIO_CHANNEL_CONTROL ? kOrdoHttpKindAdmin : kOrdoHttpKindResource;
        const std::string address = state->ipAddress.value_or("");
        int result;
        std::size_t unread = 0;
        if (relay_ != nullptr) {
            int32_t answer = zv::wsvc::kReplyCapacity;
            result =
                uktsend_select_ws_zriolibWrite(relay_, kind, data, length, timeout * kTimeoutUnitMs,
                                               state->outBuf.get(), &answer, address.c_str());
            unread = answer > 0 ? static_cast<size_t>(answer) : 0;
        } else {
            C_WebService exchange(address, kHttpPort);
            result =
                exchange.WriteRead(kind, data, static_cast<size_t>(*length), state->outBuf.get(),
                                   zv::wsvc::kReplyCapacity, unread, timeout * kTimeoutUnitMs);
        }
        if (result == 0) {
            state->outBufSize = static_cast<uint32_t>(unread);
            state->outBufOffset = 0;
            return 0;
        }
        // A failed exchange leaves the channel unusable until it is set up again.
        Release(*state);
        *length = 0;
        return result == ZRIO_TIMED_OUT ? ZRIO_TIMED_OUT : -1;
    }

    int Read(int channel, void *buffer, int32_t *length, int) override {
        ChannelState *state = ChannelOfHook(channel);
        if (state == nullptr || !state->outBuf || state->outBufSize == 0 ||
            state->outBufSize < static_cast<uint32_t>(*length))
            return -1;
        std::memcpy(buffer, state->outBuf.get() + state->outBufOffset,
                    static_cast<size_t>(*length));
        state->outBufOffset += *length;
        state->outBufSize -= static_cast<uint32_t>(*length);
        return 0;
    }

private:
    void *relay_;  // the backend relay's handle, or null for direct exchanges
};

}  // namespace

namespace zv::comm {

std::unique_ptr<Transport> MakeTransport(const char *address) {
    void *relay = nullptr;
    if (BackendMode()) {
        relay = uktsend_select_ws_zriolibCreate(address, 0);
        if (relay == nullptr) return nullptr;
    }
    return std::make_unique<WebServiceTransport>(relay);
}

}  // namespace zv::comm

namespace zv::wsvc {

int SetUpChannel(CommContext *context, int index) {
    ChannelState *state = ChannelOfIndex(index);
    if (context == nullptr || state == nullptr) return -1;
    char *address = nullptr;
    if (const int result = zSetIpAddress(context, &address); result != 0) {
        Release(*state);
        return result;
    }
    state->ipAddress = address;
    std::free(address);
    state->outBuf.reset(new (std::nothrow) uint8_t[kReplyCapacity]());
    if (!state->outBuf) {
        Release(*state);
        return -1;
    }
    state->outBufSize = 0;
    state->outBufOffset = 0;
    return 0;
}

int ReleaseChannel(int index) {
    ChannelState *state = ChannelOfIndex(index);
    if (state == nullptr) return -1;
    Release(*state);
    return 0;
}

}  // namespace zv::wsvc

extern "C" {

int zSetIpAddress(CommContext *context, char **address) {
    if (context == nullptr || address == nullptr) return -1;
    const SchemeType type = getSchemeType(context->deviceUri);
    if (type != 1 && type != 5) return -1;
    if (context->vlpdUri == nullptr) return -1;
    const std::string copy = context->vlpdUri;
    return VlpdUriToPrinterAddress(copy.c_str(), address);
}

}  // extern "C"
