// The child-process runner must report what happened in the child: a scenario that fails, stops,
// throws, crashes, exits or hangs is a failure in the parent, with the child's own words.
#include "tests/support/child_scenario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zv::test::InChildProcess;

// Only the child sets this to 7; fork gave it its own copy of memory, so the parent still reads 0.
int gProcessWide = 0;

TEST(InChildProcess, AScenarioWhoseChecksHoldPasses) {
    EXPECT_TRUE(InChildProcess([] {
        gProcessWide = 7;
        EXPECT_EQ(gProcessWide, 7);
    }));
    EXPECT_EQ(gProcessWide, 0) << "the child's state stays in the child";
}

// Sends each scenario through the runner and searches the failure message for its expected texts.
// The first four cases reach the end of the child's run and come back as a report; the abort and
// the _exit write none, so their messages are built from the wait status instead.
TEST(InChildProcess, EveryWayOfGoingWrongIsAFailureWithItsReason) {
    struct Case {
        const char *what;
        std::function<void()> scenario;
        std::vector<std::string> says;
        std::string neverSays;
    };
    const std::vector<Case> cases = {
        {"a failed check",
         [] { EXPECT_EQ(2, 3) << "marker-one"; },
         {"failed in the child", "marker-one", "child_scenario_test.cc:"},
         ""},
        {"every failed check",
         [] {
             ADD_FAILURE() << "marker-one";
             ADD_FAILURE() << "marker-two";
         },
         {"marker-one", "marker-two"},
         ""},
        {"a fatal check stops the scenario",
         [] {
             // A fatal check returns from the lambda it stands in, so the second marker is never
             // recorded.
             ASSERT_TRUE(false) << "marker-one";
             ADD_FAILURE() << "marker-two";
         },
         {"marker-one"},
         "marker-two"},
        {"an exception", [] { throw std::runtime_error("marker-one"); }, {"threw: marker-one"}, ""},
        {"a crash", [] { std::abort(); }, {"killed by signal 6"}, ""},
        {"an early exit", [] { ::_exit(3); }, {"exited with 3 before reporting"}, ""},
    };
    for (const Case &c : cases) {
        const ::testing::AssertionResult result = InChildProcess(c.scenario);
        EXPECT_FALSE(result) << c.what;
        const std::string message = result.message();
        for (const std::string &text : c.says) {
            EXPECT_NE(message.find(text), std::string::npos) << c.what << ": " << message;
        }
        // Searching for an empty text gives position 0, not npos, so a case that excludes nothing
        // has to skip this check.
        if (!c.neverSays.empty()) {
            EXPECT_EQ(message.find(c.neverSays), std::string::npos) << c.what << ": " << message;
        }
    }
}

// The child sleeps in pause and writes nothing, so the parent's poll runs out after 200 ms and the
// child is killed; the message must name that limit.
TEST(InChildProcess, AHangingScenarioIsStoppedAtTheTimeout) {
    const auto result = InChildProcess([] { ::pause(); }, std::chrono::milliseconds(200));
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("did not end within 200 ms"), std::string::npos)
        << result.message();
}

}  // namespace
