// A whole two-page job through the host filter, the real page data generator and the installed
// packet module program, inside zv-sandbox: the packets reach the recording stand-in of the
// information service in job-stream order, their page data is the very stream that the generator
// writes by itself when the program cannot run, and a refused packet fails the filter's job.
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "tests/pkmodule/program_support.h"
#include "tests/support/raster_file.h"
#include "tools/zvjob-dump/job_stream_reader.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ZV_SOURCE_DIR has to be a string literal from the build, since it is joined to the path at
// compile time.
const std::string kSamplePpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
constexpr char kHostFilter[] = "/usr/lib/cups/filter/zvrastertozv";
constexpr char kQueue[] = "zvroad";

// Gives each test a fresh two-page raster file and a way to run the host filter on it. The queue
// is added once for the whole suite, while the raster and its temporary folder are made anew for
// each test.
class JobRoad : public zvprog::SandboxSuite {
protected:
    static void SetUpTestSuite() {
        SandboxSuite::SetUpTestSuite();
        // The base class has to run first, because cups_ is used right after it, and cups_ may
        // still be null when its set-up did not succeed.
        if (cups_ != nullptr) cups_->AddQueue(kQueue, zvprog::ReadAll(kSamplePpd));
    }
    void SetUp() override {
        SandboxSuite::SetUp();
        // A return inside the base SetUp does not end this one, so a test that is already stopped
        // must be caught here before Ghostscript runs.
        if (Stopped()) return;
        raster_ = dir_.file("job.ras");
        const std::string ps = dir_.file("job.ps");
        zv::test::writeFile(ps,
                            "%!PS\n/Helvetica findfont 72 scalefont setfont\n"
                            "100 400 moveto (Page 1) show showpage\n"
                            "100 400 moveto (Page 2) show 50 50 200 200 rectfill showpage\n");
        const auto gs =
            zv::test::runProgram({"/usr/bin/gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                  "-sDEVICE=cups", "-dcupsColorSpace=3", "-dcupsBitsPerColor=1",
                                  "-r600", "-sPAPERSIZE=a4", "-sOutputFile=" + raster_, ps});
        ASSERT_EQ(gs.exitCode, 0) << gs.err;
    }

    // Runs the filter on the two pages; extra "NAME=value" entries go to its environment.
    zv::test::RunResult Filter(const std::vector<std::string> &env = {}) {
        // The arguments follow the CUPS filter order: job id, user, title, copies, options. There
        // is no sixth argument naming a file, so the raster comes in through inputFile.
        zv::test::RunOptions run;
        run.env = {"PPD=" + kSamplePpd, std::string("PRINTER=") + kQueue};
        run.env.insert(run.env.end(), env.begin(), env.end());
        run.inputFile = raster_;
        return zv::test::runProgram({kHostFilter, "17", "alice", "title", "1", ""}, run);
    }

    zv::test::TempDir dir_{"zvroad"};
    std::string raster_;
};

// The operation names of a job stream.
std::vector<std::string> Names(const std::vector<zvjobdump::Packet> &packets) {
    std::vector<std::string> names;
    for (const auto &packet : packets) names.push_back(zvjobdump::operation_name(packet.operation));
    return names;
}

