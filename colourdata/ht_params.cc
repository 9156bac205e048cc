// Halftone getters: each derives a data identifier from the engine's halftone settings, finds the
// block in the loaded image and reads it. Nothing in a block is trusted: the matrix sizes its
// header promises are checked against its size word and against the image before a description
// points into it, and a block that fails counts as missing.
#include "colourdata/ht_params.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include "colour/CMLIB32/dither_info.h"
#include "colour/QEMVX/cmdf_byteorder.h"
#include "colour/ZvXPKE/cmdf_reader.h"

namespace {

// Halftone settings bits the getters read.
constexpr uint16_t kModeColour = 0x01;
constexpr uint16_t kModeTonerSave = 0x20;
constexpr uint16_t kModeWideInput = 0x80;
constexpr uint16_t kDither4bit = 0x10;
// The value 0x80 occurs in both settings words: in dither it selects 2-bit output, in mode it is
// kModeWideInput. The two words must not be mixed up.
constexpr uint16_t kDither2bit = 0x80;
constexpr uint16_t kDitherTbic = 0x2000;

// The level-2 and level-3 records both begin with the image.
const void *ImageOf(const void *record) {
    return record == nullptr ? nullptr : static_cast<const CmiWorkImage *>(record)->lpCMDF;
}
// A null work pointer and a null record both come out as a null image, which FindHtBlock answers
// as a missing block, so callers need no check of their own.
const void *ImageOf(void **work) {
    return work == nullptr ? nullptr : ImageOf(*work);
}

// A block found in the image, with the bytes from its start to the image's end.
class HtBlock {
public:
    HtBlock(const uint8_t *start, uint32_t size, std::size_t available)
        : start_(start), size_(size), available_(available) {}
    // The bound is the image's end, not the block's size word, so a header word can be read before
    // the size is judged. The copy through memcpy allows a block that does not start on a 4-byte
    // boundary.
    std::optional<uint32_t> word(std::size_t index) const {
        if (index >= available_ / 4) return std::nullopt;
        uint32_t stored;
        std::memcpy(&stored, start_ + index * 4, 4);
        return CMDF_DWORDDATA(stored);
    }
    // Whether `length` bytes from `offset` lie inside the block's size and the image.
    bool holds(std::size_t offset, uint64_t length, uint64_t within) const {
        // within limits the length alone; the offset is not counted against it. That suits a size
        // word that covers only what follows the header. Callers to whom only the image matters
        // pass available(). The offset test comes before the subtraction so that it cannot wrap.
        return length <= within && offset <= available_ && length <= available_ - offset;
    }
    const uint8_t *at(std::size_t offset) const { return start_ + offset; }
    uint32_t size() const { return size_; }
    std::size_t available() const { return available_; }

private:
    const uint8_t *start_;
    uint32_t size_;
    std::size_t available_;
};

std::optional<HtBlock> FindHtBlock(const void *image, const char *printerName, CmiDword dataID) {
    if (image == nullptr) return std::nullopt;
    const void *block = nullptr;
    uint32_t size = 0;
    if (!ke_CMDFIF_GetHTdata(image, printerName, dataID, &block, &size) || block == nullptr)
        return std::nullopt;
    const auto bytes = zv::cmdf::ImageBytes(image);
    const auto *start = static_cast<const uint8_t *>(block);
    // The distance to the image's end is computed from this pointer, so a block outside the image
    // would give a meaningless available count. It is refused before the subtraction below.
    if (start < bytes.data() || start >= bytes.data() + bytes.size()) return std::nullopt;
    return HtBlock(start, size, std::size_t(bytes.data() + bytes.size() - start));
}

// Turns a block's angle code into the angle for this page. Code 2 depends on the paper too: sizes
// 1 and 9 give 3 in portrait and 0 otherwise, other sizes 0 and 1. An orientation other than 1
// counts as not portrait, and an unknown code gives 0 instead of failing the block.
uint32_t AngleOf(uint32_t code, int16_t paperSize, int16_t orientation) {
    const bool portrait = orientation == 1;
    switch (code) {
        case 1: return portrait ? 0 : 1;
        case 2:
            if (paperSize == 1 || paperSize == 9) return portrait ? 3 : 0;
            return portrait ? 0 : 1;
        case 3: return portrait ? 0 : 3;
        default: return 0;
    }
}

// The 4-bit flag wins when both flags are set. The result, 1 to 3, becomes a byte of the data
// identifier and, less one, the index into the toner-save identifiers.
uint32_t DepthCode(uint16_t dither) {
    if (dither & kDither4bit) return 3;
    if (dither & kDither2bit) return 2;
    return 1;
}

uint32_t Variant(uint32_t family, uint16_t dither, uint32_t depthCode) {
    // Two bits feed v200: either 0x200 or 0x400 sets it.
    const bool v01 = dither & 0x01, v08 = dither & 0x08, v200 = dither & 0x600;
    // The order of the tests is a priority. Families 1 and 5 look at v200 first, the others last.
    // Only here does the depth count: in family 1, dither 0x801 gives variant 5 at depth code 1,
    // but variant 1 at depth code 2 or 3.
    if (family == 1 || family == 5) {
        if (v200) return 3;
        if (v08) return 4;
        if (!v01) return 2;
        return depthCode == 1 && (dither & 0x800) ? 5 : 1;
    }
    if (family == 6) {
        if (v08) return 4;
        if (v01) return 1;
        return v200 ? 3 : 2;
    }
    // Families 2, 3 and 4 have a block of their own for both bits together: dither 0x09 gives
    // variant 8 here, where family 6 gives 4.
    if (v01 && v08) return 8;
    if (v08) return 4;
    if (v01) return 1;
    return v200 ? 3 : 2;
}

// Family, depth code and variant each take one byte: family 3, depth code 2 and variant 4 give
// 0x01030204. The values passed in stay small enough that none carries into the next byte.
constexpr CmiDword DitherID(uint32_t family, uint32_t depthCode, uint32_t variant) {
    return 0x01000000 + family * 0x10000 + depthCode * 0x100 + variant;
}

// Where the words of each block type lie (word indexes; the matrix start in bytes).
struct TypeLayout {
    bool fourPlanes;
    uint32_t planeWords;  // per plane for four planes, else the words from 4 on before the size
    // Empty for types 1 and 2, which leaves the input bit count of a description read from them at
    // 0.
    std::optional<std::size_t> inBitWord;
    std::size_t matrixAt;
};
// The matrix begins right after the last header word: type 6 has 4 x 5 words from word 4 on, its
// last header word is 25, and 26 x 4 = 104. Callers narrow the type to 1 to 6 before they
// dereference the answer.
std::optional<TypeLayout> LayoutOf(uint32_t type) {
    switch (type) {
        case 1: return TypeLayout{false, 3, std::nullopt, 32};
        case 2: return TypeLayout{true, 2, std::nullopt, 52};
        case 3: return TypeLayout{false, 3, 8, 36};
        case 4: return TypeLayout{true, 2, 13, 56};
        case 5: return TypeLayout{false, 5, 10, 44};
        case 6: return TypeLayout{true, 5, 25, 104};
        default: return std::nullopt;
    }
}

// A block read whole and checked, ready to fill a description.
struct Checked {
    uint32_t depth = 0, angle = 0, inBitCount = 0;
    // Twenty is the largest need, that of type 6 with four planes of five words. A layout with
    // more words needs a larger array.
    std::array<uint32_t, 20> words{};  // words 4 on, as many as the layout has
    // These point into the loaded image and own nothing, so a description filled from them is
    // usable only while the image stays in memory. Entries 1 to 3 stay null for single-matrix
    // layouts.
    std::array<const void *, 4> matrix{};
};

// The bytes one plane's matrix takes, or nothing when a factor is out of range or overflows.
std::optional<uint64_t> PlaneBytes(uint32_t width, uint32_t height, uint32_t levels,
                                   uint32_t count) {
    if (width == 0 || height == 0) return std::nullopt;
    uint64_t bytes = 0;
    // Each product is checked because the factors come from the block: three or four 32-bit values
    // can exceed 64 bits, and a wrapped product could look small enough to pass the size test.
    if (__builtin_mul_overflow(uint64_t(width), uint64_t(height), &bytes) ||
        __builtin_mul_overflow(bytes, uint64_t(levels), &bytes) ||
        __builtin_mul_overflow(bytes, uint64_t(count), &bytes))
        return std::nullopt;
    return bytes;
}

// Reads a block as `layout` says. `wide` selects the doubled level count of input above 8 bits.
std::optional<Checked> ReadDither(const HtBlock &block, const TypeLayout &layout, int16_t paperSize,
                                  int16_t orientation, bool wide) {
    const std::size_t shapeWords = layout.fourPlanes ? 4 * layout.planeWords : layout.planeWords;
    // With the header up to the matrix inside the image, each word read below exists and can be
    // dereferenced without a test. The size word plays no part yet, so the image's own bound is
    // passed as the limit.
    if (!block.holds(0, layout.matrixAt, block.available())) return std::nullopt;
    Checked out;
    out.depth = *block.word(1);
    // Besides refusing unknown depths, this keeps the shifts that compute the level count in
    // range.
    if (out.depth != 1 && out.depth != 2 && out.depth != 4) return std::nullopt;
    out.angle = AngleOf(*block.word(2), paperSize, orientation);
    if (layout.inBitWord) out.inBitCount = *block.word(*layout.inBitWord);
    for (std::size_t i = 0; i < shapeWords; ++i) out.words[i] = *block.word(4 + i);
    // Depth 2 gives 3 levels, or 6 for wide input; depth 4 gives 15 or 30.
    const uint32_t levels = wide ? (2u << out.depth) - 2 : (1u << out.depth) - 1;

    std::array<uint64_t, 4> planeBytes{};
    if (layout.fourPlanes) {
        for (std::size_t p = 0; p < 4; ++p) {
            const uint32_t *plane = &out.words[p * layout.planeWords];
            // Only a plane's first two words, width and height, size its matrix. The further three
            // words of a type-6 plane are passed on unchecked to the description.
            const auto bytes = PlaneBytes(plane[0], plane[1], levels, 1);
            if (!bytes) return std::nullopt;
            planeBytes[p] = *bytes;
        }
    } else {
        // Colour count, width, height: the planes lie in one matrix.
        const auto bytes = PlaneBytes(out.words[1], out.words[2], levels, out.words[0]);
        if (!bytes) return std::nullopt;
        planeBytes[0] = *bytes;
    }
    uint64_t total = 0;
    for (uint64_t bytes : planeBytes) {
        if (__builtin_add_overflow(total, bytes, &total)) return std::nullopt;
    }
    // The size word bounds the matrices, and the matrices must end inside the image.
    if (!block.holds(layout.matrixAt, total, block.size())) return std::nullopt;
    std::size_t offset = layout.matrixAt;
    // The planes lie back to back in header order, so each starts where the previous one ends. The
    // narrowing to size_t loses nothing, since the total was found to fit in the image.
    for (std::size_t p = 0; p < (layout.fourPlanes ? 4u : 1u); ++p) {
        out.matrix[p] = block.at(offset);
        offset += std::size_t(planeBytes[p]);
    }
    return out;
}

void FillV1(void *description, const Checked &c) {
    // The record is built locally and copied, because description is an untyped buffer that the
    // caller must have made large enough for the version written. The matrix is not copied; the
    // const_cast only meets the member's type.
    DITHERINFO d{
        1, c.words[0], c.words[1], c.words[2], c.depth, c.angle, const_cast<void *>(c.matrix[0])};
    std::memcpy(description, &d, sizeof d);
}

// Versions 2 and 4: the eight plane sizes K, Y, M, C, depth and angle (and the input bit count
// of version 4), then the four plane matrices.
template <typename Record, uint32_t kVersion>
void FillFourPlanes(void *description, const Checked &c) {
    Record d{};
    d.dwVersion = kVersion;
    // The order of this list is the order of the block's words, a width and a height for each of
    // K, Y, M and C; rearranging it would give planes the wrong sizes.
    uint32_t *sizes[] = {&d.dwMatrixWidthK,  &d.dwMatrixHeightK, &d.dwMatrixWidthY,
                         &d.dwMatrixHeightY, &d.dwMatrixWidthM,  &d.dwMatrixHeightM,
                         &d.dwMatrixWidthC,  &d.dwMatrixHeightC};
    for (std::size_t i = 0; i < std::size(sizes); ++i) *sizes[i] = c.words[i];
    d.dwBitDepth = c.depth;
    d.dwAngle = c.angle;
    // Compiled only for a record that has the member, so that one template serves both versions.
    if constexpr (requires { d.dwInBitCount; }) d.dwInBitCount = c.inBitCount;
    void **planes[] = {&d.lpDitherMatrixK, &d.lpDitherMatrixY, &d.lpDitherMatrixM,
                       &d.lpDitherMatrixC};
    for (std::size_t p = 0; p < 4; ++p) *planes[p] = const_cast<void *>(c.matrix[p]);
    std::memcpy(description, &d, sizeof d);
}
// These are function pointers of one common type, which lets FillLevel2 choose with a conditional
// and FillLevel3 index an array.
constexpr auto FillV2 = FillFourPlanes<DITHERV2, 2>;
constexpr auto FillV4 = FillFourPlanes<DITHERV4, 4>;

void FillV3(void *description, const Checked &c) {
    DITHERV3 d{3,       c.words[0], c.words[1],   c.words[2],
               c.depth, c.angle,    c.inBitCount, const_cast<void *>(c.matrix[0])};
    std::memcpy(description, &d, sizeof d);
}

// Words 3 and 4 go into the description as they stand; they take no part in the size check of the
// matrix.
void FillV5(void *description, const Checked &c) {
    DITHERV5 d{5,          c.words[0], c.words[1], c.words[2],   c.words[3],
               c.words[4], c.depth,    c.angle,    c.inBitCount, const_cast<void *>(c.matrix[0])};
    std::memcpy(description, &d, sizeof d);
}

void FillV6(void *description, const Checked &c) {
    DITHERV6 d{};
    d.dwVersion = 6;
    static_assert(sizeof d.plane == 20 * sizeof(uint32_t));
    // The plane words are copied in one piece, so the members of plane must keep the block's word
    // order; the assertion above guards only their total size.
    std::memcpy(d.plane, c.words.data(), sizeof d.plane);
    d.dwBitDepth = c.depth;
    d.dwAngle = c.angle;
    d.dwInBitCount = c.inBitCount;
    // Four pointers are written from the K member on. This relies on the K, Y, M and C pointers
    // lying next to each other in that order in DITHERV6.
    std::memcpy(&d.lpDitherMatrixK, c.matrix.data(), sizeof c.matrix);
    std::memcpy(description, &d, sizeof d);
}

// Level 2: a type-2 block fills DITHERV2, any other readable one DITHERINFO.
bool FillLevel2(const HtBlock &block, void *description, int16_t paperSize, int16_t orientation) {
    const uint32_t type = *block.word(0);
    const bool planes = type == 2;
    // The level-1 layout is used for each type other than 2, and input is never wide at this
    // level.
    const auto checked =
        ReadDither(block, *LayoutOf(planes ? 2 : 1), paperSize, orientation, false);
    if (!checked) return false;
    (planes ? FillV2 : FillV1)(description, *checked);
    return true;
}

// Level 3 reads types 3 to 6 only, and only when the input precision fits the request.
bool FillLevel3(const HtBlock &block, void *description, uint16_t mode, int16_t paperSize,
                int16_t orientation) {
    const uint32_t type = *block.word(0);
    if (type < 3 || type > 6) return false;
    const bool wide = mode & kModeWideInput;
    const auto checked = ReadDither(block, *LayoutOf(type), paperSize, orientation, wide);
    if (!checked) return false;
    // Wide input needs a block of more than 8 bits, other input one of exactly 8: a 12-bit block
    // is accepted with kModeWideInput set and refused without it. The test stands before the fill,
    // so a refused block leaves the description untouched.
    if (wide ? checked->inBitCount <= 8 : checked->inBitCount != 8) return false;
    constexpr void (*kFill[])(void *, const Checked &) = {FillV3, FillV4, FillV5, FillV6};
    // Type 3 is entry 0 and type 6 entry 3; the range test at the top keeps the index inside the
    // array.
    kFill[type - 3](description, *checked);
    return true;
}

// Colour settles the family before dither is looked at. Otherwise the first matching bit wins:
// dither 0x06 gives family 4, not 2.
uint32_t FamilyL2(uint16_t mode, uint16_t dither) {
    if (mode & kModeColour) return 1;
    if (dither & 0x04) return 4;
    if (dither & 0x02) return 2;
    if (dither & 0x20) return 6;
    return 3;
}

// Unlike level 2, colour splits into families 1 and 5 by bit 0x04, and bit 0x20 is not read, so
// family 6 does not occur here.
uint32_t FamilyL3(uint16_t mode, uint16_t dither) {
    if (mode & kModeColour) return dither & 0x04 ? 5 : 1;
    if (dither & 0x04) return 4;
    return dither & 0x02 ? 2 : 3;
}

CmiDword DitherIDL3(uint16_t mode, uint16_t dither, bool edge) {
    const uint32_t family = FamilyL3(mode, dither);
    uint32_t depthCode = DepthCode(dither);
    // Must be computed before the edge shift below, since variant 5 depends on a depth code of 1.
    const uint32_t variant = Variant(family, dither, depthCode);
    // Variants 5 and 8 have one block for normal and edge objects.
    if (edge && variant != 5 && variant != 8) depthCode += 3;
    return DitherID(family, depthCode, variant);
}

void *DitherL3(void *record, const char *printerName, void *description, int16_t mode,
               int16_t dither, int16_t paperSize, int16_t orientation, bool edge) {
    if (description == nullptr) return nullptr;
    const auto block = FindHtBlock(ImageOf(record), printerName, DitherIDL3(mode, dither, edge));
    // A non-null answer is the caller's own description, filled; null means that no usable block
    // was found.
    if (!block || !FillLevel3(*block, description, mode, paperSize, orientation)) return nullptr;
    return description;
}

CmiBool TbicTable(void **work, const char *printerName, int16_t mode, int16_t dither,
                  uint8_t *table) {
    if (table == nullptr || !(uint16_t(dither) & kDitherTbic)) return 0;
    // Colour mode takes precedence over dither bit 0x02, which only chooses between the two other
    // tables.
    const CmiDword id = (mode & kModeColour) ? kHtTbicColour
                        : (dither & 0x02)    ? kHtTbic600
                                             : kHtTbicMono;
    const auto block = FindHtBlock(ImageOf(work), printerName, id);
    constexpr std::size_t kHeader = 16;
    if (!block) return 0;
    // The copy is cut to the table's size, so the caller's buffer must hold kHtTbicTableSize
    // bytes. A shorter block fills only the front of it and still counts as success; the rest
    // keeps its old content.
    const std::size_t length = std::min<std::size_t>(block->size(), kHtTbicTableSize);
    if (!block->holds(kHeader, length, block->size())) return 0;
    std::memcpy(table, block->at(kHeader), length);
    return 1;
}

// A sub-object block counts only when it holds all seven words the data getter reads.
std::optional<HtBlock> SubObjectBlock(void **work, const char *printerName, CmiDword index) {
    // Indexes count from 1, the identifier array from 0; the range test keeps the subtraction from
    // wrapping at 0.
    if (index < 1 || index > 3) return std::nullopt;
    auto block = FindHtBlock(ImageOf(work), printerName, dwHtSubObjectID[index - 1]);
    if (!block || !block->holds(0, 7 * 4, block->available())) return std::nullopt;
    return block;
}

}  // namespace

