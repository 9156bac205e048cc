/*
 * Checks resizable memory handles, strings that carry their length in the first byte, and the
 * parsing of hex digits. A handle pairs a data block with its size, and the tests follow it from
 * creation through resizing to disposal. The string tests convert to and from zero-terminated
 * text, then copy, append and compare, with the 255 characters a length byte can count as the
 * common bound.
 */
#include "comm/common/mcd_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A length-prefixed string built from a text.
std::vector<unsigned char> P(const std::string &text) {
    // The filler is not zero, so a function that looked for a terminator instead of using the
    // length byte would run on into it. The text may have at most 255 characters.
    std::vector<unsigned char> p(256, 0xEE);
    p[0] = static_cast<unsigned char>(text.size());
    std::memcpy(p.data() + 1, text.data(), text.size());
    return p;
}

TEST(McdHandle, NewHandleOfZeroBytesHasOneClearedByte) {
    McdHandle h = Mcd_Mem_NewHandle(0);
    ASSERT_NE(h, nullptr);
    int32_t size = -1;
    EXPECT_EQ(Mcd_Mem_GetHandleSize(h, &size), 0);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(static_cast<unsigned char *>(h->data)[0], 0);
    Mcd_Mem_DisposeHandle(h);
}

TEST(McdHandle, ResizingKeepsThePrefixAndReportsTheNewSize) {
    McdHandle h = Mcd_Mem_NewHandleClear(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(h->data, "abcd", 4);
    ASSERT_EQ(Mcd_Mem_SetHandleSize(h, 4096), 0);
    EXPECT_EQ(h->size, 4096);
    EXPECT_EQ(std::memcmp(h->data, "abcd", 4), 0);
    ASSERT_EQ(Mcd_Mem_SetHandleSize(h, 2), 0);
    EXPECT_EQ(std::memcmp(h->data, "ab", 2), 0);
    // Resizing to 0 follows the same rule as creating with 0: the handle keeps one byte and
    // reports size 1.
    ASSERT_EQ(Mcd_Mem_SetHandleSize(h, 0), 0);
    EXPECT_EQ(h->size, 1);
    Mcd_Mem_DisposeHandle(h);
}

TEST(McdHandle, MissingOrEmptyHandlesAreReportedWithTheirCodes) {
    int32_t size = 7;
    EXPECT_EQ(Mcd_Mem_GetHandleSize(nullptr, &size), MCD_PARAM_ERR);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(Mcd_Mem_SetHandleSize(nullptr, 4), MCD_PARAM_ERR);
    // A handle without data is told apart from a null one: resizing fails with the memory code
    // instead of the parameter code, while asking for its size succeeds with 0.
    McdHandleRec empty{nullptr, 0};
    EXPECT_EQ(Mcd_Mem_SetHandleSize(&empty, 4), MCD_MEM_FULL_ERR);
    size = 7;
    EXPECT_EQ(Mcd_Mem_GetHandleSize(&empty, &size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(Mcd_Mem_NewHandle(-1), nullptr);
    Mcd_Mem_DisposeHandle(nullptr);
}

TEST(LengthPrefixedString, ConversionsMoveTheCharactersAndLimitTheLength) {
    std::string text255(255, 'x');
    std::vector<char> buffer(text255.begin(), text255.end());
    buffer.push_back(0);
    buffer.push_back(0);
    unsigned char *p = Mcd_Utl_c2pstr(buffer.data());
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 'x');
    EXPECT_EQ(std::string(Mcd_Utl_p2cstr(p)), text255);

    std::vector<char> long256(256, 'y');
    long256.push_back(0);
    // 256 characters do not fit the length byte, and the result is an empty string rather than a
    // shortened one.
    EXPECT_EQ(Mcd_Utl_c2pstr(long256.data())[0], 0);

    char abc[8] = "abc";
    p = Mcd_Utl_c2pstr(abc);
    // The literal is split because a hex escape takes every hex digit that follows, and a, b and c
    // are hex digits.
    EXPECT_EQ(std::memcmp(p,
                          "\x03"
                          "abc",
                          4),
              0);
}

TEST(LengthPrefixedString, CopyAppendAndCompare) {
    auto a = P("ab");
    auto b = P("abc");
    // When one string is the start of the other, the shorter sorts first with -1. Otherwise the
    // first differing characters decide by their difference, here 'd' - 'c' = 1. A null argument
    // gives 0, the same as equality.
    EXPECT_EQ(Mcd_Utl_PLstrcmp(a.data(), b.data()), -1);
    EXPECT_EQ(Mcd_Utl_PLstrcmp(b.data(), a.data()), 1);
    EXPECT_EQ(Mcd_Utl_PLstrcmp(P("abd").data(), b.data()), 'd' - 'c');
    EXPECT_EQ(Mcd_Utl_PLstrcmp(b.data(), P("abc").data()), 0);
    EXPECT_EQ(Mcd_Utl_PLstrcmp(nullptr, b.data()), 0);

    std::vector<unsigned char> dst(256, 0);
    EXPECT_EQ(Mcd_Utl_PLstrcpy(dst.data(), a.data()), dst.data());
    EXPECT_EQ(Mcd_Utl_PLstrcat(dst.data(), b.data()), dst.data());
    EXPECT_EQ(dst[0], 5);
    EXPECT_EQ(std::memcmp(dst.data() + 1, "ababc", 5), 0);
    EXPECT_EQ(Mcd_Utl_PLstrcpy(nullptr, a.data()), nullptr);
    EXPECT_EQ(Mcd_Utl_PLstrcat(dst.data(), nullptr), nullptr);
}

TEST(LengthPrefixedString, AppendingNeverWrapsTheLengthByte) {
    auto full = P(std::string(250, 'a'));
    auto more = P("bcdefghij");
    // 250 + 9 would be 259, so only the first five characters, "bcdef", are taken and land in
    // bytes 251 to 255.
    Mcd_Utl_PLstrcat(full.data(), more.data());
    EXPECT_EQ(full[0], 255);
    EXPECT_EQ(full[251], 'b');
    EXPECT_EQ(full[255], 'f');
}

TEST(HexDigits, CharactersAndTextsBecomeBytes) {
    unsigned char v = 0x77;
    EXPECT_EQ(Mcd_Utl_CharToHex('b', &v), 1);
    EXPECT_EQ(v, 11);
    EXPECT_EQ(Mcd_Utl_CharToHex('F', &v), 1);
    EXPECT_EQ(v, 15);
    EXPECT_EQ(Mcd_Utl_CharToHex('g', &v), 0);
    // A character that is no hex digit leaves the earlier 15 in place.
    EXPECT_EQ(v, 15);

    unsigned char out[8];
    std::memset(out, 0xEE, sizeof out);
    // Dashes are skipped and letters may be of either case. The last digit has no partner and
    // becomes the high half of its byte, so "3" gives 0x30; the byte after it is not written.
    EXPECT_EQ(Mcd_Utl_CStringToHex("1A-2b-3", out), 0);
    EXPECT_EQ(out[0], 0x1A);
    EXPECT_EQ(out[1], 0x2B);
    EXPECT_EQ(out[2], 0x30);
    EXPECT_EQ(out[3], 0xEE);
    EXPECT_EQ(Mcd_Utl_CStringToHex(nullptr, out), MCD_PARAM_ERR);
}

}  // namespace
