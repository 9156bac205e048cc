// Every operation against the simulated printer: the printer's own strict reader decodes each
// request (a packet it cannot read is refused and fails the test), and its answer, made from the
// state file, is read back into the operation's output record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/zrio_hook.h"
#include "tests/comm/ordo/hook_double.h"
#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/state.h"

namespace zv::ordo::test {
namespace {

// Runs the printer operations end to end over a simulated engine, and feeds hand-built packets to
// a few readers and one writer directly. A SimSession builds the engine from kState and binds a
// session to it; a call then writes a request, reads the engine's answer and fills an output
// record. The request is decoded again from the bytes the hook recorded, so what was sent and what
// came back are checked apart. The table test gives a row its own session and calls it twice,
// which brings request numbers and changed state into the check.
const _UserInfo kUser{0x11u, 0x22u};

// The tests below lean on these values: attribute 5 of object 601 holds 7, attribute 9 has three
// elements of three bytes, class 3 has exactly two objects and resource 2001 comes in three parts.
// A change here changes the bytes, counts and statuses they expect.
constexpr const char *kState = R"(
object 601 class 1
attr 601 5 u16:7
element 601 9 hex:000100
element 601 9 hex:000200
element 601 9 hex:000300
object 1002 class 3
object 1003 class 3
resource 2001 text:first
resource 2001 text:second
resource 2001 text:3
reserve 7 u16:1 u8:2 u8:3
password user 500 1234
password box 21 99
clock 2020-03-04 14:30:30
method 601 143 - 1 u8:1 u8:2
)";

// A session of one mode over the simulated printer of the test.
struct SimSession {
    // The engine has to stand before the hook: members are initialised in declaration order, and
    // the hook is constructed from the engine.
    zvsim::Engine engine;
    SimHook hook;
    ordoGlueRec glue{};
    ordoBindParams params{};
    _EndPoint peer{};
    // Stays null until the bind hands out a session; the destructor unbinds only when it is set.
    ordoSessionRec *session = nullptr;