TEST_F(JobRoad, PacketsCarryExactlyTheStreamThatTheFallbackWrites) {
    const std::string log = dir_.file("packets");
    const auto job =
        Filter({"ZVDOUBLE_PACKET_LOG=" + log, "ZVDOUBLE_CALL_LOG=" + dir_.file("calls")});
    ASSERT_EQ(job.exitCode, 0) << job.err;
    EXPECT_EQ(job.out, "") << "with the program running, nothing goes to the filter's output";
    const std::string calls = zvprog::ReadAll(dir_.file("calls"));
    EXPECT_EQ(
        calls.rfind("Info_Initialize_FilterCalled /usr/lib/Zorvan/CUPS_QLMR zvroad none 1\n", 0),
        0u)
        << calls;
    EXPECT_TRUE(calls.ends_with("Info_Terminate\n")) << calls;

    const std::string bytes = zvprog::ReadAll(log);
    const auto stream = zvjobdump::read_job_stream(
        std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    ASSERT_EQ(stream.error, "");
    const std::vector<std::string> names = Names(stream.packets);
    ASSERT_FALSE(names.empty());

    // Headers, data, footers; each level opens in order and closes in reverse order.
    std::vector<std::string> levels;
    // These starting values describe a stream without data: if no Send is found, first_send stays
    // equal to names.size() and the assertion below stops the test before the packets are indexed.
    std::size_t first_send = names.size();
    std::size_t last_send = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        if (name == "JobStart" || name == "JobStart2" || name == "BinderStart" ||
            name == "DocumentStart" || name == "DocumentEnd" || name == "BinderEnd" ||
            name == "JobEnd") {
            // Both job start packets are recorded under one name, so the expected list holds a
            // single JobStart whichever of the two is sent.
            levels.push_back(name == "JobStart2" ? "JobStart" : name);
        }
        if (name == "Send") {
            first_send = std::min(first_send, i);
            last_send = i;
        }
    }
    EXPECT_EQ(levels, (std::vector<std::string>{"JobStart", "BinderStart", "DocumentStart",
                                                "DocumentEnd", "BinderEnd", "JobEnd"}));
    ASSERT_LT(first_send, names.size());
    EXPECT_LT(std::find(names.begin(), names.end(), "DocumentStart") - names.begin(),
              static_cast<long>(first_send));
    const auto exec = std::find(names.begin(), names.end(), "ExecuteMethod");
    // Such packets are optional. When there are some, the first of them must come before the data.
    if (exec != names.end()) {
        EXPECT_LT(exec - names.begin(), static_cast<long>(first_send))
            << "execute-method packets precede the data";
    }
    Bytes carried;
    for (std::size_t i = first_send; i <= last_send; ++i) {
        const auto &packet = stream.packets[i];
        ASSERT_EQ(names[i], "Send") << "data packets follow each other, at " << i;
        // Flag value 2 marks a data packet that has another one after it, and the last carries 0.
        // With three data packets the flags are 2, 2, 0.
        EXPECT_EQ(packet.flags, i < last_send ? 2 : 0) << "packet " << i;
        EXPECT_LE(packet.data.size(), 65534u);
        carried.insert(carried.end(), packet.data.begin(), packet.data.end());
    }
    EXPECT_EQ(names[last_send + 1], "DocumentEnd");
    EXPECT_EQ(names.back(), "JobEnd");

    // The same job where the program cannot run: the generator writes the bare stream itself.
    const std::string aside = std::string(zvprog::kProgram) + ".aside";
    ASSERT_EQ(rename(zvprog::kProgram, aside.c_str()), 0);
    const auto fallback = Filter();
    ASSERT_EQ(rename(aside.c_str(), zvprog::kProgram), 0);
    ASSERT_EQ(fallback.exitCode, 0) << fallback.err;
    // A minimum size keeps two nearly empty streams from passing as equal.
    ASSERT_GT(fallback.out.size(), 1000u);
    const Bytes bare(fallback.out.begin(), fallback.out.end());
    EXPECT_EQ(carried.size(), bare.size());
    // The comparison is wrapped in EXPECT_TRUE so that a mismatch does not print the binary
    // contents. The size check before it gives the useful number.
    EXPECT_TRUE(carried == bare) << "the data packets reassemble into the fallback's stream";
}

