// Colour-table records of a loaded colour data image, read with bounds: a word or payload that
// does not lie inside the image counts as missing, whatever the record's header claims.
#ifndef ZV_COLOURDATA_CT_RECORD_H
#define ZV_COLOURDATA_CT_RECORD_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace zv::colourdata {

class CtRecord {
public:
    // The printer's colour-table record dataID in the image, or an empty record.
    static CtRecord Find(const void *image, const char *printerName, uint32_t dataID);

    bool found() const { return start_ != nullptr; }
    // The size the reader reports (the payload's bytes for records that carry one).
    uint32_t size() const { return size_; }
    // Word n, stored big-endian.
    std::optional<uint32_t> Word(std::size_t n) const;
    // size() bytes from byte offset, when they lie inside the image. The image is the module's
    // own loaded copy, so a payload may be rewritten in place.
    std::span<uint8_t> Payload(std::size_t offset) const;
    // length bytes from byte offset, when they lie inside the image.
    std::span<uint8_t> Range(std::size_t offset, std::size_t length) const;

private:
    uint8_t *start_ = nullptr;
    std::size_t available_ = 0;  // bytes from start_ to the image's end
    uint32_t size_ = 0;
};

}  // namespace zv::colourdata

#endif
