// The USB port under the vendor backend where time decides: a backend that stays busy, and a read
// reply that comes after its waiter gave up.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "comm/usbmux/mlp.h"
#include "comm/usbmux/usbmux.h"
#include "tests/support/usb_scenario.h"

namespace {

using namespace zv::usbmux;
using zv::test::InUsbChild;
using zv::test::Relay;
using zv::test::UsbPrinter;

TEST(UsbBackendSlow, ABackendThatStaysBusyFailsTheWriteAtItsFiveSecondLimit) {
    EXPECT_TRUE(InUsbChild(Relay("fault relay-busy-from 1\n"), [](UsbPrinter &p) {
        g_usbport.Initialize(1);
        const auto start = std::chrono::steady_clock::now();
        const auto init = InitRequest();
        uint32_t error = 0;
        EXPECT_EQ(g_usbport.WriteViaUktBackend(init.data(), init.size(), &error), -1);
        EXPECT_EQ(error, C_USBPort::kRelayFailure);
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_GE(spent, std::chrono::milliseconds(4900));  // the tick count is coarser
        EXPECT_LT(spent, std::chrono::milliseconds(9000));
        g_usbport.ClosePort();
        p.finish();
    }));
}

TEST(UsbBackendSlow, AReadReplyThatComesLateIsNotTheNextReadsAnswer) {
    // The first request (a read with nothing to say) is answered after its waiter's 1 s.
    EXPECT_TRUE(InUsbChild(Relay("fault relay-late 1 2000\n"), [](UsbPrinter &p) {
        g_usbport.Initialize(1);
        uint8_t reply[9];
        uint32_t error = 0;
        EXPECT_EQ(g_usbport.ReadViaUktBackend(reply, sizeof reply, 0, &error), -1);
        EXPECT_EQ(error, C_USBPort::kRelayFailure);
        // The late, empty reply is in by now.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto init = InitRequest();
        error = 0;
        ASSERT_EQ(g_usbport.WriteViaUktBackend(init.data(), init.size(), &error),
                  static_cast<int32_t>(init.size()));
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(g_usbport.ReadViaUktBackend(reply, sizeof reply, 100, &error), 9)
            << "error " << error;
        EXPECT_TRUE(InitReplyOk(reply));
        g_usbport.ClosePort();
        p.finish();
    }));
}

}  // namespace
