// Information sessions over a private cupsd: the queue's PPD names a stand-in communication
// front end (or the real one) and the real analyzer; the wrapper library is the staged one.
#include <sys/stat.h>

#include <chrono>

#include "tests/devinfo/info_fixture.h"

namespace {

using namespace zvinfo;

class InfoSessionTest : public InfoFixture {};

TEST_F(InfoSessionTest, FilterRouteOpensTheJobSideAndPassesJobDataOn) {
    const std::string queue = AddQueue({{"ZVCommDoReserveOperation", "True"}});
    {
        // The inner block ends the session before the log is compared. The last three expected log
        // lines, jobEnd, jobTerminate and delete, are written only by that close.
        Session session = OpenFilter(queue, "file:/dev/null");
        ASSERT_NE(session, nullptr) << Calls();
        EXPECT_EQ(Info_CheckDuplex(session.get()), 0);
        int32_t length = 5;
        EXPECT_EQ(Info_commJobWrite(session.get(), "hello", &length), 0);
        // A null buffer is refused before the front end is reached: the log below holds a single
        // jobWrite line, the one for the five bytes of "hello".
        EXPECT_EQ(Info_commJobWrite(session.get(), nullptr, &length), -1);
        EXPECT_EQ(Info_commAdminGetStatus(session.get(), nullptr, nullptr), 7);
        EXPECT_EQ(Info_UseVendorBackend(session.get()), 0);
    }
    // The whole log is compared, so order and absence count too. The final 1 on the create line
    // comes with the reserve key set to True, as queues without it log 0 there. No admin lines
    // appear because this session is one-way.
    EXPECT_EQ(Calls(), "create " + queue +
                           " file:/dev/null none 2 1\njobInitialize 0\njobStart\n"
                           "jobWrite 5\nstatus\njobEnd\njobTerminate\ndelete\n");
    // The PPD copy fetched from CUPS went with the session.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(InfoSessionTest, TransportUriFollowsThePdlTypeAndTheCodedDeviceUris) {
    struct Case {
        Keys keys;
        const char *deviceUri;
        std::string created;
        // True only for the row where opening the session must leave USEZORVANUKTBACKEND set to
        // YES in this process.
        bool vendorBackendSet;
    };
    const Case cases[] = {
        {{{"ZVPDLType", "HB1"}}, "usb://x", "multi_usb_lumo://x none 2 0", false},
        {{{"ZVPDLType", "HB1"}}, "dnssd://x", "websrv_wq_lumo://x none 2 0", false},
        {{{"ZVPDLType", "QL"}}, "usb://x", "usb://x none 2 0", false},
        {{{"ZVPDLType", "HB"}},
         "zorvanuktnet://socketSP/host",
         "websrv_lumo://host none 2 0",
         true},
        {{}, "zorvanuktnet://socketSP/host", "socket://host none 2 0", false},
        {{}, "socket://localhost:9100/?snmp=false/usbSP/P/1", "usb://P/1 none 2 0", false},
        {{{"ZVFilterCommunicationMode", "filter"}}, "file:/x", "file:/x none 1 0", false},
    };
    for (const Case &c : cases) {
        const std::string queue = AddQueue(c.keys);
        // The variable outlives the session that set it. Without this reset, the YES from the HB
        // row would still be there for the next row, which expects it unset.
        unsetenv("USEZORVANUKTBACKEND");
        ClearCalls();
        Session session = OpenFilter(queue, c.deviceUri);
        ASSERT_NE(session, nullptr) << c.deviceUri;
        // Only the first log line is compared, since the job calls that follow creation are the
        // same concern in every row and are checked elsewhere.
        EXPECT_EQ(Calls().substr(0, Calls().find('\n')), "create " + queue + " " + c.created)
            << c.deviceUri;
        const char *set = std::getenv("USEZORVANUKTBACKEND");
        // The null test must come first, because building a std::string from a null pointer is
        // undefined.
        EXPECT_EQ(set != nullptr && std::string(set) == "YES", c.vendorBackendSet) << c.deviceUri;
    }
    // Later cases run in the same process and must not inherit the setting.
    unsetenv("USEZORVANUKTBACKEND");
}

TEST_F(InfoSessionTest, OpeningFailsAndLeavesNothingBehindWhenAPartIsMissing) {
    const std::string noComm = AddQueue({{"ZVInfo_AnalyzeLibPath", kAnalyzer}}, false);
    const std::string noAnalyzer = AddQueue({{"ZVInfo_CUPSCommLibPath", kFakeComm}}, false);
    // This front end loads but lacks a function the service needs, which must count as a failed
    // open just like a front end that is not named at all.
    const std::string lacking = AddQueue(
        {{"ZVInfo_CUPSCommLibPath", kFakeCommNoStatus}, {"ZVInfo_AnalyzeLibPath", kAnalyzer}},
        false);
    const std::string fine = AddQueue({});
    EXPECT_EQ(OpenFilter(noComm, "file:/x"), nullptr);
    EXPECT_EQ(OpenFilter(lacking, "file:/x"), nullptr);
    // The empty log shows that both failures happen before a context is created, so there was
    // nothing to close.
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(OpenFilter(noAnalyzer, "file:/x"), nullptr);
    // The context made before the analyzer failed is closed again.
    EXPECT_EQ(Calls(), "create " + noAnalyzer +
                           " file:/x none 2 0\njobInitialize 0\njobStart\n"
                           "jobEnd\njobTerminate\ndelete\n");
    // With no URI passed and none in the environment, the filter route has no device to open, even
    // though the queue itself is complete.
    unsetenv("DEVICE_URI");
    EXPECT_EQ(OpenFilter(fine, nullptr), nullptr);
    // Here the front end loads and is created, but its job initialization reports failure, and
    // that alone must make the open return null.
    setenv("ZVFAKECOMM_JOB_INIT", "-1", 1);
    EXPECT_EQ(OpenFilter(fine, "file:/x"), nullptr);
    EXPECT_EQ(Info_Initialize_FilterCalled(nullptr, fine.c_str(), "none", 1), nullptr);
    EXPECT_EQ(Info_Initialize_FilterCalled(kDriverFolder, "zvnosuchqueue", "none", 1), nullptr);
    // One check after all the failures covers every early exit: whichever step failed, a PPD copy
    // already fetched must have been removed.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(InfoSessionTest, AnAnalyzerWithoutCreateOpensWithoutAContextAndGivesNoDefaults) {
    const std::string queue = AddQueue(
        {{"ZVInfo_CUPSCommLibPath", kFakeComm}, {"ZVInfo_AnalyzeLibPath", kFakeAnalyzer}}, false);
    Session session = OpenFilter(queue, "file:/x");
    ASSERT_NE(session, nullptr);
    // The record needs a real table array whose length matches dwCalibrationTableNum, so the call
    // gets past its arguments and the outcome depends on the analyzer alone.
    USERCALIBTBL tables[3]{};
    USERCALIBINFO user{};
    user.dwCalibrationTableNum = 3;
    user.lpUserCalibTable = tables;
    ZRCalib4 record{};
    record.pUserCalibInfo = &user;
    OptionListItem option{const_cast<char *>("Resolution"), const_cast<char *>("600dpi"), nullptr};
    // Success with the coverage still zero means that having no analyzer context is not an error;
    // the caller's record simply receives no defaults. A null record, in contrast, is refused.
    EXPECT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &option, &record, "0"), 0);
    EXPECT_EQ(record.dwCoverage_K, 0u);
    EXPECT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &option, nullptr, "0"), -1);
    DigregGapData gaps{};
    EXPECT_EQ(Info_Duplex_GetDigregData(session.get(), &gaps), -1);
}

