// Bounded reads of colour-table records.
#include "colourdata/ct_record.h"

#include <cstring>

#include "colour/QEMVX/cmdf_byteorder.h"
#include "colour/ZvXPKE/cmdf_reader.h"

namespace zv::colourdata {

CtRecord CtRecord::Find(const void *image, const char *printerName, uint32_t dataID) {
    CtRecord record;
    if (image == nullptr) return record;
    const std::span<const uint8_t> bytes = cmdf::ImageBytes(image);
    cmdf::Block block;
    if (!cmdf::FindBlock(bytes, printerName, cmdf::BlockFamily::kColourTable, dataID, block) ||
        block.start == nullptr)
        return record;
    // FindBlock answers pointers into the image it was given.
    record.start_ = const_cast<uint8_t *>(block.start);
    // The bytes left come from the image, not from the block's size, so the bounds hold even when
    // size is wrong.
    record.available_ = static_cast<std::size_t>(bytes.data() + bytes.size() - block.start);
    record.size_ = block.size;
    return record;
}

std::optional<uint32_t> CtRecord::Word(std::size_t n) const {
    // Dividing the bytes left avoids an overflow in 4 * n. With 11 bytes left, 11 / 4 = 2, so
    // words 0 and 1 exist and word 2 is missing.
    if (start_ == nullptr || available_ / 4 <= n) return std::nullopt;
    uint32_t stored;
    std::memcpy(&stored, start_ + 4 * n, sizeof stored);
    return CMDF_DWORDDATA(stored);
}

std::span<uint8_t> CtRecord::Payload(std::size_t offset) const {
    return Range(offset, size_);
}

std::span<uint8_t> CtRecord::Range(std::size_t offset, std::size_t length) const {
    // offset is tested first, so that available_ - offset cannot wrap below zero.
    if (start_ == nullptr || offset > available_ || length > available_ - offset) return {};
    return {start_ + offset, length};
}

}  // namespace zv::colourdata
