// Forms, files, file boxes, capability queries, function words, fax lines, users, logs and the
// binary resource read, called by name in the simulated-printer plug-in that the real front end
// loaded, on the device record's control connection.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "comm/linker/comm_api.h"
#include "comm/ordo/ordo_capability.h"
#include "comm/ordo/ordo_fax_account.h"
#include "comm/ordo/ordo_files.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_session.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/comm/device/sim_session.h"
#include "tests/support/test_util.h"

namespace {

using zv::test::Handle;
using zv::test::SimSession;

// The first byte holds the length and the characters follow without a terminator, so the length
// has to come from that byte: 5 then F o r m A gives "FormA".
std::string text(const uint8_t *string8) {
    return {reinterpret_cast<const char *>(string8) + 1, string8[0]};
}

// ---- Forms, files and boxes ----

std::string filesState() {
    // Object numbers are decimal here and file numbers partly hex: 0x6001 is 24577 and 0x6002 is
    // 24578, the two objects that carry attribute 11716. Their values 0 and 7 differ so that a
    // mix-up of the two forms shows. Box 2102 is a container with no file in it, and box 2103
    // holds one. File 3001 names document 4001 through attribute 2027. In the dates, 7E8530 packs
    // the year in twelve bits (0x7E8 is 2024), the month in four (5) and the day in the next five
    // (00110 is 6).
    std::string s =
        "object 5001 class 1015\nobject 5002 class 1015\n"
        "attr 5001 11804 u16:106 str8:FormA\nattr 5002 11804 u16:106 str8:FormB\n"
        "attr 5001 11806 hex:7E8530000E1E7530\nattr 5002 11806 hex:7E8530000E1E7530\n"
        // A thumbnail (lowest byte 255) listed before the form file.
        "attr 5001 231 u16:2 u32:0x60FF u32:0x6001\nattr 5002 231 u16:1 u32:0x6002\n"
        "attr 24577 11716 u8:0\nattr 24578 11716 u8:7\n"
        "object 2101 class 1002\nobject 2102 class 1002\nobject 2103 class 1002\n"
        "attr 2101 10617 u16:1\nattr 2102 10617 u16:2\nattr 2103 10617 u16:3\n"
        "attr 2101 10601 u16:106 str8:Box1\nattr 2102 10601 u16:106 str8:Box2\n"
        "attr 2103 10601 u16:106 str8:Box3\n"
        "container 2102\nobject 3100 class 201 in 2103\n"
        "attr 3001 4 u16:106 str8:Doc1\nattr 3001 283 u8:5\nattr 3001 263 u32:9 u8:2\n"
        "attr 3001 9 hex:7E8530000E1E7530\nattr 3001 2027 u16:1 u32:4001\n"
        "attr 4001 2029 u8:1 u8:0 u16:26 u32:2100 u32:2970\nattr 4001 2214 u8:0 u16:600\n"
        "attr 4001 2158 u8:0 u8:3 u8:4 str8:x\n";
    // Twenty-five files, 3001 to 3025, fill two whole batches of ten and one of five. Only 3001
    // has attributes; the other 24 are bare objects, and listing the box must still succeed.
    for (int i = 1; i <= 25; ++i)
        s += "object " + std::to_string(3000 + i) + " class 201 in 2101\n";
    return s;
}

// Each list call fills a handle and a count, and the matching info call then takes that handle and
// an index from zero, so every list has to be fetched before its entries are read. The index equal
// to the count is tried for forms and for files and must give -50.
TEST(SimAdminPluginFiles, FormsFilesAndBoxesByName) {
    SimSession sim(filesState());
    ASSERT_TRUE(sim.ready());

    // The list calls take a handle by value and put their data behind it, so the value kept here
    // stays the one to dispose of. Declared after the session, these handles are released before
    // the plug-in is closed.
    const Handle formList, boxList, fileList;
    McdHandle forms = formList.handle;
    int32_t count = 0;
    ASSERT_EQ(SIM_FN(sim, glue_ordoGetFormList)(sim.control, forms, &count), 0);
    ASSERT_EQ(count, 2);
    const auto formInfo = SIM_FN(sim, glue_ordoGetFormInfo);
    uint32_t object = 0;
    // Thirty-three bytes are a length byte and up to 32 characters. The flag starts at 9, which
    // neither form uses, so the 0 expected first must really have been written.
    uint8_t name[33] = {}, flag = 9;
    DateTimeRec when{};
    // Null stands for an output that is not wanted; the second call also leaves out the date.
    ASSERT_EQ(formInfo(sim.control, forms, 0, &object, nullptr, name, &when, &flag), 0);
    EXPECT_EQ(object, 5001u);
    EXPECT_EQ(text(name), "FormA");
    EXPECT_EQ(when.year, 2024);
    EXPECT_EQ(when.month, 5);
    EXPECT_EQ(flag, 0) << "the thumbnail was skipped: the flag is that of file 0x6001";
    ASSERT_EQ(formInfo(sim.control, forms, 1, &object, nullptr, name, nullptr, &flag), 0);
    EXPECT_EQ(text(name), "FormB");
    EXPECT_EQ(flag, 7) << "the second form's files were read from its own record";
    // Two forms have the indices 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(formInfo(sim.control, forms, 2, &object, nullptr, name, nullptr, &flag), -50);

    McdHandle boxes = boxList.handle;
    ASSERT_EQ(SIM_FN(sim, glue_ordoGetFileBoxList)(sim.control, 1, boxes, &count), 0);
    ASSERT_EQ(count, 3);
    const auto boxInfo = SIM_FN(sim, glue_ordoGetFileBoxInfo);
    const struct {
        uint32_t number;
        const char *name;
        int32_t files;
        int32_t empty;
    } expected[] = {{1, "Box1", 25, 0}, {2, "Box2", 0, 1}, {3, "Box3", 1, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        uint32_t number = 0;
        // Starting at -1 makes a written zero visible, which matters for box 2 with its 0 files
        // and for the empty mark of the other two.
        int32_t files = -1, empty = -1;
        ASSERT_EQ(boxInfo(sim.control, boxes, i, &number, nullptr, name, nullptr, nullptr, &files,
                          &empty),
                  0);
        EXPECT_EQ(number, expected[i].number);
        EXPECT_EQ(text(name), expected[i].name);
        EXPECT_EQ(files, expected[i].files) << i;
        EXPECT_EQ(empty, expected[i].empty) << i;
    }

    McdHandle files = fileList.handle;
    uint32_t flags = 0;
    // The packet record grows over the whole session and already holds the reads for forms and
    // boxes, so only the Get2 requests past this count belong to the file list.
    const std::size_t get2Before = sim.requests("Get2").size();
    ASSERT_EQ(SIM_FN(sim, glue_ordoGetFileList)(sim.control, 2101, 0, files, &count,
                                                kOrdoFileListWith311, &flags),
              0);
    ASSERT_EQ(count, 25);
    EXPECT_EQ(flags, kOrdoFileListWith311) << "no file carries attribute 311";
    // Every attribute read goes out in batches of 10, 10 and 5 objects.
    const std::vector<std::string> get2 = sim.requests("Get2");
    // One entry for each Get2 request, in the order sent, holding the number of objects it asked
    // for.
    std::vector<std::size_t> batches;
    for (std::size_t i = get2Before; i < get2.size(); ++i) {
        const std::string &line = get2[i];
        const std::size_t open = line.find("objects=[");
        ASSERT_NE(open, std::string::npos) << line;
        // The piece runs from "objects=[" up to the closing bracket, which keeps the commas of the
        // attribute list out of the count. One comma more or less than the objects:
        // "objects=[3001,3002" has one comma and counts as 2.
        const std::string list = line.substr(open, line.find(']', open) - open);
        batches.push_back(std::size_t(std::count(list.begin(), list.end(), ',')) + 1);
    }
    // Ten attributes in three batches each, then the one document.
    ASSERT_EQ(batches.size(), 31u) << ::testing::PrintToString(
        std::vector<std::string>(get2.begin() + std::ptrdiff_t(get2Before), get2.end()));
    // Attribute number a owns the entries 3a to 3a+2, so the last one, a = 9, owns 27 to 29 and
    // leaves entry 30 for the document. The check therefore also fixes the order: all batches of
    // one attribute go out before the next attribute starts.
    for (std::size_t a = 0; a < 10; ++a) {
        EXPECT_EQ(batches[3 * a], 10u);
        EXPECT_EQ(batches[3 * a + 1], 10u);
        EXPECT_EQ(batches[3 * a + 2], 5u);
    }
    // Only file 3001 names a document, so a single object, 4001, is left to read.
    EXPECT_EQ(batches[30], 1u);
    const auto fileInfo = SIM_FN(sim, glue_ordoGetFileInfo);
    uint8_t a283 = 0, a2029a = 0, a2158a = 0, a2158b = 0;
    uint32_t a263 = 0, a2029c = 0;
    int32_t a263b = 0, codeSet = 0;
    uint16_t a2214 = 0;
    // Index 0 is file 3001, the one with attributes. The variables are named after the attribute
    // each value comes from; those of 2029, 2214 and 2158 belong to document 4001, so they also
    // prove that the file was joined to its document.
    ASSERT_EQ(fileInfo(sim.control, files, 0, &object, name, &codeSet, nullptr, nullptr, &a283,
                       nullptr, nullptr, &a263, &a263b, &when, &a2029a, nullptr, &a2029c, nullptr,
                       &a2214, &a2158a, &a2158b, nullptr, nullptr),
              0);
    EXPECT_EQ(object, 3001u);
    EXPECT_EQ(text(name), "Doc1");
    EXPECT_EQ(codeSet, 106);
    EXPECT_EQ(a283, 5);
    EXPECT_EQ(a263, 9u);
    EXPECT_EQ(a263b, 2);
    // The day is the five bits after the month in 7E8530: 0x30 is 00110000, and its upper five
    // bits make 6.
    EXPECT_EQ(when.day, 6);
    EXPECT_EQ(a2029a, 1);
    EXPECT_EQ(a2029c, 2100u);
    EXPECT_EQ(a2214, 600);
    // Attribute 2158 starts with the bytes 0, 3 and 4; the leading 0 is not among the values
    // returned here, which are the second and third.
    EXPECT_EQ(a2158a, 3);
    EXPECT_EQ(a2158b, 4);
    // The 25 files end at index 24, so 25 is refused.
    EXPECT_EQ(fileInfo(sim.control, files, 25, &object, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              -50);
}

// ---- Capability decoders ----

struct DecoderRow {
    const char *name;
    // The printer's state for this row alone; each row gets a session of its own, so no attribute
    // carries over to the next.
    std::string state;
    std::function<void(SimSession &)> check;
};

// The check of a document-format row: the format bits and the version of format 137 (left 0
// when its text does not make one).
std::function<void(SimSession &)> formatsAre(uint32_t expected, uint16_t expectedVersion) {
    // The expected values are captured by copy because the returned function runs from the table,
    // after this call and its parameters are gone.
    return [=](SimSession &sim) {
        uint32_t formats = 0;
        // The odd start value shows that the version is written even when it comes out as 0, as
        // for the text that is too long.
        uint16_t version = 0xABCD;
        EXPECT_EQ(
            SIM_FN(sim, glue_ordoGetDocumentFormatSupportted)(sim.control, &formats, &version), 0);
        // Format 137 gives bit 0x08 and format 39 gives 0x01, so the row listing both expects
        // 0x09.
        EXPECT_EQ(formats, expected);
        EXPECT_EQ(version, expectedVersion);
    };
}

TEST(SimAdminPluginFiles, CapabilityDecodersByName) {
    const DecoderRow rows[] = {
        {"resolutions: only the square 600 counts",
         "attr 501 109 u8:2 u8:8 u16:600 u16:600 u8:1 u8:8 u16:1200 u16:600 u8:1\n",
         [](SimSession &sim) {
             uint32_t flags = 0;
             EXPECT_EQ(SIM_FN(sim, glue_ordoGetResolutionsSupported)(sim.control, &flags), 0);
             // The 600 by 600 entry alone sets 0x02; the 1200 by 600 entry must add no bit of its
             // own.
             EXPECT_EQ(flags, 0x02u);
         }},
        {"management level 5 is no level", "attr 101 115 u8:5\n",
         [](SimSession &sim) {
             // Starts at 9 so that the 0 has to come from the call.
             uint8_t flag = 9;
             EXPECT_EQ(SIM_FN(sim, glue_ordoGetManagementLevelSupport)(sim.control, &flag), 0);
             EXPECT_EQ(flag, 0);
         }},
        {"secured printing through the job-service list",
         "attr 501 135 u16:1 u16:89 u8:1\nattr 501 161 u8:0\nattr 501 89 u8:2 u8:3 u8:6\n",
         [](SimSession &sim) {
             uint8_t flag = 0;
             EXPECT_EQ(SIM_FN(sim, glue_ordoGetSecuredSupport)(sim.control, &flag), 0);
             // Attribute 161 is 0 in this state, so the 1 has to come from the list: 135 names
             // attribute 89, and 89 holds the values 3 and 6.
             EXPECT_EQ(flag, 1);
         }},
        {"format 137 version 1.20", "attr 501 100 u8:1 u8:137 u8:0 str8:1.20 u8:1\n",
         formatsAre(0x08, 0x1200)},
        {"format 137 version 1.2.0.1",
         "attr 501 100 u8:2 u8:39 u8:1 u8:0 str8: u8:1 u8:137 u8:0 str8:1.2.0.1 u8:1\n",
         formatsAre(0x09, 0x1201)},
        {"format 137 text too long for a version",
         "attr 501 100 u8:1 u8:137 u8:0 str8:10.200 u8:1\n", formatsAre(0x08, 0)},
    };
    // The session is rebuilt inside the loop and ends with each pass. Two must not overlap, since
    // the constructor sets process-wide environment variables and the destructor removes them.
    for (const DecoderRow &row : rows) {
        SCOPED_TRACE(row.name);
        SimSession sim(row.state);
        ASSERT_TRUE(sim.ready());
        row.check(sim);
    }
    // A unit of kind 1 loses its family prefix.
    SimSession sim(
        "attr 101 1016 u16:2 u8:1 u16:106 str8:TEMS:ABC hex:00000000000000000000000000000000"
        " u8:2 u16:106 str8:Feeder hex:00000000000000000000000700000000\n");
    ASSERT_TRUE(sim.ready());
    uint8_t unit1 = 0, unit2 = 0, name[33] = {};
    uint32_t unit2Value = 0;
    EXPECT_EQ(
        SIM_FN(sim, glue_ordoGetOptionalUnitsSupport)(sim.control, nullptr, nullptr, &unit2,
                                                      &unit2Value, &unit1, name, nullptr, nullptr),
        0);
    EXPECT_EQ(unit1, 1);
    EXPECT_EQ(text(name), "ABC");
    EXPECT_EQ(unit2, 1);
    // The sixteen bytes of the second unit read as four big-endian words, 0, 0, 7 and 0; the value
    // is the third.
    EXPECT_EQ(unit2Value, 7u);
}

// ---- Function words ----

constexpr const char *kAllBits =
    "attr 501 209 u8:4 u8:2 u8:1 u8:3 u8:1 u8:4 u8:1 u8:7 u8:1\n"
    "attr 101 115 u8:4\nattr 501 161 u8:1\n"
    "attr 501 2187 u8:3 u8:1 u8:1 u8:2 u8:1 u8:3 u8:1\n"
    "attr 101 1002 u16:1 u16:1002 u8:1\nobject 2101 class 1002\n"
    "attr 501 63 u16:2 u16:12 u8:1 u16:7 u8:1\n"
    "attr 501 64 u16:4 u16:2301 u8:1 u16:275 u8:1 u16:2194 u8:1 u16:2337 u8:1\n"
    "attr 501 65 u16:1 u16:2313 u8:1\n"
    "attr 501 2113 u8:1 u8:9 u8:1\nattr 501 2097 u8:3 u8:1 u8:1 u8:2 u8:1 u8:3 u8:1\n"
    "attr 501 2125 u8:1 u8:5 u8:1\nattr 501 2372 u8:1\n"
    "attr 501 212 u16:3 u16:33 u8:1 u16:34 u8:1 u16:35 u8:1\n";

// The same state is run twice. The first run yields the full words and the position of the third
// step's request; the second run makes exactly that request fail. This works only if both sessions
// send the same requests in the same order up to that point.
TEST(SimAdminPluginFiles, FunctionWordsGatherEveryStepAndStopAtATransportFailure) {
    // Kept outside the block because the second session needs it, while the block makes the first
    // session end before the second begins.
    std::size_t securedRequest = 0;
    {
        SimSession sim(kAllBits);
        ASSERT_TRUE(sim.ready());
        uint32_t word = 0;
        EXPECT_EQ(SIM_FN(sim, glue_ordoGetfunc_forDriver)(sim.control, &word), 0);
        EXPECT_EQ(word, 0x3FF7E3u);
        uint32_t monitor = 0;
        EXPECT_EQ(SIM_FN(sim, glue_ordoGetfunc_forMonitor)(sim.control, &monitor), 0);
        EXPECT_EQ(monitor, 0x02u | 0x04u | 0x200u);
        // Where the third step's request stands among all requests of the connection.
        std::size_t n = 0;
        for (const std::string &line : sim.log()) {
            // Only lines that start with "<- " are requests; the others must not be counted, or
            // the fault would hit the wrong one.
            if (line.rfind("<- ", 0) != 0) continue;
            ++n;
            // The closing bracket in "attributes=[161]" demands a request for that attribute
            // alone. The count is raised before this check, so the first request is number 1.
            if (line.find("objects=[501]") != std::string::npos &&
                line.find("attributes=[161]") != std::string::npos) {
                securedRequest = n;
                break;
            }
        }
        ASSERT_NE(securedRequest, 0u);
    }
    // The added line makes the request of that number fail with 4101, the code the call must hand
    // back unchanged.
    SimSession sim(std::string(kAllBits) + "fault transport-failure " +
                   std::to_string(securedRequest) + " 4101\n");
    ASSERT_TRUE(sim.ready());
    uint32_t word = 0;
    EXPECT_EQ(SIM_FN(sim, glue_ordoGetfunc_forDriver)(sim.control, &word), 4101);
    // 0x143 with 0x20 is 0x163, which is part of the full word 0x3FF7E3: the word is filled step
    // by step and not cleared on failure.
    EXPECT_EQ(word, 0x143u | 0x20u) << "the first two steps' bits stay";
    for (const std::string &line : sim.requests("Get2"))
        EXPECT_EQ(line.find("attributes=[2187]"), std::string::npos) << "no step after the third";
}

// ---- Fax lines, users, logs, resources ----

TEST(SimAdminPluginFiles, FaxUsersLogsAndResourcesByName) {
    // The canned parameters end in a length byte 8 and eight digits: 3030303030303037 is
    // "00000007" and 3132333435363738 is "12345678". The answers carry 1 for found and then the
    // id.
    SimSession sim(
        "object 6031 class 603\nattr 6031 4122 u8:3 u8:1 u8:1 u8:2 u8:0 u8:4 u8:1\n"
        "method 101 14849 hex:00000000000000000000083030303030303037 1 u32:0x77\n"
        "method 101 14849 hex:00000000000000000000083132333435363738 1 u32:0x99\n"
        "attr 7001 11517 u16:5 u16:1 u16:2 u16:3 u16:4 u16:5\n"
        "reserve 7 u16:1 u8:2 u8:3\n"
        "resource 2001 text:first-\nresource 2001 text:second-\nresource 2001 text:third\n");
    ASSERT_TRUE(sim.ready());

    const Handle componentList, dataHandle;
    McdHandle components = componentList.handle;
    uint32_t count = 0;
    ASSERT_EQ(SIM_FN(sim, glue_ordoGetFAXComponentInstanceList)(sim.control, components, &count),
              0);
    ASSERT_EQ(count, 1u);
    uint32_t component = 0;
    // The list is an array of 32-bit object ids in the handle's block; the count of 1 checked
    // before makes the first four bytes readable.
    std::memcpy(&component, components->data, 4);
    EXPECT_EQ(component, 6031u);
    uint8_t bits = 0;
    EXPECT_EQ(SIM_FN(sim, glue_ordoGetFaxLineIdentifierSupported)(sim.control, component, &bits),
              0);
    // Attribute 4122 holds three pairs of kind and state: 1 on, 2 off, 4 on. The off entry adds
    // nothing, so the bits are 0x01 and 0x04.
    EXPECT_EQ(bits, 0x05);

    // The printer answers only the exact parameter bytes of its canned lines.
    const auto user = SIM_FN(sim, glue_ordoGetUserIDFromString);
    const struct {
        const char *number;
        uint32_t id;
    } users[] = {{"7", 0x77}, {"123456789", 0x99}};
    for (const auto &u : users) {
        // The first byte is the length and the digits follow. "7" must reach the printer padded
        // with zeros to "00000007", and "123456789" cut to its first eight digits; any other form
        // would miss the canned line.
        uint8_t number[16] = {uint8_t(std::strlen(u.number))};
        std::memcpy(number + 1, u.number, number[0]);
        uint32_t id = 0;
        uint8_t found = 0;
        EXPECT_EQ(user(sim.control, number, &id, &found), 0) << u.number;
        EXPECT_EQ(found, 1) << u.number;
        EXPECT_EQ(id, u.id) << u.number;
    }

    uint32_t ids[3] = {11, 12, 13};
    // The count goes in as the room, three entries, and comes back as the number the printer has,
    // five. A caller therefore has to compare the two before using the array.
    count = 3;
    EXPECT_EQ(SIM_FN(sim, glue_ordoGetJobLogSupportedAttributes)(sim.control, 7001, &count, ids),
              0);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(ids[0], 11u) << "nothing is copied when the room is short";

    const auto acquire = SIM_FN(sim, glue_ordoBinaryAquireResource);
    McdHandle data = dataHandle.handle;
    uint32_t size = 0;
    ASSERT_EQ(acquire(sim.control, 2001, data, &size), 0);
    // The three stored pieces are joined in order, 6 + 7 + 5 = 18 bytes; the size sets the end, as
    // no terminator is promised.
    EXPECT_EQ(std::string(static_cast<char *>(data->data), size), "first-second-third");
    EXPECT_EQ(sim.requests("Reserve").size(), 1u);
    EXPECT_EQ(sim.requests("Unreserve").size(), 1u);

    // A resource channel held by another connection makes the second bind fail; the
    // reservation still goes back.
    ordoGlueRec *holder = nullptr;
    ASSERT_EQ(SIM_FN(sim, glue_ordoOpen)(sim.control->bindParams->address,
                                         sim.control->bindParams->transport, ORDO_BIND_RESOURCE,
                                         &holder, nullptr),
              0);
    EXPECT_NE(acquire(sim.control, 2001, data, &size), 0);
    // A second Reserve shows that the reservation is made before the bind fails, so the matching
    // Unreserve has to be sent on the failure path too.
    EXPECT_EQ(sim.requests("Reserve").size(), 2u);
    EXPECT_EQ(sim.requests("Unreserve").size(), 2u);
    // The extra connection is closed while the plug-in is still loaded; the session's end releases
    // the library this function lives in.
    EXPECT_EQ(SIM_FN(sim, glue_ordoClose)(&holder, 0), 0);
}

}  // namespace
