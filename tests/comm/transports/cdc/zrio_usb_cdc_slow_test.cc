// The serial library's time-outs: a stalled write, a terminal held by another, and a read that
// waits without using the processor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "comm/transports/zrio_usb_cdc.h"
#include "tests/comm/transports/cdc/cdc_scenario.h"

namespace {

using zv::test::CdcPrinter;
using zv::test::InCdcChild;
using Clock = std::chrono::steady_clock;

// Writes until the terminal takes no more within the time-out: the printer is not reading.
int FillUntilStalled(void *c, const std::vector<char> &block, int timeout) {
    for (int i = 0; i < 64; ++i) {
        int32_t length = static_cast<int32_t>(block.size());
        const int result = zriolibWrite(c, 1, block.data(), &length, timeout);
        if (result != 0) return result;
        EXPECT_GT(length, 0);
    }
    return 0;
}

// Everything the printer's side holds, read until it has nothing more for a moment.
std::size_t Drain(int master) {
    std::size_t total = 0;
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    for (int idle = 0; idle < 5;) {
        char buffer[65536];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            total += static_cast<size_t>(n);
            idle = 0;
        } else {
            ++idle;
            ::usleep(20000);
        }
    }
    return total;
}

TEST(CdcLibrarySlow, StalledWriteTimesOutAndTheNextWriteWaitsForIt) {
    EXPECT_TRUE(InCdcChild({}, [](CdcPrinter &p) {
        void *c = zriolibCreate("A1234");
        ASSERT_EQ(zriolibOpen(c, 1, nullptr, nullptr, 100), 0);
        const std::vector<char> block(64 * 1024, 'd');
        ASSERT_EQ(FillUntilStalled(c, block, 20), 4206);

        // Still stalled: the next write takes nothing and says so.
        const std::string next = "next";
        int32_t length = 4;
        EXPECT_EQ(zriolibWrite(c, 1, next.data(), &length, 20), 4206);
        EXPECT_EQ(length, 0);

        // Once the printer reads, the pending write completes and the new one reports its own
        // count.
        std::thread reader([&] { Drain(p.master); });
        length = 4;
        EXPECT_EQ(zriolibWrite(c, 1, next.data(), &length, 200), 0);
        EXPECT_EQ(length, 4);
        reader.join();
        EXPECT_EQ(zriolibClose(c, 1), 0);
        zriolibDestroy(c);
    }));
}

// Drops CAP_SYS_ADMIN from the effective set, so that an exclusive terminal refuses this process
// as it refuses an ordinary user.
bool DropSysAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_SYS_ADMIN / 32].effective &= ~(1u << (CAP_SYS_ADMIN % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(CdcLibrarySlow, TerminalHeldExclusivePastTheTimeOutGives4112) {
    EXPECT_TRUE(InCdcChild({}, [](CdcPrinter &) {
        const zv::base::UniqueFd holder(::open("/dev/ttyACM0", O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(holder.valid());
        ASSERT_EQ(::ioctl(holder.get(), TIOCEXCL), 0);
        ASSERT_TRUE(DropSysAdmin());
        void *c = zriolibCreate("A1234");
        const auto start = Clock::now();
        EXPECT_EQ(zriolibOpen(c, 1, nullptr, nullptr, 150), 4112);
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(1450));
        EXPECT_LT(waited, std::chrono::milliseconds(3000));
        zriolibDestroy(c);
    }));
}

// User and system time of this process in clock ticks, from /proc.
long CpuTicks() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name (which ends with the last ')'): state is field 3, utime 14.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

TEST(CdcLibrarySlow, WaitingReadUsesNoProcessorTime) {
    EXPECT_TRUE(InCdcChild({}, [](CdcPrinter &) {
        void *c = zriolibCreate("A1234");
        ASSERT_EQ(zriolibOpen(c, 1, nullptr, nullptr, 100), 0);
        const long before = CpuTicks();
        char buffer[8];
        int32_t length = 8;
        EXPECT_EQ(zriolibRead(c, 1, buffer, &length, 100), 4206);
        const long used = CpuTicks() - before;
        EXPECT_LE(used, ::sysconf(_SC_CLK_TCK) / 10) << "ticks used in a one-second wait";
        EXPECT_EQ(zriolibClose(c, 1), 0);
        zriolibDestroy(c);
    }));
}

}  // namespace