void *ht_GetTonerSaveDitherInfoFromCMDF(void *work, const char *printerName, void *description,
                                        int16_t mode, int16_t dither, int16_t paperSize,
                                        int16_t orientation) {
    if (description == nullptr || (mode & kModeColour)) return nullptr;
    constexpr CmiDword kIDs[] = {kHtTonerSave1bit, kHtTonerSave2bit, kHtTonerSave4bit};
    // DepthCode answers 1 to 3, in the order of the list above.
    const auto block =
        FindHtBlock(ImageOf(work), printerName, kIDs[DepthCode(uint16_t(dither)) - 1]);
    // A four-plane toner-save block has no reading at this level: it counts as missing.
    if (!block || *block->word(0) == 2) return nullptr;
    // With type 2 ruled out, the description filled here is a DITHERINFO.
    return FillLevel2(*block, description, paperSize, orientation) ? description : nullptr;
}

void *ht_GetDitherInfoFromCMDF(void *work, const char *printerName, void *description, int16_t mode,
                               int16_t dither, int16_t paperSize, int16_t orientation) {
    if (description == nullptr) return nullptr;
    // Toner saving is a preference: when its block is missing or the mode is colour, the search
    // goes on with the ordinary identifier. A failed attempt has written nothing, because filling
    // is the last step.
    if (mode & kModeTonerSave) {
        if (void *found = ht_GetTonerSaveDitherInfoFromCMDF(work, printerName, description, mode,
                                                            dither, paperSize, orientation))
            return found;
    }
    const uint16_t bits = uint16_t(dither);
    const uint32_t family = FamilyL2(uint16_t(mode), bits);
    const uint32_t depthCode = DepthCode(bits);
    const auto block = FindHtBlock(ImageOf(work), printerName,
                                   DitherID(family, depthCode, Variant(family, bits, depthCode)));
    if (!block || !FillLevel2(*block, description, paperSize, orientation)) return nullptr;
    return description;
}

