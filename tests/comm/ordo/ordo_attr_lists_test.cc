// The job, binder and document lists: read from Get2 answers of the simulated printer's objects,
// bounded by the data's length, and the list operations built on them.
#include "comm/ordo/ordo_attr_lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_reads.h"
#include "tests/comm/ordo/hook_double.h"

namespace zv::ordo::test {
namespace {

// The simulated printer and an open control connection to it. Member order matters: sim is built
// on engine, and both have to outlive control, whose transport comes from sim. The destructor body
// closes control before any member is destroyed, which keeps that order.
struct Printer {
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;
    // One handle serves every get2 call of a test, so an answer is overwritten by the next one.
    // get2 therefore hands out a copy.
    McdHandle handle = Mcd_Mem_NewHandleClear(512);

    // EXPECT is used because gtest's ASSERT macros return from the function, which a constructor
    // does not allow. After a failed open the test body still runs.
    explicit Printer(const std::string &state) : engine(make_engine(state)), sim(engine) {
        EXPECT_EQ(glue_ordoOpen("usb://sim", sim.transport(), ORDO_BIND_CONTROL, &control, nullptr),
                  0);
    }
    ~Printer() {
        Mcd_Mem_DisposeHandle(handle);
        EXPECT_EQ(glue_ordoClose(&control, 0), 0);
    }
    // The Get2 data for these objects and attributes, with the number of objects answered.
    Bytes get2(const std::vector<uint32_t> &objects, const std::vector<uint16_t> &attributes,
               uint16_t &answered) {
        uint32_t size = 0;
        EXPECT_EQ(
            glue_ordoGet2(control, uint16_t(objects.size()), objects.data(),
                          uint16_t(attributes.size()), attributes.data(), handle, &size, &answered),
            0);
        // The data pointer is fetched after the call and the length comes from size. The handle
        // starts with 512 zeroed bytes, so its own size does not tell how much was answered.
        const auto *p = static_cast<const uint8_t *>(handle->data);
        return Bytes(p, p + size);
    }
};

// Runs a reader over an exact-size copy so that a read past the data shows under ASan.
template <typename Entry>
int32_t readCopy(int32_t (*reader)(const uint8_t *, uint32_t, uint32_t, Entry **),
                 const Bytes &data, uint32_t objects, Entry **head) {
    auto copy = std::make_unique<uint8_t[]>(data.size() + 1);
    // An empty vector may answer a null data(), and memcpy with a null pointer is undefined even
    // for zero bytes.
    if (!data.empty()) std::memcpy(copy.get(), data.data(), data.size());
    // The copy is freed when this returns. The tests look at the entries afterwards, so a list
    // entry has to hold its own values and must not point into the data.
    return reader(copy.get(), uint32_t(data.size()), objects, head);
}

// Writes a counted list of consecutive handles in the engine's state text: objectList(100, 2)
// gives " u16:2 u32:100 u32:101". The leading space lets it follow an attribute number directly.
std::string objectList(uint32_t first, uint32_t count) {
    std::string s = " u16:" + std::to_string(count);
    for (uint32_t i = 0; i < count; ++i) s += " u32:" + std::to_string(first + i);
    return s;
}

const std::vector<uint16_t> kJobIds = {4, 6, 9, 275, 277, 2006, 280, 283, 2007, 2018, 2027};

// Job 10 has a value for each of kJobIds, and job 11 has only attribute 2018, with sixteen
// handles. The 40-character owner name of job 10 is longer than an entry keeps.
std::string jobsState() {
    std::string block280 = "hex:";
    // 48 filler bytes and the 16 bytes appended below make a 64-byte value, with the text at
    // offset 48.
    for (int i = 0; i < 48; ++i) block280 += "AB";
    block280 += "7265706F72742E706466000000000000";  // "report.pdf" and zeros
    return "object 10 class 1\n"
           "attr 10 4 u16:106 str8:letter\n"
           "attr 10 6 u16:17 str8:someone-with-a-name-longer-than-32-bytes\n"
           "attr 10 9 hex:7E4322000E1E7530\n"
           "attr 10 275 u32:275\nattr 10 277 u32:277\nattr 10 2006 u32:2006\n"
           "attr 10 280 " +
           block280 +
           "\n"
           "attr 10 283 u8:10 u8:11 u8:12 u8:1 u32:0x03063000 u32:0 u16:0\n"
           "attr 10 2007 u16:3\n"
           "attr 10 2018" +
           objectList(100, 2) +
           "\n"
           "attr 10 2027" +
           objectList(200, 3) +
           "\n"
           "object 11 class 1\n"
           "attr 11 2018" +
           objectList(300, 16) + "\n";
}

TEST(OrdoJobAttrList, JobsAnsweredAreAppendedAndDecoded) {
    Printer printer(jobsState());
    uint16_t answered = 0;
    const Bytes data = printer.get2({10, 11}, kJobIds, answered);
    ASSERT_EQ(answered, 2);
    JobAttrList *head = create_JobAttrList(nullptr);
    // An entry already in the list, to show that the reader appends behind it and leaves it alone.
    head->job = 9;
    ASSERT_EQ(readCopy(get_JobAttrList_FromGet2, data, answered, &head), 0);
    ASSERT_EQ(head->job, 9u);
    const JobAttrList *job = head->next;
    ASSERT_NE(job, nullptr);
    ASSERT_NE(job->next, nullptr);
    EXPECT_EQ(job->next->next, nullptr);  // three entries
    EXPECT_EQ(job->job, 10u);
    // Names are kept with their length in byte 0 and the text from byte 1, without relying on a
    // closing zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(job->jobName + 1), job->jobName[0]),
              "letter");
    EXPECT_EQ(job->jobNameCodeSet, 106u);
    // The 40 characters of the owner name are cut to 32, and the length byte gives the cut length.
    EXPECT_EQ(job->ownerName[0], 32);
    EXPECT_EQ(job->dateTime.year, 2020);
    EXPECT_EQ(job->value275, 275u);
    EXPECT_EQ(job->value277, 277u);
    EXPECT_EQ(job->value2006, 2006u);
    // area280 holds the value twice. The text taken from its end comes first as a length byte and
    // up to 32 bytes, with the zeros dropped. The raw 64-byte block follows at 1 + 32 = 33, so the
    // text's 'r' is found again at 33 + 48.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(job->area280 + 1), job->area280[0]),
              "report.pdf");
    EXPECT_EQ(job->area280[33], 0xAB);
    EXPECT_EQ(job->area280[33 + 48], 'r');
    EXPECT_EQ(Bytes(job->state, job->state + 3), (Bytes{10, 11, 12}));
    EXPECT_EQ(job->copies, 3);
    // Handle arrays end with a 0 entry, so the two binders of job 10 are read as 100, 101, 0.
    EXPECT_EQ(std::vector<uint32_t>(job->binders, job->binders + 3),
              (std::vector<uint32_t>{100, 101, 0}));
    EXPECT_EQ(std::vector<uint32_t>(job->documents, job->documents + 4),
              (std::vector<uint32_t>{200, 201, 202, 0}));
    // Sixteen binders are more than a job keeps: none.
    EXPECT_EQ(job->next->job, 11u);
    // Too many binders is not an error: the read above still answered 0 and job 11 is in the list,
    // with an empty array.
    EXPECT_EQ(job->next->binders[0], 0u);

