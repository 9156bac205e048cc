// The real front end loads the simulated-printer plug-in by a real plug-in's file name and opens
// the device's control connection through the device layer; the plug-in exports what the real
// plug-ins' export lists name.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/comm/device/sim_session.h"

namespace {

using zv::test::CountOf;

// One plug-in is loaded under two file names in turn. The session opens the control connection by
// itself, so the test looks at the open state first, ends the session, and then checks that the
// record was reset and what the printer logged.
TEST(SimAdminPlugin, TheFrontEndOpensAndClosesTheControlConnectionThroughIt) {
    // The type number follows from the file name the plug-in was loaded under, since the library
    // behind both names is the same.
    const struct {
        zv::test::SimPlugin plugin;
        int32_t type;
    } cases[] = {{zv::test::kSimUsb, 7}, {zv::test::kSimWebService, 9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plugin.file);
        zv::test::SimSession sim("attr 601 282 u8:3 u8:4 u8:1 u32:0x00020001 u32:0x00020001 u8:3\n",
                                 c.plugin);
        ASSERT_TRUE(sim.ready());
        EXPECT_EQ(sim.context()->adminType, c.type);
        BidiCommonRec *record = sim.record();
        // Comparing the whole word, not just one bit, also shows that no other connection was
        // opened along the way.
        EXPECT_EQ(record->openBits, uint32_t(BIDI_OPEN_CONTROL));
        const ordoGlueRec *control = sim.control;
        // The model is a length-prefixed string: byte 0 holds the length and the text starts at
        // byte 1.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(control->componentInfo.model) + 1,
                              control->componentInfo.model[0]),
                  "ZV Simulated Printer");
        EXPECT_EQ(control->componentInfo.state1, 3);
        EXPECT_EQ(control->componentInfo.code, 0x00020001u);

        EXPECT_EQ(sim.End(), 0);
        // The record is still readable after End; what End clears is its open bits and its
        // transport pointer.
        EXPECT_EQ(record->openBits, 0u);
        EXPECT_EQ(record->transport, nullptr);

        // The printer's record: the empty Echo, the operations text, the model and state reads,
        // and the control channel closed again.
        const std::string log = sim.recordFile("packets.log");
        EXPECT_EQ(CountOf(log, "<- Echo"), 2u) << log;
        EXPECT_NE(log.find("Support ORDO v2 Operations?"), std::string::npos) << log;
        EXPECT_EQ(CountOf(log, "<- Get2"), 2u) << log;
        // Comparing the two counts catches a channel left open without fixing how many channels
        // the front end uses.
        EXPECT_EQ(CountOf(log, "open channel="), CountOf(log, "close channel=")) << log;
        EXPECT_EQ(CountOf(log, "close channel=1"), 1u) << log;
    }
}

