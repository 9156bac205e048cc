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

// The class every pixel of the line has: 1 or 2 when the whole line is of that class (a page of
// one kind of object), else 0. Both tests run over every attribute byte without an early exit,
// a loop the compiler vectorises.
unsigned LineClass(const uint8_t *attr, std::size_t greyBytes) {
    const std::size_t whole = greyBytes / 2;
    uint8_t notOne = 0, notTwo = 0;
    for (std::size_t i = 0; i < whole; ++i) {
        notOne |= uint8_t(attr[i] ^ 0x11);
        notTwo |= uint8_t(attr[i] ^ 0x22);
    }
    if (greyBytes & 1) {
        // The last pixel of an odd line: only the high nibble of its byte counts.
        notOne |= uint8_t((attr[whole] ^ 0x10) & 0xF0);
        notTwo |= uint8_t((attr[whole] ^ 0x20) & 0xF0);
    }
    return notOne == 0 ? 1 : notTwo == 0 ? 2 : 0;
}

// True when every byte of the line is white; 64 bytes are ANDed together before each test.
bool WhiteThroughout(const uint8_t *line, std::size_t n) {
    std::size_t x = 0;
    for (; x + 64 <= n; x += 64) {
        uint8_t all = kWhite;
        for (std::size_t t = 0; t < 64; ++t) all &= line[x + t];
        if (all != kWhite) return false;
    }
    uint8_t all = kWhite;
    for (; x < n; ++x) all &= line[x];
    return all == kWhite;
}

// The class 1 and class 2 lines of one grey line, and which of them the line holds (bit 0:
// class 1, bit 1: class 2). A line of one class is handed on as it is; otherwise the split is
// made sixteen pixels (eight attribute bytes) at a time into `one` and `two`: spans of one class
// are copied or whitened whole, only mixed spans go pixel by pixel.
struct SplitLines {
    const uint8_t *line[2];
    unsigned holds;
};