    // The last argument is the room in bytes, not in handles. Of the three jobs 9, 10 and 11, 8
    // bytes hold two: the call fills those, counts 2 and answers -108. With 12 bytes all three
    // fit.
    uint32_t handles[8] = {}, count = 0;
    EXPECT_EQ(get_ObjectHandleListFromBuf(head, handles, &count, 8), -108);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(handles[0], 9u);
    EXPECT_EQ(handles[1], 10u);
    EXPECT_EQ(get_ObjectHandleListFromBuf(head, handles, &count, 12), 0);
    EXPECT_EQ(count, 3u);
    // The handles of all jobs in the list are gathered into one array. Only job 10 has documents
    // here, so its three are the whole result.
    EXPECT_EQ(get_DocumentObjectHandleListFromBuf(head, handles, &count, 32), 0);
    EXPECT_EQ(std::vector<uint32_t>(handles, handles + count),
              (std::vector<uint32_t>{200, 201, 202}));
    // Job 10 has binders 100 and 101. Room for 4 bytes takes the first and reports the shortage
    // with -108.
    EXPECT_EQ(get_BinderObjectHandleListFromBuf(head, handles, &count, 4), -108);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(get_BinderObjectHandleListFromBuf(head, nullptr, &count, 4), -50);

    // Cut anywhere: 2, and the list is as it was before the call.
    for (std::size_t n = 0; n < data.size(); ++n) {
        // Two starting points are tried for each cut: a list with one entry, which has to keep
        // just that entry, and an empty list, which has to stay null. Once n passes the end of job
        // 10, that job has already been decoded when the read fails, so the reader must take it
        // off again.
        JobAttrList *one = create_JobAttrList(nullptr);
        one->job = 1;
        EXPECT_EQ(
            readCopy(get_JobAttrList_FromGet2, Bytes(data.begin(), data.begin() + n), 2, &one), 2)
            << n;
        ASSERT_NE(one, nullptr);
        EXPECT_EQ(one->next, nullptr) << n;
        dispose_JobAttrList(one);
        JobAttrList *none = nullptr;
        EXPECT_EQ(
            readCopy(get_JobAttrList_FromGet2, Bytes(data.begin(), data.begin() + n), 2, &none), 2);
        EXPECT_EQ(none, nullptr);
    }
    // Missing data disposes the list.
    EXPECT_EQ(get_JobAttrList_FromGet2(nullptr, 0, 1, &head), -50);
    // This differs from a cut answer, which keeps the list. Here the whole list is gone and head
    // is null, so the test has nothing left to dispose of.
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(get_JobAttrList_FromGet2(data.data(), uint32_t(data.size()), 2, nullptr), -50);
}

