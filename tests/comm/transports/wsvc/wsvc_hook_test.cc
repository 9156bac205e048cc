// The web-service plug-in's hook against the simulated printer: on port 80 of 127.0.0.2 in a
// network of the test's own, and through the backend relay front on descriptors 1 and 3. Each
// scenario runs in a child: the channel state is process-wide.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "comm/common/comm_context.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/zrio_hook.h"
#include "comm/transports/wsvc_hook.h"
#include "tests/comm/transports/sim_wires.h"
#include "tests/support/child_scenario.h"
#include "tests/support/test_util.h"

namespace {

using zv::test::SimOnWire;
using Bytes = std::vector<uint8_t>;

// A context of the web-service kind for the printer at 127.0.0.2.
struct Context {
    // The inner context holds raw pointers into this object's two strings. It must outlive every
    // use of the context and must not be copied or moved, since a copy's pointers would still lead
    // to the first object. The constructor body runs after all members are initialised, so taking
    // vlpdUri's address there is sound.
    explicit Context(std::string device = "websrv_lumo://127.0.0.2/ipp/print")
        : deviceUri(std::move(device)) {
        context.deviceUri = deviceUri.data();
        context.vlpdUri = vlpdUri.data();
    }
    std::string deviceUri;
    std::string vlpdUri = "net:127.0.0.2/PDLType=qlm";
    CommContext context{};
};

// An Echo request whose body is `body` zero bytes: the printer answers the version byte to an
// empty one and its capability answer otherwise.
Bytes EchoRequest(uint16_t number, uint16_t body) {
    // The vector is zero-filled, so only the header needs writing. The body size goes into the
    // header as well as into the vector's length: EchoRequest(2, 4) is a header followed by four
    // zero bytes.
    Bytes packet(kOrdoHeaderSize + body);
    ordoMakeHeader(packet.data(), kOrdoVersion, kOrdoFlagRequest, 1, number, body, 0, 0);
    return packet;
}

// The hook takes the length by pointer and may change it, so a local copy is passed and only the
// result is handed back.
int Write(void *h, int channel, const Bytes &packet, int timeout = 100) {
    int32_t length = static_cast<int32_t>(packet.size());
    return zrioWrite(h, channel, packet.data(), &length, timeout);
}

// The spare byte keeps the buffer pointer usable for a count of 0, so such a read tests the count
// and not a null buffer.
int Read(void *h, int channel, int32_t count) {
    Bytes buffer(static_cast<size_t>(count) + 1);
    int32_t length = count;
    return zrioRead(h, channel, buffer.data(), &length, 100);
}

// Moves the child into a network of its own with the loopback up.
void EnterNetwork() {
    std::string why;
    ASSERT_TRUE(zv::test::EnterPrivateNetwork(&why)) << why;
}

// 160 hex digits make 80 bytes of 0xaa. With the 20-byte header in front, a reply to an echo that
// has a body is 100 bytes long.
const std::string kAnswer80 = "echo-version 16\necho-answer hex:" + std::string(160, 'a') + "\n";

TEST(WebServiceHook, ExchangeAndReadsOfTheReply) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network of its own";
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::unsetenv("USEZORVANUKTBACKEND");
        EnterNetwork();
        // The printer is started after the network is entered, because its listening socket
        // belongs to whichever network the process is in at that moment.
        SimOnWire sim(SimOnWire::Wire::kHttp, kAnswer80);
        ASSERT_EQ(sim.announced(), "listening http:80");
        Context c;
        void *h = zrioCreate("net:127.0.0.2/PDLType=qlm");
        ASSERT_NE(h, nullptr);
        // Creating a handle does not set up a channel; until SetUpChannel has run, writes on the
        // handle fail.
        EXPECT_EQ(Write(h, 1, EchoRequest(1, 0)), -1) << "before the channel is set up";
        // Index 0 is the set-up index for hook channel 1, and index 2 is the one for channel 2.
        ASSERT_EQ(zv::wsvc::SetUpChannel(&c.context, 0), 0);
        EXPECT_EQ(Read(h, 1, 20), -1) << "a read before any write";

        ASSERT_EQ(Write(h, 1, EchoRequest(1, 0)), 0);
        // The reply to an empty echo is 21 bytes, the header and the version byte. Reads of 20 and
        // 1 use it up, and no new exchange takes place until the next write.
        EXPECT_EQ(Read(h, 1, 20), 0);
        EXPECT_EQ(Read(h, 1, 1), 0);
        EXPECT_EQ(Read(h, 1, 1), -1) << "the reply is used up";

