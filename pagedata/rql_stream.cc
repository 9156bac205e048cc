#include "pagedata/rql_stream.h"

#include <utility>

#include "pagedata/DIGREG/digreg_api.h"

namespace {

// Printer paper codes by the paper index of a form record.
constexpr std::array<uint8_t, 45> kPaperSizeCode = {
    127, 1,   0,   2,   20,  12, 11, 10, 100, 102, 103, 101, 30,  32,  22,
    21,  34,  105, 104, 111, 31, 35, 36, 37,  38,  39,  107, 115, 40,  106,
    3,   119, 120, 112, 113, 95, 96, 97, 98,  91,  90,  92,  122, 121, 99,
};

// Command with only its command byte.
RqlCommand SingleByte(uint8_t command) {
    RqlCommand out;
    out.Put8(command);
    return out;
}

// Appends a 16-bit value to a growable command.
void Append16(std::vector<uint8_t> &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Appends a 32-bit value to a growable command.
void Append32(std::vector<uint8_t> &out, uint32_t value) {
    Append16(out, value >> 16);
    Append16(out, value & 0xFFFF);
}

}  // namespace

// BeginJob: versions, resolution and the fixed attributes; 400 lpi for the grey-to-black path.
RqlCommand RqlPageDataStream::BeginJob(uint16_t pdlVersion, uint16_t deviceVersion,
                                       uint16_t resolution, bool grayToK400) {
    RqlCommand out;
    out.Put8(RQL_BEGIN_JOB);
    out.Put8(0xC1);
    out.Put8(0x85);
    out.Put16(pdlVersion);
    out.Put16(deviceVersion);
    out.Put8(0xC2);
    out.Put8(0x00);
    out.Put8(0xD8);
    out.Put8(0x84);
    out.Put16(resolution);
    out.Put8(0xDD);
    out.Put8(0x80);
    out.Put8(0xC8);
    out.Put8(0xF0);
    out.Put8(0x84);
    out.Put16(2048);
    if (grayToK400) {
        out.Put8(0xE9);
        out.Put8(0x84);
        out.Put16(400);
    }
    return out;
}

// EndJob: the single command byte.
RqlCommand RqlPageDataStream::EndJob() {
    return SingleByte(RQL_END_JOB);
}

// BeginMedia: paper code, custom size, media type, duplex and the fixed items.
RqlCommand RqlPageDataStream::BeginMedia(const RqlMediaHeader &media) {
    RqlCommand out;
    out.Put8(RQL_BEGIN_MEDIA);
    out.Put8(0xC3);
    out.Put8(media.paperCode);
    if (media.custom) {
        out.Put8(0xF1);
        out.Put8(0x85);
        out.Put16(media.customWidth);
        out.Put16(media.customLength);
    }
    if (media.mediaType != -1) {
        out.Put8(0xC4);
        out.Put8(static_cast<uint8_t>(media.mediaType));
    }
    out.Put8(0xC5);
    out.Put8(media.duplex);
    if (media.a5FedVertically) {
        out.Put8(0xC9);
        out.Put8(0x00);
    }
    out.Put8(0xC6);
    out.Put8(0x00);
    return out;
}

// EndMedia: the single command byte.
RqlCommand RqlPageDataStream::EndMedia() {
    return SingleByte(RQL_END_MEDIA);
}

// SetPaperSource: always three bytes.
RqlCommand RqlPageDataStream::SetPaperSource(uint8_t slot) {
    RqlCommand out;
    out.Put8(RQL_SET_PAPER_SOURCE);
    out.Put8(0xF2);
    out.Put8(slot);
    return out;
}

// BeginPage: page size (swapped for quarter-turned images), rotation, orientation, offsets, colour.
RqlCommand RqlPageDataStream::BeginPage(const RqlPageHeader &page) {
    uint16_t width = page.width;
    uint16_t height = page.height;
    if (page.rotation == 1 || page.rotation == 3) {
        std::swap(width, height);
    }
    RqlCommand out;
    out.Put8(RQL_BEGIN_PAGE);
    out.Put8(0xE7);
    out.Put8(0x85);
    out.Put16(width);
    out.Put16(height);
    out.Put8(0xDE);
    out.Put8(0x80);
    out.Put8(page.rotation);
    out.Put8(0xC8);
    out.Put8(page.orientation);
    out.Put8(0xCA);
    if (page.registration) {
        out.Put8(0xA5);
        out.Put16(static_cast<uint16_t>(page.offsetX));
        out.Put16(static_cast<uint16_t>(page.offsetY));
    } else {
        out.Put8(0xA1);
        out.Put8(0x00);
        out.Put8(0x00);
    }
    out.Put8(0xCB);
    out.Put8(page.colour);
    return out;
}

// EndPage: the single command byte.
RqlCommand RqlPageDataStream::EndPage() {
    return SingleByte(RQL_END_PAGE);
}

// BlankPage: three bytes.
RqlCommand RqlPageDataStream::BlankPage() {
    RqlCommand out;
    out.Put8(RQL_BLANK_PAGE);
    out.Put8(0xFE);
    out.Put8(0x00);
    return out;
}

// PrepareHalftoneImage: image depth and colour space.
RqlCommand RqlPageDataStream::PrepareHalftoneImage(uint8_t depth, uint8_t colourSpace) {
    RqlCommand out;
    out.Put8(RQL_PREPARE_HALFTONE);
    out.Put8(0xE6);
    out.Put8(0x80);
    out.Put8(depth);
    out.Put8(0xE5);
    out.Put8(colourSpace);
    return out;
}

// Length of the registration form, or nothing when a plane cannot be written.
std::optional<size_t> RqlPageDataStream::DigregCommandLength(const HTIBandSet &record) {
    size_t length = 6 + 2 + 4 * DIGREG_PAGE_PARAMS;
    for (const ShiftRunList *plane : record.runLists) {
        if (plane == nullptr || plane->count > kRqlMaxDigregEntries ||
            (plane->count > 0 && plane->runs == nullptr)) {
            return std::nullopt;
        }
        length += 8 + 4 * static_cast<size_t>(plane->count);
    }
    return length;
}

// PrepareHalftoneImage with the registration parameter block and the four run lists.
std::optional<std::vector<uint8_t>> RqlPageDataStream::PrepareHalftoneImageForDigreg(
    uint8_t depth, uint8_t colourSpace, const HTIBandSet &record) {
    const std::optional<size_t> length = DigregCommandLength(record);
    if (!length) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(*length);
    const RqlCommand head = PrepareHalftoneImage(depth, colourSpace);
    out.assign(head.Bytes().begin(), head.Bytes().end());
    out.push_back(0x88);
    out.push_back(DIGREG_PAGE_PARAMS);
    for (uint32_t word : record.params) {
        Append32(out, word);
    }
    for (const ShiftRunList *plane : record.runLists) {
        out.push_back(0x88);
        out.push_back(0x01);
        Append32(out, plane->count);
        out.push_back(0x9C);
        out.push_back(static_cast<uint8_t>(4 * plane->count));
        for (uint32_t i = 0; i < plane->count; ++i) {
            const ShiftRun &run = plane->runs[i];
            out.push_back(run.length);
            out.push_back(static_cast<uint8_t>(run.shift));
            out.push_back(run.zero);
            out.push_back(run.slope);
        }
    }
    return out;
}

// TransferHalftoneImage header; the band data follows as a write of its own.
RqlCommand RqlPageDataStream::TransferHalftoneImage(const RqlTransferHeader &header) {
    const bool small = header.size < 65536;
    RqlCommand out;
    out.Put8(RQL_TRANSFER_HALFTONE);
    out.Put8(0xE3);
    out.Put8(0x85);
    out.Put16(header.width);
    out.Put16(header.lines);
    out.Put8(0xE8);
    out.Put8(0xA5);
    out.Put16(static_cast<uint16_t>(header.x));
    out.Put16(static_cast<uint16_t>(header.y));
    out.Put8(0xE1);
    out.Put8(static_cast<uint8_t>(header.compression));
    out.Put8(0xD7);
    if (small) {
        out.Put8(header.signedSize ? 0xA4 : 0x84);
        out.Put16(static_cast<uint16_t>(header.size));
    } else {
        out.Put8(header.signedSize ? 0xA8 : 0x88);
        out.Put32(header.size);
    }
    if (header.planeAttributes) {
        out.Put8(0xE5);
        out.Put8(header.plane);
        out.Put8(0xE4);
        out.Put8(header.endOfPage);
    }
    if (small) {
        out.Put8(0x9D);
        out.Put16(static_cast<uint16_t>(header.size));
    } else {
        out.Put8(0x9E);
        out.Put32(header.size);
    }
    return out;
}

// Printer paper code of a paper index.
std::optional<uint8_t> RqlPageDataStream::PaperSizeCode(int32_t paperIndex) {
    if (paperIndex < 0 || static_cast<size_t>(paperIndex) >= kPaperSizeCode.size()) {
        return std::nullopt;
    }
    return kPaperSizeCode[static_cast<size_t>(paperIndex)];
}

// Inches to millimetres for the registration stage.
int inch_to_mm(double inches) {
    return static_cast<int>(inches * 25.4 + 0.5);
}
