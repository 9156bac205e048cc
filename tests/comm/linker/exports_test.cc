// The communication libraries export their APIs and nothing else: the front end its comm* API, the
// request table, one wrapper per administrative slot but the status slot, and the utility and
// classifier functions; the standard-output plug-in its three job entries.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "comm/common/comm_context.h"
#include "tests/support/test_util.h"

namespace {

TEST(CommunicationFrontEnd, ExportsTheApiAndAWrapperForEveryAdministrativeSlotButStatus) {
    const std::set<std::string> exported =
        zv::test::definedDynamicNames(ZV_BINARY_DIR "/lib/libCUPS_Linkerr.so");
    EXPECT_EQ(exported,
              zv::test::listedExports(ZV_SOURCE_DIR "/comm/linker/libCUPS_Linkerr.exports"));

    // The wrapper names come from the shared slot list, so a slot added there without its export
    // is caught here.
    std::set<std::string> wrappers;
#define ZV_WRAPPER_NAME(entry, wrapper, params, args) wrappers.insert(#wrapper);
    ZV_ADMIN_ENTRIES(ZV_WRAPPER_NAME)
#undef ZV_WRAPPER_NAME
    ASSERT_EQ(wrappers.size(), 45u);
    EXPECT_TRUE(wrappers.contains("pluginAnalizeXml"));
    for (const std::string &name : wrappers) {
        EXPECT_EQ(exported.contains(name), name != "pluginGetStatus") << name;
    }
    for (const char *name : {"commCreateContext",
                             "commDeleteContext",
                             "commJobInitialize",
                             "commJobStart",
                             "commJobWrite",
                             "commJobEnd",
                             "commJobTerminate",
                             "commAdminInitialize",
                             "commAdminStart",
                             "commAdminCtrl",
                             "commAdminGetStatus",
                             "commAdminEnd",
                             "commAdminTerminate",
                             "commAdminGetUtilHandle",
                             "commBidiNew",
                             "commBidiDestroy",
                             "commReqProcTbl",
                             "getSchemeType",
                             "checkServiceTypeIsKvousb",
                             "checkVenderBackend"}) {
        EXPECT_TRUE(exported.contains(name)) << name;
    }
}

TEST(StandardOutputPlugin, ExportsOnlyTheThreeJobEntries) {
    EXPECT_EQ(zv::test::definedDynamicNames(ZV_BINARY_DIR "/lib/libcomm_conoutr.so"),
              (std::set<std::string>{"jobStart", "jobWrite", "jobEnd"}));
}

}  // namespace
