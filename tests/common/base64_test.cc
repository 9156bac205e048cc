// The shared Base64 coder: the standard vectors, the forgiving group decoder of the option
// readers, the strict decoder of stored binary values, and agreement with coreutils' base64.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/base64_api.h"
#include "tests/support/test_util.h"

namespace {

// Checks the Base64 coder through two interfaces: the C++ functions of zv::base64, which return
// strings and byte vectors, and the util_ functions, which return a status and hand out a buffer
// that the caller must free. Fixed tables cover known texts, tolerated strangers and refused
// input, and the last test compares random blocks with the base64 program. The helpers Bytes and
// Text turn both kinds of result into values that compare byte by byte, zero bytes included.
std::vector<unsigned char> Bytes(const std::string &text) {
    return {text.begin(), text.end()};
}

// The length is passed in because decoded data may hold zero bytes, at which a plain C string
// would end.
std::string Text(const char *data, int length) {
    return std::string(data, static_cast<size_t>(length));
}

struct Vector {
    std::string plain, encoded;
};

// The row with a zero byte gives its length of 4, since a string built from the bare literal would
// stop at once and be empty. The last row reaches the end of the alphabet: ff fe fd splits into
// 63, 63, 59, 61, which is "//79".
const Vector kRfc4648[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\x00\x01\x02\xff", 4), "AAEC/w=="},
    {"\xff\xfe\xfd", "//79"},
};

TEST(Base64, TheStandardVectorsEncodeAndDecodeThroughEveryEntryPoint) {
    for (const Vector &v : kRfc4648) {
        // Adds the encoded text to every failure message of this round, as the checks below do not
        // name their row.
        SCOPED_TRACE(v.encoded);
        EXPECT_EQ(zv::base64::Encode(Bytes(v.plain)), v.encoded);
        EXPECT_EQ(zv::base64::DecodeGroups(v.encoded), Bytes(v.plain));
        EXPECT_EQ(zv::base64::DecodeStrict(v.encoded), Bytes(v.plain));

        char *out = nullptr;
        // Starts at -1 so that the empty vector passes only if the call really stores a length of
        // 0.
        int length = -1;
        ASSERT_EQ(util_encodeBase64Binary(reinterpret_cast<const unsigned char *>(v.plain.data()),
                                          static_cast<int>(v.plain.size()), &out, &length),
                  0);
        EXPECT_EQ(Text(out, length), v.encoded);
        std::free(out);

        unsigned char *bytes = nullptr;
        ASSERT_EQ(util_decodeBase64Binary(v.encoded.data(), static_cast<int>(v.encoded.size()),
                                          &bytes, &length),
                  0);
        EXPECT_EQ(Text(reinterpret_cast<char *>(bytes), length), v.plain);
        std::free(bytes);

        // The text functions take no length, so a plain text with a zero byte would be cut there
        // and could not match its row.
        if (v.plain.find('\0') != std::string::npos) continue;
        ASSERT_EQ(util_encodeBase64(v.plain.c_str(), &out, &length), 0);
        EXPECT_STREQ(out, v.encoded.c_str());
        EXPECT_EQ(length, static_cast<int>(v.encoded.size()));
        std::free(out);
        ASSERT_EQ(util_decodeBase64(v.encoded.c_str(), &out, &length), 0);
        // Reads one character past the reported length, which shows that the decoded text ends in
        // a zero that is not counted: "Zg==" reports 1 and holds 'f' and the terminator.
        EXPECT_EQ(Text(out, length + 1), v.plain + std::string(1, '\0'));
        std::free(out);
    }
}

TEST(Base64, TheTextDecoderDropsLineFeedsAndTheBinaryDecoderDoesNot) {
    char *out = nullptr;
    int length = 0;
    ASSERT_EQ(util_decodeBase64("Zm9v\nYmFy\n", &out, &length), 0);
    EXPECT_EQ(Text(out, length), "foobar");
    std::free(out);

    // Any address that is not null will do here. It is not read through, and it makes the null
    // check below prove that the failing call cleared the pointer.
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&length);
    EXPECT_EQ(util_decodeBase64Binary("Zm9v\nYmFy\n", 10, &bytes, &length), -1);
    EXPECT_EQ(bytes, nullptr);
}

TEST(Base64, RefusedInputGivesMinusOneAndANullOutput) {
    // None of these is a whole number of four-character groups once line feeds are dropped: 3, 5,
    // 3 and 5 characters. The last one keeps its carriage return, because only the line feed is
    // skipped.
    const struct { const char *text; } cases[] = {{"Zm9"}, {"Zm9vY"}, {"Z\nm9"}, {"Zm9v\r\n"}};
    for (const auto &c : cases) {
        // Both outputs start with values a refusal must overwrite; the made-up pointer is only
        // compared, not followed.
        char *out = reinterpret_cast<char *>(0x1);
        int length = 7;
        EXPECT_EQ(util_decodeBase64(c.text, &out, &length), -1) << c.text;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(length, 0);
    }
    char *out = nullptr;
    int length = 0;
    // From here on the arguments themselves are refused: a missing input, a missing output pointer
    // or a negative length.
    EXPECT_EQ(util_decodeBase64(nullptr, &out, &length), -1);
    EXPECT_EQ(util_decodeBase64("Zg==", nullptr, &length), -1);
    EXPECT_EQ(util_encodeBase64(nullptr, &out, &length), -1);
    EXPECT_EQ(util_encodeBase64("f", nullptr, &length), -1);
    EXPECT_EQ(util_encodeBase64Binary(nullptr, 3, &out, &length), -1);
    EXPECT_EQ(
        util_encodeBase64Binary(reinterpret_cast<const unsigned char *>("f"), -1, &out, &length),
        -1);
    unsigned char *bytes = nullptr;
    // The length -4 is a multiple of four, so this case turns on the sign and not on an incomplete
    // group.
    EXPECT_EQ(util_decodeBase64Binary("Zg==", -4, &bytes, &length), -1);
    // The length output is optional when encoding.
    ASSERT_EQ(util_encodeBase64("fo", &out, nullptr), 0);
    EXPECT_STREQ(out, "Zm8=");
    std::free(out);
}

