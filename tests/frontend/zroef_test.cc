// The front end driven with the test page-data library: forwarding order, the flush after each
// call, the failure lines, calls on an unbound handle and the debug dumps.
#include "frontend/zroef_api.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "base/library.h"
#include "tests/frontend/option_chain.h"
#include "tests/support/test_util.h"

#ifndef ZV_TEST_PDL_DIR
#error "ZV_TEST_PDL_DIR names the folder of the test page-data libraries"
#endif

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using zv::test::OptionChain;

namespace {

// Runs the front end's calls against a small library that writes each call it gets as a text line
// to the output buffer. A test opens a handle with zroefInit, binds the library with
// zroefStartJob, forwards page data and ends with zroefTerm; Output reads back the lines and
// stderrOf() the error text. runDumpedJob() goes through a whole job with a given dump mode, and
// dumpFoldersWith() finds its folder in /tmp by a random marker. Library root and name are joined
// as they stand, so the root must end in a slash.
const std::string kPdlDir = std::string(ZV_TEST_PDL_DIR) + "/";
const std::string kTestPdl = "libzvtestpdl";
const std::string kTestPdlNoInterp = "libzvtestpdl_nointerp";

// Error texts carry a fixed line number, so the tests tell one failure from another by it. The hex
// escape ends before n, which is no hex digit.
std::string errorLine(int line, int err) {
    return "ERROR: src = libzorvan_pdlwrapper, line = " + std::to_string(line) +
           ", err = " + std::to_string(err) + "\xC2\xA5n\n";
}

// A fresh marker per job, so a test finds its own dump folder among others in /tmp.
std::string newMarker() {
    // Seeded once per process; later calls go on in the same sequence, so markers differ from job
    // to job.
    static std::mt19937_64 random{std::random_device{}()};
    return std::to_string(random());
}

// The job's output descriptor: a file the test reads back after every call.
class Output {
public:
    // dir_ must be declared before path_, since members are initialised in the order of
    // declaration and path_ is made from dir_.
    Output() : path_(dir_.file("out")) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~Output() { close(fd_); }
    int fd() const { return fd_; }
    std::string text() const { return zv::test::readFile(path_); }
    // Entry-point lines of the trace, without the recorded options.
    std::vector<std::string> calls() const {
        std::vector<std::string> calls;
        for (std::string &line : zv::test::splitLines(text()))
            if (line.starts_with("Pdl_")) calls.push_back(line);
        return calls;
    }
    std::string lastLine() const {
        std::vector<std::string> lines = zv::test::splitLines(text());
        return lines.empty() ? "" : lines.back();
    }

private:
    zv::test::TempDir dir_;
    std::string path_;
    int fd_;
};

// Options that load the named test library, plus any extra ones.
void addLibraryOptions(OptionChain &options, const std::string &root, const std::string &name) {
    options.add("ZVDriverRootPath", root);
    options.add("ZV_PdlWrapper_PdlPath", name);
}

bool libraryLoaded(const std::string &name) {
    // Asks the loader about the very path the front end builds, root plus name plus ".so", so
    // tests can see when the library goes away.
    return zv::base::Library::IsLoaded((kPdlDir + name + ".so").c_str());
}

// Dump folders in /tmp whose option list carries the marker.
std::vector<std::string> dumpFoldersWith(const std::string &marker) {
    std::vector<std::string> found;
    DIR *tmp = opendir("/tmp");
    if (tmp == nullptr) return found;
    while (dirent *entry = readdir(tmp)) {
        std::string name = entry->d_name;
        if (!name.starts_with("zvdrv")) continue;
        std::string folder = "/tmp/" + name;
        // The line break belongs to the search text: without it the marker 12 would also match
        // 123.
        if (zv::test::readFile(folder + "/optlist.txt").find("ZVTestMarker = " + marker + "\n") !=
            std::string::npos)
            found.push_back(folder);
    }
    closedir(tmp);
    return found;
}

mode_t modeOf(const std::string &path) {
    struct stat st {};
    // lstat reports a link itself and not its target. If the call fails the record stays zero, and
    // mode 0 matches none of the expected modes.
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs a call and returns what it wrote to standard error.
std::string stderrOf(const std::function<void()> &call) {
    // GoogleTest allows one stderr capture at a time, so the call must not capture again.
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
}

TEST(FrontEnd, ForwardsEveryCallInOrderAndFlushesEachToTheOutputAtOnce) {
    Output out;
    OptionChain options;
    addLibraryOptions(options, kPdlDir, kTestPdl);
    ZroefHandle *handle = zroefInit("Zorvan LBP-M100", out.fd());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(out.text(), "");  // nothing is loaded before the job starts

    ZROEFDev device{};
    // Mode 2 alone makes the library allocate no parameter block, as the options lack
    // "ZVNeedInterpData", so device has nothing to free.
    ASSERT_EQ(zroefStartJob(handle, options.head(), 2, 5, &device), 0);
    // The library records the options in list order after its own line, so the last line is the
    // option added last.
    EXPECT_EQ(out.lastLine(), "option ZV_PdlWrapper_PdlPath=" + kTestPdl);

    int page[5] = {100, 3, 6, 1, 9};
    ASSERT_EQ(zroefStartPage(handle, page), 0);
    EXPECT_EQ(out.lastLine(), "Pdl_StartPage 100 3 6 1 9");

    unsigned char band[13 * 3] = {0xFF, 0x01};
    // 0xFF has eight set bits and 0x01 one, hence ones=9. The 12345 does not reach the library,
    // whose entry point takes no such argument.
    ASSERT_EQ(zroefRasterData(handle, band, 13, 12345, 3), 0);
    EXPECT_EQ(out.lastLine(), "Pdl_RasterData 13 3 ones=9");

    ASSERT_EQ(zroefAttributeData(handle, band, 13, 7, 3, 8), 0);
    EXPECT_EQ(out.lastLine(), "Pdl_AttributeData 13 7 3 8");

    int range[2] = {1, 5};
    ASSERT_EQ(zroefInterpData(handle, band, 13, 4, 3, range), 0);
    EXPECT_EQ(out.lastLine(), "Pdl_InterpData 13 4 3 range=1,5");
    // A null range is allowed and passed on as null; a range that is given but empty is refused.
    ASSERT_EQ(zroefInterpData(handle, band, 13, 4, 3, nullptr), 0);
    EXPECT_EQ(out.lastLine(), "Pdl_InterpData 13 4 3");

    ASSERT_EQ(zroefEndPage(handle), 0);
    EXPECT_EQ(out.lastLine(), "Pdl_EndPage");
    ASSERT_EQ(zroefEndJob(handle), 0);
    EXPECT_EQ(out.lastLine(), "Pdl_EndJob");
    ASSERT_EQ(zroefCancelJob(handle), 0);
    EXPECT_EQ(out.lastLine(), "Pdl_CancelJob");
    // The library stays loaded through the end of the job and goes only with zroefTerm.
    EXPECT_TRUE(libraryLoaded(kTestPdl));
    ASSERT_EQ(zroefTerm(handle), 0);
    EXPECT_FALSE(libraryLoaded(kTestPdl));

    EXPECT_THAT(out.calls(),
                ElementsAre("Pdl_Initialize model=Zorvan LBP-M100 dump=no",
                            "Pdl_StartJob registration=2 reserved=5 device=yes",
                            "Pdl_StartPage 100 3 6 1 9", "Pdl_RasterData 13 3 ones=9",
                            "Pdl_AttributeData 13 7 3 8", "Pdl_InterpData 13 4 3 range=1,5",
                            "Pdl_InterpData 13 4 3", "Pdl_EndPage", "Pdl_EndJob", "Pdl_CancelJob",
                            "Pdl_Terminate"));
}

TEST(FrontEnd, CallsBeforeAJobIsBoundForwardNothingAndSucceed) {
    Output out;
    ZroefHandle *handle = zroefInit("Zorvan LBP-M100", out.fd());
    ASSERT_NE(handle, nullptr);
    int page[5] = {64, 2, 6, 0, 0};
    unsigned char band[16] = {};
    int range[2] = {0, 1};
    // zroefInit binds no library, so each call has nothing to forward to and returns 0 without an
    // error line. Even zroefTerm leaves the output empty.
    std::string err = stderrOf([&] {
        EXPECT_EQ(zroefStartPage(handle, page), 0);
        EXPECT_EQ(zroefRasterData(handle, band, 8, 0, 2), 0);
        EXPECT_EQ(zroefAttributeData(handle, band, 8, 0, 2, 0), 0);
        EXPECT_EQ(zroefInterpData(handle, band, 8, 0, 2, range), 0);
        EXPECT_EQ(zroefEndPage(handle), 0);
        EXPECT_EQ(zroefEndJob(handle), 0);
        EXPECT_EQ(zroefCancelJob(handle), 0);
        EXPECT_EQ(zroefTerm(handle), 0);
    });
    EXPECT_EQ(err, "");
    EXPECT_EQ(out.text(), "");
}

TEST(FrontEnd, JobStartFailuresWriteTheirLinesAndReturnTheirCodes) {
    // handleEnded tells who ends the handle. When loading or Pdl_Initialize fails, the caller
    // still has it and must call zroefTerm; when Pdl_StartJob fails, the front end has ended it
    // already.
    struct Case {
        const char *what;
        std::string root;
        std::string library;
        const char *model;
        std::string extraKey, extraValue;
        int result;
        std::string lines;
        bool handleEnded;
    };
    // The first three fail to load the library and share one line. Without the slash the path runs
    // folder and file name together. The last uses the steering option, where "Pdl_StartJob:-1"
    // names the entry point and its code, and -1 comes back as both result and err.
    const std::vector<Case> cases = {
        {"root without its final slash", ZV_TEST_PDL_DIR, kTestPdl, "M", "", "", 1,
         errorLine(514, 0), false},
        {"no such library", kPdlDir, "libzvnosuchpdl", "M", "", "", 1, errorLine(514, 0), false},
        {"no root: bare name not on the loader's path", "", kTestPdl, "M", "", "", 1,
         errorLine(514, 0), false},
        {"Pdl_Initialize gives no context", kPdlDir, kTestPdl, "ZVTest-NoContext", "", "", 1,
         errorLine(596, 0), false},
        {"Pdl_StartJob fails", kPdlDir, kTestPdl, "M", "ZVTestPdl_Fail", "Pdl_StartJob:-1", -1,
         errorLine(633, -1), true},
    };
    for (const Case &c : cases) {
        Output out;
        OptionChain options;
        if (!c.root.empty()) options.add("ZVDriverRootPath", c.root);
        options.add("ZV_PdlWrapper_PdlPath", c.library);
        if (!c.extraKey.empty()) options.add(c.extraKey, c.extraValue);
        ZroefHandle *handle = zroefInit(c.model, out.fd());
        ASSERT_NE(handle, nullptr);
        int result = 0;
        std::string err =
            stderrOf([&] { result = zroefStartJob(handle, options.head(), 0, 0, nullptr); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(err, c.lines) << c.what;
        if (c.handleEnded) {
            // The handle is gone: Pdl_Terminate ran and the library was unloaded.
            EXPECT_EQ(out.calls().back(), "Pdl_Terminate") << c.what;
            EXPECT_FALSE(libraryLoaded(c.library)) << c.what;
        } else {
            EXPECT_EQ(zroefTerm(handle), 0) << c.what;
            EXPECT_FALSE(libraryLoaded(c.library)) << c.what;
        }
    }
}

TEST(FrontEnd, FailedForwardsReturnTheGeneratorsCodeWithoutAFlush) {
    struct Case {
        const char *entry;
        int line;
        std::function<int(ZroefHandle *)> call;
    };
    static unsigned char band[8] = {};
    static int page[5] = {64, 1, 6, 0, 0};
    const std::vector<Case> cases = {
        {"Pdl_StartPage", 703, [](ZroefHandle *h) { return zroefStartPage(h, page); }},
        {"Pdl_RasterData", 782, [](ZroefHandle *h) { return zroefRasterData(h, band, 8, 0, 1); }},
        {"Pdl_AttributeData", 857,
         [](ZroefHandle *h) { return zroefAttributeData(h, band, 8, 0, 1, 0); }},
        {"Pdl_InterpData", 952,
         [](ZroefHandle *h) { return zroefInterpData(h, band, 8, 0, 1, nullptr); }},
        {"Pdl_EndPage", 1018, [](ZroefHandle *h) { return zroefEndPage(h); }},
        {"Pdl_EndJob", 1078, [](ZroefHandle *h) { return zroefEndJob(h); }},
        {"Pdl_CancelJob", 1143, [](ZroefHandle *h) { return zroefCancelJob(h); }},
    };
    for (const Case &c : cases) {
        Output out;
        OptionChain options;
        addLibraryOptions(options, kPdlDir, kTestPdl);
        // Gives for example "Pdl_EndPage:-7". zroefStartJob itself succeeds, since no case names
        // that entry point.
        options.add("ZVTestPdl_Fail", std::string(c.entry) + ":-7");
        ZroefHandle *handle = zroefInit("M", out.fd());
        ASSERT_EQ(zroefStartJob(handle, options.head(), 0, 0, nullptr), 0) << c.entry;
        // Taken after the flush of the job start. The library has recorded the failing call in its
        // buffer by the time it returns -7, so an unchanged text proves that the front end did not
        // flush.
        const std::string before = out.text();
        int result = 0;
        std::string err = stderrOf([&] { result = c.call(handle); });
        EXPECT_EQ(result, -7) << c.entry;
        EXPECT_EQ(err, errorLine(c.line, -7)) << c.entry;
        EXPECT_EQ(out.text(), before) << c.entry << ": the failed call was flushed";
        zroefTerm(handle);
        // The held line comes out when zroefTerm lets Pdl_Terminate flush. The leading line break
        // excludes the recorded option, which also contains the entry point's name.
        EXPECT_THAT(out.text(), HasSubstr(std::string("\n") + c.entry));
    }
}

TEST(FrontEnd, CallsWithoutAHandleFailWithTheirLines) {
    struct Case {
        int line;
        std::function<int()> call;
    };
    unsigned char band[8] = {};
    int page[5] = {};
    OptionChain options{{"A", "b"}};
    // Each entry point has its own line for a null handle, with err 0 and result 1.
    const std::vector<Case> cases = {
        {455, [&] { return zroefStartJob(nullptr, options.head(), 0, 0, nullptr); }},
        {668, [&] { return zroefStartPage(nullptr, page); }},
        {743, [&] { return zroefRasterData(nullptr, band, 8, 0, 1); }},
        {819, [&] { return zroefAttributeData(nullptr, band, 8, 0, 1, 0); }},
        {919, [&] { return zroefInterpData(nullptr, band, 8, 0, 1, nullptr); }},
        {985, [] { return zroefEndPage(nullptr); }},
        {1050, [] { return zroefEndJob(nullptr); }},
        {1115, [] { return zroefCancelJob(nullptr); }},
        {1175, [] { return zroefTerm(nullptr); }},
    };
    for (const Case &c : cases) {
        int result = 0;
        std::string err = stderrOf([&] { result = c.call(); });
        EXPECT_EQ(result, 1) << c.line;
        EXPECT_EQ(err, errorLine(c.line, 0)) << c.line;
    }
    // A job start without options, and a second start of a started handle, are refused alike.
    Output out;
    ZroefHandle *handle = zroefInit("M", out.fd());
    // The refused start leaves the handle usable: the next one with options succeeds.
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(zroefStartJob(handle, nullptr, 0, 0, nullptr), 1); }),
              errorLine(455, 0));
    OptionChain job;
    addLibraryOptions(job, kPdlDir, kTestPdl);
    ASSERT_EQ(zroefStartJob(handle, job.head(), 0, 0, nullptr), 0);
    // The second start is refused before the library is touched, so Pdl_Initialize appears once in
    // the trace and the first job can still be ended.
    EXPECT_EQ(stderrOf([&] { EXPECT_EQ(zroefStartJob(handle, job.head(), 0, 0, nullptr), 1); }),
              errorLine(455, 0));
    zroefTerm(handle);
    EXPECT_THAT(out.calls(), testing::Contains("Pdl_Initialize model=M dump=no").Times(1));
}

TEST(FrontEnd, InitWithoutAModelNameEndsThePartialHandle) {
    ZroefHandle *handle = nullptr;
    // Two lines are expected, the first with err 0 and the second with err 1. No handle comes
    // back, so there is nothing to end.
    std::string err = stderrOf([&] { handle = zroefInit(nullptr, 1); });
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(err, errorLine(427, 0) + errorLine(433, 1));
}

TEST(FrontEnd, InterpDataIsRefusedForEmptyDataOrAnEmptyRange) {
    // Zero bytes per line and zero or negative lines are refused, and a range must start below its
    // end, so {4, 4} holds nothing. An empty vector here means that no range is passed.
    struct Case {
        const char *what;
        int bytesPerLine, lines;
        std::vector<int> range;
    } cases[] = {{"no bytes per line", 0, 3, {}},
                 {"no lines", 8, 0, {}},
                 {"negative lines", 8, -1, {}},
                 {"range start equals end", 8, 3, {4, 4}},
                 {"range start after end", 8, 3, {5, 4}}};
    Output out;
    OptionChain options;
    addLibraryOptions(options, kPdlDir, kTestPdl);
    ZroefHandle *handle = zroefInit("M", out.fd());
    ASSERT_EQ(zroefStartJob(handle, options.head(), 0, 0, nullptr), 0);
    unsigned char band[64] = {};
    for (Case &c : cases) {
        int result = 0;
        std::string err = stderrOf([&] {
            result = zroefInterpData(handle, band, c.bytesPerLine, 0, c.lines,
                                     c.range.empty() ? nullptr : c.range.data());
        });
        EXPECT_EQ(result, 1) << c.what;
        EXPECT_EQ(err, errorLine(925, 0)) << c.what;
    }
    zroefTerm(handle);
    // The refusal comes before the library, so no trace is left even after the final flush.
    EXPECT_THAT(out.text(), testing::Not(HasSubstr("Pdl_InterpData")));
}

TEST(FrontEnd, LibraryWithoutInterpDataBindsAndOnlyInterpDataFails) {
    Output out;
    OptionChain options;
    // This build of the library has no Pdl_InterpData. The front end treats the entry point as
    // optional when it binds and reports its absence only on the call.
    addLibraryOptions(options, kPdlDir, kTestPdlNoInterp);
    ZroefHandle *handle = zroefInit("M", out.fd());
    ASSERT_EQ(zroefStartJob(handle, options.head(), 0, 0, nullptr), 0);
    int page[5] = {64, 1, 6, 0, 0};
    unsigned char band[8] = {};
    EXPECT_EQ(zroefStartPage(handle, page), 0);
    int result = 0;
    EXPECT_EQ(stderrOf([&] { result = zroefInterpData(handle, band, 8, 0, 1, nullptr); }),
              errorLine(969, 0));
    EXPECT_EQ(result, 1);
    // The failed call does not end the page; later calls go through as usual.
    EXPECT_EQ(zroefRasterData(handle, band, 8, 0, 1), 0);
    EXPECT_EQ(zroefEndPage(handle), 0);
    EXPECT_EQ(zroefEndJob(handle), 0);
    zroefTerm(handle);
    EXPECT_THAT(out.calls(), ElementsAre(HasSubstr("Pdl_Initialize"), HasSubstr("Pdl_StartJob"),
                                         "Pdl_StartPage 64 1 6 0 0", "Pdl_RasterData 8 1 ones=0",
                                         "Pdl_EndPage", "Pdl_EndJob", "Pdl_Terminate"));
}

// One whole job with the dump mode set; returns the dump folders that carry its marker.
struct DumpedJob {
    std::string output;
    std::vector<std::string> folders;
};
// The caller's options come first and the library, mode and marker options are added behind them,
// so a test can place other spellings ahead of the plain ones. The raster must hold the same
// number of bytes for each line, and height must be at least 1.
DumpedJob runDumpedJob(const std::string &mode, const std::vector<unsigned char> &raster, int width,
                       int height, OptionChain &options, const std::string &marker) {
    Output out;
    addLibraryOptions(options, kPdlDir, kTestPdl);
    options.add("ZV_PdlWrapper_DebugMode", mode);
    options.add("ZVTestMarker", marker);
    ZroefHandle *handle = zroefInit("M", out.fd());
    EXPECT_EQ(zroefStartJob(handle, options.head(), 0, 0, nullptr), 0);
    int page[5] = {width, height, 6, 0, 0};
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(zroefStartPage(handle, page), 0);
        const int bytesPerLine = static_cast<int>(raster.size()) / height;
        // The raster call takes a writable pointer, so each page works on its own copy.
        std::vector<unsigned char> copy = raster;
        // Two bands per page.
        EXPECT_EQ(zroefRasterData(handle, copy.data(), bytesPerLine, 0, 1), 0);
        // The second band starts one line down. With height 1 it has no lines, and the call is
        // still expected to return 0.
        EXPECT_EQ(zroefRasterData(handle, copy.data() + bytesPerLine, bytesPerLine, 0, height - 1),
                  0);
        EXPECT_EQ(zroefEndPage(handle), 0);
    }
    EXPECT_EQ(zroefEndJob(handle), 0);
    // Must come before the results are gathered: the library's last flush happens here, and its
    // line belongs to the output.
    EXPECT_EQ(zroefTerm(handle), 0);
    return {out.text(), dumpFoldersWith(marker)};
}

