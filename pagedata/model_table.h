// Per-model settings of the page data generator: one row per printer model, found by name.
#ifndef ZV_PAGEDATA_MODEL_TABLE_H
#define ZV_PAGEDATA_MODEL_TABLE_H

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// Band compression kinds a model row can name.
enum : std::int32_t {
    kCompressPackBits = 1,
    kCompressPluv = 3,  // the printer's own band compression
    kCompressMmr = 4,
    kCompressJbig = 5,
};

// Reference parameters of the printer's band compression, as the eight bytes lie in the codec's
// record: four unsigned bytes, two signed bytes, then the far distance as little-endian 16 bits.
using PluvParamBytes = std::array<std::uint8_t, 8>;

// One printer model.
struct ModelRow {
    std::string_view name;        // maker word, model designation and PDL name, blank separated
    std::int32_t compressKind;    // kCompress*
    std::uint32_t pdlVersion;     // written as 16 bits into the job header
    std::uint32_t deviceVersion;  // written as 16 bits into the job header; sets line alignment
    std::uint8_t deviceFlag;      // 0 or 1: band store for PLUV models, bind-edge margin handling
    PluvParamBytes pluvTone;      // tone rendering; all zero for models that are not PLUV models
    PluvParamBytes pluvGrad;      // gradation rendering, also the default; zero unless PLUV
};

// The whole model table in index order.
std::span<const ModelRow> modelTable();

// The row of a model index, or nullptr when the index is outside the table.
const ModelRow *modelRowAt(int modelIndex);

// Index of the first row whose name begins with modelName (case-sensitive), or -1.
int getPrinterID(std::string_view modelName);

// As above for a C string; a null name matches nothing.
int getPrinterID(const char *modelName);

#endif
