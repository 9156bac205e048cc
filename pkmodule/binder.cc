/*
 * Turns print options into the packets that open and close the binder level of a job. The work
 * runs in two phases: set_bind_params resolves option strings through lookup tables into a
 * BinderParams record, then create_zvpk_bind_header walks that record and emits BinderStart
 * followed by one SetBinder packet per attribute. Bits in model_method choose between alternative
 * attributes and switch whole groups on or off, in both phases. The header call also changes the
 * record's copy count, so the record must be filled first and read for copies afterwards. Document
 * header and footer ownership moves into the binder objects only when building them succeeds.
 */
#include "pkmodule/binder.h"

#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pkmodule/job_params.h"
#include "pkmodule/model_method.h"
#include "pkmodule/option_reader.h"

namespace {

// Attribute numbers handed to AttrWriter. kAttrImpression belongs to the footer; the others are
// written while the header is built.
enum BinderAttribute : uint16_t {
    kAttrImpression = 275,
    kAttrCopy = 2007,
    kAttrOutput = 2008,
    kAttrOutputBin = 2009,
    kAttrFinishing = 2010,
    kAttrName = 2091,
    kAttrInserter = 2110,
    kAttrPartition = 2122,
    kAttrControlFace = 2123,
    kAttrFrontSheet = 2173,
    kAttrBackSheet = 2174,
    kAttrBindingPrint = 2176,
    kAttrMediumCriterion = 2213,
    kAttrType = 2227,
    kAttrTrimmingValue = 2247,
    kAttrCopySetNumbering = 2276,
    kAttrInsertSheet = 2284,
    kAttrNumberOfCopy = 2301,
    kAttrVaultPrint = 2311,
    kAttrTrimmingThreeEdges = 2325,
    kAttrShiftNumberOfCopy = 2328,
    kAttrGutterShift = 2337,
    kAttrFinishingUnits = 2392,
};

// Compared with doc_name_mark to pick the code set of the document name; a mark matching neither
// constant takes the default branch.
constexpr uint32_t kMarkUtf8 = 2;
constexpr uint32_t kMarkOther = 3;
// Index of the first of four bytes in a copy-set row that are overwritten with the starting
// number, so indexes 3 to 6 change.
constexpr std::size_t kCopySetStart = 3;
// Zero-based index 21 is the position; 20 is the value stored there.
constexpr std::size_t kCopySetByte20 = 21;

// A fold looked up by its option and its setting option together.
std::optional<ByteValue> zFold(const OptionReader &r, std::string_view key,
                               std::string_view setting_key, SettingTable table) {
    const auto v = r.value(key);
    if (!v) {
        return std::nullopt;
    }
    // A missing setting does not end the search: null is passed on and the table decides whether a
    // row exists for the option alone.
    const auto setting = r.value(setting_key);
    const ByteValue *bytes = find_setting_value(table, *v, setting ? setting->c_str() : nullptr);
    return bytes != nullptr ? std::optional<ByteValue>(*bytes) : std::nullopt;
}

// The output-bin value of step 1.
std::optional<ByteValue> zOutputBin(const OptionReader &r) {
    const auto bin = r.value("OutputBin");
    if (!bin) {
        return std::nullopt;
    }
    // Table numbers up to 0 and 1 name fixed tables; from 2 on the number selects a finisher
    // group, and the bins then depend on ZVFinisher.
    const long table = r.number("ZVTblOutputBin", 0);
    BytesTable bins;
    if (table <= 0) {
        bins = output_bin_tbl_1();
    } else if (table == 1) {
        bins = output_bin_tbl_2();
    } else {
        const auto finisher = r.value("ZVFinisher");
        if (!finisher) {
            return std::nullopt;
        }
        for (const FinisherRow &row : finisher_group_table(table)) {
            // A null code marks the end of the group's rows, and must be tested before strcasecmp
            // reads it.
            if (row.code == nullptr) {
                break;
            }
            if (::strcasecmp(row.code, finisher->c_str()) == 0) {
                bins = row.output_bins;
                break;
            }
        }
    }
    // When no finisher row matched, bins is still default-constructed and the lookup runs on that.
    const ByteValue *value = find_value(bins, *bin);
    return value != nullptr ? std::optional<ByteValue>(*value) : std::nullopt;
}

// The cover of step 10 from its options.
std::optional<CoverSheet> zCover(const OptionReader &r, std::string_view key,
                                 std::string_view face_key, std::string_view source_key,
                                 BytesTable sheets, CodeTable faces) {
    const auto sheet = r.lookup(key, sheets);
    if (!sheet) {
        return std::nullopt;
    }
    // The row supplies defaults for all three fields; an option value other than "True" keeps them
    // unchanged.
    CoverSheet cover{sheet->bytes[0], sheet->bytes[1], sheet->bytes[2]};
    // With "True" the face and paper source come from their own options instead of the row, and an
    // absent option gives 0.
    if (r.is(key, "True")) {
        const auto face = r.value(face_key);
        cover.print_face = face ? find_binder_PrintFace(faces, *face) : 0;
        const auto source = r.value(source_key);
        const CodeTable trays =
            get_tray_alias_table(r.present("ZVTblTrayAlias") ? r.number("ZVTblTrayAlias") : 0);
        cover.paper_source = source ? find_att_binder_TrayAlias(trays, *source) : 0;
    }
    return cover;
}

// The gutter shift of step 11.
std::optional<GutterShift> zGutterShift(const OptionReader &r) {
    const auto creep = r.value("ZVCreep");
    if (!creep) {
        return std::nullopt;
    }
    const auto setting = r.value("ZVDisplacementCorrection");
    // Only bytes 0 and 5 of the row are used, as mode and flag; the shift between them stays 0
    // unless the manual branch below computes it.
    const ByteValue *row =
        find_setting_value(gutter_shift_type_tbl(), *creep, setting ? setting->c_str() : nullptr);
    if (row == nullptr) {
        return std::nullopt;
    }
    GutterShift shift{row->bytes[0], 0, row->bytes[5]};
    if (r.is("ZVCreep", "True") && setting && ::strcasecmp(setting->c_str(), "Manual") == 0) {
        const double min = r.fraction("ZVMINGutterShiftNum", 0.0);
        const double max = r.fraction("ZVMAXGutterShiftNum", 10.0);
        const double fallback = r.fraction("ZVDefaultGutterShiftNum", 0.0);
        double value = r.fraction("ZVGutterShiftNum", fallback);
        // Values slightly above the maximum are pulled down to it before the range test, which
        // would otherwise replace them with the fallback. With the default maximum 10.0, 10.16
        // becomes 10.0, while 10.2 is left alone and ends as the fallback.
        if (r.is("ZVUSType", "True") && value > max && value <= 10.16) {
            value = max;
        }
        // Out-of-range input is replaced by the fallback, not clamped to the nearer limit.
        if (value < min || value > max) {
            value = fallback;
        }
        shift.shift = gutter_shift_hundredths(value);
    }
    return shift;
}

// The trimming width of step 12, in tenths of a millimetre.
uint16_t zTrimmingWidth(const OptionReader &r, bool three_edges) {
    // Each limit has its own option; the two trimming kinds differ only in the defaults and in the
    // adjustments below.
    const double min = r.fraction("ZVUITrimValMin", three_edges ? 2.0 : -10.3);
    const double max = r.fraction("ZVUITrimValMax", three_edges ? 20.0 : 10.2);
    const double fallback = r.fraction("ZVUIAdjustTrimNumDefault", three_edges ? 2.0 : 0.0);
    double value = r.fraction("ZVAdjustTrimNum", fallback);
    if (r.is("ZVUSType", "True")) {
        if (three_edges) {
            // With the default limits, 20.05 becomes 20.0 and exactly 2.1 becomes 2.0. This has to
            // precede the range test, or 20.05 would turn into the fallback.
            if (value > max && value <= 20.1) value = max;
            // Only the upper side and this single value are adjusted for three edges; the other
            // kind adjusts only its lower side, so -10.4 becomes -10.3 by default.
            if (value == 2.1) value = min;
        } else if (value < min && value >= -10.5) {
            value = min;
        }
    }
    if (value < min || value > max) {
        value = fallback;
    }
    // Negative widths travel as 16-bit two's complement: -10.3 gives -103, stored as 0xFF99.
    return static_cast<uint16_t>(saturated_int(static_cast<float>(value * 10)));
}

// True when a finishing value's last two bytes are not zero (the "True" rows).
bool zIsOn(const ByteValue &value) {
    // The size test keeps short rows from being read as on; they count as off.
    return value.size >= 4 && (value.bytes[2] != 0 || value.bytes[3] != 0);
}

}  // namespace

