// zvbidi-query's command line: usage errors exit 2 with the usage line, and a query that cannot
// reach its queue exits 1 with "zvbidi-query: <why>" and prints nothing on standard output. The
// CUPS server named is a loopback port nothing listens on. The queries that reach a printer run
// in the roads (tests/roads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

TEST(ZvbidiQuery, UsageErrorsExit2AndUnreachableQueuesExit1WithTheReason) {
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    const std::vector<Row> rows = {
        {{}, 2, "zvbidi-query: usage: "},
        {{"q"}, 2, "zvbidi-query: usage: "},
        {{"q", "toner"}, 2, "zvbidi-query: usage: "},
        {{"q", "status", "extra"}, 2, "zvbidi-query: usage: "},
        {{"--pdl"}, 2, "zvbidi-query: usage: "},
        {{"--pdl=", "q", "status"}, 2, "zvbidi-query: usage: "},
        {{"--colour", "x", "q", "status"}, 2, "zvbidi-query: usage: "},
        {{"q", "status"}, 1, "zvbidi-query: cannot read the PPD of queue q\n"},
        {{"--driver-folder", "/nowhere", "q", "info"},
         1,
         "zvbidi-query: cannot read the PPD of queue q\n"},
        // With the PDL type and the driver folder given no PPD is needed: the routing itself
        // finds no device URI for the queue.
        {{"--pdl", "HBQLM", "--driver-folder=/usr/lib/Zorvan/CUPS_QLMR", "q", "consumables"},
         1,
         "zvbidi-query: the printer of q did not answer (result -1)\n"},
        {{"--pdl", "PS", "--driver-folder", "/usr/lib/Zorvan/CUPS_QLMR", "q", "status"},
         1,
         "zvbidi-query: the printer of q did not answer (result -1)\n"},
    };
    zv::test::RunOptions options;
    // The built program finds its libraries where they are installed; outside the sandbox the
    // relay library is taken from the build.
    options.env = {"CUPS_SERVER=127.0.0.1:1", "LD_LIBRARY_PATH=" ZV_BINARY_DIR "/lib"};
    for (const Row &row : rows) {
        std::vector<std::string> argv = {ZV_BIDI_QUERY};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const zv::test::RunResult run = zv::test::runProgram(argv, options);
        std::string shown;
        for (const std::string &arg : row.args) shown += " " + arg;
        EXPECT_EQ(run.exitCode, row.exitCode) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.substr(0, row.err.size()), row.err) << shown;
        EXPECT_EQ(run.out, "") << shown;
    }
}

}  // namespace
