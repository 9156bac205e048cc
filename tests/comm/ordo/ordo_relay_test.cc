// The relay steps over real descriptors: standard output and the back channel (descriptor 3,
// non-blocking as CUPS leaves it) are pipes to the simulated printer's relay front, or a back
// channel filled with replies made here. Each scenario runs in a child, as fd 1 and fd 3 are
// process-wide.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/child_process.h"
#include "base/io.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_relay.h"
#include "tests/support/child_scenario.h"
#include "tests/support/test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

// If the descriptor already has the wanted number, it must be left alone: dup2 would do nothing,
// and the close after it would shut the very descriptor that is needed. Otherwise the copy made by
// dup2 is without the close-on-exec flag, whatever the original had.
void put_fd(int from, int to) {
    if (from == to) return;
    ASSERT_EQ(::dup2(from, to), to);
    ::close(from);
}

// The simulated printer's relay front on a pipe pair, reached through fd 1 and fd 3.
class RelayPeer {
public:
    explicit RelayPeer(const std::string &state) : dir_("ordorelay") {
        std::ofstream(dir_.file("state")) << state;
        // In each pair, index 0 is the reading end and 1 the writing end. All four ends are
        // close-on-exec, so the printer gets only the two passed to it by name.
        int request[2], reply[2];
        EXPECT_EQ(::pipe2(request, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(reply, O_CLOEXEC), 0);
        const std::string record = dir_.file("record");
        const std::string state_file = dir_.file("state");
        const char *argv[] = {"zvsimprinter", "--state", state_file.c_str(), "--record",
                              record.c_str(), "--wire",  "relay:10:11"};
        zv::base::SpawnOptions options;
        // The printer reads requests from 10 and writes replies to 11, the numbers given in its
        // relay argument. Everything from 12 up is closed in it; a stray copy of the request
        // pipe's writing end there would keep it from ever seeing the end of its input.
        options.fds = {{request[0], 10}, {reply[1], 11}};
        options.closeFrom = 12;
        options.stdinFromDevNull = true;
        sim_ = zv::base::ChildProcess::Spawn(ZV_SIMPRINTER_PATH, argv, options);
        EXPECT_TRUE(sim_.running());
        ::close(request[0]);
        ::close(reply[1]);
        // From here on, whatever is written to standard output reaches the relay as request bytes,
        // so a scenario must not print there until finish() has put /dev/null in its place.
        put_fd(request[1], STDOUT_FILENO);
        put_fd(reply[0], 3);
        ::fcntl(3, F_SETFL, O_NONBLOCK);
    }

    // Ends the relay (end of file on its input) and hands back its record of packets.
    std::string finish() {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Replacing descriptor 1 closes the last writing end of the request pipe, and that is the
        // end of file the printer waits for. No relay step can follow.
        put_fd(null, STDOUT_FILENO);
        // The record is read only after the printer has exited, so that it is complete. The wait
        // is bounded at 20 seconds to keep a stuck printer from hanging the test.
        const auto status = sim_.Wait(std::chrono::milliseconds(20000));
        EXPECT_TRUE(status.has_value());
        std::ifstream log(dir_.file("record") + "/packets.log");
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }

private:
    zv::test::TempDir dir_;
    zv::base::ChildProcess sim_;
};

// A request without a body, so the packet is the header alone: 20 bytes, the length the write
// tests expect to see sent. The number must be the one later given to ordoCheckReply.
Bytes echo_request(uint16_t number) {
    Bytes p(kOrdoHeaderSize);
    ordoMakeHeader(p.data(), kOrdoVersion, kOrdoFlagRequest, 1, number, 0, 0, 0);
    return p;
}

bool has_line(const std::string &log, const std::string &part) {
    return log.find(part) != std::string::npos;
}

TEST(OrdoRelay, UsbFamilyStepsThroughTheRelayFront) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        RelayPeer peer("echo-version 16\n");
        void *h = uktsend_zriolibCreate("abc");
        ASSERT_NE(h, nullptr);
        // Starts as a non-null value that must not be used, to prove that an open whose reply has
        // no information text sets the pointer to null instead of leaving it.
        void *information = reinterpret_cast<void *>(1);
        EXPECT_EQ(uktsend_zriolibOpen(h, 1, 0, &information, 100), 0);
        EXPECT_EQ(information, nullptr);
        const Bytes echo = echo_request(1);
        int32_t length = static_cast<int32_t>(echo.size());
        EXPECT_EQ(uktsend_zriolibWrite(h, 1, echo.data(), &length, 100), 0);
        EXPECT_EQ(length, 20);
        uint8_t reply[100] = {};
        // The length works both ways: it goes in as the room in the buffer and comes back as the
        // bytes stored. It has to be set again before each call, since the write left 20 in it.
        length = sizeof(reply);
        EXPECT_EQ(uktsend_zriolibRead(h, 1, reply, &length, 100), 0);
        ASSERT_EQ(length, 21);
        const uint8_t *body = nullptr;
        uint16_t body_length = 0;
        // The printer's answer comes through the relay as an ordinary packet: a 20-byte header
        // with status 1, and one body byte holding the version 16 that the state text asked for.
        EXPECT_EQ(ordoCheckReply(reply, 21, 1, &body, &body_length, nullptr), 1);
        EXPECT_EQ(reply[20], 16);
        void *event = nullptr;
        length = 4096;
        EXPECT_EQ(uktsend_zriolibEventRead(h, 1, &event, &length, 0), 0);
        // With no event waiting, the read is still a success and says so with a length of 0, so
        // callers must look at the length as well as the result.
        EXPECT_EQ(length, 0);
        const char note[] = "xy";
        length = 2;
        EXPECT_EQ(uktsend_select_usb_notifyCommRelay(5, 42, note, &length, 6), 0);
        EXPECT_EQ(uktsend_zriolibClose(h, 1), 0);
        EXPECT_EQ(uktsend_zriolibDestroy(h), 0);
        const std::string log = peer.finish();
        // The totals are the request header of 52 bytes plus what follows it: 52 + 3 for the name,
        // 52 + 20 for the echo, 52 + 100 for the read, which sends as many extra bytes as it asks
        // for, and 52 + 2 + 2 for the notice.
        EXPECT_TRUE(has_line(log, "type=0x10001 total=55 a=0 text=3 data=0 extra=0")) << log;
        EXPECT_TRUE(has_line(log, "type=0x10003 total=72 a=1 text=0 data=20 extra=0")) << log;
        EXPECT_TRUE(has_line(log, "type=0x10004 total=152 a=1 text=0 data=0 extra=100")) << log;
        EXPECT_TRUE(has_line(log, "type=0x20C total=56 a=5 text=2 data=2 extra=0")) << log;
        EXPECT_TRUE(has_line(log, "type=0x10006")) << log;
        EXPECT_FALSE(has_line(log, "refused")) << log;
    }));
}

