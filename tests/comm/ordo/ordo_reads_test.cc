// The read primitives against the simulated printer: batching and skipping of Get2, the paged
// lists, the three ways of the attribute read and the bound on lists that never end.
#include "comm/ordo/ordo_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_values.h"
#include "tests/comm/ordo/hook_double.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace zv::ordo::test {
namespace {

// Each test gets its own simulated printer, set up from the state text, with a control connection
// opened over it. The engine is declared before sim because sim is constructed on it and members
// are built in declaration order.
struct Printer {
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;
    McdHandle handle = Mcd_Mem_NewHandleClear(512);

    explicit Printer(const std::string &state) : engine(make_engine(state)), sim(engine) {
        EXPECT_EQ(glue_ordoOpen("usb://sim", sim.transport(), ORDO_BIND_CONTROL, &control, nullptr),
                  0);
        // Opening the connection may itself use the hook, so its calls are dropped here; the
        // indexes and counts that tests take from sent() then start at the first request the test
        // makes.
        sim.hook().calls.clear();
    }
    ~Printer() {
        Mcd_Mem_DisposeHandle(handle);
        // The close takes the address of control, as the open did, and its result is checked too,
        // so a connection that cannot be closed cleanly fails the test that used it.
        EXPECT_EQ(glue_ordoClose(&control, 0), 0);
    }
    // Decodes every write again on each call. It relies on one write carrying one whole request,
    // so the position in the result is the order of sending.
    std::vector<zvjobdump::ControlPacket> sent() {
        std::vector<zvjobdump::ControlPacket> out;
        for (const HookCall &call : sim.hook().on("write")) {
            out.push_back(
                zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request).packet);
        }
        return out;
    }
    // Copies the bytes out, so the result stays good when a later read reuses the handle. The size
    // must be the one the call reported, as nothing here checks it against the handle.
    Bytes data(uint32_t size) const {
        const auto *p = static_cast<const uint8_t *>(handle->data);
        return Bytes(p, p + size);
    }
};

// Gives each object one attribute, 3, whose 16-bit value is its position: objectsState(701, 3)
// makes 701, 702 and 703 with the values 0, 1 and 2. A record out of order therefore shows in both
// its identifier and its value.
std::string objectsState(uint32_t first, uint32_t count, uint32_t objectClass = 1) {
    std::string state;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(first + i);
        state += "object " + id + " class " + std::to_string(objectClass) + "\nattr " + id +
                 " 3 u16:" + std::to_string(i) + "\n";
    }
    return state;
}

TEST(OrdoGet2Batches, RefusedBatchesAreHalvedAndGoOnFromWhereTheyStopped) {
    // Twenty objects in one request are more than the limit of 5 set here, and a batch over it is
    // answered with 34, which the read must take as a reason to ask for fewer.
    Printer printer(objectsState(700, 20) + "fault get2-limit 5 34\n");
    std::vector<uint32_t> objects;
    for (uint32_t i = 0; i < 20; ++i) objects.push_back(700 + i);
    const uint16_t attribute = 3;
    uint32_t size = 0;
    uint16_t answered = 0;
    ASSERT_EQ(glue_ordoGet2(printer.control, 20, objects.data(), 1, &attribute, printer.handle,
                            &size, &answered),
              0);
    std::vector<std::size_t> batches;
    for (const auto &r : printer.sent()) batches.push_back(r.find("objects")->numbers.size());
    // The batches of 20 and 10 are refused and bring nothing. The first 5 are accepted, and the 15
    // left go out as three more fives: the size stays where it was accepted instead of growing
    // back to 20, which would cost new refusals.
    EXPECT_EQ(batches, (std::vector<std::size_t>{20, 10, 5, 5, 5, 5}));
    EXPECT_EQ(answered, 20);
    // Twenty records of 4 + 2 + 2 + 2 + 2 bytes, in order.
    ASSERT_EQ(size, 20u * 12);
    const Bytes data = printer.data(size);
    for (uint32_t i = 0; i < 20; ++i) {
        // Record i starts at 12 * i with the object identifier. The attribute count, attribute
        // identifier and value length take the next six bytes, so the value lies at offset 10.
        EXPECT_EQ(ordoGet32(&data[12 * i]), 700 + i);
        EXPECT_EQ(ordoGet16(&data[12 * i + 10]), i);
    }
}

