// One scenario of the serial library in a child process that sees a CDC-ACM terminal (see
// cdc_tree.h) leading to a pseudo-terminal whose master the scenario holds.
#ifndef ZV_TESTS_COMM_TRANSPORTS_CDC_CDC_SCENARIO_H
#define ZV_TESTS_COMM_TRANSPORTS_CDC_CDC_SCENARIO_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "comm/transports/cdc_address.h"
#include "tests/comm/transports/cdc/cdc_tree.h"
#include "tests/support/child_scenario.h"

namespace zv::test {

inline constexpr const char *kCdcSerial = "A1234";

struct CdcPrinter {
    int master;  // the printer's side of the terminal
};

struct CdcTree {
    std::string vendor = cdc::VendorIdText();
    std::string serial = kCdcSerial;
};

inline ::testing::AssertionResult InCdcChild(const CdcTree &tree,
                                             const std::function<void(CdcPrinter &)> &scenario) {
    if (::geteuid() != 0) return ::testing::AssertionSuccess() << "needs root; skipped";
    return InChildProcess([&] {
        TestPty pty = OpenTestPty();
        ASSERT_TRUE(pty.master.valid());
        std::string why;
        ASSERT_TRUE(EnterCdcDeviceTree({{0, tree.vendor, tree.serial, pty.slave}}, &why)) << why;
        CdcPrinter printer{pty.master.get()};
        scenario(printer);
    });
}

}  // namespace zv::test

#endif
