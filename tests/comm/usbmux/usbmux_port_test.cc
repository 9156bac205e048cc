// The port against the simulated printer's USB link front, one child process per scenario (the
// port is one per process and its close is final).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/io.h"
#include "base/unique_fd.h"
#include "comm/usbmux/usbmux.h"
#include "tests/comm/usbmux/usb_test_packets.h"
#include "tests/support/child_scenario.h"
#include "tests/support/usb_scenario.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace {

using namespace zv::usbmux;
using zv::test::EchoRequest;
using zv::test::InUsbChild;
using zv::test::UsbOptions;
using zv::test::UsbPrinter;
using Bytes = std::vector<uint8_t>;

// Does one request and reply on channel 2. The reply buffer is cut to the count the port reports,
// and `got` starts at 0, so a call that reports nothing leaves `answer` empty rather than 4096
// zero bytes.
uint32_t Echo(uint16_t number, Bytes *answer = nullptr, uint32_t timeoutMs = 3000) {
    const Bytes request = EchoRequest(number);
    Bytes reply(4096);
    uint32_t got = 0;
    const uint32_t r = g_usbport.WriteReadChannel(2, request.data(), request.size(), reply.data(),
                                                  reply.size(), &got, timeoutMs);
    reply.resize(got);
    if (answer != nullptr) *answer = reply;
    return r;
}

// Matches a substring, so a line counts once however much text surrounds it. The tests call
// `p.finish()` before they count.
std::size_t Count(const UsbPrinter &p, const std::string &line) {
    return std::count_if(p.engine.lines().begin(), p.engine.lines().end(),
                         [&](const std::string &l) { return l.find(line) != std::string::npos; });
}

// Plants a packet straight in the channel's receive list, behind those already there, so the read
// tests need no answer from the printer.
void Queue(C_MLCChannel &channel, const Bytes &data) {
    auto node = std::make_unique<C_USBRecvBuf>(data.size());
    std::memcpy(node->m_pData, data.data(), data.size());
    InsertList(std::move(node), channel.m_RecvList);
}

