// Matching getters of levels 2 to 5. Levels 3 and 4 are one implementation under two sets of
// names; level 2 differs in its work record, its gamma tables (pointers into the file rather than
// copies) and the names of its kind-3 profile block.
#include "colourdata/cms_getters.h"

#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "colour/QEMVX/cms_records.h"
#include "colour/ZvXPKE/cmdf_reader.h"
#include "colour/portability/wcl.h"
#include "colourdata/cmi_module.h"

namespace {

// A colour-matching block, bounded by the end of the loaded file.
class CmsBlock {
public:
    // Looks the block up through the reader and ties it to the file's bounds. A null image or
    // name, an unknown block or a start outside the file gives nothing. The reported size is
    // stored unchecked; GammaInBlock is where it is applied.
    static std::optional<CmsBlock> Find(const void *image, const char *printerName,
                                        uint32_t dataID) {
        if (image == nullptr || printerName == nullptr) return std::nullopt;
        const void *start = nullptr;
        uint32_t size = 0;
        if (!ke_CMDFIF_GetCMSdata(image, printerName, dataID, &start, &size) || start == nullptr)
            return std::nullopt;
        const std::span<const uint8_t> file = zv::cmdf::ImageBytes(image);
        const auto *first = static_cast<const uint8_t *>(start);
        // The span below runs from first to the end of the file, so a start outside the file would
        // give it a meaningless length.
        if (first < file.data() || first >= file.data() + file.size()) return std::nullopt;
        return CmsBlock(std::span(first, file.data() + file.size()), size);
    }