TEST(OrdoGet2Batches, AMissingObjectIsSkippedAndAnOverlongAnswerIsMalformed) {
    // Status 33 is tied to object 702 only. The call must still return 0 and bring the records of
    // the two objects around it.
    Printer printer(objectsState(701, 3) + "fault status Get2 33 object 702\n");
    const uint32_t objects[] = {701, 702, 703};
    const uint16_t attribute = 3;
    uint32_t size = 0;
    uint16_t answered = 0;
    ASSERT_EQ(
        glue_ordoGet2(printer.control, 3, objects, 1, &attribute, printer.handle, &size, &answered),
        0);
    EXPECT_EQ(answered, 2);
    ASSERT_EQ(size, 24u);
    // The record of 703 follows that of 701 directly at offset 12, so the skipped object leaves no
    // gap, and callers must match records by identifier and not by position. Each temporary copy
    // lives until the end of its own statement, long enough for the read.
    EXPECT_EQ(ordoGet32(printer.data(size).data()), 701u);
    EXPECT_EQ(ordoGet32(printer.data(size).data() + 12), 703u);

    // A status-1 answer for more objects than asked, or for none: 2, nothing stepped past.
    uint16_t number = printer.control->session->nextRequest;
    // Count 2, then 701 (0x02BD) and 702 (0x02BE), each with zero attributes. The body is well
    // formed in itself; it is wrong only because one object was asked for.
    const Bytes two{0, 2, 0, 0, 2, 0xBD, 0, 0, 0, 0, 2, 0xBE, 0, 0};
    printer.sim.hook().reads.push_back({0, reply_packet(number++, 1, two)});
    EXPECT_EQ(
        glue_ordoGet2(printer.control, 1, objects, 1, &attribute, printer.handle, &size, &answered),
        2);
    printer.sim.hook().reads.push_back({0, reply_packet(number++, 1, {0, 0})});
    EXPECT_EQ(
        glue_ordoGet2(printer.control, 1, objects, 1, &attribute, printer.handle, &size, &answered),
        2);
    // A null control gives -50, a different code from the 2 of a malformed answer. The pointer for
    // the number of answered objects is null here as well.
    EXPECT_EQ(glue_ordoGet2(nullptr, 1, objects, 1, &attribute, printer.handle, &size, nullptr),
              -50);
}

