// The tray, library, bin and finisher queries called by name in the simulated-printer plug-in
// that the real front end loaded, on the device record's control connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/ordo/ordo_media.h"
#include "tests/comm/device/sim_session.h"

namespace {

// One tray is spread over several replies. For tray 3 the name Cassette comes from attribute 2150,
// medium type 9 from 2152, the medium name Thick from CASSETTE3-NAME, and the brand Best from
// element 2425.
constexpr const char *kState =
    "attr 601 111 u16:6 u16:2150 u8:1 u16:2152 u8:1 u16:2153 u8:1 u16:2321 u8:1 u16:2425 u8:1"
    " u16:351 u8:1\n"
    "attr 601 2150 u8:2 u8:1 u16:106 str8:Tray1 u8:4 u8:1 u8:7 u8:1 u32:250"
    " u8:3 u16:106 str8:Cassette u8:6 u8:1 u8:101 u8:0 u32:500\n"
    "attr 601 2152 u8:0 u8:3 u8:0 u8:9 u8:4 u16:26 u32:2100 u32:2970 u8:0 u8:1 u8:1 u8:0\n"
    "pdl-env TRAY-NAME str8:Plain\npdl-env CASSETTE3-NAME str8:Thick\n"
    "element 601 2425 u8:3 u32:55 u16:3 u16:4 text:Best u16:1 u16:9 u16:0\n"
    "attr 601 325 u8:0\n"
    "attr 601 351 u16:1 u32:9 u16:4 u16:5 text:Brand u16:1 u16:10 u16:0\n"
    "attr 601 2153 u8:1 u8:1 u16:106 str8:Out u8:3 u8:0 hex:00000000000000000000000000000000 "
    "u32:250\n"
    "attr 601 2321 u8:2 u8:1 u8:1 u8:1 u16:106 str8:S u8:1 hex:0100000000"
    " u8:3 u8:1 u8:3 u16:106 str8:P u8:1 hex:0500000000\n";

TEST(SimAdminPluginMedia, QueriesByNameOnTheControlConnection) {
    zv::test::SimSession sim(kState);
    ASSERT_TRUE(sim.ready());
    ordoGlueRec *control = sim.control;

    const auto trayList = SIM_FN(sim, glue_ordoGetInputTrayList);
    const auto trayInfo = SIM_FN(sim, glue_ordoGetInputTrayInfo);
    ASSERT_NE(trayList, nullptr);
    ASSERT_NE(trayInfo, nullptr);
    // The caller owns the handle; trayList fills it and reports the number of trays in count, and
    // trayInfo then reads single trays out of it without asking for a new list.
    McdHandle list = Mcd_Mem_NewHandleClear(4);
    int32_t count = 0;
    ASSERT_EQ(trayList(control, list, &count), 0);
    ASSERT_EQ(count, 2);
    ordoInputTrayInfo tray{};
    // The caller states the size of its own struct before the call.
    tray.recordSize = sizeof tray;
    // The index counts from zero and is not the tray number: index 1 is the second tray, whose
    // number is 3. With two trays, index 2 is past the end and gives -50.
    ASSERT_EQ(trayInfo(control, list, 1, &tray), 0);
    EXPECT_EQ(tray.trayNumber, 3);
    EXPECT_EQ(tray.mediumType, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(tray.mediumName) + 1, tray.mediumName[0]),
              "Thick");
    EXPECT_EQ(tray.brandForm, 1);
    ASSERT_EQ(tray.brandNameLength, 4);
    EXPECT_EQ(std::memcmp(tray.brandName, "Best", 4), 0);
    // The failing call must leave tray as it was, because the brand name freed next is still the
    // one from index 1.
    EXPECT_EQ(trayInfo(control, list, 2, &tray), -50);
    std::free(tray.brandName);  // freed as the front end frees the list: brand names first
    Mcd_Mem_DisposeHandle(list);

    const auto libraryQuery = SIM_FN(sim, glue_ordoGetMediumLibrary);
    ASSERT_NE(libraryQuery, nullptr);
    ordoMediumLibrary *entries = nullptr;
    uint32_t entryCount = 0;
    ASSERT_EQ(libraryQuery(control, &entries, 6, &entryCount), 0);
    ASSERT_EQ(entryCount, 1u);
    EXPECT_EQ(entries[0].brandForm, 1);
    EXPECT_EQ(entries[0].brandNameLength, 5);
    // Each entry holds two heap blocks of its own, so they are freed before the array that points
    // to them.
    std::free(entries[0].brandName);
    std::free(entries[0].engineParams);
    std::free(entries);

    const auto binList = SIM_FN(sim, glue_ordoGetOutputBinList);
    ASSERT_NE(binList, nullptr);
    McdHandle bins = Mcd_Mem_NewHandleClear(4);
    ASSERT_EQ(binList(control, bins, &count), 0);
    EXPECT_EQ(count, 1);
    Mcd_Mem_DisposeHandle(bins);

    const auto finishing = SIM_FN(sim, glue_ordoGetFinishingList2);
    ASSERT_NE(finishing, nullptr);
    uint32_t kinds = 0, staple = 0, punch = 0;
    // The four outputs not wanted are passed as null; the query still succeeds and fills the other
    // three.
    ASSERT_EQ(finishing(control, 3, &kinds, &staple, &punch, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(kinds, 0x04u);
    EXPECT_EQ(staple, 0u);
    EXPECT_EQ(punch, 0x04u);

    EXPECT_EQ(sim.End(), 0);
    const std::string log = sim.recordFile("packets.log");
    // The two medium names are separate requests: tray 1 is asked for under the plain name, tray 3
    // under one that carries its number.
    EXPECT_NE(log.find("pdl-env TRAY-NAME"), std::string::npos) << log;
    EXPECT_NE(log.find("pdl-env CASSETTE3-NAME"), std::string::npos) << log;
}

}  // namespace
