// The halftone getters of the colour-data module on builder-made colour data files: which block
// each setting asks for, how every block type is read, and that blocks which do not hold what
// their header promises are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/CMLIB32/dither_info.h"
#include "colour/ZvXPKE/cmdf_reader.h"
#include "colourdata/cmi_module.h"
#include "colourdata/ht_params.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

// Written into each built file and passed to the getters. The two must agree, as a getter asked
// for another printer's name answers null even with the image loaded.
constexpr const char *kPrinter = "Zorvan LBP-C510";

// A data folder holding one halftone file for the printer, set up at level 3 (whose record
// carries the image the level-2 getters read as well).
class HtModule {
public:
    // Writes the file before calling HTL3_Setup, because Setup is given only the printer's name
    // and the folder and has to find the blocks there.
    explicit HtModule(const std::vector<HtBlock> &blocks) {
        const Bytes bytes = HtFile(kPrinter, 3, blocks);
        writeFile(dir_.file("ZvKD_01A.DAT"), std::string(bytes.begin(), bytes.end()));
        HTL3_Setup(&work_, kPrinter, dir_.path().c_str());
    }
    // Runs before dir_ is destroyed, so the work record is released while its folder still exists.
    ~HtModule() { HTL3_Release(&work_); }
    // The destructor releases work_, so a copied module would release the same record twice.
    HtModule(const HtModule &) = delete;
    HtModule &operator=(const HtModule &) = delete;
    void **work() { return &work_; }
    // Looks the image up through the work record at each call, so it is of use only between Setup
    // and HTL3_FreeCMDF.
    std::span<const uint8_t> image() const {
        return zv::cmdf::ImageBytes(static_cast<CmiWorkHT3 *>(work_)->lpCMDF);
    }
    // The whole range must fit, not just its start: a plane that begins in the image but ends one
    // byte past it fails.
    bool inImage(const void *p, std::size_t bytes) const {
        const auto *q = static_cast<const uint8_t *>(p);
        return q >= image().data() && q + bytes <= image().data() + image().size();
    }

private:
    TempDir dir_{"zvhtp"};
    void *work_ = nullptr;
};

// The engine's description storage: room for the largest form, filled with a marker.
struct Description {
    // Aligned for the pointers that the descriptions hold. The 16 bytes beyond DITHERV6 keep the
    // marker check going a little past the largest form.
    alignas(8) uint8_t bytes[sizeof(DITHERV6) + 16];
    Description() { std::memset(bytes, 0xA5, sizeof bytes); }
    // The caller must name the form that the getter wrote. Nothing here checks it, and the wrong
    // form would read its fields from other offsets.
    template <typename T>
    const T &as() const {
        return *reinterpret_cast<const T *>(bytes);
    }
    // Compares the full storage, so a getter that fills in a few fields and only then refuses the
    // block is caught as well.
    bool untouched() const {
        for (uint8_t b : bytes)
            if (b != 0xA5) return false;
        return true;
    }
};

// Steps by 7 modulo 256, so seed 3 gives 3, 10, 17 and so on. As 7 is odd, values repeat only
// after 256 bytes, and data read from a shifted position within that span compares unequal.
Bytes Pattern(std::size_t size, uint8_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = uint8_t(seed + i * 7);
    return out;
}

// A one-plane block whose width tells which identifier it was found under.
HtBlock Marked(uint32_t id, uint32_t width, uint32_t type = 3) {
    // At bit depth 1 a cell has one level, so a matrix of width by 1 needs exactly width bytes.
    // Type 3 is the default because the level-2 and level-3 getters both accept it.
    return HtDither(id, type, 1, 0, {1, width, 1}, 8, Bytes(width, 0x40));
}

enum class Getter { kL2, kL3, kEdge };

