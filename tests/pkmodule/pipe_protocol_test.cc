/*
 * Runs the command protocol between a client and the program over real pipes. A command frame is a
 * 16-bit code, a 16-bit payload length and the payload; a reply has a 16-bit result between code
 * and length. Page data travels through a pipe of its own, with its byte count as text in the
 * command. Server runs serve_command on a thread against a RecordingHandler. No lock guards the
 * handler, so tests set its results before Start and read its records after Join.
 */
#include "pkmodule/pipe_protocol.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace zvpipe;

// Counts the terminating zero by default, as the text payloads carry it. The span borrows the
// string, so a temporary argument is good only until the end of the calling expression.
std::span<const uint8_t> AsBytes(const std::string &s, bool with_zero = true) {
    return std::span(reinterpret_cast<const uint8_t *>(s.c_str()), s.size() + (with_zero ? 1 : 0));
}

// One pipe whose ends close with the test.
struct Pipe {
    // -1 marks an end that is closed or was never opened. If pipe fails, both stay -1 and later
    // calls on them fail.
    int r = -1;
    int w = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (r >= 0) close(r);
        // Resetting the number makes a second close harmless. Tests close ends early and the
        // destructor closes again, when the number might already belong to another pipe.
        r = -1;
    }
    void CloseWrite() {
        if (w >= 0) close(w);
        w = -1;
    }
};

// Writes bytes in pieces of 1, 2 and 3 bytes with short pauses, so that every frame arrives cut
// in odd places.
void WriteAwkwardly(int fd, const std::vector<uint8_t> &bytes) {
    std::size_t at = 0;
    std::size_t step = 1;
    while (at < bytes.size()) {
        // The last piece is cut to what is left.
        const std::size_t n = std::min(step, bytes.size() - at);
        ASSERT_EQ(write_pipe(fd, bytes.data() + at, n), 0);
        at += n;
        // Cycles through 1, 2, 3 and back to 1, so a four-byte header arrives as 1, 2 and 1 bytes,
        // the last one joined by the start of the payload.
        step = step % 3 + 1;
        std::this_thread::yield();
    }
}

// Records what the program side was asked to do and answers with set results.
struct RecordingHandler : CommandHandler {
    // One entry per recorded call, with its argument in the text, so a single comparison checks
    // order and content.
    std::vector<std::string> calls;
    // Collects bytes from both delivery paths, so the page stream can be compared as a whole.
    std::vector<uint8_t> data;
    std::vector<CalibPair> calib;
    int data_result = 0;
    int start_result = 0;
    int page_info_result = 0;
    int digreg_result = 0;

    int start_output() override {
        calls.push_back("start");
        return start_result;
    }
    int end_output() override {
        calls.push_back("end");
        return 0;
    }
    int set_attributes(uint16_t code, const char *text) override {
        calls.push_back("attr" + std::to_string(code) + ":" + text);
        return 0;
    }
    int send_data(std::span<const uint8_t> bytes) override {
        calls.push_back("data" + std::to_string(bytes.size()));
        data.insert(data.end(), bytes.begin(), bytes.end());
        return data_result;
    }
    // With room set, command 7 reads straight into `room` bytes at a time, until the room
    // closes after `room_pieces` pieces (as the module's does after a failed packet).
    std::size_t room = 0;
    // -1 keeps the room open for good, as only positive counts are reduced.
    int room_pieces = -1;
    std::vector<uint8_t> room_bytes;
    std::span<uint8_t> data_space() override {
        // An empty span tells the server to deliver through send_data instead.
        if (room == 0 || room_pieces == 0) return {};
        // The filler makes bytes that are reported as received but were never written show up as
        // wrong data.
        room_bytes.assign(room, 0xEE);
        return room_bytes;
    }
    int data_received(std::size_t count) override {
        calls.push_back("direct" + std::to_string(count));
        // The count must not exceed the room handed out before, as the copy does not check it.
        data.insert(data.end(), room_bytes.begin(), room_bytes.begin() + count);
        if (room_pieces > 0) --room_pieces;
        return data_result;
    }
    int flush_send_data() override {
        calls.push_back("flush");
        return 0;
    }
    int next_page() override {
        calls.push_back("next");
        return 0;
    }
    int get_page_info(PageInfo *info) override {
        calls.push_back("pageinfo");
        // The other fields are not touched, so the reply shows them as they were passed in.
        std::strcpy(info->page_name, "A4");
        std::strcpy(info->duplex, "False");
        return page_info_result;
    }
    int get_calib_data(const std::vector<CalibPair> &pairs) override {
        calls.push_back("calib");
        calib = pairs;
        return 0;
    }
    int get_digreg_data(RegistrationGaps *gaps) override {
        calls.push_back("digreg");
        (*gaps)[0] = 5;
        (*gaps)[11] = -3;
        return digreg_result;
    }
    int set_time() override {
        calls.push_back("time");
        // An unusual result that shows the handler's value reaching the reply unchanged.
        return -7;
    }
};

