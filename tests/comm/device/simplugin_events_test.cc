// Events and their registration through the simulated-printer plug-in loaded by the real front
// end under the web-service plug-in's name: an event queued in the printer's state is read on the
// control connection and decoded, and registration reaches the printer and is read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/comm/device/sim_session.h"

namespace {

TEST(SimAdminPluginEvents, EventsAreReadAndRegistrationReachesThePrinter) {
    // One job-list-changed event: kind 7, job 42, change 1.
    zv::test::SimSession sim(
        "event u32:0 u8:1 u16:24 u8:7 u16:7 u32:42 u8:1\n"
        "attr 501 80 u16:2 u16:155 u8:1 u16:24 u8:1\n"
        "attr 601 80 u16:1 u16:153 u8:1\n",
        zv::test::kSimWebService);
    ASSERT_TRUE(sim.ready());
    ordoGlueRec *control = sim.control;
    EXPECT_EQ(control->bindParams->endPoint.type, ORDO_EP_IPV4_CONTROL);

    auto receive = sim.named<int32_t (*)(ordoGlueRec *)>("glue_ordoRecieveEvent");
    auto jobListChanged =
        sim.named<int32_t (*)(const uint8_t *, uint32_t, uint16_t *, uint32_t *, uint8_t *)>(
            "glue_notifyGetJobListChanged");
    auto append =
        sim.named<int32_t (*)(ordoGlueRec *, uint32_t, uint32_t)>("glue_ordoAppendNotifyInfo");
    auto remove = sim.named<int32_t (*)(ordoGlueRec *)>("glue_ordoDeleteNotifyInfo");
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
    EXPECT_EQ(sim.End(), 0);

    const std::string log = sim.recordFile("packets.log");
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
}

}  // namespace