    // The bind parameters point at this object's own glue and hook, so a copied or moved
    // SimSession would still refer to the members of the first one.
    explicit SimSession(uint16_t mode = ORDO_BIND_CONTROL) : engine(makeEngine()), hook(engine) {
        params.address = "usb://sim";
        params.transport = hook.transport();
        params.glue = &glue;
        params.bindMode = mode;
        params.endPoint.type = ORDO_EP_USB;
        // EXPECT and not ASSERT, because a gtest ASSERT returns from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(ORDO_Bind(&params, &params.endPoint, &peer, nullptr, &session), 1);
    }
    // The session is unbound first, while the hook and the engine still exist, and the transport
    // information is released with std::free after that. The refusals are looked at last, so a
    // request sent during the unbind would count as well.
    ~SimSession() {
        if (session != nullptr) ORDO_Unbind(session);
        std::free(glue.transportInformation);
        EXPECT_TRUE(engine.refusals().empty())
            << (engine.refusals().empty() ? "" : engine.refusals().front().reason);
    }
    // Static because it runs in the initialiser list, before the members exist. State text that
    // does not parse fails the test, and an empty state takes its place so that construction can
    // still finish.
    static zvsim::Engine makeEngine() {
        std::string error;
        auto state = zvsim::parse_state(kState, error);
        EXPECT_TRUE(state) << error;
        return zvsim::Engine(state ? std::move(*state) : zvsim::State{});
    }
    // Takes the newest write the hook recorded and decodes it as a request. With no write at all
    // it returns an empty packet without failing, so it is for the caller's comparisons to notice.
    zvjobdump::ControlPacket lastRequest() {
        const auto writes = hook.hook().on("write");
        if (writes.empty()) return {};
        const auto result =
            zvjobdump::read_control_packet(writes.back().bytes, zvjobdump::Direction::request);
        EXPECT_TRUE(result.ok()) << result.error;
        return result.packet;
    }
};

using Fields = std::vector<std::pair<std::string, uint32_t>>;

struct Row {
    const char *name;
    uint16_t operation;
    // Names are those the packet reader gives its fields. A row lists just the fields it wants
    // compared; the Echo and date rows list none.
    Fields request;
    // Calls the operation, checks and releases its output; returns the status.
    std::function<int16_t(ordoSessionRec *)> call;
};

// Gives the memory of an array as it lies, in host byte order. The length n counts bytes and not
// elements: the two 32-bit numbers of kFiles are 8. Both sides of a comparison must therefore be
// host values, not wire bytes.
template <typename T>
Bytes bytesOf(const T *p, std::size_t n) {
    const auto *b = reinterpret_cast<const uint8_t *>(p);
    return Bytes(b, b + n);
}

TEST(OrdoOperationsOnTheSimulatedPrinter, EachOperationIsReadByThePrinterAndItsAnswerReadBack) {
    // These are static so that the row lambdas, which capture nothing, can name them. The entry
    // points to the attribute and the attribute to kCopies, so the whole chain also has to outlive
    // the calls.
    static const uint32_t kFiles[] = {7, 8};
    static const uint8_t kValue[] = {0xAB, 0xCD};
    static const uint8_t kCopies[] = {0, 3};
    static const _ExecuteFile2Attribute kAttribute{2007, 2, kCopies};
    static const _ExecuteFile2Entry kEntry{40, 1, &kAttribute};
    static const uint8_t kName[] = {'u', 's', 'e', 'r'};
    const Row rows[] = {
        {"Echo",
         1,
         {},
         [](ordoSessionRec *s) {
             // A null pointer is accepted here because its length is 0. The answer is one byte,
             // 16, which arrives in the record itself, so there is no block to free.
             const _InParamEcho in{nullptr, 0};
             _OutParamEcho out{};
             const int16_t rc = ORDO_Echo(s, &kUser, &in, &out);
             EXPECT_EQ(out.single, 16);
             EXPECT_EQ(out.answer, nullptr);
             return rc;
         }},
        {"Reserve",
         2,
         {{"f1", 3}, {"f2", 0}, {"f3", 2}},
         [](ordoSessionRec *s) {
             // The descriptor comes from the reserve line of kState (kind 7 with 1, 2, 3), while
             // out.first repeats the 3 of the request.
             const _InParamReserve in{3, 0, 2};
             _OutParamReserve out{};
             const int16_t rc = ORDO_Reserve(s, &kUser, &in, &out);
             EXPECT_EQ(out.first, 3);
             EXPECT_EQ(out.descriptor.kind, 7);
             EXPECT_EQ(out.descriptor.u.k7.a, 1);
             EXPECT_EQ(out.descriptor.u.k7.c, 3);
             return rc;
         }},
        {"Unreserve",
         63,
         {{"kind", 7}},
         [](ordoSessionRec *s) {
             _ParamUnreserve in{};
             in.descriptor.kind = 7;
             // The values differ from the 1, 2, 3 of the reserve line in kState, so the answer
             // must come from this request.
             in.descriptor.u.k7 = {5, 6, 7};
             _ParamUnreserve out{};
             const int16_t rc = ORDO_Unreserve(s, &kUser, &in, &out);
             EXPECT_EQ(out.descriptor.kind, 7);
             EXPECT_EQ(out.descriptor.u.k7.a, 5);
             EXPECT_EQ(out.descriptor.u.k7.c, 7);
             return rc;
         }},
        {"SetDateTime",
         15,
         {},
         [](ordoSessionRec *s) {
             // The year is in the top twelve bits of the date and the hour in the top byte of the
             // time: 0x7E432200 >> 20 is 0x7E4, or 2020, and 0x0E1E7530 >> 24 is 0x0E, or 14.
             const _ParamDateTime in{0x7E432200u, 0x0E1E7530u, 0, 0};
             _ParamDateTime out{};
             const int16_t rc = ORDO_SetDateTime(s, &kUser, &in, &out);
             EXPECT_EQ(out.date, in.date);
             EXPECT_EQ(out.time, in.time);
             return rc;
         }},
        {"GetDateTime",
         16,
         {},
         [](ordoSessionRec *s) {
             const _ParamNone in{};
             _ParamDateTime out{};
             const int16_t rc = ORDO_GetDateTime(s, &kUser, &in, &out);
             // Only year and hour are compared, against the clock line of kState. The SetDateTime
             // row cannot disturb this, as it ran on another engine.
             EXPECT_EQ(out.date >> 20, 2020u);
             EXPECT_EQ(out.time >> 24, 14u);
             return rc;
         }},
        {"ExecuteMethod",
         29,
         {{"object", 601}, {"method", 143}},
         [](ordoSessionRec *s) {
             uint8_t params[] = {9};
             // The parameter byte 9 does not come back: the bytes 1 and 2 expected below are those
             // of the method line for 601 and 143 in kState.
             const _ParamExecuteMethod in{601, 143, params, 1};
             _ParamExecuteMethod out{};
             const int16_t rc = ORDO_ExecuteMethod(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 601u);
             EXPECT_EQ(Bytes(out.data, out.data + out.length), (Bytes{1, 2}));
             // The reader allocated this block and the caller owns it, so it is released after the
             // last look at its bytes. Rows with a data or array output end in the same way.
             ORDO_FreeMemory(out.data);
             return rc;
         }},
        {"CancelJob",
         31,
         {{"job", 12}},
         [](ordoSessionRec *s) {
             // Job 12 has no line in kState, nor have jobs 13 to 15 or object 101 in the rows that
             // follow; status 1 is expected for them all the same.
             const _ParamObject in{12};
             _ParamObject out{};
             const int16_t rc = ORDO_CancelJob(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 12u);
             return rc;
         }},
        {"PauseJob",
         32,
         {{"job", 13}},
         [](ordoSessionRec *s) {
             const _ParamObject in{13};
             _ParamObject out{};
             const int16_t rc = ORDO_PauseJob(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 13u);
             return rc;
         }},
        {"ResumeJob",
         33,
         {{"job", 14}},
         [](ordoSessionRec *s) {
             const _ParamObject in{14};
             _ParamObject out{};
             const int16_t rc = ORDO_ResumeJob(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 14u);
             return rc;
         }},
        {"PromoteJob",
         34,
         {{"job", 15}, {"f2", 0}},
         [](ordoSessionRec *s) {
             const _ParamObjectx2 in{15, 0};
             _ParamObjectx2 out{};
             const int16_t rc = ORDO_PromoteJob(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 15u);
             return rc;
         }},
        {"Enable",
         38,
         {{"object", 101}},
         [](ordoSessionRec *s) {
             const _ParamObject in{101};
             _ParamObject out{};
             const int16_t rc = ORDO_Enable(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 101u);
             return rc;
         }},
        {"Disable",
         39,
         {{"object", 101}},
         [](ordoSessionRec *s) {
             const _ParamObject in{101};
             _ParamObject out{};
             const int16_t rc = ORDO_Disable(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 101u);
             return rc;
         }},
        {"Reset",
         42,
         {{"object", 601}, {"mode", 2}},
         [](ordoSessionRec *s) {
             const _ParamObjectWithMode in{601, 2};
             _ParamObjectWithMode out{};
             const int16_t rc = ORDO_Reset(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 601u);
             EXPECT_EQ(out.mode, 2);
             return rc;
         }},
        {"ListEx",
         56,
         {{"key", 0}, {"f2", 512}, {"mode", 1}, {"object", 601}, {"type", 4}},
         [](ordoSessionRec *s) {
             // Value type 4 is two bytes wide, hence a 16-bit variable behind the pointer. Type
             // and pointed-to variable have to agree, since the pointer itself carries no size.
             const uint16_t value = 9;
             const _InParamListEx in{0, 512, 1, 601, 4, &value, 0};
             _OutParamListEx out{};
             const int16_t rc = ORDO_ListEx(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 601u);
             EXPECT_EQ(out.valueType, 4);
             EXPECT_EQ(out.count, 0);
             // With a count of 0 no block is handed out, so this row has nothing to free.
             EXPECT_EQ(out.data, nullptr);
             return rc;
         }},
        {"CheckFileBoxPassword",
         70,
         {{"box", 21}},
         [](ordoSessionRec *s) {
             // 99 is the number kState gives for box 21; the password is sent but is not among the
             // fields compared.
             const _ParamObjectWithPassword in{21, 99};
             _ParamObjectWithAuthority out{};
             const int16_t rc = ORDO_CheckFileBoxPassword(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 21u);
             EXPECT_EQ(out.authority, 1);
             return rc;
         }},
        {"ChangeFileBoxPassword",
         71,
         {{"box", 21}, {"f5", 4}},
         [](ordoSessionRec *s) {
             // The new number is the old one, so the second round checks against it again.
             const _InParamChangeFileBoxPassword in{21, 99, 99, 0, 4};
             _ParamObjectWithMode out{};
             const int16_t rc = ORDO_ChangeFileBoxPassword(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 21u);
             EXPECT_EQ(out.mode, 4);
             return rc;
         }},
        {"CheckUserPassword",
         80,
         {{"user", 500}},
         [](ordoSessionRec *s) {
             const _ParamUserIDPassword in{500, 1234};
             _OutParamCheckUserPassword out{};
             const int16_t rc = ORDO_CheckUserPassword(s, &kUser, &in, &out);
             EXPECT_EQ(out.value, 500u);
             EXPECT_EQ(out.first, 1);
             return rc;
         }},
        {"DeleteFiles",
         95,
         {{"f2", 3}},
         [](ordoSessionRec *s) {
             // Two files are passed by pointer and count; the 3 is the separate field f2. The
             // answer lists both files again, 2 * 4 = 8 bytes.
             const _InParamDeleteFiles in{2, kFiles, 3};
             _OutParamDeleteFiles out{};
             const int16_t rc = ORDO_DeleteFiles(s, &kUser, &in, &out);
             EXPECT_EQ(out.count, 2);
             EXPECT_EQ(bytesOf(out.files, out.size), bytesOf(kFiles, 8));
             ORDO_FreeMemory(out.files);
             return rc;
         }},
        {"ReplaceFiles",
         97,
         {{"f2", 1}, {"f3", 2}, {"f4", 3}},
         [](ordoSessionRec *s) {
             const _ParamOperateFilesIn in{2, kFiles, 1, 2, 3};
             _ParamOperateFilesOut out{};
             const int16_t rc = ORDO_ReplaceFiles(s, &kUser, &in, &out);
             EXPECT_EQ(out.count, 2);
             EXPECT_EQ(out.size, 8u);
             EXPECT_EQ(bytesOf(out.files, out.size), bytesOf(kFiles, 8));
             ORDO_FreeMemory(out.files);
             return rc;
         }},
        {"Get2",
         102,
         {{"f1", 492}, {"f2", 0}},
         [](ordoSessionRec *s) {
             const uint32_t objects[] = {601};
             const uint16_t attributes[] = {5};
             // No string is sent (length 0 and null), then one object and one attribute, each list
             // as a count followed by its pointer.
             const _InParamGet2 in{492, 0, 0, nullptr, 1, objects, 1, attributes};
             _OutParamGet2 out{};
             const int16_t rc = ORDO_Get2(s, &kUser, &in, &out);
             EXPECT_EQ(out.count, 1);
             // The data stays in wire order: object 0x0259 = 601, one entry, attribute 5, length
             // 2, value 7. The leading object count is not part of it, as it went to out.count.
             EXPECT_EQ(Bytes(out.data, out.data + out.length),
                       (Bytes{0, 0, 2, 0x59, 0, 1, 0, 5, 0, 2, 0, 7}));
             ORDO_FreeMemory(out.data);
             return rc;
         }},
        {"GetListElement",
         103,
         {{"key", 0}, {"f2", 492}, {"mode", 1}, {"object", 601}, {"attribute", 9}},
         [](ordoSessionRec *s) {
             const _InParamGetListElement in{0, 492, 1, 0, 0, nullptr, 601, 9, 0};
             _OutParamList out{};
             const int16_t rc = ORDO_GetListElement(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 601u);
             EXPECT_EQ(out.attribute, 9);
             EXPECT_EQ(out.count, 3);
             // The three elements follow one another with no length between them: 00 01 00, 00 02
             // 00, 00 03 00. The count of 3 is needed to cut the nine bytes up.
             EXPECT_EQ(Bytes(out.data, out.data + out.length), (Bytes{0, 1, 0, 0, 2, 0, 0, 3, 0}));
             ORDO_FreeMemory(out.data);
             return rc;
         }},
        {"Set2",
         105,
         {{"f1", 1}, {"object", 601}, {"attribute", 77}},
         [](ordoSessionRec *s) {
             // Attribute 77 is not in kState, so this sets a value the object did not have at the
             // start.
             const _InParamSet2 in{1, 4, kName, 601, 77, kValue, 2};
             _ParamSet out{};
             const int16_t rc = ORDO_Set2(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 601u);
             EXPECT_EQ(out.attribute, 77);
             EXPECT_EQ(Bytes(out.data, out.data + out.length), bytesOf(kValue, 2));
             ORDO_FreeMemory(out.data);
             return rc;
         }},
        {"SetListElement",
         106,
         {{"f1", 2}, {"mode", 0}, {"object", 601}, {"attribute", 9}},
         [](ordoSessionRec *s) {
             const _InParamSetListElement in{2, 0, 0, nullptr, 601, 9, kValue, 2};
             _ParamObjectAttribIndex out{};
             const int16_t rc = ORDO_SetListElement(s, &kUser, &in, &out);
             EXPECT_EQ(out.object, 601u);
             EXPECT_EQ(out.attribute, 9);
             // A lower bound, because the row runs twice on one engine and the first call may have
             // added to the list. Attribute 9 starts with three elements.
             EXPECT_GE(out.index, 4);
             return rc;
         }},
        {"ExecuteFile2",
         112,
         {{"file", 40}, {"f2", 1}},
         [](ordoSessionRec *s) {
             const _InParamExecuteFile2 in{40, 1, 1, &kEntry};
             _OutParamExecuteFile2 out{};
             const int16_t rc = ORDO_ExecuteFile2(s, &kUser, &in, &out);
             EXPECT_EQ(out.first, 40u);
             return rc;
         }},
        {"ListObjects2",
         114,
         {{"key", 0}, {"f2", 492}, {"mode", 1}, {"f4", 3}},
         [](ordoSessionRec *s) {
             // The 3 in the fourth place selects class 3, so 1002 and 1003 are listed and 601, of
             // class 1, is not.
             const _InParamListObjects2 in{0, 492, 1, 3, 0, 0, 0, 0};
             _OutParamListObjects2 out{};
             const int16_t rc = ORDO_ListObjects2(s, &kUser, &in, &out);
             EXPECT_EQ(out.third, 3);
             EXPECT_EQ(out.count, 2);
             const uint32_t expected[] = {1002, 1003};
             EXPECT_EQ(bytesOf(out.objects, 4 * out.count), bytesOf(expected, 8));
             ORDO_FreeMemory(out.objects);
             return rc;
         }},
        {"CheckUserPassword2",
         131,
         {{"f1", 6}, {"f2", 500}},
         [](ordoSessionRec *s) {
             // The middle block is empty and may be null. The last one has length 1 and so sends
             // just the first byte of kName.
             const _InParamCheckUserPassword2 in{6, 500, 4, kName, 0, nullptr, 1, kName};
             _OutParamCheckUserPassword2 out{};
             const int16_t rc = ORDO_CheckUserPassword2(s, &kUser, &in, &out);
             EXPECT_EQ(out.first, 6);
             EXPECT_EQ(out.second, 500u);
             EXPECT_EQ(out.skippedLength, 0);
             return rc;
         }},
        {"Delete",
         11,
         {{"object", 1003}},
         [](ordoSessionRec *s) {
             // The second round finds the object gone: the printer's missing status.
             const _ParamObject in{1003};
             // The record is not checked, since the lambda also serves the call that fails.
             // Deleting 1003 does not upset the ListObjects2 row, which has an engine of its own.
             _ParamObject out{};
             return ORDO_Delete(s, &kUser, &in, &out);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new engine and session for the row: numbering starts again at 1, and changes made by
        // earlier rows are gone.
        SimSession sim;
        for (uint16_t number = 1; number <= 2; ++number) {
            const int16_t rc = row.call(sim.session);
            // Operation 11 is Delete, the one row whose second call must fail, with status 3;
            // everywhere else both calls return 1.
            EXPECT_EQ(rc, row.operation == 11 && number == 2 ? 3 : 1);
            const auto request = sim.lastRequest();
            EXPECT_EQ(request.operation, row.operation);
            EXPECT_EQ(request.request, number);
            EXPECT_EQ(request.user0, kUser.word0);
            for (const auto &[field, value] : row.request) {
                // No row expects 0xDEADBEEF, so a field missing from the decoded packet cannot
                // pass for a field that is 0.
                EXPECT_EQ(request.number(field, 0xDEADBEEF), value) << field;
            }
        }
    }
}

// The first call names the resource and gets its first part; later calls pass object 0 to ask for
// the next one. Status 29 means that more parts follow and 1 that this was the last.
TEST(OrdoOperationsOnTheSimulatedPrinter,
     AResourceInThreePartsArrivesInOrderThroughTheContinuation) {
    SimSession sim(ORDO_BIND_RESOURCE);
    // No transfer is open yet: nothing to continue.
    _OutParamAcquireResource part{};
    const _ParamObject next{0};
    EXPECT_EQ(ORDO_AcquireResource(sim.session, &kUser, &next, &part), -50);

    const _ParamObject first{2001};
    std::vector<std::string> parts;
    std::vector<int16_t> statuses;
    int16_t rc = ORDO_AcquireResource(sim.session, &kUser, &first, &part);
    // Five turns are more than the three parts need and keep a transfer that never ends from
    // hanging the test. The status is stored before it is examined, so an unexpected one shows up
    // in the comparison below.
    for (int guard = 0; guard < 5; ++guard) {
        statuses.push_back(rc);
        if (rc != 1 && rc != 29) break;
        EXPECT_EQ(part.object, 2001u);
        parts.emplace_back(part.data, part.data + part.length);
        // The same record is used for the next part, so the text is copied and the block released
        // before the call that refills it.
        ORDO_FreeMemory(part.data);
        if (rc == 1) break;
        rc = ORDO_AcquireResource(sim.session, &kUser, &next, &part);
    }
    EXPECT_EQ(statuses, (std::vector<int16_t>{29, 29, 1}));
    EXPECT_EQ(parts, (std::vector<std::string>{"first", "second", "3"}));
    // One request went out, on the resource channel.
    const auto writes = sim.hook.hook().on("write");
    // ASSERT, because writes[0] is read next. The count also shows that neither the continuations
    // nor the early call that returned -50 wrote anything.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].channel, ZRIO_CHANNEL_RESOURCE);
    // The transfer is over: a further continuation has nothing to hand out.
    EXPECT_EQ(ORDO_AcquireResource(sim.session, &kUser, &next, &part), -50);
    // The refused call leaves the pointer null, so a caller that frees the record afterwards does
    // not release the last part twice.
    EXPECT_EQ(part.data, nullptr);
}

TEST(OrdoOperationsOnTheSimulatedPrinter, ListReadersCheckTypesAndCountsAgainstTheBody) {
    // ListEx: value type 3 has no width and is refused with 6; width by type otherwise.
    Bytes typed{0, 0, 0, 0, 0, 2, 0x59, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    // reply_packet takes the request number, the status and the body; the reader is then told
    // which number to expect. The status here is 1, so the 6 is the reader's own verdict on type
    // 3.
    Bytes packet = reply_packet(1, 1, typed);
    _OutParamListEx ex{};
    EXPECT_EQ(get_listex(packet.data(), packet.size(), 1, &ex), 6);
    const struct {
        uint16_t type;
        std::size_t width;
    } widths[] = {{2, 1}, {4, 2}, {5, 2}, {6, 4}, {7, 4}};
    for (const auto &w : widths) {
        SCOPED_TRACE(w.type);
        Bytes body{0, 5, 0, 0, 0, 2, 0x59, 0, uint8_t(w.type)};
        // The filler stands where the typed value goes. A reader that stepped over too few bytes
        // would take 0xEE into word1 instead of 1.
        body.insert(body.end(), w.width, 0xEE);
        body.insert(body.end(), {0, 1, 0, 2, 0, 3, 0, 2, 0xA, 0xB});
        packet = reply_packet(1, 4, body);
        _OutParamListEx out{};
        // Status 4 is returned together with the data of the page, so this reader hands out memory
        // for it that has to be freed.
        ASSERT_EQ(get_listex(packet.data(), packet.size(), 1, &out), 4);
        EXPECT_EQ(out.key, 5);
        EXPECT_EQ(out.word1, 1);
        EXPECT_EQ(out.count, 2);
        EXPECT_EQ(Bytes(out.data, out.data + out.length), (Bytes{0xA, 0xB}));
        ORDO_FreeMemory(out.data);
        // Cut inside the fixed words: short.
        body.resize(9 + w.width + 7);
        // Nine bytes come before the value and four 16-bit words after it; keeping 7 of those 8
        // bytes cuts the last word in half.
        packet = reply_packet(1, 4, body);
        _OutParamListEx none{};
        EXPECT_EQ(get_listex(packet.data(), packet.size(), 1, &none), 2);
        EXPECT_EQ(none.data, nullptr);
    }

    // Counts larger than the body: 2, with nothing handed out.
    const Bytes objects{0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2};
    // The count word says 3, which needs 12 bytes of object numbers, but just 8 follow it. Status
    // 29 does not excuse the shortfall.
    packet = reply_packet(2, 29, objects);
    _OutParamListObjects2 listed{};
    EXPECT_EQ(get_listObject2(packet.data(), packet.size(), 2, &listed), 2);
    EXPECT_EQ(listed.objects, nullptr);
    EXPECT_EQ(listed.count, 0);
    const Bytes replaced{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9};
    packet = reply_packet(3, 1, replaced);
    _ParamOperateFilesOut files{};
    EXPECT_EQ(get_ReplaceFiles(packet.data(), packet.size(), 3, &files), 2);
    EXPECT_EQ(files.files, nullptr);

    // CheckUserPassword2 steps over its String8 by its length, and not past the body.
    const Bytes checked{1, 0, 0, 0, 5, 3, 'a', 'b', 'c', 7, 8};
    // The string length 3 puts the next fields right after "abc", at 7 and 8. In the second body
    // the length is 9 with five bytes left, which gives status 2.
    packet = reply_packet(4, 1, checked);
    _OutParamCheckUserPassword2 password{};
    ASSERT_EQ(get_CheckUserPassword2(packet.data(), packet.size(), 4, &password), 1);
    EXPECT_EQ(password.skippedLength, 3);
    EXPECT_EQ(password.fourth, 7);
    EXPECT_EQ(password.fifth, 8);
    const Bytes overlong{1, 0, 0, 0, 5, 9, 'a', 'b', 'c', 7, 8};
    packet = reply_packet(5, 1, overlong);
    EXPECT_EQ(get_CheckUserPassword2(packet.data(), packet.size(), 5, &password), 2);
}

TEST(OrdoOperationsOnTheSimulatedPrinter, ListExWritesTheBodyLengthOfWhatItWrote) {
    uint8_t buffer[64] = {};
    uint16_t counter = 1;
    const uint32_t wide = 0x01020304u;
    const _InParamListEx in{0, 512, 1, 601, 6, &wide, 0};
    ASSERT_EQ(make_listex(buffer, sizeof buffer, &counter, &kUser, &in), 20 + 17);
    // Bytes 8 and 9 of the 20-byte header hold the body length, high byte first. Type 6 adds four
    // value bytes to the 13 fixed ones, which makes 17; type 3 below adds none and may have a null
    // pointer.
    EXPECT_EQ(buffer[8] << 8 | buffer[9], 17);
    const _InParamListEx none{0, 512, 1, 601, 3, nullptr, 0};
    ASSERT_EQ(make_listex(buffer, sizeof buffer, &counter, &kUser, &none), 20 + 13);
    // A typed value without its pointer is not written.
    const _InParamListEx missing{0, 512, 1, 601, 4, nullptr, 0};
    EXPECT_EQ(make_listex(buffer, sizeof buffer, &counter, &kUser, &missing), 0);
    // The counter began at 1 and two requests were written. The refused one returned 0 and did not
    // use up a number.
    EXPECT_EQ(counter, 3);
}

}  // namespace
}  // namespace zv::ordo::test
