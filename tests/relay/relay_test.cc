// The relay against a stand-in information library that records its calls: loading and its
// failures, every forwarder passing its arguments through, the defaults, and the one-shot calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "relay/command_file.h"
#include "relay/relay_api.h"
#include "tests/support/test_util.h"

namespace {

using zv::test::readFile;

// The folder passed to a call picks the library it loads, so these three paths select the outcome
// under test: the first binds completely, the second still opens but leaves the user-management
// calls answering 0, and the third makes opening fail. They come from the build as macros, so the
// tests run only against libraries built along with them.
constexpr const char *kFull = ZV_FAKE_INFO_FULL;           // every name
constexpr const char *kNoUsers = ZV_FAKE_INFO_NO_USERS;    // without the three optional names
constexpr const char *kNoCalib3 = ZV_FAKE_INFO_NO_CALIB3;  // without a required name
constexpr const char *kSecret = "Hunter2-secret";

std::string Ptr(const void *p) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", p);
    return buffer;
}

// True when the process has a file of that folder's information library mapped.
bool InfoLibraryMapped(const std::string &folder) {
    // Linux lists each mapped file by path in /proc/self/maps, so finding the library's path there
    // shows it is still loaded. The match is textual: a folder spelled differently from the mapped
    // path, through a symbolic link for example, would read as not mapped.
    return readFile("/proc/self/maps").find(folder + "/Libs/libdevinfor.so") != std::string::npos;
}

class RelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("ZVFAKEINFO_LOG", log.c_str(), 1);
        // A failed ASSERT leaves a test before its own unsetenv lines run, so overrides are
        // dropped here to keep one failure from changing the tests that follow.
        unsetenv("ZVFAKEINFO_RESULT");
        unsetenv("ZVFAKEINFO_REPLY");
    }
    void TearDown() override { unsetenv("ZVFAKEINFO_LOG"); }

    // A record that does not exist reads as empty, so right after Clear() a comparison with ""
    // means that the service was not called.
    std::string Calls() const { return zv::test::fileExists(log) ? readFile(log) : ""; }
    std::vector<std::string> CallLines() const { return zv::test::splitLines(Calls()); }
    void Clear() const { std::remove(log.c_str()); }

    InfoRelaySession *Open(const char *folder, InfoDeviceUriRecord *record = nullptr) {
        return Info_Initialize(folder, "queue1", "en_US", 0, record);
    }

    // Must stay declared before log: members are initialised in declaration order, and log's
    // initialiser asks this folder for its path.
    zv::test::TempDir work{"zvrelay"};
    std::string log = work.file("calls");
};

// Follows one session from loading to unloading. The logged line proves that queue, locale, flag
// and record fields arrive unchanged, and the memory map proves that ending the session also
// releases the library.
TEST_F(RelayTest, SessionLoadsTheFolderLibraryAndHandsItACopyOfTheRecord) {
    char uri[] = "socket://192.0.2.4";
    InfoDeviceUriRecord record{uri, nullptr};
    InfoRelaySession *session = Info_Initialize(kFull, "queue1", "en_US", 1, &record);
    ASSERT_NE(session, nullptr);
    ASSERT_NE(session->table, nullptr);
    EXPECT_NE(session->table->Info_GetCheckUserManagementResultFromCache, nullptr);
    EXPECT_TRUE(InfoLibraryMapped(kFull));
    // at(0) throws when nothing was logged, so a missing call fails the test instead of reading
    // past an empty list.
    EXPECT_EQ(CallLines().at(0), "Info_Initialize folder=" + std::string(kFull) +
                                     " queue=queue1 locale=en_US flag=1 uri=socket://192.0.2.4"
                                     " ppd=(null)");
    // The service's handle is read out first because the relay session must not be touched once
    // Info_Terminate has ended it. The service is expected to see this handle, not the relay's own
    // session pointer.
    const std::string service = Ptr(session->service);
    Info_Terminate(session);
    EXPECT_EQ(CallLines().back(), "Info_Terminate session=" + service);
    EXPECT_FALSE(InfoLibraryMapped(kFull));
    Info_Terminate(nullptr);  // does nothing
}

