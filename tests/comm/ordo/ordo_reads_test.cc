// The read primitives against the simulated printer: batching and skipping of Get2, the paged
// lists, the three ways of the attribute read and the bound on lists that never end.
#include "comm/ordo/ordo_reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_values.h"
#include "tests/comm/ordo/hook_double.h"
#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/state.h"

namespace zv::ordo::test {
namespace {

struct Printer {
    zvsim::Engine engine;
    SimHook sim;
    ordoGlueRec *control = nullptr;
    McdHandle handle = Mcd_Mem_NewHandleClear(512);

    explicit Printer(const std::string &state) : engine(makeEngine(state)), sim(engine) {
        EXPECT_EQ(glue_ordoOpen("usb://sim", sim.transport(), ORDO_BIND_CONTROL, &control, nullptr),
                  0);
        sim.hook().calls.clear();
    }
    ~Printer() {
        Mcd_Mem_DisposeHandle(handle);
        EXPECT_EQ(glue_ordoClose(&control, 0), 0);
    }
    static zvsim::Engine makeEngine(const std::string &text) {
        std::string error;
        auto state = zvsim::parse_state(text, error);
        EXPECT_TRUE(state) << error;
        return zvsim::Engine(state ? std::move(*state) : zvsim::State{});
    }
    std::vector<zvjobdump::ControlPacket> sent() {
        std::vector<zvjobdump::ControlPacket> out;
        for (const HookCall &call : sim.hook().on("write")) {
            out.push_back(
                zvjobdump::read_control_packet(call.bytes, zvjobdump::Direction::request).packet);
        }
        return out;
    }
    Bytes data(uint32_t size) const {
        const auto *p = static_cast<const uint8_t *>(handle->data);
        return Bytes(p, p + size);
    }
};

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
    EXPECT_EQ(batches, (std::vector<std::size_t>{20, 10, 5, 5, 5, 5}));
    EXPECT_EQ(answered, 20);
    // Twenty records of 4 + 2 + 2 + 2 + 2 bytes, in order.
    ASSERT_EQ(size, 20u * 12);
    const Bytes data = printer.data(size);
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(ordoGet32(&data[12 * i]), 700 + i);
        EXPECT_EQ(ordoGet16(&data[12 * i + 10]), i);
    }
}

TEST(OrdoGet2Batches, AMissingObjectIsSkippedAndAnOverlongAnswerIsMalformed) {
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
    EXPECT_EQ(ordoGet32(printer.data(size).data()), 701u);
    EXPECT_EQ(ordoGet32(printer.data(size).data() + 12), 703u);

    // A status-1 answer for more objects than asked, or for none: 2, nothing stepped past.
    uint16_t number = printer.control->session->nextRequest;
    const Bytes two{0, 2, 0, 0, 2, 0xBD, 0, 0, 0, 0, 2, 0xBE, 0, 0};
    printer.sim.hook().reads.push_back({0, reply_packet(number++, 1, two)});
    EXPECT_EQ(
        glue_ordoGet2(printer.control, 1, objects, 1, &attribute, printer.handle, &size, &answered),
        2);
    printer.sim.hook().reads.push_back({0, reply_packet(number++, 1, {0, 0})});
    EXPECT_EQ(
        glue_ordoGet2(printer.control, 1, objects, 1, &attribute, printer.handle, &size, &answered),
        2);
    EXPECT_EQ(glue_ordoGet2(nullptr, 1, objects, 1, &attribute, printer.handle, &size, nullptr),
              -50);
}

