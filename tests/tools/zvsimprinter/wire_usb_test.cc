// The USB link and backend relay fronts, spoken by host sides written here from the wire
// layouts, on a pipe pair standing for the host's standard output and its back channel (which
// CUPS makes non-blocking).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "base/child_process.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "tests/support/test_util.h"
#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/wire_link.h"
#include "tools/zvsimprinter/wire_relay.h"

namespace {

using zv::base::UniqueFd;
using zvsimtest::be;
using zvsimtest::Bytes;
using zvsimtest::packet;
using zvsimtest::operator+;

// A printer served on two pipes; the host writes `to_printer` and reads `back_channel`.
struct Wire {
    // Shared with the serving thread. The refusal cases end and join that thread before they read
    // refusals(), so the list is complete by then.
    zvsim::Engine engine;
    // Two pipes: what goes into to_printer comes out of printer_in, and what goes into printer_out
    // comes out of back_channel.
    UniqueFd to_printer, printer_in, printer_out, back_channel;
    std::thread thread;

    // With `watched`, the printer follows that state file as the program does.
    Wire(const std::string &state_text, void (*serve)(zvsim::Engine &, int, int),
         const std::string &watched = "")
        : engine([&] {
              std::string error;
              auto s = zvsim::parse_state(state_text, error);
              EXPECT_TRUE(s) << error;
              return s ? std::move(*s) : zvsim::State{};
          }()) {
        // Has to come before the thread starts, so that the serve function finds the watch in
        // place at its first packet.
        if (!watched.empty()) engine.watch_state_file(watched);
        EXPECT_TRUE(zv::base::MakePipe(printer_in, to_printer));
        EXPECT_TRUE(zv::base::MakePipe(back_channel, printer_out));
        ::fcntl(back_channel.get(), F_SETFL, O_NONBLOCK);
        // Starts last, when both pipes exist. Once serve returns, the thread closes printer_out,
        // so a host still reading gets end of file at once instead of waiting out its poll.
        thread = std::thread([this, serve] {
            serve(engine, printer_in.get(), printer_out.get());
            printer_out.reset();
        });
    }
    // The order matters: closing to_printer gives serve the end of input that lets it return.
    // Joining first would wait for a thread that still waits for the host.
    ~Wire() {
        to_printer.reset();
        thread.join();
    }
    void send(const Bytes &bytes) {
        ASSERT_TRUE(zv::base::WriteAll(to_printer.get(), bytes.data(), bytes.size()));
    }
    // Exactly n bytes from the back channel within two seconds; fewer when they do not come.
    Bytes read(std::size_t n, int wait_ms = 2000) {
        Bytes got;
        while (got.size() < n) {
            // The wait is per chunk: it starts anew whenever some bytes have come. Polling first
            // also matters because back_channel is non-blocking, and a bare read on an empty pipe
            // would fail at once and look like the end.
            pollfd pfd{back_channel.get(), POLLIN, 0};
            if (::poll(&pfd, 1, wait_ms) != 1) break;
            uint8_t b[4096];
            // Asks for no more than is still missing, so bytes of a following packet stay in the
            // pipe for the next call.
            const ssize_t r = ::read(back_channel.get(), b, std::min(n - got.size(), sizeof(b)));
            if (r <= 0) break;
            got.insert(got.end(), b, b + r);
        }
        return got;
    }
    // One link packet: its 6-byte header, then its data.
    Bytes read_link_packet() {
        Bytes header = read(6);
        if (header.size() < 6) return header;
        // The length is big-endian and counts the header itself: 0x00 0x12 is 18, so 12 more bytes
        // follow.
        const std::size_t length = static_cast<std::size_t>(header[2]) << 8 | header[3];
        // A length under 6 would wrap around in the unsigned subtraction and ask for a huge read,
        // so such a header comes back alone.
        return length < 6 ? header : header + read(length - 6);
    }
};

// Frames data for one channel. The second byte is the channel times 16, so channel 2 goes with
// socket 0x20, and the length includes the header: 11 bytes of data give 17. In these tests a
// packet that completes a control packet has control 2; the others keep 0.
Bytes link_packet(uint8_t psid, const Bytes &data, uint8_t control = 0) {
    const std::size_t length = data.size() + 6;
    return Bytes{psid,
                 static_cast<uint8_t>(psid * 0x10),
                 static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(length),
                 1,
                 control} +
           data;
}

// The same bytes as link_packet(0, {0x00, 0x08}): a transaction on channel 0, 8 bytes long with
// its header.
const Bytes kInit = {0x00, 0x00, 0x00, 0x08, 0x01, 0x00, 0x00, 0x08};

// Nine bytes of data, 15 with the header. For channel 2 they start 0x01 0x02 0x20, and the six
// 0xFF bytes follow. The answer is 18 bytes long and starts its data with 0x81.
Bytes open_request(uint8_t psid) {
    return link_packet(
        0, {0x01, psid, static_cast<uint8_t>(psid * 0x10), 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

// Keeps three outcomes apart in the failure text: a reply that does not parse, one without an
// answer field, and one whose answer has some size. The answer's value is not compared.
std::string echo_answer(std::span<const uint8_t> reply) {
    const auto r = zvjobdump::read_control_packet(reply, zvjobdump::Direction::reply);
    if (!r.ok()) return "bad: " + r.error;
    const auto *answer = r.packet.find("answer");
    return answer == nullptr ? "none" : std::to_string(answer->bytes.size()) + " bytes";
}

// Walks one channel through its whole life. A transaction's answer repeats the request's first
// data byte with the top bit set: 0x00 gives 0x80, 0x01 gives 0x81, 0x0A gives 0x8A and 0x02 gives
// 0x82. The zero after it is the result.
TEST(LinkWire, InitOpenAndAnEchoOnLinkChannelTwo) {
    Wire w("", zvsim::serve_link);
    w.send(kInit);
    const Bytes init = w.read(9);
    ASSERT_EQ(init.size(), 9u);
    EXPECT_EQ(Bytes(init.begin(), init.begin() + 4), (Bytes{0x00, 0x00, 0x00, 0x09}));
    EXPECT_EQ(Bytes(init.begin() + 6, init.end()), (Bytes{0x80, 0x00, 0x08}));
    // One byte too many would shift the framing of what is read afterwards, so the surplus is
    // looked for here, with a short wait.
    EXPECT_TRUE(w.read(1, 100).empty()) << "more than the 9 bytes of the Init reply";

    w.send(open_request(2));
    const Bytes open = w.read_link_packet();
    ASSERT_EQ(open.size(), 18u);
    EXPECT_EQ(Bytes(open.begin() + 6, open.begin() + 10), (Bytes{0x81, 0x00, 0x02, 0x20}));
    // The packet size the printer grants, big-endian. It has to hold a 6-byte link header and the
    // 21 bytes of an Echo reply, or the answer below could not come in one packet.
    const std::size_t largest = static_cast<std::size_t>(open[10]) << 8 | open[11];
    EXPECT_GT(largest, 6u + 21u);

    // The Echo goes in two packets; each gets exactly one back, the first header-only.
    const Bytes echo = packet(1, {});
    // Cuts the 20-byte Echo inside its own header, 11 bytes and then 9, so the printer has to
    // gather a control packet across link packets before it can even know its length.
    w.send(link_packet(2, Bytes(echo.begin(), echo.begin() + 11)));
    EXPECT_EQ(w.read_link_packet(), (Bytes{0x02, 0x20, 0x00, 0x06, 0x01, 0x00}));
    w.send(link_packet(2, Bytes(echo.begin() + 11, echo.end()), 2));
    // The second piece completes the Echo, so its answer carries the reply in place of the bare
    // header that the first piece got.
    const Bytes answer = w.read_link_packet();
    ASSERT_GE(answer.size(), 6u);
    EXPECT_EQ(echo_answer(std::span(answer).subspan(6)), "1 bytes");

    w.send(link_packet(0, {0x0A, 0x10}));
    const Bytes name = w.read_link_packet();
    ASSERT_GE(name.size(), 9u);
    EXPECT_EQ(Bytes(name.begin() + 6, name.begin() + 9), (Bytes{0x8A, 0x00, 0x10}));
    w.send(link_packet(0, {0x02, 0x02, 0x20}));
    EXPECT_EQ(w.read_link_packet(), link_packet(0, {0x82, 0x00, 0x02, 0x20}));
    EXPECT_TRUE(w.engine.refusals().empty());
}

TEST(LinkWire, FaultRulesAndMalformedHostPackets) {
    // The packet numbers in the rules count from the host's Init, so a rule with 2 strikes the
    // packet in `second` and leaves the Init answer whole. The truncation case, for instance,
    // announces 0x12, 18 bytes, but sends 8 of them.
    const struct {
        const char *what;
        const char *state;
        Bytes second;    // the host's second packet, after Init
        Bytes expected;  // what comes back (as much as comes within the wait)
        // Empty for the rules that spoil the printer's own answers: there the host did nothing
        // wrong, and the refusals are not looked at.
        const char *refusal;
    } cases[] = {
        {"Open result 3", "fault link-open-result 3\n", open_request(1),
         link_packet(0, {0x81, 0x03, 0x01, 0x10, 0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0}), ""},
        {"wrong socket", "fault link-wrong-socket 2\n", link_packet(0, {0x0A, 0x10}),
         Bytes{0x00, 0x10, 0x00, 0x12, 0x01, 0x00} + Bytes{0x8A, 0x00, 0x10} +
             Bytes{'c', 'h', 'a', 'n', 'n', 'e', 'l', '-', '1'},
         ""},
        {"short header", "fault link-short-header 2\n", link_packet(0, {0x02, 0x01, 0x10}),
         Bytes{0x00, 0x00, 0x00, 0x05, 0x01, 0x00, 0x82, 0x00, 0x01, 0x10}, ""},
        {"silence", "fault link-silence 2\n", link_packet(0, {0x0A, 0x10}), {}, ""},
        {"answer with primary id 4", "fault link-bad-psid 2\n", link_packet(0, {0x0A, 0x10}),
         Bytes{0x04, 0x00, 0x00, 0x12, 0x01, 0x00} + Bytes{0x8A, 0x00, 0x10} +
             Bytes{'c', 'h', 'a', 'n', 'n', 'e', 'l', '-', '1'},
         ""},
        {"truncated answer", "fault link-truncate 2 8\n", link_packet(0, {0x0A, 0x10}),
         Bytes{0x00, 0x00, 0x00, 0x12, 0x01, 0x00, 0x8A, 0x00}, ""},
        {"unsolicited packet", "fault link-unsolicited 2\n", link_packet(0, {0x02, 0x01, 0x10}),
         link_packet(0, {0x82, 0x00, 0x01, 0x10}) +
             link_packet(2, {'u', 'n', 's', 'o', 'l', 'i', 'c', 'i', 't', 'e', 'd'}),
         ""},
        {"Open grants 6 bytes", "fault link-open-size 6\n", open_request(1),
         link_packet(0, {0x81, 0x00, 0x01, 0x10, 0x00, 0x06, 0x10, 0x00, 0, 0, 0, 0}), ""},
        {"primary id 4",
         "",
         Bytes{0x04, 0x40, 0x00, 0x06, 0x01, 0x00},
         {},
         "link: primary socket id 4"},
        {"socket of another channel",
         "",
         Bytes{0x02, 0x10, 0x00, 0x06, 0x01, 0x00},
         {},
         "link: socket 16 on channel 2"},
        {"data on a channel not open",
         "",
         link_packet(1, {1, 2, 3}),
         {},
         "link: data on channel 1, which is not open"},
        {"an unknown one-byte transaction",
         "",
         link_packet(0, {0x23}),
         {},
         "link: unknown transaction 35"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Wire w(c.state, zvsim::serve_link);
        w.send(kInit);
        ASSERT_EQ(w.read(9).size(), 9u);
        w.send(c.second);
        // Asks for one byte more than expected, so that a surplus byte shows up as a difference.
        // Where nothing is expected, this is a read of one byte that has to time out.
        EXPECT_EQ(w.read(c.expected.size() + 1, 300), c.expected);
        if (*c.refusal != '\0') {
            // Ends the input and joins before the refusals are read, so the serving thread is done
            // with the engine.
            w.to_printer.reset();
            w.thread.join();
            // The destructor joins again, and joining a thread that was already joined throws. An
            // empty thread gives it something to join.
            w.thread = std::thread([] {});
            ASSERT_EQ(w.engine.refusals().size(), 1u);
            EXPECT_EQ(w.engine.refusals()[0].reason, c.refusal);
        }
    }
}

// Brings the link up and opens the channels named, each answered.
void start_link(Wire &w, std::initializer_list<uint8_t> channels) {
    // The ASSERTs in here leave this helper, not the test that called it: after a failure the
    // caller goes on with a link that may not be up.
    w.send(kInit);
    ASSERT_EQ(w.read(9).size(), 9u);
    for (uint8_t channel : channels) {
        w.send(open_request(channel));
        ASSERT_EQ(w.read_link_packet().size(), 18u);
    }
}

TEST(LinkWire, TheControlChannelTakesEachHostsOwnNumbering) {
    // The job's process has reached request 4 when another process's client, through the port's
    // socket relay, starts its own at 1; then the job's process goes on.
    Wire w("", zvsim::serve_link);
    start_link(w, {2});
    // Both 1 after 4 and 5 after 2 have to be taken. On the plain stream a number used again is
    // refused and ends the connection, so the link needs a looser rule.
    for (uint16_t number : {4, 1, 2, 5}) {
        SCOPED_TRACE(number);
        w.send(link_packet(2, packet(1, {}, 0x04, number), 2));
        const Bytes answer = w.read_link_packet();
        ASSERT_GE(answer.size(), 6u);
        EXPECT_EQ(echo_answer(std::span(answer).subspan(6)), "1 bytes");
    }
    EXPECT_TRUE(w.engine.refusals().empty());
}

TEST(LinkWire, APrinterGoneSilentAnswersNothingMore) {
    // Init is packet 1 and the Open packet 2, so both are still answered by start_link. The loop
    // sends packets 3 and 4; the second round shows that the silence lasts beyond the packet named
    // in the rule.
    Wire w("fault link-silence-from 3\n", zvsim::serve_link);
    start_link(w, {1});
    for (int i = 0; i < 2; ++i) {
        w.send(link_packet(0, {0x0A, 0x10}));
        EXPECT_TRUE(w.read(1, 300).empty()) << i;
    }
    EXPECT_TRUE(w.engine.refusals().empty());
}

// A state file in a folder of its own that holds the hold rule at first; the printer follows it.
struct HeldStateFile {
    static constexpr const char *kHold = "fault link-hold-print\n";
    // Twenty characters and the closing zero. It is an array and not a pointer to a literal
    // because mkdtemp writes the folder's real name over the X's.
    char folder[21] = "/tmp/zvsimholdXXXXXX";
    std::string path;

    HeldStateFile() {
        EXPECT_NE(::mkdtemp(folder), nullptr);
        path = std::string(folder) + "/state";
        // The file has to hold the rule before a Wire starts to watch it; otherwise the printer
        // could read a state without the hold.
        write(kHold);
    }
    // The file goes first, since rmdir refuses a folder that is not empty.
    ~HeldStateFile() {
        ::unlink(path.c_str());
        ::rmdir(folder);
    }
    // Writes the file whole, as a test changes the printer's state.
    void write(const std::string &text) const {
        // Opens and closes the file on each call, so the new text is in place when write returns.
        // It changes nothing in the object, which lets the tests keep it const.
        UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_TRUE(zv::base::WriteAll(file.get(), text.data(), text.size()));
    }
};

TEST(LinkWire, ChannelOneAnswersWaitUntilTheStateFileDropsTheHold) {
    // Declared outside the inner block so that it outlives the Wire: the printer's thread is
    // joined before the file it follows is removed.
    const HeldStateFile state;
    {
        // The hold is given twice, as the starting text and in the watched file, so it is in force
        // whether or not the printer has read the file yet.
        Wire w(HeldStateFile::kHold, zvsim::serve_link, state.path);
        start_link(w, {1, 2});
        // Print data gets no answer, so the host has no credit on channel 1; the control channel
        // and the link's own transactions are answered all the while.
        w.send(link_packet(1, {1, 2, 3}));
        EXPECT_TRUE(w.read(1, 300).empty());
        w.send(link_packet(0, {0x0A, 0x10}));
        const Bytes name = w.read_link_packet();
        ASSERT_GE(name.size(), 9u);
        EXPECT_EQ(name[0], 0);
        w.send(link_packet(2, packet(1, {}), 2));
        const Bytes echo = w.read_link_packet();
        ASSERT_GE(echo.size(), 6u);
        EXPECT_EQ(echo[0], 2);
        // Looks again after the other two answers: traffic on channels 0 and 2 must not release
        // what is held on channel 1.
        EXPECT_TRUE(w.read(1, 300).empty());
        // The test lets go: the held answer comes without another host packet.
        state.write("# let go\n");
        EXPECT_EQ(w.read_link_packet(), (Bytes{0x01, 0x10, 0x00, 0x06, 0x01, 0x00}));
        EXPECT_TRUE(w.engine.refusals().empty());
    }
}

// A relay request as a relaying host writes it: little-endian words, the magic first.
Bytes relay_request(uint32_t type, uint32_t handle, uint32_t a, uint32_t b, const Bytes &text,
                    const Bytes &data, uint32_t extra) {
    Bytes r = {'d', 'B', 'M', 'p', 'M', '`', 'o', 'b', 'E', 'D', '|', '~', '|', '#', '#', '#'};
    auto word = [&](uint32_t v) {
        // Low byte first, the opposite of the link's big-endian lengths. Both orders occur in one
        // message when a relay request carries link packets.
        for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The total covers the 16 bytes of magic, nine words of 4 bytes and what follows them, hence
    // 52. A three-letter text gives 55, and a read with room for 100 bytes gives 152.
    word(static_cast<uint32_t>(52 + text.size() + data.size() + extra));
    word(type);
    word(0);
    word(handle);
    word(a);
    word(b);
    word(static_cast<uint32_t>(text.size()));
    word(static_cast<uint32_t>(data.size()));
    word(extra);
    // The room asked for is sent as well, as zeros, because the total counts it.
    return r + text + data + Bytes(extra, 0);
}

// A reply too short to hold the word gives 0xFFFFFFFF, which matches no value the tests expect, so
// the check fails without reading past the end. The top byte is cast before its shift so that it
// cannot reach the sign bit of an int.
uint32_t le(const Bytes &p, std::size_t at) {
    return p.size() < at + 4 ? 0xFFFFFFFF
                             : static_cast<uint32_t>(p[at]) | p[at + 1] << 8 | p[at + 2] << 16 |
                                   static_cast<uint32_t>(p[at + 3]) << 24;
}

// One relay reply: the 48-byte header and what its lengths announce.
Bytes read_relay_reply(Wire &w) {
    Bytes header = w.read(48);
    // Without a whole header the lengths below would come out as 0xFFFFFFFF. The short header is
    // returned instead, for the caller's checks to fail on.
    if (header.size() < 48) return header;
    // The words at 32 and 40 say how much follows; the one at 40 is the data of a read.
    return header + w.read(le(header, 32) + le(header, 40));
}

// A host whose job is cancelled goes away with the printer's answers unread: the printer's next
// write to it fails, and that must cost it the connection only. Each of four hosts sends
// header-only packets on link channel 1 without reading, until the printer, whose answers fill
// the connection, stops taking them; then it closes.
TEST(LinkWire, FourCancelsMidJobLeaveTheProgramServingTheNextJob) {
    zv::test::TempDir temp("zvsim-cancel");
    zv::test::writeFile(temp.file("state"), "");
    const std::string program = std::string(ZV_BINARY_DIR) + "/bin/zvsimprinter";
    const std::string state = temp.file("state"), record = temp.file("record");
    const std::string socket_path = temp.file("sim.sock"), wire = "usblink:" + socket_path;
    UniqueFd out_read, out_write;
    ASSERT_TRUE(zv::base::MakePipe(out_read, out_write));
    const char *argv[] = {program.c_str(), "--state", state.c_str(), "--record",
                          record.c_str(),  "--wire",  wire.c_str()};
    auto child = zv::base::ChildProcess::Spawn(program.c_str(), argv, {{{out_write.get(), 1}}});
    ASSERT_TRUE(child.running());
    // The child must hold the last write end. If this one stayed open, a program that died before
    // printing its line would leave the loop below waiting forever.
    out_write.reset();
    std::string line;
    char ch = 0;
    while (::read(out_read.get(), &ch, 1) == 1 && ch != '\n') line += ch;
    // The line also serves as the signal that the socket exists; a host connecting earlier could
    // find nothing there.
    ASSERT_EQ(line, "listening " + socket_path);

    auto connect_host = [&] {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and one byte is left out of the copy, so the path stays
        // terminated.
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
            fd.reset();
        return fd;
    };
    auto read_link = [](int fd) {
        Bytes header(6);
        if (!zv::base::ReadExactly(fd, header.data(), 6).ok()) return Bytes{};
        const std::size_t length = static_cast<std::size_t>(header[2]) << 8 | header[3];
        // A length of 6 or less means no data follows, which also keeps the subtraction from
        // wrapping.
        Bytes data(length > 6 ? length - 6 : 0);
        if (!data.empty() && !zv::base::ReadExactly(fd, data.data(), data.size()).ok())
            return Bytes{};
        return header + data;
    };
    for (int host = 0; host < 4; ++host) {
        SCOPED_TRACE("cancelled host " + std::to_string(host));
        // Lives for one round of the loop, so its destructor is the cancel: it closes the socket
        // with the printer's answers still unread.
        UniqueFd fd = connect_host();
        ASSERT_TRUE(fd) << "the printer stopped serving";
        ASSERT_TRUE(zv::base::WriteAll(fd.get(), kInit.data(), kInit.size()));
        ASSERT_EQ(read_link(fd.get()).size(), 9u);
        const Bytes open = open_request(1);
        ASSERT_TRUE(zv::base::WriteAll(fd.get(), open.data(), open.size()));
        ASSERT_EQ(read_link(fd.get()).size(), 18u);
        ::fcntl(fd.get(), F_SETFL, O_NONBLOCK);
        Bytes many;
        // 4096 bare headers of 6 bytes make 24576 bytes for one send. Being header-only, they cost
        // the printer an answer of the same size without adding any print data.
        for (int i = 0; i < 4096; ++i) {
            const Bytes one = link_packet(1, {});
            many.insert(many.end(), one.begin(), one.end());
        }
        for (int round = 0; round < 1000; ++round) {
            // With MSG_NOSIGNAL, a connection the printer has dropped shows up as an error to
            // assert on; the default signal would kill the test itself.
            const ssize_t n = ::send(fd.get(), many.data(), many.size(), MSG_NOSIGNAL);
            // Full means the printer no longer reads, which is the state wanted before the close.
            // Any other error fails the test.
            if (n < 0 && errno == EAGAIN) break;
            ASSERT_GT(n, 0);
        }
    }
    // The fifth host opens the link again and prints a job.
    UniqueFd fd = connect_host();
    ASSERT_TRUE(fd) << "the printer stopped serving";
    const Bytes job = zvsimtest::framed_job(zvsimtest::raw_page_data());
    // Waits for each answer before sending the next packet. The job travels in one link packet,
    // whose 16-bit length leaves room for 65529 bytes of data, so a larger job would have to be
    // split.
    for (const Bytes &b : {kInit, open_request(1), link_packet(1, job)}) {
        ASSERT_TRUE(zv::base::WriteAll(fd.get(), b.data(), b.size()));
        ASSERT_FALSE(read_link(fd.get()).empty());
    }
    fd.reset();
    const std::string log = record + "/packets.log";
    // The record is written by another process, so it is polled: 250 rounds of 20 ms, about five
    // seconds at most.
    for (int i = 0; i < 250 && zv::test::readFile(log).find("job 0 recorded") == std::string::npos;
         ++i)
        ::usleep(20000);
    EXPECT_NE(zv::test::readFile(log).find("job 0 recorded"), std::string::npos)
        << zv::test::readFile(log);
    // A wait of zero only asks whether the child has ended. False means it still runs, after four
    // broken connections and one job.
    EXPECT_FALSE(child.Wait(std::chrono::milliseconds(0))) << "the printer ended";
    child.Kill(SIGTERM);
    child.Wait();
}

TEST(RelayWire, CreateOpenWriteAndReadAnEcho) {
    Wire w("", zvsim::serve_relay);
    const Bytes create = relay_request(0x10001, 0, 0, 0, {'a', 'b', 'c'}, {}, 0);
    ASSERT_EQ(create.size(), 55u);
    w.send(create);
    Bytes r = read_relay_reply(w);
    ASSERT_EQ(r.size(), 48u);
    // Replies to these kinds keep the low digits of the request and carry 0x1000000 in place of
    // 0x10000, so 0x10001 is answered by 0x1000001.
    EXPECT_EQ(le(r, 20), 0x1000001u);
    EXPECT_EQ(le(r, 44), 0u);
    // The printer hands out the handle in the word at 28, and the later requests have to repeat
    // it; one that was not created is refused.
    const uint32_t handle = le(r, 28);
    EXPECT_NE(handle, 0u);

    w.send(relay_request(0x10002, handle, 1, 100, {}, {}, 0));
    EXPECT_EQ(le(read_relay_reply(w), 20), 0x1000002u);
    const Bytes echo = packet(1, {});
    w.send(relay_request(0x10003, handle, 1, 100, {}, echo, 0));
    r = read_relay_reply(w);
    EXPECT_EQ(le(r, 20), 0x1000003u);
    // The word at 36 tells how many bytes a write took, here the whole 20-byte Echo.
    EXPECT_EQ(le(r, 36), 20u);
    const Bytes read100 = relay_request(0x10004, handle, 1, 100, {}, {}, 100);
    ASSERT_EQ(read100.size(), 152u);
    w.send(read100);
    r = read_relay_reply(w);
    EXPECT_EQ(le(r, 20), 0x1000004u);
    // 21 of the 100 bytes asked for: the reply's 20-byte header and one byte of answer. They start
    // at 48, right after the relay header.
    ASSERT_EQ(le(r, 40), 21u);
    EXPECT_EQ(echo_answer(std::span(r).subspan(48)), "1 bytes");
    w.send(relay_request(0x10005, handle, 1, 0, {}, {}, 0));
    EXPECT_EQ(le(read_relay_reply(w), 20), 0x1000005u);
    w.send(relay_request(0x10006, handle, 0, 0, {}, {}, 0));
    EXPECT_EQ(le(read_relay_reply(w), 20), 0x1000006u);
    EXPECT_TRUE(w.engine.refusals().empty());
}

TEST(RelayWire, ThePortsRawKindsCarryTheLink) {
    Wire w("", zvsim::serve_relay);
    // The raw kinds work without a Create, with handle 0, and their replies repeat the type
    // unchanged. The data is link bytes, so the 8 reported below are the whole Init.
    w.send(relay_request(3, 0, 1, 100, {}, kInit, 0));
    Bytes r = read_relay_reply(w);
    EXPECT_EQ(le(r, 20), 3u);
    EXPECT_EQ(le(r, 36), 8u);
    w.send(relay_request(4, 0, 1, 100, {}, {}, 64));
    r = read_relay_reply(w);
    EXPECT_EQ(le(r, 20), 4u);
    ASSERT_EQ(le(r, 40), 9u);
    // Skips two headers, the relay's 48 bytes and the link's 6, to reach the Init answer itself.
    EXPECT_EQ(Bytes(r.begin() + 48 + 6, r.end()), (Bytes{0x80, 0x00, 0x08}));
    w.send(relay_request(10, 0, 0, 0, {}, {}, 0));
    EXPECT_EQ(le(read_relay_reply(w), 44), 0u);
}

TEST(RelayWire, HeldPrintChannelAnswersJoinTheReadsOnceTheStateLetsGo) {
    const HeldStateFile state;
    {
        Wire w(HeldStateFile::kHold, zvsim::serve_relay, state.path);
        // Three link packets in a single write, 8, 15 and 9 bytes, so the relay has to split them
        // itself and queue the answers for later reads.
        w.send(relay_request(3, 0, 1, 100, {}, kInit + open_request(1) + link_packet(1, {1, 2, 3}),
                             0));
        EXPECT_EQ(le(read_relay_reply(w), 20), 3u);
        // The Init and Open answers, not the print channel's.
        w.send(relay_request(4, 0, 1, 100, {}, {}, 64));
        // One read returns both waiting answers joined, 9 and 18 bytes. A third would have made it
        // 33.
        EXPECT_EQ(le(read_relay_reply(w), 40), 9u + 18u);
        state.write("# let go\n");
        // Sent right after the file changed: this very read has to bring the released answer, with
        // no earlier empty one.
        w.send(relay_request(4, 0, 1, 100, {}, {}, 64));
        const Bytes r = read_relay_reply(w);
        ASSERT_EQ(le(r, 40), 6u);
        EXPECT_EQ(Bytes(r.begin() + 48, r.end()), (Bytes{0x01, 0x10, 0x00, 0x06, 0x01, 0x00}));
    }
}

TEST(RelayWire, BusyBadMagicAndMalformedRequests) {
    {
        // These rules count requests, so the same Create meets the busy result first and the
        // spoiled magic second.
        Wire w("fault relay-busy 1\nfault relay-bad-magic 2\n", zvsim::serve_relay);
        const Bytes create = relay_request(0x10001, 0, 0, 0, {'a'}, {}, 0);
        w.send(create);
        Bytes r = read_relay_reply(w);
        EXPECT_EQ(le(r, 44), 0x1010u) << "busy";
        w.send(create);
        r = read_relay_reply(w);
        ASSERT_EQ(r.size(), 48u);
        EXPECT_EQ(r[0], 0) << "no magic";
        // The rest of the header is intact, so a host that skipped the magic check would take this
        // for a good reply.
        EXPECT_EQ(le(r, 20), 0x1000001u);
    }
    const struct {
        const char *what;
        Bytes request;
        const char *reason;
    } cases[] = {
        {"wrong magic", Bytes(52, 'x'), "relay: no magic"},
        {"total length off by one",
         [] {
             Bytes b = relay_request(0x10001, 0, 0, 0, {'a'}, {}, 0);
             // Byte 16 is the low byte of the total, which turns 53 into 54 while the lengths
             // still add up to 53.
             b[16]++;
             return b;
         }(),
         "relay: total length 54 is not 52 + 1 + 0 + 0"},
        {"a handle never created", relay_request(0x10002, 7, 1, 0, {}, {}, 0),
         "relay: handle 7 is not the created one"},
        {"unknown type", relay_request(0x77, 0, 0, 0, {}, {}, 0),
         "relay: unknown request type 119"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new printer for each case, so the one refusal counted below belongs to this request.
        Wire w("", zvsim::serve_relay);
        w.send(c.request);
        EXPECT_TRUE(w.read(1, 300).empty());
        w.to_printer.reset();
        w.thread.join();
        w.thread = std::thread([] {});
        ASSERT_EQ(w.engine.refusals().size(), 1u);
        EXPECT_EQ(w.engine.refusals()[0].reason, c.reason);
    }
}

}  // namespace
