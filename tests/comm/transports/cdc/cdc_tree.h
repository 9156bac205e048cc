// A USB CDC-ACM terminal for tests, without one on the machine: the calling process moves into a
// mount namespace of its own in which a tmpfs over /sys holds the sysfs entries of one or more
// ttyACM<n> terminals (the class link, the USB device's idVendor and serial) and a tmpfs over
// /dev holds the usual device nodes plus /dev/ttyACM<n> leading to a pseudo-terminal's slave.
// Nothing outside the namespace changes. Needs root.
#ifndef ZV_TESTS_COMM_TRANSPORTS_CDC_CDC_TREE_H
#define ZV_TESTS_COMM_TRANSPORTS_CDC_CDC_TREE_H

#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace zv::test {

struct CdcTerminal {
    int number = 0;      // n of ttyACM<n>
    std::string vendor;  // idVendor as sysfs writes it
    std::string serial;  // serial; empty writes no serial file
    std::string target;  // what /dev/ttyACM<n> leads to (a pty slave)
};

// True when the process now sees the terminals; otherwise the reason in *why.
bool EnterCdcDeviceTree(const std::vector<CdcTerminal> &terminals, std::string *why);

// A pseudo-terminal whose master the test holds; `slave` is the path a host opens.
struct TestPty {
    base::UniqueFd master;
    std::string slave;
};
TestPty OpenTestPty();

}  // namespace zv::test

#endif