TEST(OrdoAttributeRead, CompactsToIdentifierAndValue) {
    Printer printer("attr 601 10 u16:0xAAAA\nattr 601 11 hex:BBBBBB\n");
    const uint16_t ids[] = {10, 11};
    uint32_t size = 0;
    uint16_t count = 0;
    // Starts at a value the call does not produce, so the check for 1 below proves that the flags
    // were written.
    uint32_t flags = 9;
    ASSERT_EQ(glue_ordoListAttributesOpen2(printer.control, 601, 2, ids, printer.handle, &size,
                                           &count, &flags),
              0);
    // The object identifier, the attribute count and the value lengths are gone: the 19 bytes of
    // the record shrink to 2 + 2 and 2 + 3, nine in all. Without lengths, a caller has to know how
    // long each value is to find the next one.
    EXPECT_EQ(printer.data(size), (Bytes{0, 10, 0xAA, 0xAA, 0, 11, 0xBB, 0xBB, 0xBB}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(flags, 1u);
}

TEST(OrdoAttributeRead, FallsBackToSingleAttributesThenToListElements) {
    // Attribute 11 refused in the batch and alone, and no list behind it: the last failure.
    {
        // Attribute 10 could be read alone, but 11 cannot be had in any of the three ways, and one
        // such attribute fails the whole call. The result is 3 and not the 34 that Get2 gave, so
        // it comes from the list read tried last.
        Printer printer("attr 601 10 u8:1\nattr 601 11 u8:2\nfault status Get2 34 attribute 11\n");
        const uint16_t ids[] = {10, 11};
        uint32_t size = 0;
        uint16_t count = 0;
        uint32_t flags = 0;
        EXPECT_EQ(glue_ordoListAttributesOpen2(printer.control, 601, 2, ids, printer.handle, &size,
                                               &count, &flags),
                  3);
        EXPECT_EQ(flags, 0u);
    }
    // Get2 refused with 9 throughout: the elements of each list, flags 2.
    Printer printer(
        "fault status Get2 9 attribute 20\nfault status Get2 9 attribute 21\n"
        "element 601 20 hex:0102\nelement 601 20 hex:0304\n"
        "element 601 21 hex:05\n");
    const uint16_t ids[] = {20, 21};
    uint32_t size = 0;
    uint16_t count = 0;
    uint32_t flags = 0;
    ASSERT_EQ(glue_ordoListAttributesOpen2(printer.control, 601, 2, ids, printer.handle, &size,
                                           &count, &flags),
              0);
    // The flags tell the caller which layout is in the handle: 1 for identifier and value, 2 for
    // list elements. They stay 0 when the call fails, as in the case above.
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(count, 2);
    // Each attribute gives its identifier, a 16-bit word (2 for the first, 1 for the second) and
    // then its elements back to back: 2 + 2 + 4 bytes for attribute 20 and 2 + 2 + 1 for 21.
    EXPECT_EQ(printer.data(size), (Bytes{0, 20, 0, 2, 1, 2, 3, 4, 0, 21, 0, 1, 5}));
    std::vector<uint16_t> operations;
    // The order of the operations shows the ways being tried in turn: 102 is Get2 and 103 is
    // GetListElement. For the two attributes asked for here, two Get2 requests go out before the
    // list reads begin.
    for (const auto &r : printer.sent()) operations.push_back(r.operation);
    // One batched Get2, one per attribute, then one GetListElement per attribute.
    EXPECT_EQ(operations, (std::vector<uint16_t>{102, 102, 103, 103}));
    EXPECT_EQ(printer.sent()[2].number("f2"), 492u);
}

TEST(OrdoAttributeRead, OneByOneWhenOnlyTheBatchIsRefused) {
    Printer printer("attr 601 10 u8:1\nattr 601 11 u8:2\n");
    // Refuse only requests that ask for both attributes: a status rule per attribute cannot say
    // that, so the batch answer is scripted.
    printer.sim.hook().reads.push_back(
        {0, reply_packet(printer.control->session->nextRequest, 34, {})});
    // Only the first reply is scripted. The single reads that follow it are answered by the
    // simulated printer, which holds both attributes.
    const uint16_t ids[] = {10, 11};
    uint32_t size = 0;
    uint16_t count = 0;
    uint32_t flags = 0;
    ASSERT_EQ(glue_ordoListAttributesOpen2(printer.control, 601, 2, ids, printer.handle, &size,
                                           &count, &flags),
              0);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(count, 2);
    // Results gathered one by one are joined in the order asked for and have the same layout as a
    // compacted batch, three bytes per attribute here. That is why the flags are 1 in both ways
    // and a caller need not tell them apart.
    EXPECT_EQ(printer.data(size), (Bytes{0, 10, 1, 0, 11, 2}));
}

TEST(OrdoAttributeRead, ACompactionThatRunsShortIsMalformed) {
    // A record is the object (0x0259 is 601), the attribute count, and for each attribute its
    // identifier, its length and the value. The first row promises 3 value bytes and has 1, the
    // second has one byte of its second entry, and the third ends inside the object identifier.
    const Bytes bad[] = {
        {0, 0, 2, 0x59, 0, 1, 0, 10, 0, 3, 1},     // value shorter than its length
        {0, 0, 2, 0x59, 0, 2, 0, 10, 0, 1, 1, 0},  // second entry cut in its header
        {0, 0, 2},
    };
    for (const Bytes &record : bad) {
        // The function takes a writable buffer while the table is constant, so each row is copied
        // first. The size passed is the true one, and the compaction must stop at it whatever the
        // counts inside the record say.
        Bytes copy = record;
        EXPECT_EQ(compact_get2_record(copy.data(), uint32_t(copy.size()), nullptr), -1);
    }
}

TEST(OrdoContinuedLists, PagesAreJoinedInOrder) {
    Printer printer(objectsState(1000, 300, 4));
    uint32_t size = 0;
    uint16_t count = 0;
    ASSERT_EQ(glue_ordoListObjects2(printer.control, 4, 1, 0, 0, printer.handle, &size, &count), 0);
    EXPECT_EQ(count, 300);
    ASSERT_EQ(size, 1200u);
    // The objects are read here as native 32-bit integers, whereas Get2 records keep the printer's
    // byte order and need ordoGet32. Code that uses both calls must not mix the two.
    const auto *objects = static_cast<const uint32_t *>(printer.handle->data);
    for (uint32_t i = 0; i < 300; ++i) EXPECT_EQ(objects[i], 1000 + i);
    std::vector<uint32_t> modes;
    for (const auto &r : printer.sent()) modes.push_back(r.number("mode"));
    // Mode 1 starts a list and mode 3 asks for its next page, so the 300 objects came in three
    // pages. The last page ends the list by itself, with no closing request after it.
    EXPECT_EQ(modes, (std::vector<uint32_t>{1, 3, 3}));
}

// A scripted control connection for the continued lists: each reply is hand-built.
struct ScriptedLists {
    HookDouble hook;
    ordoGlueRec glue{};
    ordoBindParams params{};
    McdHandle handle = Mcd_Mem_NewHandleClear(0);
    uint16_t number = 0;

    ScriptedLists() {
        // g_hook is one pointer for the whole process and is set before the session is bound. When
        // two of these objects are alive, it points to the hook of the newer one.
        g_hook = &hook;
        hook.open_result = 0;
        glue.session = bind_session(&hook, glue, params);
        EXPECT_NE(glue.session, nullptr);
        if (glue.session != nullptr) number = glue.session->nextRequest;
    }
    ~ScriptedLists() {
        Mcd_Mem_DisposeHandle(handle);
        // An older object can outlive a newer one, whose destructor has already set g_hook to
        // null. Putting its own hook back first lets the unbind run against the connection it
        // belongs to.
        g_hook = &hook;
        if (glue.session != nullptr) ORDO_Unbind(glue.session);
        g_hook = nullptr;
    }
    void answer(uint16_t status, const Bytes &body) {
        // Replies are numbered as they are queued, so they must be queued in the order of the
        // requests and exactly one for each. A reply too many would put the numbers out of step
        // for the calls after it.
        hook.reads.push_back({0, reply_packet(number++, status, body)});
    }
    // Mode and continuation key of each request sent.
    std::vector<std::pair<uint32_t, uint32_t>> modesAndKeys() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const HookCall &call : hook.on("write")) {
            const auto r =
                zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request);
            out.emplace_back(r.packet.number("mode"), r.packet.number("key"));
        }
        return out;
    }
    Bytes data(uint32_t size) const {
        const auto *p = static_cast<const uint8_t *>(handle->data);
        return Bytes(p, p + size);
    }
};

