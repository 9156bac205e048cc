// Grey lines to 1-bit black, three to two, against a plain reference over a scripted engine:
// black is 255 - grey and the halftoner sets a bit where black reaches a threshold that moves
// with x and y, so every line position and halftone row shows in the result.
#include "pagedata/kernels/gray_to_k.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace zv::pagedata {
namespace {

int Threshold(std::size_t x, int y) {
    return int((x * 7 + std::size_t(y) * 13) % 255) + 1;
}

struct Scripted {
    std::size_t pixels = 0;
    int calls = 0;
    std::vector<int> rows;  // halftone rows asked for
    GrayToKEngine engine() {
        GrayToKEngine e;
        e.user = this;
        e.grayToK = [](void *, const uint8_t *src, uint8_t *dst, int n, int) {
            for (int i = 0; i < n; ++i) dst[i] = uint8_t(255 - src[i]);
            return true;
        };
        e.halftone = [](void *user, const uint8_t *src, uint8_t *dst, int y, int) {
            auto *self = static_cast<Scripted *>(user);
            self->calls++;
            self->rows.push_back(y);
            for (std::size_t x = 0; x < self->pixels; ++x)
                if (src[x] >= Threshold(x, y)) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
        };
        return e;
    }
};

struct Page {
    std::size_t width;
    std::vector<uint8_t> grey;  // lines x width
    std::vector<uint8_t> attr;  // lines x AttributeLineBytes(width)
    std::size_t lines() const { return grey.size() / width; }
    unsigned classOf(std::size_t line, std::size_t x) const {
        const uint8_t b = attr[line * AttributeLineBytes(width) + x / 2];
        return (x & 1) ? (b & 0xF) : (b >> 4);
    }
};

// Pixels of classes 1 and 2 count; missing lines are white.
bool Bit(const Page &p, std::size_t line, std::size_t x, int y) {
    if (line >= p.lines()) return false;
    const unsigned c = p.classOf(line, x);
    if (c != 1 && c != 2) return false;
    return 255 - p.grey[line * p.width + x] >= Threshold(x, y);
}

std::vector<uint8_t> Reference(const Page &p, int y0) {
    const std::size_t k = OneBitLineBytes(p.width);
    const std::size_t groups = (p.lines() + 2) / 3;
    std::vector<uint8_t> out(groups * 2 * k, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        const int y = y0 + int(2 * g);
        for (std::size_t x = 0; x < p.width; ++x) {
            const uint8_t mask = uint8_t(0x80 >> (x % 8));
            if (Bit(p, 3 * g, x, y) || Bit(p, 3 * g + 1, x, y)) out[2 * g * k + x / 8] |= mask;
            if (Bit(p, 3 * g + 1, x, y + 1) || Bit(p, 3 * g + 2, x, y + 1))
                out[(2 * g + 1) * k + x / 8] |= mask;
        }
    }
    return out;
}

Page MakePage(std::size_t width, std::size_t lines, unsigned seed) {
    Page p{width, std::vector<uint8_t>(width * lines),
           std::vector<uint8_t>(AttributeLineBytes(width) * lines)};
    unsigned s = seed;
    auto next = [&] { return s = s * 1103515245u + 12345u, (s >> 16) & 0xFF; };
    for (auto &v : p.grey) v = uint8_t(next());
    for (auto &v : p.attr) v = uint8_t(next() % 4 << 4 | next() % 4);  // classes 0 to 3
    return p;
}

TEST(GreyGroups, MatchTheReferenceForEveryGroupShape) {
    struct Case {
        std::size_t width, lines;
        int y0;
    };
    for (const Case c : {Case{64, 3, 0}, Case{64, 9, 4}, Case{37, 4, 0}, Case{37, 5, 2},
                         Case{8, 1, 0}, Case{123, 12, 7}}) {
        const Page p = MakePage(c.width, c.lines, unsigned(c.width * 31 + c.lines));
        Scripted engine{c.width};
        std::vector<uint8_t> out(((c.lines + 2) / 3) * 2 * OneBitLineBytes(c.width), 0);
        int y = c.y0;
        ASSERT_TRUE(ConvertGreyGroups(p.grey, c.width, p.attr, AttributeLineBytes(c.width), c.lines,
                                      y, engine.engine(), out));
        EXPECT_EQ(out, Reference(p, c.y0)) << c.width << "x" << c.lines;
        EXPECT_EQ(y, c.y0 + int(2 * ((c.lines + 2) / 3)));
    }
}

TEST(GreyGroups, OtherClassesStayWhiteAndAClassOnePixelOfTheMiddleLineMarksBothLines) {
    const std::size_t w = 16;
    Page p{w, std::vector<uint8_t>(w * 3, 0), std::vector<uint8_t>(AttributeLineBytes(w) * 3)};
    for (std::size_t i = 0; i < p.attr.size(); ++i) p.attr[i] = i % 2 ? 0x3F : 0x00;
    Scripted engine{w};
    std::vector<uint8_t> out(2 * OneBitLineBytes(w), 0);
    int y = 0;
    ASSERT_TRUE(
        ConvertGreyGroups(p.grey, w, p.attr, AttributeLineBytes(w), 3, y, engine.engine(), out));
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0));
    EXPECT_EQ(engine.calls, 0);

    // One black class-1 pixel at x 5 of the middle line.
    p.attr.assign(p.attr.size(), 0);
    p.attr[AttributeLineBytes(w) + 2] = 0x01;
    ASSERT_TRUE(ConvertGreyGroups(p.grey, w, p.attr, AttributeLineBytes(w), 3, y = 0,
                                  engine.engine(), out));
    EXPECT_EQ(out, (std::vector<uint8_t>{0x04, 0x00, 0x04, 0x00}));
    EXPECT_EQ(engine.rows, (std::vector<int>{0, 1}));
}