// Each case breaks one step of opening, and all must return null with no library left mapped. The
// record is not cleared between cases, so the final comparison covers the whole run: a stray call
// from any case would show up there.
TEST_F(RelayTest, EveryFailureOfInitializeLeavesNothingLoaded) {
    // 5 characters of "/tmp/" plus 1095 make 1100, before the 20 characters of
    // "/Libs/libdevinfor.so" are added.
    const std::string longFolder = "/tmp/" + std::string(1095, 'f');
    struct Case {
        const char *name;
        std::function<InfoRelaySession *()> open;
    };
    // The openers are stored as functions so that nothing runs while the list is built. This
    // matters for the refusal case, whose setenv must take effect only when its turn comes.
    const std::vector<Case> cases = {
        {"no library in the folder", [&] { return Open(work.path().c_str()); }},
        {"a required name missing", [&] { return Open(kNoCalib3); }},
        {"a folder longer than the path buffer", [&] { return Open(longFolder.c_str()); }},
        {"the service refuses the session",
         [&] {
             setenv("ZVFAKEINFO_RESULT", "Info_Initialize=0", 1);
             return Open(kFull);
         }},
        {"no folder", [&] { return Info_Initialize(nullptr, "q", "en", 0, nullptr); }},
        {"no queue", [&] { return Info_Initialize(kFull, nullptr, "en", 0, nullptr); }},
        {"no locale", [&] { return Info_Initialize(kFull, "q", nullptr, 0, nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.open(), nullptr);
        EXPECT_FALSE(InfoLibraryMapped(kFull));
        EXPECT_FALSE(InfoLibraryMapped(kNoCalib3));
        // Without this, the refusal set by one case would stay in force, and the later cases could
        // return null for that reason rather than for their missing argument.
        unsetenv("ZVFAKEINFO_RESULT");
    }
    // Only the refused session reached the service, and it was ended with the service's null.
    EXPECT_EQ(Calls(), "Info_Initialize folder=" + std::string(kFull) +
                           " queue=queue1 locale=en_US flag=0 uri=(none) ppd=(none)\n"
                           "Info_Terminate session=" +
                           Ptr(nullptr) + "\n");
}

// Pairs each forwarder with the exact line the service should log for it. Output arguments are
// logged as addresses, so two swapped pointers change the line even when they have the same type
// and value.
TEST_F(RelayTest, ForwardersPassEveryArgumentThroughInOrder) {
    InfoRelaySession *session = Open(kFull);
    ASSERT_NE(session, nullptr);
    // Each expected line starts with the service's handle, which shows that the forwarder unwraps
    // the relay session before calling.
    const std::string s = "session=" + Ptr(session->service);
    Clear();

    OptionListItem *list = nullptr;
    OptionListItem item{};
    char *xml = nullptr, *converted = nullptr, *reply = nullptr;
    long xmlSize = 0;
    uint32_t replySize = 0;
    uint8_t flag = 0, use = 0, mono = 0, confirm = 0;
    int64_t index = 0;
    // Six separate variables rather than one reused, so that each string output has its own
    // address and its position in the argument list can be checked.
    char *o1 = nullptr, *o2 = nullptr, *o3 = nullptr, *o4 = nullptr, *o5 = nullptr;
    char *o6 = nullptr;
    DigregGapData gaps{};
    ZRCalib3 calib3{};
    const char data[] = "<x/>";

    struct Case {
        std::function<long()> call;
        std::string line;
    };
    // The calls run later, through references to the locals above. Info_DestroyUpdatedOptions
    // returns nothing, so a comma expression supplies the 0 that its wrapper needs. Passwords
    // appear as set@ and an address, which checks that the same pointer was forwarded without
    // writing its text to the record.
    const std::vector<Case> cases = {
        {[&] { return Info_CreateUpdatedOptions(session, 1, "0000", &list); },
         "Info_CreateUpdatedOptions " + s + " force=1 spec=0000 list=" + Ptr(&list)},
        {[&] { return (Info_DestroyUpdatedOptions(session, &item), 0); },
         "Info_DestroyUpdatedOptions " + s + " list=" + Ptr(&item)},
        {[&] { return Info_UpdateOptions(session, &item); },
         "Info_UpdateOptions " + s + " list=" + Ptr(&item)},
        {[&] { return Info_CheckDuplex(session); }, "Info_CheckDuplex " + s},
        {[&] { return Info_UseVendorBackend(session); }, "Info_UseVendorBackend " + s},
        {[&] { return Info_CapableBiDirection(session); }, "Info_CapableBiDirection " + s},
        {[&] {
             // The id is written in hexadecimal but logged in decimal: 0x1b052 becomes 110674.
             // Size 4 counts the characters of <x/> without the terminating zero.
             return Info_Duplex_GetPrinterXML_ByCtrlID(session, 1, 0x1b052, data, 4, &xml,
                                                       &xmlSize);
         },
         "Info_Duplex_GetPrinterXML_ByCtrlID " + s + " force=1 id=" + std::to_string(0x1b052) +
             " data=" + Ptr(data) + " size=4 xml=" + Ptr(&xml) + " xmlSize=" + Ptr(&xmlSize)},
        {[&] { return Info_Duplex_EnableManagement(session); },
         "Info_Duplex_EnableManagement " + s},
        {[&] { return Info_Duplex_CheckManagement(session, "7001", kSecret, &converted); },
         "Info_Duplex_CheckManagement " + s + " id=7001 password=set@" + Ptr(kSecret) +
             " converted=" + Ptr(&converted)},
        {[&] { return Info_Duplex_CheckManagementAndWriteCache(session, "7001", kSecret); },
         "Info_Duplex_CheckManagementAndWriteCache " + s + " id=7001 password=set@" + Ptr(kSecret)},
        {[&] { return Info_GetCheckManagementResultFromCache(session, "7001", kSecret); },
         "Info_GetCheckManagementResultFromCache " + s + " id=7001 password=set@" + Ptr(kSecret)},
        {[&] { return Info_Duplex_CheckUserManagement(session, "ann", kSecret); },
         "Info_Duplex_CheckUserManagement " + s + " user=ann password=set@" + Ptr(kSecret)},
        {[&] { return Info_Duplex_CheckUserManagementAndWriteCache(session, "ann", kSecret); },
         "Info_Duplex_CheckUserManagementAndWriteCache " + s + " user=ann password=set@" +
             Ptr(kSecret)},
        {[&] { return Info_GetCheckUserManagementResultFromCache(session, "ann", kSecret); },
         "Info_GetCheckUserManagementResultFromCache " + s + " user=ann password=set@" +
             Ptr(kSecret)},
        {[&] { return Info_Duplex_GetDigregData(session, &gaps); },
         "Info_Duplex_GetDigregData " + s + " gaps=" + Ptr(&gaps)},
        {[&] { return Info_SimplexDuplex_GetCalib3Info(session, &item, &calib3, "2"); },
         "Info_SimplexDuplex_GetCalib3Info " + s + " options=" + Ptr(&item) +
             " record=" + Ptr(&calib3) + " type=2"},
        {[&] { return Info_CheckCacheFile(session, &flag); },
         "Info_CheckCacheFile " + s + " flag=" + Ptr(&flag)},
        {[&] {
             return Info_GetJobAccountSettings(session, "ann", &use, &o1, &o2, &mono, &confirm, &o3,
                                               &o4);
         },
         "Info_GetJobAccountSettings " + s + " login=ann outs=" + Ptr(&use) + "," + Ptr(&o1) + "," +
             Ptr(&o2) + "," + Ptr(&mono) + "," + Ptr(&confirm) + "," + Ptr(&o3) + "," + Ptr(&o4)},
        {[&] {
             return Info_SaveJobAccountSettings(session, "ann", 1, "7001", kSecret, 0, 1, "2",
                                                kSecret);
         },
         "Info_SaveJobAccountSettings " + s + " login=ann use=1 id=7001 password=set@" +
             Ptr(kSecret) + " monoOff=0 confirm=1 mode=2 userPassword=set@" + Ptr(kSecret)},
        {[&] {
             return Info_GetPreferencePrintSettings(session, "ann", &o1, &o2, &o3, &confirm, &index,
                                                    &o4, &o5, &o6);
         },
         "Info_GetPreferencePrintSettings " + s + " login=ann outs=" + Ptr(&o1) + "," + Ptr(&o2) +
             "," + Ptr(&o3) + "," + Ptr(&confirm) + "," + Ptr(&index) + "," + Ptr(&o4) + "," +
             Ptr(&o5) + "," + Ptr(&o6)},
        {[&] {
             // The index is below -2147483648, the lowest 32-bit value, so it arrives intact only
             // if it stays 64 bits wide on the whole way.
             return Info_SavePreferencePrintSettings(session, "ann", "Ann", kSecret, "12", 1,
                                                     -5000000000LL, "m", "c", "a@b");
         },
         "Info_SavePreferencePrintSettings " + s + " login=ann user=Ann secured=set@" +
             Ptr(kSecret) + " box=12 confirm=1 index=-5000000000 mode=m contents=c address=a@b"},
        {[&] { return Info_SendXmlData(session, data, 4, &reply, &replySize, 0x1be01); },
         "Info_SendXmlData " + s + " xml=<x/> size=4 reply=" + Ptr(&reply) +
             " replySize=" + Ptr(&replySize) + " id=" + std::to_string(0x1be01)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Clear();
        // The returned value is ignored because only the record matters here. Comparing with a
        // list of exactly one line catches a second call as well as a missing or altered one.
        c.call();
        EXPECT_EQ(CallLines(), std::vector<std::string>{c.line});
    }
    Info_Terminate(session);
}

// The defaults fall into two groups: operations that report a status give -1, while yes-or-no
// questions and the management checks give 0. A caller therefore sees a missing session as a
// failure in the first group and as a plain "no" in the second.
TEST_F(RelayTest, ForwardersGiveTheirDefaultsWithoutCalling) {
    OptionListItem item{};
    DigregGapData gaps{};
    ZRCalib3 calib3{};
    OptionListItem *list = nullptr;
    // A null session, every forwarder.
    const std::vector<std::pair<long, long>> nullSession = {
        {Info_CreateUpdatedOptions(nullptr, 0, "0000", &list), -1},
        {Info_UpdateOptions(nullptr, &item), -1},
        {Info_CheckDuplex(nullptr), 0},
        {Info_UseVendorBackend(nullptr), 0},
        {Info_CapableBiDirection(nullptr), 0},
        {Info_Duplex_GetPrinterXML_ByCtrlID(nullptr, 0, 1, nullptr, 0, nullptr, nullptr), -1},
        {Info_Duplex_EnableManagement(nullptr), 0},
        {Info_Duplex_CheckManagement(nullptr, "1", "p", nullptr), 0},
        {Info_Duplex_CheckManagementAndWriteCache(nullptr, "1", "p"), 0},
        {Info_GetCheckManagementResultFromCache(nullptr, "1", "p"), 0},
        {Info_Duplex_CheckUserManagement(nullptr, "u", "p"), 0},
        {Info_Duplex_CheckUserManagementAndWriteCache(nullptr, "u", "p"), 0},
        {Info_GetCheckUserManagementResultFromCache(nullptr, "u", "p"), 0},
        {Info_Duplex_GetDigregData(nullptr, &gaps), -1},
        {Info_SimplexDuplex_GetCalib3Info(nullptr, nullptr, &calib3, nullptr), -1},
        {Info_CheckCacheFile(nullptr, nullptr), -1},
        {Info_GetJobAccountSettings(nullptr, "a", nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr),
         -1},
        {Info_SaveJobAccountSettings(nullptr, "a", 0, "i", "p", 0, 0, "m", "p"), -1},
        {Info_GetPreferencePrintSettings(nullptr, "a", nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr),
         -1},
        {Info_SavePreferencePrintSettings(nullptr, "a", "u", "s", "b", 0, 0, "m", "c", "a"), -1},
        {Info_SendXmlData(nullptr, "x", 1, nullptr, nullptr, 1), -1},
    };
    // The pairs carry no names, so a failure prints the position counted from 0: forwarder 5 is
    // Info_Duplex_GetPrinterXML_ByCtrlID.
    for (size_t i = 0; i < nullSession.size(); ++i) {
        EXPECT_EQ(nullSession[i].first, nullSession[i].second) << "forwarder " << i;
    }
    // Returns nothing, so it cannot join the list; the test simply has to survive the call.
    Info_DestroyUpdatedOptions(nullptr, &item);

    // A live session with a required argument missing: nothing reaches the service.
    InfoRelaySession *session = Open(kFull);
    ASSERT_NE(session, nullptr);
    Clear();
    EXPECT_EQ(Info_CreateUpdatedOptions(session, 0, nullptr, &list), -1);
    EXPECT_EQ(Info_CreateUpdatedOptions(session, 0, "0000", nullptr), -1);
    Info_DestroyUpdatedOptions(session, nullptr);
    EXPECT_EQ(Info_UpdateOptions(session, nullptr), -1);
    // The null password is what stops this call, not the null last argument, which is optional.
    // The 0 is the same answer a rejected password gives, so only the empty record below shows
    // that the service was never asked.
    EXPECT_EQ(Info_Duplex_CheckManagement(session, "7001", nullptr, nullptr), 0);
    EXPECT_EQ(Info_Duplex_CheckManagement(session, nullptr, kSecret, nullptr), 0);
    EXPECT_EQ(Info_Duplex_CheckManagementAndWriteCache(session, "7001", nullptr), 0);
    EXPECT_EQ(Info_GetCheckManagementResultFromCache(session, nullptr, kSecret), 0);
    EXPECT_EQ(Info_Duplex_CheckUserManagement(session, "ann", nullptr), 0);
    EXPECT_EQ(Info_Duplex_CheckUserManagementAndWriteCache(session, nullptr, kSecret), 0);
    EXPECT_EQ(Info_GetCheckUserManagementResultFromCache(session, "ann", nullptr), 0);
    EXPECT_EQ(Info_Duplex_GetDigregData(session, nullptr), -1);
    EXPECT_EQ(Info_SimplexDuplex_GetCalib3Info(session, nullptr, nullptr, "2"), -1);
    EXPECT_EQ(Calls(), "");

    // Results kept to 8 bits: 0x100 from the service is 0.
    setenv("ZVFAKEINFO_RESULT", "Info_CapableBiDirection=0x100,Info_CheckDuplex=0x101", 1);
    EXPECT_EQ(Info_CapableBiDirection(session), 0);
    EXPECT_EQ(Info_CheckDuplex(session), 1);
    Info_Terminate(session);

    // Without the user-management names the session opens and those three give 0 uncalled.
    InfoRelaySession *noUsers = Open(kNoUsers);
    ASSERT_NE(noUsers, nullptr);
    Clear();
    EXPECT_EQ(Info_Duplex_CheckUserManagement(noUsers, "ann", kSecret), 0);
    EXPECT_EQ(Info_Duplex_CheckUserManagementAndWriteCache(noUsers, "ann", kSecret), 0);
    EXPECT_EQ(Info_GetCheckUserManagementResultFromCache(noUsers, "ann", kSecret), 0);
    EXPECT_EQ(Calls(), "");
    Info_Terminate(noUsers);
}

// Covers the call that opens a session, sends the data and closes the session in one step. It
// returns 1 for success and 0 for any failure, and on success the caller owns the reply and must
// free it.
TEST_F(RelayTest, OneShotSendHandsOutAReplyOfExactlyItsLength) {
    // A non-null marker that points at nothing. If a call fails to write the pointer, the marker
    // remains and the null checks notice; it must never be read or freed.
    char *reply = reinterpret_cast<char *>(1);
    uint32_t length = 0;
    const char xml[] = "<dict/>";
    setenv("ZVFAKEINFO_REPLY", "<reply>ok</reply>", 1);
    // 7 is the length of <dict/> without its terminating zero. The expected reply length is worked
    // out the same way: <reply> is 7 characters, ok is 2 and </reply> is 8, which makes 17.
    ASSERT_EQ(drivsrctools_InfoFunc_SendMirvaCommand("queue1", kFull, nullptr, xml, 7, &reply,
                                                     &length, 0x1be01, "en"),
              1);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(length, 17u);
    // Built from the pointer and the length, so the check does not depend on a zero byte after the
    // reply. The reply is read after the session has ended, so it has to outlive the service
    // library.
    EXPECT_EQ(std::string(reply, length), "<reply>ok</reply>");
    std::free(reply);
    const auto lines = CallLines();
    ASSERT_EQ(lines.size(), 3u);  // one session a call
    // rfind with position 0 can match only at the start of the line, so comparing its result with
    // 0 is a prefix test. Together the three checks fix the order: open, send, close.
    EXPECT_EQ(lines[0].rfind("Info_Initialize", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Info_SendXmlData", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Info_Terminate", 0), 0u);
    EXPECT_FALSE(InfoLibraryMapped(kFull));

    // A successful answer without data, a failed answer, and missing arguments all give 0 and
    // a null reply.
    unsetenv("ZVFAKEINFO_REPLY");
    // The marker is put back before each failing call; otherwise a null left by the previous one
    // would pass for a fresh write.
    reply = reinterpret_cast<char *>(1);
    EXPECT_EQ(drivsrctools_InfoFunc_SendMirvaCommand("queue1", kFull, nullptr, xml, 7, &reply,
                                                     &length, 0x1be01, "en"),
              0);
    EXPECT_EQ(reply, nullptr);
    setenv("ZVFAKEINFO_REPLY", "<reply/>", 1);
    setenv("ZVFAKEINFO_RESULT", "Info_SendXmlData=-1", 1);
    reply = reinterpret_cast<char *>(1);
    EXPECT_EQ(drivsrctools_InfoFunc_SendMirvaCommand("queue1", kFull, nullptr, xml, 7, &reply,
                                                     &length, 0x1be01, "en"),
              0);
    EXPECT_EQ(reply, nullptr);
    Clear();
    // A data size of 0, and in the next call a null locale, are turned down before any session
    // opens, so the record stays empty.
    EXPECT_EQ(drivsrctools_InfoFunc_SendMirvaCommand("queue1", kFull, nullptr, xml, 0, &reply,
                                                     &length, 1, "en"),
              0);
    EXPECT_EQ(drivsrctools_InfoFunc_SendMirvaCommand("queue1", kFull, nullptr, xml, 7, &reply,
                                                     &length, 1, nullptr),
              0);
    EXPECT_EQ(Calls(), "");

    // The adapter routes through a record that carries the route URI.
    unsetenv("ZVFAKEINFO_RESULT");
    reply = nullptr;
    // The adapters use the opposite convention to the calls they wrap: 0 for success and -1 for
    // failure, where the wrapped call gives 1 and 0.
    EXPECT_EQ(sendXMLData_CallInfo("queue1", xml, 7, &reply, &length, 0x1be01, "en", kFull,
                                   "multi_usb_lumo://x/1"),
              0);
    EXPECT_NE(Calls().find("uri=multi_usb_lumo://x/1 ppd=(null)"), std::string::npos);
    std::free(reply);
    // Here the route URI is required: without one the adapter fails.
    EXPECT_EQ(sendXMLData_CallInfo("queue1", xml, 7, &reply, &length, 1, "en", kFull, nullptr), -1);
}

// Runs the remaining one-shot calls, where the service's answer is turned into 1 or 0 and a
// missing argument gives 0 without opening a session.
TEST_F(RelayTest, OneShotSettingsChecksAndPrinterInfo) {
    // Both 8-bit and index arguments at 0 still make the call.
    EXPECT_EQ(drivsrctools_InfoFunc_SavePreferencePrintSettings(
                  "queue1", kFull, nullptr, "ann", "Ann", kSecret, "12", 0, 0, "en", "m", "c", "a"),
              1);
    EXPECT_NE(Calls().find("Info_SavePreferencePrintSettings"), std::string::npos);
    Clear();
    // Only the last argument differs from the call above, so its null alone accounts for the
    // refusal.
    EXPECT_EQ(
        drivsrctools_InfoFunc_SavePreferencePrintSettings(
            "queue1", kFull, nullptr, "ann", "Ann", kSecret, "12", 0, 0, "en", "m", "c", nullptr),
        0);
    EXPECT_EQ(Calls(), "");  // no session opened
    setenv("ZVFAKEINFO_RESULT", "Info_SaveJobAccountSettings=-1", 1);
    // A service status of -1 becomes 0 here, and the same call without the override gives 1.
    EXPECT_EQ(drivsrctools_InfoFunc_SaveJobAccountSettings(
                  "queue1", kFull, nullptr, "ann", 1, "7001", kSecret, 0, 0, "2", kSecret, "en"),
              0);
    unsetenv("ZVFAKEINFO_RESULT");
    EXPECT_EQ(drivsrctools_InfoFunc_SaveJobAccountSettings(
                  "queue1", kFull, nullptr, "ann", 1, "7001", kSecret, 0, 0, "2", kSecret, "en"),
              1);

    using Check = int (*)(const char *, const char *, InfoDeviceUriRecord *, const char *,
                          const char *, const char *);
    const std::vector<std::pair<Check, const char *>> checks = {
        {drivsrctools_InfoFunc_GetCheckUserManagementResultFromCache,
         "Info_GetCheckUserManagementResultFromCache"},
        {drivsrctools_InfoFunc_CheckUserManagementAndWriteCache,
         "Info_Duplex_CheckUserManagementAndWriteCache"},
        {drivsrctools_InfoFunc_CheckUserManagement, "Info_Duplex_CheckUserManagement"},
        {drivsrctools_InfoFunc_GetCheckManagementResultFromCache,
         "Info_GetCheckManagementResultFromCache"},
        {drivsrctools_InfoFunc_CheckManagementAndWriteCache,
         "Info_Duplex_CheckManagementAndWriteCache"},
        {drivsrctools_InfoFunc_CheckManagement, "Info_Duplex_CheckManagement"},
    };
    for (const auto &[check, entry] : checks) {
        SCOPED_TRACE(entry);
        unsetenv("ZVFAKEINFO_RESULT");
        Clear();
        EXPECT_EQ(check("queue1", kFull, nullptr, "ann", kSecret, "en"), 1);
        EXPECT_NE(Calls().find(entry), std::string::npos);
        setenv("ZVFAKEINFO_RESULT", (std::string(entry) + "=0").c_str(), 1);
        EXPECT_EQ(check("queue1", kFull, nullptr, "ann", kSecret, "en"), 0);
        Clear();
        // The override to 0 is still active, so the result alone would prove nothing. The record
        // was cleared just before, and its staying empty is what shows that a null password stops
        // the call early.
        EXPECT_EQ(check("queue1", kFull, nullptr, "ann", nullptr, "en"), 0);
        EXPECT_EQ(Calls(), "");
    }
    unsetenv("ZVFAKEINFO_RESULT");
    Clear();
    EXPECT_EQ(
        drivsrctools_InfoFunc_CheckManagement("queue1", kFull, nullptr, "7001", kSecret, "en"), 1);
    // This one-shot call has no output for the converted value, so it passes null to the service,
    // and the call still succeeds.
    EXPECT_NE(Calls().find("converted=" + Ptr(nullptr)), std::string::npos);

    // Printer information: the update must succeed and the printer be two-way.
    Clear();
    EXPECT_EQ(drivsrctools_InfoFunc_GetPrinterInfo("queue1", kFull, nullptr, "en"), 1);
    const auto lines = CallLines();
    // The five lines are open, update, duplex check, destroy and close. The option list is
    // destroyed before the session that made it ends.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[1].find("force=1 spec=0000"), std::string::npos);
    EXPECT_EQ(lines[2].rfind("Info_CheckDuplex", 0), 0u);
    EXPECT_EQ(lines[3].rfind("Info_DestroyUpdatedOptions", 0), 0u);
    setenv("ZVFAKEINFO_RESULT", "Info_CreateUpdatedOptions=-1", 1);
    EXPECT_EQ(drivsrctools_InfoFunc_GetPrinterInfo("queue1", kFull, nullptr, "en"), 0);
    // setenv replaces the whole value, so the failure set for Info_CreateUpdatedOptions is gone
    // and only the duplex answer makes this call fail.
    setenv("ZVFAKEINFO_RESULT", "Info_CheckDuplex=0", 1);
    EXPECT_EQ(getPrinterInfo_CallInfo("queue1", "en", kFull, "websrv_lumo://h"), -1);
    unsetenv("ZVFAKEINFO_RESULT");
    EXPECT_EQ(getPrinterInfo_CallInfo("queue1", "en", kFull, "websrv_lumo://h"), 0);
    EXPECT_EQ(drivsrctools_InfoFunc_GetPrinterInfo("queue1", kNoCalib3, nullptr, "en"), 0);
}

// Sends the password through calls that succeed and through one whose library cannot be opened, so
// that messages printed on failure are covered too.
TEST_F(RelayTest, NoPasswordReachesStandardErrorOrTheRecord) {
    testing::internal::CaptureStderr();
    drivsrctools_InfoFunc_CheckManagement("queue1", kFull, nullptr, "7001", kSecret, "en");
    drivsrctools_InfoFunc_CheckUserManagementAndWriteCache("queue1", kFull, nullptr, "ann", kSecret,
                                                           "en");
    drivsrctools_InfoFunc_SaveJobAccountSettings("queue1", kFull, nullptr, "ann", 1, "7001",
                                                 kSecret, 0, 0, "2", kSecret, "en");
    drivsrctools_InfoFunc_SavePreferencePrintSettings("queue1", kFull, nullptr, "ann", "Ann",
                                                      kSecret, "12", 1, 3, "en", "m", "c", "a");
    drivsrctools_InfoFunc_CheckManagement("queue1", kNoCalib3, nullptr, "7001", kSecret, "en");
    const std::string err = testing::internal::GetCapturedStderr();
    // Searches for the start of the password only, so a truncated copy would be found as well.
    EXPECT_EQ(err.find("Hunter2"), std::string::npos);
    EXPECT_EQ(Calls().find("Hunter2"), std::string::npos);
    // Guards the two searches above: an empty record would also contain no password, so at least
    // one call must have been logged.
    EXPECT_NE(Calls().find("Info_SavePreferencePrintSettings"), std::string::npos);
}

}  // namespace

namespace {

// Only the scheme word changes; the rest of the URI is copied as it stands. USB also depends on
// the type text: null gives sock_usb_lumo, HCBQX gives lumo_usb_cdc, and HBQX leaves the URI
// alone. Unlisted schemes, and IPP in capitals, come back unchanged with a result of 0.
TEST(RouteUri, RewritesTheSchemeWordOfTheJudgedUri) {
    struct Case {
        const char *uri;
        const char *pdlType;
        const char *route;
    };
    const Case cases[] = {
        {"ipp://192.0.2.9/ipp/print", nullptr, "websrv_lumo://192.0.2.9/ipp/print"},
        {"ipps://192.0.2.9/ipp/print", nullptr, "websrv_lumos://192.0.2.9/ipp/print"},
        {"lpd://192.0.2.9/queue", "HB1", "websrv_lumo://192.0.2.9/queue"},
        {"socket://192.0.2.9:9100", nullptr, "websrv_lumo://192.0.2.9:9100"},
        {"dnssd://QX._ipp._tcp.local/", nullptr, "websrv_wq_lumo://QX._ipp._tcp.local/"},
        {"mdns://QX", nullptr, "websrv_wq_lumo://QX"},
        {"usb://Zorvan/QX?serial=1", nullptr, "sock_usb_lumo://Zorvan/QX?serial=1"},
        {"usb://Zorvan/QX?serial=1", "HCBQX", "lumo_usb_cdc://Zorvan/QX?serial=1"},
        {"usb://Zorvan/QX?serial=1", "HBQX", "usb://Zorvan/QX?serial=1"},
        {"socket://localhost:9100/?snmp=false/usb://Zorvan/QX", nullptr,
         "socket://localhost:9100/?snmp=false/sock_usb_lumo://Zorvan/QX"},
        {"socket://localhost:9100/?snmp=false/ipp://h/p", "HB",
         "socket://localhost:9100/?snmp=false/websrv_lumo://h/p"},
        // A protected URI without an embedded one is judged from its start.
        {"socket://localhost:9100/plain", nullptr, "websrv_lumo://localhost:9100/plain"},
        {"zorvanuktusb://usb://Zorvan/QX", nullptr, "zorvanuktusb://sock_usb_lumo://Zorvan/QX"},
        {"zorvanuktnet://ipp://h/p", nullptr, "zorvanuktnet://websrv_lumo://h/p"},
        {"file:/dev/null", nullptr, "file:/dev/null"},
        {"http://h/", nullptr, "http://h/"},
        {"IPP://h/", nullptr, "IPP://h/"},
        {"", nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        char *route = nullptr;
        // Even an unchanged or empty URI is handed out as a new string, so each success leaves the
        // caller something to free.
        ASSERT_EQ(makeRouteDeviceURI(c.uri, &route, c.pdlType), 0);
        EXPECT_STREQ(route, c.route);
        std::free(route);
    }
    EXPECT_EQ(makeRouteDeviceURI("ipp://h/", nullptr, nullptr), -1);
}

TEST(RouteUri, BackendUrisTurnTheBackendRelayOffOnlyWhenUnset) {
    char *route = nullptr;
    unsetenv("USEZORVANUKTBACKEND");
    ASSERT_EQ(makeRouteDeviceURI("usb://Zorvan/QX", &route, nullptr), 0);
    std::free(route);
    EXPECT_EQ(std::getenv("USEZORVANUKTBACKEND"), nullptr);
    ASSERT_EQ(makeRouteDeviceURI("zorvanuktusb-no-separator", &route, nullptr), 0);
    std::free(route);
    EXPECT_EQ(std::getenv("USEZORVANUKTBACKEND"), nullptr);
    ASSERT_EQ(makeRouteDeviceURI("zorvanuktusb://usb://Zorvan/QX", &route, nullptr), 0);
    std::free(route);
    EXPECT_STREQ(std::getenv("USEZORVANUKTBACKEND"), "NO");
    setenv("USEZORVANUKTBACKEND", "YES", 1);
    ASSERT_EQ(makeRouteDeviceURI("zorvanuktnet://ipp://h/p", &route, nullptr), 0);
    std::free(route);
    EXPECT_STREQ(std::getenv("USEZORVANUKTBACKEND"), "YES");
    unsetenv("USEZORVANUKTBACKEND");
}

// Checks the text forms used by the command file: reading a reply length, writing the command, and
// which locale and queue names are accepted.
TEST(CommandFile, ReplyLengthAndCommandLine) {
    using zv::relay::ParseReplyLength;
    // Explicit sizes keep the zero bytes inside the strings. The largest accepted length is
    // 16777216, which is 2 to the power 24; one more is refused, as are zero, negative and
    // overflowing numbers. The literal "\0" "12" is split because "\012" would be read as a single
    // octal escape, a newline.
    const std::pair<std::string, long> lengths[] = {
        {std::string("17\0", 3), 17},
        {std::string("16777216\0", 9), 16777216},
        {std::string("5\0garbage", 9), 5},
        {std::string("0\0", 2), -1},
        {std::string("-5\0", 3), -1},
        // The text converted base 10: what follows the digits is not read, a zero byte is not
        // needed, leading blanks and a sign are taken.
        {std::string("12a\0", 4), 12},
        {std::string(" 5\0", 3), 5},
        {std::string("+5\0", 3), 5},
        {"79", 79},
        {std::string("79\0", 3), 79},
        {"4096\r\n", 4096},
        {"abc", -1},
        {std::string("\0"
                     "12",
                     3),
         -1},
        {std::string("16777217\0", 9), -1},
        {std::string("99999999999999999999999\0", 24), -1},
        {"-99999999999999999999999", -1},
        {std::string("\0", 1), -1},
        {"", -1},
    };
    for (const auto &[text, expected] : lengths) {
        SCOPED_TRACE(text);
        // -1 stands for "no length" in the table: ParseReplyLength returns an empty optional, not
        // the number, so "-5" and "abc" look alike here.
        EXPECT_EQ(ParseReplyLength(text).value_or(-1), expected);
    }
    const std::string xml(200, 'x');
    // The command line carries the id in decimal (0x1BE01 is 114177), the XML's length of 200, the
    // locale and the last argument, separated by dots. The XML follows directly after the newline
    // with nothing added.
    EXPECT_EQ(zv::relay::CommandFileText(xml, 0x1BE01, "ja", 50000),
              "#CUPS-COMMAND\ncom.zorvan.CUPSQLM.SendXmlData.114177.200.ja.50000\n" + xml);
    // The longest good name has 16 characters, and the 17-character one below is refused.
    for (const char *good : {"ja", "en_US", "C", "abcdefghijklmnop"}) {
        EXPECT_TRUE(zv::relay::ValidCommandLocale(good)) << good;
    }
    // A dot separates the fields of the command line and a newline ends it, so a locale containing
    // either would change how the command is split up.
    for (const char *bad : {"", "en.UTF-8", "ja\n", "de-DE", "abcdefghijklmnopq"}) {
        EXPECT_FALSE(zv::relay::ValidCommandLocale(bad)) << bad;
    }
    // A slash, "." and ".." have a meaning in file paths, and a newline would break a line-based
    // format, so none of them can pass as a queue name.
    for (const char *bad : {"", ".", "..", "a/b", "a\nb"}) {
        EXPECT_FALSE(zv::relay::ValidQueueName(bad)) << bad;
    }
    EXPECT_TRUE(zv::relay::ValidQueueName("Office_2"));
}

}  // namespace