TEST_F(JobRoad, ARefusedPacketFailsTheJobOnTheFiltersSide) {
    // Count the packets of a good run, then refuse the first header packet, one in the middle of
    // the data and the very last one.
    const std::string log = dir_.file("count");
    ASSERT_EQ(Filter({"ZVDOUBLE_PACKET_LOG=" + log}).exitCode, 0);
    const std::string bytes = zvprog::ReadAll(log);
    const auto stream = zvjobdump::read_job_stream(
        std::span(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    ASSERT_EQ(stream.error, "");
    const std::vector<std::string> names = Names(stream.packets);
    // This index counts from 0, while the double counts its writes from 1. With five packets ahead
    // of the data, first_send is 5 and the first Send is write number 6, hence the + 1 below.
    const std::size_t first_send = std::find(names.begin(), names.end(), "Send") - names.begin();
    ASSERT_LT(first_send, names.size());
    for (std::size_t nth : {std::size_t{1}, first_send + 1, names.size()}) {
        const auto job = Filter({"ZVDOUBLE_FAIL_WRITE_AT=" + std::to_string(nth)});
        EXPECT_NE(job.exitCode, 0) << "refused packet " << nth << "\n" << job.err;
        // CUPS filters report failures on standard error with this prefix, so the exit code alone
        // is not enough.
        EXPECT_NE(job.err.find("ERROR:"), std::string::npos) << "refused packet " << nth << "\n"
                                                             << job.err;
    }
}

TEST_F(JobRoad, APlugInThatTakesPartOfEachWriteStillGetsTheWholeStream) {
    const std::string reference = dir_.file("reference");
    ASSERT_EQ(Filter({"ZVDOUBLE_PACKET_LOG=" + reference}).exitCode, 0);
    const std::string whole = zvprog::ReadAll(reference);
    ASSERT_FALSE(whole.empty());
    // The double logs just the bytes it takes, so the sender has to offer the rest again. With
    // "half", 10 bytes go as 5, 2, 1, 1, 1. The two "-once" modes refuse every write the first
    // time with a length of 0 and take it when it is repeated.
    for (const char *take : {"one", "half", "all-but-one", "eintr-once", "eagain-once"}) {
        SCOPED_TRACE(take);
        const std::string log = dir_.file(std::string("packets-") + take);
        const auto job =
            Filter({"ZVDOUBLE_PACKET_LOG=" + log, std::string("ZVDOUBLE_TAKE=") + take});
        EXPECT_EQ(job.exitCode, 0) << job.err;
        EXPECT_EQ(job.err.find("ERROR:"), std::string::npos) << job.err;
        const std::string got = zvprog::ReadAll(log);
        EXPECT_EQ(got.size(), whole.size());
        // Equality with the reference run shows that no byte was lost at a partial write and none
        // was sent twice.
        EXPECT_TRUE(got == whole) << "the device receives the byte-identical stream";
    }
}

// The two pages written again as uncompressed raster, whose layout is plain: the sync word,
// then per page the header and bytesPerLine x height bytes.
struct PlainRaster {
    std::string bytes;
    std::size_t page2 = 0;      // offset of the second page's header
    std::size_t pageBytes = 0;  // header and pixels of one page
};

// Reads the pages of one raster file and writes them to scratch without compression, so that the
// damage cases can compute byte offsets. Its checks do not stop the test, so the caller has to
// look for failures afterwards.
PlainRaster Rewrite(const std::string &from, const std::string &scratch) {
    PlainRaster plain;
    const auto pages = zv::test::readRasterPages(from);
    EXPECT_EQ(pages.size(), 2u);
    const int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    cups_raster_t *out = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
    for (const auto &page : pages) {
        // The page is const and the write call takes a pointer to a modifiable header, so it gets
        // a copy.
        cups_page_header2_t header = page.header;
        EXPECT_TRUE(cupsRasterWriteHeader2(out, &header));
        EXPECT_EQ(cupsRasterWritePixels(out, const_cast<unsigned char *>(page.lines.data()),
                                        static_cast<unsigned>(page.lines.size())),
                  page.lines.size());
    }
    // Closing the raster stream does not close the descriptor under it, which is why both are
    // closed, in this order, before the file is read back.
    cupsRasterClose(out);
    ::close(fd);
    plain.bytes = zvprog::ReadAll(scratch);
    plain.pageBytes = sizeof(cups_page_header2_t) + pages[0].lines.size();
    // The 4 is the sync word at the start of the file. The second header follows it and one
    // complete page.
    plain.page2 = 4 + plain.pageBytes;
    // pageBytes is measured on the first page, so this also confirms that the second has the same
    // size, which the offsets depend on.
    EXPECT_EQ(plain.bytes.size(), 4 + 2 * plain.pageBytes);
    return plain;
}

// The commands of a page-data stream, each as its bytes.
std::vector<std::string> CommandBytes(const std::string &stream) {
    const auto span = std::span(reinterpret_cast<const uint8_t *>(stream.data()), stream.size());
    const zvstream::ParseResult parsed = zvstream::Parse(span);
    EXPECT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
    // An empty result means that nothing was left open, so a stream that parses but stops early is
    // still reported.
    EXPECT_EQ(zvstream::MissingClose(parsed), "");
    std::vector<std::string> commands;
    for (const auto &c : parsed.commands) commands.push_back(stream.substr(c.offset, c.length));
    return commands;
}

// The commands without those of the second page (from its BeginPage to its EndPage).
std::vector<std::string> WithoutPageTwo(const std::vector<std::string> &commands) {
    std::vector<std::string> kept;
    int pages = 0;
    bool inPageTwo = false;
    for (const std::string &c : commands) {
        // The order of these three steps drops both ends of the page. BeginPage sets the mark
        // before the keep test, and EndPage clears it after. For start, page 1, page 2, end, what
        // remains is start, page 1, end.
        if (static_cast<uint8_t>(c[0]) == 0x03 && ++pages == 2) inPageTwo = true;
        if (!inPageTwo) kept.push_back(c);
        if (static_cast<uint8_t>(c[0]) == 0x13 && inPageTwo) inPageTwo = false;
    }
    return kept;
}

// The page data a job stream carries, after checking that it is a closed job.
std::string PageDataOf(const std::string &packets) {
    const auto stream = zvjobdump::read_job_stream(
        std::span(reinterpret_cast<const uint8_t *>(packets.data()), packets.size()));
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(zvjobdump::missing_close(stream), "");
    std::string data;
    for (const auto &packet : stream.packets) {
        // Packets of other operations carry no page data and are skipped. The rest are joined in
        // stream order into the stream that CommandBytes can parse.
        if (packet.operation == 26) data.append(packet.data.begin(), packet.data.end());
    }
    return data;
}

TEST_F(JobRoad, ADamagedRasterStreamEndsTheJobClosedAfterItsWholePages) {
    PlainRaster plain = Rewrite(raster_, dir_.file("plain.ras"));
    // Rewrite reports problems without stopping, and wrong offsets would put the damage below in
    // the wrong place.
    ASSERT_FALSE(HasFailure());
    struct DamageCase {
        const char *what;
        std::string bytes;
        int wholePages;
    };
    std::string widthZero = plain.bytes;
    const uint32_t zero = 0;
    // The width field is overwritten inside the raw bytes at its offset within the second header.
    // memcpy is used because that position need not be aligned for a 32-bit store.
    std::memcpy(widthZero.data() + plain.page2 + offsetof(cups_page_header2_t, cupsWidth), &zero,
                sizeof zero);
    // The number is how many pages must still be printed. The first case keeps both pages whole
    // and yet counts as a failed job, while the other three lose page 2 in its pixels, in its
    // header, or by an unusable width.
    const DamageCase cases[] = {
        {"junk after the whole pages", plain.bytes + "junk bytes.", 2},
        {"cut inside page 2", plain.bytes.substr(0, plain.page2 + plain.pageBytes / 2), 1},
        {"cut inside page 2's header", plain.bytes.substr(0, plain.page2 + 900), 1},
        {"page 2's header gives width 0", widthZero, 1},
    };
    const auto run = [&](const std::string &raster, const std::string &log) {
        zv::test::RunOptions options;
        options.env = {"PPD=" + kSamplePpd, std::string("PRINTER=") + kQueue,
                       "ZVDOUBLE_PACKET_LOG=" + log};
        options.inputFile = raster;
        return zv::test::runProgram({kHostFilter, "17", "alice", "title", "1", ""}, options);
    };
    // Each damage case runs on both roads: with the program the page data is taken from the logged
    // packets, without it from the filter's own output.
    for (const bool program : {true, false}) {
        SCOPED_TRACE(program ? "with the packet module program" : "without it");
        const std::string aside = std::string(zvprog::kProgram) + ".aside";
        if (!program) ASSERT_EQ(rename(zvprog::kProgram, aside.c_str()), 0);
        // The double appends to its log, so each road needs its own file or the reference data
        // would hold two jobs.
        const std::string wholeLog = dir_.file(program ? "whole-p" : "whole-f");
        const auto whole = run(dir_.file("plain.ras"), wholeLog);
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        const std::string wholeData = program ? PageDataOf(zvprog::ReadAll(wholeLog)) : whole.out;
        const std::vector<std::string> wholeCommands = CommandBytes(wholeData);
        for (const DamageCase &c : cases) {
            SCOPED_TRACE(c.what);
            const std::string damaged = dir_.file("damaged.ras");
            zv::test::writeFile(damaged, c.bytes);
            // The distance from the start of the array is the case number, giving names such as
            // "log-p-0", so logs of different cases do not run together.
            const std::string log = dir_.file(std::string("log-") + (program ? "p-" : "f-") +
                                              std::to_string(&c - cases));
            const auto job = run(damaged, log);
            EXPECT_EQ(job.exitCode, 1) << job.err;
            EXPECT_NE(job.err.find("ERROR:"), std::string::npos) << job.err;
            const std::string data = program ? PageDataOf(zvprog::ReadAll(log)) : job.out;
            const std::vector<std::string> commands = CommandBytes(data);
            // Page 1 must come out unchanged and be followed directly by the commands that end the
            // job, with no trace of a page 2 that was begun.
            EXPECT_EQ(commands, c.wholePages == 2 ? wholeCommands : WithoutPageTwo(wholeCommands))
                << "the whole pages, then the job's end";
            // The next job on the same printer prints whole.
            const auto next = run(dir_.file("plain.ras"), log);
            EXPECT_EQ(next.exitCode, 0) << next.err;
            if (program) {
                const std::string both = zvprog::ReadAll(log);
                const auto stream = zvjobdump::read_job_stream(
                    std::span(reinterpret_cast<const uint8_t *>(both.data()), both.size()));
                EXPECT_EQ(stream.error, "");
                EXPECT_EQ(zvjobdump::missing_close(stream), "");
            }
        }
        // The program stays away for the whole pass, covering the reference run, the damaged jobs
        // and the jobs after them, and returns here for the tests that follow.
        if (!program) ASSERT_EQ(rename(aside.c_str(), zvprog::kProgram), 0);
    }
}

}  // namespace
