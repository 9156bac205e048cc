/*
 * Tests the session layer from bind to close: channel choice, request and reply exchange, print
 * data, events, memory blocks and time-outs. Some tests run a session against a simulated printer
 * engine and inspect what the engine took in; others use a double whose answers are scripted one
 * by one. Both record the transport calls, which the tests then compare by channel, time-out and
 * bytes. The current double sits in the global g_hook and the fake time in g_now and g_step_us, so
 * a test that sets up a second double has to put the first one back before its session closes.
 */
#include <gtest/gtest.h>

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_session.h"
#include "comm/ordo/zrio_hook.h"
#include "tests/comm/ordo/hook_double.h"
#include "tools/zvsimprinter/state.h"

namespace zv::ordo::test {
namespace {

// A state text that does not parse fails the test, yet an engine on an empty state is still
// returned, so the test runs on without reading an empty optional.
zvsim::Engine make_engine(const std::string &state_text) {
    std::string error;
    auto state = zvsim::parse_state(state_text, error);
    EXPECT_TRUE(state.has_value()) << error;
    return zvsim::Engine(state ? std::move(*state) : zvsim::State{});
}

// A clock that moves on by a fixed step each time the session reads it.
struct timeval g_now {};
// In microseconds, and it may be more than a second; stepping_clock carries the excess into the
// seconds.
long g_step_us = 0;
struct timeval stepping_clock() {
    // The time before the step is returned, so the first reading is exactly the start value.
    const struct timeval now = g_now;
    g_now.tv_usec += g_step_us;
    // The carry must be taken before the remainder is cut. From 1000 s 999999 us, a step of
    // 4000000 gives 4999999 us, which becomes 1004 s 999999 us.
    g_now.tv_sec += g_now.tv_usec / 1000000;
    g_now.tv_usec %= 1000000;
    return now;
}

class FakeClock {
public:
    explicit FakeClock(long step_us) {
        // One microsecond short of a full second, so that the first step, however small, already
        // carries into the seconds.
        g_now = {1000, 999999};
        g_step_us = step_us;
        // The clock source is global, so a FakeClock has to live for as long as the test needs the
        // stepped time.
        set_clock_source(stepping_clock);
    }
    ~FakeClock() { set_clock_source(nullptr); }
};

// A bound session over the double; unbound at the end of the test.
struct Bound {
    // The record and the parameters are members because the bind is given their addresses, and the
    // glue record is read again in the destructor.
    ordoGlueRec glue{};
    ordoBindParams params{};
    _EndPoint peer{};
    ordoSessionRec *session = nullptr;
    // Kept instead of checked here, since some tests expect the bind to be refused.
    int rc = 0;

    Bound(void *transport, uint16_t mode, uint16_t endpoint, uint8_t reserve = 0) {
        params.address = "usb://sim";
        params.transport = transport;
        params.glue = &glue;
        params.bindMode = mode;
        params.reserve = reserve;
        params.endPoint.type = endpoint;
        rc = ORDO_Bind(&params, &params.endPoint, &peer, nullptr, &session);
    }
    ~Bound() {
        // The session is null after a refused bind, or when a test has unbound it and cleared the
        // pointer itself.
        if (session != nullptr) {
            // Drops the scripted close answers so that this last unbind can succeed. It goes
            // through g_hook, which must therefore point to a living double whenever a session is
            // still bound.
            g_hook->closes.clear();
            EXPECT_EQ(ORDO_Unbind(session), 1);
        }
        // What the transport handed out belongs to the glue record, not to the session, so it is
        // freed here even when no session exists. Freeing null does nothing.
        std::free(glue.transportInformation);
    }
};

// A session over the double alone, every answer scripted by the test.
struct ScriptedSession {
    // Must stay declared before the bound session: it is then constructed before the bind uses it,
    // and destroyed only after the unbind has called it.
    HookDouble hook;
    Bound b;