// Passes the call to the chosen getter and returns its answer, which is d.bytes on success and
// null when no usable block was found. The defaults, paper 9 and orientation 1, suit tests that do
// not look at the angle.
void *Ask(Getter getter, void **work, Description &d, int16_t mode, int16_t dither,
          int16_t paper = 9, int16_t orientation = 1) {
    switch (getter) {
        case Getter::kL2:
            return HT_GetDitherInfo(work, kPrinter, 0xD000, d.bytes, mode, dither, paper,
                                    orientation);
        case Getter::kL3:
            return HT_GetDitherInfoL3(work, kPrinter, 0xD000, d.bytes, mode, dither, paper,
                                      orientation);
        case Getter::kEdge:
            return HT_GetEdgeDitherInfoL3(work, kPrinter, 0xD000, d.bytes, mode, dither, paper,
                                          orientation);
    }
    return nullptr;
}

// All the blocks go into one file, so a getter must pick the right one while every other candidate
// is present too. The width it reports shows which block it took.
TEST(HtDitherInfo, DerivesTheIdentifierFromModeAndDither) {
    struct Case {
        Getter getter;
        int16_t mode, dither;
        uint32_t id;
    };
    // In these rows the second byte is the family, the third follows the output depth and the last
    // is the variant. Monochrome dither 0x000A gives 0x01020104: 0x02 picks family 2, no depth bit
    // gives 01, and 0x08 picks variant 4. The edge getter adds 3 to the depth byte, so 0x0010
    // gives 06 where the normal block has 03, except for variants 5 and 8, where it asks for the
    // normal block.
    const Case cases[] = {
        {Getter::kL2, 0x00, 0x0020, 0x01060102},  // family 6 at level 2 only
        {Getter::kL3, 0x00, 0x0020, 0x01030102},
        {Getter::kL2, 0x00, 0x0021, 0x01060101},
        {Getter::kL2, 0x00, 0x0220, 0x01060103},
        {Getter::kL2, 0x00, 0x0029, 0x01060104},  // family 6 has no variant 8
        {Getter::kL3, 0x00, 0x0029, 0x01030108},
        {Getter::kL2, 0x01, 0x0801, 0x01010105},
        {Getter::kL3, 0x01, 0x0801, 0x01010105},
        {Getter::kEdge, 0x01, 0x0801, 0x01010105},  // variant 5: the edge shares the block
        {Getter::kEdge, 0x00, 0x0009, 0x01030108},  // so does variant 8
        {Getter::kL2, 0x21, 0x0801, 0x01010105},    // toner save skipped for four colours
        {Getter::kL2, 0x20, 0x0000, 0x01000107},    // toner save, 1-bit
        {Getter::kL2, 0x20, 0x0010, 0x01030302},    // no 4-bit toner-save block: the normal one
        {Getter::kL2, 0x00, 0x0002, 0x01020102},
        {Getter::kL2, 0x00, 0x0004, 0x01040102},
        {Getter::kL2, 0x00, 0x0080, 0x01030202},
        {Getter::kL2, 0x01, 0x0800, 0x01010102},  // 0x01 clear: variant 2 before 5
        {Getter::kL2, 0x01, 0x0881, 0x01010201},  // variant 5 is for 1-bit output only
        {Getter::kL3, 0x01, 0x0004, 0x01050102},
        {Getter::kL3, 0x01, 0x0408, 0x01010103},
        {Getter::kEdge, 0x00, 0x0010, 0x01030602},
        {Getter::kEdge, 0x00, 0x0081, 0x01030501},
        {Getter::kL3, 0x00, 0x000A, 0x01020104},
    };
    // Several rows expect the same identifier, so each is added once. Widths count up from 10 in
    // order of first use: 0x01060102 gets 10, 0x01030102 gets 11. That keeps the width unique to
    // one identifier.
    std::vector<HtBlock> blocks;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const uint32_t id = cases[i].id;
        bool listed = false;
        for (const HtBlock &b : blocks) listed |= b.dataID == id;
        if (!listed) blocks.push_back(Marked(id, uint32_t(10 + blocks.size())));
    }
    blocks.push_back(Marked(0x01000307 + 0x100, 99));  // no such identifier is ever asked
    HtModule module(blocks);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mode " << c.mode << " dither " << c.dither
                                        << " id " << c.id << " getter " << int(c.getter));
        uint32_t width = 0;
        // Header word 4 is where the width given to Marked ends up, so the expected value comes
        // from the block itself.
        for (const HtBlock &b : blocks)
            if (b.dataID == c.id) width = b.block.header[4];
        Description d;
        // Success is reported by returning the caller's own storage. The test stops here
        // otherwise, since the width read next would be just the marker bytes.
        ASSERT_EQ(Ask(c.getter, module.work(), d, c.mode, c.dither), d.bytes);
        // The level-2 getter describes these type 3 blocks as DITHERINFO, while both level-3
        // getters use DITHERV3, so the width must be read through the matching form.
        const uint32_t got = c.getter == Getter::kL2 ? d.as<DITHERINFO>().dwMatrixWidth
                                                     : d.as<DITHERV3>().dwMatrixWidth;
        EXPECT_EQ(got, width);
    }
}

