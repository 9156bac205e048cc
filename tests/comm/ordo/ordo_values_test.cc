/*
 * Checks the functions that read and write ORDO values on fixed byte arrays: packed dates,
 * length-prefixed strings, object lists and the cutting of double-byte text. The readers return
 * the position after what they consumed, so the tests compare returned pointers as well as stored
 * values, and nullptr is the answer to a field that runs past its end. Output buffers are
 * prefilled with 0xEE, which makes a write past the intended end visible.
 */
#include "comm/ordo/ordo_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(OrdoValues, DateTimeUnpacksEveryFieldAndBothSundays) {
    // The first 12 bits, 0x7E4, are the year 2020 and the next 4 the month 3. In 0x22 the upper
    // five bits give day 4 and the lower three weekday 2, stored as 3. The last two bytes are
    // milliseconds: 0x7530 is 30000, so 30 seconds.
    const Bytes wire{0x7E, 0x43, 0x22, 0x00, 0x0E, 0x1E, 0x75, 0x30};
    DateTimeRec t{};
    EXPECT_EQ(ORDO2MacDateTime(wire.data(), &t, 0), wire.data() + 8);
    EXPECT_EQ(t.year, 2020);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 4);
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(t.weekday, 3);

    const struct {
        uint8_t wire;
        uint16_t weekday;
    } days[] = {{0, 1}, {1, 2}, {6, 7}, {7, 1}};
    for (const auto &d : days) {
        Bytes w{0xFF, 0xFF, 0xF8, 0xFF, 0, 0, 0xEA, 0x5F};  // 59999 ms: the remainder is dropped
        // The upper five bits stay set, so the day remains 31 while only the weekday bits vary.
        w[2] = uint8_t(0xF8 | (d.wire & 0x7));
        DateTimeRec r{};
        ORDO2MacDateTime(w.data(), &r, 0);
        EXPECT_EQ(r.weekday, d.weekday) << int(d.wire);
        EXPECT_EQ(r.year, 4095);
        EXPECT_EQ(r.month, 15);
        EXPECT_EQ(r.day, 31);
        EXPECT_EQ(r.second, 59);
    }
}

TEST(OrdoValues, String8WritingAndCopying) {
    const Bytes text{'a', 'b', 'c'};
    const uint8_t *source = text.data();
    Bytes out(8, 0xEE);
    EXPECT_EQ(MakeString8(out.data(), 3, &source), out.data() + 4);
    EXPECT_EQ(out, (Bytes{3, 'a', 'b', 'c', 0xEE, 0xEE, 0xEE, 0xEE}));
    const uint8_t *none = nullptr;
    // With no source text only the length byte is written, so the result advances by one and the
    // caller can fill in the text itself.
    EXPECT_EQ(MakeString8(out.data(), 5, &none), out.data() + 1);
    EXPECT_EQ(out[0], 5);

    Bytes longer(41, 'x');
    longer[0] = 40;
    Bytes copy(40, 0xEE);
    CopyString8(longer.data(), copy.data(), 32);
    // The limit is also written back into the source's own length byte, so the source must be
    // writable.
    EXPECT_EQ(longer[0], 32);
    EXPECT_EQ(copy[0], 32);
    EXPECT_EQ(copy[32], 'x');
    EXPECT_EQ(copy[33], 0xEE);  // 33 bytes written, no more

    CopyString8(nullptr, copy.data(), 32);
    EXPECT_EQ(copy[0], 0);
}

TEST(OrdoValues, CodeSetStringsAndObjectListsStayInsideTheBody) {
    Bytes field{0x00, 0x11, 40};
    field.resize(3 + 40, 'k');
    uint16_t codeSet = 0;
    Bytes dest(34, 0xEE);
    // Only 32 characters are stored, but the result still passes all 40, so parsing goes on at the
    // next field.
    EXPECT_EQ(
        get_String8CodeSetToBuf(field.data(), field.data() + field.size(), &codeSet, dest.data()),
        field.data() + field.size());
    EXPECT_EQ(codeSet, 17);
    EXPECT_EQ(dest[0], 32);
    EXPECT_EQ(dest[32], 'k');
    EXPECT_EQ(dest[33], 0xEE);
    // One byte short of the announced length: nothing stored.
    codeSet = 0;
    EXPECT_EQ(get_String8CodeSetToBuf2(field.data(), field.data() + field.size() - 1, &codeSet,
                                       dest.data()),
              nullptr);
    EXPECT_EQ(codeSet, 0);
    EXPECT_EQ(get_String8CodeSetToBuf(field.data(), field.data() + 2, &codeSet, dest.data()),
              nullptr);

    // A big-endian count of 2, then two 4-byte objects; the final 0xAA belongs to whatever follows
    // and must not be consumed.
    const Bytes list{0x00, 0x02, 0, 0, 0, 7, 0x80, 0, 0, 1, 0xAA};
    uint32_t objects[15] = {};
    EXPECT_EQ(ordoSkipObjectList(list.data(), list.data() + list.size(), objects),
              list.data() + 10);
    EXPECT_EQ(objects[0], 7u);
    EXPECT_EQ(objects[1], 0x80000001u);
    // Nine bytes leave the second object one byte short.
    EXPECT_EQ(ordoSkipObjectList(list.data(), list.data() + 9, objects), nullptr);
    EXPECT_EQ(ordoSkipObjectList(list.data(), list.data() + 1, objects), nullptr);

    // Sixteen objects are skipped without being handed out.
    Bytes sixteen{0x00, 0x10};
    sixteen.resize(2 + 64, 0x01);
    uint32_t untouched[15] = {};
    EXPECT_EQ(ordoSkipObjectList(sixteen.data(), sixteen.data() + sixteen.size(), untouched),
              sixteen.data() + sixteen.size());
    EXPECT_EQ(untouched[0], 0u);
}

TEST(OrdoValues, AdjustStringNeverSplitsADoubleByteCharacter) {
    const struct {
        Bytes string8;
        uint8_t maximum;
        uint16_t codeSet;
        uint8_t length;
    } cases[] = {
        // The cut would fall inside the second double-byte character: it goes whole.
        {{5, 'a', 0x82, 0xA0, 0x82, 0xA2}, 4, 17, 3},
        // The cut falls right after a character.
        {{5, 'a', 0x82, 0xA0, 0x82, 0xA2}, 3, 17, 3},
        // A lead byte without a valid trail byte is a single byte.
        {{5, 'a', 0x82, 0x7F, 0x82, 0xA2}, 3, 17, 3},
        {{5, 0xE0, 0x40, 0xFC, 0xFC, 'z'}, 4, 17, 4},
        {{5, 'a', 'b', 'c', 'd', 'e'}, 3, 17, 3},
        // Other code sets and strings that fit are left alone.
        {{5, 'a', 0x82, 0xA0, 0x82, 0xA2}, 4, 106, 5},
        {{3, 0x82, 0xA0, 'x'}, 3, 17, 3},
    };
    // Each case is copied because adjustString rewrites the length byte in place and the table is
    // const.
    for (auto c : cases) {
        adjustString(c.string8.data(), c.maximum, c.codeSet);
        EXPECT_EQ(c.string8[0], c.length) << int(c.maximum) << " " << c.codeSet;
    }
}

}  // namespace
