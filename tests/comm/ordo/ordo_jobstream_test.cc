/*
 * Checks the writers of job-stream packets, mostly by reading their bytes back with a separate
 * reader, so that a mistake shared by writer and test is less likely to pass. Each writer fills a
 * caller's buffer with a 20-byte header and a body and returns the total length, or 0 when it
 * refuses. Two packets are also compared byte by byte, and the last test covers the size limits,
 * missing values and the request counter.
 */
#include "comm/ordo/ordo_jobstream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two different words, so swapped halves or a wrong byte order would show in the header.
const _UserInfo kUser{0x11223344u, 0x55667788u};

// Reads one packet back with the independent reader and checks the header every job-stream
// packet shares.
zvjobdump::Packet readBack(const Bytes &buffer, int length, uint16_t operation, uint8_t flags) {
    EXPECT_GT(length, 0);
    const auto stream =
        zvjobdump::read_job_stream(std::span(buffer.data(), static_cast<std::size_t>(length)));
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(stream.packets.size(), 1u);
    // The EXPECT checks above do not stop the function, so an empty result has to be caught before
    // the first packet is used.
    if (stream.packets.empty()) return {};
    const auto &p = stream.packets[0];
    EXPECT_EQ(p.version, 0x10);
    EXPECT_EQ(p.flags, flags);
    EXPECT_EQ(p.operation, operation);
    // The HVX_ORDO writers put request number 1 into the packet. A running number comes from the
    // make_ functions and their counter.
    EXPECT_EQ(p.request, 1);
    EXPECT_EQ(p.user0, kUser.word0);
    EXPECT_EQ(p.user1, kUser.word1);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.body.size(), static_cast<std::size_t>(length) - 20);
    return p;
}

TEST(OrdoJobStream, JobEndIsTheTwentyOneBytesOfAnAbort) {
    Bytes buffer(64, 0xEE);
    const HVXordoIN_JOBEND in{1};
    const _UserInfo user{0x01020304u, 0x05060708u};
    // Twenty header bytes and one of body. In the bytes below, 00 13 is operation 19, the next 00
    // 01 the request, the one after it the body length, then the two user words, a zero status and
    // the body byte 1.
    ASSERT_EQ(HVX_ORDO_JobEnd(buffer.data(), &user, &in), 21);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 21),
              (Bytes{0xCD, 0xCA, 0x10, 0x00, 0x00, 0x13, 0x00, 0x01, 0x00, 0x01, 0x01,
                     0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00, 0x01}));
    // The byte behind the returned length must keep its fill.
    EXPECT_EQ(buffer[21], 0xEE);
}