// A linear congruential generator that relies on 32-bit wrap-around, so the same seed gives the
// same bytes on every run. The byte comes from bits 16 to 23 because the low bits of such a
// generator repeat after short periods. With seed 1 the first state is 1103527590, and the first
// byte is 198.
Bytes Pattern(std::size_t n, uint32_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

TEST(UsbPort, InitOpenAndEchoOnTheControlChannel) {
    EXPECT_TRUE(InUsbChild({}, [](UsbPrinter &p) {
        g_usbport.Initialize(0);
        // The device type follows the link: 2 after Initialize alone and again after a link
        // failure, 0 once an open has brought the link up.
        EXPECT_EQ(g_usbport.GetDeviceType(), 2u);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        EXPECT_EQ(g_usbport.GetDeviceType(), 0u);
        EXPECT_STREQ(g_usbport.GetPortType(), "USBPort");
        EXPECT_EQ(g_usbport.OpenChannel(2), kOk)
            << "an open channel opens again without a transaction";
        Bytes answer;
        ASSERT_EQ(Echo(1, &answer), kOk);
        // Parsing the reply with the dump tool's reader checks its structure, where a bare kOk
        // would only show that some bytes came back.
        const auto read = zvjobdump::read_control_packet(answer, zvjobdump::Direction::reply);
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_NE(read.packet.find("answer"), nullptr);
        EXPECT_EQ(g_usbport.CheckChannelState(2), kOk);
        EXPECT_EQ(g_usbport.OpenChannel(0), kBadChannel);
        EXPECT_EQ(g_usbport.CloseChannel(0), kBadChannel);
        EXPECT_EQ(g_usbport.OpenChannel(4), kBadChannel);
        EXPECT_EQ(g_usbport.CloseChannel(2), kOk);
        EXPECT_EQ(g_usbport.m_Channel[2].m_dwState.load(), C_MLCChannel::kClosed);
        g_usbport.ClosePort();
        p.finish();
        // One Init for two successful opens, and one Close although ClosePort follows
        // CloseChannel: neither transaction is repeated for a state already reached.
        EXPECT_EQ(Count(p, "link: Init"), 1u);
        EXPECT_EQ(Count(p, "link: Close channel 2"), 1u);
        EXPECT_TRUE(p.engine.refusals().empty());
    }));
}

TEST(UsbPort, ReadsTakeQueuedPacketsInOrder) {
    EXPECT_TRUE(InUsbChild({}, [](UsbPrinter &) {
        g_usbport.Initialize(0);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        C_MLCChannel &channel = g_usbport.m_Channel[2];
        // The lengths make the first read cross a packet border: 20 bytes are the 12 of the first
        // packet and 8 of the second. The 22 left over are exactly what the next read asks for, so
        // neither read has to wait for the link.
        const Bytes first = Pattern(12, 1), second = Pattern(30, 2);
        Queue(channel, first);
        Queue(channel, second);
        Bytes got(20);
        uint32_t n = 0;
        ASSERT_EQ(g_usbport.ReadChannel(2, got.data(), 20, &n, 1000), kOk);
        EXPECT_EQ(n, 20u);
        Bytes want = first;
        want.insert(want.end(), second.begin(), second.begin() + 8);
        EXPECT_EQ(got, want);
        got.assign(22, 0);
        ASSERT_EQ(g_usbport.ReadChannel(2, got.data(), 22, &n, 1000), kOk);
        EXPECT_EQ(got, Bytes(second.begin() + 8, second.end())) << "resumes at the ninth byte";
        // A packet leaves the list once its last byte has been read.
        EXPECT_TRUE(channel.m_RecvList.Empty());

        // One whole packet per block read; one larger than the buffer stays for a larger one.
        const Bytes big = Pattern(70, 3);
        Queue(channel, big);
        Bytes block(64);
        EXPECT_EQ(g_usbport.ReadBlockChannel(2, block.data(), 64, &n, 1000), kTooBig);
        // The refused read still reports the packet's full length, which tells the caller how
        // large a buffer to bring.
        EXPECT_EQ(n, 70u);
        block.assign(128, 0);
        ASSERT_EQ(g_usbport.ReadBlockChannel(2, block.data(), 128, &n, 1000), kOk);
        block.resize(n);
        EXPECT_EQ(block, big);

        // A second write while one is queued is turned away at once.
        {
            C_Lock lock(&channel.m_csSend);
            channel.m_bSendPending = 1;
        }
        // Starts at a nonzero value so that the 0 expected below proves the refused write set it.
        uint32_t written = 7;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(g_usbport.WriteChannel(2, "x", 1, &written, 1), kNotOpen);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(written, 0u);
        {
            C_Lock lock(&channel.m_csSend);
            channel.m_bSendPending = 0;
        }
        // A write empties what was received and not read.
        Queue(channel, Pattern(5, 4));
        // Null data with length 0 is a valid write; the split rule gives it a single packet that
        // is only a header.
        ASSERT_EQ(g_usbport.WriteChannel(2, nullptr, 0, &written, 1), kOk);
        EXPECT_EQ(Echo(2), kOk) << "the link still works";
        g_usbport.ClosePort();
    }));
}

// Each broken answer of the printer takes the link down; the channel then stays failed until it
// is closed, and the next open runs Init again.
TEST(UsbPort, MalformedAnswersTakeTheLinkDown) {
    // The first number in each fault string picks the host packet whose answer is spoiled. For
    // link-truncate the second number falls on either side of the 6-byte header: 3 cuts inside it,
    // 10 cuts the data behind it.
    const struct {
        const char *what;
        const char *state;  // host packets: 1 Init, 2 Open, 3 the Echo
    } cases[] = {
        {"primary id 4", "fault link-bad-psid 3"},
        {"wrong socket", "fault link-wrong-socket 3"},
        {"length below 6", "fault link-short-header 3"},
        {"truncated header", "fault link-truncate 3 3"},
        {"truncated data", "fault link-truncate 3 10"},
        {"silence past the time-out", "fault link-silence 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(InUsbChild({c.state}, [](UsbPrinter &p) {
            g_usbport.Initialize(0);
            ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
            // In the silent case nothing arrives, so the call has to run out its 1500 ms. A
            // time-out must end in the same link failure as a malformed packet.
            EXPECT_EQ(Echo(1, nullptr, 1500), kLinkFailure);
            EXPECT_EQ(g_usbport.GetDeviceType(), 2u);
            EXPECT_EQ(g_usbport.m_Channel[2].m_dwState.load(), C_MLCChannel::kFailed);
            EXPECT_EQ(g_usbport.OpenChannel(2), kLinkFailure) << "failed until closed";
            uint32_t written = 0;
            EXPECT_EQ(g_usbport.WriteChannel(2, "x", 1, &written, 1), kNotOpen);
            // The close succeeds with the link down, and it is what lets the channel leave the
            // failed state.
            EXPECT_EQ(g_usbport.CloseChannel(2), kOk);
            ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
            EXPECT_EQ(Echo(2), kOk);
            g_usbport.ClosePort();
            p.finish();
            // The two are the first open and the open after the close. The open tried while the
            // channel was failed sent none, or there would be three.
            EXPECT_EQ(Count(p, "link: Init"), 2u);
        }));
    }
}

