// The socket relay's request and reply formats, read without a port or a socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/usbmux/usb_sock.h"

namespace {

using namespace zv::usbmux;
using Bytes = std::vector<uint8_t>;

// A printer-control packet whose header announces `announced` body bytes and which carries
// `carried`.
Bytes Packet(uint16_t announced, std::size_t carried, uint8_t flags = 0x04) {
    // The real size follows carried while the header states announced, so the two can be made to
    // disagree: Packet(12, 10) is 30 bytes long but claims a 12-byte body.
    Bytes p(20 + carried, 0);
    p[0] = 0xCD;
    p[1] = 0xCA;
    p[2] = 0x10;
    p[3] = flags;
    // The body length is stored high byte first: 300, or 0x012C, becomes 0x01 and 0x2C.
    p[8] = static_cast<uint8_t>(announced >> 8);
    p[9] = static_cast<uint8_t>(announced);
    return p;
}

Bytes Request(uint8_t direction, uint32_t channel, uint32_t timeout, uint32_t count,
              const Bytes &data = {}, std::optional<uint32_t> length = std::nullopt) {
    USB_Sock_Header h{};
    h.direction = direction;
    h.channel = channel;
    h.timeout = timeout;
    // The length field follows the data unless a caller states another value, and is separate from
    // count, which is the number of bytes a read asks for.
    h.length = length.value_or(static_cast<uint32_t>(data.size()));
    h.count = count;
    Bytes out(kSockHeaderSize);
    WriteSockHeader(h, out.data());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(UsbSockRequest, OnlyWholePacketsOnTheTwoProtocolChannelsAreTaken) {
    struct Case {
        const char *what;
        Bytes request;
        bool taken;
        uint32_t link;
    };
    // Protocol channels 1 and 2 map to link channels 2 and 3. A write must hold one whole packet
    // whose announced body matches the bytes carried, in both directions: 12 for 10 and 10 for 12
    // are both refused. A read carries no data, and its count may reach kSockMaxRead but not pass
    // it.
    const Case cases[] = {
        {"control write", Request(0, 1, 0, 0, Packet(12, 12)), true, 2},
        {"resource write", Request(0, 2, 0, 0, Packet(0, 0)), true, 3},
        {"channel 0", Request(0, 0, 0, 0, Packet(0, 0)), false, 0},
        {"channel 3", Request(1, 3, 10, 20), false, 0},
        {"body longer than announced", Request(0, 1, 0, 0, Packet(10, 12)), false, 0},
        {"body shorter than announced", Request(0, 1, 0, 0, Packet(12, 10)), false, 0},
        {"fewer than 20 data bytes", Request(0, 1, 0, 0, Bytes(19, 0xCD)), false, 0},
        {"wrong version",
         Request(0, 1, 0, 0,
                 [] {
                     // A valid packet is changed in its version byte alone, from 0x10 to 0x11, so
                     // nothing else can be the cause of the refusal.
                     Bytes p = Packet(0, 0);
                     p[2] = 0x11;
                     return p;
                 }()),
         false, 0},
        {"read of 20", Request(1, 1, 30, 20), true, 2},
        {"any non-zero direction reads", Request(7, 2, 1, 4), true, 3},
        {"read of the largest count", Request(1, 1, 1, kSockMaxRead), true, 2},
        {"read above the largest count", Request(1, 1, 1, kSockMaxRead + 1), false, 0},
        {"header cut short", Bytes(23, 0), false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = ParseSockRequest(c.request);
        // This has to stop the test on a mismatch, because the optional is dereferenced right
        // after it.
        ASSERT_EQ(parsed.has_value(), c.taken);
        if (c.taken) {
            EXPECT_EQ(parsed->linkChannel, c.link);
        }
    }
}

TEST(UsbSockRequest, ReadWaitIsTenthsOfASecondClampedWithoutOverflow) {
    // The field counts tenths of a second, so 30 becomes 30 * 100 = 3000 ms.
    EXPECT_EQ(ParseSockRequest(Request(1, 1, 30, 20))->readTimeoutMs, 3000u);
    // 100 x 0xFFFFFFFF would wrap in 32 bits to a short wait.
    EXPECT_EQ(ParseSockRequest(Request(1, 1, 0xFFFFFFFFu, 20))->readTimeoutMs, kSockMaxWaitMs);
    // This is the smallest value whose product leaves 32 bits: 42949673 * 100 = 4294967300, which
    // would wrap to 4 ms. The product must be formed in a wider type or limited beforehand.
    EXPECT_EQ(ParseSockRequest(Request(1, 1, 42949673u, 20))->readTimeoutMs, kSockMaxWaitMs);
}

TEST(UsbSockRequest, EndFlagNeedsBitTwoWithoutBitZero) {
    // Other bits do not matter: 0x06 has bit two set and bit zero clear and ends the message,
    // while 0x05 has both set and does not.
    EXPECT_TRUE(OrdoPacketEndsMessage(Packet(0, 0, 0x04)));
    EXPECT_TRUE(OrdoPacketEndsMessage(Packet(0, 0, 0x06)));
    EXPECT_FALSE(OrdoPacketEndsMessage(Packet(0, 0, 0x05)));
    EXPECT_FALSE(OrdoPacketEndsMessage(Packet(0, 0, 0x00)));
}

TEST(UsbSockReply, ReplyReaderTakesOnlyWhatFitsTheRequest) {
    // The data length is chosen apart from the count in the header, so a reply can promise more
    // than it carries.
    auto reply = [](uint32_t count, uint32_t result, std::size_t data) {
        USB_Sock_Header h{};
        h.direction = 1;
        h.count = count;
        h.result = result;
        Bytes out(kSockHeaderSize + data, 0x5A);
        WriteSockHeader(h, out.data());
        return out;
    };
    const Bytes full = reply(20, 0, 20);
    // The last argument says whether the request was a read. For a read, the data must be as long
    // as the count; for a write, the count stands alone with no data after it.
    const SockReply ok = ReadSockReply(full, 20, true);
    EXPECT_EQ(ok.result, 0);
    EXPECT_EQ(ok.count, 20u);
    EXPECT_EQ(ok.data.size(), 20u);
    // A result of 110 is passed on as it is, and the absent data is not held against it, while
    // 100000016 in the next line is turned into -1.
    EXPECT_EQ(ReadSockReply(reply(20, 110, 0), 20, true).result, 110);
    EXPECT_EQ(ReadSockReply(reply(0, 100000016, 0), 20, false).result, -1);
    EXPECT_EQ(ReadSockReply(reply(21, 0, 21), 20, true).result, -1) << "more than was wanted";
    EXPECT_EQ(ReadSockReply(reply(20, 0, 19), 20, true).result, -1) << "data cut short";
    EXPECT_EQ(ReadSockReply(Bytes(23, 0), 20, true).result, -1);
    // A write may be taken in part: 12 of 32 bytes is a success with a count of 12, but a count of
    // 33 cannot be true and is refused.
    const SockReply written = ReadSockReply(reply(12, 0, 0), 32, false);
    EXPECT_EQ(written.result, 0);
    EXPECT_EQ(written.count, 12u);
    EXPECT_EQ(ReadSockReply(reply(33, 0, 0), 32, false).result, -1) << "more written than sent";
}

TEST(UsbSockPath, QueueNameMustBeOneComponentThatFits) {
    EXPECT_EQ(SockPathOf("zvusb"), "/var/cache/Zorvan/CUPS_QLMR/zvusb");
    // The last name is built with an explicit length of 3 so that its zero byte survives; from a
    // plain literal it would end at "a", which is a valid name.
    const std::string bad_names[] = {"", ".", "..", "a/b", "../etc", std::string("a\0b", 3)};
    for (const std::string &bad : bad_names) EXPECT_EQ(SockPathOf(bad), "") << bad;
    // A Linux socket address holds 108 bytes of path, one of them for the closing zero. Taking the
    // folder and the slash from the remaining 107 gives the longest name that fits, and one
    // character more must yield an empty path.
    const std::size_t room = 107 - std::strlen(kSockFolder) - 1;
    EXPECT_NE(SockPathOf(std::string(room, 'q')), "");
    EXPECT_EQ(SockPathOf(std::string(room + 1, 'q')), "") << "refused, never cut";
}

}  // namespace