// A value shorter than what its id needs ends the read; it is not read past its entry.
TEST(OrdoJobAttrList, ValuesShorterThanTheirLayoutAreRefused) {
    // Each value misses part of its layout. The 126 hex digits are 63 bytes where 64 are needed,
    // 2018 counts three handles and brings two, 9 has seven bytes of eight, and the name in 4
    // claims five characters and has one.
    const struct {
        std::string attr;
        uint16_t id;
    } cases[] = {
        {"attr 10 280 hex:" + std::string(126, 'A'), 280},
        {"attr 10 283 u8:1 u8:2 u8:3 u8:2 u32:5", 283},
        {"attr 10 283 u8:1 u8:2 u8:3", 283},
        {"attr 10 2018 u16:3 u32:1 u32:2", 2018},
        {"attr 10 9 hex:7E4322000E1E75", 9},
        {"attr 10 275 u16:1", 275},
        {"attr 10 4 u16:106 u8:5 u8:65", 4},
        {"attr 10 2007 u8:1", 2007},
    };
    for (const auto &c : cases) {
        Printer printer("object 10 class 1\n" + c.attr + "\n");
        uint16_t answered = 0;
        // Only the short value is asked for, so no other attribute's bytes are there to make up
        // for the missing ones.
        const Bytes data = printer.get2({10}, {c.id}, answered);
        JobAttrList *head = nullptr;
        EXPECT_EQ(readCopy(get_JobAttrList_FromGet2, data, answered, &head), 2) << c.attr;
        EXPECT_EQ(head, nullptr);
    }
}

