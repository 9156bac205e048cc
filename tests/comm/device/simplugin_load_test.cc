// The real front end loads the simulated-printer plug-in by a real plug-in's file name and opens
// the device's control connection through the device layer; the plug-in exports what the real
// plug-ins' export lists name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "comm/linker/comm_api.h"
#include "comm/ordo/ordo_session.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/support/test_util.h"

namespace {

std::string readAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t countOf(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

struct Case {
    const char *file;
    const char *uri;
    int32_t type;
};

TEST(SimAdminPlugin, TheFrontEndOpensAndClosesTheControlConnectionThroughIt) {
    const Case cases[] = {
        {"libcomm_usbmuxr.so", "multi_usb_lumo://SIM/Model?serial=1", 7},
        {"libcomm_wsvcr.so", "websrv_lumo://192.0.2.7/ws", 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        zv::test::TempDriverFolder folder;
        folder.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        folder.Place(SIM_ADMIN_PATH, c.file);
        zv::test::TempDir dir("zvsim-admin");
        {
            std::ofstream state(dir.file("state"));
            state << "attr 601 282 u8:3 u8:4 u8:1 u32:0x00020001 u32:0x00020001 u8:3\n";
        }
        setenv("ZVSIM_ADMIN_STATE", dir.file("state").c_str(), 1);
        setenv("ZVSIM_ADMIN_RECORD", dir.file("record").c_str(), 1);

        CommContext *context = commCreateContext("q", c.uri, folder.Path().c_str(), "none", 2, 0);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(commAdminInitialize(context, 0), 0);
        EXPECT_EQ(context->adminType, c.type);
        ASSERT_EQ(commAdminStart(context), 0);
        BidiCommonRec *record = context->bidiRec->common;
        EXPECT_EQ(record->openBits, uint32_t(BIDI_OPEN_CONTROL));
        const ordoGlueRec *control = record->connections[BIDI_CONNECTION_CONTROL];
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(control->componentInfo.model) + 1,
                              control->componentInfo.model[0]),
                  "ZV Simulated Printer");
        EXPECT_EQ(control->componentInfo.state1, 3);
        EXPECT_EQ(control->componentInfo.code, 0x00020001u);

        EXPECT_EQ(commAdminEnd(context), 0);
        EXPECT_EQ(record->openBits, 0u);
        EXPECT_EQ(record->transport, nullptr);
        commAdminTerminate(context);
        commDeleteContext(context);

        // The printer's record: the empty Echo, the operations text, the model and state reads,
        // and the control channel closed again.
        const std::string log = readAll(dir.file("record") + "/packets.log");
        EXPECT_EQ(countOf(log, "<- Echo"), 2u) << log;
        EXPECT_NE(log.find("Support ORDO v2 Operations?"), std::string::npos) << log;
        EXPECT_EQ(countOf(log, "<- Get2"), 2u) << log;
        EXPECT_EQ(countOf(log, "open channel="), countOf(log, "close channel=")) << log;
        EXPECT_EQ(countOf(log, "close channel=1"), 1u) << log;
        unsetenv("ZVSIM_ADMIN_STATE");
        unsetenv("ZVSIM_ADMIN_RECORD");
    }
}

TEST(SimAdminPlugin, ExportsTheEntriesTheHookAndTheClient) {
    void *library = dlopen(SIM_ADMIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name :
         {"adminStart", "adminEnd", "getJobResultNoticeModesSupport", "analyzeXml", "zrioCreate",
          "zrioDestroy", "z_ordoOpen", "z_SetVLPDRetData", "glue_ordoOpen", "glue_ordoGet2",
          "glue_ordoSupportJobEvent", "ORDO_AcquireResource"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    // Nothing of the simulated printer's own code is exported.
    EXPECT_EQ(dlsym(library, "_ZN5zvsim10zrioCreateEPKc"), nullptr);
    dlclose(library);
}

}  // namespace
