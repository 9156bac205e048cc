// Runs one test scenario in a child process, for code with process-wide state (the USB port, the
// web-service channel, signal dispositions, loaded libraries): each scenario starts from a fresh
// copy of the test process and leaves nothing behind in it.
//
//   EXPECT_TRUE(zv::test::InChildProcess([] { EXPECT_EQ(Probe(), 0); }));
//
// The failures the scenario records in the child (EXPECT_*, ASSERT_*, ADD_FAILURE) come back as
// the text of a failed assertion; a child that crashes, exits early or outlives the timeout fails
// too.
#ifndef ZV_TESTS_SUPPORT_CHILD_SCENARIO_H
#define ZV_TESTS_SUPPORT_CHILD_SCENARIO_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace zv::test {

::testing::AssertionResult InChildProcess(
    const std::function<void()> &scenario,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));

}  // namespace zv::test

#endif