// An engine whose black depends on the object type, logging each call, so a class line handed
// over with the other class's type, a call in another order or a stale working line shows.
struct TypedEngine {
    std::size_t pixels = 0;
    std::vector<std::pair<char, int>> calls;  // ('k', type) per grey-to-black, ('h', y) halftone
    static uint8_t Black(uint8_t grey, int type) {
        return type == 2 ? uint8_t(255 - grey) : uint8_t((255 - grey) / 2 + (grey & 1) * 64);
    }
    GrayToKEngine engine() {
        GrayToKEngine e;
        e.user = this;
        e.grayToK = [](void *user, const uint8_t *src, uint8_t *dst, int n, int type) {
            auto *self = static_cast<TypedEngine *>(user);
            self->calls.push_back({'k', type});
            for (int i = 0; i < n; ++i) dst[i] = Black(src[i], type);
            return true;
        };
        e.halftone = [](void *user, const uint8_t *src, uint8_t *dst, int y, int) {
            auto *self = static_cast<TypedEngine *>(user);
            self->calls.push_back({'h', y});
            for (std::size_t x = 0; x < self->pixels; ++x)
                if (src[x] >= Threshold(x, y)) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
        };
        return e;
    }
};

// The plain rules: per group, class 1 (type 2) and then class 2 (type 1); g0 halftoned at y, g1
// at y and y + 1, g2 at y + 1; output line A = bits of g0 and g1 at y, B = g1 and g2 at y + 1.
struct TypedResult {
    std::vector<uint8_t> out;
    std::vector<std::pair<char, int>> calls;
};

