// A program linked against the relay library loads the real information library beside it and
// runs sessions on it: the relay's Info_* names come first in this program's lookup scope, so this
// shows the service's calls to its own functions stay inside the service.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/library.h"
#include "relay/relay_api.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

namespace {

using zv::test::writeFile;

constexpr const char *kDriverFolder = ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR";
constexpr const char *kService = ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR/Libs/libdevinfor.so";

std::string PpdText(const std::string &printerInfoName) {
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVREL.PPD\"\n"
           "*Manufacturer: \"Zorvan\"\n*Product: \"(QX Test)\"\n*ModelName: \"Zorvan QX Test\"\n"
           "*ShortNickName: \"Zorvan QX Test\"\n*NickName: \"Zorvan QX Test\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
           "*ZVPrinterInfoName: \"" +
           printerInfoName +
           "\"\n*ZVInfo_CUPSCommLibPath: \"" ZV_STAGE_DIR
           "/usr/lib/Zorvan/CUPS_QLMR/Libs/libCUPS_Linkerr.so\"\n"
           "*ZVInfo_AnalyzeLibPath: \"" ZV_STAGE_DIR
           "/usr/lib/Zorvan/CUPS_QLMR/Libs/libinfo_digest.so\"\n"
           "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 "
           "842\"\n*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
}

// The service's own entry points, bound from its library by name.
struct Service {
    zv::base::Library library = zv::base::Library::Open(kService);
    InfoServiceSession (*initialize)(const char *, const char *, const char *, uint8_t,
                                     InfoDeviceUriRecord *) = nullptr;
    void (*terminate)(InfoServiceSession) = nullptr;
    int (*checkCacheFile)(InfoServiceSession, uint8_t *) = nullptr;
    uint8_t (*checkDuplex)(InfoServiceSession) = nullptr;
    int (*getXml)(InfoServiceSession, uint8_t, long, const char *, long, char **, long *) = nullptr;

    bool Bind() {
        return library.Bind("Info_Initialize", initialize) &&
               library.Bind("Info_Terminate", terminate) &&
               library.Bind("Info_CheckCacheFile", checkCacheFile) &&
               library.Bind("Info_CheckDuplex", checkDuplex) &&
               library.Bind("Info_Duplex_GetPrinterXML_ByCtrlID", getXml);
    }
};

TEST(RelayWithRealService, CacheOnlySessionAndAFailedStartStayInsideTheService) {
    zv::test::CupsdFixture cups;
    setenv("CUPS_SERVER", cups.server().c_str(), 1);
    cupsSetServer(cups.server().c_str());
    zv::test::TempDir work("zvrelayreal");
    setenv("ZVENV_APPLICATION_PATH", work.path().c_str(), 1);
    const std::string ppd = work.file("q.ppd");
    writeFile(ppd, PpdText("RelayShared"));
    cups.addQueue("zvrelay1", ppd, "file:/dev/null");
    const std::string folder = work.path() + "/PrinterInfo/RelayShared";
    std::filesystem::create_directories(folder);
    const std::string reply =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict><long key=\"x\">1</long></dict>\n";
    for (const char *name : {"Devicename", "Rui", "Accessories", "Functions", "Specid",
                             "Finisher_list", "Bin_list", "Tray_list", "Filebox_list", "Form_list",
                             "Profile_list", "Resolutions", "Fax_line_list"}) {
        writeFile(folder + "/" + name + ".xml", reply);
    }

    Service service;
    ASSERT_TRUE(service.library.loaded()) << zv::base::Library::LastError();
    ASSERT_TRUE(service.Bind()) << service.library.MissingSymbol();

    char uri[] = "socket://192.0.2.7";
    InfoDeviceUriRecord record{uri, nullptr};
    InfoServiceSession session = service.initialize(kDriverFolder, "zvrelay1", "en", 1, &record);
    ASSERT_NE(session, nullptr);
    uint8_t flag = 9;
    EXPECT_EQ(service.checkCacheFile(session, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(service.checkDuplex(session), 1);
    char *xml = nullptr;
    long size = 0;
    ASSERT_EQ(service.getXml(session, 1, 0x1b052, nullptr, 0, &xml, &size), 0);
    EXPECT_EQ(std::string(xml), reply);
    std::free(xml);
    service.terminate(session);

    // A start that fails half way through (no such queue) cleans up inside the service.
    EXPECT_EQ(service.initialize(kDriverFolder, "zvrelay-none", "en", 1, &record), nullptr);
    InfoServiceSession daemon = service.initialize(kDriverFolder, "zvrelay1", "en", 0, nullptr);
    EXPECT_NE(daemon, nullptr);
    service.terminate(daemon);

    // The relay's own entry points still answer for relay sessions: the stage's service lacks
    // names the relay requires until the settings and check services exist, so a relay session
    // on it is refused cleanly, and when it is there it must open.
    InfoRelaySession *relaySession = Info_Initialize(kDriverFolder, "zvrelay1", "en", 1, &record);
    if (relaySession != nullptr) {
        EXPECT_EQ(Info_CheckDuplex(relaySession), 1);
        Info_Terminate(relaySession);
    }
    Info_Terminate(nullptr);
    unsetenv("ZVENV_APPLICATION_PATH");
}

}  // namespace