// The program side of three pipes, served on a thread until it ends.
struct Server {
    Pipe cmd, reply, data;
    RecordingHandler handler;
    std::thread thread;
    ServeResult last = ServeResult::kServed;

    void Start() {
        thread = std::thread([this] {
            // The server reads commands and page data and writes replies; the test holds the
            // opposite ends. The object lives outside the loop, so one set of pipes serves every
            // command.
            ServerPipes pipes{cmd.r, reply.w, data.r, 0};
            do {
                last = serve_command(pipes, handler);
            } while (last == ServeResult::kServed);
        });
    }
    void Join() {
        if (thread.joinable()) thread.join();
    }
    // Joins before the members are destroyed, so the thread never uses closed pipes or a dead
    // handler.
    ~Server() { Join(); }
};

TEST(PipeFrames, CommandAndReplyBytesAreLittleEndian) {
    // Code 7, then length 5 for the four digits of "4096" and the terminating zero.
    EXPECT_EQ(encode_command(kPageData, data_count_payload(4096)),
              (std::vector<uint8_t>{0x07, 0x00, 0x05, 0x00, 0x34, 0x30, 0x39, 0x36, 0x00}));
    EXPECT_EQ(encode_command(kEnd, {}), (std::vector<uint8_t>{0xF0, 0x00, 0x00, 0x00}));
    // A payload one byte over the limit gives no frame at all instead of one with a wrong length.
    EXPECT_TRUE(encode_command(kJobAttributes, std::vector<uint8_t>(kMaxPayload + 1)).empty());

    Pipe p;
    ASSERT_EQ(send_response(p.w, kPageData, 0, 0, nullptr), 0);
    ASSERT_EQ(send_response(p.w, 0xFFFF, -1, 2, "ab"), 0);
    // With the write end closed, a read past the last byte meets the end of the pipe and fails
    // instead of waiting.
    p.CloseWrite();
    uint8_t got[16] = {};
    // Two six-byte reply headers and the two bytes "ab" make 14.
    ASSERT_EQ(read_pipe(p.r, got, 14), 0);
    const uint8_t expected[14] = {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0x02, 0x00, 'a',  'b'};
    EXPECT_EQ(std::memcmp(got, expected, sizeof(expected)), 0);
    EXPECT_EQ(read_pipe(p.r, got, 1), -1);
    // Asking for nothing succeeds even at the end of the pipe.
    EXPECT_EQ(read_pipe(p.r, got, 0), 0);
}