    // Word i (big-endian), or nothing when it lies past the end of the file.
    std::optional<uint32_t> Word(std::size_t index) const {
        // The index counts words, not bytes: word 1 is bytes 4 to 7, and the bytes 00 00 01 00
        // there read as 256.
        const std::size_t at = index * 4;
        if (at + 4 > bytes_.size()) return std::nullopt;
        return uint32_t(bytes_[at]) << 24 | uint32_t(bytes_[at + 1]) << 16 |
               uint32_t(bytes_[at + 2]) << 8 | bytes_[at + 3];
    }
    // count bytes from offset, when they lie inside the file.
    const uint8_t *Bytes(uint64_t offset, uint64_t count) const {
        // Subtracting after the first test avoids a sum that could wrap. With 1000 bytes, offset
        // 900 and count 200, 200 exceeds the remaining 100 and the answer is null. A count of 0 at
        // the very end is accepted.
        if (offset > bytes_.size() || count > bytes_.size() - offset) return nullptr;
        return bytes_.data() + offset;
    }
    // The zero-terminated text at offset, when it ends inside the file.
    std::optional<std::string_view> Text(uint64_t offset) const {
        if (offset >= bytes_.size()) return std::nullopt;
        const auto *text = reinterpret_cast<const char *>(bytes_.data() + offset);
        const std::size_t room = bytes_.size() - offset;
        const std::size_t length = strnlen(text, room);
        // strnlen returns room when it meets no terminator, so such a text runs to the end of the
        // file and is refused.
        if (length == room) return std::nullopt;
        // The view points into the image and ends with it, so callers copy the text out with
        // CopyName.
        return std::string_view(text, length);
    }
    // The size the reader reported for the block, which is independent of how many bytes remain in
    // the file.
    uint32_t Size() const { return size_; }

private:
    // Private so that Find is the one place that builds a block from raw pointers, after its
    // checks.
    CmsBlock(std::span<const uint8_t> bytes, uint32_t size) : bytes_(bytes), size_(size) {}
    std::span<const uint8_t> bytes_;  // from the block's start to the end of the file
    uint32_t size_;
};

// A missing block, a word past the end of the file and a stored 0 all answer 0; the caller cannot
// tell them apart.
uint32_t WordOr0(const void *image, const char *printerName, uint32_t dataID, std::size_t index) {
    const auto block = CmsBlock::Find(image, printerName, dataID);
    if (!block) return 0;
    return block->Word(index).value_or(0);
}

// A name that does not fit the caller's buffer with its terminator counts as missing: a cut
// name would name another profile.
char *CopyName(char *out, std::string_view name) {
    // The terminator needs a byte as well, so a name of exactly kCmsNameSize characters is already
    // too long. The buffer is left untouched then.
    if (name.size() >= kCmsNameSize) return nullptr;
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
    return out;
}

// Built-in tables ended by a row without a printer name. This family lists no printer, so every
// answer comes from the file; the rows are kept so a family that lists printers fills them.
struct GammaRow {
    // Each pointer leads to consecutive tables of 256 bytes, one per gamma level; colour is used
    // for dmColor 2 and other for the rest.
    const char *printerName;
    const uint8_t *colour;
    const uint8_t *other;
};
struct LutIdRow {
    // -1 in a flag column means there is no built-in ID and sends GetLutID to the file.
    const char *printerName;
    int32_t nonzeroFlag;
    int32_t zeroFlag;
};
struct ProfileNameRow {
    // selector is indexed by colour depth and gross mode; a zero entry picks names[0], a nonzero
    // one names[1].
    const char *printerName;
    uint32_t selector[4];
    const char *names[2];
};
struct BuiltIn {
    const GammaRow *gamma;
    const LutIdRow *lutID;
    const ProfileNameRow *profileNames;
};
constexpr GammaRow CMSL2_GammaInfoTable[] = {{nullptr, nullptr, nullptr}};
constexpr LutIdRow CMSL2_LutIdTable[] = {{nullptr, -1, -1}};
constexpr ProfileNameRow CMSL2_ProfileNameTable[] = {{nullptr, {}, {"", ""}}};
constexpr GammaRow CMSL3_GammaInfoTable[] = {{nullptr, nullptr, nullptr}};
constexpr LutIdRow CMSL3_LutIdTable[] = {{nullptr, -1, -1}};
constexpr ProfileNameRow CMSL3_ProfileNameTable[] = {{nullptr, {}, {"", ""}}};
constexpr GammaRow CMSL4_GammaInfoTable[] = {{nullptr, nullptr, nullptr}};
constexpr LutIdRow CMSL4_LutIdTable[] = {{nullptr, -1, -1}};
constexpr ProfileNameRow CMSL4_ProfileNameTable[] = {{nullptr, {}, {"", ""}}};

// Returns the closing row when the printer is not listed, so the result is a valid row whose
// defaults can be read directly. The table must end with a null name and printerName must not be
// null.
template <typename Row>
const Row &RowOf(const Row *table, const char *printerName) {
    while (table->printerName != nullptr && std::strcmp(table->printerName, printerName) != 0)
        ++table;
    return *table;
}

struct Level {
    int number;
    BuiltIn builtIn;
    // Decides for profile blocks of kind 3 whether the second name applies. Option 5, for example,
    // picks the first name at level 2 and the second at levels 3 and 4.
    bool secondNameFor(uint32_t matchingOption) const {
        if (number == 2) return matchingOption == 4;
        return matchingOption == 4 || matchingOption == 5 || matchingOption == 100;
    }
};
constexpr Level kLevel2{2, {CMSL2_GammaInfoTable, CMSL2_LutIdTable, CMSL2_ProfileNameTable}};
constexpr Level kLevel3{3, {CMSL3_GammaInfoTable, CMSL3_LutIdTable, CMSL3_ProfileNameTable}};
constexpr Level kLevel4{4, {CMSL4_GammaInfoTable, CMSL4_LutIdTable, CMSL4_ProfileNameTable}};

// The image of a work record of levels 2 to 4 (each begins with it).
const void *ImageOf(void **work) {
    if (work == nullptr || *work == nullptr) return nullptr;
    // Works because lpCMDF is the first member of both CmiWorkImage and CmiWorkCMS. CmiWorkCMS5
    // begins with another field, so the level 5 functions cast for themselves.
    return static_cast<CmiWorkImage *>(*work)->lpCMDF;
}
// For levels 3 and 4 only: the level 2 record is smaller and has neither buffers nor a flag.
CmiWorkCMS *RecordOf(void **work) {
    if (work == nullptr) return nullptr;
    return static_cast<CmiWorkCMS *>(*work);
}

int32_t GetLutID(const Level &level, void **work, const char *printerName, uint32_t flag) {
    if (printerName == nullptr) return 0;
    const LutIdRow &row = RowOf(level.builtIn.lutID, printerName);
    const int32_t builtIn = flag != 0 ? row.nonzeroFlag : row.zeroFlag;
    if (builtIn != -1) return builtIn;
    // Word 1 holds the ID for a nonzero flag and word 2 the one for zero. Missing data gives 0.
    return int32_t(WordOr0(ImageOf(work), printerName, kCmsLutID, flag != 0 ? 1 : 2));
}

// Tries the fixed name for mono output, then the built-in table, then the file's block. Returns
// name on success; on null the buffer has not been written.
char *GetProfileName(const Level &level, void **work, const char *printerName, uint32_t dmColor,
                     uint32_t colorDepth, uint32_t grossMode, uint32_t matchingOption,
                     uint32_t useColorPrfForMono, char *name, uint32_t dataID) {
    if (name == nullptr) return nullptr;
    // The file is consulted for dmColor 2, or for dmColor 1 when useColorPrfForMono is exactly 1.
    // Other cases get the fixed name, even without a printer name or an image.
    if (dmColor != 2 && !(dmColor == 1 && useColorPrfForMono == 1))
        return CopyName(name, "ZVLK.PRF");
    if (printerName == nullptr) return nullptr;
    const ProfileNameRow &row = RowOf(level.builtIn.profileNames, printerName);
    if (row.printerName != nullptr) {
        // Any nonzero depth adds 1 and any nonzero gross mode adds 2: depth 24 with gross mode 0
        // reads selector[1], both nonzero read selector[3].
        const uint32_t selector = row.selector[(colorDepth != 0) + 2 * (grossMode != 0)];
        const char *builtIn = row.names[selector != 0 ? 1 : 0];
        // A missing or empty built-in name falls through to the file.
        if (builtIn != nullptr && builtIn[0] != '\0') return CopyName(name, builtIn);
    }
    const auto block = CmsBlock::Find(ImageOf(work), printerName, dataID);
    if (!block) return nullptr;
    const auto kind = block->Word(0);
    const auto offset = block->Word(1);
    if (!kind || !offset) return nullptr;
    bool second = false;
    // Word 0 of the block says which setting chooses between its two names. An unknown kind gives
    // no name rather than a default one.
    switch (*kind) {
        case 1: second = colorDepth != 0; break;
        case 2: second = grossMode != 0; break;
        case 3: second = level.secondNameFor(matchingOption); break;
        default: return nullptr;
    }
    // The first name follows the two header words at byte 8. The second is stored relative to byte
    // 12, so an offset of 20 leads to byte 32. The sum is made in 64 bits because a large offset
    // would wrap in 32.
    const auto text = block->Text(second ? 12 + uint64_t(*offset) : 8);
    if (!text) return nullptr;
    return CopyName(name, *text);
}

uint32_t GammaBlockOf(uint32_t dmColor) {
    return dmColor == 2 ? kCmsGammaColour : kCmsGammaOther;
}

// Table g of a gamma block: 256 bytes from byte 12 + 256 × g, inside both the block's own size
// and the file.
const uint8_t *GammaInBlock(const CmsBlock &block, uint32_t gammaLevel) {
    // Level 2 starts at 12 + 512 = 524 and needs a block of at least 780 bytes. The 64-bit
    // arithmetic keeps a huge level from wrapping back into range.
    const uint64_t offset = 12 + 256 * uint64_t(gammaLevel);
    if (offset + 256 > block.Size()) return nullptr;
    return block.Bytes(offset, 256);
}

// Returns a copy kept in the record, so the table outlives FreeCMDF. It stays valid until the next
// successful copy for the same kind, or until Release.
uint8_t *GetGammaTableL34(const Level &level, void **work, const char *printerName,
                          uint32_t dmColor, uint32_t gammaLevel, int kind) {
    CmiWorkCMS *record = RecordOf(work);
    if (record == nullptr || printerName == nullptr) return nullptr;
    const GammaRow &row = RowOf(level.builtIn.gamma, printerName);
    if (const uint8_t *table = dmColor == 2 ? row.colour : row.other) {
        // The pointer returned here is not a copy held by the record, so the flag is cleared and
        // FreeCMDF leaves the image in place.
        record->bFreeCMDF = 0;
        return const_cast<uint8_t *>(table) + 256 * std::size_t(gammaLevel);
    }
    const auto block = CmsBlock::Find(record->lpCMDF, printerName, GammaBlockOf(dmColor));
    if (!block) return nullptr;
    const uint8_t *table = GammaInBlock(*block, gammaLevel);
    // kind selects one of the three buffer slots, so it must be 0 to 2.
    if (table == nullptr || kind < 0 || kind >= 3) return nullptr;
    auto *copy = static_cast<uint8_t *>(zrwclGlobalAlloc(0, 256));
    if (copy == nullptr) {
        // Without memory for a copy the caller gets a pointer into the image itself. Clearing the
        // flag stops FreeCMDF from freeing the image under it.
        record->bFreeCMDF = 0;
        return const_cast<uint8_t *>(table);
    }
    std::memcpy(copy, table, 256);
    // The old copy is freed only once the new one is complete, so a failed call leaves the earlier
    // table usable. A pointer handed out before for this kind ends here.
    zrwclGlobalFree(record->lpBuffers[0][kind]);
    record->lpBuffers[0][kind] = copy;
    return copy;
}

// Returns a padded copy of the lookup table, held in the second row of buffers under the same
// lifetime rule as the gamma copies. Word 3 gives the length and the data starts at byte 16.
uint8_t *GetLut(void **work, const char *printerName, uint32_t dmColor, int kind) {
    CmiWorkCMS *record = RecordOf(work);
    if (record == nullptr) return nullptr;
    const auto block =
        CmsBlock::Find(record->lpCMDF, printerName, dmColor == 2 ? kCmsLutColour : kCmsLutOther);
    // If word 3 is missing the length becomes 0, but the block is then shorter than 16 bytes and
    // Bytes refuses it. A stored length of 0 is accepted and yields a table made of padding alone.
    const uint32_t length = block ? block->Word(3).value_or(0) : 0;
    const uint8_t *data = block ? block->Bytes(16, length) : nullptr;
    if (data == nullptr || kind < 0 || kind >= 3) {
        // A failed request clears the flag too, so from here on the image is kept until Release.
        record->bFreeCMDF = 0;
        return nullptr;
    }
    // The engine reads a whole 16-node grid whatever the file holds; the copy is padded to it.
    const std::size_t size = length > kCmsLutMinBytes ? length : kCmsLutMinBytes;
    auto *copy = static_cast<uint8_t *>(zrwclGlobalAlloc(0, size));
    if (copy == nullptr) {
        record->bFreeCMDF = 0;
        // The file's own data may stand in only when it covers the full grid; with a shorter table
        // the engine would read past its end.
        return length >= kCmsLutMinBytes ? const_cast<uint8_t *>(data) : nullptr;
    }
    std::memcpy(copy, data, length);
    zrwclGlobalFree(record->lpBuffers[1][kind]);
    record->lpBuffers[1][kind] = copy;
    return copy;
}

// Counts the blocks that exist, not the highest usable index. If only the first and third exist
// the count is 2, yet index 2 finds nothing and index 3 does.
int32_t GetSubObjectCount(void **work, const char *printerName) {
    int32_t count = 0;
    for (uint32_t id : kCmsSubObject)
        count += CmsBlock::Find(ImageOf(work), printerName, id) ? 1 : 0;
    return count;
}

int32_t GetSubObjectData(void **work, const char *printerName, uint32_t index,
                         uint32_t *const outputs[7]) {
    // The index is 1-based: 1 reads kCmsSubObject[0].
    if (index < 1 || index > 3) return 0;
    for (int i = 0; i < 7; ++i)
        if (outputs[i] == nullptr) return 0;
    const auto block = CmsBlock::Find(ImageOf(work), printerName, kCmsSubObject[index - 1]);
    if (!block) return 0;
    // The file stores the initialize type in word 0 and the sub-object type in word 1, while the
    // outputs come in the opposite order. The other five match.
    constexpr int kWordOf[7] = {1, 0, 2, 3, 4, 5, 6};
    // The words are collected first, so a block cut off by the end of the file leaves the caller's
    // outputs untouched.
    uint32_t words[7];
    for (int i = 0; i < 7; ++i) {
        const auto word = block->Word(kWordOf[i]);
        if (!word) return 0;
        words[i] = *word;
    }
    for (int i = 0; i < 7; ++i) *outputs[i] = words[i];
    return 1;
}

// Only version 1 selects the second set of names; a null record or another version uses the
// ordinary block.
uint32_t ProfileNameBlock(const PROFILEHANDLING *handling) {
    return handling != nullptr && handling->dwDeviceFunctionVersion == 1 ? kCmsProfileNames2
                                                                         : kCmsProfileNames;
}

}  // namespace