TypedResult TypedReference(const Page &p, int y0) {
    const std::size_t k = OneBitLineBytes(p.width);
    const std::size_t groups = (p.lines() + 2) / 3;
    TypedResult r{std::vector<uint8_t>(groups * 2 * k, 0), {}};
    for (std::size_t g = 0; g < groups; ++g) {
        const int y = y0 + int(2 * g);
        for (unsigned cls : {1u, 2u}) {
            const int type = cls == 1 ? 2 : 1;
            bool holds[3] = {};
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t x = 0; 3 * g + i < p.lines() && x < p.width; ++x)
                    holds[i] = holds[i] || p.classOf(3 * g + i, x) == cls;
            const int rows[3][2] = {{y, -1}, {y, y + 1}, {y + 1, -1}};
            for (std::size_t i = 0; i < 3; ++i) {
                if (!holds[i]) continue;
                r.calls.push_back({'k', type});
                for (int row : rows[i]) {
                    if (row < 0) continue;
                    r.calls.push_back({'h', row});
                    uint8_t *line = r.out.data() + (2 * g + std::size_t(row - y)) * k;
                    for (std::size_t x = 0; x < p.width; ++x) {
                        const std::size_t at = (3 * g + i) * p.width + x;
                        const uint8_t grey = p.classOf(3 * g + i, x) == cls ? p.grey[at] : 0xFF;
                        if (TypedEngine::Black(grey, type) >= Threshold(x, row))
                            line[x / 8] |= uint8_t(0x80 >> (x % 8));
                    }
                }
            }
        }
    }
    return r;
}

// Attribute lines of one pattern: every pixel class 1, class 2 or class 0; classes 3 to 15 only
// (nibbles that look like 1 or 2 to a careless word test); spans of sixteen pixels of one class
// each; or every pixel's class drawn at random from 0 to 15.
enum class Classes { kAllOne, kAllTwo, kNone, kHighOnly, kSpans, kRandom };

Page MakeTypedPage(std::size_t width, std::size_t lines, Classes classes, uint8_t greyFill,
                   unsigned seed) {
    Page p = MakePage(width, lines, seed);
    if (greyFill != 0x80) p.grey.assign(p.grey.size(), greyFill);  // 0x80: random grey
    const std::size_t a = AttributeLineBytes(width);
    unsigned s = seed * 7 + 1;
    auto next = [&] { return s = s * 1103515245u + 12345u, (s >> 16) & 0xFF; };
    for (std::size_t i = 0; i < p.attr.size(); ++i) {
        const std::size_t x = (i % a) * 2;
        uint8_t v = 0;
        switch (classes) {
            case Classes::kAllOne: v = 0x11; break;
            case Classes::kAllTwo: v = 0x22; break;
            case Classes::kNone: v = 0x00; break;
            case Classes::kHighOnly: v = uint8_t((3 + next() % 13) << 4 | (3 + next() % 13)); break;
            case Classes::kSpans: {
                const unsigned c = unsigned((x / 16 + i / a) % 4);  // 0, 1, 2, 3 by span
                v = uint8_t(c << 4 | c);
                break;
            }
            case Classes::kRandom: v = uint8_t(next()); break;
        }
        p.attr[i] = v;
    }
    return p;
}