void *ht_GetDitherInfoFromCMDFL3(void *work, const char *printerName, void *description,
                                 int16_t mode, int16_t dither, int16_t paperSize,
                                 int16_t orientation) {
    return DitherL3(work, printerName, description, mode, dither, paperSize, orientation, false);
}

void *ht_GetEdgeDitherInfoFromCMDFL3(void *work, const char *printerName, void *description,
                                     int16_t mode, int16_t dither, int16_t paperSize,
                                     int16_t orientation) {
    return DitherL3(work, printerName, description, mode, dither, paperSize, orientation, true);
}

void *HT_GetDitherInfo(void **work, const char *printerName, CmiWord, void *description,
                       int16_t mode, int16_t dither, int16_t paperSize, int16_t orientation) {
    // Only the pointer to the record is checked here, because it is dereferenced at once; a null
    // record behind it is handled by ImageOf. The two level-3 entry points below follow the same
    // rule.
    if (work == nullptr) return nullptr;
    return ht_GetDitherInfoFromCMDF(*work, printerName, description, mode, dither, paperSize,
                                    orientation);
}

void *HT_GetDitherInfoL3(void **work, const char *printerName, CmiWord, void *description,
                         int16_t mode, int16_t dither, int16_t paperSize, int16_t orientation) {
    if (work == nullptr) return nullptr;
    return ht_GetDitherInfoFromCMDFL3(*work, printerName, description, mode, dither, paperSize,
                                      orientation);
}

