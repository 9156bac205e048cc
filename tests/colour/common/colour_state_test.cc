// The shared colour-module folder and correct-grey switch; each scenario starts from a fresh
// process, since both are process-wide.
#include "colour/common/colour_state.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_scenario.h"

namespace zv::colour {
namespace {

using zv::test::InChildProcess;

// Runs each scenario in a child process and checks there what the setters return and what the
// getters then report. An accepted folder replaces the last one, while a refused one returns false
// and changes nothing. The concurrent case allows either complete value but no mixture, and the
// grey switch goes from 0 to 1 and stays there.
TEST(ColourState, FolderStartsAtTheInstalledDefaultAndFollowsEverySoundSet) {
    EXPECT_TRUE(InChildProcess([] {
        EXPECT_EQ(DllDir(), "/usr/local/share/zvqxcm");
        EXPECT_EQ(DllDir(), kInitialDllDir);
        EXPECT_TRUE(SetDllDir("/opt/colour/qlm"));
        EXPECT_EQ(DllDir(), "/opt/colour/qlm");
        // An empty folder is a valid value and is stored; only null counts as missing.
        EXPECT_TRUE(SetDllDir(""));
        EXPECT_EQ(DllDir(), "");
        // kDllDirSize includes the terminator, so the longest folder that fits has one character
        // less.
        const std::string longest(kDllDirSize - 1, 'd');
        EXPECT_TRUE(SetDllDir(longest.c_str()));
        EXPECT_EQ(DllDir(), longest);
    }));
}

TEST(ColourState, FolderThatDoesNotFitOrIsNullLeavesThePreviousOne) {
    EXPECT_TRUE(InChildProcess([] {
        // A folder other than the default is set first, so that keeping it can be told from
        // falling back to the default.
        ASSERT_TRUE(SetDllDir("/data/before"));
        const std::string tooLong = "/data/" + std::string(kDllDirSize, 'x');
        for (const char *folder : {static_cast<const char *>(nullptr), tooLong.c_str()}) {
            EXPECT_FALSE(SetDllDir(folder));
            EXPECT_EQ(DllDir(), "/data/before");
        }
        // Exactly one byte too many for the terminator: refused, never cut.
        const std::string oneOver(kDllDirSize, 'y');
        EXPECT_FALSE(SetDllDir(oneOver.c_str()));
        EXPECT_EQ(DllDir(), "/data/before");
    }));
}

TEST(ColourState, ReadersNeverSeeAHalfWrittenFolder) {
    EXPECT_TRUE(InChildProcess([] {
        // Different letters and lengths make a cut or mixed text unequal to both.
        const std::string a(600, 'a');
        const std::string b(300, 'b');
        std::thread writer([&] {
            for (int i = 0; i < 2000; ++i) SetDllDir((i % 2 ? a : b).c_str());
        });
        for (int i = 0; i < 2000; ++i) {
            const std::string seen = DllDir();
            // The initial folder is allowed because a read can come before the writer's first set.
            EXPECT_TRUE(seen == a || seen == b || seen == kInitialDllDir) << seen.size();
        }
        // The writer uses a and b by reference, so it has to end before they do.
        writer.join();
    }));
}

TEST(ColourState, CorrectGreySwitchStaysSetOnceSet) {
    EXPECT_TRUE(InChildProcess([] {
        EXPECT_EQ(CorrectGrayFlag(), 0);
        SetCorrectGrayFlag();
        EXPECT_EQ(CorrectGrayFlag(), 1);
        // A second call must leave the switch at 1, not toggle it.
        SetCorrectGrayFlag();
        EXPECT_EQ(CorrectGrayFlag(), 1);
    }));
}

}  // namespace
}  // namespace zv::colour
