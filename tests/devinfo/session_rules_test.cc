// The session's rules that need no printer: URI classes, transport schemes, option flags,
// daemon queue lines and the cache files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devinfo/info_cache.h"
#include "devinfo/info_session.h"
#include "tests/support/test_util.h"

namespace zv::devinfo {
namespace {

// A list of PPD key/value pairs, first pair first.
using Pairs = std::vector<std::pair<std::string, std::string>>;
// Owns a hand-built linked list for one test. The nodes come from calloc, so next stays null on
// the last one, and an empty Pairs leaves head null. The destructor hands the whole list to
// info_common_optlist_destroy.
struct Options {
    explicit Options(Pairs pairs) {
        OptionListItem *last = nullptr;
        for (auto &[key, value] : pairs) {
            auto *item = static_cast<OptionListItem *>(calloc(1, sizeof(OptionListItem)));
            item->key = strdup(key.c_str());
            item->value = strdup(value.c_str());
            (last ? last->next : head) = item;
            last = item;
        }
    }
    ~Options() { info_common_optlist_destroy(head); }
    OptionListItem *head = nullptr;
};

TEST(SessionRules, TransportSchemesReplaceOnlyTheSchemeWord) {
    const std::pair<const char *, const char *> cases[] = {
        {"usb://x", "multi_usb_lumo://x"},
        {"lpd://h/q", "websrv_lumo://h/q"},
        {"socket://h:9100", "websrv_lumo://h:9100"},
        {"ipp://h/ipp", "websrv_lumo://h/ipp"},
        {"ipps://h", "websrv_lumos://h"},
        {"dnssd://x", "websrv_wq_lumo://x"},
        {"mdns://x", "websrv_wq_lumo://x"},
        {"file:/dev/null", "file:/dev/null"},
        {"socket://localhost:9100/?snmp=false/usbSP/P",
         "socket://localhost:9100/?snmp=false/usbSP/P"},
    };
    for (const auto &[uri, expected] : cases)
        EXPECT_EQ(ConvertDeviceUriScheme(uri), expected) << uri;
}

// The two classifiers disagree on the converted schemes: the capability check calls them
// Transport, while the filter route sees Usb, Network or None. For dnssd the service type decides,
// so _kvousbprint counts as USB and _ipp as network.
TEST(SessionRules, UriClassesDifferBetweenTheFilterRouteAndTheCapabilityCheck) {
    struct Case {
        const char *uri;
        UriClass filter;
        UriClass capability;
    };
    const Case cases[] = {
        {"usb://P/1", UriClass::Usb, UriClass::Usb},
        {"dnssd://P._kvousbprint._tcp", UriClass::Usb, UriClass::Usb},
        {"dnssd://P._ipp._tcp", UriClass::Network, UriClass::Network},
        {"zvfile:/x", UriClass::None, UriClass::None},
        {"multi_usb_lumo://P", UriClass::Usb, UriClass::Transport},
        {"lumo_usb_cdc://P", UriClass::None, UriClass::Transport},
        {"websrv_lumo://h", UriClass::Network, UriClass::Transport},
        {"socket://h", UriClass::Network, UriClass::Network},
        {"zvusb://P", UriClass::Network, UriClass::Network},
        {"file:/dev/null", UriClass::None, UriClass::None},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FilterRouteClass(c.uri), c.filter) << c.uri;
        EXPECT_EQ(CapabilityClass(c.uri), c.capability) << c.uri;
    }
}

TEST(SessionRules, CapabilityFollowsTheModeKeysOfTheUriClass) {
    Options none(Pairs{});
    Options ipOff(Pairs{{"ZVBidiModeIP", "Uni_Di"}});
    Options usbBoth(Pairs{{"ZVBidiModeUSB", "both_di"}});
    // A network URI is two-way unless its mode key says otherwise.
    EXPECT_EQ(CheckBidiCapability(none.head, "socket://h", true), 1);
    EXPECT_EQ(CheckBidiCapability(ipOff.head, "socket://h", true), 0);
    // USB has the opposite default: it needs both_di in its own key and also a true third
    // argument, as the next two checks show.
    EXPECT_EQ(CheckBidiCapability(none.head, "usb://P", true), 0);
    EXPECT_EQ(CheckBidiCapability(usbBoth.head, "usb://P", true), 1);
    EXPECT_EQ(CheckBidiCapability(usbBoth.head, "usb://P", false), 0);
    // A transport URI gives 1 without a mode key and even with the third argument false.
    EXPECT_EQ(CheckBidiCapability(none.head, "lumo_usb_cdc://P", false), 1);
    EXPECT_EQ(CheckBidiCapability(none.head, "file:/dev/null", true), 0);
    // The embedded URI of a protected one decides.
    EXPECT_EQ(UriForBidiCheck("socket://localhost:1/?snmp=false/usbSP/P"), "usb://P");
    EXPECT_EQ(UriForBidiCheck("zorvanuktnet://socketSP/h"), "socket://h");
    // Without the SP after usb the embedded part is not recognised, and the result is an empty
    // text.
    EXPECT_EQ(UriForBidiCheck("socket://localhost:1/?snmp=false/usb/P"), "");
}

TEST(SessionRules, OptionFlagsAndModeComeFromTheirKeys) {
    Options options(Pairs{{"ZVCommDoReserveOperation", "true"},
                          {"ZVCommUseResourcePort9013", "False"},
                          {"ZVCommGetPaperNameV1", "TRUE"},
                          {"ZVCommGetPaperNameOptDeckSpecial1", "True"},
                          {"ZVFilterCommunicationMode", "filter"}});
    // Three keys hold true, each in a different letter case, and set one bit each: 1 + 16 + 32 =
    // 49. The key holding False adds nothing.
    EXPECT_EQ(CommOptionFlags(options.head), 1u | 16u | 32u);
    EXPECT_EQ(FilterCommunicationMode(options.head), 1);
    Options direct(Pairs{{"ZVFilterCommunicationMode", "Direct"}});
    Options other(Pairs{{"ZVFilterCommunicationMode", "Both"}});
    Options none(Pairs{});
    // Only the value filter gives 1; another value or a missing key falls back to 2.
    EXPECT_EQ(FilterCommunicationMode(direct.head), 2);
    EXPECT_EQ(FilterCommunicationMode(other.head), 2);
    EXPECT_EQ(FilterCommunicationMode(none.head), 2);
}

TEST(SessionRules, DaemonQueueLinesGiveTheirNames) {
    const std::pair<const char *, const char *> cases[] = {
        {"<Printer Office>\n", "Office"}, {" \t<Printer Office 2>", "Office 2"},
        {"# <Printer Office>", ""},       {"<Printer >", ""},
        {"<Printers Office>", ""},        {"\n", ""},
        {"<Printer Office", ""},
    };
    for (const auto &[line, name] : cases) EXPECT_EQ(PrintQueueNameOfLine(line, 511), name) << line;
    // The limit counts characters of the whole line, not of the name. The first 12 are "<Printer
    // Off", which leaves "Off".
    EXPECT_EQ(PrintQueueNameOfLine("<Printer Office>", 12), "Off");
}

TEST(SessionRules, CacheFolderFollowsTheEnvironmentAndThePrinterInfoName) {
    setenv("ZVENV_APPLICATION_PATH", "/tmp/app", 1);
    // The environment folder replaces the cache root, and the printer info name is preferred to
    // the queue name.
    EXPECT_EQ(CacheFolderPath("/usr/lib/Zorvan/CUPS_QLMR", "q", std::string("P1")),
              "/tmp/app/PrinterInfo/P1");
    unsetenv("ZVENV_APPLICATION_PATH");
    EXPECT_EQ(CacheFolderPath("/usr/lib/Zorvan/CUPS_QLMR", "q", std::nullopt),
              "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/q");
    // A path that would be too long gives no folder at all, so a cut-off name can never lead to
    // another queue's cache.
    EXPECT_EQ(CacheFolderPath("/usr/lib/Zorvan/CUPS_QLMR", std::string(1100, 'q'), std::nullopt),
              std::nullopt);
    EXPECT_EQ(CacheFolderPath("", "q", std::nullopt), std::nullopt);
}

TEST(SessionRules, CacheFilesAreReplacedWholeAndNeverReadThroughLinks) {
    zv::test::TempDir dir("zvcache");
    const std::string path = dir.path() + "/Devicename.xml";
    EXPECT_EQ(ReadCacheFile(path), std::nullopt);
    ASSERT_TRUE(WriteCacheFile(path, "<a/>"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type and keeps the special bits, so a stray setuid or sticky bit
    // would fail here too.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(ReadCacheFile(path), "<a/>");
    ASSERT_TRUE(WriteCacheFile(path, "<b/>"));
    EXPECT_EQ(ReadCacheFile(path), "<b/>");

    // An empty file counts as missing.
    zv::test::writeFile(dir.path() + "/empty.xml", "", 0644);
    EXPECT_EQ(ReadCacheFile(dir.path() + "/empty.xml"), std::nullopt);

    // A link is neither read nor written through: the write replaces the link itself.
    const std::string target = dir.path() + "/target";
    zv::test::writeFile(target, "secret", 0600);
    const std::string link = dir.path() + "/Rui.xml";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    EXPECT_EQ(ReadCacheFile(link), std::nullopt);
    ASSERT_TRUE(WriteCacheFile(link, "<r/>"));
    EXPECT_EQ(zv::test::readFile(target), "secret");
    // lstat looks at the name itself; stat would follow a link and report a regular file even if
    // the link were still there.
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(CacheFileName(0x1b007), "");
    EXPECT_EQ(CacheFileName(0x1bc00), "/Fax_line_list.xml");
}

}  // namespace
}  // namespace zv::devinfo

namespace {

// Kind 0 frees slots 0 to 3, kind 1 slots 4 to 8, and kind 3 slots 9 to 13 together with the
// blocks of the user tables. The record, user and tables live on the stack, so only the blocks
// inside them may be freed.
TEST(CalibrationRecords, FreeingByKindReleasesOnlyThatKindsBlocksAndClearsThem) {
    USERCALIBTBL tables[3]{};
    USERCALIBINFO user{};
    user.dwCalibrationTableNum = 3;
    user.lpUserCalibTable = tables;
    ZRCalib4 record{};
    record.pUserCalibInfo = &user;
    // Views the record as an array of pointers, which needs its first 14 members to be pointers
    // without gaps. Reordering the structure changes what each slot index means here.
    void **slots = reinterpret_cast<void **>(&record);
    for (int i = 0; i < 14; ++i) slots[i] = std::malloc(8);
    for (USERCALIBTBL &table : tables) table.lpCalibrationTable = std::malloc(8);

    Info_FreeCalib(7, &record);  // an unknown kind frees nothing
    Info_FreeCalib(0, &record);
    // Checked after both calls: slots from 4 on that are still set also show that kind 7 freed
    // nothing there.
    for (int i = 0; i < 14; ++i) EXPECT_EQ(slots[i] == nullptr, i < 4) << i;
    Info_FreeCalib(1, &record);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(slots[i] == nullptr, i < 9) << i;
    EXPECT_NE(tables[0].lpCalibrationTable, nullptr);
    Info_FreeCalib(3, &record);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(slots[i], nullptr) << i;
    for (const USERCALIBTBL &table : tables) EXPECT_EQ(table.lpCalibrationTable, nullptr);
    // The pointer to the user record stays, since that record belongs to the caller; only the
    // table blocks below it were released.
    EXPECT_EQ(record.pUserCalibInfo, &user);
    Info_FreeCalib(3, nullptr);
}

}  // namespace
