#include "platform/vlpd_utilr/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<unsigned char> Bytes(const std::string &text) {
    return {text.begin(), text.end()};
}

TEST(Base64, KnownVectorsEncodeAndDecode) {
    const struct {
        std::string plain, encoded;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\x01\x02\xff", 4), "AAEC/w=="},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zv::vlpd::EncodeBase64(Bytes(c.plain)), c.encoded);
        EXPECT_EQ(zv::vlpd::DecodeBase64(c.encoded), Bytes(c.plain)) << c.encoded;
    }
    EXPECT_EQ(zv::vlpd::DecodeBase64(" Zm9v\nYmFy\r\n"), Bytes("foobar"));
}

TEST(Base64, MalformedTextIsRefused) {
    for (const char *bad : {"Zm9", "Zm9v=", "Z===", "Zm=v", "Zm9v!A==", "=Zm9", "Zg==Zg=="}) {
        EXPECT_FALSE(zv::vlpd::DecodeBase64(bad)) << bad;
    }
}

}  // namespace
