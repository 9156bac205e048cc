// Grouping of grey lines into black 1-bit lines, and the mode-129 line buffers.
#include "pagedata/kernels/gray_to_k.h"

#include <algorithm>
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
constexpr uint64_t kClassOneNibbles = 0x1111111111111111u;
constexpr uint64_t kClassTwoNibbles = 0x2222222222222222u;
constexpr uint64_t kNibbleHighBits = 0x8888888888888888u;

// True when some nibble of `w` is zero (exact: a borrow only starts at a zero nibble).
inline bool HasZeroNibble(uint64_t w) {
    return ((w - kClassOneNibbles) & ~w & kNibbleHighBits) != 0;
}

// The class 1 and class 2 lines of `count` pixels from `x` on; the others stay white.
inline unsigned SplitPixels(const uint8_t *src, const uint8_t *attr, std::size_t x,
                            std::size_t count, uint8_t *one, uint8_t *two) {
    unsigned holds = 0;
    for (std::size_t end = x + count; x < end; ++x) {
        const unsigned c = ClassOf(attr, x);
        one[x] = c == 1 ? src[x] : kWhite;
        two[x] = c == 2 ? src[x] : kWhite;
        holds |= (c == 1 ? 1u : 0u) | (c == 2 ? 2u : 0u);
    }
    return holds;
}

// True when every pixel of the line is of class `cls` (a page of one kind of object).
bool WholeLineOfClass(const uint8_t *attr, std::size_t greyBytes, unsigned cls) {
    const uint64_t all = cls * 0x1111111111111111u;
    std::size_t x = 0;
    for (; x + 16 <= greyBytes; x += 16) {
        uint64_t w;
        std::memcpy(&w, attr + x / 2, sizeof w);
        if (w != all) return false;
    }
    for (; x < greyBytes; ++x)
        if (ClassOf(attr, x) != cls) return false;
    return true;
}

// The class 1 and class 2 lines of one grey line, and which of them the line holds (bit 0:
// class 1, bit 1: class 2). A line of one class is handed on as it is; otherwise the split is
// made sixteen pixels (eight attribute bytes) at a time into `one` and `two`: spans of one class
// are copied or whitened whole, only mixed spans go pixel by pixel.
struct SplitLines {
    const uint8_t *line[2];
    unsigned holds;
};

SplitLines SplitGreyLine(const uint8_t *src, const uint8_t *attr, std::size_t greyBytes,
                         uint8_t *one, uint8_t *two) {
    if (WholeLineOfClass(attr, greyBytes, 1)) return {{src, one}, 1};
    if (WholeLineOfClass(attr, greyBytes, 2)) return {{one, src}, 2};
    unsigned holds = 0;
    std::size_t x = 0;
    for (; x + 16 <= greyBytes; x += 16) {
        uint64_t w;
        std::memcpy(&w, attr + x / 2, sizeof w);
        if (w == kClassOneNibbles) {
            std::memcpy(one + x, src + x, 16);
            std::memset(two + x, kWhite, 16);
            holds |= 1;
            continue;
        }
        if (w == kClassTwoNibbles) {
            std::memset(one + x, kWhite, 16);
            std::memcpy(two + x, src + x, 16);
            holds |= 2;
            continue;
        }
        if (!HasZeroNibble(w ^ kClassOneNibbles) && !HasZeroNibble(w ^ kClassTwoNibbles)) {
            std::memset(one + x, kWhite, 16);
            std::memset(two + x, kWhite, 16);
            continue;
        }
        holds |= SplitPixels(src, attr, x, 16, one, two);
    }
    holds |= SplitPixels(src, attr, x, greyBytes - x, one, two);
    return {{one, two}, holds};
}

void OrLine(uint8_t *dst, const uint8_t *src, std::size_t bytes) {
    for (std::size_t x = 0; x < bytes; ++x) dst[x] |= src[x];
}

