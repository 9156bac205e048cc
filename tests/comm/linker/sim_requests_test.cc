// Administrative requests through commAdminCtrl with the simulated printer as the plug-in the
// front end loaded; every reply is read back by xml.etree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "comm/linker/admin_ctrl.h"
#include "tests/comm/device/sim_session.h"
#include "tests/comm/device/xml_readback.h"

namespace {

using zv::test::EtreeLines;
using zv::test::SimSession;

struct Reply {
    int32_t result = 0;
    std::string lines;  // empty without a reply
};

// Sends one request and takes ownership of the reply text, which is freed here once it has been
// turned into lines. An empty request goes out as a null pointer with length 0, so tests write ""
// for requests without a body.
Reply Request(SimSession &sim, int32_t id, const std::string &request) {
    Reply reply;
    char *text = nullptr;
    int32_t length = 0;
    reply.result = commAdminCtrl(sim.context(), id, request.empty() ? nullptr : request.c_str(),
                                 int32_t(request.size()), &text, &length);
    if (text != nullptr) {
        // The text is built from the reported length, so a wrong length shows up as a broken or
        // cut document in the read-back.
        reply.lines = EtreeLines(std::string(text, size_t(length)));
        std::free(text);
    }
    return reply;
}

std::string Long(const char *key, long value) {
    return "<long key=\"" + std::string(key) + "\">" + std::to_string(value) + "</long>";
}
std::string Text(const char *key, const std::string &value) {
    return "<string key=\"" + std::string(key) + "\">" + value + "</string>";
}
// Items are inserted as they are, without escaping, so values must not contain markup characters.
std::string Dict(const std::string &items) {
    return "<?xml version=\"1.0\"?><dict>" + items + "</dict>";
}

std::string Hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: with a signed char, a byte of 0x80 or more would give a negative
    // index into the digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Joins the log lines with newlines so that a test can search for a run of neighbouring lines and
// so check their order.
std::string LogText(const SimSession &sim) {
    std::string text;
    for (const std::string &line : sim.log()) text += line + "\n";
    return text;
}

TEST(SimRequests, ClockIsReadAndSet) {
    SimSession sim("clock 2020-03-04 14:30:30\n");
    ASSERT_TRUE(sim.ready());
    Reply reply = Request(sim, 0x1be00, Dict(Long("Command", 5)));
    ASSERT_EQ(reply.result, 0);
    const std::string read = reply.lines;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The weekday and the milliseconds are left open; the Month is 3 for March, so it counts from
    // 1.
    EXPECT_EQ(read.rfind("/Command long 5\n/Year long 2020\n/Month long 3\n/Day long 4\n"
                         "/DayofWeek string ",
                         0),
              0u)
        << read;
    EXPECT_NE(read.find("\n/Hour long 14\n/Minute long 30\n/Second long 30\n/MilliSecond long "),
              std::string::npos)
        << read;

    // Setting sends the host's local time; reading it back gives that time.
    const time_t before = time(nullptr);
    reply = Request(sim, 0x1be02, "");
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.lines, "");
    // Without a Command item the reply carries Command 0, as the check below expects.
    reply = Request(sim, 0x1be00, Dict(""));
    ASSERT_EQ(reply.result, 0);
    struct tm now {};
    localtime_r(&before, &now);
    const std::string year = "/Year long " + std::to_string(now.tm_year + 1900) + "\n";
    // Only the year is compared, so the seconds that pass between setting and reading do not
    // matter.
    EXPECT_EQ(reply.lines.rfind("/Command long 0\n" + year, 0), 0u) << reply.lines;
}

TEST(SimRequests, XmlCommandsPassThroughAndAWriteThatWouldBlockIsAnErrorReply) {
    {
        SimSession sim("fault status ExecuteMethod 9\n");
        ASSERT_TRUE(sim.ready());
        // The printer's refusal does not make the call fail: the result stays 0 and the error
        // travels in the reply beside the echoed Command.
        const Reply reply = Request(sim, 0x1be01, Dict(Long("Command", 2)));
        EXPECT_EQ(reply.result, 0);
        EXPECT_EQ(reply.lines, "/Command long 2\n/Error long 2\n");
    }
    // Starting the session takes the first four writes; the fifth is the request.
    SimSession sim("fault would-block-write 5\n");
    ASSERT_TRUE(sim.ready());
    const Reply reply = Request(sim, 0x1b05c, "");
    EXPECT_EQ(reply.result, 0);
    // Here too the call returns 0; the blocked write is reported as result_error in the text.
    EXPECT_EQ(reply.lines, "/result_error long 4107\n");
}

