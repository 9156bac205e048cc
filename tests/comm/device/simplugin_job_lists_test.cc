// The kept job list, the calibration and profile handle lists, resource download, the finishing
// list and the log-list creators, called by name in the simulated-printer plug-in that the real
// front end loaded, on the device record's connections.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "comm/device/ordo_connections.h"
#include "comm/linker/comm_api.h"
#include "comm/ordo/ordo_finishing.h"
#include "comm/ordo/ordo_handle_lists.h"
#include "comm/ordo/ordo_job_buffers.h"
#include "comm/ordo/ordo_resource.h"
#include "tests/comm/device/sim_session.h"
#include "tests/comm/ordo/job_fixture.h"
#include "tests/support/test_util.h"

namespace {

using zv::ordo::test::kJobSupport;
using zv::ordo::test::kThreeJobs;

using zv::test::SimSession;

// The printer's packet record so far, as one text.
std::string logOf(const SimSession &session) {
    // A copy of the record at this moment: requests sent later do not appear in it, so it is taken
    // after the calls under test.
    std::string text;
    for (const std::string &line : session.log()) text += line + "\n";
    return text;
}

// The three job entries, looked up once. The pointers lead into the loaded plug-in, so an object
// of this type must not be used after its session has ended.
struct JobCalls {
    decltype(&glue_ordoGetJobListToBuf) list;
    decltype(&glue_ordoGetJobAttrFromBuf) fromBuf;
    decltype(&glue_ordoGetJobAttrFromPrn) fromPrn;
    explicit JobCalls(SimSession &p)
        : list(SIM_FN(p, glue_ordoGetJobListToBuf)),
          fromBuf(SIM_FN(p, glue_ordoGetJobAttrFromBuf)),
          fromPrn(SIM_FN(p, glue_ordoGetJobAttrFromPrn)) {}
    // Binder copies, document copies and binder output of one job from the kept list.
    int32_t copies(ordoGlueRec *glue, uint32_t job, uint16_t &binderCopies,
                   uint16_t &documentCopies, uint8_t &binderOutput) {
        // The outputs that are not wanted are null; the three wanted ones are the last parameters.
        return fromBuf(glue, job, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, &binderCopies, &documentCopies, &binderOutput);
    }
};

// The steps build on each other: a read before any list, a list call with too little room, a good
// one, then reads from the list it kept on the connection.
TEST(SimAdminPluginJobLists, TheKeptJobListThroughThePlugin) {
    SimSession plugin(kJobSupport + kThreeJobs);
    JobCalls calls(plugin);
    ASSERT_TRUE(calls.list && calls.fromBuf && calls.fromPrn);
    uint16_t binderCopies = 0xFFFF, documentCopies = 0xFFFF;
    uint8_t binderOutput = 0;
    // No list has been fetched yet, and reading from it gives 206.
    EXPECT_EQ(calls.copies(plugin.control, 1001, binderCopies, documentCopies, binderOutput), 206);

    uint32_t handles[8] = {};
    // The capacity counts bytes, not handles: 8 bytes hold two four-byte handles, too few for
    // three jobs, so the call fails with -108 and keeps no list. The later value, 32 bytes, is
    // enough.
    uint32_t capacity = 8;
    uint16_t count = 0;
    EXPECT_EQ(calls.list(plugin.control, handles, &capacity, &count), -108);
    EXPECT_EQ(plugin.control->jobAttrList, nullptr);
    capacity = sizeof handles;
    ASSERT_EQ(calls.list(plugin.control, handles, &capacity, &count), 0);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(calls.copies(plugin.control, 1001, binderCopies, documentCopies, binderOutput), 0);
    EXPECT_EQ(binderCopies, 3);  // the job's three copies over its binder's one
    EXPECT_EQ(documentCopies, 2);
    EXPECT_EQ(binderOutput, 4);
    // Job 77 is not in the list. The call returns 8 but still writes its outputs: 11 for the
    // binder output and 0 over the 3 and 2 left from the job before.
    EXPECT_EQ(calls.copies(plugin.control, 77, binderCopies, documentCopies, binderOutput), 8);
    EXPECT_EQ(binderOutput, 11);
    EXPECT_EQ(binderCopies, 0);
    EXPECT_EQ(documentCopies, 0);

    uint8_t name[33] = {};
    // This call asks the printer instead of the kept list. Only the name is wanted, and the
    // request recorded for job 1002 names attribute 4 alone.
    ASSERT_EQ(calls.fromPrn(plugin.control, 1002, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "Letter");
    const std::string log = logOf(plugin);
    EXPECT_NE(log.find("objects=[1002] attributes=[4]"), std::string::npos) << log;
}

// Two sessions in turn: a printer without jobs, and one whose support list names no binder
// attributes.
TEST(SimAdminPluginJobLists, NoJobsAndNoBinderSupport) {
    {
        SimSession plugin(kJobSupport);
        JobCalls calls(plugin);
        uint32_t handles[4] = {};
        uint32_t capacity = sizeof handles;
        // Starts at 5 so that the 0 has to be written by the call.
        uint16_t count = 5;
        ASSERT_EQ(calls.list(plugin.control, handles, &capacity, &count), 0);
        EXPECT_EQ(count, 0);
        // An empty list is kept as well, so a null pointer means that no list was fetched, not
        // that there are no jobs.
        EXPECT_NE(plugin.control->jobAttrList, nullptr);
    }
    // Attribute 63 names only 2027 as supported here, while the jobs themselves are the same three
    // as before.
    SimSession plugin("attr 501 63 u16:1 u16:2027 u8:1\n" + kThreeJobs);
    JobCalls calls(plugin);
    uint32_t handles[4] = {};
    uint32_t capacity = sizeof handles;
    uint16_t count = 0;
    ASSERT_EQ(calls.list(plugin.control, handles, &capacity, &count), 0);
    EXPECT_EQ(count, 3);
    // Without that support no binder list is kept and the binders are not even asked for: neither
    // the number 2018 nor an object list starting with 2001 occurs in the record. The jobs are
    // still listed.
    EXPECT_EQ(plugin.control->binderAttrList, nullptr);
    const std::string log = logOf(plugin);
    EXPECT_EQ(log.find("2018"), std::string::npos) << log;
    EXPECT_EQ(log.find("objects=[2001"), std::string::npos) << log;
}

// Each list call keeps its entries on the connection, and the info call finds one there by object
// number. The two info calls differ for a number that is not in the list, which the test pins down
// for both.
TEST(SimAdminPluginJobLists, CalibrationAndProfileHandleLists) {
    SimSession plugin(
        "attr 2013 129 u8:1 u8:2\n"
        "object 5001 class 1013\nattr 5001 178 u8:2\nattr 5001 11610 u8:3\n"
        "attr 5001 11614 u8:1 u8:9 u8:2 hex:0102\n"
        "attr 101 1002 u16:2 u16:1019 u8:1 u16:2023 u8:1\n"
        "object 6001 class 1019\nattr 6001 288 u32:0x80 u32:0\nattr 6001 179 u8:2\n"
        "attr 6001 12506 u8:4\n");
    auto calibrationList = SIM_FN(plugin, glue_ordoGet_CalibrationHandleListToBuf);
    auto calibrationInfo = SIM_FN(plugin, glue_ordoGet_CalibrationHandleInfoFromBuf);
    auto profileList = SIM_FN(plugin, glue_ordoGet_ProfileHandleListToBuf);
    auto profileInfo = SIM_FN(plugin, glue_ordoGet_ProfileHandleInfoFromBuf);
    ASSERT_TRUE(calibrationList && calibrationInfo && profileList && profileInfo);
    // One handle serves both lists in turn. That is possible because the info calls take the
    // connection and not this handle.
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    uint16_t count = 0;
    ASSERT_EQ(calibrationList(plugin.control, handle, &count,
                              kOrdoCalCharacter | kOrdoCalType | kOrdoCalSecondTables),
              0);
    ASSERT_EQ(count, 1);
    uint32_t type = 0;
    // Created with one byte and filled with two, so the call has to resize it. The data is 01 02
    // from attribute 11614, whose length byte is 2.
    McdHandle table = Mcd_Mem_NewHandleClear(1);
    ASSERT_EQ(calibrationInfo(plugin.control, 5001, nullptr, nullptr, nullptr, &type, nullptr,
                              nullptr, nullptr, nullptr, table, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(type, 0x40000u);
    ASSERT_EQ(table->size, 2);
    EXPECT_EQ(static_cast<uint8_t *>(table->data)[1], 2);
    type = 0x1234;
    // Object 9 is not in the list, yet the result is 0 and the type keeps its old value. A caller
    // can't tell this from success by the result, only by a start value like the one set here.
    EXPECT_EQ(calibrationInfo(plugin.control, 9, nullptr, nullptr, nullptr, &type, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(type, 0x1234u);

    ASSERT_EQ(profileList(plugin.control, handle, &count, 2), 0);
    ASSERT_EQ(count, 1);
    // The handle's block is an array of 32-bit object numbers.
    EXPECT_EQ(static_cast<uint32_t *>(handle->data)[0], 6001u);
    uint8_t space = 0;
    EXPECT_EQ(profileInfo(plugin.control, 6001, nullptr, nullptr, nullptr, nullptr, &space), 0);
    EXPECT_EQ(space, 4);
    // Unlike the calibration call, the profile call reports an unknown number, with -50.
    EXPECT_EQ(profileInfo(plugin.control, 9, nullptr, nullptr, nullptr, nullptr, &space), -50);
    Mcd_Mem_DisposeHandle(table);
    Mcd_Mem_DisposeHandle(handle);
}

// Three independent parts share one session: a resource read over its own connection, the
// finishing list, which needs no connection, and the job log creator.
TEST(SimAdminPluginJobLists, ResourceFinishingListAndLogLists) {
    SimSession plugin(
        "resource 2001 text:aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
        "resource 2001 text:bbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
        "resource 2001 text:c\n");
    auto open = SIM_FN(plugin, z_ordoOpen);
    auto acquire = SIM_FN(plugin, glue_ordoAquireResource);
    ASSERT_TRUE(open && acquire);
    // The connection is opened through the device record, which stores it in the slot for its
    // kind; the slot is read only after this call has succeeded.
    ASSERT_EQ(open(plugin.record(), BIDI_CONNECTION_RESOURCE, false), 0);
    ordoGlueRec *resource = plugin.record()->connections[BIDI_CONNECTION_RESOURCE];
    ASSERT_NE(resource, nullptr);
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    uint32_t size = 0;
    ASSERT_EQ(acquire(resource, 2001, handle, &size), 0);
    // The three pieces of 29, 29 and 1 bytes are joined into 59.
    EXPECT_EQ(size, 59u);
    EXPECT_EQ(std::string(static_cast<char *>(handle->data), size),
              std::string(29, 'a') + std::string(29, 'b') + "c");
    // No resource 2002 exists: the call gives 3 and sets the size back from 59 to 0, so the old
    // length can't be taken for new data.
    EXPECT_EQ(acquire(resource, 2002, handle, &size), 3);
    EXPECT_EQ(size, 0u);
    Mcd_Mem_DisposeHandle(handle);
    auto close = SIM_FN(plugin, z_ordoClose);
    ASSERT_TRUE(close);
    close(plugin.record(), BIDI_CONNECTION_RESOURCE);

    auto create = SIM_FN(plugin, glue_ordoCreateFinList);
    auto add = SIM_FN(plugin, glue_ordoAddFinList);
    auto number = SIM_FN(plugin, glue_ordoGetFinListNum);
    auto get = SIM_FN(plugin, glue_ordoGetFinList);
    auto dispose = SIM_FN(plugin, glue_ordoDisposeFinList);
    ASSERT_TRUE(create && add && number && get && dispose);
    McdHandle list = create();
    // Twelve entries are the most a list takes. The thirteenth is refused with -50 and leaves the
    // number at 12.
    for (int i = 1; i <= 12; ++i) ASSERT_EQ(add(list, 1, 2, i), 0);
    EXPECT_EQ(add(list, 1, 2, 13), -50);
    EXPECT_EQ(number(list), 12);
    // Asking for 0 is refused even though the list holds entries.
    EXPECT_EQ(get(list, 0, nullptr, nullptr, nullptr), -50);
    dispose(list);

    auto jobLog = SIM_FN(plugin, glue_ordoJobLogListCreate);
    ASSERT_TRUE(jobLog);
    JobLogList *logs = nullptr;
    // The creator fails with 7 and leaves the pointer null, so there is nothing to dispose of.
    EXPECT_EQ(jobLog(plugin.control, 1, 0, 0, 0, 0, &logs), 7);
    EXPECT_EQ(logs, nullptr);
}

}  // namespace
