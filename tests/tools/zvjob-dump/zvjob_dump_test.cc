// zvjob-dump on job streams written here byte by byte from the packet layout: a closed job lists
// and exits 0; a stream cut inside a packet, or one that stops before its end packets, exits 1
// and names what is missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// One packet: magic CD CA, version 1, flags, operation, request number, body length, two user
// words, status, then the body.
std::string Packet(uint16_t operation, const std::string &body, uint8_t flags = 0) {
    std::string p = {'\xCD', '\xCA', '\x01', static_cast<char>(flags)};
    const auto u16 = [&p](uint16_t v) {
        p += static_cast<char>(v >> 8);
        p += static_cast<char>(v & 0xFF);
    };
    u16(operation);
    u16(1);
    u16(static_cast<uint16_t>(body.size()));
    p += std::string(10, '\0');  // user words and status
    return p + body;
}

const std::string kJobStart = Packet(17, std::string(13, '\0'));
const std::string kBinderStart = Packet(20, std::string(4, '\0'));
const std::string kDocumentStart = Packet(23, std::string(4, '\0'));
const std::string kSend = Packet(26, std::string("\x01", 1) + "page data", 0);
const std::string kDocumentEnd = Packet(25, "");
const std::string kBinderEnd = Packet(22, "");
const std::string kJobEnd = Packet(19, std::string(1, '\0'));

TEST(JobDumpProgram, ExitsNonZeroNamingWhatAStreamLacks) {
    const std::string opened = kJobStart + kBinderStart + kDocumentStart + kSend;
    const std::string whole = opened + kDocumentEnd + kBinderEnd + kJobEnd;
    struct DumpCase {
        const char *what;
        std::string bytes;
        int exit;
        std::string message;  // in standard error
    };
    const DumpCase cases[] = {
        {"a closed job", whole, 0, ""},
        {"cut inside a packet header", whole.substr(0, whole.size() - kJobEnd.size() + 7), 1,
         "header cut short"},
        {"cut inside a packet body", opened.substr(0, opened.size() - 3), 1, "body cut short"},
        {"no end packets", opened, 1, "stream ends without DocumentEnd, BinderEnd, JobEnd"},
        {"no JobEnd", opened + kDocumentEnd + kBinderEnd, 1, "stream ends without JobEnd"},
        {"ends out of turn", opened + kBinderEnd + kDocumentEnd + kJobEnd, 1,
         "BinderEnd closes nothing that is open"},
        {"nothing at all", "", 1, "no packets"},
    };
    zv::test::TempDir dir("zvjobdump");
    for (const DumpCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("stream.bin");
        zv::test::writeFile(path, c.bytes);
        const auto run = zv::test::runProgram({ZVJOB_DUMP, path});
        EXPECT_EQ(run.exitCode, c.exit) << run.err;
        if (c.exit == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_NE(run.out.find("#6 JobEnd op=19"), std::string::npos) << run.out;
        } else {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
    }
    // A piece of a stream asked for as such lists without the close, but a cut still fails.
    const std::string path = dir.file("piece.bin");
    zv::test::writeFile(path, opened);
    EXPECT_EQ(zv::test::runProgram({ZVJOB_DUMP, "--fragment", path}).exitCode, 0);
    zv::test::writeFile(path, opened.substr(0, opened.size() - 3));
    EXPECT_EQ(zv::test::runProgram({ZVJOB_DUMP, "--fragment", path}).exitCode, 1);
}

}  // namespace
