// The kept job list: three batched reads against the simulated printer's jobs, binders and
// documents, the answers made from it, and the direct read of one job.
#include "comm/ordo/ordo_job_buffers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/ordo/ordo_attr_lists.h"
#include "tests/comm/ordo/ex_printer.h"
#include "tests/comm/ordo/job_fixture.h"

namespace zv::ordo::test {
namespace {

// The attribute lists of every Get2 sent since the fixture opened, but for the support reads of
// the print job service (object 501).
std::vector<std::vector<uint32_t>> get2Attributes(Printer &printer) {
    // Works on what the hook recorded as written, in the order sent. Clearing the hook's calls
    // therefore starts a new list, which lets a test look at one call alone.
    std::vector<std::vector<uint32_t>> out;
    for (const HookCall &call : printer.sim.hook().on("write")) {
        const auto read = zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request);
        // Operation 102 is Get2. A packet is left out only when 501 is its sole object, and
        // packets the reader cannot parse are skipped as well.
        if (read.ok() && read.packet.operation == 102 &&
            read.packet.find("objects")->numbers != std::vector<uint32_t>{501})
            out.push_back(read.packet.find("attributes")->numbers);
    }
    return out;
}

// True when any of the reads named the attribute, whichever object it was sent for.
bool asked(const std::vector<std::vector<uint32_t>> &lists, uint32_t id) {
    for (const auto &ids : lists) {
        for (uint32_t i : ids)
            if (i == id) return true;
    }
    return false;
}

// The outputs of one question to the kept list. Strings hold their length in the first byte, so
// name has room for 32 characters. The binder and document fields start at 0xFFFF or 0xFF, which
// differ from the 0 and 11 that stand for "none", so a test can see that those were really
// written.
struct Answer {
    uint8_t name[33] = {};
    uint32_t nameCodeSet = 0;
    uint8_t owner[33] = {};
    uint8_t state[3] = {};
    uint32_t impressions = 0, count277 = 0, size = 0;
    DateTimeRec time{};
    uint8_t clientIdName[17] = {};
    uint8_t clientIdRaw[64] = {};
    uint32_t binder = 0xFFFF, document = 0xFFFF;
    uint16_t binderCopies = 0xFFFF, documentCopies = 0xFFFF;
    uint8_t binderOutput = 0xFF;