bool MakeScratch(GreyScratch &scratch, std::size_t greyBytes) {
    try {
        if (scratch.split.size() < 6 * greyBytes) scratch.split.resize(6 * greyBytes);
        // Room for a line of 16-bit black too, which a high-quality conversion writes.
        if (scratch.black.size() < 2 * greyBytes) scratch.black.resize(2 * greyBytes);
        if (scratch.bits.size() < 4 * greyBytes) scratch.bits.resize(4 * greyBytes);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

}  // namespace

bool ConvertGreyGroups(std::span<const uint8_t> grey, std::size_t greyBytes,
                       std::span<const uint8_t> attributes, std::size_t attrBytes,
                       std::size_t lines, int &y, const GrayToKEngine &engine,
                       std::span<uint8_t> out) {
    GreyScratch scratch;
    return ConvertGreyGroups(grey, greyBytes, attributes, attrBytes, lines, y, engine, out,
                             scratch);
}

bool ConvertGreyGroups(std::span<const uint8_t> grey, std::size_t greyBytes,
                       std::span<const uint8_t> attributes, std::size_t attrBytes,
                       std::size_t lines, int &y, const GrayToKEngine &engine,
                       std::span<uint8_t> out, GreyScratch &scratch) {
    const std::size_t k = OneBitLineBytes(greyBytes);
    const std::size_t groups = (lines + 2) / 3;
    if (greyBytes == 0 || attrBytes < AttributeLineBytes(greyBytes) ||
        grey.size() < lines * greyBytes || attributes.size() < lines * attrBytes ||
        out.size() < groups * 2 * k || engine.grayToK == nullptr || engine.halftone == nullptr)
        return false;
    if (!MakeScratch(scratch, greyBytes)) return false;
    // Line i of a group is split into split + (i * 2) x greyBytes and the next grey line's room;
    // halftoned line j lies at bits + j x greyBytes. Nothing is refilled per group: a class line
    // is written in full by the split when it is used, and only the k bytes of a halftoned line
    // that are combined are cleared before the halftoner sets its bits.
    uint8_t *const split = scratch.split.data();
    uint8_t *const black = scratch.black.data();
    uint8_t *const bits = scratch.bits.data();
    constexpr int kObjType[2] = {2, 1};

    for (std::size_t g = 0; g < groups; ++g) {
        SplitLines parts[3] = {};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t line = g * 3 + i;
            if (line >= lines) break;  // a missing line is white
            parts[i] = SplitGreyLine(grey.data() + line * greyBytes,
                                     attributes.data() + line * attrBytes, greyBytes,
                                     split + (i * 2) * greyBytes, split + (i * 2 + 1) * greyBytes);
        }
        uint8_t *lineA = out.data() + g * 2 * k;
        uint8_t *lineB = lineA + k;
        for (std::size_t c = 0; c < 2; ++c) {
            const unsigned bit = 1u << c;
            const bool h0 = parts[0].holds & bit, h1 = parts[1].holds & bit,
                       h2 = parts[2].holds & bit;
            if (!h0 && !h1 && !h2) continue;
            const int type = kObjType[c];
            auto toBlack = [&](std::size_t i) {
                return engine.grayToK(engine.user, parts[i].line[c], black, int(greyBytes), type);
            };
            auto halftone = [&](std::size_t j, int row) {
                uint8_t *dst = bits + j * greyBytes;
                std::memset(dst, 0, k);
                engine.halftone(engine.user, black, dst, row, type);
                return dst;
            };
            if (h0) {
                if (!toBlack(0)) return false;
                OrLine(lineA, halftone(0, y), k);
            }
            if (h1) {
                if (!toBlack(1)) return false;
                OrLine(lineA, halftone(1, y), k);
                OrLine(lineB, halftone(2, y + 1), k);
            }
            if (h2) {
                if (!toBlack(2)) return false;
                OrLine(lineB, halftone(3, y + 1), k);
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
        !ConvertGreyGroups(grey_, greyBytes_, attributes_, a, convert, y_, engine, out, scratch_)) {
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
    scratch_ = GreyScratch{};
    StartPage(0, 0);
}

}  // namespace zv::pagedata