TEST(OrdoBinderAttrList, BindersAndDocumentsFromThePrinter) {
    Printer printer(
        "object 20 class 2\nattr 20 2007 u16:4\nattr 20 36 u32:10\nattr 20 2008 u8:8\n"
        "attr 20 2227 u8:2\nattr 20 2027" +
        objectList(200, 2) +
        "\n"
        "object 30 class 3\nattr 30 30583 u32:0x00020000\nattr 30 2007 u16:5\nattr 30 36 u32:20\n"
        "object 31 class 3\nattr 31 2007 u16:6\nattr 31 36 u32:20\n");
    uint16_t answered = 0;
    Bytes data = printer.get2({20}, {2007, 36, 2008, 2227, 2027}, answered);
    BinderAttrList *binders = nullptr;
    ASSERT_EQ(readCopy(get_BinderAttrList_FromGet2, data, answered, &binders), 0);
    ASSERT_NE(binders, nullptr);
    EXPECT_EQ(binders->binder, 20u);
    EXPECT_EQ(binders->copies, 4);
    EXPECT_EQ(binders->job, 10u);
    EXPECT_EQ(binders->value2008, 8);
    EXPECT_EQ(binders->state, 2);
    EXPECT_EQ(std::vector<uint32_t>(binders->documents, binders->documents + 3),
              (std::vector<uint32_t>{200, 201, 0}));
    dispose_BinderAttrList(binders);

    // An unknown attribute with a 4-byte value before the known ones: stepped over by its
    // length, so what follows is read as it is.
    data = printer.get2({30, 31}, {30583, 2007, 36}, answered);
    ASSERT_EQ(answered, 2);
    // An answered object starts with its 4-byte handle, so the attribute count is at offset 4 and
    // the first attribute number at 6. Without this check the test could pass with 30583 never
    // having been sent.
    ASSERT_EQ(ordoGet16(data.data() + 4), 3);  // the unknown one is answered, first
    ASSERT_EQ(ordoGet16(data.data() + 6), 30583);
    DocumentAttrList *documents = nullptr;
    ASSERT_EQ(readCopy(get_DocumentAttrList_FromGet2, data, answered, &documents), 0);
    ASSERT_NE(documents, nullptr);
    EXPECT_EQ(documents->document, 30u);
    EXPECT_EQ(documents->copies, 5);
    EXPECT_EQ(documents->parent, 20u);
    ASSERT_NE(documents->next, nullptr);
    EXPECT_EQ(documents->next->document, 31u);
    EXPECT_EQ(documents->next->copies, 6);
    // The same two-entry list goes through every cut. If a failed read left a partial entry
    // behind, the list would grow and the last check would see it.
    for (std::size_t n = 0; n < data.size(); ++n) {
        EXPECT_EQ(readCopy(get_DocumentAttrList_FromGet2, Bytes(data.begin(), data.begin() + n), 2,
                           &documents),
                  2);
        EXPECT_NE(documents, nullptr);
        EXPECT_NE(documents->next, nullptr);
        EXPECT_EQ(documents->next->next, nullptr);
    }
    dispose_DocumentAttrList(documents);
}

// Adds one filled entry. create_BinderAttrList links it behind head when there is a list, so head
// is set only for the first entry.
BinderAttrList *binder(BinderAttrList *&head, uint32_t handle, uint32_t job, uint8_t state,
                       uint16_t copies) {
    BinderAttrList *b = create_BinderAttrList(head);
    if (head == nullptr) head = b;
    b->binder = handle;
    b->job = job;
    b->state = state;
    b->copies = copies;
    return b;
}

TEST(OrdoBinderAttrList, SearchPicksTheBinderToUse) {
    // The rules behind the expected indexes: entries in state 2 compete by copies, and only a
    // higher number replaces the current choice. An entry in state 0 ends the walk and is itself
    // the answer only if no state 2 entry came before it. State 1 is passed over. With {2,1},
    // {2,3}, {0,9} the walk ends at the third entry, and the second wins with 3 copies.
    struct Case {
        const char *what;
        std::vector<std::pair<uint8_t, uint16_t>> binders;  // state, copies, for job 7
        int expected;                                       // index, -1 for null
    } cases[] = {
        {"most copies among state 2, before a 0", {{2, 1}, {2, 3}, {0, 9}}, 1},
        {"a tie keeps the earlier", {{2, 3}, {2, 3}}, 0},
        {"only state 1", {{1, 1}}, -1},
        {"only state 0", {{0, 1}}, 0},
        {"state 0 stops the walk", {{0, 1}, {2, 5}}, 0},
        {"none", {}, -1},
    };
    for (const Case &c : cases) {
        BinderAttrList *head = nullptr;
        // Placed first, in state 2 and with more copies than any candidate, so it would win each
        // case if the job were not compared.
        binder(head, 99, 8, 2, 50);  // another job's
        std::vector<BinderAttrList *> made;
        for (std::size_t i = 0; i < c.binders.size(); ++i)
            made.push_back(
                binder(head, uint32_t(i + 1), 7, c.binders[i].first, c.binders[i].second));
        // Entries are compared by address, since two candidates can have equal state and copies,
        // as in the tie.
        EXPECT_EQ(search_BinderAttrDataFromBuf(head, 7),
                  c.expected < 0 ? nullptr : made[c.expected])
            << c.what;
        dispose_BinderAttrList(head);
    }
}