TEST(UsbPort, OpenRepliesThatAreRefusedOrUnusable) {
    // A nonzero result in a well-formed Open reply is the printer's decision and not a link fault,
    // so only this channel stays closed.
    EXPECT_TRUE(InUsbChild({"fault link-open-result 3"}, [](UsbPrinter &) {
        g_usbport.Initialize(0);
        EXPECT_EQ(g_usbport.OpenChannel(2), kOpenRefused);
        EXPECT_EQ(g_usbport.m_Channel[2].m_dwState.load(), C_MLCChannel::kClosed);
        EXPECT_EQ(g_usbport.GetDeviceType(), 0u) << "a refusal leaves the link up";
        g_usbport.ClosePort();
    }));
    // A largest packet of 6 bytes holds the header and no data, so the channel could never carry
    // anything, and the reply counts as a link failure. The channel ends closed here, not failed,
    // so the next open can try at once without a close before it.
    EXPECT_TRUE(InUsbChild({"fault link-open-size 6"}, [](UsbPrinter &p) {
        g_usbport.Initialize(0);
        EXPECT_EQ(g_usbport.OpenChannel(2), kLinkFailure);
        EXPECT_EQ(g_usbport.GetDeviceType(), 2u);
        EXPECT_EQ(g_usbport.m_Channel[2].m_dwState.load(), C_MLCChannel::kClosed);
        EXPECT_EQ(g_usbport.OpenChannel(2), kLinkFailure);
        g_usbport.ClosePort();
        p.finish();
        EXPECT_EQ(Count(p, "link: Init"), 2u) << "the next open runs Init again";
    }));
}

TEST(UsbPort, UnsolicitedPacketStaysUnreadWhileNothingIsOutstanding) {
    // Host packet 3 is the Echo; its answer is followed by a packet nobody asked for.
    EXPECT_TRUE(InUsbChild({"fault link-unsolicited 3"}, [](UsbPrinter &) {
        g_usbport.Initialize(0);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        ASSERT_EQ(Echo(1), kOk);
        // Gives the receiver time to take the extra packet if it were going to; without the pause
        // the check could pass too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int waiting = 0;
        // Descriptor 3 is the back channel. FIONREAD tells how many bytes wait there without
        // consuming them.
        ASSERT_EQ(::ioctl(3, FIONREAD, &waiting), 0);
        // A 6-byte header and 11 bytes of data, 17 in all: the whole packet is still in the
        // descriptor.
        EXPECT_EQ(waiting, 6 + 11) << "the receiver read the back channel with nothing outstanding";
        EXPECT_TRUE(g_usbport.m_Channel[2].m_RecvList.Empty());
        g_usbport.ClosePort();
    }));
}