SplitLines SplitGreyLine(const uint8_t *src, const uint8_t *attr, unsigned lineClass,
                         std::size_t greyBytes, uint8_t *one, uint8_t *two) {
    switch (lineClass) {
        case 1: return {{src, one}, 1};
        case 2: return {{one, src}, 2};
        default: break;
    }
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

void OrLine(uint8_t *__restrict dst, const uint8_t *__restrict src, std::size_t bytes) {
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

// Whether white lines of object type `type` may skip the engine: its halftoning keeps no memory
// and sets no bit for zero black, and a white line turns into zero black. The black line is
// marked beforehand, so a converter that writes one byte a pixel (the rest left as it was) and
// one that writes two (all of it zero) both pass.
bool WhiteLinesSkip(const GrayToKEngine &engine, int type, std::size_t greyBytes,
                    GreyScratch &scratch) {
    if (engine.blankStaysBlank == nullptr || !engine.blankStaysBlank(engine.user, type))
        return false;
    constexpr uint8_t kMark = 0x5A;
    uint8_t *const probe = scratch.bits.data();
    uint8_t *const black = scratch.black.data();
    std::memset(probe, kWhite, greyBytes);
    std::memset(black, kMark, 2 * greyBytes);
    if (!engine.grayToK(engine.user, probe, black, int(greyBytes), type)) return false;
    uint8_t low = 0, high = 0, untouched = 0;
    for (std::size_t x = 0; x < greyBytes; ++x) {
        low |= black[x];
        high |= black[greyBytes + x];
        untouched |= uint8_t(black[greyBytes + x] ^ kMark);
    }
    return low == 0 && (high == 0 || untouched == 0);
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

// Built for AVX2 beside the SSE2 baseline on x86-64 (the loader picks the one the processor
// runs): the copy is a grey page's every byte once more.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define ZV_GREY_COPY_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef ZV_GREY_COPY_CLONES
#define ZV_GREY_COPY_CLONES
#endif

ZV_GREY_COPY_CLONES
bool CopyGreyLines(std::span<const uint8_t> src, std::span<uint8_t> dst, std::size_t greyBytes,
                   std::size_t lines, std::span<uint8_t> white) {
    if (src.size() / std::max<std::size_t>(greyBytes, 1) < lines ||
        dst.size() / std::max<std::size_t>(greyBytes, 1) < lines || white.size() < lines)
        return false;
    for (std::size_t i = 0; i < lines; ++i) {
        const uint8_t *__restrict from = src.data() + i * greyBytes;
        uint8_t *__restrict to = dst.data() + i * greyBytes;
        // One pass both copies and tests for white: a loop the compiler vectorises.
        uint8_t all = kWhite;
        for (std::size_t x = 0; x < greyBytes; ++x) {
            const uint8_t v = from[x];
            to[x] = v;
            all &= v;
        }
        white[i] = all == kWhite ? 1 : 0;
    }
    return true;
}

bool ConvertGreyGroups(std::span<const uint8_t> grey, std::size_t greyBytes,
                       std::span<const uint8_t> attributes, std::size_t attrBytes,
                       std::size_t lines, int &y, const GrayToKEngine &engine,
                       std::span<uint8_t> out, GreyScratch &scratch,
                       std::span<const uint8_t> white) {
    const std::size_t k = OneBitLineBytes(greyBytes);
    const std::size_t groups = (lines + 2) / 3;
    if (greyBytes == 0 || attrBytes < AttributeLineBytes(greyBytes) ||
        grey.size() < lines * greyBytes || attributes.size() < lines * attrBytes ||
        out.size() < groups * 2 * k || engine.grayToK == nullptr || engine.halftone == nullptr)
        return false;
    if (!MakeScratch(scratch, greyBytes)) return false;
    const bool whiteKnown = white.size() >= lines;
    // Line i of a group is split into split + (i * 2) x greyBytes and the next grey line's room;
    // halftoned line j lies at bits + j x greyBytes. Nothing is refilled per group: a class line
    // is written in full by the split when it is used, only the k bytes of a halftoned line that
    // are combined are cleared before the halftoner sets its bits, and each output line is
    // written once whole (copied from its first halftoned line, or cleared when it has none).
    uint8_t *const split = scratch.split.data();
    uint8_t *const black = scratch.black.data();
    uint8_t *const bits = scratch.bits.data();
    constexpr int kObjType[2] = {2, 1};

    // Attribute lines mostly repeat the one before (a page of one kind of object): a line equal
    // to the last one looked at has its class.
    const std::size_t attrUsed = AttributeLineBytes(greyBytes);
    const uint8_t *lastAttr = nullptr;
    unsigned lastClass = 0;
    for (std::size_t g = 0; g < groups; ++g) {
        SplitLines parts[3] = {};
        bool blank[3] = {};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t line = g * 3 + i;
            if (line >= lines) break;  // a missing line is white
            const uint8_t *src = grey.data() + line * greyBytes;
            const uint8_t *attr = attributes.data() + line * attrBytes;
            if (lastAttr == nullptr || std::memcmp(attr, lastAttr, attrUsed) != 0)
                lastClass = LineClass(attr, greyBytes);
            lastAttr = attr;
            parts[i] = SplitGreyLine(src, attr, lastClass, greyBytes, split + (i * 2) * greyBytes,
                                     split + (i * 2 + 1) * greyBytes);
            blank[i] = whiteKnown ? white[line] != 0 : WhiteThroughout(src, greyBytes);
        }
        uint8_t *lineA = out.data() + g * 2 * k;
        uint8_t *lineB = lineA + k;
        bool wroteA = false, wroteB = false;
        auto put = [k](uint8_t *line, const uint8_t *from, bool &wrote) {
            if (wrote) {
                OrLine(line, from, k);
            } else {
                std::memcpy(line, from, k);
                wrote = true;
            }
        };
        for (std::size_t c = 0; c < 2; ++c) {
            const unsigned bit = 1u << c;
            bool h[3] = {(parts[0].holds & bit) != 0, (parts[1].holds & bit) != 0,
                         (parts[2].holds & bit) != 0};
            if (!h[0] && !h[1] && !h[2]) continue;
            const int type = kObjType[c];
            if ((blank[0] && h[0]) || (blank[1] && h[1]) || (blank[2] && h[2])) {
                if (scratch.skipWhite[c] < 0)
                    scratch.skipWhite[c] = WhiteLinesSkip(engine, type, greyBytes, scratch) ? 1 : 0;
                if (scratch.skipWhite[c] == 1)
                    for (std::size_t i = 0; i < 3; ++i) h[i] = h[i] && !blank[i];
            }
            auto toBlack = [&](std::size_t i) {
                return engine.grayToK(engine.user, parts[i].line[c], black, int(greyBytes), type);
            };
            auto halftone = [&](std::size_t j, int row) {
                uint8_t *dst = bits + j * greyBytes;
                std::memset(dst, 0, k);
                engine.halftone(engine.user, black, dst, row, type);
                return dst;
            };
            if (h[0]) {
                if (!toBlack(0)) return false;
                put(lineA, halftone(0, y), wroteA);
            }
            if (h[1]) {
                if (!toBlack(1)) return false;
                put(lineA, halftone(1, y), wroteA);
                put(lineB, halftone(2, y + 1), wroteB);
            }
            if (h[2]) {
                if (!toBlack(2)) return false;
                put(lineB, halftone(3, y + 1), wroteB);
            }
        }
        if (!wroteA) std::memset(lineA, 0, k);
        if (!wroteB) std::memset(lineB, 0, k);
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
    scratch_.skipWhite[0] = scratch_.skipWhite[1] = -1;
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
        if (white_.size() < carried_ + std::size_t(lines)) white_.resize(carried_ + lines);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    CopyGreyLines({data, std::size_t(lines) * g}, std::span(grey_).subspan(carried_ * g), g,
                  std::size_t(lines), std::span(white_).subspan(carried_));
    keptLines_ = carried_ + std::size_t(lines);
    newLines_ = std::size_t(lines);
    received_ += std::size_t(lines);
    return 0;
}

int GreyPage::ConvertGray8ToK1(const uint8_t *attributes, int attrLineBytes, int lines,
                               const GrayToKEngine &engine, std::vector<uint8_t> &out,
                               int &outLineBytes, int &outLines) {
    outLineBytes = 0;
    outLines = 0;
    // A failure hands out no lines.
    const auto fail = [&out](int rc) {
        out.clear();
        return rc;
    };
    if (attributes == nullptr || attrLineBytes <= 0 || lines < 0) return fail(-1);
    const std::size_t a = std::size_t(attrLineBytes);
    if (greyBytes_ == 0 || a < AttributeLineBytes(greyBytes_) || std::size_t(lines) != newLines_ ||
        (carried_ > 0 && a != attrBytes_))
        return fail(-6);
    attrBytes_ = a;
    // Only the attribute lines of the group that joins carried lines to new ones, and of the
    // lines carried to the next band, are kept here (at most three); the other groups read the
    // caller's attribute lines where they are.
    try {
        if (attributes_.size() < 3 * a) attributes_.resize(3 * a);
    } catch (const std::bad_alloc &) {
        return fail(-1);
    }
    const auto attributeLine = [&](std::size_t i) {
        return i < carried_ ? attributes_.data() + i * a : attributes + (i - carried_) * a;
    };
    newLines_ = 0;

    const bool complete = received_ >= height_;
    const std::size_t carry = complete ? 0 : keptLines_ % 3;
    const std::size_t convert = keptLines_ - carry;
    const std::size_t k = OneBitLineBytes(greyBytes_);
    const std::size_t groups = (convert + 2) / 3;
    try {
        out.resize(groups * 2 * k);
    } catch (const std::bad_alloc &) {
        return fail(-1);
    }
    const std::span<const uint8_t> white = std::span(white_).first(keptLines_);
    // The first group with the carried lines, its attribute lines gathered behind theirs.
    const std::size_t head = carried_ > 0 ? std::min<std::size_t>(3, convert) : 0;
    for (std::size_t i = carried_; i < head; ++i)
        std::memcpy(attributes_.data() + i * a, attributeLine(i), a);
    if (head > 0 && !ConvertGreyGroups(std::span(grey_).first(head * greyBytes_), greyBytes_,
                                       std::span(attributes_).first(head * a), a, head, y_, engine,
                                       out, scratch_, white.first(head)))
        return fail(-1);
    const std::size_t body = convert - head;
    if (body > 0 && !ConvertGreyGroups(std::span(grey_).subspan(head * greyBytes_), greyBytes_,
                                       {attributeLine(head), body * a}, a, body, y_, engine,
                                       std::span(out).subspan(head > 0 ? 2 * k : 0), scratch_,
                                       white.subspan(head)))
        return fail(-1);
    // The carried lines move to the front for the next band.
    for (std::size_t i = convert; i < keptLines_; ++i)
        std::memmove(attributes_.data() + (i - convert) * a, attributeLine(i), a);
    std::memmove(grey_.data(), grey_.data() + convert * greyBytes_, carry * greyBytes_);
    std::memmove(white_.data(), white_.data() + convert, carry);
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
    std::vector<uint8_t>().swap(white_);
    scratch_ = GreyScratch{};
    StartPage(0, 0);
}

}  // namespace zv::pagedata
