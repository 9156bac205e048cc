// The device XML commands through the real loading path: the simulated-printer plug-in in a
// temporary driver folder under a real plug-in's file name, loaded by the real front end, and
// analyzeXml called through the bound entry table. Replies are read by xmllint and Python's
// xml.etree; what reached the printer by the simulated printer's record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/comm/device/sim_session.h"
#include "tests/comm/device/xml_readback.h"

namespace {

using zv::test::CountOf;

// The simulated printer's session, with analyzeXml called through the bound entry table.
class SimDevice : public zv::test::SimSession {
public:
    explicit SimDevice(const std::string &state, zv::test::SimPlugin plugin = zv::test::kSimUsb)
        : SimSession(state, plugin) {}

    // analyzeXml's result and the reply as xml.etree lines ("" without a reply).
    int Call(const std::string &request, std::string &lines) {
        // Cleared first, so that a call without a reply cannot leave the text of an earlier one
        // for the caller to compare.
        lines.clear();
        CommContext *session = context();
        // -100 keeps a session that never came up apart from -1, which the tests expect for a
        // refused request.
        if (session == nullptr || session->adminTable == nullptr) return -100;
        char *reply = nullptr;
        int length = -1;
        // The request is passed with its length. The reply comes back as a heap block with its own
        // length; it is copied into a string and then freed here.
        const int result = session->adminTable->analyzeXml(session, request.data(),
                                                           int(request.size()), &reply, &length);
        if (reply == nullptr) return result;
        lines = zv::test::EtreeLines(std::string(reply, std::size_t(length)));
        std::free(reply);
        return result;
    }
    // The record is read anew at each call, so a test can count packets before and after a step.
    std::string Log() const { return recordFile("packets.log"); }
};

// The helpers below paste their text in unescaped, so a value with XML special characters would
// change the request's structure.
std::string Request(const std::string &items) {
    return "<?xml version=\"1.0\"?><dict>" + items + "</dict>";
}
std::string Long(const char *key, long value) {
    return std::string("<long key=\"") + key + "\">" + std::to_string(value) + "</long>";
}
std::string Text(const char *key, const std::string &value) {
    return std::string("<string key=\"") + key + "\">" + value + "</string>";
}
// The numbers inside the array carry no key; their order is their only identity.
std::string Longs(const char *key, const std::vector<long> &values) {
    std::string out = std::string("<array key=\"") + key + "\">";
    for (const long v : values) out += "<long>" + std::to_string(v) + "</long>";
    return out + "</array>";
}

// A failed method call is still an answered request: analyzeXml returns 0 and the failure is
// reported in the reply. The same printer fault gives error 1 under the web-service name and 2
// under the USB name.
TEST(SimPluginXml, AFailingMethodCallRepliesWithThePluginsErrorByItsName) {
    const struct {
        zv::test::SimPlugin plugin;
        const char *error;
    } cases[] = {
        {zv::test::kSimWebService, "/Error long 1\n"},
        {zv::test::kSimUsb, "/Error long 2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plugin.file);
        SimDevice device("fault status ExecuteMethod 9\n", c.plugin);
        std::string lines;
        EXPECT_EQ(device.Call(Request(Long("Command", 2)), lines), 0);
        EXPECT_EQ(lines, std::string("/Command long 2\n") + c.error);
    }
}

TEST(SimPluginXml, RequestsThatCannotBeReadSendNothingAndWriteNoReply) {
    SimDevice device("");
    // 64 ids are one more than the 63 a single request can carry, so the id list, and likewise the
    // job list below, is refused as a whole and not split.
    std::vector<long> ids(64, 100043);
    // Each request breaks one rule: an unknown command, a command given as text, broken XML, a
    // missing or overlong list, or a missing or unknown operation or parameter. Some are close to
    // valid ones: Operation 11 takes Param 6 but not 5, and Operation 13 takes the text "Wireress"
    // but not "Wireless".
    const std::string requests[] = {
        Request(Long("Command", 9)),
        Request(Long("Command", 11)),
        Request(Text("Command", "2")),
        "not xml",
        Request(Long("Command", 4) + Long("JobID", 12)),
        Request(Long("Command", 6) + Long("Operation", 11) + Long("Param", 5)),
        Request(Long("Command", 6) + Long("Operation", 13) + Text("Param", "Wireless")),
        Request(Long("Command", 6) + Long("Operation", 6) + Long("Param", 4)),
        Request(Long("Command", 6)),
        Request(Long("Command", 5) + Longs("IDList", ids)),
        Request(Long("Command", 5)),
        Request(Long("Command", 3) + Longs("JobList", std::vector<long>(64, 1))),
        Request(Long("Command", 3)),
        Request(Long("Command", 7)),
    };
    // Opening the session already sent packets, so the check is that this number stays the same,
    // not that it is zero.
    const std::size_t before = CountOf(device.Log(), "<- ");
    for (const std::string &request : requests) {
        std::string lines = "unset";
        EXPECT_EQ(device.Call(request, lines), -1) << request;
        EXPECT_EQ(lines, "") << request;
    }
    EXPECT_EQ(CountOf(device.Log(), "<- "), before) << device.Log();
}

// The XML numbers are not the protocol's: Operation 6 with Param 1 is sent as code 15 hex with
// value 9, and Operation 11 with Param 6 as code 1E hex with value 1. A job id goes through
// unchanged, 12 as 0000000C.
TEST(SimPluginXml, JobAndDeviceOperationsSendTheirProtocolCodes) {
    SimDevice device("");
    const struct {
        std::string request;
        const char *params;
        std::string lines;
    } cases[] = {
        {Request(Long("Command", 4) + Long("Operation", 0) + Long("JobID", 12)),
         "params=0x000605020000000C", "/Command long 4\n"},
        {Request(Long("Command", 6) + Long("Operation", 11) + Long("Param", 6)),
         "params=0x00060B1E00000001", "/Command long 6\n/Operation long 11\n/Result long 1\n"},
        {Request(Long("Command", 6) + Long("Operation", 13) + Text("Param", "Wireress")),
         "params=0x00060B2000000001", "/Command long 6\n/Operation long 13\n/Result long 1\n"},
        // A status operation reports the XML value of the printer's result.
        {Request(Long("Command", 6) + Long("Operation", 14)), "params=0x00060B2100000000",
         "/Command long 6\n/Operation long 14\n/Result long 1\n"},
        {Request(Long("Command", 6) + Long("Operation", 6) + Long("Param", 1)),
         "params=0x00060B1500000009", "/Command long 6\n/Operation long 6\n/Result long 9\n"},
    };
    // All cases share one device and its record keeps growing, so each expected parameter string
    // has to differ from those of the earlier cases.
    for (const auto &c : cases) {
        std::string lines;
        EXPECT_EQ(device.Call(c.request, lines), 0) << c.request;
        EXPECT_EQ(lines, c.lines) << c.request;
        EXPECT_NE(device.Log().find(c.params), std::string::npos) << c.params << device.Log();
    }
}

TEST(SimPluginXml, StatusWithTheSalesAreaSetsTheClockFirstWhenThePrinterAsks) {
    // The 0x400 in status word 3 is what makes the reply say NeedSetTime, and the value 2 stored
    // under item 44 is what is reported as North America.
    SimDevice device(
        "ex-status-count 1\nex-status-word 3 0x400\nex-data 44 u32:2\n"
        "clock 2020-03-04 14:30:30\n");
    std::string lines;
    EXPECT_EQ(device.Call(Request(Long("Command", 0) + Long("GetAreaInfo", 1)), lines), 0);
    EXPECT_NE(lines.find("/Operation[0] string \"NeedSetTime\"\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("/AreaInfo string \"North America\"\n"), std::string::npos) << lines;
    const std::string log = device.Log();
    const std::size_t setTime = log.find("<- SetDateTime");
    // The leading 06 is the number of bytes that follow, and 2C at the end is item 44, the sales
    // area.
    const std::size_t areaRequest = log.find("params=0x0606010000002C");
    // Both positions must be found before they are compared: npos is the largest value, so a
    // missing area request would otherwise pass the order check.
    ASSERT_NE(setTime, std::string::npos) << log;
    ASSERT_NE(areaRequest, std::string::npos) << log;
    EXPECT_LT(setTime, areaRequest);

    // Without the flag, or without the area asked: no clock, no area.
    SimDevice quiet("ex-status-count 1\nex-data 44 u32:2\n");
    EXPECT_EQ(quiet.Call(Request(Long("Command", 0)), lines), 0);
    EXPECT_EQ(lines.find("AreaInfo"), std::string::npos) << lines;
    EXPECT_EQ(quiet.Log().find("SetDateTime"), std::string::npos);
    EXPECT_EQ(quiet.Log().find("params=0x060601"), std::string::npos);
}

// The status words are written whenever the reply carries them, whatever its value A says.
TEST(SimPluginXml, StatusWordsAreWrittenWhateverValueAComesWithThem) {
    std::string expected;
    // The first reply is kept as the expected text and the replies for 0 and 7 must equal it in
    // full, so the value may not show up anywhere in the reply.
    for (const int valueA : {1, 0, 7}) {
        SCOPED_TRACE(valueA);
        // Each set bit gives one entry: 0x81 has two bits set and yields two operations, 0xB0 has
        // three and yields three wait details.
        SimDevice device("ex-status-count " + std::to_string(valueA) +
                         "\nex-status-word 3 0x81\nex-status-word 12 0xB0\n");
        std::string lines;
        EXPECT_EQ(device.Call(Request(Long("Command", 0)), lines), 0);
        for (const char *line :
             {"/Operation[0] string \"ErrorSkip\"\n", "/Operation[1] string \"Consumable\"\n",
              "/WaitDetail[0] string \"WT_Regi\"\n", "/WaitDetail[1] string \"WT_EjectPaper\"\n",
              "/WaitDetail[2] string \"WT_LiftUp\"\n"}) {
            EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
        }
        if (expected.empty()) expected = lines;
        EXPECT_EQ(lines, expected);
    }
}

// The first parameter byte counts the bytes after it: two of header and four for each id. For 63
// ids that is 254, or FE; a 64th would need 258, which no longer fits in a byte.
TEST(SimPluginXml, AllJobsAreAskedInBatchesOfAtMost63) {
    // Three jobs fit in one request, while 70 need two, of 63 and 7 ids.
    for (const int jobs : {3, 70}) {
        SCOPED_TRACE(jobs);
        std::string state;
        for (int id = 1; id <= jobs; ++id) state += "ex-job " + std::to_string(id) + "\n";
        SimDevice device(state);
        std::string lines;
        EXPECT_EQ(device.Call(Request(Long("Command", 10)), lines), 0);
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // reply begins with the command.
        EXPECT_EQ(lines.rfind("/Command long 10\n", 0), 0u) << lines;
        EXPECT_EQ(CountOf(lines, " dict index="), std::size_t(jobs)) << lines;
        // The last index is 69 for 70 jobs: the numbering runs on through the second batch and
        // does not start again at 0.
        EXPECT_NE(lines.find("/JobList#" + std::to_string(jobs - 1) +
                             " dict index=" + std::to_string(jobs - 1)),
                  std::string::npos);
        const std::string log = device.Log();
        if (jobs == 3) {
            EXPECT_EQ(CountOf(log, "params=0x0E0403"), 1u) << log;
        } else {
            // 3F is 63 ids and 07 the remaining 7, with the length bytes FE for 254 and 1E for 30.
            EXPECT_EQ(CountOf(log, "params=0xFE043F"), 1u) << log;
            EXPECT_EQ(CountOf(log, "params=0x1E0407"), 1u) << log;
        }
    }
}

TEST(SimPluginXml, SetDataThenGetDataOfTheSameItemsRoundTrips) {
    SimDevice device("");
    // The four items take different forms in XML: a number, a keyword, a dotted address, and an
    // array that mixes keywords with numbers.
    const std::string items =
        "<dict key=\"ItemList\" index=\"0\">" + Long("ID", 120712) + Long("Item", 300) +
        "</dict><dict key=\"ItemList\" index=\"1\">" + Long("ID", 673) + Text("Item", "Mode2") +
        "</dict><dict key=\"ItemList\" index=\"2\">" + Long("ID", 120103) +
        Text("Item", "10.0.12.1") + "</dict><dict key=\"ItemList\" index=\"3\">" + Long("ID", 954) +
        "<array key=\"Item\"><string>Size_A4</string><string>Type_Stationary</string>"
        "<string>Orientation_Long_Edge</string><long>210</long><long>297</long>"
        "<string>mm</string></array></dict>";
    std::string lines;
    EXPECT_EQ(device.Call(Request(Long("Command", 7) + items), lines), 0);
    EXPECT_EQ(lines,
              "/Command long 7\n/IDList array\n/IDList[0] long 120712\n/IDList[1] long 673\n"
              "/IDList[2] long 120103\n/IDList[3] long 954\n");
    // The printer keeps what was set, so the ids are asked for in the same order and the values
    // come back through the decoding side. The number 300 returns as 44, its low byte: 300 - 256.
    EXPECT_EQ(device.Call(Request(Long("Command", 5) + Longs("IDList", {120712, 673, 120103, 954})),
                          lines),
              0);
    EXPECT_EQ(lines,
              "/Command long 5\n"
              "/ItemList#0 dict index=0\n/ItemList#0/ID long 120712\n/ItemList#0/Item long 44\n"
              "/ItemList#1 dict index=1\n/ItemList#1/ID long 673\n"
              "/ItemList#1/Item string \"Mode2\"\n"
              "/ItemList#2 dict index=2\n/ItemList#2/ID long 120103\n"
              "/ItemList#2/Item string \"10.0.12.1\"\n"
              "/ItemList#3 dict index=3\n/ItemList#3/ID long 954\n/ItemList#3/Item array\n"
              "/ItemList#3/Item[0] string \"Size_A4\"\n"
              "/ItemList#3/Item[1] string \"Type_Stationary\"\n"
              "/ItemList#3/Item[2] string \"Orientation_Long_Edge\"\n"
              "/ItemList#3/Item[3] long 210\n/ItemList#3/Item[4] long 297\n"
              "/ItemList#3/Item[5] string \"mm\"\n");

    // One item that cannot be made fails the whole request before anything is sent.
    const std::size_t before = CountOf(device.Log(), "<- ");
    // The first four items are the ones accepted above, and only the fifth is bad, with a mode
    // that has no code. Since items are all converted before sending, the good ones do not reach
    // the printer either.
    EXPECT_EQ(
        device.Call(Request(Long("Command", 7) + items + "<dict key=\"ItemList\" index=\"4\">" +
                            Long("ID", 673) + Text("Item", "Mode9") + "</dict>"),
                    lines),
        -1);
    EXPECT_EQ(CountOf(device.Log(), "<- "), before);
}

TEST(SimPluginXml, WirelessKeysNeverReachThePrintersRecord) {
    SimDevice device("");
    const std::string request =
        Request(Long("Command", 7) + "<dict key=\"ItemList\" index=\"0\">" + Long("ID", 120794) +
                Text("SSID", "net") + Text("Security", "WPA2-PSK") + Text("WPASecurity", "Auto") +
                Text("PSKInput", "ASCII") + Text("PSK", "sekritpassphrase") + "</dict>");
    std::string lines;
    EXPECT_EQ(device.Call(request, lines), 0);
    // The reply names just the id of the stored item, so neither the network name nor the key is
    // repeated to the caller.
    EXPECT_EQ(lines, "/Command long 7\n/IDList array\n/IDList[0] long 120794\n");
    // "sekrit" in hex.
    EXPECT_EQ(device.Log().find("73656B726974"), std::string::npos);
}

}  // namespace