TEST(PipeFrames, EveryCommandRoundTripsThroughRealPipesWithFramesCutAnywhere) {
    Server server;
    // Both results are set to fail, so an answer of 0 below cannot come from these calls.
    server.handler.start_result = -1;
    server.handler.data_result = -1;
    server.Start();
    const int cmd = server.cmd.w;
    const int rep = server.reply.r;

    const auto request = [&](uint16_t code, std::span<const uint8_t> payload) {
        WriteAwkwardly(cmd, encode_command(code, payload));
    };
    std::vector<uint8_t> reply;
    int16_t length = 0;

    request(kJobAttributes, AsBytes("ps:A=1;B=2"));
    EXPECT_EQ(read_reply(rep, kJobAttributes, &length, &reply), 0);
    request(kDocumentAttributes, AsBytes("D=1"));
    EXPECT_EQ(read_reply(rep, kDocumentAttributes, &length, &reply), 0);
    request(kPageAttributes, AsBytes("P=1"));
    EXPECT_EQ(read_reply(rep, kPageAttributes, &length, &reply), 0);

    request(kStartOutput, AsBytes("ignored"));
    EXPECT_EQ(read_reply(rep, kStartOutput, &length, &reply), -1);

    // Page data: the first piece is answered 0 whatever happens; its failure shows on the next.
    std::vector<uint8_t> piece(4096);
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<uint8_t>(i * 7);
    request(kPageData, data_count_payload(piece.size()));
    WriteAwkwardly(server.data.w, piece);
    EXPECT_EQ(read_reply(rep, kPageData, &length, &reply), 0);
    request(kPageData, data_count_payload(3));
    WriteAwkwardly(server.data.w, {1, 2, 3});
    EXPECT_EQ(read_reply(rep, kPageData, &length, &reply), -1);
    // A count of 0 and an empty payload both reach send_data with no bytes. Each is answered with
    // the failure of the data command before it.
    request(kPageData, AsBytes("0"));
    EXPECT_EQ(read_reply(rep, kPageData, &length, &reply), -1);
    request(kPageData, {});
    EXPECT_EQ(read_reply(rep, kPageData, &length, &reply), -1);

    request(kFlushData, {});
    EXPECT_EQ(read_reply(rep, kFlushData, &length, &reply), 0);
    request(kNextPage, {});
    EXPECT_EQ(read_reply(rep, kNextPage, &length, &reply), 0);

    request(kPageInformation, {});
    EXPECT_EQ(read_reply(rep, kPageInformation, &length, &reply), 0);
    const std::string info_text =
        "page_name=A4;page_orient=;resolution=;color_mode=;media_type=;toner_save=;"
        "bind_edge=;bind_edge_shift=;duplex=False;";
    // The announced length includes the terminating zero.
    EXPECT_EQ(length, static_cast<int16_t>(info_text.size() + 1));
    EXPECT_EQ(std::string(reply.begin(), reply.end()), info_text + '\0');

    // Names and values alternate. ZVB has an empty value and is kept, while ZVC has no value field
    // and is dropped.
    request(kCalibrationData, AsBytes("ZVA;1;ZVB;;ZVC"));
    EXPECT_EQ(read_reply(rep, kCalibrationData, &length, &reply), 0);
    // An empty payload is refused before the handler is asked, so "calib" appears once in the
    // calls.
    request(kCalibrationData, {});
    EXPECT_EQ(read_reply(rep, kCalibrationData, &length, &reply), -1);

    request(kRegistrationGaps, {});
    EXPECT_EQ(read_reply(rep, kRegistrationGaps, &length, &reply), 0);
    ASSERT_EQ(reply.size(), kRegistrationGapsSize);
    RegistrationGaps gaps{};
    // The gaps come back as raw bytes, so they are copied into the array rather than read in
    // place.
    std::memcpy(gaps.data(), reply.data(), reply.size());
    EXPECT_EQ(gaps, (RegistrationGaps{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -3}));

    request(kSetDeviceClock, {});
    EXPECT_EQ(read_reply(rep, kSetDeviceClock, &length, &reply), -7);

    request(kEndOutput, {});
    EXPECT_EQ(read_reply(rep, kEndOutput, &length, &reply), 0);

    // An unknown code gets no reply; its payload is skipped, so the next command still works.
    request(99, AsBytes("junk"));
    request(kEnd, {});
    server.Join();
    EXPECT_EQ(server.last, ServeResult::kEnd);
    // The test holds both ends of the reply pipe, so the read below would block if this one stayed
    // open.
    server.reply.CloseWrite();
    EXPECT_EQ(read_reply(rep, kEnd, &length, &reply), -1);  // nothing was sent for 99 or 240

    EXPECT_EQ(server.handler.calls,
              (std::vector<std::string>{"attr3:ps:A=1;B=2", "attr4:D=1", "attr6:P=1", "start",
                                        "data4096", "data3", "data0", "data0", "flush", "next",
                                        "pageinfo", "calib", "digreg", "time", "end"}));
    std::vector<uint8_t> all = piece;
    all.insert(all.end(), {1, 2, 3});
    EXPECT_EQ(server.handler.data, all);
    EXPECT_EQ(server.handler.calib, (std::vector<CalibPair>{{"ZVA", "1"}, {"ZVB", ""}}));
}