        // A 100-byte reply: 20 then 81 fails and keeps the 80; 0 bytes change nothing.
        ASSERT_EQ(Write(h, 1, EchoRequest(2, 4)), 0);
        EXPECT_EQ(Read(h, 1, 0), 0);
        EXPECT_EQ(Read(h, 1, 20), 0);
        EXPECT_EQ(Read(h, 1, 81), -1);
        EXPECT_EQ(Read(h, 1, 80), 0);
        // A zero-byte read succeeds only while something remains: it gave 0 with 100 bytes waiting
        // and gives -1 now.
        EXPECT_EQ(Read(h, 1, 0), -1) << "nothing remains";
        EXPECT_EQ(Read(h, 3, 1), -1);

        int32_t length = 4096;
        void *event = nullptr;
        // This route has no events to deliver, so the call succeeds at once with a length of 0. A
        // null length pointer is still an error.
        EXPECT_EQ(zrioEventRead(h, 1, &event, &length, 0), 0);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(zrioEventRead(h, 1, &event, nullptr, 0), -1);
        // The length is set back to 20 so that the 0 seen afterwards must come from the refused
        // write on channel 0.
        length = 20;
        EXPECT_EQ(zrioWrite(h, 0, EchoRequest(3, 0).data(), &length, 100), -1);
        EXPECT_EQ(length, 0);
        zrioDestroy(h);
        // Releasing succeeds for an index that was set up and gives -1 for index 1, which has no
        // channel.
        EXPECT_EQ(zv::wsvc::ReleaseChannel(0), 0);
        EXPECT_EQ(zv::wsvc::ReleaseChannel(1), -1);
        const std::string log = sim.finish();
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }));
}

// These entry points are declared by hand with C linkage, so the linker does not compare the
// types; the declarations must be kept in step with the definitions.
extern "C" int32_t adminStart(CommContext *context, int index);
extern "C" int32_t adminEnd(CommContext *context, int index);

TEST(WebServiceHook, AdminStartOpensTheControlConnectionOverHttp) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network of its own";
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::unsetenv("USEZORVANUKTBACKEND");
        EnterNetwork();
        SimOnWire sim(SimOnWire::Wire::kHttp, "echo-version 16\necho-answer text:yes u8:0\n");
        Context c;
        BidiCommonRec common{};
        common.vlpdUri = c.vlpdUri.data();
        // The common record is reached from the context through this link, and adminStart leaves
        // the connection there. Both locals must therefore live until adminEnd has returned.
        CommBidiRec link{&common};
        c.context.bidiRec = &link;
        // The failing index is tried first, so the start with index 0 also shows that the failure
        // left nothing in its way.
        EXPECT_EQ(adminStart(&c.context, 1), -1);
        ASSERT_EQ(adminStart(&c.context, 0), 0);
        ASSERT_NE(common.connections[0], nullptr);
        uint8_t single = 0;
        // The answer and its length are not wanted, so null is passed for both and only the single
        // version byte is collected.
        EXPECT_EQ(glue_ordoEcho(common.connections[0], nullptr, nullptr, &single), 0);
        EXPECT_EQ(single, 16);
        EXPECT_EQ(adminEnd(&c.context, 0), 0);
        EXPECT_EQ(common.transport, nullptr);
        // adminEnd clears the transport but leaves connectionUri with the caller, who releases it
        // with free.
        std::free(common.connectionUri);
        // The channel went with the end.
        int32_t length = 20;
        // The channel is shared by the whole process, so a fresh handle would still find it if
        // adminEnd had left it set up.
        void *h = zrioCreate("net:127.0.0.2/PDLType=qlm");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(zrioWrite(h, 1, EchoRequest(9, 0).data(), &length, 100), -1);
        zrioDestroy(h);
        const std::string log = sim.finish();
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }));
}

TEST(WebServiceHook, AdminStartOnWebServiceWqSchemeFails) {
    Context wq("websrv_wq_lumo://127.0.0.2/x");
    BidiCommonRec common{};
    common.vlpdUri = wq.vlpdUri.data();
    CommBidiRec link{&common};
    wq.context.bidiRec = &link;
    // An unsupported scheme must fail before a transport is stored in the common record.
    EXPECT_EQ(adminStart(&wq.context, 0), -1);
    EXPECT_EQ(common.transport, nullptr);
    EXPECT_EQ(adminEnd(nullptr, 0), -1);
}

