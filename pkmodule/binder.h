// The binder level of the job stream: BinderStart, the SetBinder packets and BinderEnd.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "pkmodule/buftool.h"
#include "pkmodule/document.h"
#include "pkmodule/job_stream.h"
#include "pkmodule/option_list.h"
#include "pkmodule/value_tables.h"

// A cover sheet: kind, print face, paper source.
struct CoverSheet {
    uint8_t kind;
    uint8_t print_face;
    uint8_t paper_source;
};

// A gutter shift: mode, shift in hundredths of a millimetre, flag.
struct GutterShift {
    uint8_t mode;
    uint32_t shift;
    uint8_t flag;
};

// The binder parameter record; values are copies of the table rows they came from.
struct BinderParams {
    uint32_t copies = 0;
    std::optional<ByteValue> output_bin;
    std::optional<ByteValue> booklet;
    std::optional<ByteValue> inserter;
    std::optional<ByteValue> insert_sheet;
    uint8_t partition = 0;
    // Finishing, in record order.
    std::optional<ByteValue> staple;
    std::optional<ByteValue> saddle_stitch;
    std::optional<ByteValue> punch;
    std::optional<ByteValue> z_fold;
    std::optional<ByteValue> c_fold;
    std::optional<ByteValue> half_fold;
    std::optional<ByteValue> accordion_z_fold;
    std::optional<ByteValue> double_parallel_fold;
    std::optional<ByteValue> v_fold;
    std::optional<ByteValue> trimming;
    std::optional<ByteValue> multi_punch;
    uint8_t output_face = 0;
    std::optional<ByteValue> copy_set_numbering;  // attribute 2276
    std::optional<ByteValue> number_of_copy;      // attribute 2301
    std::optional<CoverSheet> front_cover;
    std::optional<CoverSheet> back_cover;
    uint16_t offset_count = 0;
    std::optional<GutterShift> gutter_shift;
    std::optional<uint16_t> trimming_width;       // attribute 2247
    std::optional<uint16_t> three_edge_trimming;  // attribute 2325
    std::optional<ByteValue> secure_release;
    uint32_t medium_criterion = 0;
};

// The binder header chain; owns the document header that the job stream sends after it.
struct ZvpkBindHeader {
    BuflistPtr chain;
    ZvpkDocHeaderPtr document;
};

// The binder footer chain; owns the document footer that the job stream sends before it.
struct ZvpkBindFooter {
    BuflistPtr chain;
    ZvpkDocFooterPtr document;
};

void destroy_zvpk_bind_header(ZvpkBindHeader *header);
void destroy_zvpk_bind_footer(ZvpkBindFooter *footer);

struct BindHeaderDeleter {
    void operator()(ZvpkBindHeader *header) const { destroy_zvpk_bind_header(header); }
};
struct BindFooterDeleter {
    void operator()(ZvpkBindFooter *footer) const { destroy_zvpk_bind_footer(footer); }
};
using ZvpkBindHeaderPtr = std::unique_ptr<ZvpkBindHeader, BindHeaderDeleter>;
using ZvpkBindFooterPtr = std::unique_ptr<ZvpkBindFooter, BindFooterDeleter>;

struct JobParams;

// Fills the binder record from the options.
void set_bind_params(const OptionList *options, const CommonParams &com, BinderParams *bind);
// BinderStart and the SetBinder packets; takes the document header on success and writes the
// effective number of copies back into the record.
ZvpkBindHeaderPtr create_zvpk_bind_header(BinderParams &bind, const JobParams &job,
                                          uint32_t doc_name_mark, ZvpkDocHeaderPtr &document,
                                          const CommonParams &com);
// One SetBinder packet around the attribute bytes of a writer.
buflist *set_binder_new(const AttrWriter &attribute, const CommonParams &com);
// The binder footer (impressions with the client-job flag, then BinderEnd); takes the document
// footer on success.
ZvpkBindFooterPtr create_zvpk_bind_footer(ZvpkDocFooterPtr &document, uint32_t impressions,
                                          const CommonParams &com);

// The gutter shift in hundredths of a millimetre for a shift in millimetres (0, 5, or rounded
// up to a multiple of 5).
uint32_t gutter_shift_hundredths(double millimetres);