// Getters shared by levels 2 to 4. The unnamed 16-bit parameter keeps the signature and has no
// influence on the answer. The three single-value getters return word 1 of their block, or 0
// without data.
#define ZV_CMS_LEVEL_GETTERS(L)                                                                 \
    uint32_t CMSL##L##_GetGammaCorrection(void **work, const char *printerName, uint16_t) {     \
        return WordOr0(ImageOf(work), printerName, kCmsGammaCorrection, 1);                     \
    }                                                                                           \
    uint32_t CMSL##L##_GetRGBtoGray(void **work, const char *printerName, uint16_t) {           \
        return WordOr0(ImageOf(work), printerName, kCmsRGBtoGray, 1);                           \
    }                                                                                           \
    uint32_t CMSL##L##_GetUseColorPrfForMono(void **work, const char *printerName, uint16_t) {  \
        return WordOr0(ImageOf(work), printerName, kCmsUseColorPrfForMono, 1);                  \
    }                                                                                           \
    int32_t CMSL##L##_GetLutID(void **work, const char *printerName, uint16_t, uint32_t flag) { \
        return GetLutID(kLevel##L, work, printerName, flag);                                    \
    }                                                                                           \
    char *CMSL##L##_GetProfileName(                                                             \
        void **work, const char *printerName, uint16_t, uint32_t dmColor, uint32_t colorDepth,  \
        uint32_t grossMode, uint32_t matchingOption, uint32_t useColorPrfForMono, char *name) { \
        return GetProfileName(kLevel##L, work, printerName, dmColor, colorDepth, grossMode,     \
                              matchingOption, useColorPrfForMono, name, kCmsProfileNames);      \
    }
