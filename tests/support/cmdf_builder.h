// Writes colour data files (CMDF) for tests, from the format's layout tables rather than from the
// reader. Tables are added as tags in any order, repeats included; every count, number, offset and
// the file's length can be overridden to make broken files on purpose.
//
// Layout the builder writes: the 64-byte head ("CMDF", then zeros), the tag count and a reserved
// word, the tags, then each tag's table in tag order. An indexed table is its head (signature,
// reserved, count), its entries (number, type, size, offset) and then each entry's sub-table or
// block in entry order; every piece starts on a 4-byte boundary.
#ifndef ZV_TESTS_SUPPORT_CMDF_BUILDER_H
#define ZV_TESTS_SUPPORT_CMDF_BUILDER_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/ZvXPKE/cmdf_reader.h"

namespace zv::test {

using Bytes = std::vector<uint8_t>;

// Which reading of a block type applies (kind 4 holds two); the reader's names for them.
using CmdfFamily = zv::cmdf::BlockFamily;

// Where a block of this family, type and sub-type keeps its data size; nothing for types whose
// header holds no size (and for unknown ones).
std::optional<std::size_t> CmdfSizeWordAt(CmdfFamily family, uint32_t type,
                                          std::optional<uint32_t> subType);

// A block: word 0 is the sub-type when there is one, the header words follow from word 1 (or
// word 0 without a sub-type) and the data-size word, when the type has one, is written at its
// place with the payload's length unless sizeWord overrides it. The header is padded with zero
// words to cover the size word.
struct CmdfBlock {
    CmdfFamily family;
    uint32_t type;
    std::optional<uint32_t> subType = {};
    std::vector<uint32_t> header = {};
    Bytes payload = {};
    std::optional<uint32_t> sizeWord = {};
};
Bytes BuildBlock(const CmdfBlock &block);

// One entry of an indexed table and what it leads to; the overrides break it.
struct CmdfEntry {
    Bytes body;
    uint32_t type = 0;
    std::optional<uint32_t> no = {};      // default: its position, from 1
    std::optional<uint32_t> offset = {};  // default: where the body lies
};

// A table ready to be tagged.
struct CmdfTable {
    uint32_t signature;  // four characters as one big-endian word
    Bytes bytes;
};

uint32_t Sig(const char (&text)[5]);

struct CmdfPrinter {
    std::string name;
    uint32_t dataTblNo;
    std::optional<uint32_t> nameLength = {};  // default: the name and its terminator
    bool terminated = true;                   // false leaves the zero out
};
CmdfTable PrinterTable(const std::vector<CmdfPrinter> &rows,
                       std::optional<uint32_t> count = std::nullopt);

// A generic indexed table (DATT, a kind index or a kind data table).
CmdfTable IndexedTable(uint32_t signature, const std::vector<CmdfEntry> &entries,
                       std::optional<uint32_t> count = std::nullopt);

// Rows of a data table's sub-table: the kind, its level and its index-table number.
struct CmdfKindRow {
    uint32_t kind;
    uint32_t level;
    uint32_t xxDataTblNo;
};
Bytes KindRows(const std::vector<CmdfKindRow> &rows, std::optional<uint32_t> count = {});
// Rows of a kind index's sub-table: the data identifier and its block number.
struct CmdfDataRow {
    uint32_t dataID;
    uint32_t dataNo;
};
Bytes DataRows(const std::vector<CmdfDataRow> &rows, std::optional<uint32_t> count = {});

// Shorthands for the usual tables.
CmdfTable DataTables(const std::vector<std::vector<CmdfKindRow>> &tables);
CmdfTable KindIndex(uint32_t signature, const std::vector<std::vector<CmdfDataRow>> &tables);
CmdfTable KindData(uint32_t signature, const std::vector<CmdfBlock> &blocks);

// The signatures of a family's index and data tables, and its kind number.
struct CmdfFamilyTags {
    uint32_t kind;
    uint32_t index;
    uint32_t data;
};
CmdfFamilyTags TagsOf(CmdfFamily family);

// The whole file.
class CmdfFile {
public:
    CmdfFile &Add(const CmdfTable &table, std::optional<uint32_t> offset = std::nullopt);
    CmdfFile &TagCount(uint32_t count);
    Bytes Build() const;

private:
    struct Tag {
        CmdfTable table;
        std::optional<uint32_t> offset;
    };
    std::vector<Tag> tags_;
    std::optional<uint32_t> tagCount_;
};

// A file where printer "P" (data table 1) reaches every block through data IDs 1, 2, ... in
// order: its data table has one row per family present, at level 1.
Bytes OnePrinterFile(const std::vector<CmdfBlock> &blocks, const std::string &printer = "P");

// Typed image-enhancement (kind 6) blocks with their data identifiers. Values and levels are
// given as they are meant; the helpers store them with the format's offset of 256 where it has
// one. Each sizeWord left empty is the payload's length.
struct CmdfIdBlock {
    uint32_t dataID;
    CmdfBlock block;
};
using KeBlock = CmdfIdBlock;
KeBlock KeEdgeFilter(uint32_t factorSize, uint32_t levelSize, int32_t startUI, uint32_t gainBase,
                     uint32_t gainMin, const std::vector<int32_t> &values);
KeBlock KeBlurFilter(uint32_t factorSize, uint32_t resoNum, uint32_t divideBy, uint32_t resoMax,
                     uint32_t resoMin, int32_t ui, const std::vector<int32_t> &values);
KeBlock KeBrightness(bool high, uint32_t factorSize, uint32_t levelSize,
                     const std::vector<int32_t> &values);
KeBlock KeWhiteLut(uint32_t factorSize, uint32_t levelSize, const std::vector<int32_t> &values);
KeBlock KeDpiPower(const std::vector<int32_t> &dpi, const std::vector<int32_t> &strength);
KeBlock KeGrayPower(uint32_t divide, uint32_t divideBy);
KeBlock KeThroughUI(int32_t through, int32_t defaultUI);
KeBlock KeDefaultLimit(uint32_t limit);
KeBlock KeLowSuppression(const std::vector<int32_t> &values);
KeBlock KeNoiseReduction(uint32_t factorSize, uint32_t levelSize, uint32_t resoMax,
                         uint32_t resoMin, const std::vector<int32_t> &values);
// A file where printer gives kind 6 the level and reaches each block by its data identifier.
Bytes KeFile(const std::string &printer, uint32_t level, const std::vector<KeBlock> &blocks);
// The same for the kind of any family.
Bytes KindFile(CmdfFamily family, const std::string &printer, uint32_t level,
               const std::vector<CmdfIdBlock> &blocks);

// Halftone (kind 1) blocks with their data identifiers.
using HtBlock = CmdfIdBlock;
// A dither block of block type 1 to 6: word 1 the bit depth, word 2 the angle code, the shape
// words from word 4 on (colour count, width, height[, shift, base width] for types 1, 3, 5; per
// plane K, Y, M, C width and height for 2 and 4, and width, height, shift, base width, base height
// for 6), the size word (the matrix bytes unless overridden), the input bit count for types 3 to
// 6, then the matrix bytes.
HtBlock HtDither(uint32_t dataID, uint32_t blockType, uint32_t depth, uint32_t angleCode,
                 const std::vector<uint32_t> &shape, uint32_t inBitCount, const Bytes &matrix,
                 std::optional<uint32_t> sizeWord = {});
// A TBIC block: the 16-byte header with its size word, then the table.
HtBlock HtTbic(uint32_t dataID, const Bytes &table, std::optional<uint32_t> sizeWord = {});
// Sub-object rule `index` (1 to 3). The reader takes word 1, the sub-object type, as the block's
// data size, so the block is padded to hold that many bytes after its second word.
HtBlock HtSubObject(uint32_t index, uint32_t subObjectType, uint32_t referenceType,
                    const std::vector<uint32_t> &thresholds);
// The edge flag block; its word 1 is also what the reader takes as the data size.
HtBlock HtEdgeFlag(uint32_t flag);
// A file where printer gives kind 1 the level and reaches each block by its data identifier.
Bytes HtFile(const std::string &printer, uint32_t level, const std::vector<HtBlock> &blocks);

}  // namespace zv::test

#endif