TEST(SimRequests, RegistrationGapsAddressAndChecks) {
    SimSession sim(
        "attr 601 2405 u32:7 u16:1 u16:0xFFFF u16:3 u16:4 u16:5 u16:6 u16:7 u16:8 u16:9 u16:10 "
        "u16:11 u16:12\n");
    ASSERT_TRUE(sim.ready());
    Reply reply = Request(sim, 0x1b05c, "");
    ASSERT_EQ(reply.result, 0);
    // The twelve 16-bit values are signed, so 0xFFFF reads back as -1. They follow the 32-bit id
    // in the order left, center, right for black, cyan, magenta and yellow.
    EXPECT_EQ(reply.lines,
              "/id long 7\n/black_gap_left long 1\n/black_gap_center long -1\n"
              "/black_gap_right long 3\n/cyan_gap_left long 4\n/cyan_gap_center long 5\n"
              "/cyan_gap_right long 6\n/magenta_gap_left long 7\n/magenta_gap_center long 8\n"
              "/magenta_gap_right long 9\n/yellow_gap_left long 10\n/yellow_gap_center long 11\n"
              "/yellow_gap_right long 12\n");

    BidiCommonRec *record = sim.record();
    char *old = record->vlpdUri;
    // The replacement is a heap copy like the string it displaces, so the field can still be
    // released with free.
    record->vlpdUri = strdup("usb://Vendor/Model%20X?serial=1/PDLType=qlm");
    std::free(old);
    reply = Request(sim, 0x1b002, "");
    EXPECT_EQ(reply.result, 0);
    // The trailing "/PDLType=qlm" is cut off, while the query and the %20 stay as they were.
    EXPECT_EQ(reply.lines, "/address string \"usb://Vendor/Model%20X?serial=1\"\n");

    // The plug-ins never confirm a password, so every check fails closed.
    for (const char *password : {"", "1234", "secret"}) {
        reply =
            Request(sim, 0x1b003, Dict(Text("check_id", "1") + Text("check_password", password)));
        // The refusal is found in check_result, not in the return value, so a caller that looks
        // only at the result would miss it.
        EXPECT_EQ(reply.result, 0);
        EXPECT_EQ(reply.lines,
                  "/check_result long 22\n/converted_id_get long 0\n/converted_id string \"1\"\n");
        reply = Request(
            sim, 0x1b007,
            Dict(Text("authentication_user", "user") + Text("check_user_password", password)));
        EXPECT_EQ(reply.result, 0);
        EXPECT_EQ(reply.lines, "/check_result long 22\n");
    }
    // The last password tried must not show up in the simulator's log.
    EXPECT_EQ(LogText(sim).find("secret"), std::string::npos);
}

// Calibration objects 5001 to 5004 of characters 2, 3, 2, 2 and halftone types 1, 1, 2, 1.
const std::string kCalibrations =
    "attr 2013 129 u8:1 u8:2\n"
    "object 5001 class 1013\nattr 5001 178 u8:2\nattr 5001 11610 u8:1\n"
    "attr 5001 11616 u8:8 u16:600 u16:600\n"
    "object 5002 class 1013\nattr 5002 178 u8:3\nattr 5002 11610 u8:1\n"
    "object 5003 class 1013\nattr 5003 178 u8:2\nattr 5003 11610 u8:2\n"
    "attr 5003 11616 u8:8 u16:600 u16:0\n"
    "object 5004 class 1013\nattr 5004 178 u8:2\nattr 5004 11610 u8:1\n"
    "attr 5004 11616 u8:8 u16:600 u16:0\n"
    "attr 5004 11613 u8:2 u8:9 u8:2 hex:0102 u8:1 u8:1 hex:03\n"
    "resource 5001 text:first\n"
    "resource 5001 text:second\n"
    "resource 5001 text:third\n";

// Builds a search request. Zero resolutions do not restrict the search: object 5001 is found with
// 0 and 0 although it holds 600 by 600.
std::string Filters(long download, long halftone, long x = 0, long y = 0) {
    return Dict(Long("download_type", download) + Long("halftone_type", halftone) +
                Long("resolution_x", x) + Long("resolution_y", y) + Long("calib_media_type", 0) +
                Long("density_characteristic", 0));
}