TEST(WebServiceHook, PrinterAddressOnlyForNetworkAndWebServiceSchemes) {
    struct Case {
        const char *deviceUri;
        int result;
    };
    for (const Case c : {Case{"websrv_lumo://127.0.0.2/x", 0}, Case{"ipp://127.0.0.2/x", 0},
                         Case{"socket://127.0.0.2", 0}, Case{"websrv_wq_lumo://127.0.0.2/x", -1},
                         Case{"usb://Maker/Model", -1}}) {
        Context context(c.deviceUri);
        // Starting from null makes the free below valid in the rows where no address is returned.
        // On success the string belongs to the caller.
        char *address = nullptr;
        EXPECT_EQ(zSetIpAddress(&context.context, &address), c.result) << c.deviceUri;
        if (c.result == 0) {
            EXPECT_STREQ(address, "127.0.0.2");
        }
        std::free(address);
    }
    EXPECT_EQ(zSetIpAddress(nullptr, nullptr), -1);
    // A channel is set up only for those schemes.
    Context wq("websrv_wq_lumo://127.0.0.2/x");
    EXPECT_EQ(zv::wsvc::SetUpChannel(&wq.context, 0), -1);
    Context ws;
    EXPECT_EQ(zv::wsvc::SetUpChannel(&ws.context, 1), -1) << "index 1 has no channel";
    EXPECT_EQ(zv::wsvc::SetUpChannel(&ws.context, 2), 0);
    EXPECT_EQ(zv::wsvc::ReleaseChannel(2), 0);
}

TEST(WebServiceHook, TimeOutOnTheAdministrativeChannelLeavesTheResourceChannel) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network of its own";
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::unsetenv("USEZORVANUKTBACKEND");
        EnterNetwork();
        // The extra line makes the printer leave the first exchange unanswered, while the later
        // one on channel 2 is served normally.
        SimOnWire sim(SimOnWire::Wire::kHttp, kAnswer80 + "fault http-silence 1\n");
        Context c;
        void *h = zrioCreate("x");
        ASSERT_EQ(zv::wsvc::SetUpChannel(&c.context, 0), 0);
        ASSERT_EQ(zv::wsvc::SetUpChannel(&c.context, 2), 0);
        // A time-out is reported as 4206, not as -1. It also releases channel 1, so the next write
        // fails straight away until the channel is set up again, while channel 2 keeps its own
        // state.
        EXPECT_EQ(Write(h, 1, EchoRequest(1, 0), 2), 4206);
        EXPECT_EQ(Write(h, 1, EchoRequest(1, 0), 2), -1) << "the channel was released";
        EXPECT_EQ(Write(h, 2, EchoRequest(2, 0)), 0);
        EXPECT_EQ(Read(h, 2, 21), 0);
        zrioDestroy(h);
        zv::wsvc::ReleaseChannel(0);
        zv::wsvc::ReleaseChannel(2);
    }));
}

TEST(WebServiceHook, BackendRouteOnlyForExactlyYes) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        ::setenv("USEZORVANUKTBACKEND", "YES", 1);
        SimOnWire sim(SimOnWire::Wire::kRelay, kAnswer80);
        Context c;
        ASSERT_EQ(zv::wsvc::SetUpChannel(&c.context, 0), 0);
        void *h = zrioCreate("net:127.0.0.2/PDLType=qlm");
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(Write(h, 1, EchoRequest(1, 0)), 0);
        Bytes reply(21);
        int32_t length = 21;
        ASSERT_EQ(zrioRead(h, 1, reply.data(), &length, 100), 0);
        // The check covers the header of the whole 21-byte reply for request number 1; the version
        // then stands at offset 20, the first byte after the header.
        EXPECT_EQ(ordoCheckReply(reply.data(), 21, 1, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(reply[20], 16);
        zrioDestroy(h);
        zv::wsvc::ReleaseChannel(0);
        const std::string log = sim.finish();
        // All three message types must appear in the relay's log, which shows that the exchange
        // went that way. The blank after the first two keeps a longer number with the same
        // beginning from matching.
        for (const char *type : {"type=0x101 ", "type=0x103 ", "type=0x106"}) {
            EXPECT_NE(log.find(type), std::string::npos) << type << "\n" << log;
        }
        EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    }));
    // The value is compared exactly: lower case does not count, nor does a trailing blank. In both
    // cases creating and destroying a handle must send no relay message at all.
    for (const char *value : {"yes", "YES "}) {
        EXPECT_TRUE(zv::test::InChildProcess([value] {
            ::setenv("USEZORVANUKTBACKEND", value, 1);
            SimOnWire sim(SimOnWire::Wire::kRelay, kAnswer80);
            void *h = zrioCreate("net:127.0.0.2/PDLType=qlm");
            EXPECT_NE(h, nullptr);
            zrioDestroy(h);
            EXPECT_EQ(sim.finish().find("type="), std::string::npos) << value;
        }));
    }
}

}  // namespace