TEST(FrontEnd, DumpModeZeroWritesNoFiles) {
    const std::string marker = newMarker();
    OptionChain options;
    std::vector<unsigned char> raster(4 * 3, 0x0F);
    DumpedJob job = runDumpedJob("0", raster, 32, 3, options, marker);
    EXPECT_TRUE(job.folders.empty());
    EXPECT_THAT(job.output, HasSubstr("Pdl_Initialize model=M dump=no"));
    EXPECT_THAT(job.output, HasSubstr("Pdl_Terminate"));
}

TEST(FrontEnd, DumpModeOneCopiesPageDataAndWritesPrivateDumpFiles) {
    const std::string marker = newMarker();
    // The first three hold private values that the option list must blank. The 1500 characters
    // show that a long value is written in full.
    OptionChain options{{"ZVSecuredPrint", "1234"},
                        {"ZVUsrPassword", "pw"},
                        {"ZVJobAccount", "7_99"},
                        {"Long", std::string(1500, 'v')}};
    std::vector<unsigned char> raster(125 * 3);
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<unsigned char>(i);
    DumpedJob job = runDumpedJob("1", raster, 1000, 3, options, marker);
    ASSERT_EQ(job.folders.size(), 1u);
    const std::string folder = job.folders[0];

    EXPECT_THAT(folder, testing::MatchesRegex("/tmp/zvdrv[0-9]+_[A-Za-z0-9]{6}"));
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const char *name : {"pdldata.bin", "optlist.txt", "1.pbm", "2.pbm", "jobtime.txt"})
        EXPECT_EQ(modeOf(folder + "/" + name), 0600u) << name;

    // The output and "pdldata.bin" got the same bytes (the trace up to Pdl_Terminate, which the
    // test library writes after the last flush of the front end).
    const std::string data = zv::test::readFile(folder + "/pdldata.bin");
    EXPECT_THAT(job.output, HasSubstr("Pdl_Initialize model=M dump=yes"));
    EXPECT_TRUE(job.output.starts_with(data));
    EXPECT_THAT(data, HasSubstr("Pdl_EndJob\n"));

    const std::string list = zv::test::readFile(folder + "/optlist.txt");
    EXPECT_EQ(list, "ZVSecuredPrint = \nZVUsrPassword = \nZVJobAccount = \nLong = " +
                        std::string(1500, 'v') + "\nZVDriverRootPath = " + kPdlDir +
                        "\nZV_PdlWrapper_PdlPath = " + kTestPdl +
                        "\nZV_PdlWrapper_DebugMode = 1\nZVTestMarker = " + marker + "\n");

    // Built from iterators so that zero bytes in the raster do not end the string.
    const std::string image(raster.begin(), raster.end());
    // Both bands join into one image, and each page has its own file. The width 1000 is rounded up
    // to a multiple of 32: 1000 / 32 = 31.25 becomes 32, which makes 1024.
    EXPECT_EQ(zv::test::readFile(folder + "/1.pbm"), "P4 1024 3 " + image);
    EXPECT_EQ(zv::test::readFile(folder + "/2.pbm"), "P4 1024 3 " + image);
    EXPECT_THAT(zv::test::readFile(folder + "/jobtime.txt"),
                testing::MatchesRegex(
                    R"(zroefStartJob ~ zroefEndJob = [0-9]+ \(sec\) [0-9]+ \(micro sec\))"));
    // The folder lies outside any TempDir, so the test removes it itself.
    zv::test::removeTree(folder);
}