TEST(PipeFrames, PageDataReadStraightIntoTheHandlersRoomArrivesWholeAndInStep) {
    Server server;
    server.handler.room = 1000;
    server.handler.room_pieces = 4;  // closes in the middle of the second piece
    server.Start();
    std::vector<uint8_t> piece(70000);
    // The second term shifts the pattern every 251 bytes, so blocks that are lost or swapped do
    // not match by chance.
    for (std::size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<uint8_t>(i * 13 + i / 251);
    std::vector<uint8_t> reply;
    int16_t length = 0;
    const auto sendPiece = [&](std::span<const uint8_t> bytes) {
        ASSERT_EQ(write_command(server.cmd.w, kPageData, data_count_payload(bytes.size())), 0);
        // Written on its own thread so that this one can already wait for the reply, even while a
        // large piece fills the pipe.
        std::thread writer(
            [&] { ASSERT_EQ(write_pipe(server.data.w, bytes.data(), bytes.size()), 0); });
        EXPECT_EQ(read_reply(server.reply.r, kPageData, &length, &reply), 0);
        // Joined before returning, as the writer uses this call's arguments by reference.
        writer.join();
    };
    sendPiece(std::span(piece).first(2500));
    // Once the room has closed, the rest of the command goes through send_data.
    sendPiece(std::span(piece).subspan(2500));
    ASSERT_EQ(write_command(server.cmd.w, kFlushData, {}), 0);
    EXPECT_EQ(read_reply(server.reply.r, kFlushData, &length, &reply), 0);
    ASSERT_EQ(write_command(server.cmd.w, kEnd, {}), 0);
    server.Join();
    EXPECT_EQ(server.handler.data, piece);
    // The first 2500 bytes take three rooms: 1000, 1000 and 500. The fourth room takes 1000 of the
    // remaining 67500 and then closes. The 66500 left go through send_data as 65534 and 966.
    std::vector<std::string> expected = {"direct1000", "direct1000", "direct500", "direct1000",
                                         "data65534",  "data966",    "flush"};
    EXPECT_EQ(server.handler.calls, expected);
}

TEST(PipeFrames, FailedOperationsAnswerWithoutPayloadExceptRegistrationGaps) {
    Server server;
    server.handler.page_info_result = -1;
    server.handler.digreg_result = -1;
    server.Start();
    // Both are preset to show that a failed reply clears them rather than leaving old content.
    std::vector<uint8_t> reply{9};
    int16_t length = 99;
    ASSERT_EQ(write_command(server.cmd.w, kPageInformation, {}), 0);
    EXPECT_EQ(read_reply(server.reply.r, kPageInformation, &length, &reply), -1);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(write_command(server.cmd.w, kRegistrationGaps, {}), 0);
    EXPECT_EQ(read_reply(server.reply.r, kRegistrationGaps, &length, &reply), -1);
    // Twelve 16-bit gaps make 24 bytes, which are sent even though the result is -1.
    EXPECT_EQ(length, 24);
    // Ends the loop, so the destructor of Server can join the thread.
    ASSERT_EQ(write_command(server.cmd.w, kEnd, {}), 0);
}

TEST(PipeFrames, TruncatedAndOutOfRangeFramesGiveErrorsNotOverruns) {
    {
        // A header cut short by the client's end ends the service.
        Server server;
        server.Start();
        // Three of the four header bytes arrive before the pipe closes.
        WriteAwkwardly(server.cmd.w, {0x03, 0x00, 0x0A});
        server.cmd.CloseWrite();
        server.Join();
        EXPECT_EQ(server.last, ServeResult::kHeaderError);
    }
    {
        // An attribute payload cut short is answered -1; a length field above 32767 is
        // answered -1 without reading; a negative data count reads no data and is reported on
        // the next data command.
        Server server;
        server.Start();
        int16_t length = 0;
        // The length bytes 00 80 read as 32768, one above the limit.
        WriteAwkwardly(server.cmd.w, {0x03, 0x00, 0x00, 0x80});
        EXPECT_EQ(read_reply(server.reply.r, kJobAttributes, &length, nullptr), -1);
        // Each answer tells about the command before it. "-5" is answered 0 because nothing failed
        // earlier; its own failure shows on the huge number, that one's on "12x", and that of
        // "12x" on "1".
        WriteAwkwardly(server.cmd.w, encode_command(kPageData, AsBytes("-5")));
        EXPECT_EQ(read_reply(server.reply.r, kPageData, &length, nullptr), 0);
        WriteAwkwardly(server.cmd.w, encode_command(kPageData, AsBytes("99999999999999999999999")));
        EXPECT_EQ(read_reply(server.reply.r, kPageData, &length, nullptr), -1);
        WriteAwkwardly(server.cmd.w, encode_command(kPageData, AsBytes("12x")));
        EXPECT_EQ(read_reply(server.reply.r, kPageData, &length, nullptr), -1);
        WriteAwkwardly(server.cmd.w, encode_command(kPageData, AsBytes("1")));
        EXPECT_EQ(read_reply(server.reply.r, kPageData, &length, nullptr), -1);
        // Sent after the reply was read, which works because the answer to a data command does not
        // wait for its bytes.
        WriteAwkwardly(server.data.w, {0x42});
        // Ten bytes are announced and two arrive. The command is answered -1, and the next header
        // read then meets the closed pipe.
        WriteAwkwardly(server.cmd.w, {0x03, 0x00, 0x0A, 0x00, 'a', 'b'});
        server.cmd.CloseWrite();
        EXPECT_EQ(read_reply(server.reply.r, kJobAttributes, &length, nullptr), -1);
        server.Join();
        EXPECT_EQ(server.last, ServeResult::kHeaderError);
        // Of the four data commands, just the one with a valid count reached the handler.
        EXPECT_EQ(server.handler.calls, (std::vector<std::string>{"data1"}));
    }
    {
        // Data that ends before its announced count is an error, not a read past the buffer.
        Server server;
        server.Start();
        WriteAwkwardly(server.cmd.w, encode_command(kPageData, data_count_payload(100)));
        WriteAwkwardly(server.data.w, {1, 2, 3});
        server.data.CloseWrite();
        int16_t length = 0;
        // Still 0, since the reply goes out before the shortage is known; the next data command
        // carries the -1.
        EXPECT_EQ(read_reply(server.reply.r, kPageData, &length, nullptr), 0);
        WriteAwkwardly(server.cmd.w, encode_command(kPageData, AsBytes("0")));
        EXPECT_EQ(read_reply(server.reply.r, kPageData, &length, nullptr), -1);
        ASSERT_EQ(write_command(server.cmd.w, kEnd, {}), 0);
    }
    {
        // A reply announcing more payload than arrives, or answering another command, fails.
        Pipe p;
        // Announces 16 payload bytes and delivers one.
        WriteAwkwardly(p.w, {0x11, 0x00, 0x00, 0x00, 0x10, 0x00, 'x'});
        p.CloseWrite();
        std::vector<uint8_t> payload;
        EXPECT_EQ(read_reply(p.r, kPageInformation, nullptr, &payload), -1);
        Pipe q;
        // A complete frame with result 0, so the mismatched code alone makes it fail.
        WriteAwkwardly(q.w, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00});
        EXPECT_EQ(read_reply(q.r, kStartOutput, nullptr, nullptr), -1);
    }
}

TEST(PageInformationText, ParsingSkipsBlanksAndUnknownNamesAndCutsLongValues) {
    PageInfo info{};
    const std::string long_value(80, 'x');
    parse_page_info("  page_name= A3;page_orient =landscape;duplex=True;resolution=" + long_value +
                        ";bogus=1;color_mode",
                    &info);
    EXPECT_STREQ(info.page_name, "A3");
    // The blank before the equals sign makes "page_orient " an unknown name, so the field stays
    // empty.
    EXPECT_STREQ(info.page_orient, "");
    EXPECT_STREQ(info.duplex, "True");
    // 80 characters are cut to 63, which leaves a place for the terminator.
    EXPECT_EQ(std::string(info.resolution), long_value.substr(0, 63));
    EXPECT_STREQ(info.color_mode, "");

    // Zeroed first because memcmp also compares the bytes behind each text.
    PageInfo round{};
    parse_page_info(format_page_info(info), &round);
    EXPECT_EQ(std::memcmp(&round, &info, sizeof(info)), 0);
}

}  // namespace
