// The installed packet module program over its pipes, inside zv-sandbox: start-up through a
// private cupsd (the driver root folder read from the queue's PPD), the information-service
// session of the recording stand-in, the command exchange, a failed packet write, and the
// calibration XML file in the printer-information cache.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pkmodule/pipe_protocol.h"
#include "tests/pkmodule/program_support.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

using namespace zvpipe;
using Bytes = std::vector<uint8_t>;

// The copy runs one byte past size(), so the terminating NUL travels in the payload: "mode;1"
// becomes 7 bytes. Replies are compared with the same form, so a text reply that lacked its NUL
// would fail the comparison.
Bytes Text(const std::string &text) {
    return Bytes(text.c_str(), text.c_str() + text.size() + 1);
}

// The cupsd and its queues are shared by the whole suite, while each test has its own folders,
// logs and environment. The program sees the environment because fork and execv pass it on, so a
// variable has to be set before Program::Start.
class ProgramTest : public zvprog::SandboxSuite {
protected:
    // This hides the base's static function of the same name, so the base has to be called by
    // hand, and first, because it creates cups_. Outside the sandbox cups_ stays null and no queue
    // is added.
    static void SetUpTestSuite() {
        SandboxSuite::SetUpTestSuite();
        if (cups_ == nullptr) return;
        // The five root lines differ in form: a quoted value, a bare value after blanks with a
        // space inside it, a key without a value, an empty quoted value and a quote that is never
        // closed. The first two must give a folder, the other three must make start-up fail.
        cups_->AddQueue("zvq", zvprog::TestPpd("*ZVDriverRootPath: \"/usr/lib/Zorvan/CUPS_QLMR\""));
        cups_->AddQueue("zvbare", zvprog::TestPpd("*ZVDriverRootPath:  \t/opt/zv root"));
        cups_->AddQueue("zvnone", zvprog::TestPpd("*ZVDriverRootPath"));
        cups_->AddQueue("zvempty", zvprog::TestPpd("*ZVDriverRootPath: \"\""));
        cups_->AddQueue("zvbroken", zvprog::TestPpd("*ZVDriverRootPath: \"/usr/lib/Zorvan"));
    }
    void SetUp() override {
        SandboxSuite::SetUp();
        // A skip or a fatal failure in the base returns from the base's function alone, so without
        // this check the set-up would carry on here.
        if (Stopped()) return;
        calls_ = dir_.file("calls");
        packets_ = dir_.file("packets");
        setenv("ZVDOUBLE_CALL_LOG", calls_.c_str(), 1);
        setenv("ZVDOUBLE_PACKET_LOG", packets_.c_str(), 1);
        setenv("PRINTER", "zvq", 1);
        // CUPS gets a temporary folder of its own, apart from dir_ where the logs lie. With the
        // logs in the same folder TempFolderEmpty() could not tell a forgotten PPD copy from them.
        setenv("TMPDIR", tmp_.path().c_str(), 1);
    }
    void TearDown() override {
        // PPD and ZVDOUBLE_FAIL_WRITE_AT are set by single tests. Clearing them here keeps them
        // out of the next test even when an assertion ended this one early, and unsetenv accepts
        // names that were never set.
        for (const char *name : {"ZVDOUBLE_CALL_LOG", "ZVDOUBLE_PACKET_LOG",
                                 "ZVDOUBLE_FAIL_WRITE_AT", "PRINTER", "PPD", "TMPDIR"}) {
            unsetenv(name);
        }
    }