    ScriptedSession(uint16_t mode, uint16_t endpoint) : b(install(hook), mode, endpoint) {}
    // Runs while the arguments for Bound are evaluated, so g_hook and the successful open answer
    // are in place before the bind opens its channel.
    static void *install(HookDouble &hook) {
        g_hook = &hook;
        hook.open_result = 0;
        return &hook;
    }
};

// Writes an Echo request with the session's next number into its send buffer; its length.
int32_t put_echo(ordoSessionRec *s, const Bytes &body = {}) {
    // The body has to fit in the send buffer behind the header; the length is not checked here.
    auto *p = static_cast<uint8_t *>(s->sendBuffer->data);
    // Uses up a request number on each call, so a second put_echo on the same session carries the
    // next one and needs a reply with that number.
    ordoMakeHeader(p, kOrdoVersion, kOrdoFlagRequest, 1, s->nextRequest++,
                   static_cast<uint16_t>(body.size()), 0, 0);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!body.empty()) std::memcpy(p + kOrdoHeaderSize, body.data(), body.size());
    return static_cast<int32_t>(kOrdoHeaderSize + body.size());
}

// Runs the client's own reply check on the received bytes. In these tests 1 means a good reply to
// the expected number, and 12 a reply that carries another number.
int16_t reply_status(ordoSessionRec *s, int32_t received, uint16_t expected,
                     uint16_t *body_length = nullptr) {
    const uint8_t *body = nullptr;
    uint16_t length = 0;
    const int16_t status =
        ordoCheckReply(static_cast<const uint8_t *>(s->receiveBuffer->data),
                       static_cast<std::size_t>(received), expected, &body, &length, nullptr);
    if (body_length != nullptr) *body_length = length;
    return status;
}

// The request number is stored high byte first at offsets 6 and 7: bytes 0x01 0x02 read as 258.
uint16_t number_of(const Bytes &packet) {
    return static_cast<uint16_t>(packet[6] << 8 | packet[7]);
}

TEST(OrdoBind, EachModeOpensOneChannelAndClosesIt) {
    struct Case {
        uint16_t mode, endpoint;
        uint8_t reserve;
        // The channel number given to open can differ from the one given to close. With reserve
        // set, the resource channel opens as 258, which is 2 + 256, but still closes as 2.
        int opened_as, closed;
        int32_t receive;
        uint32_t chunk;
    } cases[] = {
        {ORDO_BIND_PRINT, ORDO_EP_IPV4, 0, 0, 0, 512, 0},
        {ORDO_BIND_PRINT, ORDO_EP_USB, 0, 0, 0, 4096, ORDO_USB_PRINT_CHUNK},
        {ORDO_BIND_CONTROL, ORDO_EP_IPV4_CONTROL, 0, 1, 1, 4096, 0},
        {ORDO_BIND_CONTROL, ORDO_EP_7, 0, 1, 1, 512, 0},
        {ORDO_BIND_CONTROL, ORDO_EP_16, 0, 1, 1, 512, 0},
        {ORDO_BIND_RESOURCE, ORDO_EP_IPV6, 0, 2, 2, 65535, 0},
        {ORDO_BIND_RESOURCE, ORDO_EP_IPV4, 1, 258, 2, 65535, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " endpoint " + std::to_string(c.endpoint));
        // Each case gets its own engine and hook, so the recorded calls start from an empty list.
        zvsim::Engine engine = make_engine("");
        SimHook sim(engine);
        // Makes the open hand out a block, without which the check on transportInformation below
        // would have nothing to see.
        sim.hook().hand_out_information = true;
        {
            // The inner scope ends the session before the call list is checked, because the close
            // is made by the destructor.
            Bound b(sim.transport(), c.mode, c.endpoint, c.reserve);
            ASSERT_EQ(b.rc, 1);
            EXPECT_EQ(RecievePacketSize(b.session), c.receive);
            EXPECT_EQ(SendPacketSize(b.session), 512);
            EXPECT_EQ(b.session->chunkSize, c.chunk);
            EXPECT_EQ(b.session->nextRequest, 1);
            // The client record keeps what the transport handed out, to release it at close.
            EXPECT_NE(b.glue.transportInformation, nullptr);
            ASSERT_EQ(sim.hook().calls.size(), 1u);
            EXPECT_EQ(sim.hook().calls[0].channel, c.opened_as);
            EXPECT_EQ(sim.hook().calls[0].timeout, 1000);
        }
        EXPECT_EQ(sim.hook().names(), (std::vector<std::string>{"open", "close"}));
        EXPECT_EQ(sim.hook().calls[1].channel, c.closed);
    }
}

TEST(OrdoBind, RefusalsLeaveNoSession) {
    zvsim::Engine engine = make_engine("fault busy-print-open\n");
    SimHook sim(engine);
    struct Case {
        uint16_t mode, endpoint;
        int rc;
        // Tells whether the refusal comes from the transport. An unknown endpoint or mode is
        // turned down before any open; the busy printer is met only by opening.
        bool opens;
    } cases[] = {
        {ORDO_BIND_CONTROL, 3, ORDO_UNKNOWN_ENDPOINT, false},
        {4, ORDO_EP_IPV4, ORDO_FAILURE, false},
        {ORDO_BIND_PRINT, ORDO_EP_USB, 4096 + EBUSY, true},
    };
    for (const Case &c : cases) {
        sim.hook().calls.clear();
        Bound b(sim.transport(), c.mode, c.endpoint);
        EXPECT_EQ(b.rc, c.rc);
        EXPECT_EQ(b.session, nullptr);
        EXPECT_EQ(sim.hook().on("open").size(), c.opens ? 1u : 0u);
        // A channel that failed to open must not be closed, since the transport never gave it out.
        EXPECT_TRUE(sim.hook().on("close").empty());
    }
    // A non-null junk value, to show that a refused bind clears the caller's pointer instead of
    // leaving it.
    ordoSessionRec *s = reinterpret_cast<ordoSessionRec *>(1);
    ordoBindParams params{};
    _EndPoint ep{};
    EXPECT_EQ(ORDO_Bind(&params, &ep, nullptr, nullptr, &s), -50);
    EXPECT_EQ(s, nullptr);
}

TEST(OrdoBind, OnlyControlEndpointsCarryNotifications) {
    ordoBindParams params{};
    for (uint16_t type : {1, 2, 6, 7, 15, 16, 17, 19, 20}) {
        params.endPoint.type = type;
        // The result is compared with zero because it is a flag and not a bool. Of the nine types
        // tried, just 2, 7 and 20 answer yes.
        EXPECT_EQ(IsPAPPort(&params) != 0, type == 2 || type == 7 || type == 20) << type;
    }
    EXPECT_EQ(IsPAPPort(nullptr), 0);
}

TEST(OrdoUnbind, FailedCloseKeepsTheSessionForASecondClose) {
    zvsim::Engine engine = make_engine("fault refuse-close 1 4112\n");
    SimHook sim(engine);
    ordoGlueRec glue{};
    // The session is bound by hand here because the destructor of Bound expects its single unbind
    // to succeed.
    ordoBindParams params{"usb://sim", sim.transport(), &glue, ORDO_BIND_CONTROL, 0,
                          0,           {15, {}},        {}};
    _EndPoint peer{};
    ordoSessionRec *s = nullptr;
    ASSERT_EQ(ORDO_Bind(&params, &params.endPoint, &peer, nullptr, &s), 1);
    // The transport's own code comes back, and the session stays allocated, so the caller still
    // owns it and has to unbind again.
    EXPECT_EQ(ORDO_Unbind(s), 4112);
    engine.state().faults.clear();
    // The channel's marker went with the first try, so the second frees the rest.
    EXPECT_EQ(ORDO_Unbind(s), 1);
    // The second unbind made no further call to the transport; the one close on record is the
    // refused one.
    EXPECT_EQ(sim.hook().on("close").size(), 1u);
    EXPECT_EQ(ORDO_Unbind(nullptr), 1);
}

TEST(OrdoUnbind, ClosesPrintDataThenResourceThenControl) {
    ScriptedSession scripted(ORDO_BIND_CONTROL, ORDO_EP_USB);
    ordoSessionRec *s = scripted.b.session;
    // A session opens one channel; markers for the other two show the order of the close.
    s->channelMarker[0] = static_cast<uint8_t *>(std::malloc(1));
    s->channelMarker[2] = static_cast<uint8_t *>(std::malloc(1));
    scripted.hook.calls.clear();
    EXPECT_EQ(ORDO_Unbind(s), 1);
    // The session is gone; without this the destructor of Bound would unbind it a second time.
    scripted.b.session = nullptr;
    const auto closes = scripted.hook.on("close");
    ASSERT_EQ(closes.size(), 3u);
    EXPECT_EQ(closes[0].channel, 0);
    EXPECT_EQ(closes[1].channel, 2);
    EXPECT_EQ(closes[2].channel, 1);
}

// Exchanges of one Echo with the simulated printer under its transport faults.
TEST(OrdoExchange, EchoThroughTheSimulatedPrinter) {
    struct Case {
        const char *state;
        int rc;
        std::size_t writes;  // whole requests sent
        bool reads;
        // A lower bound, as the exchange may split its reads further. Header and body take 2
        // reads, a 21-byte reply at one byte per read takes 21, and one timed-out read before a
        // normal reply makes 3.
        std::size_t min_reads;
    } cases[] = {
        {"echo-version 16\n", 0, 1, true, 2},
        // One byte per read still makes one packet.
        {"echo-version 16\nfault trickle\n", 0, 1, true, 21},
        // A time-out on the first read sends the same request again.
        {"echo-version 16\nfault timeout-reads 1\n", 0, 2, true, 3},
        // Would-block ends the exchange before any read.
        {"echo-version 16\nfault would-block-write 1\n", 4107, 1, false, 0},
        {"echo-version 16\nfault transport-failure 1 4101\n", 4101, 1, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        zvsim::Engine engine = make_engine(c.state);
        SimHook sim(engine);
        Bound b(sim.transport(), ORDO_BIND_CONTROL, ORDO_EP_USB);
        ASSERT_EQ(b.rc, 1);
        // Forgets the open made by the bind, leaving only the calls of the exchange.
        sim.hook().calls.clear();
        int32_t received = -1;
        const int32_t length = put_echo(b.session);
        EXPECT_EQ(ordoTransact(b.session, length, &received), c.rc);
        const auto writes = sim.hook().on("write");
        ASSERT_EQ(writes.size(), c.writes);
        for (const HookCall &w : writes) {
            EXPECT_EQ(w.channel, 1);
            EXPECT_EQ(w.timeout, 100);
            // A resend repeats the same request number, so a late answer to the first copy still
            // matches.
            EXPECT_EQ(number_of(w.bytes), 1);
        }
        const auto reads = sim.hook().on("read");
        EXPECT_EQ(!reads.empty(), c.reads);
        EXPECT_GE(reads.size(), c.min_reads);
        for (const HookCall &r : reads) EXPECT_EQ(r.timeout, 100);
        if (c.rc == 0) {
            uint16_t body = 0;
            // 20 bytes of header and one body byte, the Echo version, which sits at offset 20.
            EXPECT_EQ(received, 21);
            EXPECT_EQ(reply_status(b.session, received, 1, &body), 1);
            EXPECT_EQ(body, 1);
            EXPECT_EQ(static_cast<uint8_t *>(b.session->receiveBuffer->data)[20], 16);
        }
        // The printer found nothing to object to in the requests, so the headers built above were
        // well formed.
        EXPECT_TRUE(engine.refusals().empty());
    }
}

TEST(OrdoExchange, StaleReplyIsSkippedForTheAwaitedOne) {
    ScriptedSession scripted_b(ORDO_BIND_CONTROL, ORDO_EP_USB);
    HookDouble &hook = scripted_b.hook;
    Bound &b = scripted_b.b;
    b.session->nextRequest = 6;
    // The stale reply is 23 bytes long and the awaited one 21, so the length received tells which
    // of them was kept.
    hook.reads = {{0, reply_packet(5, 1, {9, 9, 9})}, {0, reply_packet(6, 1, {7})}};
    int32_t received = 0;
    EXPECT_EQ(ordoTransact(b.session, put_echo(b.session), &received), 0);
    EXPECT_EQ(received, 21);
    EXPECT_EQ(reply_status(b.session, received, 6), 1);
    // Skipping a stale reply only reads on; it does not send the request again.
    EXPECT_EQ(hook.on("write").size(), 1u);
}

TEST(OrdoExchange, OnlyStaleRepliesEndWithTheLastOneAfterTenSeconds) {
    ScriptedSession scripted_b(ORDO_BIND_CONTROL, ORDO_EP_USB);
    HookDouble &hook = scripted_b.hook;
    Bound &b = scripted_b.b;
    b.session->nextRequest = 6;
    // Four seconds pass each time the session looks at the clock: the send, one reply, then over.
    FakeClock clock(4000000);
    // More replies than the ten seconds leave time for, so the exchange ends by the clock and not
    // because the script runs out.
    for (int i = 0; i < 8; ++i) hook.reads.push_back({0, reply_packet(5, 1, {})});
    int32_t received = 0;
    // The exchange reports success although the awaited reply never came. Only the reply check,
    // which gives 12 here, shows it, so a caller must not rely on this result alone.
    EXPECT_EQ(ordoTransact(b.session, put_echo(b.session), &received), 0);
    EXPECT_EQ(received, 20);
    EXPECT_EQ(reply_status(b.session, received, 6), 12);
}

TEST(OrdoExchange, TimeOutsAndEmptyReadsResendUntilTheLimit) {
    struct Case {
        const char *what;
        // The third field sets the length the transport claims. A success that claims 0 bytes has
        // to be treated like a time-out, or the exchange would wait on nothing.
        Scripted read;
    } cases[] = {
        {"time-out", {ZRIO_TIMED_OUT, {}}},
        {"success with no bytes", {0, {}, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSession scripted_b(ORDO_BIND_CONTROL, ORDO_EP_USB);
        HookDouble &hook = scripted_b.hook;
        Bound &b = scripted_b.b;
        FakeClock clock(1000000);
        // Far more answers than the resends can use up, so that the time limit ends the exchange.
        for (int i = 0; i < 40; ++i) hook.reads.push_back(c.read);
        int32_t received = 0;
        EXPECT_EQ(ordoTransact(b.session, put_echo(b.session), &received), ZRIO_TIMED_OUT);
        const auto writes = hook.on("write");
        // A range and not an exact count, because the number of sends depends on how often the
        // session reads the clock in each try.
        EXPECT_GT(writes.size(), 2u);
        EXPECT_LT(writes.size(), 12u);
        for (const HookCall &w : writes) EXPECT_EQ(number_of(w.bytes), 1);
    }
}

TEST(OrdoExchange, TransportClaimingMoreThanAskedIsAFailure) {
    ScriptedSession scripted_b(ORDO_BIND_CONTROL, ORDO_EP_USB);
    HookDouble &hook = scripted_b.hook;
    Bound &b = scripted_b.b;
    int32_t received = 0;
    // The packet has 20 bytes but the transport claims 4000. Believing it would count bytes that
    // were never asked for, so the exchange fails with -1.
    hook.reads = {{0, reply_packet(1, 1, {}), 4000}};
    EXPECT_EQ(ordoTransact(b.session, put_echo(b.session), &received), -1);
    hook.reads.clear();
    // The same for a write: 20 bytes are offered and 4000 are claimed as sent.
    hook.writes = {{0, {}, 4000}};
    EXPECT_EQ(ordoTransact(b.session, put_echo(b.session), &received), -1);
    EXPECT_EQ(ordoTransact(nullptr, 20, &received), -50);
    EXPECT_EQ(ordoTransact(b.session, 20, nullptr), -50);
    // The inner exchange answers -1 for a missing session, where ordoTransact answers -50.
    EXPECT_EQ(ordoExchange(nullptr, 1, b.session->sendBuffer, 20, b.session->receiveBuffer,
                           &received, &received),
              -1);
}

TEST(OrdoExchange, LargeReplyGrowsTheReceiveBufferForGood) {
    ScriptedSession scripted_b(ORDO_BIND_CONTROL, ORDO_EP_USB);
    HookDouble &hook = scripted_b.hook;
    Bound &b = scripted_b.b;
    ASSERT_EQ(RecievePacketSize(b.session), 4096);
    // With its header this makes 5020 bytes, above the 4096 the buffer holds at first.
    Bytes body(5000);
    // A pattern that changes from byte to byte, so a piece copied to the wrong offset would be
    // noticed. Index 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 7);
    hook.reads = {{0, reply_packet(1, 1, body)}};
    int32_t received = 0;
    ASSERT_EQ(ordoTransact(b.session, put_echo(b.session), &received), 0);
    EXPECT_EQ(received, 5020);
    EXPECT_EQ(RecievePacketSize(b.session), 5020);
    EXPECT_EQ(b.session->receiveBuffer->size, 5020);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(b.session->receiveBuffer->data) + 20, body.data(),
                          body.size()),
              0);
    // Number 2, since the first Echo took number 1.
    hook.reads = {{0, reply_packet(2, 1, {1})}};
    ASSERT_EQ(ordoTransact(b.session, put_echo(b.session), &received), 0);
    EXPECT_EQ(received, 21);
    // A short reply does not shrink the buffer again, so received, and not the packet size, tells
    // how much of it is valid.
    EXPECT_EQ(RecievePacketSize(b.session), 5020);
}

// A whole job stream of exactly `size` bytes, in the packets the printer takes.
Bytes job_stream(std::size_t size) {
    // The fixed packets take 81 bytes in front and 61 behind, 142 together. The size asked for has
    // to leave at least 21 more for one packet of page data.
    Bytes out;
    const auto packet = [&out](uint16_t op, uint8_t flags, const Bytes &body) {
        const std::size_t at = out.size();
        // The resize may move the bytes, so the packet is remembered by its offset and the pointer
        // is taken afterwards.
        out.resize(at + kOrdoHeaderSize + body.size());
        ordoMakeHeader(out.data() + at, kOrdoVersion, flags, op, 0,
                       static_cast<uint16_t>(body.size()), 0, 0);
        if (!body.empty()) std::memcpy(out.data() + at + kOrdoHeaderSize, body.data(), body.size());
    };
    // The binder and document words of the protocol client's own builders: the printer takes the
    // data as that client's, whose page data are the caller's.
    packet(17, 0, Bytes(13, 0));
    packet(20, 0, Bytes{0x01, 0x2D, 0x00, 0x00});
    packet(23, 0, Bytes{0x01, 0x91, 0x00, 0x00});
    // The three closing packets: two bare headers and one header with a single body byte, 61
    // bytes.
    const std::size_t trailer = 20 + 20 + 21;
    while (out.size() + trailer < size) {
        const std::size_t left = size - trailer - out.size();
        // Each data packet costs 21 bytes besides its data: the header and one leading body byte.
        // The cap of 65534 plus that byte gives 65535, the most a 16-bit body length can hold.
        std::size_t data = std::min<std::size_t>(left - 21, 65534);
        // A rest of 1 to 21 bytes is too small for another packet with data, so this one gives up
        // 22 bytes. With 65560 left, data falls from 65534 to 65512 and the rest grows from 5 to
        // 27.
        if (left - (21 + data) > 0 && left - (21 + data) < 22) data -= 22;
        Bytes body(1 + data, 0x5A);
        body[0] = 1;
        // Flag 2 marks a packet that is followed by more page data; the last one carries 0. For
        // 1000 bytes there is one packet, with 837 data bytes.
        packet(26, out.size() + 21 + data + trailer < size ? 2 : 0, body);
    }
    packet(25, 0, {});
    packet(22, 0, {});
    packet(19, 0, Bytes(1, 0));
    return out;
}

TEST(OrdoPrintData, UsbSessionSendsWholePiecesAndTheRestOnFlush) {
    zvsim::Engine engine = make_engine("");
    SimHook sim(engine);
    Bound b(sim.transport(), ORDO_BIND_PRINT, ORDO_EP_USB);
    ASSERT_EQ(b.rc, 1);
    const Bytes job = job_stream(600 * 1024);
    ASSERT_EQ(job.size(), 600u * 1024);
    int32_t length = 300 * 1024;
    EXPECT_EQ(HVX_ORDO_SendData(b.session, job.data(), &length, 0), 0);
    EXPECT_EQ(length, 300 * 1024);
    // 300 KiB is less than the 512 KiB piece, so all of it is held and still reported as taken.
    EXPECT_TRUE(engine.print_writes().empty());
    EXPECT_EQ(HVX_ORDO_SendData(b.session, job.data() + length, &length, 0), 0);
    EXPECT_EQ(engine.print_writes(), (std::vector<std::size_t>{512 * 1024}));
    // 600 KiB handed in less the 512 KiB piece sent leaves 88 KiB.
    EXPECT_EQ(b.session->printHeld, 88u * 1024);
    // A flush needs no data: null pointers with the last argument set send what is held.
    EXPECT_EQ(HVX_ORDO_SendData(b.session, nullptr, nullptr, 1), 0);
    EXPECT_EQ(engine.print_writes(), (std::vector<std::size_t>{512 * 1024, 88 * 1024}));
    for (const HookCall &w : sim.hook().on("write")) {
        EXPECT_EQ(w.channel, 0);
        EXPECT_EQ(w.timeout, 300);
    }
    EXPECT_TRUE(engine.refusals().empty());
    ASSERT_EQ(engine.jobs().size(), 1u);
    // The pieces cut through packets at arbitrary places, yet the printer puts the same job
    // together.
    EXPECT_EQ(engine.jobs()[0].bytes, job);
}

TEST(OrdoPrintData, UnbufferedSessionPassesEachPieceStraightThrough) {
    zvsim::Engine engine = make_engine("");
    SimHook sim(engine);
    Bound b(sim.transport(), ORDO_BIND_PRINT, ORDO_EP_IPV4);
    const Bytes job = job_stream(1000);
    int32_t length = 300;
    EXPECT_EQ(HVX_ORDO_SendData(b.session, job.data(), &length, 0), 0);
    EXPECT_EQ(length, 300);
    length = 700;
    EXPECT_EQ(HVX_ORDO_SendData(b.session, job.data() + 300, &length, 1), 0);
    // This endpoint has a chunk size of 0, so nothing is held and each call becomes one write of
    // its own size.
    EXPECT_EQ(engine.print_writes(), (std::vector<std::size_t>{300, 700}));
    EXPECT_EQ(engine.jobs().size(), 1u);
}

TEST(OrdoPrintData, DataThatIsNotTakenIsReported) {
    ScriptedSession scripted_b(ORDO_BIND_PRINT, ORDO_EP_USB);
    HookDouble &hook = scripted_b.hook;
    Bound &b = scripted_b.b;
    Bytes data(ORDO_USB_PRINT_CHUNK, 1);
    // Exactly one full piece, so the first call already has to write and meets the scripted
    // failure.
    int32_t length = ORDO_USB_PRINT_CHUNK;
    hook.writes = {{4105, {}}};
    EXPECT_EQ(HVX_ORDO_SendData(b.session, data.data(), &length, 0), 4105);
    EXPECT_EQ(b.session->printFailed, 1);
    // While the mark is set new data is not taken in, and the caller hears so.
    length = 100;
    hook.writes = {{4105, {}}};
    EXPECT_EQ(HVX_ORDO_SendData(b.session, data.data(), &length, 0), 4105);
    EXPECT_EQ(length, 0);
    // Only the first piece is held; none of the 100 new bytes was added. Length 0 tells the caller
    // to offer them again, as is done further down.
    EXPECT_EQ(b.session->printHeld, static_cast<uint32_t>(ORDO_USB_PRINT_CHUNK));
    // A later successful write of what is held clears the mark.
    EXPECT_EQ(HVX_ORDO_SendData(b.session, nullptr, nullptr, 1), 0);
    EXPECT_EQ(b.session->printFailed, 0);
    EXPECT_EQ(b.session->printHeld, 0u);
    length = 100;
    EXPECT_EQ(HVX_ORDO_SendData(b.session, data.data(), &length, 0), 0);
    EXPECT_EQ(length, 100);
    EXPECT_EQ(b.session->printHeld, 100u);

    {
        // This constructor points g_hook at the inner double, which is gone when the scope ends.
        ScriptedSession scripted_control(ORDO_BIND_CONTROL, ORDO_EP_USB);
        HookDouble &control_hook = scripted_control.hook;
        Bound &control = scripted_control.b;
        length = 100;
        // Print data on a control session is refused before any write, and the length says that
        // nothing was taken.
        EXPECT_EQ(HVX_ORDO_SendData(control.session, data.data(), &length, 0), -1);
        EXPECT_EQ(length, 0);
        EXPECT_TRUE(control_hook.on("write").empty());
        EXPECT_EQ(HVX_ORDO_SendData(nullptr, data.data(), &length, 0), -50);
    }
    // The outer session still has to be unbound, and its destructor goes through g_hook.
    g_hook = &hook;
}

TEST(OrdoEvents, EventPacketLandsInTheReceiveBuffer) {
    zvsim::Engine engine = make_engine("event u32:0 u8:1 u16:24 u8:7 u16:1 u32:42 u8:0\n");
    SimHook sim(engine);
    Bound b(sim.transport(), ORDO_BIND_CONTROL, ORDO_EP_IPV4_CONTROL);
    sim.hook().calls.clear();
    EXPECT_EQ(HVX_ORDO_RecieveEvent(b.session), 1);
    ASSERT_EQ(sim.hook().calls.size(), 1u);
    EXPECT_EQ(sim.hook().calls[0].channel, 1);
    // A time-out of 0: asking for an event does not wait for one. The full 4096 bytes of the
    // receive buffer are offered.
    EXPECT_EQ(sim.hook().calls[0].timeout, 0);
    EXPECT_EQ(sim.hook().calls[0].offered, 4096);
    ASSERT_GT(b.session->eventLength, 20);
    uint16_t number = 0, body = 0;
    EXPECT_TRUE(ordoCheckPacketHeader(static_cast<uint8_t *>(b.session->receiveBuffer->data),
                                      static_cast<std::size_t>(b.session->eventLength), nullptr,
                                      &number, &body));
    EXPECT_EQ(body + 20, b.session->eventLength);
    // No event: success, and the buffer is left as it was.
    EXPECT_EQ(HVX_ORDO_RecieveEvent(b.session), 1);
    // A zero length is the only sign that no event came, as the result is 1 in both cases.
    EXPECT_EQ(b.session->eventLength, 0);
    EXPECT_EQ(static_cast<uint8_t *>(b.session->receiveBuffer->data)[0], 0xCD);
}

TEST(OrdoEvents, EventsThatDoNotFitOrAreCutAreRefused) {
    ScriptedSession scripted_b(ORDO_BIND_CONTROL, ORDO_EP_IPV4_CONTROL);
    HookDouble &hook = scripted_b.hook;
    Bound &b = scripted_b.b;
    struct Case {
        const char *what;
        Bytes event;
        // When set, the double reports this length instead of the event's true one. The cases
        // cover 4120 bytes for a 4096-byte buffer, a claim of 5000, a header that stands for 110
        // or more but only 60 bytes delivered, and 12 bytes where a header needs 20.
        std::optional<int32_t> length;
    } cases[] = {
        {"larger than its capacity", reply_packet(0, 1, Bytes(4100, 1)), std::nullopt},
        {"length above the block", reply_packet(0, 1, Bytes(10, 1)), 5000},
        {"header announces more", reply_packet(0, 1, Bytes(100, 1)), 60},
        {"shorter than a header", reply_packet(0, 1, {}), 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        hook.events = {c.event};
        // Assigned on every pass, also when empty, so one case's false length does not reach the
        // next.
        hook.event_length_override = c.length;
        EXPECT_EQ(HVX_ORDO_RecieveEvent(b.session), -1);
    }
    EXPECT_EQ(HVX_ORDO_RecieveEvent(nullptr), -50);
}

TEST(OrdoMemory, BlocksAreZeroedAndBoundedTo16Bits) {
    // A junk pointer, to show that a refused size sets it to null.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(ORDO_AllocMemory(65536, &p), -108);
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(ORDO_AllocMemory(65535, &p), 1);
    const auto *bytes = static_cast<const uint8_t *>(p);
    EXPECT_EQ(bytes[0], 0);
    // The last byte is checked too, since the whole block has to be zeroed.
    EXPECT_EQ(bytes[65534], 0);
    ORDO_FreeMemory(p);
    ORDO_FreeMemory(nullptr);
    EXPECT_EQ(ORDO_AllocMemory(10, nullptr), 1);
    EXPECT_EQ(HVX_ORDO_SetAbort(nullptr, 1), -50);
}

TEST(OrdoClock, TimeOutCountsCentisecondsWithABorrow) {
    // With a step of 0 every case is measured against the same moment, 12.1 s.
    FakeClock clock(0);
    g_now = {12, 100000};
    // Time is up once the elapsed centiseconds reach the limit. From 10.2 s to 12.1 s is 190, so a
    // limit of 190 is over and 191 is not. 5000 us counts as 0 centiseconds, below a limit of 1,
    // while a limit of 0 is over at once.
    struct Case {
        struct timeval start;
        uint32_t limit;
        bool over;
    } cases[] = {
        {{10, 200000}, 190, true},  // 1.9 s with a borrow from the seconds
        {{10, 200000}, 191, false}, {{12, 100000}, 0, true},
        {{12, 95000}, 1, false},  // half a centisecond
        {{2, 100000}, 1000, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zCheckTimeOut(c.start, c.limit) != 0, c.over)
            << c.start.tv_sec << "." << c.start.tv_usec << " limit " << c.limit;
    }
}

}  // namespace
}  // namespace zv::ordo::test