TEST(GreyGroups, FollowThePlainRulesForEveryWidthClassPatternAndLineCount) {
    struct Case {
        std::size_t width, lines;
        Classes classes;
        uint8_t grey;  // 0x80: random
    };
    const Case cases[] = {{1, 1, Classes::kAllOne, 0x80},      {7, 2, Classes::kRandom, 0x80},
                          {17, 4, Classes::kSpans, 0x80},      {40, 2, Classes::kSpans, 0x00},
                          {15, 3, Classes::kSpans, 0x80},      {16, 5, Classes::kAllTwo, 0x80},
                          {17, 7, Classes::kRandom, 0x80},     {31, 4, Classes::kHighOnly, 0x80},
                          {33, 9, Classes::kSpans, 0x80},      {64, 6, Classes::kAllOne, 0xFF},
                          {64, 6, Classes::kAllOne, 0x00},     {100, 8, Classes::kNone, 0x00},
                          {129, 11, Classes::kRandom, 0x80},   {257, 3, Classes::kAllTwo, 0x00},
                          {4961, 5, Classes::kSpans, 0x80},    {4961, 3, Classes::kRandom, 0x80},
                          {1000, 13, Classes::kHighOnly, 0x00}};
    GreyScratch shared;  // kept across cases, as a job keeps it across pages
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.lines << " pattern "
                                          << int(c.classes) << " grey " << int(c.grey));
        const Page p =
            MakeTypedPage(c.width, c.lines, c.classes, c.grey, unsigned(c.width * 13 + c.lines));
        const TypedResult want = TypedReference(p, 3);
        for (GreyScratch *scratch : {&shared, static_cast<GreyScratch *>(nullptr)}) {
            TypedEngine engine{c.width, {}};
            std::vector<uint8_t> out(want.out.size(), 0);
            int y = 3;
            const bool ok =
                scratch != nullptr
                    ? ConvertGreyGroups(p.grey, c.width, p.attr, AttributeLineBytes(c.width),
                                        c.lines, y, engine.engine(), out, *scratch)
                    : ConvertGreyGroups(p.grey, c.width, p.attr, AttributeLineBytes(c.width),
                                        c.lines, y, engine.engine(), out);
            ASSERT_TRUE(ok);
            EXPECT_EQ(out, want.out);
            EXPECT_EQ(engine.calls, want.calls);
            EXPECT_EQ(y, 3 + int(2 * ((c.lines + 2) / 3)));
        }
    }
}

// White lines skip the engine only where that cannot show: the screen keeps no memory and white
// turns into zero black. The pages mix white lines (single, in runs, first and last of a group)
// with grey ones; the output always equals the plain rules, and the calls say what was skipped.
TEST(GreyGroups, WhiteLinesSkipTheEngineOnlyWhenItsScreenKeepsNoMemoryAndWhiteGivesNoBlack) {
    struct Case {
        const char *name;
        bool screenWithoutMemory;
        uint8_t blackOfWhite;  // what the converter makes of white
        bool twoBytesAPixel;   // a high-quality converter: 16-bit black
        bool skips;
    };
    const Case cases[] = {{"matrix screen", true, 0, false, true},
                          {"matrix screen, 16-bit black", true, 0, true, true},
                          {"diffusion", false, 0, false, false},
                          {"white prints as light grey", true, 9, false, false},
                          {"white prints as light grey, 16-bit", true, 9, true, false}};
    struct Engine {
        const Case *c;
        std::size_t pixels;
        std::vector<std::pair<char, int>> calls;
    };
    const std::size_t w = 70;
    const std::size_t lines = 14;
    Page p = MakeTypedPage(w, lines, Classes::kAllOne, 0x80, 5);
    for (std::size_t line : {0u, 1u, 2u, 4u, 8u, 9u, 13u})
        std::fill_n(p.grey.begin() + line * w, w, uint8_t(0xFF));
    p.grey[4 * w + 69] = 0xFE;  // not white: its last pixel
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine{&c, w, {}};
        GrayToKEngine e;
        e.user = &engine;
        e.grayToK = [](void *user, const uint8_t *src, uint8_t *dst, int n, int type) {
            auto *self = static_cast<Engine *>(user);
            self->calls.push_back({'k', type});
            for (int i = 0; i < n; ++i) {
                const uint8_t black =
                    src[i] == 0xFF ? self->c->blackOfWhite : uint8_t(255 - src[i]);
                if (self->c->twoBytesAPixel) {
                    dst[2 * i] = black;  // the halftoner below reads the high bytes' places
                    dst[2 * i + 1] = black;
                } else {
                    dst[i] = black;
                }
            }
            return true;
        };
        e.halftone = [](void *user, const uint8_t *src, uint8_t *dst, int y, int) {
            auto *self = static_cast<Engine *>(user);
            self->calls.push_back({'h', y});
            const std::size_t step = self->c->twoBytesAPixel ? 2 : 1;
            for (std::size_t x = 0; x < self->pixels; ++x)
                if (src[x * step] >= Threshold(x, y)) dst[x / 8] |= uint8_t(0x80 >> (x % 8));
        };
        e.blankStaysBlank = [](void *user, int) {
            return static_cast<Engine *>(user)->c->screenWithoutMemory;
        };
        // The plain rules, with white as this converter sees it.
        const std::size_t k = OneBitLineBytes(w);
        std::vector<uint8_t> want(((lines + 2) / 3) * 2 * k, 0);
        for (std::size_t g = 0; g < (lines + 2) / 3; ++g) {
            const int y = 2 * int(g);
            for (std::size_t i = 0; i < 3 && 3 * g + i < lines; ++i) {
                for (int row : {i < 2 ? y : -1, i > 0 ? y + 1 : -1}) {
                    if (row < 0) continue;
                    for (std::size_t x = 0; x < w; ++x) {
                        const uint8_t grey = p.grey[(3 * g + i) * w + x];
                        const int black = grey == 0xFF ? c.blackOfWhite : 255 - grey;
                        if (black >= Threshold(x, row))
                            want[(2 * g + std::size_t(row - y)) * k + x / 8] |=
                                uint8_t(0x80 >> (x % 8));
                    }
                }
            }
        }
        std::vector<uint8_t> out(want.size(), 0xA5);  // every byte is written
        int y = 0;
        GreyScratch scratch;
        ASSERT_TRUE(
            ConvertGreyGroups(p.grey, w, p.attr, AttributeLineBytes(w), lines, y, e, out, scratch));
        EXPECT_EQ(out, want);
        // Eight lines (3 to 7 and 10 to 12) are not white: a skipping engine converts only
        // those. An engine whose screen keeps no memory is asked once per type what white
        // becomes.
        const auto conversions = std::count_if(engine.calls.begin(), engine.calls.end(),
                                               [](auto call) { return call.first == 'k'; });
        const long probes = c.screenWithoutMemory ? 1 : 0;
        EXPECT_EQ(conversions, (c.skips ? 8 : long(lines)) + probes);
        // Lines 0 to 2 are one all-white group: when skipping, its two lines come out without
        // any call and the first halftone row asked for is that of the next group.
        const auto firstRow = std::find_if(engine.calls.begin(), engine.calls.end(),
                                           [](auto call) { return call.first == 'h'; });
        ASSERT_NE(firstRow, engine.calls.end());
        EXPECT_EQ(firstRow->second, c.skips ? 2 : 0);
    }
}

