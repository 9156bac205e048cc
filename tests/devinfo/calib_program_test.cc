// The installed packet module program with the real information service, inside zv-sandbox: the
// queue's PPD names the stand-in front end, which answers each calibration and registration
// request from a reply written with the installed wrapper library. Command 20 must leave the
// printer's tables in the calibration XML file, command 21 must answer the printer's gaps, and
// the calibration cache files must be the service's own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "comm/common/bidi_handle.h"
#include "pkmodule/pipe_protocol.h"
#include "tests/devinfo/fake_comm_replies.h"
#include "tests/pkmodule/program_support.h"

namespace {

using namespace zvpipe;
using Bytes = std::vector<uint8_t>;

constexpr char kDriverFolder[] = "/usr/lib/Zorvan/CUPS_QLMR";
// The last folder is the queue name used in SetUp, so the two must change together.
constexpr char kCache[] = "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/zvcal";

// The extra byte is the string's terminating zero, which is sent as part of the payload.
Bytes Text(const std::string &text) {
    return Bytes(text.c_str(), text.c_str() + text.size() + 1);
}

std::string Document(BidiHandle bidi, const std::map<std::string, long> &numbers,
                     const std::map<std::string, std::string> &binaries = {}) {
    return zvinfo::WriteDocument(bidi, numbers, binaries);
}

class CalibProgramTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here leaves the test body out, but TearDown still runs. SIGPIPE
    // is ignored so that writing to a program that has already ended returns an error instead of
    // killing the test process.
    void SetUp() override {
        if (!zvprog::InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
        ::signal(SIGPIPE, SIG_IGN);
        cups_ = std::make_unique<zvprog::Cups>();
        const std::string keys = std::string("*ZVDriverRootPath: \"") + kDriverFolder +
                                 "\"\n*ZVBidiModeIP: \"Bi_Di\"\n"
                                 "*ZVInfo_CUPSCommLibPath: \"" ZV_FAKE_COMM
                                 "\"\n"
                                 "*ZVInfo_AnalyzeLibPath: \"" ZV_FAKE_CALIB_ANALYZER "\"";
        cups_->AddQueue("zvcal", zvprog::TestPpd(keys));
        bidi_ = Bidi_Create(kDriverFolder);
        ASSERT_NE(bidi_, nullptr);
        replies_ = dir_.file("replies");
        std::filesystem::create_directories(replies_);
        // The variables are set in the test's own process, before the test body starts the
        // program. The paths under dir_ are read back later for the request log and the replies.
        const std::pair<const char *, std::string> env[] = {
            {"PRINTER", "zvcal"},
            {"DEVICE_URI", "socket://192.0.2.7"},
            {"TMPDIR", tmp_.path()},
            {"ZVFAKECOMM_LOG", dir_.file("calls")},
            {"ZVFAKECOMM_REPLY_DIR", replies_},
            {"ZVFAKECOMM_BODIES", dir_.file("bodies")},
            // Three tables of three halftone types on plain paper, linear density.
            {"ZVFAKEANALYZE_CALIB4", "0,600,600,0x80000,3,2,0x10000,3,2,0x40000,3,2"},
        };
        for (const auto &[name, value] : env) setenv(name, value.c_str(), 1);
    }
    void TearDown() override {
        for (const char *name :
             {"PRINTER", "DEVICE_URI", "TMPDIR", "ZVFAKECOMM_LOG", "ZVFAKECOMM_REPLY_DIR",
              "ZVFAKECOMM_BODIES", "ZVFAKEANALYZE_CALIB4"}) {
            unsetenv(name);
        }
        // The handle is still null when SetUp skipped the test before creating it.
        if (bidi_ != nullptr) Bidi_Destroy(bidi_);
    }
    void Answer(const std::string &name, const std::string &text) const {
        zv::test::writeFile(replies_ + "/" + name, text);
    }
    // The request IDs the front end saw, in order.
    std::string Sent() const { return zvinfo::SentRequestIds(zvprog::ReadAll(dir_.file("calls"))); }

    std::unique_ptr<zvprog::Cups> cups_;
    BidiHandle bidi_ = nullptr;
    zv::test::TempDir dir_{"zvcalprog"};
    zv::test::TempDir tmp_{"zvcaltmp"};
    std::string replies_;
};

TEST_F(CalibProgramTest, CalibrationXmlHoldsThePrintersTablesAndGapsAreAnswered) {
    // The handles and halftone types are paired by position, in the order of the three tables in
    // ZVFAKEANALYZE_CALIB4: 524288 is 0x80000, 65536 is 0x10000 and 262144 is 0x40000. Each type
    // has its own entry, whose handle then selects the data reply, so a table mixed up with
    // another would show.
    const int handles[] = {11, 22, 33};
    const char *halftones[] = {"524288", "65536", "262144"};
    for (int i = 0; i < 3; ++i) {
        std::map<std::string, long> entry = zvinfo::EntryNumbers();
        entry["handle"] = handles[i];
        Answer(std::string("1b057-") + halftones[i], Document(bidi_, entry));
        Answer("1b058-" + std::to_string(handles[i]),
               Document(bidi_, {{"handle", handles[i]}}, {{"data", zvinfo::CalibTable(i)}}));
    }
    std::map<std::string, long> gaps;
    // The twelve gaps count up from -6 in the order in which the answer must list them, black to
    // cyan and left to right within a colour, so one misplaced value is visible.
    long value = -6;
    for (const char *colour : {"black", "yellow", "magenta", "cyan"}) {
        for (const char *place : {"left", "center", "right"}) {
            gaps[std::string(colour) + "_gap_" + place] = value++;
        }
    }
    // This value does not fit in 16 bits. The answer keeps the low 16 bits, 70000 - 65536 = 4464,
    // which is the last expected number below.
    gaps["cyan_gap_right"] = 70000;
    Answer("1b05c", Document(bidi_, gaps));

    // A link planted at a cache name points outside; it must be replaced, not written through.
    std::filesystem::remove_all(kCache);
    std::filesystem::create_directories(kCache);
    ASSERT_EQ(chmod(kCache, 0755), 0);
    const std::string outside = dir_.file("outside");
    zv::test::writeFile(outside, "keep");
    // This is the data file of the second table, whose halftone type 0x10000 gives the "reso"
    // ending, so the run has to write at this very name.
    const std::string linked =
        std::string(kCache) + "/CalibDownload_CalibData_600_600_Plane_Linear_reso.xml";
    ASSERT_EQ(symlink(outside.c_str(), linked.c_str()), 0);

    zvprog::Program program = zvprog::Program::Start();
    // The job attributes go first because they carry the calibration type and the name "calib",
    // which becomes calib.xml in the cache folder. Each reply is read before the next command is
    // sent.
    ASSERT_EQ(write_command(program.command, kJobAttributes,
                            Text("ZVOptCalibType=5;ZVInfo_CalibrationType=0;"
                                 "ZV_PrinterInfo_Path=calib")),
              0);
    ASSERT_EQ(read_reply(program.reply, kJobAttributes, nullptr, nullptr), 0);
    ASSERT_EQ(write_command(program.command, kCalibrationData, Text("mode;1")), 0);
    EXPECT_EQ(read_reply(program.reply, kCalibrationData, nullptr, nullptr), 0);
    ASSERT_EQ(write_command(program.command, kRegistrationGaps, {}), 0);
    int16_t length = 0;
    std::vector<uint8_t> payload;
    EXPECT_EQ(read_reply(program.reply, kRegistrationGaps, &length, &payload), 0);
    ASSERT_EQ(write_command(program.command, kEnd, {}), 0);
    // The log and the files are examined only after the program has ended, when nothing can still
    // be writing to them.
    EXPECT_EQ(program.Wait(), 0);

    // Each table takes an entry request and a data request, since no two share an entry. 1b056 and
    // 1b059 stand once around them, and 1b05c comes from the gap command.
    EXPECT_EQ(Sent(), "1b056 1b057 1b058 1b057 1b058 1b057 1b058 1b059 1b05c ");
    ASSERT_EQ(payload.size(), 24u);
    int16_t answered[12];
    // The payload is a plain byte buffer, so it is copied into the array rather than read through
    // a cast pointer, which would break the aliasing rules.
    std::memcpy(answered, payload.data(), sizeof(answered));
    const int16_t expected[12] = {-6, -5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 4464};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(answered[i], expected[i]) << i;

    // The file is well-formed and its three tables, read by an independent reader, are the
    // printer's bytes.
    const std::string file = std::string(kCache) + "/calib.xml";
    const zv::test::RunResult lint = zv::test::runProgram({"/usr/bin/xmllint", "--noout", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    // The script prints one line of lower-case hex per table, and an empty element gives an empty
    // line instead of an exception. The expected text below is built in the same form, with a
    // newline after each table.
    const zv::test::RunResult tables = zv::test::runProgram(
        {"/usr/bin/python3", "-c",
         "import sys, base64, xml.etree.ElementTree as E\n"
         "root = E.parse(sys.argv[1]).getroot()\n"
         "for name in ('table', 'table1', 'table2'):\n"
         "    print(base64.b64decode(root.find(name + '/binary').text or '').hex())\n",
         file});
    ASSERT_EQ(tables.exitCode, 0) << tables.err;
    std::string hex;
    for (int i = 0; i < 3; ++i) {
        for (unsigned char byte : zvinfo::CalibTable(i)) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 0xF];
        }
        hex += "\n";
    }
    EXPECT_EQ(tables.out, hex);

    // The cache files: 0644 regular files in a 0755 folder, the link replaced and its target kept.
    EXPECT_EQ(zvprog::ReadAll(outside), "keep");
    struct stat info {};
    // lstat reports a link as a link. stat would follow it and describe the target, hiding a link
    // that was left in place.
    ASSERT_EQ(lstat(kCache, &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(kCache)) {
        const std::string name = entry.path().filename();
        // The prefix is case-sensitive, so calib.xml in the same folder is not counted as a cache
        // file.
        if (name.rfind("Calib", 0) != 0) continue;
        ++files;
        ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_mode & 07777, 0644u) << name;
    }
    EXPECT_EQ(files, 6) << "an entry file and a data file for each of the three tables";
}

}  // namespace
