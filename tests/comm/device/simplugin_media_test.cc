// The tray, library, bin and finisher queries called by name in the simulated-printer plug-in
// that the real front end loaded, on the device record's control connection.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "comm/linker/comm_api.h"
#include "comm/ordo/ordo_media.h"
#include "comm/ordo/ordo_session.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/support/test_util.h"

namespace {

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

std::string readAll(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename F>
F named(void *library, const char *name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

TEST(SimAdminPluginMedia, QueriesByNameOnTheControlConnection) {
    zv::test::TempDriverFolder folder;
    folder.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
    folder.Place(SIM_ADMIN_PATH, "libcomm_usbmuxr.so");
    zv::test::TempDir dir("zvsim-media");
    std::ofstream(dir.file("state")) << kState;
    setenv("ZVSIM_ADMIN_STATE", dir.file("state").c_str(), 1);
    setenv("ZVSIM_ADMIN_RECORD", dir.file("record").c_str(), 1);
    CommContext *context = commCreateContext("q", "multi_usb_lumo://SIM/Model?serial=1",
                                             folder.Path().c_str(), "none", 2, 0);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(commAdminInitialize(context, 0), 0);
    ASSERT_EQ(commAdminStart(context), 0);
    ordoGlueRec *control = context->bidiRec->common->connections[BIDI_CONNECTION_CONTROL];
    ASSERT_NE(control, nullptr);
    void *library =
        dlopen((folder.Path() + "/Bidi/libcomm_usbmuxr.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << dlerror();

    const auto trayList =
        named<decltype(&glue_ordoGetInputTrayList)>(library, "glue_ordoGetInputTrayList");
    const auto trayInfo =
        named<decltype(&glue_ordoGetInputTrayInfo)>(library, "glue_ordoGetInputTrayInfo");
    ASSERT_NE(trayList, nullptr);
    ASSERT_NE(trayInfo, nullptr);
    McdHandle list = Mcd_Mem_NewHandleClear(4);
    int32_t count = 0;
    ASSERT_EQ(trayList(control, list, &count), 0);
    ASSERT_EQ(count, 2);
    ordoInputTrayInfo tray{};
    tray.recordSize = sizeof tray;
    ASSERT_EQ(trayInfo(control, list, 1, &tray), 0);
    EXPECT_EQ(tray.trayNumber, 3);
    EXPECT_EQ(tray.mediumType, 9);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(tray.mediumName) + 1, tray.mediumName[0]),
              "Thick");
    EXPECT_EQ(tray.brandForm, 1);
    ASSERT_EQ(tray.brandNameLength, 4);
    EXPECT_EQ(std::memcmp(tray.brandName, "Best", 4), 0);
    EXPECT_EQ(trayInfo(control, list, 2, &tray), -50);
    std::free(tray.brandName);  // freed as the front end frees the list: brand names first
    Mcd_Mem_DisposeHandle(list);

    const auto libraryQuery =
        named<decltype(&glue_ordoGetMediumLibrary)>(library, "glue_ordoGetMediumLibrary");
    ASSERT_NE(libraryQuery, nullptr);
    ordoMediumLibrary *entries = nullptr;
    uint32_t entryCount = 0;
    ASSERT_EQ(libraryQuery(control, &entries, 6, &entryCount), 0);
    ASSERT_EQ(entryCount, 1u);
    EXPECT_EQ(entries[0].brandForm, 1);
    EXPECT_EQ(entries[0].brandNameLength, 5);
    std::free(entries[0].brandName);
    std::free(entries[0].engineParams);
    std::free(entries);

    const auto binList =
        named<decltype(&glue_ordoGetOutputBinList)>(library, "glue_ordoGetOutputBinList");
    ASSERT_NE(binList, nullptr);
    McdHandle bins = Mcd_Mem_NewHandleClear(4);
    ASSERT_EQ(binList(control, bins, &count), 0);
    EXPECT_EQ(count, 1);
    Mcd_Mem_DisposeHandle(bins);

    const auto finishing =
        named<decltype(&glue_ordoGetFinishingList2)>(library, "glue_ordoGetFinishingList2");
    ASSERT_NE(finishing, nullptr);
    uint32_t kinds = 0, staple = 0, punch = 0;
    ASSERT_EQ(finishing(control, 3, &kinds, &staple, &punch, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(kinds, 0x04u);
    EXPECT_EQ(staple, 0u);
    EXPECT_EQ(punch, 0x04u);

    dlclose(library);
    EXPECT_EQ(commAdminEnd(context), 0);
    commAdminTerminate(context);
    commDeleteContext(context);
    const std::string log = readAll(dir.file("record") + "/packets.log");
    EXPECT_NE(log.find("pdl-env TRAY-NAME"), std::string::npos) << log;
    EXPECT_NE(log.find("pdl-env CASSETTE3-NAME"), std::string::npos) << log;
    unsetenv("ZVSIM_ADMIN_STATE");
    unsetenv("ZVSIM_ADMIN_RECORD");
}

}  // namespace
