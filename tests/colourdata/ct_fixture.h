// Colour data images holding colour-table records under chosen data identifiers, for the
// colour-table parameter tests.
#ifndef ZV_TESTS_COLOURDATA_CT_FIXTURE_H
#define ZV_TESTS_COLOURDATA_CT_FIXTURE_H

#include <array>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "colour/ZvXPKE/cmdf_reader.h"
#include "tests/support/cmdf_builder.h"

namespace zv::test {

struct CtRecordSpec {
    uint32_t dataID;
    CmdfBlock block;
};

// Word 0 and word 1, no payload.
inline CtRecordSpec CtWords(uint32_t dataID, uint32_t word0, uint32_t word1) {
    return {dataID, {CmdfFamily::kColourTable, 1, {}, {word0, word1}, {}}};
}
// Word 0, then a payload from byte 12 (its size at byte 8).
inline CtRecordSpec CtPayload12(uint32_t dataID, uint32_t word0, Bytes payload) {
    return {dataID, {CmdfFamily::kColourTable, 1, {}, {word0, 0}, std::move(payload)}};
}
// Words 0 to 2, then a payload from byte 16 (its size at byte 12).
inline CtRecordSpec CtPayload16(uint32_t dataID, std::vector<uint32_t> words, Bytes payload) {
    words.resize(3, 0);
    return {dataID, {CmdfFamily::kColourTable, 4, {}, words, std::move(payload)}};
}

// A file where the printer reaches each record under its data identifier, at colour-table level.
inline Bytes CtFile(const std::vector<CtRecordSpec> &records, uint32_t level = 7,
                    const std::string &printer = "P") {
    std::vector<CmdfDataRow> rows;
    std::vector<CmdfBlock> blocks;
    uint32_t n = 1;
    for (const CtRecordSpec &r : records) {
        rows.push_back({r.dataID, n++});
        blocks.push_back(r.block);
    }
    const CmdfFamilyTags tags = TagsOf(CmdfFamily::kColourTable);
    CmdfFile file;
    file.Add(PrinterTable({{printer, 1}}))
        .Add(DataTables({{{tags.kind, level, 1}}}))
        .Add(KindIndex(tags.index, {rows}))
        .Add(KindData(tags.data, blocks));
    return file.Build();
}

// An image of the bytes, as the module's loader makes one; freed at the end of its scope.
class CtImage {
public:
    explicit CtImage(const Bytes &bytes)
        : image_(cmdf::MakeImage(std::as_bytes(std::span(bytes)),
                                 [](std::size_t size) { return std::calloc(1, size); })) {}
    ~CtImage() { cmdf::FreeImage(image_, std::free); }
    CtImage(const CtImage &) = delete;
    CtImage &operator=(const CtImage &) = delete;
    void *get() const { return image_; }

private:
    void *image_;
};

// The output tables the colour-table engine allocates for a record: the 8-bit tables (3 objects x
// 4 colours x 4081), the 3 x 4 12-bit tables and the 3 x 3 add-Dmax tables, each its own block.
struct CtEngineTables {
    std::vector<uint8_t> table2;
    std::array<std::vector<uint16_t>, 12> tables3;
    uint16_t *table3[12] = {};
    std::array<std::vector<uint16_t>, 9> addDmax;
    uint16_t *addDmaxPointers[9] = {};

    explicit CtEngineTables(uint8_t fill8 = 0, uint16_t fill16 = 0, uint16_t fillAddDmax = 0)
        : table2(3 * 4 * 4081, fill8) {
        for (std::size_t t = 0; t < 12; ++t) {
            tables3[t].assign(4081, fill16);
            table3[t] = tables3[t].data();
        }
        for (std::size_t t = 0; t < 9; ++t) {
            addDmax[t].assign(1009, fillAddDmax);
            addDmaxPointers[t] = addDmax[t].data();
        }
    }
    CtEngineTables(const CtEngineTables &) = delete;
    CtEngineTables &operator=(const CtEngineTables &) = delete;
};

}  // namespace zv::test

#endif