TEST(OrdoRelay, WebServiceFamilyWriteBringsThePrintersAnswer) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        RelayPeer peer("echo-version 16\n");
        void *h = uktsend_select_ws_zriolibCreate("abc", 7);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(static_cast<uktsendHandle *>(h)->family, 7u);
        const Bytes echo = echo_request(1);
        int32_t length = static_cast<int32_t>(echo.size());
        uint8_t answer[64] = {};
        int32_t answer_length = sizeof(answer);
        // In this family one step does the work of two: the write fills the answer buffer from its
        // own reply, so no read follows. Both lengths are updated, one with the bytes sent and the
        // other with the bytes received.
        EXPECT_EQ(uktsend_select_ws_zriolibWrite(h, 1, echo.data(), &length, 100, answer,
                                                 &answer_length, "10.0.0.9"),
                  0);
        EXPECT_EQ(length, 20);
        ASSERT_EQ(answer_length, 21);
        EXPECT_EQ(answer[20], 16);
        EXPECT_EQ(uktsend_select_ws_zriolibDestroy(h), 0);
        const std::string log = peer.finish();
        EXPECT_TRUE(has_line(log, "type=0x101 total=55")) << log;
        // The total is 52 + 8 + 20: the last argument travels as eight bytes of text with the
        // write, in front of the 20 bytes of data.
        EXPECT_TRUE(has_line(log, "type=0x103 total=80 a=1 text=8 data=20")) << log;
        EXPECT_TRUE(has_line(log, "type=0x106")) << log;
        EXPECT_FALSE(has_line(log, "refused")) << log;
    }));
}