    // A log that was never created also reads as "", so comparing with "" covers a service that
    // was not called at all.
    std::string Calls() { return zvprog::ReadAll(calls_); }
    std::vector<zvjobdump::Packet> Packets() {
        const std::string bytes = zvprog::ReadAll(packets_);
        const auto stream = zvjobdump::read_job_stream(
            std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
        // A log that does not parse fails the test here without stopping it, and the caller still
        // gets the packets read up to that point.
        EXPECT_EQ(stream.error, "");
        return stream.packets;
    }
    // True when the folder that CUPS put the temporary PPD copy in is empty again.
    bool TempFolderEmpty() { return std::filesystem::is_empty(tmp_.path()); }

    zv::test::TempDir dir_{"zvpkprog"};
    zv::test::TempDir tmp_{"zvpktmp"};
    std::string calls_;
    std::string packets_;
};

TEST_F(ProgramTest, WithoutArgumentsItExitsWithStatusOneBeforeAnythingElse) {
    // Status 1 must come from the program itself: RunBare gives 126 when the program cannot be
    // executed and 128 plus the signal number when a signal ended it.
    EXPECT_EQ(zvprog::RunBare({"zvpkmodulelumor"}), 1);
    EXPECT_EQ(Calls(), "");
}

// The information service is loaded when the session is opened, not when the program starts: a
// bare run needs none of it, and a job without it fails as any start-up without a session does.
TEST_F(ProgramTest, WithoutTheServiceLibraryOnlyTheSessionFails) {
    // Moved aside in the sandbox's layer, and back for the other tests however this one ends.
    struct Aside {
        std::string library = std::string(zvprog::kLibsFolder) + "/libdevinfor.so";
        std::string aside = library + ".aside";
        // The rename happens while the object is built, after the two names above it because
        // members are initialised in the order they are declared. The destructor undoes it on
        // every way out of the test, including a failed assertion, but not when the rename itself
        // failed.
        bool moved = std::rename(library.c_str(), aside.c_str()) == 0;
        ~Aside() {
            if (moved) std::rename(aside.c_str(), library.c_str());
        }
    } service;
    ASSERT_TRUE(service.moved);
    EXPECT_EQ(zvprog::RunBare({"zvpkmodulelumor"}), 1);
    zvprog::Program program = zvprog::Program::Start();
    ASSERT_GT(program.pid, 0);
    // The result is not checked because the program may have exited before it read the command.
    // With SIGPIPE ignored by the suite, the write then returns an error and does not kill the
    // test.
    write_command(program.command, kEnd, {});
    EXPECT_EQ(program.Wait(), 1);
    EXPECT_TRUE(TempFolderEmpty()) << "the temporary PPD copy is removed";
    EXPECT_EQ(Calls(), "");
}

TEST_F(ProgramTest, TheDriverRootFolderComesFromTheQueuesPpd) {
    struct Case {
        const char *queue;
        const char *first_call;  // empty when start-up must fail before the session
    };
    // The logged line carries the root folder and then the queue name. For zvbare the space and
    // tab before the value are gone, but the space inside "/opt/zv root" is kept.
    const std::vector<Case> cases{
        {"zvq", "Info_Initialize_FilterCalled /usr/lib/Zorvan/CUPS_QLMR zvq none 1\n"},
        {"zvbare", "Info_Initialize_FilterCalled /opt/zv root zvbare none 1\n"},
        {"zvnone", ""},
        {"zvempty", ""},
        {"zvbroken", ""},
        {"nosuchqueue", ""},
    };
    for (const Case &c : cases) {
        // The log of the case before is dropped, so the exact comparison below sees the calls of
        // this run alone.
        std::remove(calls_.c_str());
        setenv("PRINTER", c.queue, 1);
        zvprog::Program program = zvprog::Program::Start();
        ASSERT_GT(program.pid, 0);
        // A program that failed to start may already be gone.
        write_command(program.command, kEnd, {});
        const bool starts = c.first_call[0] != '\0';
        EXPECT_EQ(program.Wait(), starts ? 0 : 1) << c.queue;
        // The whole log is compared, so a started session must consist of the opening call and
        // Info_Terminate with nothing between them, and a failed start must leave no call behind.
        EXPECT_EQ(Calls(), starts ? std::string(c.first_call) + "Info_Terminate\n" : "") << c.queue;
        EXPECT_TRUE(TempFolderEmpty()) << c.queue << ": the temporary PPD copy is removed";
    }
    unsetenv("PRINTER");
    // With PRINTER unset there is no queue to ask for. RunBare puts /dev/null on descriptor 0, so
    // a program that got through start-up would meet end of file there and leave with 0; status 1
    // shows that it stopped earlier.
    EXPECT_EQ(zvprog::RunBare({"zvpkmodulelumor", "--cmd_fd=0", "--res_fd=1", "--dat_fd=0"}), 1);
}

// Inside a CUPS job the root comes from the PPD cupsd named in "PPD" (for the queue in
// "PRINTER" only), which stays where it is; a name that cannot be read is fetched from cupsd.
TEST_F(ProgramTest, InsideAJobTheDriverRootComesFromThePpdCupsdNamed) {
    // This root differs from the one in zvq's own PPD, so the logged folder tells which of the two
    // PPDs was read. The file lies in dir_, outside the folder that must end up empty.
    const std::string jobPpd = dir_.file("job.ppd");
    zv::test::writeFile(jobPpd, "*PPD-Adobe: \"4.3\"\n*ZVDriverRootPath: \"/opt/job root\"\n");
    struct Case {
        const char *queue;
        std::string ppd;
        const char *first_call;
    };
    // The first two cases must use the job's PPD. The third names a file that does not exist, so
    // the folder has to be the one from the queue's PPD in cupsd.
    const std::vector<Case> cases{
        {"zvq", jobPpd, "Info_Initialize_FilterCalled /opt/job root zvq none 1\n"},
        // A queue cupsd does not know: the job's PPD is all there is.
        {"jobonly", jobPpd, "Info_Initialize_FilterCalled /opt/job root jobonly none 1\n"},
        {"zvq", dir_.file("missing.ppd"),
         "Info_Initialize_FilterCalled /usr/lib/Zorvan/CUPS_QLMR zvq none 1\n"},
    };
    for (const Case &c : cases) {
        std::remove(calls_.c_str());
        setenv("PRINTER", c.queue, 1);
        setenv("PPD", c.ppd.c_str(), 1);
        zvprog::Program program = zvprog::Program::Start();
        ASSERT_GT(program.pid, 0);
        write_command(program.command, kEnd, {});
        EXPECT_EQ(program.Wait(), 0) << c.queue;
        EXPECT_EQ(Calls(), std::string(c.first_call) + "Info_Terminate\n") << c.queue;
        EXPECT_TRUE(std::filesystem::exists(jobPpd)) << "cupsd's PPD was removed";
        EXPECT_TRUE(TempFolderEmpty()) << c.queue << ": a fetched PPD copy was left behind";
    }
    unsetenv("PPD");
}

TEST_F(ProgramTest, TheLoopEndsOnCommand240OrWhenTheCommandPipeCloses) {
    // Command 240: no reply, status 0, the session is closed.
    zvprog::Program program = zvprog::Program::Start();
    ASSERT_EQ(write_command(program.command, kEnd, {}), 0);
    uint8_t byte = 0;
    // A read of 0 is end of file, reached once the program's write end is gone. It can come at all
    // because Program::Start closed the test's own copy of that end; otherwise this read would
    // block.
    EXPECT_EQ(read(program.reply, &byte, 1), 0) << "no reply to command 240";
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(Calls().find("Info_Terminate\n"), std::string::npos);

    // End of file where a header should be.
    std::remove(calls_.c_str());
    program = zvprog::Program::Start();
    close(program.command);
    // Wait() closes every descriptor that is not negative, so the number is cleared here to keep
    // it from being closed a second time.
    program.command = -1;
    EXPECT_EQ(read(program.reply, &byte, 1), 0);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_NE(Calls().find("Info_Terminate\n"), std::string::npos);
}

TEST_F(ProgramTest, AJobOverThePipesReachesTheServiceAsPackets) {
    zvprog::Program program = zvprog::Program::Start();
    ASSERT_GT(program.pid, 0);
    ASSERT_EQ(write_command(program.command, kJobAttributes,
                            Text("ZVCopies=1;ZVColorMode=mono;PageSize=A5")),
              0);
    EXPECT_EQ(read_reply(program.reply, kJobAttributes, nullptr, nullptr), 0);
    ASSERT_EQ(write_command(program.command, kPageInformation, {}), 0);
    Bytes info;
    int16_t length = 0;
    EXPECT_EQ(read_reply(program.reply, kPageInformation, &length, &info), 0);
    // The job's PageSize=A5 and ZVColorMode=mono come back as page_name=A5 and color_mode=gray.
    // The job set none of the other fields, so these are the values the program reports without an
    // option for them.
    const std::string expected_info =
        "page_name=A5;page_orient=portrait;resolution=600;color_mode=gray;media_type=;"
        "toner_save=;bind_edge=Left;bind_edge_shift=0;duplex=False;";
    EXPECT_EQ(info, Text(expected_info));
    ASSERT_EQ(write_command(program.command, kRegistrationGaps, {}), 0);
    Bytes gaps;
    EXPECT_EQ(read_reply(program.reply, kRegistrationGaps, &length, &gaps), 0);
    EXPECT_EQ(gaps.size(), 24u);
    ASSERT_EQ(write_command(program.command, kSetDeviceClock, {}), 0);
    EXPECT_EQ(read_reply(program.reply, kSetDeviceClock, nullptr, nullptr), 0);

    ASSERT_EQ(write_command(program.command, kStartOutput, {}), 0);
    EXPECT_EQ(read_reply(program.reply, kStartOutput, nullptr, nullptr), 0);
    Bytes sent;
    // Twenty pieces of 4096 bytes make 81920. Each piece starts 13 higher than the one before,
    // modulo 256, so no two are alike and a lost, doubled or swapped piece shows up in the final
    // comparison.
    for (int piece = 0; piece < 20; ++piece) {
        Bytes bytes(4096);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i + piece * 13);
        // The command carries just the byte count; the bytes follow on the data pipe. The reply is
        // read after both, because the program may wait for the bytes before it answers, and each
        // side would then wait for the other.
        ASSERT_EQ(write_command(program.command, kPageData, data_count_payload(bytes.size())), 0);
        ASSERT_EQ(write_pipe(program.data, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(read_reply(program.reply, kPageData, nullptr, nullptr), 0);
        sent.insert(sent.end(), bytes.begin(), bytes.end());
        // The page changes after the tenth piece, at 40960 bytes. The Send packets joined below
        // must still equal the bytes sent, so a page change may add nothing to them and drop
        // nothing.
        if (piece == 9) {
            ASSERT_EQ(write_command(program.command, kNextPage, {}), 0);
            EXPECT_EQ(read_reply(program.reply, kNextPage, nullptr, nullptr), 0);
        }
    }
    ASSERT_EQ(write_command(program.command, kEndOutput, {}), 0);
    EXPECT_EQ(read_reply(program.reply, kEndOutput, nullptr, nullptr), 0);
    ASSERT_EQ(write_command(program.command, kEnd, {}), 0);
    EXPECT_EQ(program.Wait(), 0);

    const auto packets = Packets();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(zvjobdump::operation_name(packets.front().operation), "JobStart");
    EXPECT_EQ(zvjobdump::operation_name(packets.back().operation), "JobEnd");
    Bytes joined;
    std::vector<int> flags;
    for (const auto &packet : packets) {
        if (zvjobdump::operation_name(packet.operation) == "Send") {
            joined.insert(joined.end(), packet.data.begin(), packet.data.end());
            flags.push_back(packet.flags);
        }
    }
    EXPECT_EQ(joined, sent);
    // The first packet goes out during the 16th piece, as the next test shows, so it holds at most
    // 65536 of the 81920 bytes. The rest makes the second packet, and the two carry the flags 2
    // and 0 in that order.
    EXPECT_EQ(flags, (std::vector<int>{2, 0}));
    const std::string calls = Calls();
    // Both lines are searched for as one string, so the second call must follow the first
    // directly.
    EXPECT_NE(calls.find("Info_Duplex_GetDigregData\nInfo_SendXmlData 114178\n"), std::string::npos)
        << calls;
}

TEST_F(ProgramTest, AFailedPacketWriteIsReportedByTheNextDataCommandAndTheEnd) {
    // The 1st data packet is refused: it is written during the 16th piece of 4096 bytes.
    zvprog::Program probe = zvprog::Program::Start();
    ASSERT_EQ(write_command(probe.command, kStartOutput, {}), 0);
    EXPECT_EQ(read_reply(probe.reply, kStartOutput, nullptr, nullptr), 0);
    ASSERT_EQ(write_command(probe.command, kEnd, {}), 0);
    ASSERT_EQ(probe.Wait(), 0);
    const std::size_t headers = Packets().size();
    std::remove(packets_.c_str());

    // Set after the probe has finished, so the probe itself runs without a refusal.
    setenv("ZVDOUBLE_FAIL_WRITE_AT", std::to_string(headers + 1).c_str(), 1);
    zvprog::Program program = zvprog::Program::Start();
    ASSERT_EQ(write_command(program.command, kStartOutput, {}), 0);
    EXPECT_EQ(read_reply(program.reply, kStartOutput, nullptr, nullptr), 0);
    std::vector<int> results;
    const Bytes bytes(4096, 0x5A);
    for (int piece = 0; piece < 18; ++piece) {
        ASSERT_EQ(write_command(program.command, kPageData, data_count_payload(bytes.size())), 0);
        ASSERT_EQ(write_pipe(program.data, bytes.data(), bytes.size()), 0);
        results.push_back(read_reply(program.reply, kPageData, nullptr, nullptr));
    }
    // Index 15 is the 16th piece, which brings the total to 65536 bytes and sets off the refused
    // write, yet its own reply is still 0. Two more pieces show the error arriving and then
    // staying.
    std::vector<int> expected(18, 0);
    expected[16] = expected[17] = -1;  // one command late, and from then on
    EXPECT_EQ(results, expected);
    for (uint16_t code : {kFlushData, kNextPage, kEndOutput}) {
        ASSERT_EQ(write_command(program.command, code, {}), 0);
        EXPECT_EQ(read_reply(program.reply, code, nullptr, nullptr), -1) << code;
    }
    ASSERT_EQ(write_command(program.command, kEnd, {}), 0);
    // The failure is told through the replies alone; the program still ends its loop in the normal
    // way with status 0.
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_EQ(Packets().size(), headers) << "nothing is written after the refused packet";
}

// Runs the program for one calibration request after the calibration options; its result.
int Calibrate(const Bytes &request) {
    zvprog::Program program = zvprog::Program::Start();
    // The conditions run from left to right and stop at the first failure, so the calibration
    // request is sent only after the options were accepted. The result -100 keeps a broken set-up
    // apart from the -1 that some callers expect as the program's answer.
    if (write_command(
            program.command, kJobAttributes,
            Text("ZVOptCalibType=5;ZVInfo_CalibrationType=simplex;ZV_PrinterInfo_Path=calib")) !=
            0 ||
        read_reply(program.reply, kJobAttributes, nullptr, nullptr) != 0 ||
        write_command(program.command, kCalibrationData, request) != 0) {
        // Wait() closes the pipes, so the program meets end of file and can finish, and then
        // collects the child process.
        program.Wait();
        return -100;
    }
    const int result = read_reply(program.reply, kCalibrationData, nullptr, nullptr);
    write_command(program.command, kEnd, {});
    EXPECT_EQ(program.Wait(), 0);
    return result;
}

TEST_F(ProgramTest, CalibrationDataLandsInTheQueuesCacheFolderAsXml) {
    const std::string cache = "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo";
    std::filesystem::create_directories("/var/cache/Zorvan/CUPS_QLMR");
    // Only the parent folder is left, so the program has to create both PrinterInfo and the
    // queue's folder itself, with the modes checked below.
    std::filesystem::remove_all(cache);
    EXPECT_EQ(Calibrate({}), -1) << "an empty request";
    // The empty request must be refused before the service is asked for calibration data.
    EXPECT_EQ(Calls().find("Info_SimplexDuplex_GetCalib4Info"), std::string::npos);
    // Twice: the second file replaces the first.
    EXPECT_EQ(Calibrate(Text("mode;1;paper;plain")), 0);
    EXPECT_EQ(Calibrate(Text("mode;1;paper;plain")), 0);
    // The request text is read as keys and values in turn, so "mode;1;paper;plain" arrives as
    // mode=1 and paper=plain. The release call must follow directly after the fetch.
    EXPECT_NE(
        Calls().find(
            "Info_SimplexDuplex_GetCalib4Info simplex mode=1 paper=plain\nInfo_FreeCalib 3\n"),
        std::string::npos);
    // The folder is named after the queue in PRINTER, and the file after the option
    // ZV_PrinterInfo_Path=calib with ".xml" added.
    const std::string file = cache + "/zvq/calib.xml";
    struct stat st {};
    for (const std::string &folder : {cache, cache + "/zvq"}) {
        // lstat does not follow links, so a symbolic link in place of the folder would fail the
        // type check below. The mask 07777 also takes in the set-id and sticky bits.
        ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0755u) << folder;
    }
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Only the file itself is left: the temporary name was renamed into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache + "/zvq"), {}), 1);
    const zv::test::RunResult lint = zv::test::runProgram({"/usr/bin/xmllint", "--noout", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    const std::string xml = zvprog::ReadAll(file);
    // rfind with start position 0 can match at the beginning only, which makes this a test of how
    // the file starts.
    EXPECT_EQ(
        xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZVXML><cyan_dhalf><binary></binary>",
                  0),
        0u);

    // A world-writable folder that is not ours to fix is refused.
    std::filesystem::remove_all(cache + "/zvq");
    ASSERT_EQ(mkdir((cache + "/zvq").c_str(), 0777), 0);
    // The mode given to mkdir is cut by the umask, for example to 0755 under 022, so the write
    // bits for everyone need a chmod of their own.
    ASSERT_EQ(chmod((cache + "/zvq").c_str(), 0777), 0);
    // Owner and group 1 make the folder someone else's, so the program must answer -1 and write no
    // file into it.
    ASSERT_EQ(chown((cache + "/zvq").c_str(), 1, 1), 0);
    EXPECT_EQ(Calibrate(Text("mode;1")), -1);
    EXPECT_FALSE(std::filesystem::exists(cache + "/zvq/calib.xml"));
}

}  // namespace
