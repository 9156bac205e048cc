// Grouping of grey lines into black 1-bit lines, and the mode-129 line buffers.
#include "pagedata/kernels/gray_to_k.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace zv::pagedata {
namespace {

// Object class of pixel `x`: four bits, the first pixel of a byte in the high nibble.
inline unsigned ClassOf(const uint8_t *attr, std::size_t x) {
    const uint8_t b = attr[x / 2];
    return (x & 1) ? (b & 0x0F) : (b >> 4);
}

constexpr uint8_t kWhite = 0xFF;

}  // namespace

bool ConvertGreyGroups(std::span<const uint8_t> grey, std::size_t greyBytes,
                       std::span<const uint8_t> attributes, std::size_t attrBytes,
                       std::size_t lines, int &y, const GrayToKEngine &engine,
                       std::span<uint8_t> out) {
    const std::size_t k = OneBitLineBytes(greyBytes);
    const std::size_t groups = (lines + 2) / 3;
    if (greyBytes == 0 || attrBytes < AttributeLineBytes(greyBytes) ||
        grey.size() < lines * greyBytes || attributes.size() < lines * attrBytes ||
        out.size() < groups * 2 * k || engine.grayToK == nullptr || engine.halftone == nullptr)
        return false;
    // Class 1 and class 2 line of each of the three lines; 1-bit lines are given a grey line's
    // room, whatever depth the halftoner writes.
    std::vector<uint8_t> split(6 * greyBytes), black(greyBytes);
    std::array<std::vector<uint8_t>, 4> bits;
    for (auto &b : bits) b.assign(greyBytes, 0);
    constexpr std::array<unsigned, 2> kClasses = {1, 2};
    constexpr std::array<int, 2> kObjType = {2, 1};

    for (std::size_t g = 0; g < groups; ++g) {
        std::fill(split.begin(), split.end(), kWhite);
        bool holds[3][2] = {};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t line = g * 3 + i;
            if (line >= lines) break;  // a missing line is white
            const uint8_t *src = grey.data() + line * greyBytes;
            const uint8_t *attr = attributes.data() + line * attrBytes;
            for (std::size_t x = 0; x < greyBytes; ++x) {
                const unsigned c = ClassOf(attr, x);
                if (c == 1 || c == 2) {
                    split[(i * 2 + (c - 1)) * greyBytes + x] = src[x];
                    holds[i][c - 1] = true;
                }
            }
        }
        uint8_t *lineA = out.data() + g * 2 * k;
        uint8_t *lineB = lineA + k;
        for (std::size_t c = 0; c < kClasses.size(); ++c) {
            if (!holds[0][c] && !holds[1][c] && !holds[2][c]) continue;
            const int type = kObjType[c];
            auto toBlack = [&](std::size_t i) {
                return engine.grayToK(engine.user, split.data() + (i * 2 + c) * greyBytes,
                                      black.data(), int(greyBytes), type);
            };
            for (auto &b : bits) std::fill(b.begin(), b.end(), 0);
            if (holds[0][c]) {
                if (!toBlack(0)) return false;
                engine.halftone(engine.user, black.data(), bits[0].data(), y, type);
            }
            if (holds[1][c]) {
                if (!toBlack(1)) return false;
                engine.halftone(engine.user, black.data(), bits[1].data(), y, type);
                engine.halftone(engine.user, black.data(), bits[2].data(), y + 1, type);
            }
            if (holds[2][c]) {
                if (!toBlack(2)) return false;
                engine.halftone(engine.user, black.data(), bits[3].data(), y + 1, type);
            }
            for (std::size_t x = 0; x < k; ++x) {
                lineA[x] |= uint8_t(bits[1][x] | bits[0][x]);
                lineB[x] |= uint8_t(bits[3][x] | bits[2][x]);
            }
        }
        y += 2;
    }
    return true;
}

void GreyPage::StartPage(int width, int height) {
    width_ = std::size_t(std::max(width, 0));
    height_ = std::size_t(std::max(height, 0));
    received_ = carried_ = keptLines_ = newLines_ = 0;
    greyBytes_ = attrBytes_ = 0;
    y_ = 0;
}

int GreyPage::CopyRasterData(const uint8_t *data, int lineBytes, int lines) {
    if (data == nullptr || lineBytes <= 0 || lines < 0) return -1;
    const std::size_t g = std::size_t(lineBytes);
    if (g < width_) return -6;
    if (carried_ > 0 && g != greyBytes_) return -6;
    greyBytes_ = g;
    // Grey lines that never got their attributes are replaced, not piled up.
    keptLines_ = carried_;
    const std::size_t need = (carried_ + std::size_t(lines)) * g;
    try {
        if (grey_.size() < need) grey_.resize(need);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    std::memcpy(grey_.data() + carried_ * g, data, std::size_t(lines) * g);
    keptLines_ = carried_ + std::size_t(lines);
    newLines_ = std::size_t(lines);
    received_ += std::size_t(lines);
    return 0;
}

int GreyPage::ConvertGray8ToK1(const uint8_t *attributes, int attrLineBytes, int lines,
                               const GrayToKEngine &engine, std::vector<uint8_t> &out,
                               int &outLineBytes, int &outLines) {
    out.clear();
    outLineBytes = 0;
    outLines = 0;
    if (attributes == nullptr || attrLineBytes <= 0 || lines < 0) return -1;
    const std::size_t a = std::size_t(attrLineBytes);
    if (greyBytes_ == 0 || a < AttributeLineBytes(greyBytes_) || std::size_t(lines) != newLines_ ||
        (carried_ > 0 && a != attrBytes_))
        return -6;
    attrBytes_ = a;
    const std::size_t need = keptLines_ * a;
    try {
        if (attributes_.size() < need) attributes_.resize(need);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    std::memcpy(attributes_.data() + carried_ * a, attributes, std::size_t(lines) * a);
    newLines_ = 0;

    const bool complete = received_ >= height_;
    const std::size_t carry = complete ? 0 : keptLines_ % 3;
    const std::size_t convert = keptLines_ - carry;
    const std::size_t k = OneBitLineBytes(greyBytes_);
    const std::size_t groups = (convert + 2) / 3;
    try {
        out.assign(groups * 2 * k, 0);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    if (convert > 0 &&
        !ConvertGreyGroups(grey_, greyBytes_, attributes_, a, convert, y_, engine, out)) {
        out.clear();
        return -1;
    }
    // The carried lines move to the front for the next band.
    std::memmove(grey_.data(), grey_.data() + convert * greyBytes_, carry * greyBytes_);
    std::memmove(attributes_.data(), attributes_.data() + convert * a, carry * a);
    carried_ = keptLines_ = carry;
    if (complete) {
        y_ = 0;
        received_ = 0;
    }
    outLineBytes = int(k);
    outLines = int(groups * 2);
    return 0;
}

void GreyPage::Release() {
    std::vector<uint8_t>().swap(grey_);
    std::vector<uint8_t>().swap(attributes_);
    StartPage(0, 0);
}

}  // namespace zv::pagedata
