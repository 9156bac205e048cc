/*
 * Pins the twenty-byte packet header byte for byte: how it is built, read back, and judged both as
 * a packet and as a reply. The packet and reply tests build their bytes with ordoMakeHeader and
 * then vary a single property at a time. The status is no argument of ordoMakeHeader, so the reply
 * tests store it in the last two bytes by hand. No session or transport takes part.
 */
#include "comm/ordo/ordo_packet.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

TEST(OrdoHeader, IsWrittenBigEndianWithEveryFieldInPlace) {
    std::array<uint8_t, 20> header{};
    EXPECT_EQ(
        ordoMakeHeader(header.data(), kOrdoVersion, 0x02, 26, 1, 0xFFFF, 0xFFFF0000u, 0x01020304u),
        20);
    // Offsets: magic 0, version 2, flags 3, operation 4, request number 6, body length 8, user
    // words 10 and 14, status 18.
    EXPECT_EQ(header, (std::array<uint8_t, 20>{0xCD, 0xCA, 0x10, 0x02, 0x00, 0x1A, 0x00,
                                               0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                               0x01, 0x02, 0x03, 0x04, 0x00, 0x00}));
    const auto read = ordo_read_header(header);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->operation, 26);
    EXPECT_EQ(read->body_length, 0xFFFF);
    EXPECT_EQ(read->user0, 0xFFFF0000u);
    EXPECT_EQ(read->user1, 0x01020304u);

    uint32_t w0 = 7;
    uint32_t w1 = 7;
    // Both words start at 7, so the zero sum shows that a null info clears them.
    ordoSplitUserInfo(nullptr, &w0, &w1);
    EXPECT_EQ(w0 + w1, 0u);
    const _UserInfo info{5, 6};
    ordoSplitUserInfo(&info, &w0, &w1);
    EXPECT_EQ(w0, 5u);
    EXPECT_EQ(w1, 6u);
}

TEST(OrdoHeader, PacketCheckNeedsTwentyBytesAndTheMagic) {
    std::vector<uint8_t> packet(20);
    ordoMakeHeader(packet.data(), kOrdoVersion, 0, 17, 3, 13, 0, 0);
    uint16_t number = 9;
    uint16_t body = 9;
    const uint16_t three = 3;
    const uint16_t four = 4;
    EXPECT_TRUE(ordoCheckPacketHeader(packet.data(), 20, &three, &number, &body));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(body, 13);
    // A number other than the expected one is refused but still stored; a short packet instead
    // sets the output to 0.
    EXPECT_FALSE(ordoCheckPacketHeader(packet.data(), 20, &four, &number, &body));
    EXPECT_EQ(number, 3);
    EXPECT_FALSE(ordoCheckPacketHeader(packet.data(), 19, nullptr, &number, &body));
    EXPECT_EQ(number, 0);
    packet[1] = 0xCB;
    EXPECT_FALSE(ordoCheckPacketHeader(packet.data(), 20, nullptr, &number, &body));
    EXPECT_FALSE(ordo_read_header(packet));
}

TEST(OrdoHeader, ReplyCheckGivesTheStatusAndTheBodyOnlyWhenAccepted) {
    struct Case {
        uint8_t flags;
        uint16_t status;
        uint16_t request;
        int16_t expected;
        bool body;
        int more;
    };
    // Flag 0x01 marks a reply and 0x02 more to come. Without 0x01 the answer is 6, and another
    // request's number gives 12. Otherwise the packet's status comes back: here 1, 4 and 29 hand
    // out the body, 7 does not.
    const std::vector<Case> cases{
        {0x01, 1, 5, 1, true, 0},   {0x03, 1, 5, 1, true, 1},  {0x01, 4, 5, 4, true, 0},
        {0x01, 29, 5, 29, true, 0}, {0x00, 1, 5, 6, false, 0}, {0x01, 7, 5, 7, false, 0},
        {0x01, 1, 6, 12, false, 0},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> packet(24);
        ordoMakeHeader(packet.data(), kOrdoVersion, c.flags, 1, c.request, 4, 0, 0);
        packet[18] = static_cast<uint8_t>(c.status >> 8);
        packet[19] = static_cast<uint8_t>(c.status);
        const uint8_t *body = nullptr;
        uint16_t length = 99;
        int more = 9;
        EXPECT_EQ(ordoCheckReply(packet.data(), packet.size(), 5, &body, &length, &more),
                  c.expected);
        EXPECT_EQ(body != nullptr, c.body);
        EXPECT_EQ(length, c.body ? 4 : 0);
        EXPECT_EQ(more, c.more);
    }
    // A body length beyond the bytes that arrived is never handed out.
    std::vector<uint8_t> short_packet(22);
    ordoMakeHeader(short_packet.data(), kOrdoVersion, 0x01, 1, 5, 4, 0, 0);
    // Status and request number are in order, so only the length is left to refuse: 22 - 20 = 2
    // body bytes against 4 claimed.
    short_packet[19] = 1;
    const uint8_t *body = nullptr;
    EXPECT_EQ(ordoCheckReply(short_packet.data(), short_packet.size(), 5, &body, nullptr, nullptr),
              2);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(ordoCheckReply(short_packet.data(), 19, 5, &body, nullptr, nullptr), 2);
}

TEST(OrdoHeader, PrinterStatusesAreToldFromClientFailures) {
    for (int code : {1, 11, 13, 34}) EXPECT_TRUE(checkORDOError(code)) << code;
    // 12 lies between accepted values; it is what ordoCheckReply returns for another request's
    // number.
    for (int code : {0, 12, 35, -1, 4107}) EXPECT_FALSE(checkORDOError(code)) << code;
}

}  // namespace