// These need the buffers and flag of CmiWorkCMS, so they must not be generated for level 2.
// GetProfileName2 accepts a null option and then reads the same block as GetProfileName.
#define ZV_CMS_LEVEL34_GETTERS(L)                                                                 \
    uint8_t *CMSL##L##_GetGammaTable(void **work, const char *printerName, uint16_t,              \
                                     uint32_t dmColor, uint32_t gammaLevel, int kind) {           \
        return GetGammaTableL34(kLevel##L, work, printerName, dmColor, gammaLevel, kind);         \
    }                                                                                             \
    uint8_t *CMSL##L##_GetLut(void **work, const char *printerName, uint16_t, uint32_t dmColor,   \
                              uint32_t, int kind) {                                               \
        return GetLut(work, printerName, dmColor, kind);                                          \
    }                                                                                             \
    int32_t CMSL##L##_GetSubObjectCount(void **work, const char *printerName, uint16_t) {         \
        return GetSubObjectCount(work, printerName);                                              \
    }                                                                                             \
    int32_t CMSL##L##_GetSubObjectData(                                                           \
        void **work, const char *printerName, uint16_t, uint32_t index, uint32_t *subObjectType,  \
        uint32_t *initializeType, uint32_t *referenceType, uint32_t *threshold300,                \
        uint32_t *threshold600, uint32_t *threshold1200, uint32_t *threshold2400) {               \
        uint32_t *const outputs[7] = {subObjectType, initializeType, referenceType, threshold300, \
                                      threshold600,  threshold1200,  threshold2400};              \
        return GetSubObjectData(work, printerName, index, outputs);                               \
    }                                                                                             \
    char *CMSL##L##_GetProfileName2(void **work, const char *printerName, uint16_t,               \
                                    uint32_t dmColor, uint32_t colorDepth, uint32_t grossMode,    \
                                    uint32_t matchingOption, uint32_t useColorPrfForMono,         \
                                    char *name, void *option) {                                   \
        const auto *record = static_cast<const CMSPARAMOPTION *>(option);                         \
        const uint32_t dataID =                                                                   \
            ProfileNameBlock(record != nullptr ? record->lpProfileHandling : nullptr);            \
        return GetProfileName(kLevel##L, work, printerName, dmColor, colorDepth, grossMode,       \
                              matchingOption, useColorPrfForMono, name, dataID);                  \
    }

