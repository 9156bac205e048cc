// The host filter run as CUPS runs it, from its installed path inside the sandbox, with the
// recording test page-data library behind the real front end.
#include <cups/raster.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <random>
#include <thread>

#include "tests/platform/hostfilter/hostfilter_fixture.h"

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace zv::test {
namespace {

// Runs the installed host filter on raster jobs and judges it by its exit status, its messages on
// standard error and the trace of page-data calls and options on its standard output. Most tests
// put a PPD and a raster into a TempDir, start the filter through runFilter, and split the trace
// with traceCalls to check which calls came and in what order. Failures come from damaged input,
// from a bad PPD or arguments, or from the ZVTestPdl_Fail option, which makes a named library call
// return a given code. The cancel test forks the filter itself, because it must hold the input
// pipe open while it sends the signal.
RunResult runFilter(const std::string &ppd, const std::string &options, const std::string &raster,
                    const std::string &user = "alice") {
    // CUPS gives a filter the job id, user, title, copies and options; with no sixth argument, a
    // file name, the filter takes the raster from its standard input.
    RunOptions run;
    run.env = {"PPD=" + ppd};
    run.inputFile = raster;
    return runProgram({kHostFilter, "17", user, "title", "1", options}, run);
}

// Sum of the line counts and of the set bits over the raster calls of one page of a trace.
struct PageTotals {
    long lines = 0;
    long ones = 0;
};
// A Pdl_StartPage line opens a new entry, and later raster lines add to the last one.
// "Pdl_RasterData 620 128 ones=5" adds 128 lines and 5 set bits; a raster call before the first
// page is not counted.
std::vector<PageTotals> pageTotals(const std::vector<std::string> &calls) {
    std::vector<PageTotals> pages;
    for (const std::string &call : calls) {
        if (call.starts_with("Pdl_StartPage")) pages.emplace_back();
        int bytesPerLine = 0, lines = 0;
        long ones = 0;
        // All three numbers must convert, so other calls, which already differ from the literal
        // text, leave the totals alone.
        if (!pages.empty() && std::sscanf(call.c_str(), "Pdl_RasterData %d %d ones=%ld",
                                          &bytesPerLine, &lines, &ones) == 3) {
            pages.back().lines += lines;
            pages.back().ones += ones;
        }
    }
    return pages;
}

TEST(HostFilter, GhostscriptRasterOfTwoPagesDrivesTheTestLibraryThroughAWholeJob) {
    TempDir dir;
    const std::string ppd = writeTestPpd(dir);
    ASSERT_EQ(renderCupsRaster(writeTwoPagePostScript(dir), dir.file("job.ras")).exitCode, 0);

    RunResult r = runFilter(ppd, "", dir.file("job.ras"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> calls = traceCalls(r.out);
    // Eight is the least a two-page job can give: initialize, start job, two page starts, two page
    // ends, end job and terminate. It also keeps the indexing and the end() - 2 below within the
    // vector.
    ASSERT_GE(calls.size(), 8u) << r.out;
    EXPECT_EQ(calls.front(), "Pdl_Initialize model=Zorvan LBP-M100 dump=no");
    EXPECT_EQ(calls[1], "Pdl_StartJob registration=0 reserved=0 device=yes");
    EXPECT_THAT(calls, Contains(StartsWith("Pdl_StartPage 4958 7017 6 0 0")).Times(2));
    EXPECT_THAT(calls, Contains("Pdl_EndPage").Times(2));
    EXPECT_THAT(std::vector<std::string>(calls.end() - 2, calls.end()),
                ElementsAre("Pdl_EndJob", "Pdl_Terminate"));
    // At one bit per pixel a line of 4958 pixels takes 619.75 bytes, rounded up to 620. The number
    // of lines per call is left open, since only their sum matters.
    for (const std::string &call : calls) {
        if (call.starts_with("Pdl_RasterData")) {
            EXPECT_THAT(call, StartsWith("Pdl_RasterData 620 "));
        }
    }
    std::vector<PageTotals> pages = pageTotals(calls);
    ASSERT_EQ(pages.size(), 2u);
    // However the filter splits a page into bands, no line may be lost or sent twice, so the
    // counts must add up to the page height.
    for (const PageTotals &page : pages) EXPECT_EQ(page.lines, 7017);
    EXPECT_GT(pages[0].ones, 0);
    EXPECT_GT(pages[1].ones, pages[0].ones);  // the second page carries the filled square

    EXPECT_THAT(r.err, HasSubstr("PAGE: 1 1\n"));
    EXPECT_THAT(r.err, HasSubstr("PAGE: 2 1\n"));
    EXPECT_THAT(r.err, Not(HasSubstr("ERROR:")));
    // The option list: the PPD's marked choices and keywords reach the page data generator.
    EXPECT_THAT(r.out, HasSubstr("option ZVJobUser=alice\n"));
    EXPECT_THAT(r.out, HasSubstr("option PageSize=A4\n"));
    EXPECT_THAT(r.out, HasSubstr("option ZVModelMethod=0\n"));
    // Only registration jobs are given the paper size in points.
    EXPECT_THAT(r.out, Not(HasSubstr("option ZVPageWidth=")));
}

// The test PPD asking for interpolation data, and the two-page job as banded CMYK raster.
std::string writeRegistrationJob(const TempDir &dir, int bits) {
    writeFile(dir.file("colour.ppd"), readFile(writeTestPpd(dir)) + "*ZVNeedInterpData: \"True\"\n",
              0644);
    const RunResult gs = runProgram(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=cups", "-dcupsColorSpace=6",
         "-dcupsColorOrder=1", "-dcupsBitsPerColor=" + std::to_string(bits), "-r600",
         "-sPAPERSIZE=a4", "-sOutputFile=" + dir.file("cmyk.ras"), writeTwoPagePostScript(dir)});
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // string; a failed render is recorded here and the caller carries on.
    EXPECT_EQ(gs.exitCode, 0) << gs.err;
    return dir.file("colour.ppd");
}

TEST(HostFilter, ColourRasterOfARegistrationPpdIsFollowedByItsInterpolationDataBandByBand) {
    for (int bits : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        TempDir dir;
        // A new folder for each depth keeps one round from reading the raster of the round before.
        const std::string ppd = writeRegistrationJob(dir, bits);
        RunResult r = runFilter(ppd, "", dir.file("cmyk.ras"));
        // The parameter block the library left in the device record is freed: LeakSanitizer
        // would fail the filter otherwise.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> calls = traceCalls(r.out);
        ASSERT_GE(calls.size(), 3u);
        // The added keyword is what turns registration from 0, as in the plain job above, to 2.
        EXPECT_EQ(calls[1], "Pdl_StartJob registration=2 reserved=0 device=yes");
        // The paper size in points comes first, so that it wins over any other value.
        EXPECT_THAT(r.out, HasSubstr("Pdl_StartJob registration=2 reserved=0 device=yes\n"
                                     "option ZVPageWidth=595\noption ZVPageLength=842\n"));
        // A4 is 595 by 842 points, which at 600 dpi gives 4958 by 7017 pixels after rounding. The
        // third number follows the depth: 131, 132 and 133 for 1, 2 and 4 bits.
        EXPECT_THAT(calls,
                    Contains(StartsWith("Pdl_StartPage 4958 7017 " +
                                        std::to_string(130 + (bits == 4 ? 3 : bits)) + " 0 0"))
                        .Times(2));
        // Every raster call (one plane's bytes per line) is followed by the flags of its lines.
        const int planeBytes = (4958 * bits + 7) / 8;
        long lines = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            int bytes = 0, n = 0;
            long ones = 0;
            if (std::sscanf(calls[i].c_str(), "Pdl_RasterData %d %d ones=%ld", &bytes, &n, &ones) !=
                3)
                continue;
            // The plane width is rounded up to whole bytes: 620 at 1 bit, 1240 at 2 bits and 2479
            // at 4 bits.
            EXPECT_EQ(bytes, planeBytes);
            ASSERT_LT(i + 1, calls.size());
            // The flags take four bits per pixel, one for each plane, so 4958 pixels need 2479
            // bytes at every raster depth. The line count must equal that of the raster call just
            // before.
            EXPECT_EQ(calls[i + 1], "Pdl_InterpData 2479 0 " + std::to_string(n));
            lines += n;
        }
        // Without this sum the loop would also pass on a trace with no raster calls at all.
        EXPECT_EQ(lines, 2 * 7017);
        EXPECT_THAT(r.err, Not(HasSubstr("ERROR:")));
    }
}

TEST(HostFilter, RefusedInterpolationDataOrBlackRasterFailARegistrationJob) {
    TempDir dir;
    const std::string ppd = writeRegistrationJob(dir, 2);
    // Makes the library answer its interpolation data call with code 5, which must come back in
    // the filter's message.
    RunResult refused = runFilter(ppd, "ZVTestPdl_Fail=Pdl_InterpData:5", dir.file("cmyk.ras"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err, HasSubstr("ERROR: Interpolation data of page 1 refused (code 5)\n"));
    // The refusal falls inside page 1, so that page must not be closed as if it were whole.
    EXPECT_THAT(traceCalls(refused.out), Not(Contains("Pdl_EndPage")));

    ASSERT_EQ(renderCupsRaster(writeTwoPagePostScript(dir), dir.file("black.ras")).exitCode, 0);
    // The PPD still asks for registration correction, but this raster has no colour planes to take
    // the flags from.
    RunResult black = runFilter(ppd, "", dir.file("black.ras"));
    EXPECT_EQ(black.exitCode, 1);
    EXPECT_THAT(black.err, HasSubstr("registration correction needs CMYK raster"));
}

TEST(HostFilter, JobOptionsCannotChooseTheLibraryToLoadNorTheUser) {
    TempDir dir;
    const std::string ppd = writeTestPpd(dir);
    ASSERT_EQ(renderCupsRaster(writeTwoPagePostScript(dir), dir.file("job.ras")).exitCode, 0);
    // The keys are tried in another letter case and with a "..x" suffix too, so a plain exact
    // comparison of names would let some through. ZVCustom and PageSize are harmless and show that
    // the filter does not simply drop every job option.
    const std::string options =
        "ZVDriverRootPath=/tmp/evil/ zvdriverrootpath=/tmp/evil/ ZV_PdlWrapper_PdlPath..x=evil "
        "ZVInfo_CUPSCommLibPath=/tmp/evil.so ZVJobUser=mallory PageSize=Letter ZVCustom=kept";
    RunResult r = runFilter(ppd, options, dir.file("job.ras"), "alice");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The search covers the whole output, so the value may not turn up under any key, not just the
    // one it was given for.
    EXPECT_THAT(r.out, Not(HasSubstr("evil")));
    EXPECT_THAT(r.out, Not(HasSubstr("mallory")));
    EXPECT_THAT(r.out, HasSubstr("option ZVJobUser=alice\n"));
    EXPECT_THAT(r.out, HasSubstr("option ZVDriverRootPath=" ZV_TEST_PDL_DIR "/\n"));
    EXPECT_THAT(r.out, HasSubstr("option ZVCustom=kept\n"));
    EXPECT_THAT(r.out, HasSubstr("option PageSize=Letter\n"));
}

TEST(HostFilter, JobMarksOnPpdOptionsThatOnlyThePpdMaySetLeaveTheirDefaults) {
    TempDir dir;
    std::string ppd = readFile(writeTestPpd(dir));
    // Adds two pick-one options whose default is Safe and whose other choice is Evil. Because the
    // PPD declares them, the job's value could arrive as a marked choice instead of as a plain
    // option.
    for (const char *option : {"ZVTestLibPath", "ZV_TestDebugMode"})
        ppd += "*OpenUI *" + std::string(option) + "/T: PickOne\n*Default" + option + ": Safe\n*" +
               option + " Safe/Safe: \"\"\n*" + option + " Evil/Evil: \"\"\n" + "*CloseUI: *" +
               option + "\n";
    writeFile(dir.file("marked.ppd"), ppd, 0644);
    ASSERT_EQ(renderCupsRaster(writeTwoPagePostScript(dir), dir.file("job.ras")).exitCode, 0);
    RunResult r = runFilter(dir.file("marked.ppd"), "ZVTestLibPath=Evil ZV_TestDebugMode=Evil",
                            dir.file("job.ras"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The option must still be listed with the PPD's default; leaving it out altogether would fail
    // here.
    EXPECT_THAT(r.out, HasSubstr("option ZVTestLibPath=Safe\n"));
    EXPECT_THAT(r.out, HasSubstr("option ZV_TestDebugMode=Safe\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("Evil")));
}

TEST(HostFilter, RasterHeaderWhoseBytesPerLineDisagreeWithItsWidthIsRejected) {
    TempDir dir;
    const std::string ppd = writeTestPpd(dir);
    const std::string raster = dir.file("bad.ras");
    {
        int fd = open(raster.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        cups_raster_t *writer = cupsRasterOpen(fd, CUPS_RASTER_WRITE_COMPRESSED);
        // The header claims 20 bytes per line for 100 one-bit pixels, which need (100 + 7) / 8 =
        // 13.
        cups_page_header2_t header = blackRasterHeader(100, 4, 20);
        ASSERT_TRUE(cupsRasterWriteHeader2(writer, &header));
        unsigned char line[20] = {0xFF};
        // Four lines of 20 bytes are just what the header announces, so the stream is complete and
        // only the disagreement with the width can cause the refusal.
        for (int i = 0; i < 4; ++i) cupsRasterWritePixels(writer, line, sizeof line);
        // Closing the raster writer does not close the descriptor, so that is done separately and
        // afterwards.
        cupsRasterClose(writer);
        close(fd);
    }
    RunResult r = runFilter(ppd, "", raster);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("ERROR: Raster page 1 rejected: bytes per line 20 do not match "
                                 "width 100 at 1 bits per pixel (expected 13)\n"));
    // The page is refused before the library hears of it, yet the library must still be shut down.
    EXPECT_THAT(traceCalls(r.out),
                AllOf(Not(Contains(StartsWith("Pdl_StartPage"))), Contains("Pdl_Terminate")));
}

TEST(HostFilter, CutOrInvalidRasterStreamsFailTheJobWhileWholeOnesPrint) {
    TempDir dir;
    const std::string ppd = writeTestPpd(dir);
    for (bool compressed : {true, false}) {
        const std::string one = writeRasterStream(dir, compressed, 1);
        const std::string two = writeRasterStream(dir, compressed, 2);
        ASSERT_GT(two.size(), one.size() + 1000);
        std::vector<DamagedStream> cases = damagedStreams(one, two, 21);
        // A wholePages of -1 marks a stream that must print without error; any other value is the
        // number of pages finished before the job fails. Two stray bytes after the last page
        // therefore fail the job although both pages are complete.
        cases.push_back({"two whole pages", two, -1});
        cases.push_back({"bytes after the last page", two + "\x01\x02", 2});
        for (const DamagedStream &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (compressed ? ", compressed" : ", uncompressed"));
            writeFile(dir.file("case.ras"), c.stream);
            RunResult r = runFilter(ppd, "", dir.file("case.ras"));
            std::vector<std::string> calls = traceCalls(r.out);
            ASSERT_FALSE(calls.empty()) << r.err;
            EXPECT_EQ(calls.back(), "Pdl_Terminate");
            if (c.wholePages < 0) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_THAT(r.err, Not(HasSubstr("ERROR:")));
                EXPECT_THAT(calls, Contains("Pdl_EndJob"));
                EXPECT_THAT(calls, Contains("Pdl_EndPage").Times(2));
                continue;
            }
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_THAT(r.err, HasSubstr("ERROR: "));
            // The job still ends, after its whole pages, so the printer is not left waiting:
            // the open page (if any) is dropped, then the job is ended and the library unloaded.
            ASSERT_GE(calls.size(), 3u);
            EXPECT_THAT(std::vector<std::string>(calls.end() - 3, calls.end()),
                        ElementsAre("Pdl_CancelJob", "Pdl_EndJob", "Pdl_Terminate"));
            EXPECT_THAT(calls, Contains("Pdl_EndJob").Times(1));
            // A count of 0 is checked as well: the trace may then hold no Pdl_EndPage.
            EXPECT_THAT(calls, Contains("Pdl_EndPage").Times(c.wholePages));
        }
    }
}

// cupsd reads a filter's standard error line by line and takes the level from each line's
// prefix: a failure line without its own line end swallows the next message and its "ERROR:".
TEST(HostFilter, FailingJobWritesEachErrorMessageOnItsOwnLine) {
    TempDir dir;
    const std::string ppd = writeTestPpd(dir);
    ASSERT_EQ(renderCupsRaster(writeTwoPagePostScript(dir), dir.file("job.ras")).exitCode, 0);
    // The three calls fail at different depths: before any page, at the start of a page, and
    // within one.
    for (const char *entry : {"Pdl_StartJob", "Pdl_StartPage", "Pdl_RasterData"}) {
        SCOPED_TRACE(entry);
        RunResult r =
            runFilter(ppd, std::string("ZVTestPdl_Fail=") + entry + ":-1", dir.file("job.ras"));
        EXPECT_NE(r.exitCode, 0);
        ASSERT_FALSE(r.err.empty());
        EXPECT_EQ(r.err.back(), '\n');
        std::vector<std::string> errors;
        for (const std::string &line : splitLines(r.err)) {
            const size_t at = line.find("ERROR:");
            if (at == std::string::npos) continue;
            // The prefix must stand at the start of its line and occur only once. Two messages run
            // together would show a second "ERROR:" further along the same line.
            EXPECT_EQ(at, 0u) << line;
            EXPECT_EQ(line.find("ERROR:", at + 1), std::string::npos) << line;
            errors.push_back(line);
        }
        // The front end's failure line, then the filter's own message.
        ASSERT_GE(errors.size(), 2u) << r.err;
        // The expected text ends in the two UTF-8 bytes of a yen sign and a plain letter n, which
        // is not a line end.
        EXPECT_THAT(errors, Contains(AllOf(StartsWith("ERROR: src = libzorvan_pdlwrapper, line = "),
                                           HasSubstr(", err = -1\xC2\xA5n"))));
        EXPECT_THAT(errors.back(), AllOf(Not(StartsWith("ERROR: src = ")), HasSubstr("(code -1)")));
    }
}

TEST(HostFilter, MissingPpdOrWrongArgumentsFailWithAnErrorLine) {
    TempDir dir;
    RunOptions run;
    run.env = {"PPD=" + dir.file("missing.ppd")};
    RunResult r = runProgram({kHostFilter, "1", "u", "t", "1", ""}, run);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("ERROR: Unable to open the PPD file"));
    // Too few arguments must give the usage text, even though PPD still names a missing file.
    r = runProgram({kHostFilter, "1", "u"}, run);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("Usage:"));
}

TEST(HostFilter, SigtermCancelsTheJobInTheMiddleOfAPage) {
    TempDir dir;
    const std::string ppd = writeTestPpd(dir);
    ASSERT_EQ(renderCupsRaster(writeTwoPagePostScript(dir), dir.file("job.ras")).exitCode, 0);
    const std::string raster = readFile(dir.file("job.ras"));
    const std::string outPath = dir.file("out");

    int input[2];
    ASSERT_EQ(pipe(input), 0);
    pid_t pid = fork();
    // The child keeps no copy of the pipe's write end; with one open it would never see the end of
    // its own input. Output goes to files so that the parent can poll them while the filter runs.
    if (pid == 0) {
        dup2(input[0], 0);
        close(input[0]);
        close(input[1]);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        setenv("PPD", ppd.c_str(), 1);
        execl(kHostFilter.c_str(), kHostFilter.c_str(), "17", "alice", "t", "1", "", nullptr);
        // Reached only if execl fails; _exit leaves without running the test program's exit
        // handlers in the child.
        _exit(127);
    }
    close(input[0]);
    // Send the first part of the job and wait until its first band has been forwarded.
    const size_t part = raster.size() / 8;
    ASSERT_EQ(write(input[1], raster.data(), part), static_cast<ssize_t>(part));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls until raster has reached the library, so the signal lands inside an open page; the
    // deadline keeps a stuck filter from hanging the loop.
    while (readFile(outPath).find("Pdl_RasterData") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The signal goes out before the pipe is closed. The other way round, the filter could meet a
    // cut raster first and fail the job instead of cancelling it.
    kill(pid, SIGTERM);
    close(input[1]);  // as when the filter before it ends on the same cancel
    int status = 0;
    waitpid(pid, &status, 0);
    // The filter must handle the signal and exit by itself; being killed by it would skip the
    // cancel and terminate calls.
    ASSERT_TRUE(WIFEXITED(status)) << readFile(dir.file("err"));
    // A cancelled job is not a failed one, so the status is 0, unlike the 1 for a damaged stream.
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(dir.file("err"));
    std::vector<std::string> calls = traceCalls(readFile(outPath));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_THAT(std::vector<std::string>(calls.end() - 2, calls.end()),
                ElementsAre("Pdl_CancelJob", "Pdl_Terminate"));
    // A cancel ends without Pdl_EndJob, whereas a damaged stream is cancelled and then ended.
    EXPECT_THAT(calls, Not(Contains("Pdl_EndJob")));
}

}  // namespace
}  // namespace zv::test
