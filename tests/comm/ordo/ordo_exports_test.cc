// A plug-in that links the protocol client whole and includes its export-list fragment exports
// exactly the fragment's names, each defined with C linkage.
#include <gtest/gtest.h>

#include "tests/support/test_util.h"

TEST(OrdoExports, PluginListIncludingTheFragmentExportsEachNameOfIt) {
    const auto listed = zv::test::listedExports(std::string(ZV_SOURCE_DIR) +
                                                "/tests/comm/ordo/libordo_exports_probe.exports");
    EXPECT_EQ(listed, zv::test::listedExports(std::string(ZV_SOURCE_DIR) +
                                              "/comm/ordo/ordo_client.exports"));
    EXPECT_TRUE(listed.contains("ordoExchange"));
    EXPECT_TRUE(listed.contains("uktsend_select_usb_notifyCommRelay"));
    EXPECT_EQ(zv::test::definedDynamicNames(ORDO_EXPORTS_PROBE), listed);
}
