// Test helpers for band streams, written from the stream layout rather than from the codec:
// streams from bit strings, and a listing of the commands a stream holds.
#ifndef ZV_TESTS_CODEC_BRNT_TEST_SUPPORT_H
#define ZV_TESTS_CODEC_BRNT_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "codec/brnt_codec.h"

namespace zv::testing {

// Masked stream bytes from a string of '0' and '1' (other characters ignored), the last byte
// completed with zero bits.
inline std::vector<std::uint8_t> streamFromBits(const std::string &text) {
    std::vector<std::uint8_t> out;
    int n = 0;
    std::uint8_t cur = 0;
    for (char ch : text) {
        if (ch != '0' && ch != '1') continue;
        cur = static_cast<std::uint8_t>((cur << 1) | (ch == '1'));
        if (++n == 8) {
            out.push_back(cur ^ zv::codec::kStreamMask);
            n = 0;
            cur = 0;
        }
    }
    if (n) out.push_back(static_cast<std::uint8_t>(cur << (8 - n)) ^ zv::codec::kStreamMask);
    return out;
}

// Stream bytes with the mask removed.
inline std::vector<std::uint8_t> unmasked(std::span<const std::uint8_t> stream) {
    std::vector<std::uint8_t> out(stream.begin(), stream.end());
    for (auto &b : out) b ^= zv::codec::kStreamMask;
    return out;
}

// The commands of a stream up to its first end code, as words ("zero", "left 7", "raw a1",
// "cache 3", "end"); "?" where the bits fit no code.
inline std::vector<std::string> listCommands(std::span<const std::uint8_t> stream) {
    std::string bits;
    for (std::uint8_t b : unmasked(stream))
        for (int i = 7; i >= 0; --i) bits.push_back(((b >> i) & 1) ? '1' : '0');
    std::size_t pos = 0;
    auto take = [&](const char *prefix) {
        const std::string p(prefix);
        if (bits.compare(pos, p.size(), p) != 0) return false;
        pos += p.size();
        return true;
    };
    auto number = [&](int n) {
        unsigned v = 0;
        for (int i = 0; i < n && pos < bits.size(); ++i) v = v * 2 + (bits[pos++] == '1');
        return v;
    };
    auto count = [&]() -> unsigned {
        if (take("000000")) return 0;
        if (take("11")) return 1;
        if (take("10")) return 2 + number(1);
        if (take("01")) return 4 + number(2);
        if (take("001")) return 8 + number(3);
        if (take("0001")) return 16 + number(4);
        if (take("00001")) return 32 + number(5);
        if (take("000001")) return 64 + number(6);
        return 9999;
    };
    std::vector<std::string> out;
    char hex[8];
    while (pos < bits.size()) {
        if (take("1"))
            out.push_back("up " + std::to_string(count()));
        else if (take("01"))
            out.push_back("cache " + std::to_string(number(4)));
        else if (take("0011"))
            out.push_back("xup " + std::to_string(count()));
        else if (take("0010")) {
            std::snprintf(hex, sizeof hex, "raw %02x", ~number(8) & 0xFFu);
            out.push_back(hex);
        } else if (take("0001"))
            out.push_back("left " + std::to_string(count()));
        else if (take("00001"))
            out.push_back("far " + std::to_string(count()));
        else if (take("000001"))
            out.push_back("xleft " + std::to_string(count()));
        else if (take("00000011"))
            out.push_back("high " + std::to_string(count()));
        else if (take("00000010"))
            out.push_back("zero");
        else if (take("0000000111") || take("0000000110")) {
            out.push_back("end");
            break;
        } else if (take("00000000"))
            out.push_back("nop");
        else {
            out.push_back("?");
            break;
        }
    }
    return out;
}

}  // namespace zv::testing

#endif