TEST(FrontEnd, GuardedKeysReachTheGeneratorOnlyInTheirFirstPlainSpellingAndSecretsAreNotDumped) {
    const std::string marker = newMarker();
    // Two kinds of key are mixed here. Other spellings of the user, root path and debug mode keys,
    // with a prefix, another case or a ".." tail, must be dropped. The password, account and
    // secured print keys reach the library in such spellings, but their values must not show in
    // the dump.
    OptionChain options{{"ZVJobUser", "alice"},
                        {"updf:ZVJobUser", "victim"},
                        {"ps:zvjobuser..x", "victim"},
                        {"ps:ZVDriverRootPath", "/tmp/evil/"},
                        {"updf:ZV_PdlWrapper_DebugMode", "2"},
                        {"updf:ZVUsrPassword", "pw-secret"},
                        {"zvjobaccount..1", "7_acct-secret"},
                        {"ps:ZVSecuredPrint", "sp-secret"}};
    testing::internal::CaptureStderr();
    DumpedJob job =
        runDumpedJob("1", std::vector<unsigned char>(4 * 3, 0x0F), 32, 3, options, marker);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(job.folders.size(), 1u);
    const std::string list = zv::test::readFile(job.folders[0] + "/optlist.txt");
    zv::test::removeTree(job.folders[0]);

    EXPECT_THAT(job.output, HasSubstr("option ZVJobUser=alice\n"));
    // Checks the trace, the dumped option list and the error text, so a dropped value must not
    // appear even in the message that reports it.
    for (const std::string &text : {job.output, list, err}) {
        EXPECT_THAT(text, Not(HasSubstr("victim")));
        EXPECT_THAT(text, Not(HasSubstr("evil")));
    }
    // The generator gets the secrets (the test library traces them); the dump does not.
    EXPECT_THAT(list, Not(HasSubstr("-secret")));
    EXPECT_THAT(err, Not(HasSubstr("-secret")));
    EXPECT_THAT(list, HasSubstr("updf:ZVUsrPassword = \n"));
    // The plain option with 1 counts although the prefixed one with 2 comes first in the list.
    EXPECT_THAT(list, HasSubstr("ZV_PdlWrapper_DebugMode = 1\n"));
    EXPECT_THAT(err, HasSubstr("DEBUG: Job option \"updf:ZV_PdlWrapper_DebugMode\" dropped"));
}

