// The trays of the simulated printer on their whole road to option values: the sim plug-in is bound
// over the production path of the USB multi-channel plug-in, a direct session of the installed
// information service asks the printer for its tray list, the reply lands in the tray cache, and
// the installed analyzer turns the cache into the source option and the per-tray media types of a
// queue of the private cupsd. A refresh that fails on the way leaves the cache and the values as
// they were. Runs inside tests/support/zv-sandbox: everything written below the production folder
// goes with the namespace.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/library.h"
#include "comm/common/bidi_handle.h"
#include "comm/common/vlpd_path.h"
#include "devinfo/info_records.h"
#include "devinfo/ppd_optlist.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using zv::test::readFile;
using zv::test::writeFile;

const std::string kLibs = std::string(ZV_DRIVER_FOLDER) + "/Libs";
const std::string kPlugin = std::string(ZV_DRIVER_FOLDER) + "/Bidi/libcomm_usbmuxr.so";
constexpr const char *kQueue = "zvtrays";

// The printer's trays: a manual tray (alias 7, medium type 1) and a cassette (alias 101) holding
// `cassetteMedium`.
std::string SimState(int cassetteMedium) {
    return "attr 601 111 u16:3 u16:2150 u8:1 u16:2152 u8:1 u16:2425 u8:1\n"
           "attr 601 2150 u8:2 u8:1 u16:106 str8:Tray1 u8:4 u8:1 u8:7 u8:1 u32:250"
           " u8:3 u16:106 str8:Cassette u8:6 u8:1 u8:101 u8:0 u32:500\n"
           "attr 601 2152 u8:0 u8:3 u8:0 u8:" +
           std::to_string(cassetteMedium) +
           " u8:4 u16:26 u32:2100 u32:2970 u8:0 u8:1 u8:1 u8:0\n"
           "pdl-env TRAY-NAME str8:Plain\npdl-env CASSETTE3-NAME str8:Thick\n"
           "element 601 2425 u8:3 u32:55 u16:3 u16:4 text:Best u16:1 u16:9 u16:0\n";
}

// A queue whose source options and media slots name the aliases and medium types above.
std::string Ppd() {
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVTRAY.PPD\"\n"
           "*Manufacturer: \"Zorvan\"\n*Product: \"(QX Test)\"\n*ModelName: \"Zorvan QX Test\"\n"
           "*ShortNickName: \"Zorvan QX Test\"\n*NickName: \"Zorvan QX Test\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
           "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
           "*ZVPrinterInfoName: \"TrayRoad\"\n"
           "*ZVInfo_CUPSCommLibPath: \"" +
           kLibs + "/libCUPS_Linkerr.so\"\n*ZVInfo_AnalyzeLibPath: \"" + kLibs +
           "/libinfo_digest.so\"\n"
           "*ZVAnlz_InputTray: \"Manual:7,Cas1:101,Cas2:102\"\n"
           "*ZVAnlz_SlotMediaInfo: \"Manual:ZVManualMediaType,Cas1:ZVCas1MediaType,"
           "Cas2:ZVCas2MediaType\"\n"
           "*ZV_Prot_MediaType: \"PlainPaper:0,PlainPaper2:1,Thick1:3,Thick2:9\"\n"
           "*ZVAnlz_SrcOption: \"OptCas1:101,OptCas2:102\"\n"
           "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 "
           "842\"\n*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
}

// The installed information service, bound by name.
struct Service {
    zv::base::Library library = zv::base::Library::Open((kLibs + "/libdevinfor.so").c_str());
    void *(*initialize)(const char *, const char *, const char *, uint8_t,
                        InfoDeviceUriRecord *) = nullptr;
    void (*terminate)(void *) = nullptr;
    int (*getXml)(void *, uint8_t, long, const char *, long, char **, long *) = nullptr;

    bool Bind() {
        return library.Bind("Info_Initialize", initialize) &&
               library.Bind("Info_Terminate", terminate) &&
               library.Bind("Info_Duplex_GetPrinterXML_ByCtrlID", getXml);
    }
};

// The installed analyzer, bound by name.
struct Analyzer {
    zv::base::Library library = zv::base::Library::Open((kLibs + "/libinfo_digest.so").c_str());
    void *(*create)(BidiHandle, const char *, const char *) = nullptr;
    void (*destroy)(void *) = nullptr;
    int64_t (*fromPrinter)(void *, OptionListItem *, uint8_t) = nullptr;

    bool Bind() {
        return library.Bind("Analyze_Create", create) && library.Bind("Analyze_Destroy", destroy) &&
               library.Bind("Analyze_Info_FromPrinter", fromPrinter);
    }
};

// The option values the analyzer wrote into a list that starts with one unrelated entry.
std::map<std::string, std::string> Analyze(Analyzer &analyzer, void *handle, uint8_t refresh,
                                           int64_t &result) {
    auto *list = static_cast<OptionListItem *>(std::calloc(1, sizeof(OptionListItem)));
    list->key = strdup("PageSize");
    list->value = strdup("A4");
    result = analyzer.fromPrinter(handle, list, refresh);
    std::map<std::string, std::string> values;
    while (list != nullptr) {
        OptionListItem *next = list->next;
        if (list->key != nullptr) values[list->key] = list->value != nullptr ? list->value : "";
        std::free(list->key);
        std::free(list->value);
        std::free(list);
        list = next;
    }
    return values;
}