TEST(OrdoRelay, FaultyRepliesFromTheRelayFront) {
    // A write answered as a close is not the write's answer.
    EXPECT_TRUE(zv::test::InChildProcess([] {
        // The fault hits the third request, counting from the create: create, open, write.
        RelayPeer peer("echo-version 16\nfault relay-wrong-type 3\n");
        void *h = uktsend_zriolibCreate("abc");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(uktsend_zriolibOpen(h, 1, 0, nullptr, 100), 0);
        const Bytes echo = echo_request(1);
        int32_t length = 20;
        // The printer did receive the data, but a reply of the wrong type is no proof of it, so
        // the write gives -1 even though the reply itself reports no failure.
        EXPECT_EQ(uktsend_zriolibWrite(h, 1, echo.data(), &length, 100), -1);
        uktsend_zriolibDestroy(h);
        peer.finish();
    }));
    // A read reply with more than was asked for stores only what was asked for, and the next
    // reply is still read from its start.
    EXPECT_TRUE(zv::test::InChildProcess([] {
        // The read is the fourth request after create, open and write, and its reply is made
        // longer than the ten bytes asked for.
        RelayPeer peer("echo-version 16\nfault relay-long-read 4 64\n");
        void *h = uktsend_zriolibCreate("abc");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(uktsend_zriolibOpen(h, 1, 0, nullptr, 100), 0);
        const Bytes echo = echo_request(1);
        int32_t length = 20;
        EXPECT_EQ(uktsend_zriolibWrite(h, 1, echo.data(), &length, 100), 0);
        uint8_t buffer[10 + 64];
        std::memset(buffer, 0xAA, sizeof(buffer));
        length = 10;
        EXPECT_EQ(uktsend_zriolibRead(h, 1, buffer, &length, 100), 0);
        EXPECT_EQ(length, 10);
        EXPECT_EQ(buffer[0], 0xCD);
        // The 64 bytes behind the ten asked for were filled with 0xAA, so one byte stored too many
        // shows up here, with its index.
        for (std::size_t i = 10; i < sizeof(buffer); ++i) ASSERT_EQ(buffer[i], 0xAA) << i;
        length = 64;
        EXPECT_EQ(uktsend_zriolibRead(h, 1, buffer, &length, 100), 0);
        // The echo answer has 21 bytes. Ten went to the first read and 11 are left, the last being
        // the version byte. Had the surplus of the first reply stayed in the channel, this read
        // would have taken it for a header.
        EXPECT_EQ(length, 11);
        EXPECT_EQ(buffer[10], 16);
        EXPECT_EQ(uktsend_zriolibDestroy(h), 0);
        peer.finish();
    }));
    // A create answered without the magic fails; the handle is given back to the backend.
    EXPECT_TRUE(zv::test::InChildProcess([] {
        RelayPeer peer("fault relay-bad-magic 1\n");
        EXPECT_EQ(uktsend_zriolibCreate("abc"), nullptr);
        const std::string log = peer.finish();
        // The caller gets null and so has nothing to destroy; the library must send the destroy
        // request itself, or the backend would keep the handle.
        EXPECT_TRUE(has_line(log, "type=0x10006")) << log;
        EXPECT_FALSE(has_line(log, "refused")) << log;
    }));
    // A busy backend's result is passed on, and a create that is not -1 still gives a handle.
    EXPECT_TRUE(zv::test::InChildProcess([] {
        RelayPeer peer("fault relay-busy 1\n");
        void *h = uktsend_zriolibCreate("abc");
        EXPECT_NE(h, nullptr);
        uktsend_zriolibDestroy(h);
        peer.finish();
    }));
}