TEST(FrontEnd, DumpModeTwoSendsPageDataOnlyToTheDumpFile) {
    const std::string marker = newMarker();
    OptionChain options;
    std::vector<unsigned char> raster(4 * 2, 0xAA);
    DumpedJob job = runDumpedJob("2", raster, 32, 2, options, marker);
    ASSERT_EQ(job.folders.size(), 1u);
    const std::string data = zv::test::readFile(job.folders[0] + "/pdldata.bin");
    EXPECT_EQ(job.output, "");
    // The library sees no separate dump descriptor, because in this mode the dump file is itself
    // the output.
    EXPECT_THAT(data, HasSubstr("Pdl_Initialize model=M dump=no"));
    // Pdl_Terminate is in the file too: the library's last flush still goes there.
    EXPECT_THAT(data, HasSubstr("Pdl_EndJob\nPdl_Terminate\n"));
    zv::test::removeTree(job.folders[0]);
}

// Runs a function in a child that has become another user (nobody), as a second local user
// would act; its exit status, or -1 when the child could not become that user.
int asOtherUser(const std::function<int()> &fn) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Groups and group id go before the user id, because without root the process could no
        // longer change them. Setting the real, effective and saved ids leaves no way back.
        if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
            setresuid(65534, 65534, 65534) != 0)
            _exit(255);
        // Masked to 0..127, so a result cannot be mistaken for the 255 that means the switch
        // failed.
        _exit(fn() & 0x7f);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