void *HT_GetEdgeDitherInfoL3(void **work, const char *printerName, CmiWord, void *description,
                             int16_t mode, int16_t dither, int16_t paperSize, int16_t orientation) {
    if (work == nullptr) return nullptr;
    return ht_GetEdgeDitherInfoFromCMDFL3(*work, printerName, description, mode, dither, paperSize,
                                          orientation);
}

CmiBool HT_GetTbicTable(void **work, const char *printerName, CmiWord, int16_t mode, int16_t dither,
                        uint8_t *table) {
    return TbicTable(work, printerName, mode, dither, table);
}

CmiBool HT_GetTbicTableL3(void **work, const char *printerName, CmiWord, int16_t mode,
                          int16_t dither, uint8_t *table) {
    // Both levels share one reader, which works because it touches only the image at the start of
    // the record.
    return TbicTable(work, printerName, mode, dither, table);
}

// Counts the readable blocks, not the highest index: with blocks 1 and 3 present the answer is 2,
// and the data getter still fails for index 2. A caller that wants them all has to try 1 to 3.
CmiLong HTL3_GetSubObjectCount(void **work, const char *printerName, CmiWord) {
    CmiLong count = 0;
    for (CmiDword index = 1; index <= 3; ++index) {
        if (SubObjectBlock(work, printerName, index)) ++count;
    }
    return count;
}