// A ListObjects2 page: key, the fixed fields (zero), the object count and the objects.
Bytes objectPage(uint16_t key, std::vector<uint32_t> objects) {
    // Only the low byte of the object count is filled in, so a page made here can hold at most 255
    // objects.
    Bytes b{uint8_t(key >> 8),      uint8_t(key), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            uint8_t(objects.size())};
    for (const uint32_t o : objects) {
        b.insert(b.end(), {uint8_t(o >> 24), uint8_t(o >> 16), uint8_t(o >> 8), uint8_t(o)});
    }
    return b;
}

// A GetListElement page of object 601, attribute 9: key, fixed words, count and element bytes.
Bytes elementPage(uint16_t key, uint16_t count, const Bytes &elements) {
    // The count is in elements, not bytes: a count of 2 with four bytes means elements of two
    // bytes each. The caller has to keep the two in agreement, as nothing here checks them.
    Bytes b{uint8_t(key >> 8), uint8_t(key), 0, 0, 0, 2, 0x59, 0, 9, 0, 0, 0, 0, 0, uint8_t(count)};
    b.insert(b.end(), elements.begin(), elements.end());
    return b;
}

TEST(OrdoContinuedLists, PagesAnsweredFourAreJoinedAndTheListGoesOnWithTheirKeys) {
    // Objects 1 to 5 in pages answered 4, 4 and 1; and the same with 29 in the middle.
    const struct { uint16_t first, second; } rows[] = {{4, 4}, {4, 29}, {29, 4}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.first) + "," + std::to_string(row.second));
        ScriptedLists lists;
        lists.answer(row.first, objectPage(0x0011, {1, 2}));
        lists.answer(row.second, objectPage(0x0022, {3, 4}));
        lists.answer(1, objectPage(0, {5}));
        uint32_t size = 0;
        uint16_t count = 0;
        ASSERT_EQ(glue_ordoListObjects2(&lists.glue, 4, 1, 0, 0, lists.handle, &size, &count), 0);
        EXPECT_EQ(count, 5);
        ASSERT_EQ(size, 20u);
        const auto *objects = static_cast<const uint32_t *>(lists.handle->data);
        EXPECT_EQ(std::vector<uint32_t>(objects, objects + 5),
                  (std::vector<uint32_t>{1, 2, 3, 4, 5}));
        // Each further request carries the key of the page just received, not that of the first
        // page. Status 1 ends the list, so the key of the last page is never sent back.
        EXPECT_EQ(lists.modesAndKeys(),
                  (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {3, 0x11}, {3, 0x22}}));
    }

    // GetListElement answered 4, then 1: all three elements.
    ScriptedLists lists;
    lists.answer(4, elementPage(7, 2, {0xAA, 0xBB, 0xCC, 0xDD}));
    lists.answer(1, elementPage(0, 1, {0xEE, 0xFF}));
    uint32_t size = 0;
    uint16_t count = 0;
    ASSERT_EQ(glue_ordoGetListElement(&lists.glue, 601, 9, lists.handle, &size, &count), 0);
    EXPECT_EQ(count, 3);
    // Pages may differ in length: 2 elements in four bytes and 1 in two bytes add up to a count of
    // 3 and a size of 6.
    EXPECT_EQ(lists.data(size), (Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(lists.modesAndKeys(), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {3, 7}}));
}

