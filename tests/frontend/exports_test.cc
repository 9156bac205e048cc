// The front end library exports exactly its API: the ten zroef* entry points and the toolbox.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/test_util.h"

namespace {

TEST(FrontEndLibrary, ExportsTheEntryPointsAndTheToolboxAndNothingElse) {
    const std::set<std::string> expected =
        zv::test::listedExports(ZV_SOURCE_DIR "/frontend/liblumofilterr.exports");
    ASSERT_EQ(expected.size(), 22u);
    EXPECT_EQ(zv::test::definedDynamicNames(ZV_BINARY_DIR "/lib/liblumofilterr.so"), expected);
}

}  // namespace