// Grey lines are copied whole and each is marked white only when every byte is 0xFF.
TEST(GreyLinesCopy, CopiesEveryLineAndMarksOnlyTheWhiteOnes) {
    for (const std::size_t w : {1u, 15u, 16u, 63u, 64u, 65u, 4961u}) {
        SCOPED_TRACE(w);
        const std::size_t lines = 5;
        std::vector<uint8_t> src(w * lines, 0xFF);
        src[1 * w + w - 1] = 0xFE;  // line 1: its last byte
        src[2 * w] = 0x00;          // line 2: its first byte
        src[3 * w + w / 2] = 0x7F;  // line 3: a byte in the middle
        std::vector<uint8_t> dst(src.size(), 0), white(lines, 9);
        ASSERT_TRUE(CopyGreyLines(src, dst, w, lines, white));
        EXPECT_EQ(dst, src);
        EXPECT_EQ(white, (std::vector<uint8_t>{1, 0, 0, 0, 1}));
        EXPECT_FALSE(CopyGreyLines(src, dst, w, lines, std::span(white).first(lines - 1)));
        EXPECT_FALSE(CopyGreyLines(std::span(src).first(src.size() - 1), dst, w, lines, white));
    }
}

TEST(GreyGroups, RefuseShortSpans) {
    Scripted engine{16};
    std::vector<uint8_t> grey(16 * 3), attr(8 * 3), out(4);
    int y = 0;
    EXPECT_FALSE(ConvertGreyGroups(grey, 16, attr, 7, 3, y, engine.engine(), out));
    EXPECT_FALSE(ConvertGreyGroups(grey, 16, attr, 8, 4, y, engine.engine(), out));
    std::vector<uint8_t> small(3);
    EXPECT_FALSE(ConvertGreyGroups(grey, 16, attr, 8, 3, y, engine.engine(), small));
}

