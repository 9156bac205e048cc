// Runs one USB-port scenario in a child process (the port is one per process and its close is
// final), wired as CUPS wires a filter: descriptor 1 is a pipe to the simulated printer's USB link
// front and descriptor 3 a pipe back from it, both ends non-blocking. The printer runs on a thread
// of the child. With `relay` the printer is the vendor backend's relay front on the same pipes.
//
//   EXPECT_TRUE(zv::test::InUsbChild("", [](zv::test::UsbPrinter &p) { ... }));
#ifndef ZV_TESTS_SUPPORT_USB_SCENARIO_H
#define ZV_TESTS_SUPPORT_USB_SCENARIO_H

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/zvsimprinter/engine.h"

namespace zv::test {

struct UsbPrinter {
    zvsim::Engine &engine;
    // What link channel 1 carried, when the scenario asked for a raw print-data sink.
    std::vector<uint8_t> &printed;
    // Ends the host's side of the link and waits for the printer's thread; the engine and
    // `printed` may be read afterwards.
    std::function<void()> finish;
};

struct UsbOptions {
    std::string state;  // the printer's state file text
    bool rawPrintSink = false;
    // Called on the printer's thread with all link channel 1 carried so far, before the printer
    // answers the packet that brought the last bytes (a pause here holds the host's credit).
    std::function<void(const std::vector<uint8_t> &)> onPrinted;
    // The printer is the vendor backend's relay front instead of the bare link (descriptor 1
    // then blocks, as a filter's standard output does): socket relay requests it passes to the
    // host once the host's relay starts, and a callback for the host's replies to them.
    bool relay = false;
    std::vector<std::vector<uint8_t>> sockRequests;
    std::function<void(const std::vector<uint8_t> &)> onSockReply;
    std::chrono::milliseconds timeout{60000};
};

// Options for a scenario whose printer is the vendor backend's relay front with this state.
inline UsbOptions Relay(const std::string &state) {
    UsbOptions options;
    options.relay = true;
    options.state = state;
    return options;
}

::testing::AssertionResult InUsbChild(const UsbOptions &options,
                                      const std::function<void(UsbPrinter &)> &scenario);

}  // namespace zv::test

#endif
