// The information service library exports exactly its list: the information API and the shared
// Base64 entry points and the utility library's URI, queue and folder functions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/test_util.h"

namespace {

TEST(InformationServiceLibrary, ExportsItsListAndNothingElse) {
    const std::set<std::string> listed =
        zv::test::listedExports(ZV_SOURCE_DIR "/devinfo/libdevinfor.exports");
    EXPECT_EQ(zv::test::definedDynamicNames(ZV_BINARY_DIR "/lib/libdevinfor.so"), listed);
    for (const char *name : {"util_encodeBase64", "util_encodeBase64Binary", "util_decodeBase64",
                             "util_decodeBase64Binary"}) {
        EXPECT_TRUE(listed.contains(name)) << name;
    }
}

}  // namespace