    int32_t fromBuf(ordoGlueRec *glue, uint32_t job) {
        // The two null arguments are outputs the tests do not ask for, which the method accepts.
        return glue_ordoGetJobAttrFromBuf(glue, job, name, &nameCodeSet, owner, nullptr, &state[0],
                                          &state[1], &state[2], nullptr, &impressions, &count277,
                                          &size, &time, clientIdName, clientIdRaw, &binder,
                                          &document, &binderCopies, &documentCopies, &binderOutput);
    }
    std::string nameText() const {
        return std::string(reinterpret_cast<const char *>(name + 1), name[0]);
    }
};

// Follows the kept list through its whole life: read from the printer, asked about jobs with and
// without binders and about an unknown one, copied again, and disposed of.
TEST(OrdoJobBuffers, ReadsJobsBindersAndDocumentsAndAnswersFromTheKeptList) {
    Printer printer(kJobSupport + kThreeJobs);
    uint32_t handles[8] = {};
    // The capacity is counted in bytes, not in handles: 32 here, room for eight.
    uint32_t capacity = sizeof handles;
    uint16_t count = 0;
    ASSERT_EQ(glue_ordoGetJobListToBuf(printer.control, handles, &capacity, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(handles[0], 1001u);
    EXPECT_EQ(handles[1], 1002u);
    EXPECT_EQ(handles[2], 1003u);
    // The one call also keeps the attributes of the binders and of the documents, which the
    // answers below combine with those of the job.
    ASSERT_NE(printer.control->binderAttrList, nullptr);
    ASSERT_NE(printer.control->documentAttrList, nullptr);

    Answer a;
    ASSERT_EQ(a.fromBuf(printer.control, 1001), 0);
    EXPECT_EQ(a.nameText(), "Quarterly-report");
    EXPECT_EQ(a.nameCodeSet, 106u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(a.owner + 1), a.owner[0]), "alice");
    EXPECT_EQ(a.state[0], 3);
    EXPECT_EQ(a.state[2], 2);
    EXPECT_EQ(a.impressions, 5u);
    EXPECT_EQ(a.count277, 6u);
    EXPECT_EQ(a.size, 4096u);
    EXPECT_EQ(a.time.year, 2024);
    EXPECT_EQ(a.time.minute, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(a.clientIdName + 1), a.clientIdName[0]),
              "CLIENT-ID-0001");
    EXPECT_EQ(a.clientIdRaw[0], 0x11);
    EXPECT_EQ(a.binder, 2001u);
    EXPECT_EQ(a.document, 3001u);
    // The job's own three copies win over its binder's one.
    EXPECT_EQ(a.binderCopies, 3);
    // Document copies are a number of their own, and the job's three do not replace them.
    EXPECT_EQ(a.documentCopies, 2);
    EXPECT_EQ(a.binderOutput, 4);

    // The second job shows the other side of the copies rule and that each job is matched with its
    // own binder and document.
    Answer b;
    ASSERT_EQ(b.fromBuf(printer.control, 1002), 0);
    EXPECT_EQ(b.binderCopies, 2);  // one job copy leaves the binder's
    EXPECT_EQ(b.binderOutput, 5);
    EXPECT_EQ(b.document, 3002u);

    // A job without binders: its document is found under the job itself.
    Answer c;
    ASSERT_EQ(c.fromBuf(printer.control, 1003), 0);
    EXPECT_EQ(c.binder, 0u);
    // 11 is the answer when there is no binder, as opposed to the 4 and 5 of the jobs above.
    EXPECT_EQ(c.binderOutput, 11);
    EXPECT_EQ(c.document, 3003u);
    EXPECT_EQ(c.documentCopies, 7);

    // A job that is not kept: 8, and the binder outputs still say "none".
    Answer missing;
    EXPECT_EQ(missing.fromBuf(printer.control, 4242), 8);
    EXPECT_EQ(missing.binderOutput, 11);
    // The copies went in as 0xFFFF, so the zeros were written even though the call returned 8.
    EXPECT_EQ(missing.binderCopies, 0);
    EXPECT_EQ(missing.documentCopies, 0);
    EXPECT_EQ(missing.binder, 0u);
    EXPECT_EQ(missing.name[0], 0);

    // The answers need no traffic, and the handles can be copied again without it.
    const std::size_t before = printer.requests();
    uint16_t again = 0;
    // Only copies handles out of the kept list, so the number of requests is the same before and
    // after.
    ASSERT_EQ(glue_ordoGetJobListToBuf_NotComm(printer.control, handles, &capacity, &again), 0);
    EXPECT_EQ(again, 3);
    EXPECT_EQ(printer.requests(), before);
    EXPECT_EQ(glue_ordoDisposeJobListBuf(printer.control), 0);
    EXPECT_EQ(printer.control->jobAttrList, nullptr);
    // Without any list the result is 206. It differs from the 8 for a job missing from a list, so
    // a caller can tell that it has to read first.
    EXPECT_EQ(a.fromBuf(printer.control, 1001), 206);
}

// Separates two states that both hold no jobs: nothing read yet, which gives 206, and a read that
// found none, which gives 8.
TEST(OrdoJobBuffers, NoJobsKeepAnEmptyListAndBeforeAnyReadThereIsNone) {
    Printer printer(kJobSupport);
    Answer a;
    EXPECT_EQ(a.fromBuf(printer.control, 1001), 206);
    EXPECT_EQ(a.binderOutput, 11);  // filled whatever the result
    uint32_t handles[4] = {};
    uint32_t capacity = sizeof handles;
    // Starts at 9 so that the 0 below must come from the call.
    uint16_t count = 9;
    ASSERT_EQ(glue_ordoGetJobListToBuf(printer.control, handles, &capacity, &count), 0);
    EXPECT_EQ(count, 0);
    // The job list exists though it is empty, which is what marks the read as done. No binder list
    // is made, as there is no job to take binders from.
    EXPECT_NE(printer.control->jobAttrList, nullptr);
    EXPECT_EQ(printer.control->binderAttrList, nullptr);
    EXPECT_EQ(a.fromBuf(printer.control, 1001), 8);
    // The empty list's entry answers for no job, not even job 0.
    EXPECT_EQ(a.fromBuf(printer.control, 0), 8);
}

TEST(OrdoJobBuffers, TooSmallACapacityLeavesNoListAndKeepsWhatWasCopied) {
    Printer printer(kJobSupport + kThreeJobs);
    uint32_t handles[2] = {};
    // Eight bytes are room for two of the three handles.
    uint32_t capacity = 8;
    uint16_t count = 0;
    // The handles that fit are copied and counted before the call gives up with -108.
    EXPECT_EQ(glue_ordoGetJobListToBuf(printer.control, handles, &capacity, &count), -108);
    EXPECT_EQ(count, 2);
    // A partial copy keeps none of the three lists, so a later question gets 206 and not an answer
    // from half a read.
    EXPECT_EQ(printer.control->jobAttrList, nullptr);
    EXPECT_EQ(printer.control->binderAttrList, nullptr);
    EXPECT_EQ(printer.control->documentAttrList, nullptr);
    Answer a;
    EXPECT_EQ(a.fromBuf(printer.control, 1001), 206);
}

// Puts a refusal at each stage of the read. Whatever stage fails, its status is returned and no
// list stays behind.
TEST(OrdoJobBuffers, AFailedReadLeavesNoListAndMissingArgumentsAreRefused) {
    struct Row {
        const char *fault;
        int32_t expected;
        // Shows how far the call came: the handles are copied out after the job read and before
        // the binder read, so a failure at the binders or documents still leaves a count of 3.
        uint16_t count;
    };
    // The job read refused, then the binder read, then the document read.
    for (const Row &row : {Row{"fault status Get2 9 object 1001\n", 9, 0},
                           Row{"fault status Get2 9 object 2001\n", 9, 3},
                           Row{"fault status Get2 9 object 3001\n", 9, 3},
                           Row{"fault status ListObjects2 9\n", 9, 0}}) {
        // The fault line is added behind the ordinary state, so everything except the faulted
        // operation answers as usual.
        Printer printer(kJobSupport + kThreeJobs + row.fault);
        uint32_t handles[8] = {};
        uint32_t capacity = sizeof handles;
        uint16_t count = 0;
        EXPECT_EQ(glue_ordoGetJobListToBuf(printer.control, handles, &capacity, &count),
                  row.expected)
            << row.fault;
        EXPECT_EQ(count, row.count) << row.fault;
        EXPECT_EQ(printer.control->jobAttrList, nullptr) << row.fault;
        EXPECT_EQ(printer.control->binderAttrList, nullptr) << row.fault;
    }
    // A printer without a fault, since the checks below need a list that was read successfully.
    Printer printer(kJobSupport + kThreeJobs);
    uint32_t handles[8] = {};
    uint32_t capacity = sizeof handles;
    uint16_t count = 0;
    ASSERT_EQ(glue_ordoGetJobListToBuf(printer.control, handles, &capacity, &count), 0);
    // A missing control is refused with -50, the result used for missing arguments throughout this
    // test.
    EXPECT_EQ(glue_ordoGetJobListToBuf(nullptr, handles, &capacity, &count), -50);
    // A failing copy discards the kept list.
    EXPECT_EQ(glue_ordoGetJobListToBuf_NotComm(printer.control, nullptr, &capacity, &count), -50);
    EXPECT_EQ(printer.control->jobAttrList, nullptr);
    EXPECT_EQ(
        glue_ordoGetJobAttrFromBuf(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        -50);
    EXPECT_EQ(glue_ordoDisposeJobListBuf(nullptr), -50);
}

TEST(OrdoJobBuffers, WithoutBinderSupportNoBinderIsAskedOrRead) {
    // The support attribute names only 2027 and 2007 here. Attribute 2018, through which binders
    // are found, is absent, so the call must do without it.
    Printer printer("attr 501 63 u16:2 u16:2027 u8:1 u16:2007 u8:1\n" + kThreeJobs);
    uint32_t handles[8] = {};
    uint32_t capacity = sizeof handles;
    uint16_t count = 0;
    ASSERT_EQ(glue_ordoGetJobListToBuf(printer.control, handles, &capacity, &count), 0);
    const auto lists = get2Attributes(printer);
    // The unsupported attribute must not be requested at all, while the documents are still asked
    // for.
    EXPECT_FALSE(asked(lists, 2018));
    EXPECT_TRUE(asked(lists, 2027));
    EXPECT_EQ(printer.control->binderAttrList, nullptr);
    for (const HookCall &call : printer.sim.hook().on("write")) {
        const auto read = zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request);
        if (read.ok() && read.packet.operation == 102) {
            // Object 2001 is the binder of job 1001. It exists in the simulated printer, so a read
            // of it would succeed and has to be looked for in the traffic.
            for (uint32_t object : read.packet.find("objects")->numbers) EXPECT_NE(object, 2001u);
        }
    }
    Answer c;
    ASSERT_EQ(c.fromBuf(printer.control, 1003), 0);
    // The document was found under the job itself, with the same answer as when binders are
    // supported.
    EXPECT_EQ(c.documentCopies, 7);
}

// The direct read works out from the non-null outputs which attributes and objects it needs. It
// asks the printer each time, so an unknown job gives the printer's own refusal, 3, where the kept
// list gives 8.
TEST(OrdoJobBuffers, FromPrnAsksOnlyForWhatTheOutputsNeed) {
    Printer printer(kJobSupport + kThreeJobs);
    uint8_t name[33] = {};
    ASSERT_EQ(
        glue_ordoGetJobAttrFromPrn(printer.control, 1001, name, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name + 1), name[0]), "Quarterly-report");
    auto lists = get2Attributes(printer);
    ASSERT_FALSE(lists.empty());
    // With only the name wanted, the read asks for attribute 4 and nothing else.
    EXPECT_EQ(lists.back(), std::vector<uint32_t>{4});
    EXPECT_EQ(printer.control->jobAttrList, nullptr);  // the kept list is not touched