TEST_F(InfoSessionTest, TwoWayFilterSessionCachesRepliesAndReportsPrinterErrors) {
    const std::string queue = AddQueue({{"ZVBidiModeIP", "Bi_Di"}, {"ZVPDLType", "QL"}});
    Session session = OpenFilter(queue, "socket://192.0.2.7");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(Info_CheckDuplex(session.get()), 1);
    EXPECT_NE(Calls().find("adminInitialize 0\nadminStart\n"), std::string::npos) << Calls();

    // Folders 0755 under the application folder, which itself is left as it was.
    struct stat info {};
    ASSERT_EQ(stat((work.path() + "/PrinterInfo/" + queue).c_str(), &info), 0);
    // The 07777 mask drops the file type but keeps the set-ID and sticky bits, so an unexpected
    // special bit would fail the comparison as well.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    // Without the cache file only a forced request answers.
    char *xml = nullptr;
    long size = 0;
    // The second argument is the force flag. With 0 the service may only look in the cache, which
    // is still empty, so it fails without asking the printer.
    EXPECT_EQ(
        Info_Duplex_GetPrinterXML_ByCtrlID(session.get(), 0, 0x1b000, nullptr, 0, &xml, &size), -1);
    const std::string reply = Reply({{"devicename_id", 12}});
    SetReply(reply);
    ASSERT_EQ(
        Info_Duplex_GetPrinterXML_ByCtrlID(session.get(), 1, 0x1b000, nullptr, 0, &xml, &size), 0);
    // The reply is handed over as a C heap block with its length; the caller owns it and releases
    // it with free.
    EXPECT_EQ(std::string(xml, static_cast<size_t>(size)), reply);
    std::free(xml);
    const std::string cached = CacheFile(queue, "Devicename.xml");
    // The forced request also stored the reply byte for byte. Request 0x1b000 maps to
    // Devicename.xml, and 0x1b002 further down maps to Rui.xml.
    EXPECT_EQ(readFile(cached), reply);
    ASSERT_EQ(stat(cached.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // A forced request with an empty reply keeps the cached file.
    SetReply("");
    EXPECT_EQ(
        Info_Duplex_GetPrinterXML_ByCtrlID(session.get(), 1, 0x1b000, nullptr, 0, nullptr, nullptr),
        -1);
    EXPECT_EQ(readFile(cached), reply);
    // An empty cached file is deleted by a forced request and stays deleted when nothing comes.
    writeFile(CacheFile(queue, "Rui.xml"), "");
    EXPECT_EQ(
        Info_Duplex_GetPrinterXML_ByCtrlID(session.get(), 1, 0x1b002, nullptr, 0, nullptr, nullptr),
        -1);
    EXPECT_FALSE(zv::test::fileExists(CacheFile(queue, "Rui.xml")));

    // The user check is no cached request but may be sent as it is.
    SetReply(Reply({{"check_result", 0}}));
    // A valid reply is waiting, so the failure comes from the request ID having no place in the
    // cache and not from the printer. The same ID succeeds below through Info_SendXmlData.
    EXPECT_EQ(
        Info_Duplex_GetPrinterXML_ByCtrlID(session.get(), 1, 0x1b007, nullptr, 0, nullptr, nullptr),
        -1);
    char *answer = nullptr;
    uint32_t answerSize = 0;
    EXPECT_EQ(Info_SendXmlData(session.get(), "<dict/>", 7, &answer, &answerSize, 0x1b007), 0);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answerSize, Reply({{"check_result", 0}}).size());
    std::free(answer);

    // A busy or error marker becomes the result, without a reply.
    const std::pair<long, int> markers[] = {{4107, 4107}, {0, -1}};
    for (const auto &[marker, result] : markers) {
        SetReply(Reply({{"result_error", marker}}));
        // The pointer still holds the block freed above or an earlier value, so it is cleared to
        // make the null check after the call meaningful.
        answer = nullptr;
        EXPECT_EQ(Info_SendXmlData(session.get(), nullptr, 0, &answer, &answerSize, 0x1be02),
                  result);
        EXPECT_EQ(answer, nullptr);
    }
    // The front end's own error comes back unchanged.
    setenv("ZVFAKECOMM_RESULT", "4206", 1);
    EXPECT_EQ(Info_SendXmlData(session.get(), nullptr, 0, nullptr, nullptr, 0x1be02), 4206);
}

TEST_F(InfoSessionTest, RegistrationGapsKeepTheirLowSixteenBitsAndStopAtAMissingItem) {
    const std::string queue = AddQueue({{"ZVBidiModeIP", "Bi_Di"}});
    Session session = OpenFilter(queue, "socket://192.0.2.7");
    ASSERT_NE(session, nullptr);
    std::map<std::string, long> items;
    // Values count up colour by colour, left to right: black 1 to 3, yellow 4 to 6, magenta 7 to
    // 9, cyan 10 to 12. A swapped field therefore shows up as a wrong number.
    long value = 1;
    for (const char *colour : {"black", "yellow", "magenta", "cyan"}) {
        for (const char *place : {"left", "center", "right"}) {
            items[std::string(colour) + "_gap_" + place] = value++;
        }
    }
    // 70000 does not fit in sixteen bits and keeps 70000 - 65536 = 4464. The -3 shows that the
    // kept bits are read as signed.
    items["black_gap_left"] = 70000;
    items["cyan_gap_right"] = -3;
    SetReply(Reply(items));
    DigregGapData gaps{};
    ASSERT_EQ(Info_Duplex_GetDigregData(session.get(), &gaps), 0);
    EXPECT_EQ(gaps.black_gap_left, 4464);
    EXPECT_EQ(gaps.black_gap_center, 2);
    EXPECT_EQ(gaps.magenta_gap_left, 7);
    EXPECT_EQ(gaps.cyan_gap_right, -3);

    items.erase("magenta_gap_left");
    SetReply(Reply(items));
    // Starting from zero makes unwritten fields visible. Reading stops at the missing magenta left
    // gap, so yellow right already holds 6 while magenta center stays 0 instead of 8; after a
    // failure the structure is partly filled.
    DigregGapData partial{};
    EXPECT_EQ(Info_Duplex_GetDigregData(session.get(), &partial), -1);
    EXPECT_EQ(partial.yellow_gap_right, 6);
    EXPECT_EQ(partial.magenta_gap_center, 0);
}

TEST_F(InfoSessionTest, AFailedAdministrativeStartTurnsTwoWayOff) {
    const std::string queue = AddQueue({{"ZVBidiModeIP", "Bi_Di"}});
    // The failure is set before the open because the administrative side starts during it. The
    // session itself survives and only loses its two-way ability, so even a forced request then
    // fails.
    setenv("ZVFAKECOMM_ADMIN_START", "5", 1);
    Session session = OpenFilter(queue, "socket://192.0.2.7");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(Info_CheckDuplex(session.get()), 0);
    EXPECT_EQ(
        Info_Duplex_GetPrinterXML_ByCtrlID(session.get(), 1, 0x1b000, nullptr, 0, nullptr, nullptr),
        -1);
}

TEST_F(InfoSessionTest, BothDiIsTwoWayOnlyWithACachedDeviceName) {
    const std::string queue = AddQueue({{"ZVBidiModeIP", "Both_Di"}});
    // The temporary session lives until the end of the full statement, so it is open during the
    // check and closed before the cache file changes for the next one.
    EXPECT_EQ(Info_CheckDuplex(OpenFilter(queue, "socket://192.0.2.7").get()), 0);
    std::filesystem::create_directories(work.path() + "/PrinterInfo/" + queue);
    writeFile(CacheFile(queue, "Devicename.xml"), "");
    EXPECT_EQ(Info_CheckDuplex(OpenFilter(queue, "socket://192.0.2.7").get()), 0);
    // The item is not a device name at all: a cache file with a document in it is enough, while
    // the empty file above was not.
    writeFile(CacheFile(queue, "Devicename.xml"), Reply({{"x", 1}}));
    EXPECT_EQ(Info_CheckDuplex(OpenFilter(queue, "socket://192.0.2.7").get()), 1);
}

TEST_F(InfoSessionTest, CacheOnlySessionReadsFixtureFilesAndFlagsAnIncompleteCache) {
    // ZVPrinterInfoName replaces the queue name as the cache folder's name, so the files are
    // placed under SharedName.
    const std::string queue = AddQueue({{"ZVPrinterInfoName", "SharedName"}});
    const std::string folder = work.path() + "/PrinterInfo/SharedName";
    std::filesystem::create_directories(folder);
    for (const char *name : {"Devicename", "Rui", "Accessories", "Functions", "Specid",
                             "Finisher_list", "Bin_list", "Tray_list", "Filebox_list", "Form_list",
                             "Profile_list", "Resolutions", "Fax_line_list"}) {
        writeFile(folder + "/" + name + ".xml", Reply({{std::string(name), 1}}));
    }
    char uri[] = "socket://192.0.2.7";
    InfoDeviceUriRecord record{uri, nullptr};
    {
        // The fourth argument, 1, selects the cache-only session; the other calls to
        // Info_Initialize in these cases pass 0.
        Session session(Info_Initialize(kDriverFolder, queue.c_str(), "en", 1, &record));
        ASSERT_NE(session, nullptr);
        // 9 is neither of the expected answers, so a call that returned success without writing
        // the flag would be noticed.
        uint8_t flag = 9;
        ASSERT_EQ(Info_CheckCacheFile(session.get(), &flag), 0);
        EXPECT_EQ(flag, 0);
        EXPECT_EQ(Info_CheckDuplex(session.get()), 1);
        // A cache-only session never asks the printer, even when forced.
        char *xml = nullptr;
        long size = 0;
        ASSERT_EQ(
            Info_Duplex_GetPrinterXML_ByCtrlID(session.get(), 1, 0x1b052, nullptr, 0, &xml, &size),
            0);
        EXPECT_EQ(std::string(xml), Reply({{"Tray_list", 1}}));
        std::free(xml);
        EXPECT_EQ(Info_CheckCacheFile(session.get(), nullptr), -1);
    }
    // No front end was created at any point, not even for the forced request or at closing.
    EXPECT_EQ(Calls(), "");

    // One file missing from the full set is enough to flag the cache as incomplete. That turns
    // two-way off, while the separate capability query still answers 1.
    std::filesystem::remove(folder + "/Resolutions.xml");
    Session incomplete(Info_Initialize(kDriverFolder, queue.c_str(), "en", 1, &record));
    ASSERT_NE(incomplete, nullptr);
    uint8_t flag = 0;
    ASSERT_EQ(Info_CheckCacheFile(incomplete.get(), &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Info_CheckDuplex(incomplete.get()), 0);
    EXPECT_EQ(Info_CapableBiDirection(incomplete.get()), 1);
}

TEST_F(InfoSessionTest, ForcedRequestWithoutAPrinterFailsPromptlyOnTheRealFrontEnd) {
    const std::string queue = AddQueue(
        {{"ZVInfo_CUPSCommLibPath", kLinker}, {"ZVInfo_AnalyzeLibPath", kAnalyzer}}, false);
    char uri[] = "socket://127.0.0.1:9";
    InfoDeviceUriRecord record{uri, nullptr};
    // The clock starts before the open, so the limit covers opening and both failing requests
    // together. A steady clock keeps system time changes out of the measurement.
    const auto start = std::chrono::steady_clock::now();
    Session session(Info_Initialize(kDriverFolder, queue.c_str(), "en", 0, &record));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(
        Info_Duplex_GetPrinterXML_ByCtrlID(session.get(), 1, 0x1b000, nullptr, 0, nullptr, nullptr),
        -1);
    EXPECT_EQ(Info_SendXmlData(session.get(), nullptr, 0, nullptr, nullptr, 0x1be02), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(InfoSessionTest, TerminateKeepsThePpdTheCallerNamed) {
    const std::string queue = AddQueue({});
    const std::string ppd = work.path() + "/mine.ppd";
    writeFile(ppd, zPpdText({}));
    char uri[] = "usb://P/1";
    // The second member names the caller's own PPD. The record only points into uri and ppd, so
    // both are declared outside the block and outlive the session.
    InfoDeviceUriRecord record{uri, const_cast<char *>(ppd.c_str())};
    {
        Session session(Info_Initialize(kDriverFolder, queue.c_str(), "en", 0, &record));
        ASSERT_NE(session, nullptr);
        // USB is never two-way on this route, whatever the PPD says.
        EXPECT_EQ(Info_CheckDuplex(session.get()), 0);
    }
    EXPECT_TRUE(zv::test::fileExists(ppd));
    // The daemon route: no daemon, one-way, and no PPD copy left behind.
    {
        Session session(Info_Initialize(kDriverFolder, queue.c_str(), "en", 0, nullptr));
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(Info_CheckDuplex(session.get()), 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// A job's option list built and freed here; the service appends to it with the C heap.
struct JobOptions {
    explicit JobOptions(const Keys &pairs) {
        // The link always points at the slot for the next item, first head and then each item's
        // next, which keeps the given order without a special first case. Since calloc zeroes
        // next, the list is terminated after every step.
        OptionListItem **link = &head;
        for (const auto &[key, value] : pairs) {
            auto *item = static_cast<OptionListItem *>(std::calloc(1, sizeof(OptionListItem)));
            item->key = strdup(key.c_str());
            item->value = strdup(value.c_str());
            *link = item;
            link = &item->next;
        }
    }
    ~JobOptions() {
        while (head != nullptr) {
            // The next pointer must be read before its item is freed.
            OptionListItem *next = head->next;
            std::free(head->key);
            std::free(head->value);
            std::free(head);
            head = next;
        }
    }
    // A copy would share the same items, and both destructors would free them.
    JobOptions(const JobOptions &) = delete;
    JobOptions &operator=(const JobOptions &) = delete;
    std::map<std::string, std::string> Map() const {
        std::map<std::string, std::string> map;
        for (const OptionListItem *item = head; item != nullptr; item = item->next) {
            // A repeated key keeps its last value. Both strings must be non-null here.
            map[item->key] = item->value;
        }
        return map;
    }
    OptionListItem *head = nullptr;
};

TEST_F(InfoSessionTest, UpdateOptionsAppliesStoredSettingsForTheAuthenticatedUserOnly) {
    const std::string queue = AddQueue({});
    const std::string settings = work.path() + "/DriverSettings";
    ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask and may not carry the sticky bit, so chmod sets the
    // exact mode afterwards.
    ASSERT_EQ(chmod(settings.c_str(), 01733), 0);
    char uri[] = "usb://P/1";
    InfoDeviceUriRecord record{uri, nullptr};
    Session session(Info_Initialize(kDriverFolder, queue.c_str(), "en", 0, &record));
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(Info_SavePreferencePrintSettings(session.get(), "root", "Ann", "4711", "7", 1, 1,
                                               "None", "None", ""),
              0);
    struct Case {
        const char *jobUser;
        std::string pin;
        std::string userName;
    };
    // Both rows log in as root, so only ZVJobUser differs. Root's job gets the stored PIN 4711 in
    // place of its own and the name "Ann" in base64, QW5u; daemon's job keeps job-pin and gains no
    // user name.
    const Case cases[] = {{"root", "4711", "QW5u"}, {"daemon", "job-pin", "<absent>"}};
    for (const Case &c : cases) {
        JobOptions job({{"ZVLoginName", "root"},
                        {"ZVJobUser", c.jobUser},
                        {"ZVJobExecMode", "secured"},
                        {"ZVSecuredPrint", "job-pin"},
                        {"number-up", "2"}});
        ASSERT_EQ(Info_UpdateOptions(session.get(), job.head), 0) << c.jobUser;
        const auto map = job.Map();
        EXPECT_EQ(map.at("ZVSecuredPrint"), c.pin) << c.jobUser;
        EXPECT_EQ(map.contains("ZVUsrName") ? map.at("ZVUsrName") : "<absent>", c.userName)
            << c.jobUser;
        // The layout option is derived from number-up for both users, so refusing the stored
        // settings does not stop the rest of the update.
        EXPECT_EQ(map.at(INFO_KEY_NUP_ROWS), "2") << c.jobUser;
    }
}

}  // namespace