TEST(OrdoAttrLists, AppendSearchDeleteAndTheRecordsStatusCode) {
    JobAttrList *jobs = nullptr;
    JobAttrList *a = append_JobAttrList(&jobs, 5);
    ASSERT_EQ(jobs, a);
    a->job = 5;
    a->statusCode = 0x03000001;
    JobAttrList *b = append_JobAttrList(&jobs, 6);
    b->job = 6;
    b->statusCode = 0x05000000;
    // Appending a job that is already listed answers the existing entry and adds none.
    EXPECT_EQ(append_JobAttrList(&jobs, 5), a);
    EXPECT_EQ(search_JobAttrDataFromBuf(jobs, 6), b);
    EXPECT_EQ(search_JobAttrDataFromBuf(jobs, 7), nullptr);

    ordoGlueRec glue{};
    glue.jobAttrList = jobs;
    // The answer is the highest of the given code and the codes in the list. 0x05000000 from job 6
    // beats 0x04000000, while 0x06000000 beats both jobs.
    EXPECT_EQ(compare_And_Get_StatusCode(&glue, 0x04000000), 0x05000000u);
    EXPECT_EQ(compare_And_Get_StatusCode(&glue, 0x06000000), 0x06000000u);
    delete_JobAttrList(&jobs, 6);
    // Job 42 is not in the list, and deleting it changes nothing.
    delete_JobAttrList(&jobs, 42);
    // Deleting can move the head, so the record gets the pointer again.
    glue.jobAttrList = jobs;
    EXPECT_EQ(compare_And_Get_StatusCode(&glue, 0), 0x03000001u);
    // Disposing answers null, so a caller can assign the result to its list pointer.
    EXPECT_EQ(dispose_JobAttrList(jobs), nullptr);

    BinderAttrList *binders = nullptr;
    BinderAttrList *b1 = append_BinderAttrList(&binders, 7);
    EXPECT_EQ(b1->job, 7u);
    EXPECT_EQ(append_BinderAttrList(&binders, 7), b1);
    append_BinderAttrList(&binders, 8);
    // The deleted entry is the first one, so the head has to move on to job 8.
    delete_BinderAttrList(&binders, 7);
    EXPECT_EQ(binders->job, 8u);
    dispose_BinderAttrList(binders);

    DocumentAttrList *documents = nullptr;
    // The second argument is the parent and the third the document, where 0 means the document is
    // not known.
    DocumentAttrList *d1 = append_DocumentAttrList(&documents, 20, 0);
    d1->document = 30;
    DocumentAttrList *d2 = append_DocumentAttrList(&documents, 21, 31);
    d2->document = 31;
    EXPECT_EQ(d2->parent, 21u);
    EXPECT_EQ(search_DocumentAttrDataFromBuf(documents, 21, 30), d1);  // the document decides
    // With document 0 the parent is compared instead, and 21 finds d2.
    EXPECT_EQ(search_DocumentAttrDataFromBuf(documents, 21, 0), d2);
    EXPECT_EQ(search_DocumentAttrDataFromBuf(documents, 22, 0), nullptr);
    // The lookup before appending follows the same rule: document 31 is found although parent 99
    // matches nothing.
    EXPECT_EQ(append_DocumentAttrList(&documents, 99, 31), d2);
    delete_DocumentAttrList(&documents, 20);
    EXPECT_EQ(documents, d2);
    dispose_DocumentAttrList(documents);
}

TEST(OrdoAttrLists, BinderBlocksAreCopied) {
    McdHandle a = Mcd_Mem_NewHandleClear(50), b = Mcd_Mem_NewHandleClear(50);
    std::memset(a->data, 7, 50);
    EXPECT_EQ(copy_BinderFinList(a, b), 0);
    EXPECT_EQ(static_cast<uint8_t *>(b->data)[49], 7);
    // One byte smaller than the source, to tell the two copy functions apart: copy_BinderFinList
    // leaves a handle of another size alone and still answers 0, while copy_BinderBinInfo resizes
    // it to the source's 50 bytes.
    McdHandle c = Mcd_Mem_NewHandleClear(49);
    EXPECT_EQ(copy_BinderFinList(a, c), 0);
    EXPECT_EQ(static_cast<uint8_t *>(c->data)[0], 0);  // sizes differ: nothing copied

    EXPECT_EQ(copy_BinderBinInfo(a, c), 0);
    int32_t size = 0;
    Mcd_Mem_GetHandleSize(c, &size);
    EXPECT_EQ(size, 50);
    EXPECT_EQ(static_cast<uint8_t *>(c->data)[49], 7);
    EXPECT_NE(copy_BinderBinInfo(nullptr, c), 0);
    for (McdHandle h : {a, b, c}) Mcd_Mem_DisposeHandle(h);
}

}  // namespace
}  // namespace zv::ordo::test
