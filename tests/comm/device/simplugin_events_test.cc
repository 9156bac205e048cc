// Events and their registration through the simulated-printer plug-in loaded by the real front
// end under the web-service plug-in's name: an event queued in the printer's state is read on the
// control connection and decoded, and registration reaches the printer and is read back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

template <typename F>
F bind(void *library, const char *name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

TEST(SimAdminPluginEvents, EventsAreReadAndRegistrationReachesThePrinter) {
    zv::test::TempDriverFolder folder;
    folder.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
    folder.Place(SIM_ADMIN_PATH, "libcomm_wsvcr.so");
    zv::test::TempDir dir("zvsim-events");
    {
        std::ofstream state(dir.file("state"));
        // One job-list-changed event: kind 7, job 42, change 1.
        state << "event u32:0 u8:1 u16:24 u8:7 u16:7 u32:42 u8:1\n"
                 "attr 501 80 u16:2 u16:155 u8:1 u16:24 u8:1\n"
                 "attr 601 80 u16:1 u16:153 u8:1\n";
    }
    setenv("ZVSIM_ADMIN_STATE", dir.file("state").c_str(), 1);
    setenv("ZVSIM_ADMIN_RECORD", dir.file("record").c_str(), 1);

    CommContext *context =
        commCreateContext("q", "websrv_lumo://192.0.2.7/ws", folder.Path().c_str(), "none", 2, 0);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(commAdminInitialize(context, 0), 0);
    ASSERT_EQ(commAdminStart(context), 0);
    ordoGlueRec *control = context->bidiRec->common->connections[BIDI_CONNECTION_CONTROL];
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->bindParams->endPoint.type, ORDO_EP_IPV4_CONTROL);

    void *plugin =
        dlopen((folder.Path() + "/Bidi/libcomm_wsvcr.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto receive = bind<int32_t (*)(ordoGlueRec *)>(plugin, "glue_ordoRecieveEvent");
    auto jobListChanged =
        bind<int32_t (*)(const uint8_t *, uint32_t, uint16_t *, uint32_t *, uint8_t *)>(
            plugin, "glue_notifyGetJobListChanged");
    auto append =
        bind<int32_t (*)(ordoGlueRec *, uint32_t, uint32_t)>(plugin, "glue_ordoAppendNotifyInfo");
    auto remove = bind<int32_t (*)(ordoGlueRec *)>(plugin, "glue_ordoDeleteNotifyInfo");
    ASSERT_TRUE(receive && jobListChanged && append && remove);

    ASSERT_EQ(receive(control), 0);
    uint16_t kind = 0;
    uint32_t job = 0;
    uint8_t change = 0;
    ASSERT_EQ(jobListChanged(static_cast<const uint8_t *>(control->session->receiveBuffer->data), 1,
                             &kind, &job, &change),
              0);
    EXPECT_EQ(kind, 7);
    EXPECT_EQ(job, 42u);
    EXPECT_EQ(change, 1);

    EXPECT_EQ(append(control, 0x03, 9), 0);
    EXPECT_EQ(remove(control), 0);
    dlclose(plugin);

    EXPECT_EQ(commAdminEnd(context), 0);
    commAdminTerminate(context);
    commDeleteContext(context);

    const std::string log = readAll(dir.file("record") + "/packets.log");
    EXPECT_NE(log.find("-> event"), std::string::npos) << log;
    // Added to the job service (155 and 24) and the printer (153), then removed from the
    // printer and the job service with blocks that carry no ids.
    const std::string expected[] = {
        "f1=2 mode=0 string=\"\" object=501 attribute=2 value=0x0002009B0018",
        "f1=2 mode=0 string=\"\" object=601 attribute=2 value=0x00010099",
        "f1=4 mode=0 string=\"\" object=601 attribute=2 value=0x0000",
        "f1=4 mode=0 string=\"\" object=501 attribute=2 value=0x0000",
    };
    std::vector<std::string> sent;
    for (std::size_t at = log.find("<- SetListElement"); at != std::string::npos;
         at = log.find("<- SetListElement", at + 1)) {
        sent.push_back(log.substr(at, log.find('\n', at) - at));
    }
    ASSERT_EQ(sent.size(), 4u) << log;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE(sent[i].find(expected[i]), std::string::npos) << sent[i];
    unsetenv("ZVSIM_ADMIN_STATE");
    unsetenv("ZVSIM_ADMIN_RECORD");
}

}  // namespace