TEST(SimRequests, CalibrationHandlesAreKeptAndSearched) {
    SimSession sim(kCalibrations);
    ASSERT_TRUE(sim.ready());
    // A search depends on an earlier 0x1b056 request; before that it fails with -1 instead of
    // reporting no match.
    EXPECT_EQ(Request(sim, 0x1b057, Filters(0, 0x10000)).result, -1) << "nothing kept yet";
    const Reply listed = Request(sim, 0x1b056, Dict(Long("getflag", 0x1F0F)));
    EXPECT_EQ(listed.result, 0);
    EXPECT_EQ(listed.lines, "");
    // Listing gives no reply text. Its outcome is the handle list kept in the device record, which
    // the searches then read.
    EXPECT_EQ(sim.record()->calibrationHandleCount, 4);
    // 0xF0F asks for size, time, character, type and the four byte attributes, not the tables.
    const std::string log = LogText(sim);
    EXPECT_NE(log.find("attributes=[178,11609,180,11610,11617,11612,11618,11619]"),
              std::string::npos)
        << log;

    ASSERT_EQ(Request(sim, 0x1b056, Dict(Long("getflag", 0xFFF))).result, 0);
    // The first object that fits wins. Download type 0 with halftone 0x10000 fits 5001 and 5004
    // and gives 5001; asking for resolution 600 and 0 as well leaves 5004. Download type 1 selects
    // character 3, so 5002, and together with 0x20000 nothing fits, because 5002 has halftone type
    // 1.
    struct Case {
        std::string request;
        const char *handle;  // null: no reply
    } cases[] = {
        {Filters(1, 0x10000), "5002"},  {Filters(0, 0x10000), "5001"},
        {Filters(2, 0x10000), "5001"},  {Filters(0, 0x20000), "5003"},
        {Filters(0, 0), nullptr},       {Filters(0, 0x10000, 600, 0), "5004"},
        {Filters(1, 0x20000), nullptr},
    };
    for (const Case &c : cases) {
        const Reply reply = Request(sim, 0x1b057, c.request);
        // No match is still a success, told apart from a missing list by result 0 and an empty
        // reply.
        EXPECT_EQ(reply.result, 0) << c.request;
        if (c.handle == nullptr) {
            EXPECT_EQ(reply.lines, "") << c.request;
        } else {
            // The newline after the number keeps a longer handle such as 50010 from passing as
            // 5001.
            EXPECT_EQ(reply.lines.rfind("/handle long " + std::string(c.handle) + "\n", 0), 0u)
                << c.request << "\n"
                << reply.lines;
        }
    }
    // Attribute 11613 of object 5004 holds two tables: number 9 with the two bytes 0102 and number
    // 1 with the single byte 03. They come back as yellow and black.
    const Reply tables = Request(sim, 0x1b057, Filters(0, 0x10000, 600, 0));
    EXPECT_NE(tables.lines.find("/yellow_dhalf binary 0102\n"), std::string::npos) << tables.lines;
    EXPECT_NE(tables.lines.find("/black_dhalf binary 03\n"), std::string::npos) << tables.lines;

    // Releasing the list puts the record back to its first state, so the next search fails with -1
    // again.
    EXPECT_EQ(Request(sim, 0x1b059, "").result, 0);
    EXPECT_EQ(sim.record()->calibrationHandleList, nullptr);
    EXPECT_EQ(Request(sim, 0x1b057, Filters(0, 0x10000)).result, -1);
}

TEST(SimRequests, CalibrationDataIsDownloadedOverTheResourceConnection) {
    SimSession sim(kCalibrations);
    ASSERT_TRUE(sim.ready());
    Reply reply = Request(sim, 0x1b058, Dict(Long("handle", 5001)));
    ASSERT_EQ(reply.result, 0);
    // The three resource pieces are joined in the order they are listed, with nothing between
    // them.
    EXPECT_EQ(reply.lines, "/handle long 5001\n/data binary " + Hex("firstsecondthird") + "\n");
    EXPECT_EQ(sim.record()->connections[BIDI_CONNECTION_RESOURCE], nullptr) << "closed again";
    const std::string log = LogText(sim);
    // The two adjoining log lines show that channel 2 is opened just for this download and that
    // AcquireResource is its request number 1.
    EXPECT_NE(log.find("open channel=2\n<- AcquireResource request=1"), std::string::npos) << log;
    EXPECT_NE(log.find("data=\"third\"\nclose channel=2\n"), std::string::npos) << log;
}

TEST(SimRequests, AFailingDownloadStillClosesTheResourceConnection) {
    // Starting the session takes the first four requests; the fifth is the download.
    SimSession sim(kCalibrations + "fault transport-failure 5 4101\n");
    ASSERT_TRUE(sim.ready());
    const Reply reply = Request(sim, 0x1b058, Dict(Long("handle", 5001)));
    // Unlike the blocked write, a transport failure becomes the return value itself, and there is
    // no reply text.
    EXPECT_EQ(reply.result, 4101);
    EXPECT_EQ(reply.lines, "");
    // The connection slot must be emptied on the error path too, or the record would keep a
    // connection that the log shows as closed.
    EXPECT_EQ(sim.record()->connections[BIDI_CONNECTION_RESOURCE], nullptr);
    const std::string log = LogText(sim);
    EXPECT_NE(log.find("close channel=2"), std::string::npos) << log;
}

}  // namespace
