// The page-data command stream: byte builders for every command, free of any I/O.
//
// Every multi-byte number is big-endian whatever the host order. The writers of
// pdrql_writers.h take their values from the printer context and hand the built bytes to the
// packet-module client; the builders here only know bytes, so they can be checked in isolation.
#ifndef ZV_PAGEDATA_RQL_STREAM_H
#define ZV_PAGEDATA_RQL_STREAM_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct HTIBandSet;

// Command bytes of the stream.
enum RqlCommandByte : uint8_t {
    RQL_BEGIN_JOB = 0x01,
    RQL_END_JOB = 0x11,
    RQL_BEGIN_MEDIA = 0x02,
    RQL_END_MEDIA = 0x12,
    RQL_SET_PAPER_SOURCE = 0x51,
    RQL_BEGIN_PAGE = 0x03,
    RQL_END_PAGE = 0x13,
    RQL_BLANK_PAGE = 0x53,
    RQL_PREPARE_HALFTONE = 0x61,
    RQL_TRANSFER_HALFTONE = 0x62,
};

// Compression codes of TransferHalftoneImage.
enum RqlCompression : uint16_t {
    RQL_COMP_NONE = 0,
    RQL_COMP_PACKBITS = 1,
    RQL_COMP_PLUV = 3,
    RQL_COMP_MMR = 4,
    RQL_COMP_JBIG = 5,
};

// A command short enough to live on the stack (every command but the registration form).
class RqlCommand {
public:
    static constexpr size_t kCapacity = 40;

    // Appends one byte.
    void Put8(uint8_t value) { bytes_[size_++] = value; }
    // Appends a 16-bit value, high byte first.
    void Put16(uint16_t value) {
        Put8(static_cast<uint8_t>(value >> 8));
        Put8(static_cast<uint8_t>(value));
    }
    // Appends a 32-bit value, most significant byte first.
    void Put32(uint32_t value) {
        Put16(static_cast<uint16_t>(value >> 16));
        Put16(static_cast<uint16_t>(value));
    }
    std::span<const uint8_t> Bytes() const { return {bytes_.data(), size_}; }
    size_t Size() const { return size_; }

private:
    std::array<uint8_t, kCapacity> bytes_{};
    size_t size_ = 0;
};

// Fields of the TransferHalftoneImage header.
struct RqlTransferHeader {
    uint16_t width = 0;  // band width in pixels
    uint16_t lines = 0;
    int16_t x = 0;
    int16_t y = 0;  // lines of the page already sent for the plane
    uint16_t compression = 0;
    uint32_t size = 0;             // bytes of band data that follow
    bool signedSize = false;       // D7 A4/A8 instead of 84/88 (MMR models, model-method 0x2)
    bool planeAttributes = false;  // E5 plane, E4 end-of-page (model-method 0x40)
    uint8_t plane = 0;
    uint8_t endOfPage = 0;
};

// Fields of BeginPage.
struct RqlPageHeader {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t rotation = 0;       // image-rotation code 0-3; 1 and 3 swap width and height
    uint8_t orientation = 0;    // 0 portrait, 1 landscape
    bool registration = false;  // CA A5 with the two offsets instead of CA A1 00 00
    int16_t offsetX = 0;
    int16_t offsetY = 0;
    uint8_t colour = 0;  // 1 colour, 0 grey
};

// Fields of BeginMedia.
struct RqlMediaHeader {
    uint8_t paperCode = 0;  // printer paper code (low byte of the paper-size code table)
    bool custom = false;    // paper index 0: custom width and length follow
    uint16_t customWidth = 0;
    uint16_t customLength = 0;
    int32_t mediaType = -1;  // -1 leaves the media type out
    uint8_t duplex = 0;
    bool a5FedVertically = false;
};

// Byte builders of the page-data commands.
class RqlPageDataStream {
public:
    static RqlCommand BeginJob(uint16_t pdlVersion, uint16_t deviceVersion, uint16_t resolution,
                               bool grayToK400);
    static RqlCommand EndJob();
    static RqlCommand BeginMedia(const RqlMediaHeader &media);
    static RqlCommand EndMedia();
    static RqlCommand SetPaperSource(uint8_t slot);
    static RqlCommand BeginPage(const RqlPageHeader &page);
    static RqlCommand EndPage();
    static RqlCommand BlankPage();
    static RqlCommand PrepareHalftoneImage(uint8_t depth, uint8_t colourSpace);
    // The registration form: the seven page parameters and each plane's run list. Returns
    // nothing when a plane record is missing or holds more entries than its one-byte length
    // field can count.
    static std::optional<std::vector<uint8_t>> PrepareHalftoneImageForDigreg(
        uint8_t depth, uint8_t colourSpace, const HTIBandSet &record);
    static RqlCommand TransferHalftoneImage(const RqlTransferHeader &header);

    // Printer paper code of a form's paper index; nothing for an index outside the table.
    static std::optional<uint8_t> PaperSizeCode(int32_t paperIndex);
    // Length of the registration form for this record, or nothing when it cannot be written.
    static std::optional<size_t> DigregCommandLength(const HTIBandSet &record);
};

// Most entries a plane's run list may have: its byte length travels in one byte.
inline constexpr uint32_t kRqlMaxDigregEntries = 63;

// Inches to whole millimetres: inches x 25.4 + 0.5, truncated toward zero.
int inch_to_mm(double inches);

#endif
