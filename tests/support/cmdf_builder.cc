/*
 * Builds colour data files in memory as big-endian words, working from the inside out. BuildBlock
 * turns a block description into bytes, IndexedTable wraps such bodies in a table with entries,
 * and CmdfFile::Build lays the finished tables behind a head and a tag list. Offsets inside an
 * indexed table count from that table's first byte, while tag offsets count from the start of the
 * file. Tables refer to each other by numbers from 1, so the order in which entries are passed
 * decides what a row points to. The Ke and Ht helpers fill in headers and payloads for single
 * blocks, and KindFile joins them into a file for one printer.
 */
#include "tests/support/cmdf_builder.h"

#include <algorithm>
#include <map>

namespace zv::test {
namespace {

// Appends the most significant byte first, so 0x01020304 becomes 01 02 03 04.
void Put32(Bytes &out, uint32_t value) {
    out.push_back(uint8_t(value >> 24));
    out.push_back(uint8_t(value >> 16));
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// Overwrites four bytes that must already exist: callers resize the vector first and fill in the
// words once sizes and offsets are known.
void Set32(Bytes &out, std::size_t at, uint32_t value) {
    out[at] = uint8_t(value >> 24);
    out[at + 1] = uint8_t(value >> 16);
    out[at + 2] = uint8_t(value >> 8);
    out[at + 3] = uint8_t(value);
}

// Pads relative to the start of this vector: 5 bytes grow to 8, and 8 stay 8. Alignment inside a
// table therefore holds in the file because Build places each table on a 4-byte boundary too.
void Pad4(Bytes &out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

bool In(uint32_t value, std::initializer_list<uint32_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// The array length of 5 accepts four characters plus the terminator, so a literal of another
// length does not compile. "PRNT" gives 0x50524E54. The cast to uint8_t comes first so that a
// negative char cannot spread its sign into the higher bytes.
uint32_t Sig(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// The result is a byte offset from the block's start, with the sub-type word counted in. Each
// value is a multiple of 4, which BuildBlock relies on when it divides by 4 to get a word index.
std::optional<std::size_t> CmdfSizeWordAt(CmdfFamily family, uint32_t type,
                                          std::optional<uint32_t> subType) {
    // A missing sub-type counts as 0, which matches none of the listed sub-types: halftone type 1
    // then has no size word, while colour table type 13 falls back to 12.
    const uint32_t sub = subType.value_or(0);
    switch (family) {
        case CmdfFamily::kHalftone:
            if (type == 1) {
                if (In(sub, {1, 3})) return 28;
                if (In(sub, {2, 4})) return 48;
                if (In(sub, {5, 7})) return 36;
                if (In(sub, {6, 8})) return 96;
                return {};
            }
            if (type == 2) return 12;
            if (type == 3) return sub == 1 ? std::optional<std::size_t>(4) : std::nullopt;
            if (type == 4) return 4;
            return {};
        case CmdfFamily::kColourTable:
            if (In(type, {1, 6, 12, 23})) return 8;
            if (type == 3) {
                if (In(sub, {1, 3})) return 12;
                if (In(sub, {2, 4})) return 16;
                return {};
            }
            if (In(type, {4, 8, 16, 17, 19})) return 12;
            if (In(type, {13, 14, 15})) return sub == 2 ? 20 : 12;
            if (In(type, {21, 22})) return 16;
            if (In(type, {2, 5, 7, 9, 10, 11, 18, 20})) return 4;
            return {};
        case CmdfFamily::kColourMatching:
            if (type == 2) return 8;
            if (type == 7) return 12;
            if (type == 8) return 4;
            return {};
        case CmdfFamily::kColourBalance:
            if (type >= 1 && type <= 5) return 12;
            if (type == 6) return 4;
            return {};
        case CmdfFamily::kCalibration:
            if (type == 1 || type == 2) return 4;
            return {};
        case CmdfFamily::kImageEnhancement:
            // Sub-type 1 puts the size in word 7 (28 / 4) and sub-type 2 in word 8, one further
            // because the blur header is one word longer. Other sub-types use word 1.
            if (type == 1) return sub == 1 ? 28 : sub == 2 ? 32 : 4;
            if (In(type, {2, 3})) return 16;
            if (In(type, {4, 8})) return 12;
            if (type == 9) return 24;
            return {};  // 5, 6, 7 keep a value there, which the caller gives as a header word
    }
    return {};
}

// Gathers the block as words first, so that the size can be set by index, then writes the words
// big-endian and appends the payload untouched. The block's end is not padded here; IndexedTable
// does that, so that the entry can record the true length.
Bytes BuildBlock(const CmdfBlock &block) {
    std::vector<uint32_t> words;
    if (block.subType) words.push_back(*block.subType);
    words.insert(words.end(), block.header.begin(), block.header.end());
    const auto at = CmdfSizeWordAt(block.family, block.type, block.subType);
    if (at) {
        // Grows a short header and leaves a long one alone. For image enhancement type 2 the
        // offset 16 means index 4, so a header of four words grows to five.
        if (words.size() < *at / 4 + 1) words.resize(*at / 4 + 1, 0);
        // Replaces whatever the header held at this index, so callers may put a zero there as a
        // placeholder. Header words after it are kept.
        words[*at / 4] = block.sizeWord.value_or(uint32_t(block.payload.size()));
    }
    Bytes out;
    for (uint32_t word : words) Put32(out, word);
    out.insert(out.end(), block.payload.begin(), block.payload.end());
    return out;
}

// Rows vary in length and follow each other without gaps; the padding comes once, after the last
// row. For the name "P" the row is 4 + 4 + 2 = 10 bytes, so the table is 22 bytes, padded to 24.
// An overridden count or name length changes the stored number, not the bytes written.
CmdfTable PrinterTable(const std::vector<CmdfPrinter> &rows, std::optional<uint32_t> count) {
    CmdfTable table{Sig("PRNT"), {}};
    Bytes &out = table.bytes;
    Put32(out, table.signature);
    Put32(out, 0);
    Put32(out, count.value_or(uint32_t(rows.size())));
    for (const CmdfPrinter &row : rows) {
        Bytes name(row.name.begin(), row.name.end());
        if (row.terminated) name.push_back(0);
        Put32(out, row.dataTblNo);
        Put32(out, row.nameLength.value_or(uint32_t(name.size())));
        out.insert(out.end(), name.begin(), name.end());
    }
    Pad4(out);
    return table;
}

// With two bodies of 5 bytes, the head takes 12 bytes and the entries 32, so the first body lies
// at 44 and ends at 49. Padding moves the second to 52. Both entries record size 5.
CmdfTable IndexedTable(uint32_t signature, const std::vector<CmdfEntry> &entries,
                       std::optional<uint32_t> count) {
    CmdfTable table{signature, {}};
    Bytes &out = table.bytes;
    Put32(out, signature);
    Put32(out, 0);
    Put32(out, count.value_or(uint32_t(entries.size())));
    const std::size_t firstEntry = out.size();
    // Room for all entries is made before any body is appended, because each entry needs the
    // offset where its body lands. Entries are reached by index, as the appends may move the
    // vector's storage.
    out.resize(out.size() + entries.size() * 16, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CmdfEntry &entry = entries[i];
        const std::size_t at = firstEntry + i * 16;
        const auto bodyAt = uint32_t(out.size());
        out.insert(out.end(), entry.body.begin(), entry.body.end());
        Pad4(out);
        Set32(out, at, entry.no.value_or(uint32_t(i + 1)));
        Set32(out, at + 4, entry.type);
        Set32(out, at + 8, uint32_t(entry.body.size()));
        Set32(out, at + 12, entry.offset.value_or(bodyAt));
    }
    return table;
}

// A sub-table has no signature of its own: a count, then 12 bytes per row.
Bytes KindRows(const std::vector<CmdfKindRow> &rows, std::optional<uint32_t> count) {
    Bytes out;
    Put32(out, count.value_or(uint32_t(rows.size())));
    for (const CmdfKindRow &row : rows) {
        Put32(out, row.kind);
        Put32(out, row.level);
        Put32(out, row.xxDataTblNo);
    }
    return out;
}

Bytes DataRows(const std::vector<CmdfDataRow> &rows, std::optional<uint32_t> count) {
    Bytes out;
    Put32(out, count.value_or(uint32_t(rows.size())));
    for (const CmdfDataRow &row : rows) {
        Put32(out, row.dataID);
        Put32(out, row.dataNo);
    }
    return out;
}

// Sub-table n becomes entry n, the number a printer row gives as its dataTblNo. The entry type
// stays 0.
CmdfTable DataTables(const std::vector<std::vector<CmdfKindRow>> &tables) {
    std::vector<CmdfEntry> entries;
    for (const auto &rows : tables) entries.push_back({KindRows(rows)});
    return IndexedTable(Sig("DATT"), entries);
}

CmdfTable KindIndex(uint32_t signature, const std::vector<std::vector<CmdfDataRow>> &tables) {
    std::vector<CmdfEntry> entries;
    for (const auto &rows : tables) entries.push_back({DataRows(rows)});
    return IndexedTable(signature, entries);
}

// The block's type goes into the entry, while its sub-type is found in the block's own first word.
// Block n gets number n, which is what dataNo in a data row refers to.
CmdfTable KindData(uint32_t signature, const std::vector<CmdfBlock> &blocks) {
    std::vector<CmdfEntry> entries;
    for (const CmdfBlock &block : blocks) entries.push_back({BuildBlock(block), block.type});
    return IndexedTable(signature, entries);
}

// Colour balance and calibration share kind 4 and both signatures, so their blocks belong in the
// same pair of tables.
CmdfFamilyTags TagsOf(CmdfFamily family) {
    switch (family) {
        case CmdfFamily::kHalftone: return {1, Sig("HTDT"), Sig("HT_D")};
        case CmdfFamily::kColourTable: return {2, Sig("CTDT"), Sig("CT_D")};
        case CmdfFamily::kColourMatching: return {3, Sig("CMDT"), Sig("CMSD")};
        case CmdfFamily::kColourBalance:
        case CmdfFamily::kCalibration: return {4, Sig("CBDT"), Sig("CB_D")};
        case CmdfFamily::kImageEnhancement: return {6, Sig("KEDT"), Sig("KE_D")};
    }
    return {};
}

CmdfFile &CmdfFile::Add(const CmdfTable &table, std::optional<uint32_t> offset) {
    tags_.push_back({table, offset});
    return *this;
}

// Changes the number written in the head; Build still writes every added tag.
CmdfFile &CmdfFile::TagCount(uint32_t count) {
    tagCount_ = count;
    return *this;
}

// Leaves the object unchanged, so it can be called again after more tables are added. The head and
// two words take 72 bytes; with four tags of 12 bytes the first table starts at 120.
Bytes CmdfFile::Build() const {
    Bytes out{'C', 'M', 'D', 'F'};
    out.resize(64, 0);
    Put32(out, tagCount_.value_or(uint32_t(tags_.size())));
    Put32(out, 0);
    const std::size_t firstTag = out.size();
    out.resize(out.size() + tags_.size() * 12, 0);
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const Tag &tag = tags_[i];
        const auto tableAt = uint32_t(out.size());
        out.insert(out.end(), tag.table.bytes.begin(), tag.table.bytes.end());
        Pad4(out);
        Set32(out, firstTag + i * 12, tag.table.signature);
        // An overridden offset changes the tag alone; the table's bytes stay where they were laid.
        Set32(out, firstTag + i * 12 + 4, tag.offset.value_or(tableAt));
        Set32(out, firstTag + i * 12 + 8, uint32_t(tag.table.bytes.size()));
    }
    return out;
}

Bytes OnePrinterFile(const std::vector<CmdfBlock> &blocks, const std::string &printer) {
    // Blocks grouped by the kind whose tables they go into, in first-seen order.
    std::vector<uint32_t> kinds;
    std::map<uint32_t, std::vector<CmdfBlock>> byKind;
    for (const CmdfBlock &block : blocks) {
        const uint32_t kind = TagsOf(block.family).kind;
        // Must be tested before the next line, since operator[] creates the group and would make
        // every kind look already seen.
        if (!byKind.contains(kind)) kinds.push_back(kind);
        byKind[kind].push_back(block);
    }
    std::vector<CmdfKindRow> kindRows;
    // Each kind has an index table of its own with a single sub-table, hence index number 1 in
    // every row.
    for (uint32_t kind : kinds) kindRows.push_back({kind, 1, 1});
    CmdfFile file;
    file.Add(PrinterTable({{printer, 1}})).Add(DataTables({kindRows}));
    for (uint32_t kind : kinds) {
        const auto &group = byKind[kind];
        // Any block of the group would do, because families with the same kind have the same
        // signatures.
        const CmdfFamilyTags tags = TagsOf(group.front().family);
        std::vector<CmdfDataRow> rows;
        for (uint32_t n = 1; n <= group.size(); ++n) rows.push_back({n, n});
        file.Add(KindIndex(tags.index, {rows})).Add(KindData(tags.data, group));
    }
    return file.Build();
}

namespace {

constexpr auto kKe = CmdfFamily::kImageEnhancement;

// Payload values are little-endian, unlike the header words. With offset 256, -1 is stored as 255
// (FF 00); with offset 0 it wraps to 0xFFFF.
Bytes Le16(const std::vector<int32_t> &values, int32_t offset) {
    Bytes out;
    for (int32_t v : values) {
        const auto stored = static_cast<uint16_t>(v + offset);
        out.push_back(uint8_t(stored & 0xFF));
        out.push_back(uint8_t(stored >> 8));
    }
    return out;
}

// Header counterpart of the offset in Le16: level -2 is stored as 254.
uint32_t Level(int32_t level) {
    return static_cast<uint32_t>(level + 256);
}

}  // namespace

// The six header words fill words 1 to 6 behind the sub-type, and BuildBlock adds the size as word
// 7. The sizes given are not checked against the number of values.
KeBlock KeEdgeFilter(uint32_t factorSize, uint32_t levelSize, int32_t startUI, uint32_t gainBase,
                     uint32_t gainMin, const std::vector<int32_t> &values) {
    return {0x01010000,
            {kKe,
             1,
             1,
             {factorSize, levelSize, Level(startUI), gainBase, gainMin, 0},
             Le16(values, 256)}};
}

KeBlock KeBlurFilter(uint32_t factorSize, uint32_t resoNum, uint32_t divideBy, uint32_t resoMax,
                     uint32_t resoMin, int32_t ui, const std::vector<int32_t> &values) {
    return {0x01020000,
            {kKe,
             1,
             2,
             {factorSize, resoNum, divideBy, resoMax, resoMin, Level(ui), 0},
             Le16(values, 256)}};
}

// Has no sub-type: the leading 1 or 2 is an ordinary header word, and it has to agree with the
// data identifier.
KeBlock KeBrightness(bool high, uint32_t factorSize, uint32_t levelSize,
                     const std::vector<int32_t> &values) {
    return {high ? 0x02010010u : 0x02010020u,
            {kKe, 2, {}, {high ? 1u : 2u, factorSize, levelSize, 0}, Le16(values, 0)}};
}

KeBlock KeWhiteLut(uint32_t factorSize, uint32_t levelSize, const std::vector<int32_t> &values) {
    return {0x03010000, {kKe, 3, {}, {1, factorSize, levelSize, 0}, Le16(values, 256)}};
}

// Both lists share one payload, resolutions first, but the header counts the resolutions alone.
// The offset applies to both, so 600 is stored as 856.
KeBlock KeDpiPower(const std::vector<int32_t> &dpi, const std::vector<int32_t> &strength) {
    std::vector<int32_t> values = dpi;
    values.insert(values.end(), strength.begin(), strength.end());
    return {0x04010000, {kKe, 4, {}, {1, uint32_t(dpi.size()), 0}, Le16(values, 256)}};
}

// Type 5 has no size word, so the block is just these three words.
KeBlock KeGrayPower(uint32_t divide, uint32_t divideBy) {
    return {0x05010000, {kKe, 5, {}, {1, divide, divideBy}, {}}};
}

KeBlock KeThroughUI(int32_t through, int32_t defaultUI) {
    return {0x06000000, {kKe, 6, {}, {1, Level(through), Level(defaultUI)}, {}}};
}

KeBlock KeDefaultLimit(uint32_t limit) {
    return {0x07000000, {kKe, 7, {}, {1, limit}, {}}};
}

KeBlock KeLowSuppression(const std::vector<int32_t> &values) {
    return {0x08000000, {kKe, 8, {}, {1, uint32_t(values.size()), 0}, Le16(values, 0)}};
}

KeBlock KeNoiseReduction(uint32_t factorSize, uint32_t levelSize, uint32_t resoMax,
                         uint32_t resoMin, const std::vector<int32_t> &values) {
    return {0x09000000,
            {kKe, 9, {}, {1, factorSize, levelSize, resoMax, resoMin, 0}, Le16(values, 0)}};
}

Bytes KeFile(const std::string &printer, uint32_t level, const std::vector<KeBlock> &blocks) {
    return KindFile(kKe, printer, level, blocks);
}

// Rows and blocks are numbered together: the block at position i is number i + 1. Repeated data
// identifiers stay separate rows. The blocks all go into the tables of the given family, so their
// own family should share its kind.
Bytes KindFile(CmdfFamily family, const std::string &printer, uint32_t level,
               const std::vector<CmdfIdBlock> &blocks) {
    std::vector<CmdfDataRow> rows;
    std::vector<CmdfBlock> data;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        rows.push_back({blocks[i].dataID, uint32_t(i + 1)});
        data.push_back(blocks[i].block);
    }
    const CmdfFamilyTags tags = TagsOf(family);
    return CmdfFile()
        .Add(PrinterTable({{printer, 1}}))
        .Add(DataTables({{{tags.kind, level, 1}}}))
        .Add(KindIndex(tags.index, {rows}))
        .Add(KindData(tags.data, data))
        .Build();
}

namespace {
constexpr auto kHt = CmdfFamily::kHalftone;
}  // namespace

// The shape must have the length its block type expects, or the zero behind it misses the size
// word's place: 3 words for types 1 and 3, 8 for 2 and 4, 5 for 5, and 20 for 6. For type 3 the
// words 4 to 6 hold the shape, 7 the size and 8 the bit count.
HtBlock HtDither(uint32_t dataID, uint32_t blockType, uint32_t depth, uint32_t angleCode,
                 const std::vector<uint32_t> &shape, uint32_t inBitCount, const Bytes &matrix,
                 std::optional<uint32_t> sizeWord) {
    std::vector<uint32_t> header = {depth, angleCode, 0};
    header.insert(header.end(), shape.begin(), shape.end());
    header.push_back(0);  // the size word's place
    if (blockType >= 3) header.push_back(inBitCount);
    return {dataID, {kHt, 1, blockType, header, matrix, sizeWord}};
}

HtBlock HtTbic(uint32_t dataID, const Bytes &table, std::optional<uint32_t> sizeWord) {
    return {dataID, {kHt, 2, std::nullopt, {0, 0, 0, 0}, table, sizeWord}};
}

HtBlock HtSubObject(uint32_t index, uint32_t subObjectType, uint32_t referenceType,
                    const std::vector<uint32_t> &thresholds) {
    std::vector<uint32_t> header = {0, referenceType};
    header.insert(header.end(), thresholds.begin(), thresholds.end());
    // Fixes the header at six words: missing thresholds become zero and those after the fourth are
    // dropped.
    header.resize(6, 0);
    const std::size_t after = (header.size() - 1) * 4;  // bytes behind the type word
    // The header already supplies 20 bytes, so a sub-object type of 32 needs 12 more and one of 20
    // or less needs none. The comparison keeps the unsigned subtraction from wrapping.
    Bytes padding(subObjectType > after ? subObjectType - after : 0, 0);
    return {0x03000000 + index * 0x10000, {kHt, 3, 1, header, padding, subObjectType}};
}

HtBlock HtEdgeFlag(uint32_t flag) {
    // The second zero is overwritten with the flag as size word. A flag of 1 gives a 9-byte block.
    return {0x04000000, {kHt, 4, std::nullopt, {0, 0}, Bytes(flag, 0), flag}};
}

Bytes HtFile(const std::string &printer, uint32_t level, const std::vector<HtBlock> &blocks) {
    return KindFile(kHt, printer, level, blocks);
}

}  // namespace zv::test