    // Binder copies and output read the job's binders; document copies its binder's document.
    printer.sim.hook().calls.clear();
    // Four outputs that lie on three kinds of object, so one call has to walk from the job to its
    // binder and on to the document.
    uint16_t binderCopies = 0, documentCopies = 0;
    uint8_t binderOutput = 0;
    uint32_t document = 0;
    ASSERT_EQ(glue_ordoGetJobAttrFromPrn(printer.control, 1001, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, &document,
                                         &binderCopies, &documentCopies, &binderOutput),
              0);
    // The same rule as in the kept list: the job's three copies go before its binder's one.
    EXPECT_EQ(binderCopies, 3);
    EXPECT_EQ(binderOutput, 4);
    EXPECT_EQ(documentCopies, 2);
    EXPECT_EQ(document, 3001u);
    lists = get2Attributes(printer);
    // One read each for the job, the binder and the document, in that order, because each read
    // supplies the handles for the next.
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], (std::vector<uint32_t>{2018, 2027, 2007}));
    EXPECT_EQ(lists[2], (std::vector<uint32_t>{36, 2007}));

    // The binder handle alone reads no binder.
    printer.sim.hook().calls.clear();
    uint32_t binder = 0;
    ASSERT_EQ(glue_ordoGetJobAttrFromPrn(printer.control, 1002, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, &binder, nullptr,
                                         nullptr, nullptr, nullptr),
              0);
    // The single read is that of the job.
    EXPECT_EQ(get2Attributes(printer).size(), 1u);
    EXPECT_EQ(binder, 0u);  // no binder was read, so none is chosen

    // A job the printer does not hold: the read's refusal.
    EXPECT_EQ(
        glue_ordoGetJobAttrFromPrn(printer.control, 4242, name, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        3);
}

}  // namespace
}  // namespace zv::ordo::test

