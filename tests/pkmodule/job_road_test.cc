// A whole two-page job through the host filter, the real page data generator and the installed
// packet module program, inside zv-sandbox: the packets reach the recording stand-in of the
// information service in job-stream order, their page data is the very stream that the generator
// writes by itself when the program cannot run, and a refused packet fails the filter's job.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pkmodule/program_support.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kSamplePpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
constexpr char kHostFilter[] = "/usr/lib/cups/filter/zvrastertozv";
constexpr char kQueue[] = "zvroad";

class JobRoad : public zvprog::SandboxSuite {
protected:
    static void SetUpTestSuite() {
        SandboxSuite::SetUpTestSuite();
        if (cups_ != nullptr) cups_->AddQueue(kQueue, zvprog::ReadAll(kSamplePpd));
    }
    void SetUp() override {
        SandboxSuite::SetUp();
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
    std::size_t first_send = names.size();
    std::size_t last_send = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string &name = names[i];
        if (name == "JobStart" || name == "JobStart2" || name == "BinderStart" ||
            name == "DocumentStart" || name == "DocumentEnd" || name == "BinderEnd" ||
            name == "JobEnd") {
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
    if (exec != names.end()) {
        EXPECT_LT(exec - names.begin(), static_cast<long>(first_send))
            << "execute-method packets precede the data";
    }
    Bytes carried;
    for (std::size_t i = first_send; i <= last_send; ++i) {
        const auto &packet = stream.packets[i];
        ASSERT_EQ(names[i], "Send") << "data packets follow each other, at " << i;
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
    ASSERT_GT(fallback.out.size(), 1000u);
    const Bytes bare(fallback.out.begin(), fallback.out.end());
    EXPECT_EQ(carried.size(), bare.size());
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
    const std::size_t first_send = std::find(names.begin(), names.end(), "Send") - names.begin();
    ASSERT_LT(first_send, names.size());
    for (std::size_t nth : {std::size_t{1}, first_send + 1, names.size()}) {
        const auto job = Filter({"ZVDOUBLE_FAIL_WRITE_AT=" + std::to_string(nth)});
        EXPECT_NE(job.exitCode, 0) << "refused packet " << nth << "\n" << job.err;
        EXPECT_NE(job.err.find("ERROR:"), std::string::npos) << "refused packet " << nth << "\n"
                                                             << job.err;
    }
}

TEST_F(JobRoad, APlugInThatTakesPartOfEachWriteStillGetsTheWholeStream) {
    const std::string reference = dir_.file("reference");
    ASSERT_EQ(Filter({"ZVDOUBLE_PACKET_LOG=" + reference}).exitCode, 0);
    const std::string whole = zvprog::ReadAll(reference);
    ASSERT_FALSE(whole.empty());
    for (const char *take : {"one", "half", "all-but-one", "eintr-once", "eagain-once"}) {
        SCOPED_TRACE(take);
        const std::string log = dir_.file(std::string("packets-") + take);
        const auto job = Filter({"ZVDOUBLE_PACKET_LOG=" + log, std::string("ZVDOUBLE_TAKE=") + take});
        EXPECT_EQ(job.exitCode, 0) << job.err;
        EXPECT_EQ(job.err.find("ERROR:"), std::string::npos) << job.err;
        const std::string got = zvprog::ReadAll(log);
        EXPECT_EQ(got.size(), whole.size());
        EXPECT_TRUE(got == whole) << "the device receives the byte-identical stream";
    }
}

}  // namespace
