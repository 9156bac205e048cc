// zvstream-dump on command streams written here byte by byte: a closed job reads and exits 0; a
// stream cut inside a command, or one that stops before its end commands, exits 1 and names
// what is missing.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_util.h"

namespace {

TEST(StreamDumpProgram, ExitsNonZeroNamingWhatAStreamLacks) {
    // BeginJob, BeginMedia, BeginPage with one direct attribute (C2 01), EndPage; then the
    // closing EndMedia and EndJob.
    const std::string page = std::string("\x01\x02\x03\xC2\x01\x13", 6);
    const std::string whole = page + "\x12\x11";
    struct DumpCase {
        const char *what;
        std::string bytes;
        int exit;
        std::string message;  // in standard error
    };
    const DumpCase cases[] = {
        {"a closed job", whole, 0, ""},
        {"cut inside a command", std::string("\x01\x02\x03\xC2", 4), 1,
         "stream ends inside an attribute"},
        {"no EndMedia and EndJob", page, 1, "stream ends without EndMedia, EndJob"},
        {"cut after a page header", std::string("\x01\x02\x03\xC2\x01", 5), 1,
         "stream ends without EndPage, EndMedia, EndJob"},
        {"no EndJob", page + "\x12", 1, "stream ends without EndJob"},
        {"ends out of turn", page + "\x11\x12", 1, "EndJob at offset 6 closes nothing"},
        {"nothing at all", "", 1, "no commands"},
    };
    zv::test::TempDir dir("zvstreamdump");
    for (const DumpCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("stream.bin");
        zv::test::writeFile(path, c.bytes);
        const auto run = zv::test::runProgram({ZVSTREAM_DUMP, path});
        EXPECT_EQ(run.exitCode, c.exit) << run.err;
        if (c.exit == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_NE(run.out.find("EndJob"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
    }
    const std::string path = dir.file("piece.bin");
    zv::test::writeFile(path, page);
    EXPECT_EQ(zv::test::runProgram({ZVSTREAM_DUMP, "--fragment", path}).exitCode, 0);
}

}  // namespace