TEST(OrdoContinuedLists, AListWhoseNextPageIsRefusedFailsTheCall) {
    ScriptedLists lists;
    lists.answer(4, objectPage(0x0011, {1, 2}));
    lists.answer(33, {});
    uint32_t size = 77;
    uint16_t count = 0;
    EXPECT_EQ(glue_ordoListObjects2(&lists.glue, 4, 1, 0, 0, lists.handle, &size, &count), 33);
    // The first page had already arrived, yet the size keeps its old value of 77. A caller is
    // never told of a partial list, and must not take the size as valid after a failure.
    EXPECT_EQ(size, 77u);
    // After a refusal nothing more is sent, unlike at the cap, where a last request with mode 4
    // ends the list.
    EXPECT_EQ(lists.modesAndKeys(),
              (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {3, 0x11}}));

    ScriptedLists elements;
    elements.answer(4, elementPage(7, 2, {0xAA, 0xBB, 0xCC, 0xDD}));
    elements.answer(5, {});
    EXPECT_EQ(glue_ordoGetListElement(&elements.glue, 601, 9, elements.handle, &size, &count), 5);
    EXPECT_EQ(size, 77u);
}

TEST(OrdoContinuedLists, AListThatNeverEndsIsStoppedAtTheCap) {
    // A scripted printer: the request counter wraps past 65535 here, which the simulated printer
    // would refuse. A counter at 0 is written as 1, so the request after 65535 carries 1.
    HookDouble hook;
    g_hook = &hook;
    hook.open_result = 0;
    ordoGlueRec glue{};
    ordoBindParams params{};
    glue.session = bind_session(&hook, glue, params);
    ASSERT_NE(glue.session, nullptr);
    McdHandle handle = Mcd_Mem_NewHandleClear(16);
    uint16_t number = glue.session->nextRequest;
    // 29 with a key and nothing in it, for ever; the last request ends the list on the printer.
    const Bytes empty{0, 1, 0, 0, 0, 2, 0x59, 0, 9, 0, 0, 0, 0, 0, 0};
    // The limit counts the pages asked for, and one more reply is queued for the closing request.
    // The numbers skip 0 as the session does, which a plain increment as in answer() would not.
    for (uint32_t i = 0; i <= kListRoundLimit; ++i) {
        hook.reads.push_back({0, reply_packet(number, 29, empty)});
        if (++number == 0) number = 1;
    }
    uint32_t size = 77;
    // Reaching the cap has its own result, 27, so a caller can tell it from a status the printer
    // sent. The pointer for the count is optional and is null here.
    EXPECT_EQ(glue_ordoGetListElement(&glue, 601, 9, handle, &size, nullptr), 27);
    EXPECT_EQ(size, 77u);
    const auto writes = hook.on("write");
    ASSERT_EQ(writes.size(), kListRoundLimit + 1);
    const auto last =
        zvjobdump::read_control_packet(writes.back().bytes, zvjobdump::Direction::request);
    // Mode 4 tells the printer to drop the list. Without it the printer would still hold an
    // unfinished list that nobody will continue.
    EXPECT_EQ(last.packet.number("mode"), 4u);
    std::vector<uint16_t> numbers;
    for (const HookCall &call : writes)
        numbers.push_back(uint16_t(call.bytes[6] << 8 | call.bytes[7]));
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 0), 0);
    EXPECT_EQ(numbers.back(), uint16_t(number - 1));
    // A page of 29 whose key is 0 ends the list with what it brought.
    const Bytes final{0, 0, 0, 0, 0, 2, 0x59, 0, 9, 0, 0, 0, 0, 0, 1, 0xAB};
    // The same session is used again after the cap, and the reply takes the next number in the
    // sequence: the closed list leaves the connection in step.
    hook.reads.push_back({0, reply_packet(number++, 29, final)});
    uint16_t count = 0;
    ASSERT_EQ(glue_ordoGetListElement(&glue, 601, 9, handle, &size, &count), 0);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(count, 1);
    Mcd_Mem_DisposeHandle(handle);
    ORDO_Unbind(glue.session);
    g_hook = nullptr;
}

}  // namespace
}  // namespace zv::ordo::test