ZV_CMS_LEVEL_GETTERS(2)
ZV_CMS_LEVEL_GETTERS(3)
ZV_CMS_LEVEL_GETTERS(4)
ZV_CMS_LEVEL34_GETTERS(3)
ZV_CMS_LEVEL34_GETTERS(4)
#undef ZV_CMS_LEVEL_GETTERS
#undef ZV_CMS_LEVEL34_GETTERS

uint8_t *CMSL2_GetGammaTable(void **work, const char *printerName, uint16_t, uint32_t dmColor,
                             uint32_t gammaLevel) {
    if (printerName == nullptr) return nullptr;
    const GammaRow &row = RowOf(kLevel2.builtIn.gamma, printerName);
    // A listed printer is answered from its row alone, even with null. Levels 3 and 4 go on to the
    // file in that case.
    if (row.printerName != nullptr) {
        const uint8_t *table = dmColor == 2 ? row.colour : row.other;
        return table != nullptr ? const_cast<uint8_t *>(table) + 256 * std::size_t(gammaLevel)
                                : nullptr;
    }
    const auto block = CmsBlock::Find(ImageOf(work), printerName, GammaBlockOf(dmColor));
    if (!block) return nullptr;
    // The pointer leads into the loaded image: it is valid until Release, and the caller must
    // neither free it nor write through it.
    return const_cast<uint8_t *>(GammaInBlock(*block, gammaLevel));
}

