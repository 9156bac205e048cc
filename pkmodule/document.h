// The document level of the job stream: DocumentStart, the SetDocument packets in their send
// order, and DocumentEnd.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pkmodule/buftool.h"
#include "pkmodule/job_stream.h"
#include "pkmodule/option_list.h"
#include "pkmodule/value_tables.h"

// The interleaf sheet of a job: the row's kind (or the print value) and bytes, and the media.
struct InterleafSheet {
    uint8_t kind;
    std::array<uint8_t, 3> bytes;
    uint8_t media;
};

// The four image shifts as sent (tenths of a millimetre, long edges negated).
struct ImageShift {
    int32_t front_short;
    int32_t front_long;
    int32_t back_short;
    int32_t back_long;
};

// The document parameter record; values are copies of the table rows they came from.
struct DocumentParams {
    uint8_t format_kind = 0;
    std::string format_text;
    std::optional<InputTrayValue> paper_source;
    uint8_t collate = 0;
    uint8_t duplex = 0;
    uint8_t toner_density = 0;
    uint32_t bind_edge = 0;
    int32_t bind_edge_shift = 0;
    std::optional<ByteValue> resolution;
    int64_t dpi = 0;
    uint8_t color_matching_mode = 0;
    std::optional<ByteValue> halftone;
    std::optional<ByteValue> pure_black;
    std::optional<ByteValue> black_substitute;
    uint8_t color_mode = 0;
    uint8_t toner_saving = 0;
    uint8_t pages_per_sheet = 0;
    uint8_t media_type = 0;
    uint16_t page_size = 0;
    int32_t custom_width = 0;
    int32_t custom_length = 0;
    uint32_t copies = 0;
    std::optional<ByteValue> toner_reduction;
    std::optional<InterleafSheet> interleaf;
    uint8_t dot_thinning = 0;
    uint8_t special_smoothing = 0;
    uint8_t bi_color = 0;
    uint8_t image_refinement = 0;
    std::optional<ByteValue> gradation_smoothing;
    uint8_t line_refinement = 0;
    std::optional<ByteValue> black_overprint;
    std::optional<ByteValue> color_matching;
    std::optional<ProfileList> output_profile;
    std::optional<ByteValue> colorant_density;
    std::optional<ByteValue> advanced_smoothing;
    uint8_t ohp_mode = 0;
    uint8_t spot_color = 255;  // 255: not sent
    std::optional<ImageShift> image_shift;
    std::optional<ByteValue> sharpness;
    std::optional<uint8_t> compression;
    std::optional<uint8_t> line_control;
    std::optional<uint8_t> toner_volume;
    std::optional<SpecialAdjustValue> special_adjust;
};

// The document header chain and the collate value the binder header reads.
struct ZvpkDocHeader {
    BuflistPtr chain;
    uint8_t collate = 0;
};

// The document footer chain.
struct ZvpkDocFooter {
    BuflistPtr chain;
};

void destroy_zvpk_doc_header(ZvpkDocHeader *header);
void destroy_zvpk_doc_footer(ZvpkDocFooter *footer);
struct DocHeaderDeleter {
    void operator()(ZvpkDocHeader *header) const { destroy_zvpk_doc_header(header); }
};
struct DocFooterDeleter {
    void operator()(ZvpkDocFooter *footer) const { destroy_zvpk_doc_footer(footer); }
};
using ZvpkDocHeaderPtr = std::unique_ptr<ZvpkDocHeader, DocHeaderDeleter>;
using ZvpkDocFooterPtr = std::unique_ptr<ZvpkDocFooter, DocFooterDeleter>;

// Fills the document record from the options and the format number of the command line.
void set_doc_params(const OptionList *options, const CommonParams &com, long format,
                    DocumentParams *doc);
// DocumentStart and the SetDocument packets; writes the copies sent back into the record.
ZvpkDocHeaderPtr create_zvpk_doc_header(DocumentParams &doc, const CommonParams &com);
// One SetDocument packet around the attribute bytes of a writer.
buflist *set_document_new(const AttrWriter &attribute, const CommonParams &com);
// The DocumentEnd packet.
ZvpkDocFooterPtr create_zvpk_doc_footer(const CommonParams &com);
// The media-type code of a name (255, or 254 with ModelMethod bit 0x8, without a name).
uint8_t get_media_type(const OptionList *options, const CommonParams &com, const char *name);
// Tenths of a millimetre for a length in tenths of pixels at `dpi`, rounded half up.
int32_t z_pixelTomm(int64_t dpi, int64_t value);
// The copies of a job: "ZVCopies" within 1 and "ZVMaxCopies" (default 2000); 1 when absent.
uint32_t job_copies(const OptionList *options);
