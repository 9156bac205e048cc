/*
 * Resolves a printer name and data ID to a block inside a loaded image by following a chain of
 * big-endian tables. The printer row gives a data table number, that table's row for the wanted
 * kind gives an index number, the index turns the data ID into a data number, and the last table
 * gives the block's place and type. Bytes checks ranges and hands out offsets, so later steps may
 * read words those checks already cover. The C entry points expose the whole chain or one link of
 * it. No state is kept between calls, and results stay valid only while the image is allocated.
 */
#include "colour/ZvXPKE/cmdf_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <string_view>

#include "base/io.h"
#include "base/unique_fd.h"

namespace zv::cmdf {
namespace {

// The image block starts with this record; the file bytes follow it, so the entry points, which
// get only the image pointer, still know how far the file goes.
struct ImagePrefix {
    // Length of the file bytes alone, without this record, in host byte order.
    uint64_t size;
    uint64_t spare;
};
// The image pointer is the block pointer plus this size, so loading, ImageBytes and FreeImage must
// agree on it. At 16 bytes the image also keeps whatever alignment up to 16 the allocator gave the
// block.
static_assert(sizeof(ImagePrefix) == 16);

// The array of five admits four characters and the terminator. Going through uint8_t first keeps a
// negative char from spreading its sign bits over the other three bytes.
constexpr uint32_t Sig(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// Offsets from the start of the image. The count takes bytes 64 to 67 and the tags begin at 72;
// the four bytes between are not read.
constexpr std::size_t kTagCountAt = 64;
constexpr std::size_t kTagsAt = 72;
// The signature is at +0 and the table's offset from the image start at +4; the last four bytes
// are not read.
constexpr std::size_t kTagSize = 12;
constexpr std::size_t kTableHeader = 12;  // signature, reserved, count
constexpr std::size_t kIndexEntry = 16;   // number, type, size, offset
constexpr std::string_view kDefaultPrinter = "DefaultPrinter";

// Bounds-checked big-endian reads over the image; every position comes from the file, so every
// sum is checked against the image size before it is formed.
class Bytes {
public:
    // Keeps a view, not a copy, so the image must outlive this object and the pointers taken from
    // it.
    explicit Bytes(std::span<const uint8_t> image) : image_(image) {}

    std::size_t size() const { return image_.size(); }
    // Does no check of its own: call it with an offset that fits or word has already accepted.
    const uint8_t *at(std::size_t offset) const { return image_.data() + offset; }

    // True when [offset, offset + length) lies inside the image.
    bool fits(std::size_t offset, std::size_t length) const {
        // Subtracting after the first test avoids an offset + length that could wrap. With 100
        // bytes, offset 90 and length 20 fail because 20 > 10, while offset 100 with length 0
        // passes.
        return offset <= image_.size() && length <= image_.size() - offset;
    }
    std::optional<uint32_t> word(std::size_t offset) const {
        if (!fits(offset, 4)) return std::nullopt;
        const uint8_t *p = at(offset);
        // The casts come before the shifts because a byte promotes to int, and a high byte shifted
        // by 24 would run into the sign bit.
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    // offset + add, or nothing when the sum leaves the image.
    std::optional<std::size_t> advance(std::size_t offset, uint64_t add) const {
        // A sum equal to the image size is accepted, so a caller that reads there still needs its
        // own check.
        if (offset > image_.size() || add > image_.size() - offset) return std::nullopt;
        return offset + std::size_t(add);
    }

    // An empty view fails the length test before memcmp runs. This is how a null image, which
    // ImageBytes turns into an empty span, ends up as "not found" in the lookups.
    bool isCmdf() const { return fits(0, 4) && std::memcmp(at(0), "CMDF", 4) == 0; }

    // Number of tags, when the whole tag table lies in the image.
    uint32_t tagCount() const {
        if (!isCmdf()) return 0;
        const auto count = word(kTagCountAt);
        // Checking the whole table here is what lets table() read each tag without testing again.
        // A count of 3 needs 36 bytes from offset 72, so an image of at least 108 bytes.
        if (!count || !fits(kTagsAt, uint64_t(*count) * kTagSize)) return 0;
        return *count;
    }

    // Start of the first tag's table with this signature; the table must hold its 12-byte head.
    std::optional<std::size_t> table(uint32_t signature) const {
        const uint32_t count = tagCount();
        for (uint32_t i = 0; i < count; ++i) {
            const std::size_t tag = kTagsAt + std::size_t(i) * kTagSize;
            // The dereference relies on i < tagCount(), which is 0 unless the full tag table is
            // present.
            if (*word(tag) != signature) continue;
            const uint32_t offset = *word(tag + 4);
            // The first match decides: if its offset is bad the search ends, and a later tag with
            // the same signature is not tried.
            if (!fits(offset, kTableHeader)) return std::nullopt;
            return offset;
        }
        return std::nullopt;
    }

    // Entry n (1-based) of a numbered index after a table head, when n is within the count, all
    // the entries lie in the image and entry n carries its own number.
    std::optional<std::size_t> numberedEntry(std::size_t table, uint32_t n) const {
        // Needs a table offset that came from table(), whose header check covers the count at +8.
        const uint32_t count = *word(table + 8);
        // Zero must be refused before n - 1 is formed below, where it would wrap. It also lets
        // callers pass on a 0 that means "no table" without testing it first.
        if (n == 0 || n > count || !fits(table + kTableHeader, uint64_t(count) * kIndexEntry))
            return std::nullopt;
        // For a table at 200, entry 3 is at 200 + 12 + 2 * 16 = 244.
        const std::size_t entry = table + kTableHeader + std::size_t(n - 1) * kIndexEntry;
        if (*word(entry) != n) return std::nullopt;
        return entry;
    }

    // A sub-table (count, then rows of rowSize) at the offset an index entry gives from its
    // table's start; the rows' first byte, when all of them lie in the image.
    struct Rows {
        // Offset from the image start, not from the table, so it can go straight to word().
        std::size_t first;
        uint32_t count;
    };
    // The entry must come from numberedEntry, which guarantees that its offset word at +12 is
    // readable. For a table at 200 and an offset word of 92, the count is at 292 and the rows
    // start at 296.
    std::optional<Rows> subTable(std::size_t table, std::size_t entry, std::size_t rowSize) const {
        const auto sub = advance(table, *word(entry + 12));
        if (!sub) return std::nullopt;
        const auto count = word(*sub);
        // A count of 0 is valid and gives an empty Rows, which callers can tell from a missing
        // sub-table.
        if (!count || !fits(*sub + 4, uint64_t(*count) * rowSize)) return std::nullopt;
        return Rows{*sub + 4, *count};
    }

private:
    std::span<const uint8_t> image_;
};

// The printer table's rows, walked in order; the walk stops at the first row that does not lie
// whole in the image or whose name is not terminated inside it.
struct PrinterRow {
    uint32_t dataTblNo;
    // Points into the image at a terminated string, so it needs no freeing but dies with the
    // image.
    const char *name;
};

// Returns false when the table is missing or breaks before the walk ends, and true when it reaches
// the end or the visitor stops it. A visitor may therefore have seen good rows before a false
// result.
template <typename Visit>  // Visit(index from 0, row) -> false to stop
bool WalkPrinters(const Bytes &bytes, Visit visit) {
    const auto table = bytes.table(Sig("PRNT"));
    if (!table) return false;
    const uint32_t count = *bytes.word(*table + 8);
    std::size_t row = *table + kTableHeader;
    for (uint32_t i = 0; i < count; ++i) {
        if (!bytes.fits(row, 8)) return false;
        // The length covers the name field with its terminator. A length of 0 leaves no room for
        // one and so ends the walk as broken.
        const uint32_t nameLength = *bytes.word(row + 4);
        if (!bytes.fits(row + 8, nameLength)) return false;
        const auto *name = reinterpret_cast<const char *>(bytes.at(row + 8));
        if (std::memchr(name, 0, nameLength) == nullptr) return false;
        if (!visit(i, PrinterRow{*bytes.word(row), name})) return true;
        // Rows vary in size and follow each other without padding: a name field of 3 bytes puts
        // the next row 11 bytes on. Row n can thus be reached only by walking the rows before it.
        row += 8 + std::size_t(nameLength);
    }
    return true;
}

// Counts the rows, and only when every row of the table is sound: a table that breaks somewhere
// is treated as missing, so count and names never disagree.
uint32_t PrinterCount(const Bytes &bytes) {
    uint32_t rows = 0;
    const bool whole = WalkPrinters(bytes, [&](uint32_t, const PrinterRow &) {
        ++rows;
        return true;
    });
    return whole ? rows : 0;
}

// Gives the data table number for a printer, or for the default printer when the name is null or
// unknown. The result 0 means none, which numberedEntry later refuses.
uint32_t DataTblNo(const Bytes &bytes, const char *printerName) {
    // The walk below stops at a match and would not notice damage further on, so the full table is
    // checked first.
    if (PrinterCount(bytes) == 0) return 0;
    uint32_t fallback = 0;
    uint32_t own = 0;
    WalkPrinters(bytes, [&](uint32_t, const PrinterRow &row) {
        if (printerName != nullptr && std::strcmp(row.name, printerName) == 0) {
            // A row of its own that names no table hands the printer to the default.
            if (row.dataTblNo != 0) own = row.dataTblNo;
            return false;
        }
        if (row.name == kDefaultPrinter) fallback = row.dataTblNo;
        return true;
    });
    return own != 0 ? own : fallback;
}

// One row of a printer's data table: the level, and the number of the entry to use in the kind's
// own index table.
struct KindRow {
    uint32_t level;
    uint32_t xxDataTblNo;
};

// First link after the printer: picks entry dataTblNo of the DATT table, then searches its 12-byte
// rows (kind, level, index number) for the kind. The first matching row wins.
std::optional<KindRow> DataTblKind(const Bytes &bytes, uint32_t dataTblNo, uint32_t kind) {
    const auto table = bytes.table(Sig("DATT"));
    if (!table) return std::nullopt;
    const auto entry = bytes.numberedEntry(*table, dataTblNo);
    if (!entry) return std::nullopt;
    const auto rows = bytes.subTable(*table, *entry, 12);
    if (!rows) return std::nullopt;
    for (uint32_t i = 0; i < rows->count; ++i) {
        const std::size_t row = rows->first + std::size_t(i) * 12;
        if (*bytes.word(row) == kind) return KindRow{*bytes.word(row + 4), *bytes.word(row + 8)};
    }
    return std::nullopt;
}

// Finds the 8-byte rows (data ID, data number) of one index entry. KindDataNo and the count entry
// point share it, so both see the same rows.
std::optional<Bytes::Rows> KindIndexRows(const Bytes &bytes, uint32_t xxDataTblNo,
                                         uint32_t indexSignature, std::size_t &table) {
    const auto found = bytes.table(indexSignature);
    if (!found) return std::nullopt;
    table = *found;
    const auto entry = bytes.numberedEntry(table, xxDataTblNo);
    if (!entry) return std::nullopt;
    return bytes.subTable(table, *entry, 8);
}

// An empty result means no row has the ID. A row that holds 0 is returned as 0, and the caller
// decides what that means: FindBlock refuses it, ke_CMDFIF_GetXXDataInfo reports it as found.
std::optional<uint32_t> KindDataNo(const Bytes &bytes, uint32_t xxDataTblNo,
                                   uint32_t indexSignature, uint32_t dataID) {
    std::size_t table = 0;
    const auto rows = KindIndexRows(bytes, xxDataTblNo, indexSignature, table);
    if (!rows) return std::nullopt;
    for (uint32_t i = 0; i < rows->count; ++i) {
        const std::size_t row = rows->first + std::size_t(i) * 8;
        if (*bytes.word(row) == dataID) return *bytes.word(row + 4);
    }
    return std::nullopt;
}

// Where a block's header keeps its data size, by family, type and sub-type.
struct SizeRule {
    // kZero succeeds with size 0. kWordAt reads a size that must also fit in the image behind its
    // word, while kValueAt reports the word as read. The two kNotFound forms fail, one of them
    // leaving the start set.
    enum What { kNotFound, kNotFoundKeepStart, kZero, kWordAt, kValueAt } what;
    // Offset of the size word from the block's start; unused by the kinds that read no word.
    std::size_t at = 0;
};

// The type comes from the index entry and the sub-type from the block's first word, which is
// absent when fewer than 4 bytes remain. Types that do not test the sub-type ignore that word's
// meaning.
SizeRule Rule(BlockFamily family, uint32_t type, std::optional<uint32_t> subType) {
    const auto at = [](std::size_t offset) { return SizeRule{SizeRule::kWordAt, offset}; };
    constexpr SizeRule kNone{SizeRule::kNotFound};
    // An absent sub-type matches nothing, so the cases below test subType again where "absent" and
    // "some other value" differ.
    const auto sub = [&](std::initializer_list<uint32_t> values) {
        if (!subType) return false;
        for (uint32_t v : values)
            if (*subType == v) return true;
        return false;
    };
    switch (family) {
        case BlockFamily::kHalftone:
            switch (type) {
                case 1:
                    if (sub({1, 3})) return at(28);
                    if (sub({2, 4})) return at(48);
                    if (sub({5, 7})) return at(36);
                    if (sub({6, 8})) return at(96);
                    return kNone;
                case 2: return at(12);
                case 3:
                    if (sub({1})) return at(4);
                    // Any other sub-type fails but still hands out the block's start; without a
                    // readable sub-type there is no start either.
                    return subType ? SizeRule{SizeRule::kNotFoundKeepStart} : kNone;
                case 4: return at(4);
                default: return kNone;
            }
        case BlockFamily::kColourTable:
            switch (type) {
                case 1:
                case 6:
                case 12:
                case 23: return at(8);
                case 3:
                    if (sub({1, 3})) return at(12);
                    if (sub({2, 4})) return at(16);
                    // An unlisted sub-type still counts as found, with size 0.
                    return subType ? SizeRule{SizeRule::kZero} : kNone;
                case 4:
                case 8:
                case 16:
                case 17:
                case 19: return at(12);
                case 13:
                case 14:
                case 15:
                    if (!subType) return kNone;
                    // Sub-type 2 has its size word 8 bytes later than the others: at 20 instead of
                    // 12.
                    return at(*subType == 2 ? 20 : 12);
                case 21:
                case 22: return at(16);
                case 2:
                case 5:
                case 7:
                case 9:
                case 10:
                case 11:
                case 18:
                case 20: return at(4);
                default: return kNone;
            }
        case BlockFamily::kColourMatching:
            switch (type) {
                case 1:
                case 3:
                case 4:
                case 5:
                case 6: return SizeRule{SizeRule::kZero};
                case 2: return at(8);
                case 7: return at(12);
                case 8: return at(4);
                default: return kNone;
            }
        case BlockFamily::kColourBalance:
            if (type >= 1 && type <= 5) return at(12);
            return type == 6 ? at(4) : kNone;
        case BlockFamily::kCalibration: return type == 1 || type == 2 ? at(4) : kNone;
        case BlockFamily::kImageEnhancement:
            switch (type) {
                case 1:
                    if (sub({1})) return at(28);
                    if (sub({2})) return at(32);
                    // Here an unlisted sub-type has a size word too, at 4; only an unreadable one
                    // fails.
                    return subType ? at(4) : kNone;
                case 2:
                case 3: return at(16);
                case 4:
                case 8: return at(12);
                case 5:
                case 6:
                case 7: return SizeRule{SizeRule::kValueAt, 4};
                case 9: return at(24);
                default: return kNone;
            }
    }
    return kNone;
}

struct FamilyTags {
    uint32_t kind;
    uint32_t index;
    uint32_t data;
};

// Colour balance and calibration give the same three values, so the lookup finds the same block
// for both and only Rule tells them apart.
FamilyTags TagsOf(BlockFamily family) {
    switch (family) {
        case BlockFamily::kHalftone: return {kHalftone, Sig("HTDT"), Sig("HT_D")};
        case BlockFamily::kColourTable: return {kColourTable, Sig("CTDT"), Sig("CT_D")};
        case BlockFamily::kColourMatching: return {kColourMatching, Sig("CMDT"), Sig("CMSD")};
        case BlockFamily::kColourBalance:
        case BlockFamily::kCalibration: return {kColourBalance, Sig("CBDT"), Sig("CB_D")};
        case BlockFamily::kImageEnhancement: return {kImageEnhancement, Sig("KEDT"), Sig("KE_D")};
    }
    return {};
}

}  // namespace

// The result points past the prefix, so it must go back through FreeImage and not straight to the
// allocator's release.
void *MakeImage(std::span<const std::byte> bytes, AllocFn alloc) {
    if (bytes.empty() || bytes.size() > kMaxFileSize) return nullptr;
    auto *block = static_cast<uint8_t *>(alloc(sizeof(ImagePrefix) + bytes.size()));
    if (block == nullptr) return nullptr;
    const ImagePrefix prefix{bytes.size(), 0};
    std::memcpy(block, &prefix, sizeof prefix);
    std::memcpy(block + sizeof prefix, bytes.data(), bytes.size());
    return block + sizeof prefix;
}

void *LoadImage(const char *fileName, AllocFn alloc, FreeFn release) {
    // Tested before open, which needs a valid path.
    if (fileName == nullptr) return nullptr;
    base::UniqueFd fd(open(fileName, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // For pipes, devices and directories st_size does not tell how many bytes can be read, so only
    // regular files go on.
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    // st_size is signed, so zero and negative values are dropped before the cast to unsigned.
    if (st.st_size <= 0 || uint64_t(st.st_size) > kMaxFileSize) return nullptr;
    const auto size = std::size_t(st.st_size);
    auto *block = static_cast<uint8_t *>(alloc(sizeof(ImagePrefix) + size));
    if (block == nullptr) return nullptr;
    // A file that ends early (cut while we read it) is an error, never a shorter image.
    if (!base::ReadExactly(fd.get(), block + sizeof(ImagePrefix), size).ok()) {
        // Takes the block itself, since no image pointer has been formed yet.
        release(block);
        return nullptr;
    }
    const ImagePrefix prefix{size, 0};
    std::memcpy(block, &prefix, sizeof prefix);
    return block + sizeof(ImagePrefix);
}

void FreeImage(void *image, FreeFn release) {
    // The allocator knows the block by its start, 16 bytes before the image. Null must be caught
    // before the subtraction, which would turn it into a bogus address.
    if (image != nullptr) release(static_cast<uint8_t *>(image) - sizeof(ImagePrefix));
}

// Accepts only a pointer returned by LoadImage or MakeImage. A block or table pointer from a
// getter would have unrelated file bytes read as its length.
std::span<const uint8_t> ImageBytes(const void *image) {
    if (image == nullptr) return {};
    ImagePrefix prefix;
    std::memcpy(&prefix, static_cast<const uint8_t *>(image) - sizeof prefix, sizeof prefix);
    return {static_cast<const uint8_t *>(image), std::size_t(prefix.size)};
}

bool FindBlock(std::span<const uint8_t> image, const char *printerName, BlockFamily family,
               uint32_t dataID, Block &out) {
    // Clears the result first, so a failure at any later step leaves null and 0, apart from the
    // one case that keeps the start.
    out = Block{};
    const Bytes bytes(image);
    if (!bytes.isCmdf()) return false;
    const FamilyTags tags = TagsOf(family);
    // An unknown printer needs no test here: its table number 0 makes DataTblKind return nothing.
    const auto kindRow = DataTblKind(bytes, DataTblNo(bytes, printerName), tags.kind);
    if (!kindRow) return false;
    const auto dataNo = KindDataNo(bytes, kindRow->xxDataTblNo, tags.index, dataID);
    if (!dataNo || *dataNo == 0) return false;
    const auto table = bytes.table(tags.data);
    if (!table) return false;
    const auto entry = bytes.numberedEntry(*table, *dataNo);
    if (!entry) return false;
    const auto block = bytes.advance(*table, *bytes.word(*entry + 12));
    // advance accepts an offset exactly at the image's end; asking for one byte makes sure the
    // start points at something.
    if (!block || !bytes.fits(*block, 1)) return false;

    // The entry's own size field at +8 is not used; the size comes from the block's header.
    const uint32_t type = *bytes.word(*entry + 4);
    const SizeRule rule = Rule(family, type, bytes.word(*block));
    switch (rule.what) {
        case SizeRule::kNotFound: return false;
        case SizeRule::kNotFoundKeepStart: out.start = bytes.at(*block); return false;
        case SizeRule::kZero: out.start = bytes.at(*block); return true;
        case SizeRule::kValueAt: {
            const auto value = bytes.word(*block + rule.at);
            if (!value) return false;
            out = Block{bytes.at(*block), *value};
            return true;
        }
        case SizeRule::kWordAt: {
            // The size counts the bytes after its own word. With the word at 28 and a size of 100,
            // the image must hold 28 + 4 + 100 = 132 bytes from the block's start.
            const auto size = bytes.word(*block + rule.at);
            // The data follows the header that holds its size, so it must end inside the image.
            if (!size || !bytes.fits(*block + rule.at + 4, *size)) return false;
            // The start is the header, not the data, so the block reaches rule.at + 4 + size bytes
            // from it.
            out = Block{bytes.at(*block), *size};
            return true;
        }
    }
    return false;
}

int BlockGetter(const void *image, const char *printerName, BlockFamily family, uint32_t dataID,
                const void **blockOut, uint32_t *sizeOut) {
    Block block;
    const bool found = FindBlock(ImageBytes(image), printerName, family, dataID, block);
    // Outputs are written on failure too, so a caller's old values do not survive a failed lookup.
    if (blockOut != nullptr) *blockOut = block.start;
    if (sizeOut != nullptr) *sizeOut = block.size;
    return found ? 1 : 0;
}

namespace {
Bytes Of(const void *image) {
    return Bytes(ImageBytes(image));
}
}  // namespace
}  // namespace zv::cmdf

// Entry points shared by every library that carries the reader.

using zv::cmdf::BlockFamily;
using zv::cmdf::BlockGetter;

int ke_CMDFIF_IsCMDF(const void *image) {
    return zv::cmdf::Of(image).isCmdf() ? 1 : 0;
}

uint32_t ke_CMDFIF_GetTagCount(const void *image) {
    return zv::cmdf::Of(image).tagCount();
}

const void *ke_CMDFIF_GetTagPtr(const void *image, uint32_t signature) {
    const auto bytes = zv::cmdf::Of(image);
    const auto table = bytes.table(signature);
    return table ? bytes.at(*table) : nullptr;
}

uint32_t ke_CMDFIF_GetPrinterCount(const void *image) {
    return zv::cmdf::PrinterCount(zv::cmdf::Of(image));
}

// Numbers run from 1 to the printer count. A table that is broken anywhere counts as 0 printers,
// so no name is returned from it, not even from its sound rows.
const char *ke_CMDFIF_GetPrinterName(const void *image, uint32_t number) {
    const auto bytes = zv::cmdf::Of(image);
    if (number == 0 || number > zv::cmdf::PrinterCount(bytes)) return nullptr;
    const char *name = nullptr;
    zv::cmdf::WalkPrinters(bytes, [&](uint32_t index, const zv::cmdf::PrinterRow &row) {
        // The walk counts from 0, so number 1 is the row with index 0.
        if (index + 1 != number) return true;
        name = row.name;
        return false;
    });
    return name;
}

uint32_t ke_CMDFIF_GetDataTblNo(const void *image, const char *printerName) {
    return zv::cmdf::DataTblNo(zv::cmdf::Of(image), printerName);
}

// Takes a table number directly, as ke_CMDFIF_GetDataTblNo returns it. On failure the given
// outputs are set to 0.
int ke_CMDFIF_GetXXDataTblInfo(const void *image, uint32_t dataTblNo, uint32_t kind,
                               uint32_t *levelOut, uint32_t *xxDataTblNoOut) {
    const auto row = zv::cmdf::DataTblKind(zv::cmdf::Of(image), dataTblNo, kind);
    if (levelOut != nullptr) *levelOut = row ? row->level : 0;
    if (xxDataTblNoOut != nullptr) *xxDataTblNoOut = row ? row->xxDataTblNo : 0;
    return row ? 1 : 0;
}

// Returns 1 for any CMDF image, even when the printer has no row for the kind; the level is then
// 0. For other images it returns 0 and leaves levelOut untouched.
int ke_CMDFIF_GetLevelInfo(const void *image, const char *printerName, uint32_t kind,
                           uint32_t *levelOut) {
    const auto bytes = zv::cmdf::Of(image);
    if (!bytes.isCmdf()) return 0;
    const auto row = zv::cmdf::DataTblKind(bytes, zv::cmdf::DataTblNo(bytes, printerName), kind);
    if (levelOut != nullptr) *levelOut = row ? row->level : 0;
    return 1;
}

// The return value separates an ID that is missing from one whose data number is 0, since
// dataNoOut is 0 in both cases.
int ke_CMDFIF_GetXXDataInfo(const void *image, uint32_t xxDataTblNo, uint32_t indexSignature,
                            uint32_t dataID, uint32_t *dataNoOut) {
    const auto dataNo =
        zv::cmdf::KindDataNo(zv::cmdf::Of(image), xxDataTblNo, indexSignature, dataID);
    if (dataNoOut != nullptr) *dataNoOut = dataNo.value_or(0);
    return dataNo ? 1 : 0;
}

// Returns 0 both for an index entry that is missing and for one without rows.
uint32_t ke_CMDFIF_GetXXDataCount(const void *image, uint32_t xxDataTblNo,
                                  uint32_t indexSignature) {
    std::size_t table = 0;
    const auto rows =
        zv::cmdf::KindIndexRows(zv::cmdf::Of(image), xxDataTblNo, indexSignature, table);
    return rows ? rows->count : 0;
}

int ke_CMDFIF_GetHTdata(const void *image, const char *printerName, uint32_t dataID,
                        const void **blockOut, uint32_t *sizeOut) {
    return BlockGetter(image, printerName, BlockFamily::kHalftone, dataID, blockOut, sizeOut);
}

int ke_CMDFIF_GetCTdata(const void *image, const char *printerName, uint32_t dataID,
                        const void **blockOut, uint32_t *sizeOut) {
    return BlockGetter(image, printerName, BlockFamily::kColourTable, dataID, blockOut, sizeOut);
}

// Several types here succeed with size 0, so success must be judged by the return value, not by
// the size.
int ke_CMDFIF_GetCMSdata(const void *image, const char *printerName, uint32_t dataID,
                         const void **blockOut, uint32_t *sizeOut) {
    return BlockGetter(image, printerName, BlockFamily::kColourMatching, dataID, blockOut, sizeOut);
}

int ke_CMDFIF_GetCBCdata(const void *image, const char *printerName, uint32_t dataID,
                         const void **blockOut, uint32_t *sizeOut) {
    return BlockGetter(image, printerName, BlockFamily::kColourBalance, dataID, blockOut, sizeOut);
}

// Uses the tables of ke_CMDFIF_GetCBCdata, so the same dataID leads to the same block, but the
// size is read elsewhere: for type 1 at offset 4 instead of 12.
int ke_CMDFIF_GetCalibdata(const void *image, const char *printerName, uint32_t dataID,
                           const void **blockOut, uint32_t *sizeOut) {
    return BlockGetter(image, printerName, BlockFamily::kCalibration, dataID, blockOut, sizeOut);
}