// CPU ticks of every thread but the calling one.
long OtherThreadsTicks() {
    long ticks = 0;
    // The directories under /proc/self/task are named by thread id, so the caller's own entry can
    // be recognised by comparing text.
    const std::string self = std::to_string(::gettid());
    DIR *dir = ::opendir("/proc/self/task");
    // A negative result marks the measurement as failed, which the test rejects, so it can't pass
    // for an idle process.
    if (dir == nullptr) return -1;
    while (dirent *e = ::readdir(dir)) {
        if (e->d_name[0] == '.' || self == e->d_name) continue;
        std::ifstream stat(std::string("/proc/self/task/") + e->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        // The second field is the thread's name in parentheses, which may itself hold spaces or a
        // parenthesis. Splitting is reliable only after the last one.
        const auto close = text.rfind(')');
        // The text is empty if the thread ended between the directory listing and the read; such a
        // thread is skipped.
        if (close == std::string::npos) continue;
        // Skipping the parenthesis and the space after it lands on field 3, which is why the loop
        // counts from 3. Fields 14 and 15 are the user and system time in clock ticks.
        std::istringstream fields(text.substr(close + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        ticks += utime + stime;
    }
    ::closedir(dir);
    return ticks;
}

TEST(UsbPort, IdleLinkThreadsSleep) {
    EXPECT_TRUE(InUsbChild({}, [](UsbPrinter &) {
        g_usbport.Initialize(0);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        ASSERT_EQ(Echo(1), kOk);
        // Lets the work left from the Echo settle, so that it isn't charged to the idle second.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long before = OtherThreadsTicks();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long after = OtherThreadsTicks();
        ASSERT_GE(before, 0);
        // At the usual 100 ticks a second, one spinning thread would add about 100 in this time;
        // the single tick allowed covers a stray wake-up.
        EXPECT_LE(after - before, 1) << "link threads spin on an idle link";
        g_usbport.ClosePort();
    }));
}

TEST(UsbPort, PrintDataReachesThePrinterWhole) {
    // The largest packet the printer offers, header included. 0xFFFF is the most a 16-bit length
    // field can state. The data per packet, 16378 or 65529 bytes, doesn't divide a 1 MiB chunk, so
    // chunks end in uneven packets.
    for (const char *size : {"0x4000", "0xFFFF"}) {
        SCOPED_TRACE(size);
        UsbOptions options;
        options.state = std::string("fault link-open-size ") + size;
        options.rawPrintSink = true;
        options.timeout = std::chrono::milliseconds(240000);
        EXPECT_TRUE(InUsbChild(options, [](UsbPrinter &p) {
            g_usbport.Initialize(0);
            ASSERT_EQ(g_usbport.OpenChannel(1), kOk);
            constexpr std::size_t kTotal = 64u << 20, kChunk = 1u << 20;
            const Bytes data = Pattern(kTotal, 7);
            // The last argument is true only for the final chunk, the 64th, which starts at 63
            // MiB.
            for (std::size_t at = 0; at < kTotal; at += kChunk) {
                uint32_t written = 0;
                ASSERT_EQ(g_usbport.WriteChannel(1, data.data() + at, kChunk, &written,
                                                 at + kChunk == kTotal),
                          kOk);
                ASSERT_EQ(written, kChunk);
            }
            EXPECT_EQ(g_usbport.CloseChannel(1), kOk);
            g_usbport.ClosePort();
            p.finish();
            // The size is checked first, so lost or doubled data is told apart from data that
            // arrived altered.
            ASSERT_EQ(p.printed.size(), kTotal);
            EXPECT_TRUE(p.printed == data) << "the print data arrived altered";
        }));
    }
}

// The raw write delivers every byte, in order, to a printer that takes a little at a time: a
// full pipe that refuses the write, and a blocked write that a signal interrupts, both go on
// where they stopped. A printer that has gone away fails the write.
void IgnoreTimerSignal(int) {}

TEST(UsbPortRaw, WriteGoesOnThroughShortAndInterruptedWrites) {
    struct Case {
        const char *name;
        bool nonBlocking;
        bool interrupted;
        bool readerGone;
        // What WritePort must return: kOk, or the errno of the write that failed.
        uint32_t result;
    };
    const Case cases[] = {
        {"refused while the pipe is full", true, false, false, kOk},
        {"interrupted while blocked", false, true, false, kOk},
        {"refused and interrupted", true, true, false, kOk},
        {"reader gone", false, false, true, static_cast<uint32_t>(EPIPE)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(zv::test::InChildProcess([&c] {
            zv::base::UniqueFd readEnd, writeEnd;
            ASSERT_TRUE(zv::base::MakePipe(readEnd, writeEnd));
            // WritePort writes to descriptor 1, which the pipe is about to replace. This copy
            // keeps the test's real output so it can be put back.
            const zv::base::UniqueFd output(::dup(1));
            ASSERT_EQ(::dup2(writeEnd.get(), 1), 1);
            // Descriptor 1 must be the pipe's only write end. With a second one open, the reader
            // would never see the end of the pipe and the join below would hang.
            writeEnd.reset();
            // The small pipe forces the 64 KiB through it in many partial writes. The call returns
            // the size actually set, hence the check for a positive value.
            ASSERT_GT(::fcntl(1, F_SETPIPE_SZ, 4096), 0);
            if (c.nonBlocking) ::fcntl(1, F_SETFL, O_NONBLOCK);
            Bytes data(64 * 1024);
            // The second term keeps the pattern from repeating every 256 bytes, so a lost or
            // doubled block shows. Byte 0 is 0, while byte 4096 is 28672 + 16, which is 16 after
            // the cast.
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<uint8_t>(i * 7 + i / 251);
            if (c.readerGone) readEnd.reset();
            if (c.interrupted) {
                struct sigaction action {};
                action.sa_handler = IgnoreTimerSignal;  // no SA_RESTART: the write sees EINTR
                ASSERT_EQ(::sigaction(SIGALRM, &action, nullptr), 0);
                // First shot and interval are both 1000 microseconds, so the signal keeps hitting
                // the write for as long as it lasts.
                const itimerval every{{0, 1000}, {0, 1000}};
                ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);
            }
            Bytes received;
            std::thread reader;
            if (!c.readerGone) {
                reader = std::thread([&] {
                    // The signal goes to the writer alone.
                    sigset_t timer;
                    sigemptyset(&timer);
                    sigaddset(&timer, SIGALRM);
                    pthread_sigmask(SIG_BLOCK, &timer, nullptr);
                    // Small pieces with a pause between them keep the pipe full: 65536 bytes take
                    // at least 66 reads, about 20 ms of pauses, long enough for many timer
                    // signals.
                    uint8_t piece[1000];
                    for (;;) {
                        const ssize_t n = zv::base::ReadOnce(readEnd.get(), piece, sizeof piece);
                        if (n <= 0) return;
                        received.insert(received.end(), piece, piece + n);
                        std::this_thread::sleep_for(std::chrono::microseconds(300));
                    }
                });
            }
            // The raw write needs no Initialize and no link threads, so a port of its own is
            // enough.
            C_USBPort port;
            uint32_t written = 0;
            const uint32_t result = port.WritePort(data.data(), data.size(), &written);
            const itimerval off{};
            ::setitimer(ITIMER_REAL, &off, nullptr);
            // The test's own output again, which also ends the pipe for the reader.
            ::dup2(output.get(), 1);
            if (reader.joinable()) reader.join();
            // The checks wait until the real output is back, because a failure message printed
            // earlier would have gone into the pipe. Joining first also makes `received` complete
            // and free of concurrent changes.
            EXPECT_EQ(result, c.result);
            if (c.result == kOk) {
                EXPECT_EQ(written, data.size());
                EXPECT_TRUE(received == data) << "the printer got " << received.size()
                                              << " bytes, not the " << data.size() << " sent";
            } else {
                EXPECT_EQ(written, 0u);
            }
        }));
    }
}

// The raw read polls the back channel itself: an ended back channel fails at once, and an idle one
// gives the read time-out rather than blocking.
TEST(UsbPortRaw, BackChannelEndAndTimeOut) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        zv::base::UniqueFd readEnd, writeEnd;
        ASSERT_TRUE(zv::base::MakePipe(readEnd, writeEnd));
        ASSERT_EQ(::dup2(readEnd.get(), 3), 3);
        ::fcntl(3, F_SETFL, O_NONBLOCK);
        C_USBPort port;
        uint8_t buffer[6];
        // Preset to a value the read can't leave by accident, so 0 shows that the count is written
        // on a time-out too.
        uint32_t got = 9;
        auto start = std::chrono::steady_clock::now();
        // The limit of 10 isn't a plain count of milliseconds: the idle read is expected to last
        // at least 190 ms.
        EXPECT_EQ(port.ReadPort(buffer, sizeof buffer, &got, 10), kReadTimeout);
        EXPECT_EQ(got, 0u);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));

        // Three of the six bytes wanted, then the end of the pipe. The read must fail, yet still
        // count the three it got.
        ASSERT_TRUE(zv::base::WriteAll(writeEnd.get(), "abc", 3));
        writeEnd.reset();
        start = std::chrono::steady_clock::now();
        EXPECT_NE(port.ReadPort(buffer, sizeof buffer, &got, 100), kOk);
        EXPECT_EQ(got, 3u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500))
            << "an ended back channel waited for the time-out";
    }));
}

