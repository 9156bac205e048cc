// Reading a reply of known length over the transport seam, with the scripted test transport.
#include "comm/common/transport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/fake_transport.h"

namespace {

using zv::comm::ReadStatus;
using zv::test::FakeTransport;

const zv::comm::Deadline kDeadline =
    std::chrono::steady_clock::time_point(std::chrono::seconds(1234));

std::span<std::byte> Bytes(std::string &text) {
    return std::as_writable_bytes(std::span(text));
}

TEST(ReadFull, GathersPiecesAndStopsAtWhatEndedTheRead) {
    struct Case {
        const char *what;
        std::vector<FakeTransport::Event> script;
        size_t room;
        ReadStatus status;
        std::string got;
        int error;
    };
    const std::vector<Case> cases = {
        {"pieces fill it",
         {{.bytes = "ab"}, {.bytes = "cde"}, {.bytes = "f"}},
         6,
         ReadStatus::kData,
         "abcdef",
         0},
        {"timeout keeps what came",
         {{.bytes = "abc"}, {.status = ReadStatus::kTimeout}},
         6,
         ReadStatus::kTimeout,
         "abc",
         0},
        {"silence is a timeout", {}, 3, ReadStatus::kTimeout, "", 0},
        {"the printer closes",
         {{.bytes = "ab"}, {.status = ReadStatus::kEnd}},
         6,
         ReadStatus::kEnd,
         "ab",
         0},
        {"failure carries errno",
         {{.bytes = "a"}, {.status = ReadStatus::kError, .error = EIO}},
         4,
         ReadStatus::kError,
         "a",
         EIO},
        {"more claimed than room",
         {{.bytes = "ab"}, {.bytes = "cd", .claimed = 9}},
         4,
         ReadStatus::kError,
         "ab",
         EIO},
        {"data without bytes would spin",
         {{.bytes = "ab"}, {.bytes = ""}},
         4,
         ReadStatus::kError,
         "ab",
         EIO},
        {"nothing asked", {}, 0, ReadStatus::kData, "", 0},
    };
    for (const Case &c : cases) {
        FakeTransport transport;
        ASSERT_EQ(transport.Open("fake://printer"), 0);
        transport.script.assign(c.script.begin(), c.script.end());
        std::string buffer(c.room, '\0');
        const zv::comm::ReadResult result = ReadFull(transport, Bytes(buffer), kDeadline);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(buffer.substr(0, result.got), c.got) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        for (const auto &deadline : transport.readDeadlines)
            EXPECT_EQ(deadline, kDeadline) << c.what;
    }
}

TEST(ReadFull, ALongPieceIsNotLost) {
    FakeTransport transport;
    ASSERT_EQ(transport.Open("fake://printer"), 0);
    transport.Data("headerbody");
    std::string header(6, '\0'), body(4, '\0');
    ASSERT_EQ(ReadFull(transport, Bytes(header), kDeadline).status, ReadStatus::kData);
    ASSERT_EQ(ReadFull(transport, Bytes(body), kDeadline).status, ReadStatus::kData);
    EXPECT_EQ(header + "|" + body, "header|body");
}

TEST(ReadFull, AClosedTransportFails) {
    FakeTransport transport;
    std::string buffer(2, '\0');
    const auto result = ReadFull(transport, Bytes(buffer), kDeadline);
    EXPECT_EQ(result.status, ReadStatus::kError);
    EXPECT_EQ(result.error, EBADF);
}

}  // namespace