// Opens a direct session on the sim over `state`, recording into `record`, and forces the reads
// of `requests` in order; their results.
std::vector<int> ForcedReads(Service &service, const std::string &state, const std::string &record,
                             const std::vector<long> &requests) {
    setenv("ZVSIM_ADMIN_RECORD", record.c_str(), 1);
    setenv("ZVSIM_ADMIN_STATE", state.c_str(), 1);
    char uri[] = "multi_usb_lumo://SIM/Model?serial=1";
    InfoDeviceUriRecord device{uri, nullptr};
    void *session = service.initialize(ZV_DRIVER_FOLDER, kQueue, "en", 0, &device);
    std::vector<int> results;
    if (session == nullptr) {
        ADD_FAILURE() << "no direct session";
        return results;
    }
    for (const long id : requests) {
        char *xml = nullptr;
        long size = 0;
        results.push_back(service.getXml(session, 1, id, nullptr, 0, &xml, &size));
        std::free(xml);
    }
    service.terminate(session);
    return results;
}

// The number, counted from the session's start, of the request that read the trays.
size_t TrayReadNumber(const std::string &record) {
    std::ifstream in(record + "/packets.log");
    size_t n = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("<- ", 0) != 0) continue;
        ++n;
        if (line.find("2150") != std::string::npos) return n;
    }
    return 0;
}

TEST(TrayRoad, ForcedTrayListFillsTheCacheAndTheAnalyzerAndAFailedRefreshKeepsBoth) {
    const char *flag = std::getenv("ZV_IN_SANDBOX");
    if (flag == nullptr || std::string(flag) != "1") {
        GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    }
    fs::remove(kPlugin);
    fs::create_symlink(SIM_ADMIN_PATH, kPlugin);

    zv::test::CupsdFixture cups;
    setenv("CUPS_SERVER", cups.server().c_str(), 1);
    cupsSetServer(cups.server().c_str());
    zv::test::TempDir work("zvtrayroad");
    setenv("ZVENV_APPLICATION_PATH", work.path().c_str(), 1);
    writeFile(work.file("q.ppd"), Ppd());
    cups.addQueue(kQueue, work.file("q.ppd"), "file:/dev/null");
    const std::string trayCache = work.path() + "/PrinterInfo/TrayRoad/Tray_list.xml";

    Service service;
    ASSERT_TRUE(service.library.loaded()) << zv::base::Library::LastError();
    ASSERT_TRUE(service.Bind()) << service.library.MissingSymbol();
    Analyzer analyzer;
    ASSERT_TRUE(analyzer.library.loaded()) << zv::base::Library::LastError();
    ASSERT_TRUE(analyzer.Bind()) << analyzer.library.MissingSymbol();

    // The tray list, then the device name the analyzer loads last.
    writeFile(work.file("state1"), SimState(9));
    ASSERT_EQ(ForcedReads(service, work.file("state1"), work.file("record1"), {0x1b052, 0x1b000}),
              (std::vector<int>{0, 0}))
        << readFile(work.file("record1") + "/packets.log");
    const std::string cached = readFile(trayCache);
    ASSERT_NE(cached.find("Cassette"), std::string::npos) << cached;

    BidiHandle bidi = Bidi_Create(ZV_DRIVER_FOLDER);
    ASSERT_NE(bidi, nullptr);
    const std::string folder = work.path() + "/PrinterInfo/TrayRoad";
    void *handle = analyzer.create(bidi, kQueue, folder.c_str());
    ASSERT_NE(handle, nullptr);
    const std::map<std::string, std::string> expected = {
        {"ZVSrcOption", "OptCas1"},  // only the cassette of alias 101 is fitted
        {"ZVManualMediaType", "PlainPaper2"},
        {"ZVCas1MediaType", "Thick2"},
    };
    int64_t result = -1;
    auto values = Analyze(analyzer, handle, 0, result);
    EXPECT_EQ(result, 0);
    for (const auto &[key, value] : expected) EXPECT_EQ(values[key], value) << key;
    EXPECT_EQ(values.count("ZVCas2MediaType"), 0u);

    // The cassette now holds medium 3, but the tray read fails on the transport: the service
    // reports the fault and neither the cache nor the analyzer's values change.
    const size_t trayRead = TrayReadNumber(work.file("record1"));
    ASSERT_NE(trayRead, 0u);
    writeFile(work.file("state2"),
              SimState(3) + "fault transport-failure " + std::to_string(trayRead) + " 4107\n");
    EXPECT_EQ(ForcedReads(service, work.file("state2"), work.file("record2"), {0x1b052}),
              (std::vector<int>{4107}));
    EXPECT_EQ(readFile(trayCache), cached);
    values = Analyze(analyzer, handle, 1, result);
    EXPECT_EQ(result, 0);
    for (const auto &[key, value] : expected) EXPECT_EQ(values[key], value) << key;

    // The same refresh without the fault brings the new medium through.
    writeFile(work.file("state3"), SimState(3));
    EXPECT_EQ(ForcedReads(service, work.file("state3"), work.file("record3"), {0x1b052}),
              (std::vector<int>{0}));
    values = Analyze(analyzer, handle, 1, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(values["ZVCas1MediaType"], "Thick1");
    EXPECT_EQ(values["ZVSrcOption"], "OptCas1");

    analyzer.destroy(handle);
    Bidi_Destroy(bidi);
    unsetenv("ZVSIM_ADMIN_STATE");
    unsetenv("ZVSIM_ADMIN_RECORD");
    unsetenv("ZVENV_APPLICATION_PATH");
}

}  // namespace