// Deleting the header also frees its packet chain and the document header it holds, through their
// smart pointers. Null is accepted, as delete ignores it.
void destroy_zvpk_bind_header(ZvpkBindHeader *header) {
    delete header;
}

void destroy_zvpk_bind_footer(ZvpkBindFooter *footer) {
    delete footer;
}

// Hundredths of a millimetre, rounded up to a multiple of 5.
uint32_t gutter_shift_hundredths(double millimetres) {
    const float scaled = static_cast<float>(millimetres * 100);
    // Written as a negated comparison so that NaN also yields 0 instead of reaching the integer
    // conversion.
    if (!(scaled > 0)) {
        return 0;  // shifts below zero are not sent
    }
    const auto n = static_cast<uint32_t>(saturated_int(scaled));
    if (n == 0) return 0;
    if (n <= 5) return 5;
    // Integer division does the rounding: 1.23 mm is 123, then 127 / 5 is 25, giving 125. An exact
    // multiple such as 120 stays 120.
    return (n + 4) / 5 * 5;
}

// Fills the binder record.
void set_bind_params(const OptionList *options, const CommonParams &com, BinderParams *bind) {
    *bind = BinderParams{};
    const OptionReader r{options};
    const uint32_t mm = com.model_method;

    bind->output_bin = zOutputBin(r);

    // With this flag a booklet value is looked up even when the option is absent, using the "None"
    // row; without it, "None" or an absent option leaves the field empty and no attribute is sent.
    if ((mm & kMMBooklet) != 0) {
        const auto booklet = r.value("Booklet");
        if (const ByteValue *value =
                find_value(booklet_tbl(), booklet ? *booklet : std::string("None"))) {
            bind->booklet = *value;
        }
    } else if (r.present("Booklet") && !r.is("Booklet", "None")) {
        bind->booklet = r.lookup("Booklet", booklet_tbl());
    }

    bind->copies = job_copies(options);

    if (r.present("ZVInserter")) {
        // The same option feeds one of two fields with different tables and attribute numbers, so
        // at most one of them is set.
        if ((mm & kMMContainerForms) != 0) {
            bind->insert_sheet = r.lookup("ZVInserter", inserter3_tbl());
        } else {
            bind->inserter = r.lookup("ZVInserter", inserter_tbl());
        }
    }

    if (const auto partition = r.value("ZVOutputPartition")) {
        auto count = static_cast<int16_t>(r.number("ZVOffsetNum", 1));
        const auto limit = static_cast<int16_t>(r.number("ZVUIOffsetMax", 9999));
        const long which = r.number("ZVTblOutputPartition", 0);
        // Numbers outside 0 to 3 fall back to table 0.
        const auto table = output_partition_table(which >= 0 && which <= 3 ? which : 0);
        const PartitionValue *row = nullptr;
        // An invalid count becomes 1 and uses the ordinary table, even for "offset". So "offset"
        // with ZVOffsetNum 3 takes the branch below and stores 3, while ZVOffsetNum 0 ends here
        // with 1.
        if (count < 1 || count > limit) {
            count = 1;
            row = find_value(table, *partition);
        } else if (::strcasecmp(partition->c_str(), "offset") == 0 && count != 1) {
            bind->offset_count = static_cast<uint16_t>(count);
            row = find_value(output_partition_offset_tbl(), *partition);
        } else {
            row = find_value(table, *partition);
        }
        if (row != nullptr) {
            bind->partition = row->partition;
            // Rows from any table can ask for the count to be sent; otherwise offset_count stays 0
            // and its attribute is omitted.
            if (row->with_count != 0) {
                bind->offset_count = static_cast<uint16_t>(count);
            }
        }
    }

    // StapleLocation is ignored unless Collate names a stapling mode.
    if (r.is("Collate", "Staple") || r.is("Collate", "StapleCollate") ||
        r.is("Collate", "StapleGroup")) {
        bind->staple = r.lookup("StapleLocation", staple_location_tbl());
    }
    bind->saddle_stitch = r.lookup("ZVSaddleStitch", saddle_stitch_tbl());
    bind->punch = r.lookup("ZVPunch", punch_tbl());
    bind->z_fold = r.lookup("ZVZfolding", folding_tbl());
    bind->v_fold = r.lookup("ZVVfolding", Vfolding_tbl());
    bind->c_fold = zFold(r, "ZVCfolding", "ZVCfoldSetting", Cfolding_tbl());
    bind->half_fold = zFold(r, "ZVHalfFolding", "ZVHalfFoldSetting", HalfFolding_tbl());
    bind->accordion_z_fold =
        zFold(r, "ZVAccordionZfolding", "ZVAccordionZfoldSetting", AccordionZfolding_tbl());
    bind->double_parallel_fold = zFold(r, "ZVDoubleParallelFolding", "ZVDoubleParallelFoldSetting",
                                       DoubleParallelFolding_tbl());
    bind->trimming = r.lookup("ZVTrimming", trimming_tbl());

    if (const auto face = r.value("ZVOutputFace")) {
        // An unknown face leaves output_face at 0, which the header builder treats as not set.
        if (const uint8_t *code = find_value(output_face_tbl_1(), *face)) {
            bind->output_face = *code;
        }
    }
    bind->multi_punch = r.lookup("ZVMultiPunch", multi_punch_tbl());

    if (r.present("ZVCopySetNumbering")) {
        const auto start = static_cast<uint32_t>(r.number("ZVStartingNumber", 1));
        const bool second = (mm & kMMContainerForms) != 0;
        auto value =
            r.lookup("ZVCopySetNumbering", second ? number_copies_2_tbl() : number_copies_tbl());
        if (value) {
            for (int i = 0; i < 4; ++i) {
                // Most significant byte first: a start of 258 writes 0, 0, 1, 2. The change lands
                // in this copy of the row, which is then stored in the record.
                value->bytes[kCopySetStart + i] = static_cast<uint8_t>(start >> (24 - 8 * i));
            }
            if (second && (mm & kMMCopySetByte20) != 0) {
                value->bytes[kCopySetByte20] = 20;
            }
            (second ? bind->number_of_copy : bind->copy_set_numbering) = value;
        }
    }

    if ((mm & kMMCovers) != 0) {
        bind->front_cover = zCover(r, "ZVSetFrontSheet", "ZVFrontPrintOn", "ZVFrontPaperSrc",
                                   bind_front_sheet_type_tbl(), bind_print_face_type_tbl());
        bind->back_cover = zCover(r, "ZVSetBackSheet", "ZVBackPrintOn", "ZVBackPaperSrc",
                                  bind_back_sheet_type_tbl(), bind_print_face_type_tbl_2());
    }

    bind->gutter_shift = zGutterShift(r);

    // Both options must agree before a width is computed, and the model flag decides which of the
    // two trimming attributes receives it.
    if (r.is("ZVTrimming", "True") && r.is("ZVAdjustTrim", "Manual")) {
        if ((mm & kMMThreeEdges) != 0) {
            bind->three_edge_trimming = zTrimmingWidth(r, true);
        } else {
            bind->trimming_width = zTrimmingWidth(r, false);
        }
    }

    bind->secure_release = r.lookup("ZVVaultPrint", vault_print_tbl());

    // The two cannot both stay in the record. A saddle stitch that is on removes the V fold; one
    // that is off gives way to it. This needs both lookups to be finished.
    if (bind->v_fold && bind->saddle_stitch) {
        if (zIsOn(*bind->saddle_stitch)) {
            bind->v_fold.reset();
        } else {
            bind->saddle_stitch.reset();
        }
    }
    // Each has_value() adds 0 or 1. With more than one fold present none is preferred: a Z fold
    // plus a half fold drops both. The V fold is not counted here.
    const int folds = bind->z_fold.has_value() + bind->c_fold.has_value() +
                      bind->half_fold.has_value() + bind->accordion_z_fold.has_value() +
                      bind->double_parallel_fold.has_value();
    if (folds > 1) {
        bind->z_fold.reset();
        bind->c_fold.reset();
        bind->half_fold.reset();
        bind->accordion_z_fold.reset();
        bind->double_parallel_fold.reset();
    }

    // Stores the flag bit itself; the header builder tests only for nonzero.
    bind->medium_criterion = (mm & kMMMediumCriterion) != 0 ? kMMMediumCriterion : 0;
}