// Replies made here, written into the back channel before the step runs; requests go nowhere.
class ScriptedBackChannel {
public:
    explicit ScriptedBackChannel(const std::vector<Bytes> &replies) {
        int reply[2];
        EXPECT_EQ(::pipe2(reply, O_CLOEXEC), 0);
        // All replies are written before anyone reads, by the same process, so together they must
        // fit into the pipe's buffer or the write would block for good.
        for (const Bytes &r : replies)
            EXPECT_TRUE(zv::base::WriteAll(reply[1], r.data(), r.size()));
        ::close(reply[1]);  // end of file once the replies are read
        put_fd(reply[0], 3);
        ::fcntl(3, F_SETFL, O_NONBLOCK);
        // The steps still send their requests in full, and the null device takes them without an
        // answer. Only the queued replies decide the outcome.
        put_fd(::open("/dev/null", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
    }
};

// The text and data lengths go into the header as given and are not tied to the payload, so a
// reply can announce more than it carries.
Bytes reply(uint32_t type, uint32_t value, uint32_t text, uint32_t data, int32_t result,
            std::size_t payload = 0) {
    Bytes r(RELAY_REPLY_HEADER + payload, 0x61);
    backendMakeBasePacket(r.data());
    // Eight 32-bit words in the machine's own byte order follow the 16 bytes of magic: total size,
    // type, zero, value, text length, zero, data length and result.
    const uint32_t words[] = {static_cast<uint32_t>(r.size()), type, 0, value, text, 0, data,
                              static_cast<uint32_t>(result)};
    std::memcpy(r.data() + 16, words, sizeof(words));
    return r;
}

TEST(OrdoRelay, ReplyReaderChecksWhatTheBackChannelSays) {
    struct Case {
        const char *what;
        std::vector<Bytes> replies;
        // A plain function pointer is enough because the steps capture nothing; all they need is
        // the handle passed in.
        int (*step)(void *);
        int expected;
    } cases[] = {
        {"write answered with a failure",
         {reply(0x1000003, 0, 0, 0, 7)},
         [](void *h) {
             int32_t n = 4;
             return uktsend_zriolibWrite(h, 1, "abcd", &n, 100);
         },
         7},
        {"write answered by a close with a failure",
         {reply(0x1000005, 0, 0, 0, 9)},
         [](void *h) {
             // The type is that of a close, but the result 9 comes back and not the -1 of a wrong
             // type: a failure in the reply is passed on before its type counts.
             int32_t n = 4;
             return uktsend_zriolibWrite(h, 1, "abcd", &n, 100);
         },
         9},
        {"reply without the magic",
         {[] {
             Bytes r = reply(0x1000005, 0, 0, 0, 0);
             r[3] = 'x';
             return r;
         }()},
         [](void *h) { return uktsend_zriolibClose(h, 1); },
         -1},
        {"header cut short",
         {[] {
             Bytes r = reply(0x1000005, 0, 0, 0, 0);
             // Thirty bytes hold the magic but not the whole header, and then the channel ends.
             // The reader must give up at end of file and not wait for the rest.
             r.resize(30);
             return r;
         }()},
         [](void *h) { return uktsend_zriolibClose(h, 1); },
         -1},
        {"open text over 64 KiB",
         {reply(0x1000002, 0, 70000, 0, 0)},
         [](void *h) {
             // The header announces 70000 bytes of text, above the bound of 65536, and none
             // follow. The announced length comes from outside and must not be trusted for an
             // allocation.
             void *info = nullptr;
             return uktsend_zriolibOpen(h, 1, 0, &info, 100);
         },
         -1},
        {"open on the print channel at end of file",
         {},
         [](void *h) {
             void *info = nullptr;
             return uktsend_zriolibOpen(h, 0, 0, &info, 100);
         },
         -1},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(zv::test::InChildProcess([&c] {
            ScriptedBackChannel back(c.replies);
            // The handle is made by hand, without a create step, so the first queued reply goes to
            // the step under test.
            uktsendHandle handle{1, RELAY_FAMILY_USB};
            EXPECT_EQ(c.step(&handle), c.expected);
        })) << c.what;
    }
}

TEST(OrdoRelay, OpenHandsOutTheInformationText) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        Bytes r = reply(0x1000002, 0, 5, 0, 0, 5);
        // The five bytes are sent without a terminating zero. The string comparison below holds
        // only because the open adds one to its copy.
        std::memcpy(r.data() + RELAY_REPLY_HEADER, "hello", 5);
        ScriptedBackChannel back({r});
        uktsendHandle handle{1, RELAY_FAMILY_USB};
        void *info = nullptr;
        EXPECT_EQ(uktsend_zriolibOpen(&handle, 0, 0, &info, 100), 0);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(static_cast<char *>(info), "hello");
        // The text belongs to the caller after the open and is released with free, so it has to
        // come from the C allocator.
        std::free(info);
    }));
}

TEST(OrdoRelay, PacketFunctionsRefuseMissingPieces) {
    uint8_t header[RELAY_REQUEST_HEADER];
    EXPECT_EQ(backendMakeBasePacket(header), 0);
    EXPECT_EQ(std::memcmp(header, "dBMpM`obED|~|###", 16), 0);
    EXPECT_EQ(backendCheckBasePacket(header), 0);
    // Changing only the last of the 16 bytes must be noticed: a comparison that stopped earlier
    // would accept this header.
    header[15] = 0;
    EXPECT_EQ(backendCheckBasePacket(header), -1);
    EXPECT_EQ(backendCheckBasePacket(nullptr), -1);
    EXPECT_EQ(backendMakeBasePacket(nullptr), -1);
    // Three bytes of text are announced with a null text pointer, and in the next call three bytes
    // of data with a null data pointer. Either must give -1 before the pointer is read.
    EXPECT_EQ(sendCommonMakeRequest(0x10001, 0, 0, 0, 3, 0, 0, nullptr, nullptr), -1);
    EXPECT_EQ(sendCommonMakeRequest(0x10003, 0, 0, 0, 0, 3, 0, nullptr, nullptr), -1);
    // The length is passed by pointer and signed, so both a negative value and a missing pointer
    // have to be refused; taken as unsigned, -1 would be a huge size.
    int32_t negative = -1;
    EXPECT_EQ(uktsend_select_usb_notifyCommRelay(0, 1, "", &negative, 0), -1);
    EXPECT_EQ(uktsend_select_usb_notifyCommRelay(0, 1, "", nullptr, 0), -1);
    EXPECT_EQ(uktsend_zriolibCreate(nullptr), nullptr);
}

}  // namespace
