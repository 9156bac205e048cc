// Runs inside the sandbox: a direct information-service session on the real front end, whose
// USB multi-channel plug-in at its production path is the simulated printer's plug-in. The
// registration gaps and the device clock go the whole way from the service to the printer.
#include <filesystem>
#include <string>

#include "tests/devinfo/info_fixture.h"

namespace {

using namespace zvinfo;

constexpr char kProductionFolder[] = "/usr/lib/Zorvan/CUPS_QLMR";

class SimRequestsEndToEnd : public InfoFixture {
protected:
    void SetUp() override {
        if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
        InfoFixture::SetUp();
        const std::filesystem::path plugin =
            std::filesystem::path(kProductionFolder) / "Bidi" / "libcomm_usbmuxr.so";
        std::filesystem::remove(plugin);
        std::filesystem::copy_file(SIM_ADMIN_PATH, plugin);
        setenv("ZVSIM_ADMIN_STATE", (work.path() + "/state").c_str(), 1);
        setenv("ZVSIM_ADMIN_RECORD", (work.path() + "/record").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZVSIM_ADMIN_STATE");
        unsetenv("ZVSIM_ADMIN_RECORD");
        InfoFixture::TearDown();
    }
    std::string Log() const { return readFile(work.path() + "/record/packets.log"); }
};

TEST_F(SimRequestsEndToEnd, GapsAndClockReachTheSimulatedPrinter) {
    writeFile(work.path() + "/state",
              "clock 2020-03-04 14:30:30\n"
              "attr 601 2405 u32:7 u16:1 u16:0xFFFF u16:3 u16:4 u16:5 u16:6 u16:7 u16:8 u16:9 "
              "u16:10 u16:11 u16:12\n");
    const std::string queue = AddQueue(
        {{"ZVInfo_CUPSCommLibPath", std::string(kProductionFolder) + "/Libs/libCUPS_Linkerr.so"},
         {"ZVInfo_AnalyzeLibPath", std::string(kProductionFolder) + "/Libs/libinfo_digest.so"}},
        false);
    char uri[] = "multi_usb_lumo://SIM/Model?serial=1";
    InfoDeviceUriRecord record{uri, nullptr};
    Session session(Info_Initialize(kProductionFolder, queue.c_str(), "en", 0, &record));
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(Info_CheckDuplex(session.get()), 1) << Log();

    DigregGapData gaps{};
    ASSERT_EQ(Info_Duplex_GetDigregData(session.get(), &gaps), 0) << Log();
    // The printer's order is black, cyan, magenta, yellow; the record's black, yellow, magenta,
    // cyan.
    EXPECT_EQ(gaps.black_gap_left, 1);
    EXPECT_EQ(gaps.black_gap_center, -1);
    EXPECT_EQ(gaps.black_gap_right, 3);
    EXPECT_EQ(gaps.cyan_gap_left, 4);
    EXPECT_EQ(gaps.cyan_gap_center, 5);
    EXPECT_EQ(gaps.cyan_gap_right, 6);
    EXPECT_EQ(gaps.magenta_gap_left, 7);
    EXPECT_EQ(gaps.magenta_gap_center, 8);
    EXPECT_EQ(gaps.magenta_gap_right, 9);
    EXPECT_EQ(gaps.yellow_gap_left, 10);
    EXPECT_EQ(gaps.yellow_gap_center, 11);
    EXPECT_EQ(gaps.yellow_gap_right, 12);

    const time_t before = time(nullptr);
    char *reply = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(
        Info_SendXmlData(session.get(), nullptr, 0, &reply, &size, INFO_REQUEST_SET_DEVICE_TIME),
        0);
    EXPECT_EQ(reply, nullptr) << "setting the clock answers nothing";
    std::free(reply);
    EXPECT_NE(Log().find("<- SetDateTime"), std::string::npos) << Log();

    // Reading the clock back gives the host's year, not the one the printer started with.
    const std::string request =
        "<?xml version=\"1.0\"?><dict><long key=\"Command\">1</long></dict>";
    ASSERT_EQ(Info_SendXmlData(session.get(), request.c_str(), long(request.size()), &reply, &size,
                               0x1be00),
              0);
    ASSERT_NE(reply, nullptr);
    struct tm now {};
    localtime_r(&before, &now);
    const std::string text(reply, size);
    std::free(reply);
    EXPECT_NE(text.find("<long key=\"Year\">" + std::to_string(now.tm_year + 1900) + "</long>"),
              std::string::npos)
        << text;
}

}  // namespace