// The block stores an angle code, and the getter turns it into the final angle from the paper and
// orientation. Both levels must come to the same result.
TEST(HtDitherInfo, TurnsTheAngleCodeByPaperAndOrientation) {
    struct Case {
        uint32_t code;
        int16_t paper, orientation;
        uint32_t angle;
    };
    // In these rows codes 1 and 3 keep their own value unless the orientation is 1, which gives 0.
    // Code 2 also depends on the paper: paper 9 gives 3 in orientation 1 and 0 in orientation 2,
    // while paper 11 gives 0 and 1. Code 4 is out of range and gives 0.
    const Case cases[] = {
        {2, 9, 1, 3}, {2, 1, 1, 3}, {2, 9, 2, 0}, {2, 11, 1, 0}, {2, 11, 2, 1}, {1, 9, 1, 0},
        {1, 9, 0, 1}, {3, 9, 1, 0}, {3, 5, 2, 3}, {0, 9, 2, 0},  {4, 9, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " paper " << c.paper
                                        << " orientation " << c.orientation);
        // The code is part of the block, so each row needs a file of its own. The 2 by 2 matrix at
        // depth 1 takes the 4 bytes supplied.
        HtModule module({HtDither(0x01030102, 3, 1, c.code, {1, 2, 2}, 8, Bytes(4, 1))});
        Description l2, l3;
        ASSERT_NE(Ask(Getter::kL2, module.work(), l2, 0, 0, c.paper, c.orientation), nullptr);
        ASSERT_NE(Ask(Getter::kL3, module.work(), l3, 0, 0, c.paper, c.orientation), nullptr);
        EXPECT_EQ(l2.as<DITHERINFO>().dwAngle, c.angle);
        EXPECT_EQ(l3.as<DITHERV3>().dwAngle, c.angle);
    }
}

// Plane sizes of the four-plane types, K, Y, M, C.
const std::vector<uint32_t> kPlaneWH = {4, 4, 2, 2, 3, 3, 1, 1};
// Five words for each plane, with width and height first. Those two alone set the matrix sizes,
// 16, 4, 9 and 1 cells as in kPlaneWH. As the four sizes differ, planes taken in the wrong order
// show up.
const std::vector<uint32_t> kPlanes6 = {4, 4, 1, 4, 2, 2, 2, 0, 2, 2, 3, 3, 2, 3, 1, 1, 1, 0, 1, 1};