TEST(OrdoJobStream, EveryWriterIsReadBackToItsFields) {
    Bytes buffer(kOrdoJobPacketMax);
    // Two elements, each a two-byte number, a two-byte length and the value: number 5 with AB CD,
    // and number 6 with no value.
    const Bytes elements{0x00, 0x05, 0x00, 0x02, 0xAB, 0xCD, 0x00, 0x06, 0x00, 0x00};
    const HVXordoIN_JOBSTART2 start{2, static_cast<uint16_t>(elements.size()), elements.data(),
                                    0x04};
    auto p = readBack(buffer, HVX_ORDO_JobStart2(buffer.data(), &kUser, &start), 107, 0x04);
    EXPECT_EQ(p.declared_count, 2);
    ASSERT_EQ(p.attributes.size(), 2u);
    EXPECT_EQ(p.attributes[0].number, 5);
    EXPECT_EQ(p.attributes[0].value, (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(p.attributes[1].number, 6);
    EXPECT_TRUE(p.attributes[1].value.empty());

    const Bytes value{1, 2, 3};
    using SetWriter = int (*)(uint8_t *, const _UserInfo *, const HVXordoIN_SETJOB *);
    // The three writers take the same input and differ only in the operation, so one loop covers
    // them.
    const struct {
        SetWriter writer;
        uint16_t operation;
    } sets[] = {{HVX_ORDO_SetJob, 18}, {HVX_ORDO_SetBinder, 21}, {HVX_ORDO_SetDocument, 24}};
    for (const auto &set : sets) {
        SCOPED_TRACE(set.operation);
        const HVXordoIN_SETJOB in{0x0102, 3, value.data()};
        p = readBack(buffer, set.writer(buffer.data(), &kUser, &in), set.operation, 0);
        ASSERT_EQ(p.attributes.size(), 1u);
        EXPECT_EQ(p.attributes[0].number, 0x0102);
        EXPECT_EQ(p.attributes[0].value, value);
        // An empty value is the attribute id alone.
        const HVXordoIN_SETJOB empty{7, 0, nullptr};
        p = readBack(buffer, set.writer(buffer.data(), &kUser, &empty), set.operation, 0);
        EXPECT_EQ(p.body, (Bytes{0x00, 0x07}));
    }

    // The reader accepts the zero word the packet module sends; any other word is checked as
    // bytes.
    const HVXordoIN_BINDERSTART zero{0};
    readBack(buffer, HVX_ORDO_BinderStart(buffer.data(), &kUser, &zero), 20, 0);
    readBack(buffer, HVX_ORDO_DocumentStart(buffer.data(), &kUser, &zero), 23, 0);
    const HVXordoIN_BINDERSTART word{0xA1B2C3D4u};
    ASSERT_EQ(HVX_ORDO_DocumentStart(buffer.data(), &kUser, &word), 24);
    EXPECT_EQ(Bytes(buffer.begin() + 20, buffer.begin() + 24), (Bytes{0xA1, 0xB2, 0xC3, 0xD4}));
    // An end packet has no body, so its input may be null and the packet is the bare header.
    p = readBack(buffer, HVX_ORDO_DocumentEnd(buffer.data(), &kUser, nullptr), 25, 0);
    EXPECT_TRUE(p.body.empty());
    p = readBack(buffer, HVX_ORDO_BinderEnd(buffer.data(), &kUser, nullptr), 22, 0);
    EXPECT_TRUE(p.body.empty());
    const HVXordoIN_JOBEND end{0};
    p = readBack(buffer, HVX_ORDO_JobEnd(buffer.data(), &kUser, &end), 19, 0);
    EXPECT_EQ(p.body, (Bytes{0x00}));

    // A two-byte number, 2, and then a text with its length in front: 02 'P' 'S'.
    const Bytes parameter{0x00, 0x02, 0x02, 'P', 'S'};
    const HVXordoIN_SETPDLENV env{0x00010002u, 143, 5, parameter.data()};
    p = readBack(buffer, HVX_ORDO_SetPDLENV(buffer.data(), &kUser, &env), 29, 0);
    EXPECT_EQ(p.object, 0x00010002u);
    EXPECT_EQ(p.method, 143);
    EXPECT_EQ(p.env_number, 2);
    EXPECT_EQ(p.texts, (std::vector<std::string>{"PS"}));
}

TEST(OrdoJobStream, SendCarriesTheMoreFlagAndTheOptionBytes) {
    Bytes buffer(kOrdoJobPacketMax);
    Bytes data(100);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const HVXordoIN_SEND in{1, 100, data.data()};

    // The body is one leading byte, eight option bytes and the 100 of data: 109.
    auto p = readBack(buffer, HVX_ORDO_Send(buffer.data(), &kUser, &in, 1, 0x02), 26, 0x02);
    EXPECT_EQ(p.body_length, 109);
    EXPECT_EQ(p.body.size(), 109u);
    Bytes expected{0x00, 0x00, 0x0F, 0xC5, 0x00, 0x00, 0x00, 0x00};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(p.data, expected);

    // Without the option bytes the body is 1 + 100 = 101 and the data follows the leading byte
    // directly.
    p = readBack(buffer, HVX_ORDO_Send(buffer.data(), &kUser, &in, 0, 0), 26, 0x00);
    EXPECT_EQ(p.body_length, 101);
    EXPECT_EQ(p.data, data);
}

// A packet whose body would not fit the 16-bit length, or whose value pointer is missing, is not
// written at all: the caller would otherwise send a truncated length or stale buffer bytes.
TEST(OrdoJobStream, RefusedPacketsLeaveTheBufferUntouched) {
    Bytes buffer(kOrdoJobPacketMax + 16, 0xEE);
    // Both sides of the limit: 1 + 8 + 65526 is exactly 65535 and is written, one byte more is
    // refused. Without the option bytes the largest data is 65534.
    const struct {
        uint32_t length;
        uint32_t options;
        int expected;
    } sends[] = {
        {65526, 0x02, 20 + 65535}, {65527, 0x02, 0}, {65534, 0x00, 20 + 65535}, {65535, 0, 0}};
    Bytes big(65535, 0x5A);
    for (const auto &s : sends) {
        SCOPED_TRACE(s.length);
        // Filled anew each time, because an accepted packet before it has overwritten the start.
        std::fill(buffer.begin(), buffer.end(), 0xEE);
        const HVXordoIN_SEND in{1, s.length, big.data()};
        EXPECT_EQ(HVX_ORDO_Send(buffer.data(), &kUser, &in, 0, s.options), s.expected);
        if (s.expected == 0) {
            EXPECT_EQ(buffer[0], 0xEE);
        }
    }

    std::fill(buffer.begin(), buffer.end(), 0xEE);
    const HVXordoIN_SEND noData{1, 10, nullptr};
    EXPECT_EQ(HVX_ORDO_Send(buffer.data(), &kUser, &noData, 0, 0), 0);
    // A null value is refused only because the length is 4. With length 0, as in the test above,
    // it is allowed.
    const HVXordoIN_SETJOB noValue{1, 4, nullptr};
    EXPECT_EQ(HVX_ORDO_SetJob(buffer.data(), &kUser, &noValue), 0);
    const HVXordoIN_JOBSTART2 noElements{1, 4, nullptr, 0};
    EXPECT_EQ(HVX_ORDO_JobStart2(buffer.data(), &kUser, &noElements), 0);
    const HVXordoIN_SETPDLENV noParameter{1, 2, 3, nullptr};
    EXPECT_EQ(HVX_ORDO_SetPDLENV(buffer.data(), &kUser, &noParameter), 0);
    EXPECT_EQ(buffer[0], 0xEE);

    // The capacity a writer is given bounds it, and the counter moves only for a written packet.
    uint16_t counter = 5;
    const HVXordoIN_JOBEND end{0};
    // The packet needs 21 bytes, so a capacity of 20 is one short.
    EXPECT_EQ(make_JobEnd(nullptr, buffer.data(), 20, &counter, &kUser, &end), 0);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(make_JobEnd(nullptr, buffer.data(), 21, &counter, &kUser, &end), 21);
    EXPECT_EQ(counter, 6);
    // Byte 7 is the low byte of the request number. It holds 5, the counter's value before it
    // moved to 6.
    EXPECT_EQ(buffer[7], 5);
}

}  // namespace