TEST(Base64, ACharacterOutsideTheAlphabetShortensItsGroupInsteadOfFailing) {
    // Each group yields (counted characters * 6) / 8 bytes, the stranger adding zero bits in
    // its place; the strict decoder refuses the same texts.
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Zm9v", "foo"},
        {"Zm!v", "f`"},  // 3 counted: two bytes, '!' read as zero bits
        {"Z!!!", ""},    // 1 counted: no byte
        {"Zm9vZ=9v", "food\x0f"},
        {"!!!!Zm9v", "foo"},
    };
    // In "Zm9vZ=9v" the second group reads as 011001 000000 111101 101111, which is 'd', 0x0f,
    // 'o'. Three characters count, so 18 / 8 gives two bytes and the 'o' is dropped.
    for (const auto &c : cases) {
        const auto decoded = zv::base64::DecodeGroups(c.text);
        ASSERT_TRUE(decoded) << c.text;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), c.bytes) << c.text;
        // "Zm9v" is the one well-formed row, so it is left out of the strict decoder's refusals.
        if (c.text != "Zm9v") {
            EXPECT_FALSE(zv::base64::DecodeStrict(c.text)) << c.text;
        }
    }
}

TEST(Base64, TheStrictDecoderSkipsWhiteSpaceAndRefusesMalformedText) {
    // Space, line feed, carriage return and tab are all passed over before grouping, which leaves
    // the eight characters of "Zm9vYmFy".
    EXPECT_EQ(zv::base64::DecodeStrict(" Zm9v\nYmFy\r\n\t"), Bytes("foobar"));
    // The cases differ in kind: incomplete groups, too much padding, padding before data, and a
    // character outside the alphabet. In "Zg==Zg==" each group is valid alone, but padding may
    // only close the text.
    for (const char *bad : {"Zm9", "Zm9v=", "Z===", "Zm=v", "Zm9v!A==", "=Zm9", "Zg==Zg=="}) {
        EXPECT_FALSE(zv::base64::DecodeStrict(bad)) << bad;
    }
}

TEST(Base64, SixBitGroupsCountFromTheFirstBytesTopBitAndReadZeroPastTheEnd) {
    // Three bytes hold exactly four groups, so indexes 4 and 5 start past the end and read as
    // zero.
    const unsigned char data[] = {0xff, 0x00, 0x0f};  // 111111 110000 000000 001111
    const int expected[] = {63, 48, 0, 15, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(z_GetVal(data, 3, i), expected[i]) << i;
    // With a length of 1, group 1 consists of the last two bits of 0xff followed by four zero
    // bits: 110000, which is 48.
    EXPECT_EQ(z_GetVal(data, 1, 1), 48);
    EXPECT_EQ(z_GetVal(data, 1, 2), 0);  // byte 2 is past the given length
    // Null data and a negative index give 0 and do not touch memory.
    EXPECT_EQ(z_GetVal(nullptr, 3, 0), 0);
    EXPECT_EQ(z_GetVal(data, 3, -1), 0);
}

// coreutils' base64 wraps at 76 columns unless told not to; both sides then agree byte for byte.
TEST(Base64, RandomBlocksEncodeAsCoreutilsBase64DoesAndDecodeBack) {
    // The fixed seed makes every run use the same blocks, so a failure can be repeated.
    std::mt19937 random(20261217);
    zv::test::TempDir dir("zvbase64");
    for (int round = 0; round < 40; ++round) {
        // The first four rounds use sizes 0 to 3, which covers the empty block and each padding
        // length. Later sizes lie between 0 and 4096.
        const size_t size = round < 4 ? static_cast<size_t>(round) : random() % 4097;
        std::string block(size, '\0');
        for (char &c : block) c = static_cast<char>(random());
        const std::string path = dir.file("block");
        zv::test::writeFile(path, block);
        // With -w 0 the program also leaves off the final line feed, so its output can be compared
        // as it is.
        const auto reference = zv::test::runProgram({"base64", "-w", "0", path});
        ASSERT_EQ(reference.exitCode, 0) << reference.err;

        char *out = nullptr;
        int length = 0;
        ASSERT_EQ(util_encodeBase64Binary(reinterpret_cast<const unsigned char *>(block.data()),
                                          static_cast<int>(block.size()), &out, &length),
                  0);
        EXPECT_EQ(Text(out, length), reference.out) << "size " << size;

        unsigned char *bytes = nullptr;
        int decodedLength = 0;
        ASSERT_EQ(util_decodeBase64Binary(out, length, &bytes, &decodedLength), 0);
        EXPECT_EQ(Text(reinterpret_cast<char *>(bytes), decodedLength), block);
        std::free(bytes);
        std::free(out);

        // coreutils' own wrapped form decodes through the text variant.
        const auto wrapped = zv::test::runProgram({"base64", path});
        ASSERT_EQ(wrapped.exitCode, 0);
        char *text = nullptr;
        // Base64 text holds no zero byte, so passing it as a C string loses nothing. The decoded
        // block may hold some and is therefore compared by its length.
        ASSERT_EQ(util_decodeBase64(wrapped.out.c_str(), &text, &decodedLength), 0);
        EXPECT_EQ(Text(text, decodedLength), block);
        std::free(text);
    }
}

}  // namespace
