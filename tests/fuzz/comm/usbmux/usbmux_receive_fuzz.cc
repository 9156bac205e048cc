// Arbitrary back-channel bytes through the port's receive path: packet headers, lengths and data
// of every channel, with the link brought up again whenever a malformed packet takes it down.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comm/usbmux/usbmux.h"

namespace {

class FuzzPort : public C_USBPort {
public:
    FuzzPort(const uint8_t *data, size_t size) : data_(data), left_(size) {}

    uint32_t WritePort(const void *, uint32_t length, uint32_t *written) override {
        *written = length;
        return zv::usbmux::kOk;
    }
    uint32_t ReadPort(void *buffer, uint32_t length, uint32_t *got, uint32_t) override {
        const size_t n = std::min<size_t>(length, left_);
        std::memcpy(buffer, data_, n);
        data_ += n;
        left_ -= n;
        *got = static_cast<uint32_t>(n);
        if (n == length) return zv::usbmux::kOk;
        // Out of input: the receiver's loop ends as at a close.
        m_bClosing.store(1);
        return zv::usbmux::kReadTimeout;
    }
    bool More() const { return left_ != 0; }

    void Up() {
        m_dwLinkState.store(1);
        for (uint8_t i = 0; i < 4; ++i) {
            C_MLCChannel &c = m_Channel[i];
            c.m_dwState.store(C_MLCChannel::kOpen);
            c.m_dwMaxP2S.store(i == 0 ? zv::usbmux::kControlPacketSize : 0x4000);
            c.m_dwMaxS2P.store(i == 0 ? zv::usbmux::kControlPacketSize : 0x1000 * i);
        }
        C_Lock lock(&m_csOutstanding);
        m_dwOutstanding = 1 << 20;
    }

private:
    const uint8_t *data_;
    size_t left_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzPort port(data, size);
    port.Up();
    while (port.More() && !port.m_bClosing.load()) {
        port.ReceivePacket();
        if (!port.LinkUp()) {
            for (int i = 1; i < 4; ++i) port.m_Channel[i].m_dwState.store(C_MLCChannel::kClosed);
            port.Up();
        }
        // Readers take what arrived, in both ways.
        uint8_t buffer[256];
        uint32_t got = 0;
        C_MLCChannel &c = port.m_Channel[2];
        {
            C_Lock lock(&c.m_RecvList);
            if (!c.m_RecvList.Empty()) c.ReadBlockChannel(buffer, sizeof buffer, &got, 0);
        }
        C_MLCChannel &d = port.m_Channel[3];
        C_Lock lock(&d.m_RecvList);
        if (!d.m_RecvList.Empty()) d.ReadChannel(buffer, 1, &got, 0);
    }
    return 0;
}