TEST(OrdoAttributeRead, CompactsToIdentifierAndValue) {
    Printer printer("attr 601 10 u16:0xAAAA\nattr 601 11 hex:BBBBBB\n");
    const uint16_t ids[] = {10, 11};
    uint32_t size = 0;
    uint16_t count = 0;
    uint32_t flags = 9;
    ASSERT_EQ(glue_ordoListAttributesOpen2(printer.control, 601, 2, ids, printer.handle, &size,
                                           &count, &flags),
              0);
    EXPECT_EQ(printer.data(size), (Bytes{0, 10, 0xAA, 0xAA, 0, 11, 0xBB, 0xBB, 0xBB}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(flags, 1u);
}

TEST(OrdoAttributeRead, FallsBackToSingleAttributesThenToListElements) {
    // Attribute 11 refused in the batch and alone, and no list behind it: the last failure.
    {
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
    EXPECT_EQ(flags, 2u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(printer.data(size), (Bytes{0, 20, 0, 2, 1, 2, 3, 4, 0, 21, 0, 1, 5}));
    std::vector<uint16_t> operations;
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
    const uint16_t ids[] = {10, 11};
    uint32_t size = 0;
    uint16_t count = 0;
    uint32_t flags = 0;
    ASSERT_EQ(glue_ordoListAttributesOpen2(printer.control, 601, 2, ids, printer.handle, &size,
                                           &count, &flags),
              0);
    EXPECT_EQ(flags, 1u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(printer.data(size), (Bytes{0, 10, 1, 0, 11, 2}));
}

TEST(OrdoAttributeRead, ACompactionThatRunsShortIsMalformed) {
    const Bytes bad[] = {
        {0, 0, 2, 0x59, 0, 1, 0, 10, 0, 3, 1},     // value shorter than its length
        {0, 0, 2, 0x59, 0, 2, 0, 10, 0, 1, 1, 0},  // second entry cut in its header
        {0, 0, 2},
    };
    for (const Bytes &record : bad) {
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
    const auto *objects = static_cast<const uint32_t *>(printer.handle->data);
    for (uint32_t i = 0; i < 300; ++i) EXPECT_EQ(objects[i], 1000 + i);
    std::vector<uint32_t> modes;
    for (const auto &r : printer.sent()) modes.push_back(r.number("mode"));
    EXPECT_EQ(modes, (std::vector<uint32_t>{1, 3, 3}));
}

TEST(OrdoContinuedLists, AListThatNeverEndsIsStoppedAtTheCap) {
    // A scripted printer: request numbers wrap past 65535 here, which the simulated printer
    // would refuse.
    HookDouble hook;
    g_hook = &hook;
    hook.open_result = 0;
    ordoGlueRec glue{};
    ordoBindParams params{};
    params.address = "usb://sim";
    params.transport = &hook;
    params.glue = &glue;
    params.bindMode = ORDO_BIND_CONTROL;
    params.endPoint.type = ORDO_EP_USB;
    _EndPoint peer{};
    ASSERT_EQ(ORDO_Bind(&params, &params.endPoint, &peer, nullptr, &glue.session), 1);
    McdHandle handle = Mcd_Mem_NewHandleClear(16);
    uint16_t number = glue.session->nextRequest;
    // 29 with a key and nothing in it, for ever; the last request ends the list on the printer.
    const Bytes empty{0, 1, 0, 0, 0, 2, 0x59, 0, 9, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i <= kListRoundLimit; ++i) {
        hook.reads.push_back({0, reply_packet(number++, 29, empty)});
    }
    uint32_t size = 77;
    EXPECT_EQ(glue_ordoGetListElement(&glue, 601, 9, handle, &size, nullptr), 27);
    EXPECT_EQ(size, 77u);
    const auto writes = hook.on("write");
    ASSERT_EQ(writes.size(), kListRoundLimit + 1);
    const auto last =
        zvjobdump::read_control_packet(writes.back().bytes, zvjobdump::Direction::request);
    EXPECT_EQ(last.packet.number("mode"), 4u);
    // A page of 29 whose key is 0 ends the list with what it brought.
    const Bytes final{0, 0, 0, 0, 0, 2, 0x59, 0, 9, 0, 0, 0, 0, 0, 1, 0xAB};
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