int32_t CMSL5_GetProfileName2(void *work, const char *printerName, uint32_t *, char *name,
                              void *profileHandling) {
    if (work == nullptr || printerName == nullptr || name == nullptr) return 0;
    const auto *record = static_cast<const CmiWorkCMS5 *>(work);
    const auto block =
        CmsBlock::Find(record->lpCMDF, printerName,
                       ProfileNameBlock(static_cast<const PROFILEHANDLING *>(profileHandling)));
    // An empty optional compares unequal to 4, so a block too short for word 0 is refused as well.
    // Kind 4 has a single name at byte 8 and no selection by print settings.
    if (!block || block->Word(0) != 4u) return 0;
    const auto text = block->Text(8);
    return text && CopyName(name, *text) != nullptr ? 1 : 0;
}

// Chooses a default from pdlID and lets word 1 of the file's block replace it. For 0x110 the
// default is 3, for 0 it is 4, and for values not tested here 2.
uint32_t CMSL5_GetRGBtoGray(void *work, const char *printerName, uint16_t pdlID) {
    uint32_t type = 2;
    if (pdlID == 0) type = 4;
    if (pdlID == 0x100 || pdlID == 0x110 || pdlID == 0x200) type = 3;
    if (work == nullptr || printerName == nullptr) return type;
    const auto block =
        CmsBlock::Find(static_cast<const CmiWorkCMS5 *>(work)->lpCMDF, printerName, kCmsRGBtoGray);
    if (!block) return type;
    // A block too short to hold word 1 keeps the default, while a stored 0 is returned as it is.
    return block->Word(1).value_or(type);
}