namespace zv::ordo::test {
namespace {

// A finished job appears in the list behind the three held ones and can be asked about like them.
TEST(OrdoJobBuffers, JobsThePrinterReceivedAreListedAfterThoseItHolds) {
    Printer printer(kJobSupport + kThreeJobs);
    // A job with default values is enough, as the test looks only at its handle, state and binder
    // output.
    printer.engine.finish_job(zvsim::Job{});
    uint32_t handles[8] = {};
    uint32_t capacity = sizeof handles;
    uint16_t count = 0;
    ASSERT_EQ(glue_ordoGetJobListToBuf(printer.control, handles, &capacity, &count), 0);
    ASSERT_EQ(count, 4);
    // The handle is given by the simulated printer and lies apart from the 1001 to 1003 of the
    // held jobs.
    EXPECT_EQ(handles[3], 0xF00001u);
    uint8_t state = 0;
    uint8_t binderOutput = 0;
    // Outputs that are not wanted are passed as null, so only the state and the binder output are
    // filled.
    ASSERT_EQ(glue_ordoGetJobAttrFromBuf(printer.control, 0xF00001, nullptr, nullptr, nullptr,
                                         nullptr, &state, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, &binderOutput),
              0);
    // The finished job reports state 9, where the held job 1001 reports 3.
    EXPECT_EQ(state, 9);
    // It has no binder, so the output is the same 11 as for job 1003.
    EXPECT_EQ(binderOutput, 11);
}

}  // namespace
}  // namespace zv::ordo::test