// The sender serves lower channels first: with a request and a credit on channels 1 and 2, the
// packet of channel 1 goes before the one of channel 2.
class RecordingPort : public C_USBPort {
public:
    // Takes the place of the raw write and notes the first byte of each header, which names the
    // channel. Headers are recognised by their length of 6; the requests below carry 10 bytes, so
    // their data can't be mistaken for one. Reporting the full length as written lets the sender
    // carry on.
    uint32_t WritePort(const void *data, uint32_t length, uint32_t *written) override {
        if (length == kHeaderSize) order.push_back(static_cast<const uint8_t *>(data)[0]);
        *written = length;
        return kOk;
    }
    std::vector<uint8_t> order;
};

TEST(UsbPortSender, LowerChannelFirst) {
    RecordingPort port;
    // Marks the link as up by hand, since no Initialize or Init transaction runs here.
    port.m_dwLinkState.store(1);
    C_USBSendBuf requests[2];
    for (int i : {1, 2}) {
        C_MLCChannel &c = port.m_Channel[i];
        c.m_dwState.store(C_MLCChannel::kOpen);
        // 10 bytes and a 6-byte header fit well within 100, so each request is one packet and the
        // single credit is enough for it.
        c.m_dwMaxP2S.store(100);
        c.m_dwCredit.store(1);
        requests[i - 1].m_copy.assign(10, static_cast<uint8_t>(i));
        // Points into the request's own copy, so it has to be taken after the assign, which may
        // move the storage.
        requests[i - 1].m_pData = requests[i - 1].m_copy.data();
        requests[i - 1].m_dwLength = 10;
    }
    // Queued channel 2 first, so the order cannot come from the queueing.
    for (int i : {2, 1}) {
        port.m_Channel[i].m_pSendBuf = &requests[i - 1];
        port.m_Channel[i].m_bSendPending = 1;
    }
    // Started only after both requests are in place, so the sender finds both on its first pass
    // and has a real choice.
    std::thread sender([&] { port.SendMain(); });
    // Takes the request's index, which is one below its channel number. The done flag is read
    // under that channel's send lock because the sender runs at the same time.
    auto done = [&](int i) {
        C_Lock lock(&port.m_Channel[i + 1].m_csSend);
        return requests[i].m_bDone;
    };
    while (!done(0) || !done(1)) std::this_thread::yield();
    // The flag is set before the event. The other way round, the sender could wake, see no reason
    // to stop and go back to sleep, and the join would never return.
    port.m_bClosing.store(1);
    port.m_evSend.Set();
    sender.join();
    EXPECT_EQ(port.order, (std::vector<uint8_t>{1, 2}));
}

}  // namespace