// The library is opened directly, with no session or printer, because only its symbol table
// matters here.
TEST(SimAdminPlugin, ExportsTheEntriesTheHookAndTheClient) {
    // RTLD_NOW resolves all undefined functions at once, so a missing dependency fails here and
    // not at a later call. RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded
    // afterwards.
    void *library = dlopen(SIM_ADMIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char *name :
         {"adminStart", "adminEnd", "getJobResultNoticeModesSupport", "analyzeXml", "zrioCreate",
          "zrioDestroy", "z_ordoOpen", "z_SetVLPDRetData", "glue_ordoOpen", "glue_ordoGet2",
          "glue_ordoSupportJobEvent", "ORDO_AcquireResource"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    // The 45 entry names of the administrative table, as nm -D --defined-only lists them.
    const std::set<std::string> defined = zv::test::definedDynamicNames(SIM_ADMIN_PATH);
    std::size_t entries = 0;
// ZV_ADMIN_ENTRIES expands this macro once per table entry, and only the entry's name is used. The
// set of defined names is consulted because dlsym would also find a name in a library the plug-in
// depends on. The sum then catches an entry added to or dropped from the table.
#define ZV_COUNT_ENTRY(entry, wrapper, params, args) \
    entries += defined.count(#entry);                \
    EXPECT_EQ(defined.count(#entry), 1u) << #entry;
    ZV_ADMIN_ENTRIES(ZV_COUNT_ENTRY)
#undef ZV_COUNT_ENTRY
    EXPECT_EQ(entries, 45u);
    // Nothing of the simulated printer's own code is exported.
    EXPECT_EQ(dlsym(library, "_ZN5zvsim10zrioCreateEPKc"), nullptr);
    dlclose(library);
}

// The client's extended queries and setters called by name in the plug-in the front end loaded,
// on its control record, as the printer decoded them.
TEST(SimAdminPlugin, ExtendedQueriesAndSettersByNameThroughThePlugin) {
    zv::test::SimSession sim("method 601 16388 - 1\nmethod 72001 16394 - 1\n");
    ASSERT_TRUE(sim.ready());
    ordoGlueRec *control = sim.control;
    // Lookup by name gives an untyped address. Each call below casts it to a signature declared
    // beside it, and neither that signature nor the local reply structs are checked by the
    // compiler against the plug-in, so they must change together with it.
    const auto by = [&](const char *name) { return sim.named<void *>(name); };

    struct DeviceReply {
        uint8_t first, second;
        uint32_t value;
    } device{};
    using DeviceOperation = int32_t (*)(ordoGlueRec *, uint16_t, uint32_t, DeviceReply *);
    // In the log 0x0102 appears as 02 01, low byte first, followed by the value 5 as four bytes,
    // high byte first: 0x0006020100000005.
    EXPECT_EQ(reinterpret_cast<DeviceOperation>(by("glue_exDeviceOperation"))(control, 0x0102, 5,
                                                                              &device),
              0);
    struct JobInfo {
        uint8_t kind, result;
        uint16_t count;
        void *entries;
    } info{};
    using GetJobInfo = int32_t (*)(ordoGlueRec *, const uint8_t *, const uint32_t *, JobInfo *);
    using FreeJobInfo = void (*)(JobInfo *);
    // The second header byte is the number of ids. The logged parameters start with 0E, which is
    // 14: two header bytes and three ids of four bytes.
    const uint8_t header[] = {4, 3};
    const uint32_t ids[] = {7, 8, 9};
    EXPECT_EQ(reinterpret_cast<GetJobInfo>(by("glue_exGetJobInfo"))(control, header, ids, &info),
              0);
    EXPECT_EQ(info.count, 3);
    // The entries behind the reply are released by the plug-in's own function, not by free as for
    // the data replies below.
    reinterpret_cast<FreeJobInfo>(by("glue_exFreeJobInfo"))(&info);
    using HeadCalibration =
        int32_t (*)(ordoGlueRec *, const uint32_t *, const uint32_t *, const uint32_t *,
                    const uint32_t *, const uint32_t *, const uint32_t *);
    // A null pointer leaves its value out. The two given are sent as a count of 2, then 08 with
    // 0102 and 0D with 0304; the newline in the log check proves nothing follows them.
    const uint32_t v8 = 0x0102, v13 = 0x0304;
    EXPECT_EQ(reinterpret_cast<HeadCalibration>(by("glue_ordoSetWQPHeadCalibrationInfo"))(
                  control, nullptr, nullptr, &v8, nullptr, nullptr, &v13),
              0);
    using PreInfo = int32_t (*)(ordoGlueRec *, uint32_t, const void *);
    EXPECT_EQ(reinterpret_cast<PreInfo>(by("glue_ordoSetPreInfo"))(control, 11, nullptr), 0);
    using SetDateTime = int32_t (*)(ordoGlueRec *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                    uint32_t, uint32_t, uint32_t);
    // The last argument is in thousandths of a second: 15000 is read back as 15 below.
    EXPECT_EQ(reinterpret_cast<SetDateTime>(by("glue_ordoSetDateTime"))(control, 2026, 12, 17, 4, 0,
                                                                        22, 30, 15000),
              0);
    using GetDateTime = int32_t (*)(ordoGlueRec *, int32_t *, int32_t *, int32_t *, char *,
                                    int32_t *, int32_t *, int32_t *, int32_t *);
    int32_t t[7] = {};
    EXPECT_EQ(reinterpret_cast<GetDateTime>(by("glue_ordoGetDateTime"))(
                  control, &t[0], &t[1], &t[2], nullptr, &t[3], &t[4], &t[5], &t[6]),
              0);
    // Only the first six values are compared; t[6] is passed to the query but not checked.
    EXPECT_EQ((std::vector<int32_t>(t, t + 6)), (std::vector<int32_t>{2026, 12, 17, 22, 30, 15}));
    struct SetDataReply {
        uint8_t first, second, count;
        uint32_t *values;
    } stored{};
    using SetData = int32_t (*)(ordoGlueRec *, const uint8_t *, uint16_t, SetDataReply *);
    // The bytes 0, 11 are the length of the rest, 11 bytes. Near the end come item number 5 in
    // four bytes, the data length 2, and the data AB CD, which the query below must return.
    const uint8_t items[] = {0, 11, 9, 0, 1, 0, 0, 0, 5, 0, 2, 0xAB, 0xCD};
    EXPECT_EQ(
        reinterpret_cast<SetData>(by("glue_exSetData"))(control, items, sizeof items, &stored), 0);
    std::free(stored.values);
    using GetData =
        int32_t (*)(ordoGlueRec *, const uint8_t *, const uint32_t *, uint8_t **, uint32_t *);
    const uint8_t dataHeader[] = {6, 1};
    const uint32_t item = 5;
    uint8_t *reply = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(reinterpret_cast<GetData>(by("glue_exGetData"))(control, dataHeader, &item, &reply,
                                                              &length),
              0);
    // The reply is a heap block owned by the caller, so it is copied here and freed after the
    // comparison.
    const std::vector<uint8_t> data(reply, reply + length);
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 1, 6, 0, 0, 1, 0, 0, 0, 5, 0, 2, 0xAB, 0xCD}));
    std::free(reply);

    EXPECT_EQ(sim.End(), 0);
    const std::string log = sim.recordFile("packets.log");
    EXPECT_NE(log.find("params=0x0006020100000005"), std::string::npos) << log;
    EXPECT_NE(log.find("params=0x0E040300000007000000080000000"), std::string::npos) << log;
    EXPECT_NE(log.find("params=0x020801020D0304\n"), std::string::npos) << log;
    // The state sets up an answer for method 16394, but none of the calls above may lead to it.
    EXPECT_EQ(CountOf(log, "method=16394"), 0u) << log;
}

}  // namespace