// A page sent in bands through the mode-129 buffers equals the page converted at once.
TEST(GreyPageBuffers, BandsCarryTheirLastLinesAndTheLastBandConvertsTheRest) {
    struct Case {
        std::vector<int> bands;
        std::vector<int> outLines;
    };
    for (const Case &c : {Case{{9}, {6}}, Case{{7, 3}, {4, 4}}, Case{{7, 4}, {4, 4}},
                          Case{{2, 2, 1}, {0, 2, 2}}, Case{{4, 1}, {2, 2}}}) {
        int total = 0;
        for (int b : c.bands) total += b;
        const std::size_t w = 40;
        Page p = MakePage(w, std::size_t(total), unsigned(total));
        // Every other line white, so carried lines and joining groups hold white ones; an engine
        // whose screen keeps no memory skips them.
        for (std::size_t line = 1; line < std::size_t(total); line += 2)
            std::fill_n(p.grey.begin() + line * w, w, uint8_t(0xFF));
        for (const bool skipping : {false, true}) {
            SCOPED_TRACE(skipping ? "skipping white lines" : "converting every line");
            Scripted engine{w};
            GrayToKEngine e = engine.engine();
            if (skipping) e.blankStaysBlank = [](void *, int) { return true; };
            GreyPage page;
            page.StartPage(int(w), total);
            std::vector<uint8_t> all, out(3, 0xA5);  // a used vector, as the caller keeps one
            int line = 0;
            for (std::size_t i = 0; i < c.bands.size(); ++i) {
                const int n = c.bands[i];
                ASSERT_EQ(page.CopyRasterData(p.grey.data() + line * w, int(w), n), 0);
                int k = 0, lines = 0;
                ASSERT_EQ(page.ConvertGray8ToK1(p.attr.data() + line * AttributeLineBytes(w),
                                                int(AttributeLineBytes(w)), n, e, out, k, lines),
                          0);
                EXPECT_EQ(lines, c.outLines[i]) << "band " << i;
                EXPECT_EQ(out.size(), std::size_t(lines) * OneBitLineBytes(w));
                all.insert(all.end(), out.begin(), out.end());
                line += n;
            }
            EXPECT_EQ(all, Reference(p, 0));
        }
    }
}

TEST(GreyPageBuffers, RefuseMismatchedAttributeAndNarrowGreyLines) {
    const std::size_t w = 32;
    const Page p = MakePage(w, 6, 1);
    Scripted engine{w};
    std::vector<uint8_t> out;
    int k = 0, lines = 0;
    GreyPage page;
    page.StartPage(int(w), 6);
    EXPECT_EQ(page.CopyRasterData(p.grey.data(), int(w) - 1, 3), -6);
    EXPECT_EQ(page.CopyRasterData(nullptr, int(w), 3), -1);
    ASSERT_EQ(page.CopyRasterData(p.grey.data(), int(w), 3), 0);
    EXPECT_EQ(
        page.ConvertGray8ToK1(p.attr.data(), int(w / 2) - 1, 3, engine.engine(), out, k, lines),
        -6);
    EXPECT_EQ(page.ConvertGray8ToK1(p.attr.data(), int(w / 2), 4, engine.engine(), out, k, lines),
              -6);
    EXPECT_EQ(page.ConvertGray8ToK1(p.attr.data(), int(w / 2), 3, engine.engine(), out, k, lines),
              0);
    EXPECT_EQ(lines, 2);
    // Attributes without new grey lines match nothing.
    EXPECT_EQ(page.ConvertGray8ToK1(p.attr.data(), int(w / 2), 3, engine.engine(), out, k, lines),
              -6);
}

}  // namespace
}  // namespace zv::pagedata