TEST(FrontEnd, NamesAnotherUserTookInTmpNeitherStopADumpedJobNorReceiveItsFiles) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    // The other user's victim folder, open to all, where a followed link would put job data.
    zv::test::TempDir victim;
    ASSERT_EQ(chmod(victim.path().c_str(), 0777), 0);
    enum class Squat { folder, link, file };
    const struct {
        const char *what;
        Squat squat;
        const char *mode;
    } cases[] = {{"folders", Squat::folder, "1"},
                 {"links to a folder of the squatter", Squat::link, "1"},
                 {"plain files", Squat::file, "2"},
                 {"links, page data only in the dump", Squat::link, "2"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every name the folder could have had by the time and "@" scheme, for the next seconds.
        const long now = static_cast<long>(std::time(nullptr));
        std::vector<std::string> names;
        // Four seconds with eleven names each make 44 names: the bare one and those with one to
        // ten "@" behind it.
        for (long t = now; t <= now + 3; ++t) {
            std::string name = "/tmp/zvdrv" + std::to_string(t);
            for (int at = 0; at < 11; ++at, name += '@') names.push_back(name);
        }
        const int squatted = asOtherUser([&] {
            int made = 0;
            for (const std::string &name : names) {
                const bool ok = c.squat == Squat::folder ? mkdir(name.c_str(), 0777) == 0
                                : c.squat == Squat::link
                                    ? symlink(victim.path().c_str(), name.c_str()) == 0
                                    : creat(name.c_str(), 0666) >= 0;
                made += ok ? 1 : 0;
            }
            return made == static_cast<int>(names.size()) ? 0 : 1;
        });
        EXPECT_EQ(squatted, 0) << "the other user could not take every name";

        const std::string marker = newMarker();
        OptionChain options;
        std::vector<unsigned char> raster(4, 0x5A);
        DumpedJob job = runDumpedJob(c.mode, raster, 32, 1, options, marker);
        // Done before the next assertion, which could leave the test and the names behind.
        // remove() deletes a link itself, not the folder it points to.
        for (const std::string &name : names) remove(name.c_str());
        ASSERT_EQ(job.folders.size(), 1u);
        const std::string folder = job.folders[0];
        struct stat info {};
        // lstat again, so that a link to a folder would not pass as a folder.
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, 0u);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        EXPECT_EQ(zv::test::readFile(folder + "/1.pbm"), "P4 32 1 " + std::string(4, 'Z'));
        EXPECT_THAT(zv::test::readFile(folder + "/pdldata.bin"), HasSubstr("Pdl_EndJob\n"));
        EXPECT_TRUE(std::filesystem::is_empty(victim.path()));
        zv::test::removeTree(folder);
    }
}

TEST(FrontEnd, JobsStartedInTheSameSecondGetFoldersOfTheirOwn) {
    std::vector<std::string> folders;
    for (int i = 0; i < 3; ++i) {
        // Each job needs its own marker, or the second search would find two folders.
        const std::string marker = newMarker();
        OptionChain options;
        std::vector<unsigned char> raster(4, 0x01);
        DumpedJob job = runDumpedJob("1", raster, 32, 1, options, marker);
        ASSERT_EQ(job.folders.size(), 1u);
        folders.push_back(job.folders[0]);
    }
    // Holds as well if the clock moves on between jobs; within one second the six characters at
    // the end of the name must differ.
    EXPECT_NE(folders[0], folders[1]);
    EXPECT_NE(folders[1], folders[2]);
    EXPECT_NE(folders[0], folders[2]);
    // Removed only now, so the three folders exist side by side and no name becomes free again in
    // between.
    for (const std::string &folder : folders) zv::test::removeTree(folder);
}

}  // namespace