// Each block is checked twice over: its header words must reach the right fields, and its plane
// pointers must lead to the right bytes of the stored matrix.
TEST(HtDitherInfo, ReadsEveryBlockTypeIntoItsDescription) {
    // Two-bit depth: three levels per cell, or six for input above 8 bits.
    struct Case {
        uint32_t type;
        std::vector<uint32_t> shape;
        uint32_t inBits;
        int16_t mode;
        std::vector<std::size_t> planeBytes;
    };
    const std::vector<std::size_t> fourPlanes = {16 * 3, 4 * 3, 9 * 3, 1 * 3};
    // planeBytes is cells times levels. Type 1 with shape 4, 3, 2 takes 4 * 3 * 2 * 3 = 72 bytes,
    // its colour count included. Type 4 with 10-bit input takes (16 + 4 + 9 + 1) * 6 = 180. For
    // type 5 the shift and base width do not enter the size.
    const Case cases[] = {
        {1, {4, 3, 2}, 0, 0x00, {4 * 3 * 2 * 3}},
        {2, kPlaneWH, 0, 0x00, fourPlanes},
        {3, {1, 5, 3}, 8, 0x00, {5 * 3 * 3}},
        {4, kPlaneWH, 8, 0x00, fourPlanes},
        {4, kPlaneWH, 10, 0x80, {16 * 6, 4 * 6, 9 * 6, 1 * 6}},
        {5, {1, 4, 4, 3, 2}, 8, 0x00, {4 * 4 * 3}},
        {6, kPlanes6, 12, 0x80, {16 * 6, 4 * 6, 9 * 6, 1 * 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " mode " << c.mode);
        std::size_t total = 0;
        for (std::size_t b : c.planeBytes) total += b;
        // The longest matrix here is 180 bytes, less than the pattern's period of 256, so a plane
        // pointer off by any number of bytes finds different data.
        const Bytes matrix = Pattern(total, uint8_t(c.type * 31));
        // What dither 0x80 asks for in monochrome: family 3, depth byte 02, variant 2. Mode bit
        // 0x80 changes the input precision wanted, not the identifier.
        const uint32_t id = 0x01030202;
        HtModule module({HtDither(id, c.type, 2, 1, c.shape, c.inBits, matrix)});
        Description d;
        // Types 1 and 2 can be read only through the level-2 getter, as the level-3 one refuses
        // them.
        const Getter getter = c.type <= 2 ? Getter::kL2 : Getter::kL3;
        ASSERT_EQ(Ask(getter, module.work(), d, c.mode, 0x80, 9, 2), d.bytes);
        // The first word of each form holds its type, which tells the reader which structure to
        // use for the rest.
        EXPECT_EQ(d.as<uint32_t>(), c.type);
        std::vector<const void *> planes;
        std::vector<uint32_t> words;  // the shape words as the description holds them
        // inBits stays 0 for types 1 and 2, whose descriptions have no such field, and their rows
        // expect 0.
        uint32_t depth = 0, angle = 0, inBits = 0;
        switch (c.type) {
            case 1: {
                const auto &v = d.as<DITHERINFO>();
                words = {v.dwColorCount, v.dwMatrixWidth, v.dwMatrixHeight};
                depth = v.dwBitDepth, angle = v.dwAngle, planes = {v.lpDitherMatrix};
                break;
            }
            case 2: {
                const auto &v = d.as<DITHERV2>();
                // Reads eight words in a row starting at the K width. This holds only while
                // DITHERV2 keeps its width and height pairs adjacent, in the order K, Y, M, C.
                words.assign(&v.dwMatrixWidthK, &v.dwMatrixWidthK + 8);
                depth = v.dwBitDepth, angle = v.dwAngle;
                // Listed in the order in which the planes are stored, because the comparison below
                // walks the matrix from front to back.
                planes = {v.lpDitherMatrixK, v.lpDitherMatrixY, v.lpDitherMatrixM,
                          v.lpDitherMatrixC};
                break;
            }
            case 3: {
                const auto &v = d.as<DITHERV3>();
                words = {v.dwColorCount, v.dwMatrixWidth, v.dwMatrixHeight};
                depth = v.dwBitDepth, angle = v.dwAngle, inBits = v.dwInBitCount;
                planes = {v.lpDitherMatrix};
                break;
            }
            case 4: {
                const auto &v = d.as<DITHERV4>();
                words.assign(&v.dwMatrixWidthK, &v.dwMatrixWidthK + 8);
                depth = v.dwBitDepth, angle = v.dwAngle, inBits = v.dwInBitCount;
                planes = {v.lpDitherMatrixK, v.lpDitherMatrixY, v.lpDitherMatrixM,
                          v.lpDitherMatrixC};
                break;
            }
            case 5: {
                const auto &v = d.as<DITHERV5>();
                words = {v.dwColorCount, v.dwMatrixWidth, v.dwMatrixHeight, v.dwShift,
                         v.dwMatrixBaseWidth};
                depth = v.dwBitDepth, angle = v.dwAngle, inBits = v.dwInBitCount;
                planes = {v.lpDitherMatrix};
                break;
            }
            case 6: {
                const auto &v = d.as<DITHERV6>();
                // Copies four plane records of five words as one run of 20, which relies on the
                // records having no padding between them.
                words.assign(&v.plane[0].dwMatrixWidth, &v.plane[0].dwMatrixWidth + 20);
                depth = v.dwBitDepth, angle = v.dwAngle, inBits = v.dwInBitCount;
                planes = {v.lpDitherMatrixK, v.lpDitherMatrixY, v.lpDitherMatrixM,
                          v.lpDitherMatrixC};
                break;
            }
        }
        EXPECT_EQ(words, c.shape);
        EXPECT_EQ(depth, 2u);
        EXPECT_EQ(angle, 1u);  // code 1 in landscape
        EXPECT_EQ(inBits, c.inBits);
        // Stops the test on a mismatch, since the loop below uses one index for both lists.
        ASSERT_EQ(planes.size(), c.planeBytes.size());
        std::size_t offset = 0;
        for (std::size_t p = 0; p < planes.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "plane " << p);
            // The getter hands out pointers into the image and copies nothing, so a description is
            // valid only as long as the image is. The range is checked before any byte is read.
            ASSERT_TRUE(module.inImage(planes[p], c.planeBytes[p]));
            const auto *bytes = static_cast<const uint8_t *>(planes[p]);
            EXPECT_EQ(Bytes(bytes, bytes + c.planeBytes[p]),
                      Bytes(matrix.begin() + offset, matrix.begin() + offset + c.planeBytes[p]));
            // Planes follow one another without gaps. At 3 levels they start at 0, 48, 60 and 87.
            offset += c.planeBytes[p];
        }
    }
}

