// The entry points of the USB multi-channel plug-in. Print data travel on link channel 1; the
// protocol client's control and resource connections (hook channels 1 and 2) on link channels 2
// and 3.
#include "comm/usbmux/usbmuxr.h"

#include <cups/cups.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>

#include "base/export.h"
#include "comm/common/comm_context.h"
#include "comm/common/transport.h"
#include "comm/device/ordo_connections.h"
#include "comm/ordo/zrio_hook.h"
#include "comm/transports/admin_connection.h"
#include "comm/usbmux/usb_sock.h"
#include "comm/usbmux/usbmux.h"

using namespace zv::usbmux;

extern "C" {
ZV_EXPORT int32_t curJobId = 0;
ZV_EXPORT int32_t jobStart(CommContext *context);
ZV_EXPORT int32_t jobWrite(CommContext *context, const void *data, int32_t *length);
ZV_EXPORT int32_t jobEnd(CommContext *context);
ZV_EXPORT int32_t adminStart(CommContext *context, int index);
ZV_EXPORT int32_t adminEnd(CommContext *context, int index);
}

namespace zv::usbmux {

bool BackendChosen(const char *value) {
    return value != nullptr && ::strcasecmp(value, "YES") == 0;
}

}  // namespace zv::usbmux

namespace {

constexpr uint32_t kPrintChannel = 1;
constexpr int kRaw32WouldBlock = 4107;

void InitializePort() {
    g_usbport.Initialize(BackendChosen(std::getenv("USEZORVANUKTBACKEND")) ? 1 : 0);
}

// The link channel of a hook channel, or 0 for one this transport refuses.
uint32_t LinkChannelOf(int channel) {
    return channel == ZRIO_CHANNEL_CONTROL ? 2 : channel == ZRIO_CHANNEL_RESOURCE ? 3 : 0;
}

// A hook time-out (tenths of a second) in milliseconds, without overflow.
uint32_t HookTimeoutMs(int timeout) {
    const int64_t ms = int64_t{100} * std::max(timeout, 0);
    return static_cast<uint32_t>(std::min<int64_t>(ms, kSockMaxWaitMs));
}

void CloseJobChannels() {
    for (uint32_t channel = 1; channel <= 3; ++channel) g_usbport.CloseChannel(channel);
}

// Whether the CUPS job `curJobId` of the port's queue still runs; a job that is gone, held or
// finished counts as cancelled.
bool JobStillActive() {
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs(&jobs, g_usbport.m_strQueue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    bool active = false;
    for (int i = 0; jobs != nullptr && i < count; ++i) {
        if (jobs[i].id == curJobId)
            active = jobs[i].state == IPP_JSTATE_PROCESSING || jobs[i].state == IPP_JSTATE_PENDING;
    }
    if (jobs != nullptr) cupsFreeJobs(count, jobs);
    return active;
}

// Sends the whole job buffer on the print channel while the job is still wanted.
bool WriteJobData(const uint8_t *data, uint32_t length) {
    uint32_t sent = 0;
    while (sent < length) {
        if (!JobStillActive()) return false;
        uint32_t written = 0;
        const uint32_t r =
            g_usbport.WriteChannel(kPrintChannel, data + sent, length - sent, &written, 0);
        if (r == kOk) return true;
        if (r != kPartialWrite) return false;
        if (written != 0) {
            sent += std::min(written, length - sent);
        } else if (g_usbport.CheckChannelState(kPrintChannel) != kOk) {
            return false;
        }
    }
    return true;
}

// The protocol client's connections over the port's link: control and resource on their own
// link channels, each packet written whole. The port itself is the process's one link.
class UsbLinkTransport final : public zv::comm::Transport {
public:
    int Open(int channel, void **, int) override {
        const uint32_t link = LinkChannelOf(channel);
        if (link == 0) return -1;
        return g_usbport.OpenChannel(link, g_usbport.m_strQueue.c_str()) == kOk ? 0 : -1;
    }

    int Read(int channel, void *buffer, int32_t *length, int timeout) override {
        const uint32_t link = LinkChannelOf(channel);
        if (link == 0) return -1;
        uint32_t got = 0;
        const uint32_t r = g_usbport.ReadChannel(link, buffer, static_cast<uint32_t>(*length), &got,
                                                 HookTimeoutMs(timeout));
        if (r != kOk) {
            *length = 0;
            return -1;
        }
        *length = static_cast<int32_t>(got);
        return 0;
    }

    int Write(int channel, const void *bytes, int32_t *length, int) override {
        const uint32_t link = LinkChannelOf(channel);
        if (link == 0) return -1;
        const std::span<const uint8_t> packet(static_cast<const uint8_t *>(bytes),
                                              static_cast<std::size_t>(*length));
        if (!IsWholeOrdoPacket(packet)) {
            *length = 0;
            return -1;
        }
        uint32_t written = 0;
        const uint32_t r = g_usbport.WriteChannel(link, packet.data(), packet.size(), &written,
                                                  OrdoPacketEndsMessage(packet) ? 1 : 0);
        if (r != kOk) {
            *length = 0;
            return r == kWouldBlock ? kRaw32WouldBlock : -1;
        }
        *length = static_cast<int32_t>(written);
        return 0;
    }
};

}  // namespace

namespace zv::comm {

std::unique_ptr<Transport> MakeTransport(const char *) {
    return std::make_unique<UsbLinkTransport>();
}

}  // namespace zv::comm

extern "C" {

int32_t jobStart(CommContext *context) {
    if (context == nullptr || context->queueName == nullptr) return -1;
    InitializePort();
    if (g_usbport.m_strQueue == context->queueName) return 0;
    g_usbport.m_strQueue = context->queueName;
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs(&jobs, context->queueName, 0, CUPS_WHICHJOBS_ACTIVE);
    if (count <= 0 || jobs == nullptr) {
        if (jobs != nullptr) cupsFreeJobs(count, jobs);
        CloseJobChannels();
        g_usbport.ClosePort();
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (jobs[i].state == IPP_JSTATE_PROCESSING) {
            curJobId = jobs[i].id;
            break;
        }
    }
    cupsFreeJobs(count, jobs);
    for (uint32_t channel = 1; channel <= 3; ++channel) {
        if (g_usbport.OpenChannel(channel) != kOk) {
            CloseJobChannels();
            g_usbport.ClosePort();
            return -1;
        }
    }
    return 0;
}

int32_t jobWrite(CommContext *context, const void *data, int32_t *length) {
    if (context == nullptr || data == nullptr || length == nullptr) return -1;
    if (g_usbport.m_SockThread.m_hThread == nullptr) {
        g_usbport.m_SockThread.m_pOwner = &g_usbport;
        g_usbport.m_SockThread.Start("ORDOSock");
    }
    // A negative count is no write at all.
    const uint32_t total = *length > 0 ? static_cast<uint32_t>(*length) : 0;
    if (*length >= 0 && WriteJobData(static_cast<const uint8_t *>(data), total)) {
        *length = static_cast<int32_t>(total);
        return 0;
    }
    g_usbport.PortError("job write", false);
    jobEnd(context);
    *length = 0;
    return -1;
}

int32_t jobEnd(CommContext *context) {
    if (context == nullptr) return -1;
    // One control transaction lets the printer take in the end of the job before the link goes.
    g_usbport.CheckChannelState(kPrintChannel);
    g_usbport.ClosePort();
    return 0;
}

int32_t adminStart(CommContext *context, int index) {
    if (context == nullptr) return -1;
    InitializePort();
    if (context->queueName != nullptr) g_usbport.m_strQueue = context->queueName;
    BidiCommonRec *common = zv::comm::DeviceRecordOf(context);
    if (common == nullptr) {
        g_usbport.ClosePort();
        return -1;
    }
    const int result = z_ordoOpen(common, index, false);
    if (result != 0) g_usbport.ClosePort();
    return result;
}

int32_t adminEnd(CommContext *context, int index) {
    BidiCommonRec *common = zv::comm::DeviceRecordOf(context);
    if (common == nullptr) return -1;
    const bool hadTransport = common->transport != nullptr;
    zv::comm::EndDeviceConnection(common, index);
    // The last connection of the process ends the port for good.
    if (hadTransport && common->transport == nullptr) g_usbport.ClosePort();
    return 0;
}

}  // extern "C"