CmiBool HTL3_GetSubObjectData(void **work, const char *printerName, CmiWord, CmiDword index,
                              CmiDword *subObjectType, CmiDword *initializeType,
                              CmiDword *referenceType, CmiDword *threshold300,
                              CmiDword *threshold600, CmiDword *threshold1200,
                              CmiDword *threshold2400) {
    // Listed in the block's word order, which swaps the first two parameters: word 0 goes to
    // initializeType, word 1 to subObjectType.
    CmiDword *outputs[] = {initializeType, subObjectType, referenceType, threshold300,
                           threshold600,   threshold1200, threshold2400};
    // All seven outputs are required, and the test comes before any of them is written, so a
    // failed call changes nothing.
    if (std::ranges::find(outputs, nullptr) != std::end(outputs)) return 0;
    const auto block = SubObjectBlock(work, printerName, index);
    if (!block) return 0;
    // The block's word order: initialize type, sub-object type, reference type, thresholds.
    for (std::size_t i = 0; i < std::size(outputs); ++i) *outputs[i] = *block->word(i);
    return 1;
}

CmiBool HTL3_GetEdgeFlag(void **work, const char *printerName, CmiWord) {
    const auto block = FindHtBlock(ImageOf(work), printerName, kHtEdgeFlag);
    if (!block) return 0;
    const auto flag = block->word(1);
    // A block too short to hold word 1 reads as a flag that is not set, the same answer as for a
    // missing block.
    return flag && *flag != 0 ? 1 : 0;
}
