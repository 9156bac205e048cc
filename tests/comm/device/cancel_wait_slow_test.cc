// The cancel wait on the real monotonic clock: a cancelled job is given up only once six seconds
// have passed, here with no job left in a private cupsd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "comm/device/ordo_connections.h"
#include "tests/support/cupsd_fixture.h"

namespace {

TEST(CancelWait, AJobNoLongerQueuedIsGivenUpAfterSixSeconds) {
    zv::test::CupsdFixture cups;
    setenv("CUPS_SERVER", cups.server().c_str(), 1);
    BidiCommonRec record{};
    record.jobId = 42;
    record.cancelStartClock = z_MonotonicMilliseconds();
    EXPECT_EQ(z_SetVLPDRetData(&record, 5, false), -3);
    sleep(3);
    EXPECT_EQ(z_SetVLPDRetData(&record, 5, false), -3);
    sleep(4);
    EXPECT_EQ(z_SetVLPDRetData(&record, 5, false), -1);
    unsetenv("CUPS_SERVER");
}

}  // namespace
