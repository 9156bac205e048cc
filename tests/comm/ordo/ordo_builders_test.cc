// The job-stream builders of the client API: golden bytes, every builder read back by the dump
// tool's independent reader into a buffer of exactly the packet's size, the largest inputs and
// the counts one above their fields.
#include "comm/ordo/ordo_builders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "comm/ordo/ordo_finishing.h"
#include "comm/ordo/ordo_jobstream.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Builder = std::function<int32_t(uint8_t *)>;

// Reads hex bytes separated by white space. Each group must be at most two digits, because a
// longer one is cut to its low byte without an error.
Bytes hex(const std::string &text) {
    Bytes out;
    std::istringstream in(text);
    std::string two;
    while (in >> two) out.push_back(uint8_t(std::stoul(two, nullptr, 16)));
    return out;
}

// Lets an expected value be put together from parts: hex("00 11") + s8("Nm") is 00 11 02 4E 6D.
// The left side is taken by value, so the named constants are not changed.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A String8 of the text.
Bytes s8(const std::string &text) {
    // The length has one byte, so the text may have at most 255 characters. Longer names in this
    // test are built by hand.
    Bytes out{uint8_t(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Runs the builder into a large buffer, then again into a heap block of exactly the length it
// answered (so that a write past the packet is an address-sanitizer fault), and answers the bytes.
Bytes build(const Builder &builder) {
    // The fill byte does two jobs. It shows a write just past the packet, and it shows a byte
    // inside the packet that the builder never wrote: that byte stays EE here but is 00 in the
    // second buffer, so the comparison fails.
    Bytes big(kOrdoJobPacketMax + 64, 0xEE);
    const int32_t length = builder(big.data());
    // An empty result stands for a refusal, so callers check the size or emptiness before they
    // index into the packet.
    if (length <= 0) return {};
    Bytes exact(static_cast<std::size_t>(length));
    // The builder runs twice on the same inputs, so it has to give the same answer each time and
    // must not use up or change what it captured.
    EXPECT_EQ(builder(exact.data()), length);
    EXPECT_TRUE(std::equal(exact.begin(), exact.end(), big.begin()));
    EXPECT_EQ(big[std::size_t(length)], 0xEE) << "a byte written past the answered length";
    return exact;
}

// One packet read back; the header fields every builder shares.
zvjobdump::Packet readOne(const Bytes &bytes) {
    const auto stream = zvjobdump::read_job_stream(bytes);
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(stream.packets.size(), 1u);
    // EXPECT does not stop the function, so without this return the next line would index an empty
    // vector.
    if (stream.packets.size() != 1) return {};
    const auto &p = stream.packets[0];
    EXPECT_EQ(p.version, 0x10);
    EXPECT_EQ(p.request, 1);
    EXPECT_EQ(p.status, 0);
    return p;
}

// An attribute element, wrapped in a JobStart2 so that the reader takes it apart.
zvjobdump::Attribute readElement(const Bytes &element) {
    // The body of a JobStart2 is a 2-byte attribute count and then the elements. With a count of 1
    // the reader has to find exactly this element in what follows, so a wrong length inside the
    // element shows as a reader error.
    Bytes packet(kOrdoHeaderSize + 2 + element.size());
    EXPECT_EQ(
        glue_ordoJobStart2(packet.data(), 0, 0, 1, uint32_t(element.size()), element.data(), 0),
        int32_t(packet.size()));
    const auto p = readOne(packet);
    EXPECT_EQ(p.attributes.size(), 1u);
    return p.attributes.empty() ? zvjobdump::Attribute{} : p.attributes[0];
}

// March 4, 2020, 14:30:30. The weekday is left to the caller and need not match the date, because
// the builders take it from the record.
DateTimeRec someTime(uint16_t weekday) {
    return DateTimeRec{2020, 3, 4, 14, 30, 30, weekday};
}

TEST(OrdoBuilders, GoldenBytes) {
    const Bytes abc = s8("abc");
    // An attribute element is a 2-byte number, a 2-byte length and the value. Here the length 6
    // covers the 2-byte code set 3 and the text with its length byte, 2 + 4.
    EXPECT_EQ(build([&](uint8_t *b) { return glue_ordoSetJobOwner(b, abc.data(), 3); }),
              hex("00 06 00 06 00 03 03 61 62 63"));
    EXPECT_EQ(build([](uint8_t *b) { return glue_ordoSetAttributeData(b, 12, 0, nullptr); }),
              hex("00 0C 00 00"));
    // A null value writes the identifier and a zero length whatever length says.
    EXPECT_EQ(build([](uint8_t *b) { return glue_ordoSetAttributeData(b, 12, 9, nullptr); }),
              hex("00 0C 00 00"));

    Bytes packet = build([](uint8_t *b) { return glue_ordoJobEnd(b, 2); });
    // The 20 header bytes show the common layout: two fixed bytes, version 10, flags, the 2-byte
    // operation, the 2-byte request 1, the 2-byte body length, two 4-byte user values and a 2-byte
    // status. The body is the single byte 01, although the argument was 2.
    EXPECT_EQ(packet, hex("CD CA 10 00 00 13 00 01 00 01 00 00 00 00 00 00 00 00 00 00 01"));

    const Bytes ten(10, 0x5A);
    packet = build([&](uint8_t *b) {
        // Each argument can be told apart in the bytes: the flags 04 land in byte 3, the two user
        // values follow the body length, and the count 2 opens the body. The body length 0C is the
        // 2-byte count plus ten bytes of data.
        return glue_ordoJobStart2(b, 0x01020304, 0x05060708, 2, 10, ten.data(), 0x04);
    });
    ASSERT_EQ(packet.size(), 32u);
    EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 22),
              hex("CD CA 10 04 00 6B 00 01 00 0C 01 02 03 04 05 06 07 08 00 00 00 02"));

    // The start packets carry a 4-byte body, and the end packets are the 20-byte header alone.
    EXPECT_EQ(build(glue_ordoBinderStart),
              hex("CD CA 10 00 00 14 00 01 00 04 00 00 00 00 00 00 00 00 00 00 01 2D 00 00"));
    EXPECT_EQ(build(glue_ordoBinderEnd).size(), 20u);
    EXPECT_EQ(build(glue_ordoDocumentStart),
              hex("CD CA 10 00 00 17 00 01 00 04 00 00 00 00 00 00 00 00 00 00 01 91 00 00"));
    EXPECT_EQ(build(glue_ordoDocumentEnd).size(), 20u);

    // Only the low byte of the count is used. 0x100 becomes 0, so the value is a lone zero count
    // and none of the medium arguments is written. The body length 3 is the attribute number and
    // that count.
    EXPECT_EQ(build([](uint8_t *b) {
                  return glue_ordoSetBinderInsertSheetTrayInfo(b, 0x100, 1, 2, 3, 4, 5, 6, 7, 8, 9);
              }),
              hex("CD CA 10 00 00 15 00 01 00 03 00 00 00 00 00 00 00 00 00 00 08 EA 00"));
    // The builder takes no arguments besides the buffer, so its 13-byte value is fixed. It is
    // built again below to show that an earlier call leaves nothing behind.
    const Bytes criterion = build(glue_ordoSetBinderMediumCriterion);
    EXPECT_EQ(criterion, hex("CD CA 10 00 00 15 00 01 00 0F 00 00 00 00 00 00 00 00 00 00 08 A5 "
                             "FE FE FF FE 00 00 00 00 00 00 00 00 03"));
    EXPECT_EQ(build(glue_ordoSetBinderMediumCriterion), criterion);

    // A refusal is an answer of 0 with the buffer left exactly as it was.
    Bytes noise(64, 0xEE);
    EXPECT_EQ(glue_ordoSetBinderTTLName2(noise.data(), 77, nullptr, 17), 0);
    EXPECT_EQ(noise, Bytes(64, 0xEE));

    // With options 0 the body is a type byte 01 and the data, so its length is 1 + 3. A nonzero
    // fourth argument sets flag 02 in byte 3.
    packet = build([&](uint8_t *b) { return glue_ordoSend(b, 3, abc.data() + 1, 1, 0); });
    EXPECT_EQ(packet,
              hex("CD CA 10 02 00 1A 00 01 00 04 00 00 00 00 00 00 00 00 00 00 01 61 62 63"));
    // Option bit 02 selects type 06, which puts eight more bytes between the type and the data.
    // The body length is then 1 + 8 + 3 = 12, and with the more argument at 0 the flag byte is
    // clear.
    packet = build([&](uint8_t *b) { return glue_ordoSend(b, 3, abc.data() + 1, 0, 0x02); });
    EXPECT_EQ(Bytes(packet.begin() + 3, packet.begin() + 4), hex("00"));
    EXPECT_EQ(Bytes(packet.begin() + 8, packet.end()),
              hex("00 0C 00 00 00 00 00 00 00 00 00 00 06 00 00 0F C5 00 00 00 00 61 62 63"));

    Bytes header(21, 0);
    // Only the part before the data is written, 21 bytes, but the length in it already counts the
    // data to come: 1000 + 1 = 1001, which is 03 E9. A caller has to send exactly that many bytes
    // after it.
    ASSERT_EQ(glue_ordoMakeSendHeadder(header.data(), 1000, 0, 0), 21);
    EXPECT_EQ(Bytes(header.begin() + 8, header.begin() + 10), hex("03 E9"));
    EXPECT_EQ(header[20], 0x01);
    Bytes header2(29, 0);
    // For type 06 the part before the data grows to 29 bytes and the length to 1000 + 9 = 1009, 03
    // F1.
    ASSERT_EQ(glue_ordoMakeSendHeadder(header2.data(), 1000, 1, 0x02), 29);
    EXPECT_EQ(header2[3], 0x02);
    EXPECT_EQ(Bytes(header2.begin() + 8, header2.begin() + 10), hex("03 F1"));

    // Missing texts are written as zero-length strings and not left out, so the fields after them
    // keep their place.
    packet = build([](uint8_t *b) { return glue_ordoSetDocumentFormat(b, 7, nullptr, nullptr); });
    EXPECT_EQ(Bytes(packet.begin() + 20, packet.end()), hex("00 2E 07 00 00"));

    // Environment packets have a body of their own: a 4-byte object, here 0, the 2-byte method
    // 16400 (40 10) and then the parameters, with no attribute number. Their parameters therefore
    // start at byte 26.
    packet = build([](uint8_t *b) { return glue_SetWQP_PDLENV_USHORT(b, 16400, 0x1234); });
    EXPECT_EQ(packet, hex("CD CA 10 00 00 1D 00 01 00 08 00 00 00 00 00 00 00 00 00 00 "
                          "00 00 00 00 40 10 12 34"));
    const Bytes two = s8("B"), three = s8("CD");
    packet = build(
        [&](uint8_t *b) { return glue_ordoSetKLDDocument(b, nullptr, two.data(), three.data()); });
    EXPECT_EQ(Bytes(packet.begin() + 26, packet.end()), hex("00 01 42 02 43 44"));
    // A count of 0 needs no arrays, and null pointers are accepted. The parameters are the single
    // count byte.
    packet =
        build([](uint8_t *b) { return glue_ordoWQPSetPDLENV(b, 0, nullptr, nullptr, nullptr); });
    EXPECT_EQ(packet.size(), 27u);
    EXPECT_EQ(Bytes(packet.begin() + 20, packet.end()), hex("00 00 00 00 40 41 00"));

    // This builder writes two packets in a row and answers their total: 20 + 2 + 1 = 23 bytes and
    // 20 + 2 + 4 = 26 bytes make 49. That is why readOne, which expects a single packet, is not
    // used here.
    packet = build([](uint8_t *b) { return glue_ordoSetDocumentBind(b, 3, 0x0A0B0C0D); });
    ASSERT_EQ(packet.size(), 49u);
    const auto both = zvjobdump::read_job_stream(packet);
    ASSERT_EQ(both.error, "");
    ASSERT_EQ(both.packets.size(), 2u);
    EXPECT_EQ(both.packets[0].attributes[0].number, 2016);
    EXPECT_EQ(both.packets[0].attributes[0].value, hex("03"));
    EXPECT_EQ(both.packets[1].attributes[0].number, 2017);
    EXPECT_EQ(both.packets[1].attributes[0].value, hex("0A 0B 0C 0D"));
}

TEST(OrdoBuilders, DateTimePacksSundayAsSevenAndTheOtherDaysOneLess) {
    // Days in the record count from 1 for Sunday, and the packed form has Sunday last. 2 becomes 1
    // and 7 becomes 6, while 1 becomes 7. The 0 is treated like Sunday and does not wrap round.
    const struct {
        uint16_t weekday;
        uint8_t packed;
    } days[] = {{1, 7}, {0, 7}, {2, 1}, {3, 2}, {7, 6}};
    for (const auto &day : days) {
        SCOPED_TRACE(day.weekday);
        const DateTimeRec time = someTime(day.weekday);
        const auto a =
            readElement(build([&](uint8_t *b) { return glue_ordoSetJobTime(b, &time); }));
        EXPECT_EQ(a.number, 9);
        // 2020 << 20 | 3 << 16 | 4 << 11 | weekday << 8; 14:30 and 30000 ms.
        EXPECT_EQ(a.value,
                  (Bytes{0x7E, 0x43, uint8_t(0x20 | day.packed), 0x00, 0x0E, 0x1E, 0x75, 0x30}));
    }
    // Without a time there is no element at all, unlike glue_ordoSetAttributeData, which writes an
    // empty one for a null value.
    uint8_t buffer[32];
    EXPECT_EQ(glue_ordoSetJobTime(buffer, nullptr), 0);
    EXPECT_EQ(glue_ordoSetJobStartTime(buffer, nullptr), 0);
}

TEST(OrdoBuilders, ClientJobIdAndPassword2) {
    const Bytes id = hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");
    // The second name has 26 letters, more than the 16 bytes its field has.
    const Bytes empty = s8(""), longName = s8("abcdefghijklmnopqrstuvwxyz");
    auto a = readElement(build([&](uint8_t *b) {
        return glue_ordoSetJobClientJobID(b, id.data(), empty.data(), longName.data());
    }));
    EXPECT_EQ(a.number, 280);
    ASSERT_EQ(a.value.size(), 64u);
    EXPECT_EQ(Bytes(a.value.begin(), a.value.begin() + 16), id);
    // The value always has 64 bytes: the 16-byte identifier, 16 zero bytes, then two text fields
    // of 16 bytes each, padded with zeros. The empty first text leaves bytes 16 to 47 all zero,
    // and the second text is cut after 'p' with no closing zero.
    EXPECT_EQ(Bytes(a.value.begin() + 16, a.value.begin() + 48), Bytes(32, 0));
    EXPECT_EQ(std::string(a.value.begin() + 48, a.value.end()), "abcdefghijklmnop");
    // A text ends at its first zero byte.
    const Bytes stopped{4, 'a', 0, 'b', 'c'};
    a = readElement(build([&](uint8_t *b) {
        return glue_ordoSetJobClientJobID(b, id.data(), stopped.data(), nullptr);
    }));
    // The length byte says 4 but only the 'a' before the zero is kept. The rest of that field and
    // the whole field of the null text are zeros.
    EXPECT_EQ(Bytes(a.value.begin() + 32, a.value.end()), Bytes{'a'} + Bytes(31, 0));

    const Bytes first = s8("secret"), two = hex("AA BB"), three = hex("CC");
    // The leading value decides whether the text is sent. With 2 it is replaced by a zero length
    // and the two byte blocks follow. With 1, as in the second call, the text is written, and the
    // blocks are empty there.
    a = readElement(build([&](uint8_t *b) {
        return glue_ordoSetJobPassword2(b, 2, first.data(), 2, two.data(), 1, three.data());
    }));
    EXPECT_EQ(a.number, 2438);
    EXPECT_EQ(a.value, hex("02 00 02 AA BB 01 CC"));
    a = readElement(build([&](uint8_t *b) {
        return glue_ordoSetJobPassword2(b, 1, first.data(), 0, nullptr, 0, nullptr);
    }));
    EXPECT_EQ(a.value, hex("01") + first + hex("00 00"));
}

TEST(OrdoBuilders, OneByteDocumentMembers) {
    using OneByte = int32_t (*)(uint8_t *, uint32_t);
    // Builders that share one shape: a single byte as the value of a SetDocument attribute. One
    // loop covers them, so a new builder of that shape needs only a line here.
    const struct {
        OneByte builder;
        uint16_t attribute;
    } members[] = {
        {glue_ordoSetDocumentFaxBitOrder, 49},
        {glue_ordoSetDocumentFaxCompresType, 47},
        {glue_ordoSetDocumentFaxOrientation, 2038},
        {glue_ordoSetDocumentDotGain, 2390},
        {glue_ordoSetDocumentCompressionMethodMixed, 2426},
        {glue_ordoSetDocumentDotThinningMode, 2417},
        {glue_ordoSetDocumentSpecialSmoothingMode, 2415},
        {glue_ordoSetDocumentTonerReductionMode, 2371},
        {glue_ordoSetDocumentLineObjectControl, 2370},
        {glue_ordoSetDocumentOhpPrintMode, 2281},
        {glue_ordoSetDocumentLowCompressionMode, 2327},
        {glue_ordoSetDocumentNonZeroOverPrintMode, 2329},
        {glue_ordoSetDocumentCombineSeparation, 2309},
        {glue_ordoSetDocumentSpotColorMatching, 2254},
        {glue_ordoSetDocumentPrintBrightness, 2260},
        {glue_ordoSetDocumentColorMatchingMode, 2250},
        {glue_ordoSetDocumentUniColor, 2232},
        {glue_ordoSetDocumentColorMode, 2104},
        {glue_ordoSetDocumentGradationDepth, 2103},
        {glue_ordoSetDocumentTonerSaving, 2138},
        {glue_ordoSetDocumentPrintThinLineControlByDensity, 2365},
        {glue_ordoSetDocumentThinLine, 2179},
        {glue_ordoSetDocumentSmoothing, 2093},
        {glue_ordoSetDocumentPlex, 2015},
        {glue_ordoSetDocumentNup, 2229},
    };
    for (const auto &m : members) {
        SCOPED_TRACE(m.attribute);
        // The argument is wider than the field. Only its low byte A5 may arrive, and the upper
        // part must not spill into a neighbouring byte.
        const auto p = readOne(build([&](uint8_t *b) { return m.builder(b, 0x1A5); }));
        EXPECT_EQ(p.operation, 24);
        ASSERT_EQ(p.attributes.size(), 1u);
        EXPECT_EQ(p.attributes[0].number, m.attribute);
        EXPECT_EQ(p.attributes[0].value, hex("A5"));
        // A null buffer is refused with 0 and not written to.
        EXPECT_EQ(m.builder(nullptr, 1), 0);
    }
}

// Distinctive medium arguments and the bytes they make.
#define MEDIUM 0x11, 0x22, 0x3344, 0x55667788, 0x99AABBCC, 0xDD
// The thirteen bytes of the MEDIUM arguments, 1 + 1 + 2 + 4 + 4 + 1, in order and with the high
// byte first. It has to be changed together with the macro.
const Bytes kMedium = hex("11 22 33 44 55 66 77 88 99 AA BB CC DD");
// Expands to ten separate arguments, not to one value, so it fits only into a parameter list.
// Besides the name the fields take 1 + 4 + 2 + 4 + 1 + 2 + 4 + 4 + 1 = 23 bytes, the 23 in the
// size sums further down.
#define MEDIUM_PLUS(name) \
    0x11, 0x22334455, 0x6677, name, 0x8899AABB, 0xCC, 0xDDEE, 0x01020304, 0x05060708, 0x09
// The bytes that the MEDIUM_PLUS arguments make around a name that is already encoded with its
// length. The second field can be replaced because one builder takes it from an array, entry by
// entry.
Bytes mediumPlus(const Bytes &name, const std::string &second = "22 33 44 55",
                 uint8_t first = 0x11) {
    return Bytes{first} + hex(second + " 66 77") + name +
           hex("88 99 AA BB CC DD EE 01 02 03 04 05 06 07 08 09");
}

// One builder call and what the reader has to find in its result. The operation also decides how
// the loop reads the packet: 107 is wrapped first, 29 is checked by method and parameters, and the
// rest by their single attribute.
struct Case {
    const char *name;
    Builder builder;
    uint16_t operation;  // 107 for an attribute element
    uint16_t id;         // the attribute, or the method
    Bytes value;
};

TEST(OrdoBuilders, EveryBuilderIsReadBackToItsFields) {
    const Bytes name = s8("Nm"), text = s8("tx"), n1 = s8("N");
    const Bytes bytes3 = hex("0A 0B 0C");
    // The arrays hold different values at each place, so that swapped arrays or a wrong index show
    // in the expected bytes.
    const uint8_t as[] = {1, 2}, bs[] = {3, 4}, cs[] = {5, 6}, ds[] = {7, 8};
    const uint16_t ids[] = {0x0102, 0x0304};
    const uint32_t objects[] = {0x01020304, 0x05060708};
    const uint16_t classes[] = {0x0A0B, 0x0C0D};
    const uint32_t parents[] = {0x11121314, 0x15161718};
    const uint32_t seconds32[] = {0xA1A2A3A4, 0xB1B2B3B4};
    // Two pairs, given as four pointers in a row. The last one is null and has to come out as a
    // zero-length text.
    const uint8_t *pairs[] = {name.data(), text.data(), n1.data(), nullptr};
    FaxDestinationRec fax{};
    fax.kind = 1;
    fax.numberLength = 3;
    fax.number = bytes3.data();
    fax.option = 9;
    // The two name fields are filled to their full 20 bytes without a closing zero. The builders
    // copy them at fixed width.
    std::memset(fax.name1, 'a', 20);
    std::memset(fax.name2, 'b', 20);
    fax.encoding = 2;
    // Fields 1 and 3 of the four encoded ones stay empty. Each still has to give its zero length
    // byte, or the reader would take the next field for it.
    fax.encoded[0] = {2, bytes3.data()};
    fax.encoded[2] = {1, bytes3.data() + 2};
    const uint8_t trailing[4] = {0xF1, 0xF2, 0xF3, 0xF4};
    std::memcpy(fax.trailing, trailing, 4);
    const Bytes a20(20, 'a'), b20(20, 'b');
    // Encoding 2, then the four fields with their lengths (02 0A 0B, 00, 01 0C, 00) and the four
    // trailing bytes.
    const Bytes faxEnc = hex("02 02 0A 0B 00 01 0C 00 F1 F2 F3 F4");
    const ordoJobNotifyEndPoint endpoint{2, {192, 0, 2, 7}, 515};
    // The second style has a count of 0 and null arrays, which is allowed. It adds only its own
    // byte and the zero count.
    const ordoColorMatchingStyle styles[] = {{2, as, bs}, {0, nullptr, nullptr}};
    const ordoStrokePairs strokePairs{1, cs};
    const ordoStrokeWidthEntry strokes[] = {{{1, 2, 3, 4}, &strokePairs}};
    const uint32_t linkValues[] = {0x01020304};
    const uint8_t *linkNames[] = {n1.data()};
    const uint8_t linkIds[] = {0x42};
    const ordoDeviceLinkProfile links[] = {{1, linkIds, linkValues, linkNames}};
    // The second item has no name, so it ends in a zero length byte.
    const ordoCMSProfileItem items[] = {{0x42, 0x01020304, n1.data()}, {0x43, 5, nullptr}};
    const ordoCMSProfileEntry entries[] = {{7, 2, items}};
    const ordoCMSProfileRec cms{1, entries};
    // The next three are passed by address, and the builders read as many bytes as their names'
    // type has. The expected bytes have the high byte first, whatever the machine's own order is.
    const uint32_t longValue = 0xCAFEBABE;
    const uint16_t shortValue = 0xBEEF;
    const uint8_t byteValue = 0x7F;
    // Each value is wider than the two bytes it is sent in. Only the low half, 56 78, of the first
    // one is expected.
    const uint32_t media[] = {0x12345678, 0x9ABC};

    const Case cases[] = {
        // Job attribute elements.
        {"JobName", [&](uint8_t *b) { return glue_ordoSetJobName(b, name.data(), 17); }, 107, 4,
         hex("00 11") + name},
        {"JobOwner_Domain",
         [&](uint8_t *b) { return glue_ordoSetJobOwner_Domain(b, 106, text.data()); }, 107, 319,
         hex("00 6A") + text},
        {"JobDetailName", [&](uint8_t *b) { return glue_ordoSetJobDetailName(b, name.data(), 3); },
         107, 279, hex("00 03") + name},
        {"JobDetailName2",
         [&](uint8_t *b) { return glue_ordoSetJobDetailName2(b, 17, 3, bytes3.data(), 100); }, 107,
         358, hex("00 11 00 03 0A 0B 0C")},
        {"JobStartTime",
         [&](uint8_t *b) {
             // Weekday 3 is packed as 2, so the third byte is 22, by the same packing as the job
             // time.
             const DateTimeRec t = someTime(3);
             return glue_ordoSetJobStartTime(b, &t);
         },
         107, 14, hex("7E 43 22 00 0E 1E 75 30")},
        {"JobPriority", [](uint8_t *b) { return glue_ordoSetJobPriority(b, 0x105); }, 107, 12,
         hex("05")},
        {"JobStartMode", [](uint8_t *b) { return glue_ordoSetJobStartMode(b, 2); }, 107, 13,
         hex("02")},
        {"JobExecutionMode", [](uint8_t *b) { return glue_ordoSetJobExecutionMode(b, 3); }, 107,
         240, hex("03")},
        {"JobForceMonochrome", [](uint8_t *b) { return glue_ordoSetJobForceMonochrome(b, 1); },
         107, 2287, hex("01")},
        {"JobFaxCommType", [](uint8_t *b) { return glue_ordoSetJobFaxCommType(b, 4); }, 107, 4005,
         hex("04")},
        {"JobPassword", [&](uint8_t *b) { return glue_ordoSetJobPassword(b, text.data()); }, 107,
         19, text},
        {"JobAuthenticationInfo",
         [&](uint8_t *b) {
             // Three byte blocks, each with its own length byte in front. The middle one has
             // length 0 and a null pointer, and its 00 still has to be there.
             return glue_ordoSetJobAuthenticationInfo(b, 5, 0x01020304, 1, bytes3.data(), 0,
                                                      nullptr, 2, bytes3.data());
         },
         107, 353, hex("05 01 02 03 04 01 0A 00 02 0A 0B")},
        {"JobAccountInfo", [&](uint8_t *b) { return glue_ordoSetJobAccountInfo(b, 2, pairs); }, 107,
         2432, hex("02") + name + text + n1 + hex("00")},
        {"JobContainerObject",
         [&](uint8_t *b) {
             // The three parallel arrays are interleaved: each object is written as its 4-byte
             // handle, 2-byte class and 4-byte parent, ten bytes in all, after the leading byte
             // and a 2-byte count.
             return glue_ordoSetJobContainerObject(b, 3, 2, objects, classes, parents);
         },
         107, 304,
         hex("03 00 02 01 02 03 04 0A 0B 11 12 13 14 05 06 07 08 0C 0D 15 16 17 18")},
        // SetJob members.
        {"JobCopy", [](uint8_t *b) { return glue_ordoSetJobCopy(b, 0x10203); }, 18, 2007,
         hex("02 03")},
        {"JobSize", [](uint8_t *b) { return glue_ordoSetJobSize(b, 0x01020304); }, 18, 2006,
         hex("01 02 03 04")},
        {"JobImpression", [](uint8_t *b) { return glue_ordoSetJobImpression(b, 7); }, 18, 275,
         hex("00 00 00 07")},
        {"JobOutputStartImpression",
         [](uint8_t *b) { return glue_ordoSetJobOutputStartImpression(b, 8); }, 18, 2124,
         hex("00 00 00 08")},
        {"JobOutputEndImpression",
         [](uint8_t *b) { return glue_ordoSetJobOutputEndImpression(b, 9); }, 18, 2137,
         hex("00 00 00 09")},
        {"JobSustenancePeriod", [](uint8_t *b) { return glue_ordoSetJobSustenancePeriod(b, 10); },
         18, 18, hex("00 00 00 0A")},
        {"JobStartEndImpressionMode",
         [](uint8_t *b) { return glue_ordoSetJobStartEndImpressionMode(b, 1); }, 18, 2302,
         hex("01")},
        {"JobColorInDocument", [](uint8_t *b) { return glue_ordoSetJobColorInDocument(b, 2); }, 18,
         2414, hex("02")},
        {"JobComment", [&](uint8_t *b) { return glue_ordoSetJobComment(b, 17, text.data()); }, 18,
         7, hex("00 11") + text},
        {"JobEndMessage", [&](uint8_t *b) { return glue_ordoSetJobEndMessage(b, text.data(), 3); },
         18, 11, hex("00 03") + text},
        {"JobComment2",
         [&](uint8_t *b) { return glue_ordoSetJobComment2(b, 106, 3, bytes3.data()); }, 18, 355,
         hex("00 6A 00 03 0A 0B 0C")},
        {"JobColorMatchMethod",
         [&](uint8_t *b) { return glue_ordoSetJobColorMatchMethod(b, 0x0102, 2, bytes3.data()); },
         18, 11918, hex("01 02 00 02 0A 0B")},
        {"JobJobResultNotice",
         [&](uint8_t *b) { return glue_ordoSetJobJobResultNotice(b, 1, 2, 3, bytes3.data()); }, 18,
         362, hex("01 02 03 0A 0B 0C")},
        {"JobByCopies", [&](uint8_t *b) { return glue_ordoSetJobByCopies(b, 2, as, bs); }, 18, 2464,
         hex("00 02 01 03 00 02 04 00")},
        {"JobManualInputMode on",
         [&](uint8_t *b) { return glue_ordoSetJobManualInputMode(b, 1, 2, 3, text.data()); }, 18,
         302, hex("01 02 03 00 03") + text},
        {"JobManualInputMode off",
         [&](uint8_t *b) { return glue_ordoSetJobManualInputMode(b, 0, 2, 3, text.data()); }, 18,
         302, hex("00")},
        {"JobNotifyInfo",
         [&](uint8_t *b) { return glue_ordoSetJobNotifyInfo(b, &endpoint, 0x41, 1, 0); }, 18, 2,
         hex("00 02 00 9B 00 9A 00 00 00 07 00 09 00 02 06 C0 00 02 07 02 03 00 00 00 00")},
        {"JobNotifyInfo with the leading byte",
         [&](uint8_t *b) { return glue_ordoSetJobNotifyInfo(b, &endpoint, 0x10, 0, 1); }, 18, 2,
         hex("01 00 01 00 DB 00 00 00 01 00 09 00 02 06 C0 00 02 07 02 03 00 00 00 00")},
        {"JobFaxDialData", [&](uint8_t *b) { return glue_ordoSetJobFaxDialData(b, 1, &fax); }, 18,
         4003, hex("01 01 03 0A 0B 0C") + a20 + b20 + hex("01")},
        {"JobIPFaxDestinationData",
         [&](uint8_t *b) { return glue_ordoSetJobIPFaxDestinationData(b, 1, &fax); }, 18, 4135,
         hex("00 01 01 03 0A 0B 0C 09") + a20 + b20 + hex("F1 F2 F3 F4")},
        {"JobFaxDialDataPlusEnc",
         [&](uint8_t *b) { return glue_ordoSetJobFaxDialDataPlusEnc(b, 1, &fax); }, 18, 4138,
         hex("00 01 01 03 0A 0B 0C") + a20 + faxEnc},
        {"JobIPFaxDestinationDataEnc",
         [&](uint8_t *b) { return glue_ordoSetJobIPFaxDestinationDataEnc(b, 1, &fax); }, 18, 4139,
         hex("00 01 01 03 0A 0B 0C 09") + a20 + faxEnc},
        {"SetJob", [&](uint8_t *b) { return glue_ordoSetJob(b, 0x0102, 3, bytes3.data()); }, 18,
         0x0102, bytes3},
        // Binder members.
        {"SetBinder", [&](uint8_t *b) { return glue_ordoSetBinder(b, 0x0304, 3, bytes3.data()); },
         21, 0x0304, bytes3},
        {"BinderType", [](uint8_t *b) { return glue_ordoSetBinderType(b, 1); }, 21, 2227, hex("01")},
        {"BinderOutput", [](uint8_t *b) { return glue_ordoSetBinderOutput(b, 2); }, 21, 2008,
         hex("02")},
        {"BinderPartition", [](uint8_t *b) { return glue_ordoSetBinderPartition(b, 3); }, 21, 2122,
         hex("03")},
        {"BinderControlFace", [](uint8_t *b) { return glue_ordoSetBinderControlFace(b, 4); }, 21,
         2123, hex("04")},
        {"BinderFrontLoading", [](uint8_t *b) { return glue_ordoSetBinderFrontLoading(b, 5); }, 21,
         2431, hex("05")},
        {"BinderFinishingSaddlePressAdjustment",
         [](uint8_t *b) { return glue_ordoSetBinderFinishingSaddlePressAdjustment(b, 6); }, 21,
         2416, hex("06")},
        {"BinderBindingPrint", [](uint8_t *b) { return glue_ordoSetBinderBindingPrint(b, 7); }, 21,
         2176, hex("07 00")},
        {"BinderCopy", [](uint8_t *b) { return glue_ordoSetBinderCopy(b, 0x0102); }, 21, 2007,
         hex("01 02")},
        {"BinderShiftNumberOfCopy",
         [](uint8_t *b) { return glue_ordoSetBinderShiftNumberOfCopy(b, 3); }, 21, 2328,
         hex("00 03")},
        {"BinderImpression", [](uint8_t *b) { return glue_ordoSetBinderImpression(b, 4); }, 21, 275,
         hex("00 00 00 04")},
        {"BinderOutputBin", [](uint8_t *b) { return glue_ordoSetBinderOutputBin(b, 5); }, 21, 2009,
         hex("05 00 00 00 00")},
        {"BinderOutputBinChange",
         [](uint8_t *b) { return glue_ordoSetBinderOutputBinChange(b, 0x0102, 0x03040506); }, 21,
         2382, hex("01 02 03 04 05 06")},
        {"BinderFinishingPartition",
         [](uint8_t *b) { return glue_ordoSetBinderFinishingPartition(b, 1, 0x02030405); }, 21,
         2195, hex("01 02 03 04 05")},
        {"BinderTrimmingValue", [](uint8_t *b) { return glue_ordoSetBinderTrimmingValue(b, 0x102); },
         21, 2247, hex("01 02 03")},
        {"BinderTrimmingThreeEdges",
         [](uint8_t *b) { return glue_ordoSetBinderTrimmingThreeEdges(b, 1, 2, 3, 4); }, 21, 2325,
         hex("00 01 00 02 00 03 04")},
        {"BinderGutterShift",
         [](uint8_t *b) { return glue_ordoSetBinderGutterShift(b, 1, 0x02030405, 6); }, 21, 2337,
         hex("01 02 03 04 05 06")},
        {"BinderFinishedSizeForBindingPrint",
         [](uint8_t *b) { return glue_ordoSetBinderFinishedSizeForBindingPrint(b, 1, 2, 3, 4); },
         21, 2336, hex("00 01 00 00 00 02 00 00 00 03 04")},
        {"BinderVaultPrint", [](uint8_t *b) { return glue_ordoSetBinderVaultPrint(b, 1, 2, 3, 4); },
         21, 2311, hex("01 02 03 04")},
        {"BinderName", [&](uint8_t *b) { return glue_ordoSetBinderName(b, name.data(), 17); }, 21,
         2091, hex("00 11") + name},
        {"BinderTTLName2",
         [&](uint8_t *b) { return glue_ordoSetBinderTTLName2(b, 2300, name.data(), 3); }, 21, 2300,
         hex("00 03") + name},
        {"BinderTandem",
         [&](uint8_t *b) { return glue_ordoSetBinderTandem(b, 3, bytes3.data(), 9); }, 21, 339,
         hex("03 0A 0B 0C 09")},
        {"BinderFinishingUnits",
         [&](uint8_t *b) { return glue_ordoSetBinderFinishingUnits(b, 2, as, bs, cs, ds); }, 21,
         2392, hex("02 01 03 05 07") + Bytes(8, 0) + hex("02 04 06 08") + Bytes(8, 0)},
        {"BinderInsertSheet",
         [&](uint8_t *b) { return glue_ordoSetBinderInsertSheet(b, 1, 2, ids, 3, 4, 0x05060708); },
         21, 2284, hex("01 02 01 02 03 04 05 06 07 08 03 04 03 04 05 06 07 08")},
        {"BinderInsertSheetList",
         [&](uint8_t *b) {
             // The attribute is the one of the previous case, but here the two single bytes come
             // from arrays. The entries have 01 03 and 02 04 where the other builder repeats 03
             // 04.
             return glue_ordoSetBinderInsertSheetList(b, 1, 2, ids, as, bs, 0x05060708);
         },
         21, 2284, hex("01 02 01 02 01 03 05 06 07 08 03 04 02 04 05 06 07 08")},
        {"BinderInsertSheetTrayInfo",
         [](uint8_t *b) { return glue_ordoSetBinderInsertSheetTrayInfo(b, 1, 2, MEDIUM, 3, 4); },
         21, 2282, hex("01 02") + kMedium + hex("03 04")},
        {"BinderInsertSheetTrayInfoPlus one",
         [&](uint8_t *b) {
             // Without arrays the values come from the plain arguments: 2 for the first byte and
             // 22 33 44 55 inside the medium.
             return glue_ordoSetBinderInsertSheetTrayInfoPlus(b, 1, 2, MEDIUM_PLUS(n1.data()), 3, 4,
                                                              nullptr, nullptr);
         },
         21, 2346, hex("01 02") + mediumPlus(n1) + hex("03 04")},
        {"BinderInsertSheetTrayInfoPlus two",
         [&](uint8_t *b) {
             // With arrays the first byte and the medium's 4-byte field are taken per entry, 05
             // with A1 A2 A3 A4 and 06 with B1 B2 B3 B4. The plain arguments for these two are not
             // used, while all others repeat in each entry.
             return glue_ordoSetBinderInsertSheetTrayInfoPlus(b, 2, 2, MEDIUM_PLUS(n1.data()), 3, 4,
                                                              cs, seconds32);
         },
         21, 2346,
         hex("02 05") + mediumPlus(n1, "A1 A2 A3 A4") + hex("03 04 06") +
             mediumPlus(n1, "B1 B2 B3 B4") + hex("03 04")},
        {"BinderInsertSheetTrayInfoPlus none",
         [&](uint8_t *b) {
             // With no entries the value is the count byte alone, and the arrays may be null.
             return glue_ordoSetBinderInsertSheetTrayInfoPlus(b, 0, 2, MEDIUM_PLUS(n1.data()), 3, 4,
                                                              nullptr, nullptr);
         },
         21, 2346, hex("00")},
        {"BinderTabSheet",
         [&](uint8_t *b) {
             // The count of tab numbers has two bytes here, not one as in most lists, and the
             // numbers follow it directly. The text and the medium come after the fixed fields.
             return glue_ordoSetBinderTabSheet(b, 1, 2, 2, ids, 0x03040506, 7, 8, name.data(),
                                               MEDIUM);
         },
         21, 2194, hex("01 02 00 02 01 02 03 04 03 04 05 06 07 08") + name + kMedium},
        {"BinderMediumForBindingPrint",
         [](uint8_t *b) { return glue_ordoSetBinderMediumForBindingPrint(b, 9, MEDIUM); }, 21, 2335,
         hex("09") + kMedium},
        {"BinderMediumForBindingPrintPlus",
         [&](uint8_t *b) {
             // A null name inside the medium gives a zero length, so the later medium fields only
             // move up by the missing text.
             return glue_ordoSetBinderMediumForBindingPrintPlus(b, 9, MEDIUM_PLUS(nullptr));
         },
         21, 2361, hex("09") + mediumPlus(hex("00"))},
        {"BinderPerfectBindingCoverSheet",
         [](uint8_t *b) {
             return glue_ordoSetBinderPerfectBindingCoverSheet(b, 1, 2, 3, 4, MEDIUM, 5, 6);
         },
         21, 2338, hex("01 02 03 04") + kMedium + hex("05 06")},
        {"BinderPerfectBindingCoverSheetPlus",
         [&](uint8_t *b) {
             return glue_ordoSetBinderPerfectBindingCoverSheetPlus(b, 1, 2, 3, 4,
                                                                   MEDIUM_PLUS(n1.data()), 5, 6);
         },
         21, 2360, hex("01 02 03 04") + mediumPlus(n1) + hex("05 06")},
        {"BinderFrontBackSheet",
         [&](uint8_t *b) {
             return glue_ordoSetBinderFrontBackSheet(b, 2200, 1, 2, 3, 4, name.data(), MEDIUM);
         },
         21, 2200, hex("01 02 03 04") + name + kMedium},
        {"BinderFrontBackSheetPlus",
         [&](uint8_t *b) {
             // The medium is spelled out as separate arguments here and has to give the same bytes
             // as MEDIUM_PLUS.
             return glue_ordoSetBinderFrontBackSheetPlus(b, 2201, 1, 2, 3, 4, name.data(), 0x11,
                                                         0x22334455, 0x6677, n1.data(), 0x8899AABB,
                                                         0xCC, 0xDDEE, 0x01020304, 0x05060708, 9);
         },
         21, 2201, hex("01 02 03 04") + name + mediumPlus(n1)},
        {"BinderNumberOfCopy",
         [](uint8_t *b) {
             // Only some of these bytes come from the arguments. The 01 after A1, the 01 00 before
             // 05 06, the 4-byte values 3 and 0x0E and the three closing zeros are written by the
             // builder itself.
             return glue_ordoSetBinderNumberOfCopy(b, 0xA1, 0xB2, 0x01020304, 0x0506, 0x0708,
                                                   0xF6);
         },
         21, 2301,
         hex("A1 01 B2 01 02 03 04 01 00 05 06 07 08 00 00 00 03 00 00 00 0E F6 00 00 00")},
        // Document members.
        {"SetDocument",
         [&](uint8_t *b) { return glue_ordoSetDocument(b, 0x0506, 3, bytes3.data()); }, 24, 0x0506,
         bytes3},
        {"DocumentCopy", [](uint8_t *b) { return glue_ordoSetDocumentCopy(b, 2); }, 24, 2007,
         hex("00 02")},
        {"DocumentFaxImageMediumSize",
         [](uint8_t *b) { return glue_ordoSetDocumentFaxImageMediumSize(b, 0x0304); }, 24, 4116,
         hex("03 04")},
        {"DocumentImageShiftX", [](uint8_t *b) { return glue_ordoSetDocumentImageShiftX(b, 5); },
         24, 2040, hex("00 00 00 05")},
        {"DocumentImageShiftY",
         [](uint8_t *b) { return glue_ordoSetDocumentImageShiftY(b, 0xFFFFFFFE); }, 24, 2041,
         hex("FF FF FF FE")},
        {"DocumentFaxImageSize",
         [](uint8_t *b) { return glue_ordoSetDocumentFaxImageSize(b, 1, 2); }, 24, 4017,
         hex("00 00 00 01 00 00 00 02")},
        {"DocumentFaxResolution",
         [](uint8_t *b) { return glue_ordoSetDocumentFaxResolution(b, 0x0190); }, 24, 4016,
         hex("08 01 90 01 90")},
        {"DocumentResolution",
         [](uint8_t *b) { return glue_ordoSetDocumentResolution(b, 600, 1200); }, 24, 58,
         hex("08 02 58 04 B0")},
        {"DocumentSharpness", [](uint8_t *b) { return glue_ordoSetDocumentSharpness(b, 1, 2); }, 24,
         3040, hex("01 02")},
        {"DocumentMediumEx", [](uint8_t *b) { return glue_ordoSetDocumentMediumEx(b, 3, 0x0405); },
         24, 2214, hex("03 04 05")},
        {"DocumentBiColor", [](uint8_t *b) { return glue_ordoSetDocumentBiColor(b, 1, 2, 3); }, 24,
         308, hex("01 02 03")},
        {"DocumentTonerReduction",
         [](uint8_t *b) { return glue_ordoSetDocumentTonerReduction(b, 2, 3); }, 24, 2305,
         hex("01 02 03")},
        {"DocumentTonerReductionEx",
         [&](uint8_t *b) { return glue_ordoSetDocumentTonerReductionEx(b, bytes3.data()); }, 24,
         2305, bytes3},
        {"DocumentColorMatching",
         [](uint8_t *b) { return glue_ordoSetDocumentColorMatching(b, 1, 2, 3, 4, 5, 6); }, 24,
         2199, hex("03 01 02 03 04 05 06")},
        {"DocumentColorDensityTuning",
         [](uint8_t *b) {
             // Twelve different arguments, one byte each, so that any two in the wrong order are
             // noticed.
             return glue_ordoSetDocumentColorDensityTuning(b, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                           12);
         },
         24, 2230, hex("01 02 03 04 05 06 07 08 09 0A 0B 0C")},
        {"DocumentImageProcessMode",
         [](uint8_t *b) { return glue_ordoSetDocumentImageProcessMode(b, 1, 2, 3, 4); }, 24, 2423,
         hex("00 01 02 00 03 00 04")},
        {"DocumentBackImageShift",
         [](uint8_t *b) { return glue_ordoSetDocumentBackImageShift(b, 1, 2, 3); }, 24, 2313,
         hex("01 00 00 00 02 00 00 00 03")},
        {"DocumentPriorityArray",
         [](uint8_t *b) { return glue_ordoSetDocumentPriorityArray(b, 5, 6); }, 24, 2158,
         hex("01 05 06 00")},
        {"DocumentImageComposition",
         [&](uint8_t *b) {
             // The builder adds the leading 01 and eight closing zero bytes around the given
             // fields.
             return glue_ordoSetDocumentImageComposition(b, 0x01020304, name.data(), 5, 6, 7);
         },
         24, 2178, hex("01 01 02 03 04") + name + hex("05 06 07 00 00 00 00 00 00 00 00")},
        {"DocumentFormat",
         [&](uint8_t *b) { return glue_ordoSetDocumentFormat(b, 2, name.data(), text.data()); }, 24,
         46, hex("02") + name + text},
        {"DocumentString",
         [&](uint8_t *b) { return glue_ordoSetDocumentString(b, 2001, text.data(), 17); }, 24, 2001,
         hex("00 11") + text},
        {"DocumentLong", [&](uint8_t *b) { return glue_ordoSetDocumentLong(b, 2002, &longValue); },
         24, 2002, hex("CA FE BA BE")},
        {"DocumentShort",
         [&](uint8_t *b) { return glue_ordoSetDocumentShort(b, 2003, &shortValue); }, 24, 2003,
         hex("BE EF")},
        {"DocumentByte", [&](uint8_t *b) { return glue_ordoSetDocumentByte(b, 2004, &byteValue); },
         24, 2004, hex("7F")},
        {"DocumentKeenEdge", [&](uint8_t *b) { return glue_ordoSetDocumentKeenEdge(b, 1, as); }, 24,
         2340, hex("01 01 02")},
        {"DocumentImageAdjustmentSpecialMode",
         [&](uint8_t *b) { return glue_ordoSetDocumentImageAdjustmentSpecialMode(b, 2, ids); }, 24,
         2418, hex("02 01 02 03 04")},
        {"DocumentFormImagePrintMode",
         [&](uint8_t *b) { return glue_ordoSetDocumentFormImagePrintMode(b, 2, as, bs, cs, ds); },
         24, 309, hex("02 01 03 05 07 02 04 06 08")},
        {"DocumentTargetlist",
         [&](uint8_t *b) { return glue_ordoSetDocumentTargetlist(b, 2005, 2, as, bs); }, 24, 2005,
         hex("02 01 03 02 04")},
        {"DocumentTrapping",
         [&](uint8_t *b) { return glue_ordoSetDocumentTrapping(b, 9, 1, as, bs, 2, cs, ds); }, 24,
         2395, hex("09 01 01 03 02 05 07 06 08")},
        {"DocumentColorMatchingStyle",
         [&](uint8_t *b) { return glue_ordoSetDocumentColorMatchingStyle(b, 2, cs, styles); }, 24,
         2387, hex("02 05 02 01 03 02 04 06 00")},
        {"DocumentPrintStrokeWidthControl",
         [&](uint8_t *b) { return glue_ordoSetDocumentPrintStrokeWidthControl(b, 1, strokes); },
         24, 2427, hex("01 01 02 03 04 01 05 06")},
        {"DocumentDeviceLinkProfile",
         [&](uint8_t *b) { return glue_ordoSetDocumentDeviceLinkProfile(b, 1, ds, links); }, 24,
         2391, hex("01 07 01 42 01 02 03 04") + n1},
        {"DocumentCMSProfile",
         [&](uint8_t *b) { return glue_ordoSetDocumentCMSProfile(b, 2392, &cms); }, 24, 2392,
         hex("01 07 02 42 01 02 03 04") + n1 + hex("43 00 00 00 05 00")},
        {"DocumentMedium", [](uint8_t *b) { return glue_ordoSetDocumentMedium(b, MEDIUM); }, 24,
         2029, kMedium},
        {"DocumentMediumPlus",
         [&](uint8_t *b) { return glue_ordoSetDocumentMediumPlus(b, MEDIUM_PLUS(n1.data())); }, 24,
         2350, mediumPlus(n1)},
        {"DocumentAdditionalSheet",
         [](uint8_t *b) { return glue_ordoSetDocumentAdditionalSheet(b, 1, 2, 3); }, 24, 2112,
         hex("01 05 02 00 00 03 FE FF FE 00 00 00 00 00 00 00 00 03")},
        {"DocumentAdditionalSheetPlus",
         [&](uint8_t *b) {
             // In contrast to DocumentAdditionalSheet, whose medium is mostly fixed, the whole
             // medium and both texts come from the caller.
             return glue_ordoSetDocumentAdditionalSheetPlus(b, 1, 2, 3, 4, name.data(), 0x11,
                                                            0x22334455, 0x6677, n1.data(),
                                                            0x8899AABB, 0xCC, 0xDDEE, 0x01020304,
                                                            0x05060708, 9);
         },
         24, 2351, hex("01 02 03 04") + name + mediumPlus(n1)},
        {"DocumentTabSheet",
         [&](uint8_t *b) {
             // The third field, 3, takes four bytes in the value. The missing text leaves a single
             // 00 before the medium.
             return glue_ordoSetDocumentTabSheet(b, 1, 2, 1, ids, 3, 4, 5, nullptr, MEDIUM);
         },
         24, 2194, hex("01 02 00 01 01 02 00 00 00 03 04 05 00") + kMedium},
        {"DocumentTabSheetPlus",
         [&](uint8_t *b) {
             // No tab numbers and a null array: the 2-byte count is still written, as 00 00, and
             // the following fields come right after it.
             return glue_ordoSetDocumentTabSheetPlus(b, 1, 2, 0, nullptr, 3, 4, 5, name.data(),
                                                     0x11, 0x22334455, 0x6677, n1.data(),
                                                     0x8899AABB, 0xCC, 0xDDEE, 0x01020304,
                                                     0x05060708, 9);
         },
         24, 2349, hex("01 02 00 00 00 00 00 03 04 05") + name + mediumPlus(n1)},
        // The page-description environment.
        {"PDLENV_UBYTE", [](uint8_t *b) { return glue_SetWQP_PDLENV_UBYTE(b, 16401, 0x1FE); }, 29,
         16401, hex("FE")},
        {"PDLENV_ULONG", [](uint8_t *b) { return glue_SetWQP_PDLENV_ULONG(b, 16402, 0x01020304); },
         29, 16402, hex("01 02 03 04")},
        {"WQPDetailMedia", [&](uint8_t *b) { return glue_SetWQPDetailMedia(b, 2, media); }, 29,
         16390, hex("02 56 78 9A BC")},
        {"WQPSetPDLENV", [&](uint8_t *b) { return glue_ordoWQPSetPDLENV(b, 2, ids, as, bs); }, 29,
         16449, hex("02 01 02 01 03 03 04 02 04")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packet = build(c.builder);
        // A refused call gives an empty packet. Stopping here keeps the later steps from reading
        // one, at the price that the remaining cases are not run.
        ASSERT_FALSE(packet.empty());
        // These builders give a bare attribute element and no packet. Its size is checked first: 2
        // bytes of number and 2 of length before the value.
        if (c.operation == 107) {
            ASSERT_EQ(packet.size(), 4 + c.value.size());
            const auto a = readElement(packet);
            EXPECT_EQ(a.number, c.id);
            EXPECT_EQ(a.value, c.value);
            continue;
        }
        const auto p = readOne(packet);
        EXPECT_EQ(p.operation, c.operation);
        // Flags and user values have no argument in these builders and have to be zero.
        EXPECT_EQ(p.flags, 0);
        EXPECT_EQ(p.user0, 0u);
        EXPECT_EQ(p.user1, 0u);
        // Environment packets have no attribute. The reader gives their object, method and the raw
        // bytes that follow.
        if (c.operation == 29) {
            EXPECT_EQ(p.object, 0u);
            EXPECT_EQ(p.method, c.id);
            EXPECT_EQ(p.parameters, c.value);
            continue;
        }
        ASSERT_EQ(p.attributes.size(), 1u);
        EXPECT_EQ(p.attributes[0].number, c.id);
        EXPECT_EQ(p.attributes[0].value, c.value);
        // The same builder with a null buffer has to answer 0. This is reached only for the
        // packets with an attribute.
        EXPECT_EQ(c.builder(nullptr), 0);
    }
}

TEST(OrdoBuilders, BinderFinishingWritesTheListWithBigEndianThirdValues) {
    McdHandle list = glue_ordoCreateFinList();
    ASSERT_NE(list, nullptr);
    // An empty list is the count alone: a 23-byte packet.
    Bytes packet = build([&](uint8_t *b) { return glue_ordoSetBinderFinishing(b, list); });
    // 07 DA is attribute 2010. The body length 3 is that number and the count byte 00.
    EXPECT_EQ(packet, hex("CD CA 10 00 00 15 00 01 00 03 00 00 00 00 00 00 00 00 00 00 07 DA 00"));

    ASSERT_EQ(glue_ordoAddFinList(list, 1, 2, 0x0304), 0);
    ASSERT_EQ(glue_ordoAddFinList(list, 0xA, 0xB, 0xFFFF), 0);
    auto p = readOne(build([&](uint8_t *b) { return glue_ordoSetBinderFinishing(b, list); }));
    EXPECT_EQ(p.operation, 21);
    ASSERT_EQ(p.attributes.size(), 1u);
    EXPECT_EQ(p.attributes[0].number, 2010);
    // Each entry takes four bytes: two single bytes and the 2-byte third value, so 0x0304 has to
    // arrive as 03 04 whatever the machine's byte order. FF FF shows that the third value uses its
    // whole field.
    EXPECT_EQ(p.attributes[0].value, hex("02 01 02 03 04 0A 0B FF FF"));

    // Ten more entries after the two above fill all twelve places. The packet is then 12 * 4 + 23
    // = 71 bytes.
    for (int i = 2; i < 12; ++i) ASSERT_EQ(glue_ordoAddFinList(list, 1, 1, i + 1), 0);
    packet = build([&](uint8_t *b) { return glue_ordoSetBinderFinishing(b, list); });
    EXPECT_EQ(packet.size(), 12u * 4 + 23);
    // A list whose count says more than its twelve places is refused.
    static_cast<ordoFinList *>(list->data)->count = 13;
    // Thirteen entries would make 13 * 4 + 23 = 75 bytes. The 128 bytes have room for that, so a
    // builder that does not refuse is seen in the comparison and does not write outside the
    // buffer.
    Bytes buffer(128, 0xEE);
    EXPECT_EQ(glue_ordoSetBinderFinishing(buffer.data(), list), 0);
    EXPECT_EQ(buffer, Bytes(128, 0xEE));
    EXPECT_EQ(glue_ordoSetBinderFinishing(buffer.data(), nullptr), 0);
    EXPECT_EQ(glue_ordoSetBinderFinishing(nullptr, list), 0);
    glue_ordoDisposeFinList(list);
}

TEST(OrdoBuilders, EnvironmentMethodsWithTextsAreReadAsTexts) {
    const Bytes a = s8("PS"), b = s8("x");
    auto p = readOne(
        build([&](uint8_t *out) { return glue_ordoSetPDLENV(out, 2, a.data(), b.data()); }));
    // The reader knows this method and takes its parameters apart into a number and texts. That
    // checks the length bytes independently of the builder.
    EXPECT_EQ(p.method, 143);
    EXPECT_EQ(p.env_number, 2);
    EXPECT_EQ(p.texts, (std::vector<std::string>{"PS", "x"}));
    p = readOne(build(
        [&](uint8_t *out) { return glue_ordoSetKLDDocument(out, a.data(), nullptr, b.data()); }));
    EXPECT_EQ(p.method, 8192);
    // The null text in the middle is read as an empty one, so the third text stays third.
    EXPECT_EQ(p.texts, (std::vector<std::string>{"PS", "", "x"}));
}

TEST(OrdoBuilders, SendCarriesItsDataAndTheMoreFlag) {
    // The largest block type 06 can carry: 65526 + 9 bytes in front of it fill the 16-bit body
    // length at 65535.
    Bytes data(65526);
    // 13 is odd, so the pattern runs through all 256 byte values before it repeats. Data moved by
    // a few bytes does not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
    const struct {
        uint32_t length;
        uint32_t more;
        uint32_t options;
        int32_t expected;
        uint8_t type;
    } cases[] = {
        {65526, 1, 0x02, 65555, 6}, {65527, 1, 0x02, 0, 0}, {65534, 0, 0, 65555, 1},
        {65535, 0, 0, 0, 0},        {0, 0, 0, 21, 1},       {100, 0x100, 0x03, 129, 6},
    };
    // The source for the lengths that data is too short for, so that the builder and the
    // comparison below read only memory that exists.
    Bytes big(65535);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        const uint8_t *source = c.length <= data.size() ? data.data() : big.data();
        const Bytes packet = build(
            [&](uint8_t *out) { return glue_ordoSend(out, c.length, source, c.more, c.options); });
        // A refusal shows here as size 0, because build answers an empty vector for it.
        ASSERT_EQ(int32_t(packet.size()), c.expected);
        if (c.expected == 0) continue;
        const auto p = readOne(packet);
        EXPECT_EQ(p.operation, 26);
        EXPECT_EQ(p.flags, (c.more & 0xFF) != 0 ? 0x02 : 0x00);
        EXPECT_EQ(p.send_type, c.type);
        EXPECT_EQ(p.data, Bytes(source, source + c.length));
    }
    uint8_t buffer[64];
    // A null source is refused when there is a length to copy.
    EXPECT_EQ(glue_ordoSend(buffer, 3, nullptr, 0, 0), 0);
    EXPECT_EQ(glue_ordoSend(nullptr, 0, nullptr, 0, 0), 0);
    // The header builder has the same limit as the full one, since the length it writes includes
    // the data: 65527 + 9 does not fit 16 bits.
    EXPECT_EQ(glue_ordoMakeSendHeadder(buffer, 65527, 0, 0x02), 0);
    EXPECT_EQ(glue_ordoMakeSendHeadder(nullptr, 1, 0, 0), 0);
}

// The builders whose values grow with their inputs: the largest input each field allows is
// built into a block of exactly its size (or refused when no packet can carry it), and a count
// one above its field is refused with the buffer untouched.
TEST(OrdoBuilders, LargestInputsFitAndCountsAboveTheirFieldAreRefused) {
    // 256 bytes and not 255, so that the cases with a count of 256 still point at enough memory if
    // a builder reads before it checks.
    const Bytes full(256, 0xAB);
    // The longest text a length byte allows, 256 bytes with that length. The sums below count 256
    // for each such text.
    Bytes name255(256, 'n');
    name255[0] = 255;
    // Pointers for 256 pairs, all to the same text, which the builders only read.
    const std::vector<const uint8_t *> manyNames(512, name255.data());
    const std::vector<uint16_t> u16s(65536, 0x0102);
    // Also used as plain bytes in the cases that need up to 65536 of them. Its 65536 * 4 bytes are
    // more than enough.
    const std::vector<uint32_t> u32s(65536, 0x01020304);
    std::vector<FaxDestinationRec> fax(256);
    for (auto &r : fax) {
        // Number and encoded fields are at their largest, so a record takes 1 + 1 + 255 + 20 + 20
        // + 1 = 298 bytes in the dial list and 1306 in the form with the encoded fields.
        r.numberLength = 255;
        r.number = full.data();
        for (auto &f : r.encoded) f = {255, full.data()};
    }
    const Bytes pairBytes(510, 0xCD);
    // 255 pairs are 510 bytes. With the four bytes and the pair count of its entry, each stroke
    // takes 515.
    const ordoStrokePairs strokePairs{255, pairBytes.data()};
    std::vector<ordoStrokeWidthEntry> strokes(256,
                                              ordoStrokeWidthEntry{{1, 2, 3, 4}, &strokePairs});
    const std::vector<uint8_t> ids(255, 1);
    const std::vector<uint32_t> values(255, 2);
    // 250 items of the longest name fit one value; 255 do not.
    const ordoDeviceLinkProfile link{250, ids.data(), values.data(), manyNames.data()};
    // The copies share the arrays of link. An item takes 1 + 4 + 256 = 261 bytes, so 250 items are
    // 65250 bytes, and 255 would be 66555, past the 16-bit length.
    std::vector<ordoDeviceLinkProfile> links(256, link);
    links[1].count = 255;
    const std::vector<ordoCMSProfileItem> items(255, ordoCMSProfileItem{1, 2, name255.data()});
    const std::vector<ordoCMSProfileEntry> entries(255, ordoCMSProfileEntry{1, 255, items.data()});
    // 255 entries of 255 items come to almost 17 million bytes. Each count fits its byte, so only
    // the sum can cause the refusal, and it has to be kept in more than 16 bits.
    const ordoCMSProfileRec cmsBig{255, entries.data()};
    const ordoCMSProfileEntry entryFits{1, 250, items.data()};
    const ordoCMSProfileRec cmsFits{1, &entryFits};
    // A style is 1 + 1 + 2 * 255 = 512 bytes: its own byte, the count and the pairs.
    const ordoColorMatchingStyle style{255, full.data(), full.data()};
    const std::vector<ordoColorMatchingStyle> styles(256, style);

    // The expected sums are written in the order of the parts. 4 is the head of a bare element, 22
    // the packet header with the attribute number, and 26 the header with object and method.
    const struct {
        const char *name;
        Builder builder;
        int32_t expected;  // 0: refused
    } cases[] = {
        {"Password2",
         [&](uint8_t *b) {
             // The blocks are at the 255 their length byte allows, so the text and both blocks
             // each take 256 bytes.
             return glue_ordoSetJobPassword2(b, 1, name255.data(), 255, full.data(), 255,
                                             full.data());
         },
         4 + 1 + 256 + 256 + 256},
        {"Password2 length 256",
         [&](uint8_t *b) {
             // 256 would be written as 0 in a length byte. The builder has to refuse it and not
             // cut it.
             return glue_ordoSetJobPassword2(b, 1, name255.data(), 256, full.data(), 0, nullptr);
         },
         0},
        {"AuthenticationInfo",
         [&](uint8_t *b) {
             return glue_ordoSetJobAuthenticationInfo(b, 1, 2, 255, full.data(), 255, full.data(),
                                                      255, full.data());
         },
         4 + 5 + 3 * 256},
        {"AuthenticationInfo length 256",
         [&](uint8_t *b) {
             // The length that is too large is the second of the three, so each has to be checked
             // and not just the first.
             return glue_ordoSetJobAuthenticationInfo(b, 1, 2, 0, nullptr, 256, full.data(), 0,
                                                      nullptr);
         },
         0},
        {"AccountInfo 127 pairs",
         [&](uint8_t *b) { return glue_ordoSetJobAccountInfo(b, 127, manyNames.data()); },
         4 + 1 + 254 * 256},
        {"AccountInfo 255 pairs: above 16 bits",
         [&](uint8_t *b) { return glue_ordoSetJobAccountInfo(b, 255, manyNames.data()); }, 0},
        {"AccountInfo 256 pairs",
         [&](uint8_t *b) { return glue_ordoSetJobAccountInfo(b, 256, manyNames.data()); }, 0},
        {"ContainerObject 6553",
         [&](uint8_t *b) {
             // Ten bytes for each object: 3 + 6553 * 10 = 65533 fits the 16-bit length, and one
             // object more gives 65543, which the next case expects to be refused.
             return glue_ordoSetJobContainerObject(b, 1, 6553, u32s.data(), u16s.data(),
                                                   u32s.data());
         },
         4 + 3 + 65530},
        {"ContainerObject 6554: above 16 bits",
         [&](uint8_t *b) {
             return glue_ordoSetJobContainerObject(b, 1, 6554, u32s.data(), u16s.data(),
                                                   u32s.data());
         },
         0},
        {"ContainerObject 65536",
         [&](uint8_t *b) {
             // 65536 does not fit the 2-byte count. Cut to 16 bits it would be 0 and look like an
             // empty list.
             return glue_ordoSetJobContainerObject(b, 1, 65536, u32s.data(), u16s.data(),
                                                   u32s.data());
         },
         0},
        {"DetailName2",
         [&](uint8_t *b) {
             // The length and the last argument are limited together. 65509 with 0 is accepted,
             // while the next case, 10 with 65500, adds up to 65510 and is refused.
             return glue_ordoSetJobDetailName2(
                 b, 1, 65509,
                 u16s.data() ? reinterpret_cast<const uint8_t *>(u32s.data()) : nullptr, 0);
         },
         4 + 4 + 65509},
        {"DetailName2 over what is left",
         [&](uint8_t *b) { return glue_ordoSetJobDetailName2(b, 1, 10, full.data(), 65500); }, 0},
        {"Comment2",
         [&](uint8_t *b) {
             return glue_ordoSetJobComment2(b, 1, 65511,
                                            reinterpret_cast<const uint8_t *>(u32s.data()));
         },
         22 + 4 + 65511},
        {"Comment2 65512",
         [&](uint8_t *b) {
             // The body would be 2 + 4 + 65512 = 65518 bytes and still fit 16 bits. The refusal
             // therefore comes from a limit of the builder's own, between 65511 and this length.
             return glue_ordoSetJobComment2(b, 1, 65512,
                                            reinterpret_cast<const uint8_t *>(u32s.data()));
         },
         0},
        {"ColorMatchMethod 65512",
         [&](uint8_t *b) {
             return glue_ordoSetJobColorMatchMethod(b, 1, 65512,
                                                    reinterpret_cast<const uint8_t *>(u32s.data()));
         },
         0},
        {"ByCopies 65536",
         [&](uint8_t *b) { return glue_ordoSetJobByCopies(b, 65536, full.data(), full.data()); },
         0},
        {"FaxDialData 63",
         [&](uint8_t *b) { return glue_ordoSetJobFaxDialData(b, 63, fax.data()); },
         22 + 1 + 63 * 298},
        {"FaxDialData 255: above 16 bits",
         [&](uint8_t *b) { return glue_ordoSetJobFaxDialData(b, 255, fax.data()); }, 0},
        {"FaxDialData 256",
         [&](uint8_t *b) { return glue_ordoSetJobFaxDialData(b, 256, fax.data()); }, 0},
        {"FaxDialDataPlusEnc 50",
         [&](uint8_t *b) { return glue_ordoSetJobFaxDialDataPlusEnc(b, 50, fax.data()); },
         22 + 2 + 50 * 1306},
        {"FaxDialDataPlusEnc 51: above 16 bits",
         [&](uint8_t *b) { return glue_ordoSetJobFaxDialDataPlusEnc(b, 51, fax.data()); }, 0},
        {"IPFaxDestinationDataEnc 50",
         [&](uint8_t *b) { return glue_ordoSetJobIPFaxDestinationDataEnc(b, 50, fax.data()); },
         22 + 2 + 50 * 1307},
        {"IPFaxDestinationData 256",
         [&](uint8_t *b) { return glue_ordoSetJobIPFaxDestinationData(b, 256, fax.data()); }, 0},
        {"FinishingUnits 255",
         [&](uint8_t *b) {
             // Twelve bytes for each unit: one from each of the four arrays and eight zeros.
             return glue_ordoSetBinderFinishingUnits(b, 255, full.data(), full.data(), full.data(),
                                                     full.data());
         },
         22 + 1 + 255 * 12},
        {"FinishingUnits 256",
         [&](uint8_t *b) {
             return glue_ordoSetBinderFinishingUnits(b, 256, full.data(), full.data(), full.data(),
                                                     full.data());
         },
         0},
        {"InsertSheet 255",
         [&](uint8_t *b) { return glue_ordoSetBinderInsertSheet(b, 1, 255, u16s.data(), 1, 2, 3); },
         22 + 2 + 255 * 8},
        {"InsertSheet 256",
         [&](uint8_t *b) { return glue_ordoSetBinderInsertSheet(b, 1, 256, u16s.data(), 1, 2, 3); },
         0},
        {"InsertSheetList 256",
         [&](uint8_t *b) {
             return glue_ordoSetBinderInsertSheetList(b, 1, 256, u16s.data(), full.data(),
                                                      full.data(), 3);
         },
         0},
        {"InsertSheetTrayInfoPlus 232",
         [&](uint8_t *b) {
             // An entry is 1 + 23 + 256 + 2 = 282 bytes. 232 of them with the count and the
             // attribute number make 65427, and the 233rd would take the body to 65709, past
             // 65535.
             return glue_ordoSetBinderInsertSheetTrayInfoPlus(
                 b, 232, 1, MEDIUM_PLUS(name255.data()), 3, 4, full.data(), u32s.data());
         },
         22 + 1 + 232 * (1 + 23 + 256 + 2)},
        {"InsertSheetTrayInfoPlus 233: above 16 bits",
         [&](uint8_t *b) {
             return glue_ordoSetBinderInsertSheetTrayInfoPlus(
                 b, 233, 1, MEDIUM_PLUS(name255.data()), 3, 4, full.data(), u32s.data());
         },
         0},
        {"InsertSheetTrayInfoPlus 256",
         [&](uint8_t *b) {
             return glue_ordoSetBinderInsertSheetTrayInfoPlus(
                 b, 256, 1, MEDIUM_PLUS(name255.data()), 3, 4, full.data(), u32s.data());
         },
         0},
        {"Binder TabSheet",
         [&](uint8_t *b) {
             // The body is filled to the last byte: 2 for the attribute number, 2 + 2 for the
             // leading bytes and the count, 32627 * 2 = 65254 for the tab numbers, 4 + 2 for the
             // fixed fields, 256 for the text and 13 for the medium make 65535.
             return glue_ordoSetBinderTabSheet(b, 1, 2, 32627, u16s.data(), 3, 4, 5, name255.data(),
                                               MEDIUM);
         },
         20 + 65535},
        {"Binder TabSheet one more: above 16 bits",
         [&](uint8_t *b) {
             // One more tab number adds two bytes and gives 65537. The count itself still fits its
             // field, so the refusal has to come from the total.
             return glue_ordoSetBinderTabSheet(b, 1, 2, 32628, u16s.data(), 3, 4, 5, name255.data(),
                                               MEDIUM);
         },
         0},
        {"Document TabSheet 65536",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentTabSheet(b, 1, 2, 65536, u16s.data(), 3, 4, 5,
                                                 name255.data(), MEDIUM);
         },
         0},
        {"Document TabSheetPlus",
         [&](uint8_t *b) {
             // After the 22 bytes come the two leading bytes with the count (4), a hundred tab
             // numbers (200), the fixed fields (6), the text (256) and the medium with its own
             // text (23 + 256).
             return glue_ordoSetDocumentTabSheetPlus(b, 1, 2, 100, u16s.data(), 3, 4, 5,
                                                     name255.data(), MEDIUM_PLUS(name255.data()));
         },
         22 + 4 + 200 + 6 + 256 + 23 + 256},
        {"FrontBackSheetPlus",
         [&](uint8_t *b) {
             return glue_ordoSetBinderFrontBackSheetPlus(b, 1, 1, 2, 3, 4, name255.data(),
                                                         MEDIUM_PLUS(name255.data()));
         },
         22 + 4 + 256 + 23 + 256},
        {"AdditionalSheetPlus",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentAdditionalSheetPlus(b, 1, 2, 3, 4, name255.data(),
                                                            MEDIUM_PLUS(name255.data()));
         },
         22 + 4 + 256 + 23 + 256},
        {"DeviceLinkProfile 250 items",
         [&](uint8_t *b) {
             // Of the parts after the 22 bytes, 1 is the profile count and 2 are the profile's own
             // byte and its item count. The 250 items follow.
             return glue_ordoSetDocumentDeviceLinkProfile(b, 1, full.data(), links.data());
         },
         22 + 1 + 2 + 250 * 261},
        {"DeviceLinkProfile 2 full: above 16 bits",
         [&](uint8_t *b) {
             // The first profile fits by itself. The second, with 255 items, makes the sum too
             // large, so the size has to be added up over all profiles before anything is written.
             return glue_ordoSetDocumentDeviceLinkProfile(b, 2, full.data(), links.data());
         },
         0},
        {"DeviceLinkProfile 256",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentDeviceLinkProfile(b, 256, full.data(), links.data());
         },
         0},
        {"CMSProfile 250 items",
         [&](uint8_t *b) { return glue_ordoSetDocumentCMSProfile(b, 9, &cmsFits); },
         22 + 1 + 2 + 250 * 261},
        {"CMSProfile 255 full: above 16 bits",
         [&](uint8_t *b) { return glue_ordoSetDocumentCMSProfile(b, 9, &cmsBig); }, 0},
        {"Trapping",
         [&](uint8_t *b) {
             // The 3 is the leading byte and the two counts. Both lists are written as pairs, 2 *
             // 255 bytes each.
             return glue_ordoSetDocumentTrapping(b, 1, 255, full.data(), full.data(), 255,
                                                 full.data(), full.data());
         },
         22 + 3 + 4 * 255},
        {"Trapping 256",
         [&](uint8_t *b) {
             // The first count is still allowed and only the second is above its byte, so both
             // need their own check.
             return glue_ordoSetDocumentTrapping(b, 1, 255, full.data(), full.data(), 256,
                                                 full.data(), full.data());
         },
         0},
        {"ColorMatchingStyle 127",
         [&](uint8_t *b) {
             // 127 styles of 512 bytes are 65024, within the limit. The next case has 255, a count
             // that fits its byte with a total that does not fit 16 bits.
             return glue_ordoSetDocumentColorMatchingStyle(b, 127, full.data(), styles.data());
         },
         22 + 1 + 127 * 512},
        {"ColorMatchingStyle 255: above 16 bits",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentColorMatchingStyle(b, 255, full.data(), styles.data());
         },
         0},
        {"Format",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentFormat(b, 1, name255.data(), name255.data());
         },
         22 + 1 + 512},
        {"FormImagePrintMode 255",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentFormImagePrintMode(b, 255, full.data(), full.data(),
                                                           full.data(), full.data());
         },
         22 + 1 + 1020},
        {"FormImagePrintMode 256",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentFormImagePrintMode(b, 256, full.data(), full.data(),
                                                           full.data(), full.data());
         },
         0},
        {"StrokeWidth 127",
         [&](uint8_t *b) {
             // 127 * 515 = 65405 bytes of entries, which leaves the body below 65535. 255 entries
             // would be 131325.
             return glue_ordoSetDocumentPrintStrokeWidthControl(b, 127, strokes.data());
         },
         22 + 1 + 127 * 515},
        {"StrokeWidth 255: above 16 bits",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentPrintStrokeWidthControl(b, 255, strokes.data());
         },
         0},
        {"StrokeWidth 256",
         [&](uint8_t *b) {
             // Here the count is already too large for its byte, whatever the entries hold.
             return glue_ordoSetDocumentPrintStrokeWidthControl(b, 256, strokes.data());
         },
         0},
        {"KeenEdge 256",
         [&](uint8_t *b) { return glue_ordoSetDocumentKeenEdge(b, 256, full.data()); }, 0},
        {"Targetlist 256",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentTargetlist(b, 1, 256, full.data(), full.data());
         },
         0},
        {"ImageAdjustmentSpecialMode 256",
         [&](uint8_t *b) {
             return glue_ordoSetDocumentImageAdjustmentSpecialMode(b, 256, u16s.data());
         },
         0},
        {"Tandem 256", [&](uint8_t *b) { return glue_ordoSetBinderTandem(b, 256, full.data(), 1); },
         0},
        {"WQPDetailMedia 255",
         [&](uint8_t *b) { return glue_SetWQPDetailMedia(b, 255, u32s.data()); }, 26 + 1 + 510},
        {"WQPDetailMedia 256",
         [&](uint8_t *b) { return glue_SetWQPDetailMedia(b, 256, u32s.data()); }, 0},
        {"WQPSetPDLENV 255",
         [&](uint8_t *b) {
             // Four bytes for each entry: the 2-byte identifier and one byte from each of the two
             // arrays.
             return glue_ordoWQPSetPDLENV(b, 255, u16s.data(), full.data(), full.data());
         },
         26 + 1 + 1020},
        {"WQPSetPDLENV 256",
         [&](uint8_t *b) {
             return glue_ordoWQPSetPDLENV(b, 256, u16s.data(), full.data(), full.data());
         },
         0},
        {"KLDDocument",
         [&](uint8_t *b) {
             return glue_ordoSetKLDDocument(b, name255.data(), name255.data(), name255.data());
         },
         26 + 768},
        {"PDLENV",
         [&](uint8_t *b) { return glue_ordoSetPDLENV(b, 1, name255.data(), name255.data()); },
         26 + 2 + 512},
        {"JobStart2 count 65536",
         [&](uint8_t *b) { return glue_ordoJobStart2(b, 0, 0, 65536, 0, nullptr, 0); }, 0},
        {"JobStart2 full",
         [&](uint8_t *b) {
             // The count of 0 and the bytes do not belong together, and the builder does not look
             // into them. 2 + 65533 fills the body length exactly, and the next case is one byte
             // over it.
             return glue_ordoJobStart2(
                 b, 0, 0, 0, 65533,
                 full.data() ? reinterpret_cast<const uint8_t *>(u32s.data()) : nullptr, 0);
         },
         20 + 65535},
        {"JobStart2 one byte more",
         [&](uint8_t *b) {
             return glue_ordoJobStart2(b, 0, 0, 0, 65534,
                                       reinterpret_cast<const uint8_t *>(u32s.data()), 0);
         },
         0},
        {"SetJob full",
         [&](uint8_t *b) {
             // The attribute number takes 2 of the 65535 body bytes, so 65533 is the longest
             // value.
             return glue_ordoSetJob(b, 1, 65533, reinterpret_cast<const uint8_t *>(u32s.data()));
         },
         20 + 65535},
        {"SetJob one byte more",
         [&](uint8_t *b) {
             return glue_ordoSetJob(b, 1, 65534, reinterpret_cast<const uint8_t *>(u32s.data()));
         },
         0},
        {"SetAttributeData 65536",
         [&](uint8_t *b) {
             // An element's length field has 16 bits. 65536 cut to it would be 0, an empty
             // attribute with its data still behind it.
             return glue_ordoSetAttributeData(b, 1, 65536,
                                              reinterpret_cast<const uint8_t *>(u32s.data()));
         },
         0},
    };
    Bytes untouched(kOrdoJobPacketMax + 64, 0xEE);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected == 0) {
            // The buffer has room for the largest packet, so a builder that goes ahead is reported
            // by the comparison. build is not used here because it hides what was written before a
            // refusal.
            Bytes buffer(untouched.size(), 0xEE);
            EXPECT_EQ(c.builder(buffer.data()), 0);
            EXPECT_EQ(buffer, untouched);
            continue;
        }
        const Bytes packet = build(c.builder);
        ASSERT_EQ(int32_t(packet.size()), c.expected);
        // Packets (not bare elements) read back whole; the JobStart2 here carries raw bytes.
        if (packet[0] == 0xCD && packet[5] != 107) {
            const auto stream = zvjobdump::read_job_stream(packet);
            EXPECT_EQ(stream.error, "");
        }
    }
}

}  // namespace