// With mode bit 0x80 the block's input must be deeper than 8 bits, as 10 and 16 are. Without it 8
// is accepted, while 7 and 10 are refused.
TEST(HtDitherInfo, WantsTheInputPrecisionTheModeAsksFor) {
    struct Case {
        uint32_t inBits;
        int16_t mode;
        bool found;
    };
    const Case cases[] = {{10, 0x00, false}, {10, 0x80, true}, {8, 0x00, true},
                          {8, 0x80, false},  {7, 0x00, false}, {16, 0x80, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "in bits " << c.inBits << " mode " << c.mode);
        // Sized for the doubled levels, so only the precision decides.
        HtModule module(
            {HtDither(0x01030102, 4, 1, 0, kPlaneWH, c.inBits, Bytes((16 + 4 + 9 + 1) * 2, 3))});
        Description d;
        // An 8-bit block needs only 30 of the 60 bytes supplied, so its row also shows that a
        // matrix larger than needed is accepted.
        EXPECT_EQ(Ask(Getter::kL3, module.work(), d, c.mode, 0) != nullptr, c.found);
        if (!c.found) {
            EXPECT_TRUE(d.untouched());
        }
    }
}

// Blocks that must count as missing, with the caller's description left untouched.
TEST(HtDitherInfo, RefusesBlocksThatDoNotHoldWhatTheirHeaderPromises) {
    struct Case {
        const char *what;
        Getter getter;
        int16_t mode;
        HtBlock block;
    };
    const uint32_t id = 0x01030102;
    // The square of this value still fits in 64 bits, but a third factor overflows, whether that
    // is a colour count or the 15 levels of depth 4.
    const uint32_t big = 0xFFFFFFFF;
    // Each row breaks one rule. Depth 2 on 4 by 4 needs 48 bytes and the size word says 47; the
    // four planes need 30 bytes and have 29. 0x10000 times 0x10000 is 0 in 32-bit arithmetic, so a
    // size check on the wrapped product would let the block through. Where HtDither gets a last
    // argument, it sets the size word apart from the data supplied.
    const Case cases[] = {
        {"size word below the matrix", Getter::kL3, 0,
         HtDither(id, 3, 2, 0, {1, 4, 4}, 8, Bytes(4 * 4 * 3, 1), 4 * 4 * 3 - 1)},
        {"four planes beyond the size word", Getter::kL3, 0,
         HtDither(id, 4, 1, 0, kPlaneWH, 8, Bytes(29, 1))},
        {"width times height overflows 32 bits", Getter::kL3, 0,
         HtDither(id, 3, 1, 0, {1, 0x10000, 0x10000}, 8, Bytes(64, 1))},
        {"the product overflows 64 bits", Getter::kL2, 0,
         HtDither(id, 1, 4, 0, {big, big, big}, 0, Bytes(64, 1))},
        {"plane sizes overflow 64 bits", Getter::kL3, 0,
         HtDither(id, 6, 4, 0, std::vector<uint32_t>(20, big), 8, Bytes(64, 1))},
        {"bit depth 3", Getter::kL3, 0, HtDither(id, 3, 3, 0, {1, 2, 2}, 8, Bytes(64, 1))},
        {"bit depth 8", Getter::kL2, 0, HtDither(id, 1, 8, 0, {1, 2, 2}, 0, Bytes(1024, 1))},
        {"zero width", Getter::kL3, 0, HtDither(id, 5, 1, 0, {1, 0, 2, 0, 0}, 8, Bytes(8, 1))},
        {"zero height of one plane", Getter::kL2, 0,
         HtDither(id, 2, 1, 0, {1, 1, 1, 1, 1, 0, 1, 1}, 0, Bytes(8, 1))},
        {"type 1 at level 3", Getter::kL3, 0, HtDither(id, 1, 1, 0, {1, 2, 2}, 0, Bytes(4, 1))},
        {"type 2 at level 3", Getter::kL3, 0, HtDither(id, 2, 1, 0, kPlaneWH, 0, Bytes(30, 1))},
        {"type 7 at level 3", Getter::kL3, 0, HtDither(id, 7, 1, 0, {1, 2, 2}, 8, Bytes(4, 1))},
        // The reader checks the size word against the data behind it, which starts one word
        // before this type's matrix: the last four matrix bytes would lie past the image.
        {"matrix running past the image", Getter::kL3, 0,
         HtDither(id, 3, 1, 0, {1, 4, 2}, 8, Bytes(4, 1), 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HtModule module({c.block});
        Description d;
        // Both checks matter: the getter has to finish validating before it writes its first
        // field, so that a refused block leaves the caller's description as it was.
        EXPECT_EQ(Ask(c.getter, module.work(), d, c.mode, 0), nullptr);
        EXPECT_TRUE(d.untouched());
    }
}

// The four-plane block is large enough for its 30 bytes, so it is passed over for its type and not
// its size. The search then goes on to the normal block, 0x01030102, whose width is 7.
TEST(HtDitherInfo, SkipsAFourPlaneTonerSaveBlockAtLevelTwo) {
    HtModule module(
        {HtDither(0x01000107, 2, 1, 0, kPlaneWH, 0, Bytes(30, 1)), Marked(0x01030102, 7)});
    Description d;
    ASSERT_EQ(Ask(Getter::kL2, module.work(), d, 0x20, 0), d.bytes);
    // The level-2 getter reports version 1 here although Marked stored the block as type 3.
    EXPECT_EQ(d.as<DITHERINFO>().dwVersion, 1u);
    EXPECT_EQ(d.as<DITHERINFO>().dwMatrixWidth, 7u);
}

TEST(HtDitherInfo, AnswersNothingWithoutRecordImageOrDescription) {
    // The block that these settings ask for does exist, so each null answer comes from the
    // argument left out and not from a failed search.
    HtModule module({Marked(0x01030102, 7)});
    Description d;
    EXPECT_EQ(HT_GetDitherInfoL3(module.work(), kPrinter, 0, nullptr, 0, 0, 9, 1), nullptr);
    EXPECT_EQ(HT_GetDitherInfoL3(nullptr, kPrinter, 0, d.bytes, 0, 0, 9, 1), nullptr);
    void *none = nullptr;
    EXPECT_EQ(HT_GetDitherInfo(&none, kPrinter, 0, d.bytes, 0, 0, 9, 1), nullptr);
    EXPECT_EQ(HT_GetDitherInfo(module.work(), "Another printer", 0, d.bytes, 0, 0, 9, 1), nullptr);
    EXPECT_TRUE(d.untouched());
    // Has to come after the other calls, because it drops the image for good. The work record
    // itself remains, and the getters must cope with a record that has no image.
    HTL3_FreeCMDF(module.work());
    EXPECT_EQ(Ask(Getter::kL3, module.work(), d, 0, 0), nullptr);
    EXPECT_EQ(HTL3_GetSubObjectCount(module.work(), kPrinter, 0), 0);
    EXPECT_EQ(HTL3_GetEdgeFlag(module.work(), kPrinter, 0), 0);
}

TEST(HtTbicTable, CopiesTheTableOfTheIdentifierUpToTheEngineTable) {
    struct Case {
        int16_t mode, dither;
        std::size_t size;  // the block's table bytes
        bool found;
        uint8_t seed;  // which block answered
    };
    // Dither bit 0x2000 turns the table on; without it nothing is copied, even with 0x02 set. With
    // it, 0x02 selects block 2 in monochrome and block 1 in colour, and the monochrome rows
    // without 0x02 get block 3.
    const Case cases[] = {
        {0x00, 0x2000, 1024, true, 3}, {0x00, 0x2002, 1024, true, 2},
        {0x01, 0x2002, 1024, true, 1}, {0x00, 0x0002, 1024, false, 0},
        {0x00, 0x2004, 1024, true, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mode " << c.mode << " dither " << c.dither);
        HtModule module({HtTbic(0x02010000, Pattern(1024, 1)), HtTbic(0x02020000, Pattern(1024, 2)),
                         HtTbic(0x02030000, Pattern(1024, 3))});
        for (auto getter : {HT_GetTbicTable, HT_GetTbicTableL3}) {
            // Filled with 0xEE so that a refused request can be shown to have written nothing.
            Bytes table(1024, 0xEE);
            EXPECT_EQ(getter(module.work(), kPrinter, 0, c.mode, c.dither, table.data()),
                      c.found ? 1 : 0);
            EXPECT_EQ(table, c.found ? Pattern(1024, c.seed) : Bytes(1024, 0xEE));
        }
    }
}

TEST(HtTbicTable, StopsAtTheEngineTableAndCopiesShortTablesWhole) {
    // The block holds 4096 bytes but the engine's table only 1024, so the copy must be cut. The 64
    // extra bytes behind the table reveal a copy that runs on.
    HtModule big({HtTbic(0x02030000, Pattern(4096, 5))});
    Bytes table(1024 + 64, 0xEE);
    ASSERT_EQ(HT_GetTbicTableL3(big.work(), kPrinter, 0, 0, 0x2000, table.data()), 1);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 1024), Pattern(1024, 5));
    EXPECT_EQ(Bytes(table.begin() + 1024, table.end()), Bytes(64, 0xEE));

    // A 100-byte block is copied whole and the other 924 bytes keep their old content; they are
    // not cleared.
    HtModule small({HtTbic(0x02030000, Pattern(100, 6))});
    Bytes part(1024, 0xEE);
    ASSERT_EQ(HT_GetTbicTable(small.work(), kPrinter, 0, 0, 0x2000, part.data()), 1);
    EXPECT_EQ(Bytes(part.begin(), part.begin() + 100), Pattern(100, 6));
    EXPECT_EQ(Bytes(part.begin() + 100, part.end()), Bytes(924, 0xEE));

    EXPECT_EQ(HT_GetTbicTable(big.work(), kPrinter, 0, 0, 0x2000, nullptr), 0);
}

TEST(HtSubObjects, CountsAndReadsTheRulesThatExist) {
    HtModule module(
        {HtSubObject(1, 0x8201, 2, {100, 200, 300, 400}), HtSubObject(3, 0x0002, 1, {5, 6, 7, 8})});
    // The count is the number of records present, not the highest index: rules 1 and 3 give 2,
    // although index 2 is empty.
    EXPECT_EQ(HTL3_GetSubObjectCount(module.work(), kPrinter, 0xD000), 2);
    struct Case {
        CmiDword index;
        bool found;
        std::vector<CmiDword> words;  // type, initialize type, reference, four thresholds
    };
    // The caller gets the type before the initialize type. Index 0, the gap at 2 and index 4 past
    // the last rule all fail in the same way.
    const Case cases[] = {
        {1, true, {0x8201, 1, 2, 100, 200, 300, 400}},
        {2, false, {}},
        {3, true, {2, 1, 1, 5, 6, 7, 8}},
        {0, false, {}},
        {4, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        // The marker shows that a failed lookup leaves all seven outputs as they were.
        std::vector<CmiDword> out(7, 0xDEAD);
        EXPECT_EQ(HTL3_GetSubObjectData(module.work(), kPrinter, 0xD000, c.index, &out[0], &out[1],
                                        &out[2], &out[3], &out[4], &out[5], &out[6]),
                  c.found ? 1 : 0);
        EXPECT_EQ(out, c.found ? c.words : std::vector<CmiDword>(7, 0xDEAD));
    }
    CmiDword w = 0;
    // Rule 1 exists, so the 0 is due to the one null output pointer: all seven are required.
    EXPECT_EQ(HTL3_GetSubObjectData(module.work(), kPrinter, 0, 1, &w, &w, &w, &w, &w, &w, nullptr),
              0);
}

// A flag of zero, a file without the flag block and a null work pointer all give 0, so a caller
// cannot tell them apart.
TEST(HtEdgeFlag, IsSetByANonZeroWordOne) {
    {
        HtModule module({HtEdgeFlag(1)});
        EXPECT_EQ(HTL3_GetEdgeFlag(module.work(), kPrinter, 0), 1);
        EXPECT_EQ(HTL3_GetEdgeFlag(nullptr, kPrinter, 0), 0);
    }
    HtModule zero({HtEdgeFlag(0)});
    EXPECT_EQ(HTL3_GetEdgeFlag(zero.work(), kPrinter, 0), 0);
    HtModule none({Marked(0x01030102, 2)});
    EXPECT_EQ(HTL3_GetEdgeFlag(none.work(), kPrinter, 0), 0);
}

// HT_GetDitherInfoL3 and HT_GetEdgeDitherInfoL3 take the same arguments, so comparing addresses is
// what tells two swapped slots apart.
TEST(HtEntryTables, HoldTheHalftoneGetters) {
    const auto *l2 = static_cast<const HT_LEVEL_2 *>(CMI_GetEntryPoint(1, 2));
    const auto *l3 = static_cast<const HT_LEVEL_3 *>(CMI_GetEntryPoint(1, 3));
    // Both tables are checked before use, since the comparisons below read through these pointers.
    ASSERT_NE(l2, nullptr);
    ASSERT_NE(l3, nullptr);
    EXPECT_EQ(l2->lpfnHTGetDitherInfo, &HT_GetDitherInfo);
    EXPECT_EQ(l2->lpfnHTGetTbicTable, &HT_GetTbicTable);
    EXPECT_EQ(l3->lpfnHTGetDitherInfoL3, &HT_GetDitherInfoL3);
    EXPECT_EQ(l3->lpfnHTL3GetSubObjectCount, &HTL3_GetSubObjectCount);
    EXPECT_EQ(l3->lpfnHTL3GetSubObjectData, &HTL3_GetSubObjectData);
    EXPECT_EQ(l3->lpfnHTGetTbicTableL3, &HT_GetTbicTableL3);
    EXPECT_EQ(l3->lpfnHTL3GetEdgeFlag, &HTL3_GetEdgeFlag);
    EXPECT_EQ(l3->lpfnHTGetEdgeDitherInfoL3, &HT_GetEdgeDitherInfoL3);
}

}  // namespace
}  // namespace zv::test