// One SetBinder packet.
buflist *set_binder_new(const AttrWriter &attribute, const CommonParams &com) {
    // May yield null. The header builder tolerates that for optional attributes, while the footer
    // treats it as failure.
    return attribute.packet(kOpSetBinder, com);
}

// Builds BinderStart and the SetBinder packets.
ZvpkBindHeaderPtr create_zvpk_bind_header(BinderParams &bind, const JobParams &job,
                                          uint32_t doc_name_mark, ZvpkDocHeaderPtr &document,
                                          const CommonParams &com) {
    const uint32_t mm = com.model_method;
    // Read while the caller still owns the document header; a null document counts as collate 0.
    const uint8_t collate = document ? document->collate : 0;
    BuflistPtr chain;
    bool failed = false;
    // Sends one attribute; `required` ones fail the header when their packet cannot be made.
    const auto send = [&](const AttrWriter &w, bool required = false) {
        // A writer that is not ok fails the header even for an optional attribute. Failure is only
        // recorded here, so later sends still run and the result is decided once at the end.
        if (!w.ok()) {
            failed = true;
            return;
        }
        buflist *node = set_binder_new(w, com);
        if (node == nullptr) {
            // An optional attribute whose packet cannot be made is left out without failing the
            // header.
            failed = failed || required;
            return;
        }
        append_packet(chain, node);
    };

    if ((mm & kMMClientJob) != 0) {
        send(AttrWriter(kAttrType).u8(2), true);
        const uint16_t code_set = doc_name_mark == kMarkOther  ? 17
                                  : doc_name_mark == kMarkUtf8 ? 1010
                                                               : 3;
        // strnlen bounds the name by its array, so a name filling it without a terminator is still
        // read correctly.
        const std::string_view name(job.doc_name, strnlen(job.doc_name, sizeof(job.doc_name)));
        send(AttrWriter(kAttrName).u16(code_set).counted(name));
    }
    // Collate 0 or 8 forces one copy, so 5 requested copies become 1. The result is written back
    // for the caller, and must be settled before the next packet is built.
    bind.copies = collate == 0 || collate == 8 ? 1 : bind.copies;
    send(AttrWriter(kAttrCopy).u16(bind.copies), true);

    if (bind.output_bin) send(AttrWriter(kAttrOutputBin).bytes(bind.output_bin->span()));
    if (bind.booklet) send(AttrWriter(kAttrBindingPrint).bytes(bind.booklet->span()));
    if (collate != 0) send(AttrWriter(kAttrOutput).u8(collate));
    if (bind.inserter) send(AttrWriter(kAttrInserter).bytes(bind.inserter->span()));
    if (bind.insert_sheet) send(AttrWriter(kAttrInsertSheet).bytes(bind.insert_sheet->span()));
    if (bind.partition != 0) send(AttrWriter(kAttrPartition).u8(bind.partition));
    if (bind.offset_count != 0) send(AttrWriter(kAttrShiftNumberOfCopy).u16(bind.offset_count));
    if ((mm & kMMClientJob) != 0) {
        // This array fixes the order of values inside the attribute. It differs from the record's
        // field order: the V fold comes before the C fold.
        const std::optional<ByteValue> *finishing[] = {
            &bind.staple,    &bind.saddle_stitch,    &bind.punch,
            &bind.z_fold,    &bind.v_fold,           &bind.c_fold,
            &bind.half_fold, &bind.accordion_z_fold, &bind.double_parallel_fold,
            &bind.trimming};
        AttrWriter w(kAttrFinishing);
        unsigned count = 0;
        // The count byte precedes the values, so they are counted in a separate pass. Staple and
        // punch alone give 2, then the staple bytes, then the punch bytes; with none set, no
        // packet is sent.
        for (const auto *value : finishing) count += value->has_value() ? 1 : 0;
        if (count > 0) {
            w.u8(count);
            for (const auto *value : finishing) {
                if (value->has_value()) w.bytes((*value)->span());
            }
            send(w);
        }
    }
    if (bind.medium_criterion != 0) {
        send(AttrWriter(kAttrMediumCriterion).u8(0xFE).u8(0xFE).u16(0xFFFE).u32(0).u32(0).u8(3));
    }
    if (bind.multi_punch) send(AttrWriter(kAttrFinishingUnits).bytes(bind.multi_punch->span()));
    if (bind.output_face != 0) send(AttrWriter(kAttrControlFace).u8(bind.output_face));
    if (bind.copy_set_numbering)
        send(AttrWriter(kAttrCopySetNumbering).bytes(bind.copy_set_numbering->span()));
    if (bind.number_of_copy) send(AttrWriter(kAttrNumberOfCopy).bytes(bind.number_of_copy->span()));
    // The pairs hold pointers into the record, so both covers share one layout without being
    // copied.
    for (const auto &[number, cover] : {std::pair{kAttrFrontSheet, &bind.front_cover},
                                        std::pair{kAttrBackSheet, &bind.back_cover}}) {
        if (*cover) {
            send(AttrWriter(number)
                     .u8((*cover)->kind)
                     .u8((*cover)->print_face)
                     .u8((*cover)->paper_source)
                     .u8(0)
                     .u8(0)
                     .u8(0xFF)
                     .u8(0xFE)
                     .u16(0xFFFE)
                     .u32(0)
                     .u32(0)
                     .u8(3));
        }
    }
    if (bind.gutter_shift) {
        send(AttrWriter(kAttrGutterShift)
                 .u8(bind.gutter_shift->mode)
                 .u32(bind.gutter_shift->shift)
                 .u8(bind.gutter_shift->flag));
    }
    // Presence is tested through the optional, not the value, so a width of 0 is still sent.
    if (bind.trimming_width) send(AttrWriter(kAttrTrimmingValue).u16(*bind.trimming_width).u8(3));
    if (bind.three_edge_trimming) {
        send(AttrWriter(kAttrTrimmingThreeEdges)
                 .u16(0x7FFF)
                 .u16(0x7FFF)
                 .u16(*bind.three_edge_trimming)
                 .u8(3));
    }
    if (bind.secure_release) send(AttrWriter(kAttrVaultPrint).bytes(bind.secure_release->span()));

    // Returning here frees the collected packets and leaves the document header with the caller.
    if (failed) {
        return nullptr;
    }
    const std::array<uint8_t, 4> zeros{};
    BuflistPtr start(body_packet_new(kOpBinderStart, zeros, com));
    if (!start) {
        return nullptr;
    }
    // BinderStart is made last but heads the chain. The chain is not empty at this point, because
    // the copies packet is required.
    append_packet(start, chain.release());
    ZvpkBindHeaderPtr header(new (std::nothrow) ZvpkBindHeader{});
    if (!header) {
        return nullptr;
    }
    header->chain = std::move(start);
    // The document header is taken only after the last step that can fail, so a null return never
    // consumes it.
    header->document = std::move(document);
    return header;
}

// Builds the binder footer.
ZvpkBindFooterPtr create_zvpk_bind_footer(ZvpkDocFooterPtr &document, uint32_t impressions,
                                          const CommonParams &com) {
    BuflistPtr chain;
    // Without this flag the footer chain consists of BinderEnd alone.
    if ((com.model_method & kMMClientJob) != 0) {
        chain.reset(set_binder_new(AttrWriter(kAttrImpression).u32(impressions), com));
        if (!chain) {
            return nullptr;
        }
    }
    buflist *end = body_packet_new(kOpBinderEnd, {}, com);
    if (end == nullptr) {
        return nullptr;
    }
    // The end packet must follow the impressions packet; from here the chain owns it, so a failed
    // allocation below frees both.
    append_packet(chain, end);
    ZvpkBindFooterPtr footer(new (std::nothrow) ZvpkBindFooter{});
    if (!footer) {
        return nullptr;
    }
    footer->chain = std::move(chain);
    // As in the header, ownership of the document footer moves only once nothing else can fail.
    footer->document = std::move(document);
    return footer;
}
