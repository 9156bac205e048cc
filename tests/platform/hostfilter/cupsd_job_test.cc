// A job printed with lp to a queue of a private cupsd: the real CUPS filters render the PDF, the
// host filter runs as the queue's filter and the test page-data library receives the job.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/platform/hostfilter/hostfilter_fixture.h"
#include "tests/support/cupsd_fixture.h"

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

namespace zv::test {
namespace {

TEST(HostFilterUnderCups, PrintedPdfReachesTheTestLibraryAndTheJobCompletes) {
    TempDir dir;
    const std::string ppd = writeTestPpd(dir);
    const std::string pdf = dir.file("job.pdf");
    RunResult gs =
        runProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                    "-sPAPERSIZE=a4", "-sOutputFile=" + pdf, writeTwoPagePostScript(dir)});
    ASSERT_EQ(gs.exitCode, 0) << gs.err;

    CupsdOptions options;
    options.filters = {kHostFilter};
    CupsdFixture cups(options);
    const std::string out = dir.file("backend.out");
    cups.addQueue("zvq", ppd, CupsdFixture::backendUri(out));
    const int job = cups.print("zvq", pdf);
    const JobState state = cups.waitForJob(job, std::chrono::seconds(120));
    ASSERT_EQ(state, JobState::Completed) << toString(state) << "\n" << cups.errorLog();

    const std::string trace = readFile(out);
    std::vector<std::string> calls = traceCalls(trace);
    ASSERT_FALSE(calls.empty()) << cups.errorLog();
    EXPECT_EQ(calls.front(), "Pdl_Initialize model=Zorvan LBP-M100 dump=no");
    EXPECT_THAT(calls,
                Contains(testing::MatchesRegex("Pdl_StartPage [0-9]+ [0-9]+ 6 0 0")).Times(2));
    EXPECT_THAT(std::vector<std::string>(calls.end() - 2, calls.end()),
                ElementsAre("Pdl_EndJob", "Pdl_Terminate"));
    EXPECT_THAT(trace, HasSubstr("option ZVJobUser=root\n"));
    // The server hands out the queue's PPD (as later clients fetch it).
    EXPECT_THAT(cups.fetchPpd("zvq"), HasSubstr("*ZV_PdlWrapper_PdlPath: \"libzvtestpdl\""));
}

}  // namespace
}  // namespace zv::test
