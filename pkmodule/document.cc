/*
 * Turns a print job's options into the packets that open and close a document. set_doc_params
 * reads the options and model flags into a DocumentParams record, and create_zvpk_doc_header then
 * walks that record and chains a DocumentStart packet with one SetDocument packet for each setting
 * that applies. The record is the only link between the two, so it must be filled first; a zero
 * code or an empty optional in it mostly means that no packet is sent. The order of steps matters
 * in both: later options override or depend on earlier fields, and the packets go out in the order
 * they are appended. The footer needs no record and holds a single DocumentEnd packet.
 */
#include "pkmodule/document.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "pkmodule/model_method.h"
#include "pkmodule/option_reader.h"

namespace {

// Document attribute numbers, in send order.
enum DocAttribute : uint16_t {
    kAttrFormat = 46,
    kAttrColorMode = 2104,
    kAttrNup = 2229,
    kAttrCopy = 2007,
    kAttrPlex = 2015,
    kAttrBind = 2016,
    kAttrBindShift = 2017,
    kAttrInputTrayName = 2030,
    kAttrPriorityArray = 2158,
    kAttrResolution = 58,
    kAttrTonerSaving = 2138,
    kAttrPureBlack = 2286,
    kAttrColorMatching = 2199,
    kAttrOutputProfile = 2252,
    kAttrBlackOverprint = 2256,
    kAttrBlackSubstitute = 2255,
    kAttrHalftone = 2198,
    kAttrColorMatchingMode = 2250,
    kAttrMedium = 2029,
    kAttrTabSheet = 2194,
    kAttrTonerReduction = 2305,
    kAttrAdditionalSheet = 2112,
    kAttr2380 = 2380,
    kAttrSmoothing = 2093,
    kAttrGradationSmoothing = 2257,
    kAttrThinLine = 2179,
    // Sent from two places with different bodies: three colorant density bytes, or 1, 1 and the
    // toner density code.
    kAttrDensity = 2259,
    kAttrAdvancedSmoothing = 2341,
    kAttrOhpPrintMode = 2281,
    kAttrSpotColorMatching = 2254,
    kAttrImageShiftX = 2040,
    kAttrImageShiftY = 2041,
    kAttrBackImageShift = 2313,
    kAttrSharpness = 3040,
    kAttrLowCompressionMode = 2327,
    kAttrLineObjectControl = 2370,
    kAttrTonerReductionMode = 2371,
    kAttrDotThinningMode = 2417,
    kAttrSpecialSmoothingMode = 2415,
    kAttrImageAdjustmentSpecialMode = 2418,
    kAttrBiColor = 308,
};

// Tested against execute_method, not model_method like the kMM flags.
constexpr uint32_t kEMColorantDensity = 0x2;
// The page size code that makes the medium packet carry a real width and length; other sizes send
// zeros there.
constexpr uint16_t kPageSizeCustom = 19;

// A table index option: 0 to `last`, anything else 0.
long zIndex(const OptionReader &r, std::string_view key, long last) {
    // Falling back to 0 keeps a bad option value from choosing a table that does not exist: with
    // `last` 4, both 5 and -1 select table 0.
    const long n = r.number(key, 0);
    return n >= 0 && n <= last ? n : 0;
}

// True when the comma-separated list holds `name` exactly.
bool zListHolds(std::string_view list, std::string_view name) {
    // Compares whole items, so "A4" is not found in "A4R,B5". For the last item the comma position
    // is npos, and substr then takes all that is left.
    while (true) {
        const std::size_t comma = list.find(',');
        if (list.substr(0, comma) == name) {
            return true;
        }
        if (comma == std::string_view::npos) {
            return false;
        }
        list.remove_prefix(comma + 1);
    }
}

// The image shifts of step 27, when the options ask for them.
std::optional<ImageShift> zImageShift(const OptionReader &r) {
    // Both options must agree; no value at all, rather than four zero shifts, keeps the header
    // from sending the shift packets.
    if (!r.is("ZVShiftStartPrintPosition", "True") || r.number("ZVShiftStartPrintPosType") != 1) {
        return std::nullopt;
    }
    const double min = r.fraction("ZVShiftPositionMin", -50.0);
    const double max = r.fraction("ZVShiftPositionMax", 50.0);
    const bool us = r.is("ZVUSType", "True");
    const auto shift = [&](std::string_view key, double factor) {
        double v = r.fraction(key, 0.0);
        if (us) {
            // With ZVUSType a value slightly over the limit is pulled back to it: with a maximum
            // of 50, 50.5 becomes 50, while 51 is left for the next test, which turns it into 0.
            // This has to run before that test.
            if (v > max && v <= 50.8) v = max;
            if (v < min && v >= -50.8) v = min;
        }
        // Out of range means no shift, not the nearest limit.
        if (v < min || v > max) v = 0.0;
        // The factor scales to tenths and sets the sign: 12.5 becomes 125 on a short edge and -125
        // on a long edge.
        return static_cast<int32_t>(saturated_int(static_cast<float>(v * factor)));
    };
    return ImageShift{shift("ZVShiftFrShortEdge", 10), shift("ZVShiftFrLongEdge", -10),
                      shift("ZVShiftBkShortEdge", 10), shift("ZVShiftBkLongEdge", -10)};
}

}  // namespace

// The header comes from new in create_zvpk_doc_header and owns its packet chain, so deleting it
// ends the chain too. Null is allowed.
void destroy_zvpk_doc_header(ZvpkDocHeader *header) {
    delete header;
}

// Counterpart for create_zvpk_doc_footer, with the same ownership; null is allowed.
void destroy_zvpk_doc_footer(ZvpkDocFooter *footer) {
    delete footer;
}

// The copies of a job.
uint32_t job_copies(const OptionList *options) {
    const OptionReader r{options};
    if (!r.present("ZVCopies")) {
        return 1;
    }
    long copies = r.number("ZVCopies");
    const long max = r.number("ZVMaxCopies", 2000);
    // The upper limit is applied first, so a ZVMaxCopies of 0 or less still yields 1 copy. With
    // the default limit 5000 becomes 2000.
    if (copies > max) copies = max;
    if (copies < 1) copies = 1;
    return static_cast<uint32_t>(copies);
}

// The media-type code of a name, with the override tables the flags select.
uint8_t get_media_type(const OptionList *options, const CommonParams &com, const char *name) {
    const long flags = options != nullptr ? OptionReader{options}.number("ZVTblMediaType") : 0;
    // A null name asks for the code that stands for no named medium; the interleaf step relies on
    // this for its starting value.
    if (name == nullptr) {
        return (com.model_method & kMMContainerForms) != 0 ? 254 : 255;
    }
    // The general table gives the answer unless an override table selected below also knows the
    // name.
    uint8_t result = find_att_medium_type(medium_type_tbl(), name);
    // The order is the priority, and it is not purely numeric: with flags 0x60 the 0x40 table is
    // asked before the 0x20 one. A selected table that lacks the name is passed over, and the
    // first that has it ends the search.
    static constexpr uint32_t kOrder[] = {0x1,    0x2,    0x4,    0x8,    0x10,  0x40,
                                          0x20,   0x80,   0x100,  0x200,  0x400, 0x800,
                                          0x1000, 0x2000, 0x4000, 0x10000};
    for (uint32_t bit : kOrder) {
        if ((static_cast<unsigned long>(flags) & bit) == 0) {
            continue;
        }
        if (const uint8_t *code = find_value(medium_type_override_tbl(bit), name)) {
            result = *code;
            break;
        }
    }
    // Container-form models use 254 in place of 255, as for a null name above; doing it last
    // covers codes from the override tables as well.
    if ((com.model_method & kMMContainerForms) != 0 && result == 255) {
        result = 254;
    }
    return result;
}

// Tenths of a millimetre for tenths of pixels.
int32_t z_pixelTomm(int64_t dpi, int64_t value) {
    // Avoids dividing by zero when no usable resolution was read; the size is then sent as 0.
    if (dpi <= 0) {
        return 0;
    }
    // At 600 dpi, 5100 pixels arrive as 51000 tenths: 51000 * 100 / 600 is 8500, times 25.4 / 100
    // gives 2159, which is 215.9 mm.
    const double mm = static_cast<double>(value) * 100.0 / static_cast<double>(dpi) * 25.4 / 100.0;
    // The fraction is judged apart from the whole part, so a positive 2158.5 rounds up to 2159.
    const double whole = std::trunc(mm);
    return static_cast<int32_t>(saturated_int(whole + (mm - whole >= 0.5 ? 1 : 0)));
}

// Fills the document record.
void set_doc_params(const OptionList *options, const CommonParams &com, long format,
                    DocumentParams *doc) {
    *doc = DocumentParams{};
    const OptionReader r{options};
    const uint32_t mm = com.model_method;

    // An unknown format leaves the defaults in place, and the header sends its format packet even
    // then.
    if (const FormatValue *f = find_format(format)) {
        doc->format_kind = f->kind;
        doc->format_text = std::string(f->text);
    }

    const bool booklet = r.present("Booklet") && !r.is("Booklet", "None");
    if (const auto nup = r.value("number-up")) {
        if (booklet) {
            char twice[16];
            // A booklet sheet holds twice the pages per side, so number-up 2 is looked up as "4"
            // in the booklet table. The key is cut to two characters, and text that is not a
            // number gives "0".
            std::snprintf(twice, sizeof(twice), "%ld", std::strtol(nup->c_str(), nullptr, 10) * 2);
            doc->pages_per_sheet =
                find_att_n_up(booklet_n_up_tbl(), std::string_view(twice).substr(0, 2));
        } else {
            doc->pages_per_sheet = find_att_n_up(n_up_tbl(), *nup);
        }
    }

    doc->color_mode = r.code("ZVColorMode", color_mode_tbl());
    // Two-colour printing replaces the code just read with 5, which the ZVColorToUseWithBlack step
    // at the end tests. It needs ZVColorMode to be present as well.
    if (r.present("ZVColorMode") && (mm & kMMTwoColors) != 0 &&
        r.is("ZVNumberOfColors", "TwoColors")) {
        doc->color_mode = 5;
    }

    // Kept for the whole function, because the interleaf step searches the same table for
    // "Manual".
    const auto trays = get_input_tray_table(zIndex(r, "ZVTblInputSlot", 4));
    if (const auto slot = r.value("InputSlot")) {
        // Auto-tray models ignore which slot was named, but InputSlot must still be present for a
        // tray to be set. A name missing from the table leaves the paper source unset.
        const InputTrayValue *tray =
            find_value(trays, (mm & kMMAutoTray) != 0 ? std::string("Auto") : *slot);
        if (tray != nullptr) doc->paper_source = *tray;
    }

    doc->copies = job_copies(options);

    if (const auto collate = r.value("Collate")) {
        // On these models uncollated output is recorded as "Group"; the comparison ignores case,
        // so "false" counts too.
        const bool as_group =
            (mm & kMMRequestOne) != 0 && ::strcasecmp(collate->c_str(), "False") == 0;
        doc->collate = find_att_collate(as_group ? "Group" : *collate);
    }
    doc->duplex = r.code("Duplex", get_duplex_table(zIndex(r, "ZVTblDuplex", 1)));

    // Booklets on these models have a fixed edge, so BindEdge and ZVBindEdgeShift are not read.
    // Just the low byte of the code, 6, reaches the packet.
    if (booklet && (mm & kMMBookletEdge) != 0) {
        doc->bind_edge = 0x30006;
        doc->bind_edge_shift = 0;
    } else {
        const auto edges = get_bindedge_table(r.number("ZVTblBindEdge"));
        if (const auto edge = r.value("BindEdge")) {
            // Client jobs that name no edge are bound left; other jobs without BindEdge keep the
            // default.
            doc->bind_edge = find_att_bindedge(edges, *edge);
        } else if ((mm & kMMClientJob) != 0) {
            doc->bind_edge = find_att_bindedge(edges, "Left");
        }
        if (r.present("ZVBindEdgeShift")) {
            long shift = r.number("ZVBindEdgeShift");
            const long max = r.number("ZVMaxGutter", 30);
            // The range is applied to the unsigned distance before the sign is set; the other way
            // round, a negative shift would be cut to 0. With the default limit, 12 on the right
            // edge becomes -120, and 40 on the left becomes 300.
            if (shift > max) shift = max;
            if (shift < 0) shift = 0;
            if (r.is("BindEdge", "Bottom") || r.is("BindEdge", "Right")) shift = -shift;
            doc->bind_edge_shift = static_cast<int32_t>(shift * 10);
        }
    }

    if (r.present("Resolution")) {
        // ZVOutputAdjustment replaces the bytes sent for the resolution, but the dpi still comes
        // from Resolution, as converting a custom page size depends on it.
        doc->resolution = r.present("ZVOutputAdjustment")
                              ? r.lookup("ZVOutputAdjustment", output_adjustment_tbl())
                              : r.lookup("Resolution", resolution_tbl());
        doc->dpi = r.number("Resolution");
    }

    doc->toner_saving = r.code("ZVTonerSaving", toner_saving_tbl());
    // Overrides whatever ZVTonerSaving gave. A nonzero result here also keeps the later
    // ZVDraftMode fallback from being used.
    if ((mm & kMMDraftSpecial) != 0 && r.is("ZVSpecialPrintMode", "Mode2")) {
        doc->toner_saving = find_att_toner_saving("True");
    }

    if ((mm & kMMHalftone) != 0) {
        doc->halftone = r.lookup("ZVHalftone", get_halftone_table(zIndex(r, "ZVTblHalftone", 1)));
    }

    // Both options must be present, and ZVPureBlackProcess must be exactly "True" or "False";
    // otherwise no packet is sent. The RGB setting goes to slot 0 and the other to slot 1.
    if (r.present("ZVPureBlackProcess") && r.present("ZVRGBPureBlackProcess") &&
        (r.is("ZVPureBlackProcess", "True") || r.is("ZVPureBlackProcess", "False"))) {
        ByteValue pairs{0x02, 0x01, 0x01, 0x02, 0x01};
        set_method_type_rgb_tbl(&pairs, 0, r.is("ZVRGBPureBlackProcess", "True"));
        set_method_type_rgb_tbl(&pairs, 1, r.is("ZVPureBlackProcess", "True"));
        doc->pure_black = pairs;
    }

    // One index picks the matching variant of several tables: black substitution, RGB matching,
    // output profiles and gradation smoothing.
    const long family = zIndex(r, "ZVTblSubstitute", 1);
    doc->black_substitute =
        r.lookup(r.present("ZVBlackSubstitute") ? "ZVBlackSubstitute" : "ZVPureBlackText",
                 get_substitute_table(family));
    doc->color_matching =
        r.lookup(r.present("ZVRGBMatchingMethod") ? "ZVRGBMatchingMethod" : "ZVMatchingMethod",
                 get_rgb_matching_method_tbl(family));
    if (const auto profile = r.value("ZVOutputProfile")) {
        if (const ProfileList *list = find_value(
                get_output_profile_table(family, (mm & kMMNewProfiles) != 0), *profile)) {
            doc->output_profile = *list;
        }
    }
    // Overprint is left unset unless pure black text is on.
    if (r.is("ZVPureBlackText", "True")) {
        doc->black_overprint = r.lookup("ZVBlackOverprint", black_overprint_tbl());
    }
    // A monitor profile forces mode 6, whatever ZVColorMatchingMode says.
    doc->color_matching_mode =
        r.present("ZVMonitorProfile") ? 6 : r.code("ZVColorMatchingMode", color_matching_tbl());

    // Must come before the ZVOHPPrintMode step, which tests the code set here.
    if (const auto media = r.value("MediaType")) {
        doc->media_type = get_media_type(options, com, media->c_str());
    }

    if (auto page = r.value("PageSize")) {
        const auto custom = r.value("ZV_PDL_ConvertUserPaper");
        // A size on the conversion list is sent as "Custom" with its own measurements in pixels.
        // They stay in pixels here and become tenths of a millimetre when the medium packet is
        // built.
        if (custom && zListHolds(*custom, *page)) {
            page = std::string("Custom");
            doc->custom_width = static_cast<int32_t>(r.number("ZVConvertUserPaperWidth"));
            doc->custom_length = static_cast<int32_t>(r.number("ZVConvertUserPaperLength"));
        }
        if (const uint16_t *size = find_value(medium_size_tbl(), *page)) {
            doc->page_size = *size;
        }
    }

    // Draft mode is a fallback that counts when neither toner saving step above set a code.
    if (doc->toner_saving == 0) {
        doc->toner_saving = r.code("ZVDraftMode", toner_saving_tbl());
    }
    doc->toner_reduction = r.lookup("ZVImageSpecialProcess", toner_reduction_tbl());

    if (const auto sheet = r.value("ZVInterleafSheet")) {
        if (const InterleafValue *row = find_value(additional_sheet_tbl(), *sheet)) {
            // Starts with the code for no named medium; rows of kind 1 keep it and skip the media
            // and print options.
            InterleafSheet interleaf{row->kind, row->bytes, get_media_type(options, com, nullptr)};
            if (row->kind != 1) {
                if (const auto media = r.value("ZVInterleafMediaType")) {
                    interleaf.media = get_media_type(options, com, media->c_str());
                }
                // For other rows the print option replaces the row's kind, with 2 as the default
                // when the option is absent.
                interleaf.kind = r.present("ZVInterleafPrint")
                                     ? r.code("ZVInterleafPrint", additional_sheet_print_tbl())
                                     : 2;
            }
            doc->interleaf = interleaf;
            // Runs after the InputSlot step so that the manual tray replaces the tray chosen
            // there. The final kind is tested, not the row's, since the print option may have
            // changed it.
            if ((mm & kMMInterleafManual) != 0 && interleaf.kind != 1) {
                if (const InputTrayValue *manual = find_value(trays, "Manual")) {
                    doc->paper_source = *manual;
                }
            }
        }
    }

    doc->image_refinement = r.code("ZVImageRefinement", image_refinement_tbl());
    doc->gradation_smoothing =
        r.lookup("ZVGradationSmoothing", get_gradation_smoothing_table(family));
    doc->line_refinement = r.code("ZVLineRefinement", line_refinement_tbl());

    // ZVSpecialPrintMode feeds up to three settings: draft toner saving, this density and dot
    // thinning, each behind its own flag.
    if ((com.execute_method & kEMColorantDensity) != 0 && r.is("ZVSpecialPrintMode", "Mode2")) {
        if (const ByteValue *density = find_value(colorant_density_tbl(), "Mode2")) {
            doc->colorant_density = *density;
        }
    }
    doc->advanced_smoothing = r.lookup("ZVAdvancedSmoothing", advance_smoothing_tbl());
    // The option has an effect just for media code 4; with other media the 0 suppresses the
    // packet.
    doc->ohp_mode = doc->media_type == 4 ? r.code("ZVOHPPrintMode", ohp_print_mode_tbl()) : 0;

    // 255 means no spot colour setting, because 0 is a value that is sent. The byte codes around
    // it use 0 for "none".
    doc->spot_color = 255;
    if (const auto spot = r.value("ZVSpotColorMatching")) {
        if (const uint8_t *value = find_value(spot_color_matching_tbl(), *spot)) {
            doc->spot_color = *value;
        }
    }

    doc->image_shift = zImageShift(r);
    doc->sharpness = r.lookup("ZVSharpness", sharpness_tbl());
    // Optional values, so that a table value of 0 can still be told from an absent option and is
    // sent.
    doc->compression = r.lookup("ZVImageCompression", low_compression_tbl());
    doc->line_control = r.lookup("ZVLineControl", line_object_control_tbl());
    doc->toner_volume = r.lookup("ZVTonerVolumeAdjustment", toner_reduction_mode_tbl());

    if ((mm & kMMNoTonerDensity) == 0) {
        doc->toner_density = r.code("ZVTonerDensity", toner_density_tbl_0());
    }
    if ((mm & kMMDotThinning) != 0) {
        doc->dot_thinning = r.code("ZVSpecialPrintMode", dot_thinning_mode_tbl());
    }
    if ((mm & kMMSpecialSmoothing) != 0) {
        doc->special_smoothing = r.code("ZVSpecialSmooth", special_smoothing_mode_tbl());
    }
    if (const auto adjust = r.value("ZVSpecialPrintAdjustment")) {
        if (const SpecialAdjustValue *value =
                find_value(image_adjustment_special_mode_tbl_0(), *adjust)) {
            doc->special_adjust = *value;
        }
    }
    // Depends on the final colour mode, so it must follow the step that sets it to 5.
    if ((mm & kMMTwoColors) != 0 && doc->color_mode == 5) {
        doc->bi_color = r.code("ZVColorToUseWithBlack", bi_color_tbl());
    }
}

// One SetDocument packet.
buflist *set_document_new(const AttrWriter &attribute, const CommonParams &com) {
    // The caller takes over the returned packet; the header builder links it into its chain.
    return attribute.packet(kOpSetDocument, com);
}

// Builds DocumentStart and the SetDocument packets in their send order.
ZvpkDocHeaderPtr create_zvpk_doc_header(DocumentParams &doc, const CommonParams &com) {
    const uint32_t mm = com.model_method;
    BuflistPtr chain;
    bool failed = false;
    const auto send = [&](const AttrWriter &w) {
        // One writer that is not ok spoils the whole header. The flag is examined after all the
        // steps, so later packets are still built and then freed with the chain.
        if (!w.ok()) {
            failed = true;
            return;
        }
        if (buflist *node = set_document_new(w, com)) {
            append_packet(chain, node);
        }
    };
    const auto send_pairs = [&](uint16_t number, const ByteValue &value) {
        send(AttrWriter(number).bytes(value.span()));
    };

    // The format and copies packets do not depend on a test, unlike the others.
    send(AttrWriter(kAttrFormat).u8(doc.format_kind).counted(doc.format_text).u8(0));
    if (doc.color_mode != 0) send(AttrWriter(kAttrColorMode).u8(doc.color_mode));
    if (doc.pages_per_sheet != 0) send(AttrWriter(kAttrNup).u8(doc.pages_per_sheet));
    send(AttrWriter(kAttrCopy).u16(doc.copies));
    if (doc.duplex != 0) send(AttrWriter(kAttrPlex).u8(doc.duplex));
    if (doc.bind_edge != 0) {
        // The stored code can be wider than a byte: 0x30006 is sent as 6.
        send(AttrWriter(kAttrBind).u8(doc.bind_edge & 0xFF));
        if ((com.model_method2 & kMM2BindShift) != 0) {
            // A negative shift travels as two's complement: -120 is sent as 0xFFFFFF88.
            send(AttrWriter(kAttrBindShift).u32(static_cast<uint32_t>(doc.bind_edge_shift)));
        }
    }
    if (doc.paper_source) {
        const InputTrayValue &tray = *doc.paper_source;
        // A table row without an entry count names one tray. Otherwise the row's tray is repeated
        // entry_count times, since the array's leading count must match the entries after it.
        if (tray.entry_count == 0) {
            send(AttrWriter(kAttrInputTrayName).u8(tray.kind_or_code).u8(0).counted(tray.name));
        } else {
            AttrWriter w(kAttrPriorityArray);
            w.u8(tray.entry_count);
            for (uint8_t i = 0; i < tray.entry_count; ++i) {
                w.u8(tray.kind_or_code).u8(0).counted(tray.name);
            }
            send(w);
        }
    }
    if (doc.resolution) send(AttrWriter(kAttrResolution).bytes(doc.resolution->span()));
    // Models with this flag take toner saving out of the document settings, even though the record
    // holds a code.
    if (doc.toner_saving != 0 && (mm & kMMTonerSavingInPageInfo) == 0)
        send(AttrWriter(kAttrTonerSaving).u8(doc.toner_saving));
    if (doc.pure_black) send_pairs(kAttrPureBlack, *doc.pure_black);
    if (doc.color_matching) send_pairs(kAttrColorMatching, *doc.color_matching);
    if (doc.output_profile) {
        AttrWriter w(kAttrOutputProfile);
        // Nested layout: each count precedes what it counts, first the profiles and then the
        // entries of each. The loops are also bounded by the array sizes, so they cannot read past
        // the record.
        w.u8(doc.output_profile->count);
        for (uint8_t p = 0;
             p < doc.output_profile->count && p < doc.output_profile->profiles.size(); ++p) {
            const OutputProfile &profile = doc.output_profile->profiles[p];
            w.u8(profile.kind).u8(profile.entry_count);
            for (uint8_t e = 0; e < profile.entry_count && e < profile.entries.size(); ++e) {
                w.u8(profile.entries[e].id)
                    .u32(profile.entries[e].number)
                    .counted(profile.entries[e].name);
            }
        }
        send(w);
    }
    if (doc.black_overprint) send_pairs(kAttrBlackOverprint, *doc.black_overprint);
    if (doc.black_substitute) send_pairs(kAttrBlackSubstitute, *doc.black_substitute);
    if (doc.halftone) send_pairs(kAttrHalftone, *doc.halftone);
    if (doc.color_matching_mode != 0)
        send(AttrWriter(kAttrColorMatchingMode).u8(doc.color_matching_mode));
    // One packet carries both medium and size, so either being known is enough to send it, with
    // the other left at its code of 0. Sizes are multiplied by 10 because z_pixelTomm takes tenths
    // of a pixel.
    if (doc.media_type != 0 || doc.page_size != 0) {
        const bool custom = doc.page_size == kPageSizeCustom;
        send(AttrWriter(kAttrMedium)
                 .u8((mm & kMMMediaTypeInPageInfo) != 0 ? 0xFF : doc.media_type)
                 .u8(0xFE)
                 .u16(doc.page_size)
                 .u32(custom ? static_cast<uint32_t>(
                                   z_pixelTomm(doc.dpi, int64_t{doc.custom_width} * 10))
                             : 0)
                 .u32(custom ? static_cast<uint32_t>(
                                   z_pixelTomm(doc.dpi, int64_t{doc.custom_length} * 10))
                             : 0)
                 .u8(3));
    }
    // Only media codes 34 and 49 get a tab sheet packet. It carries the real media code even where
    // the medium packet above sent 0xFF.
    if ((mm & kMMTabSheet) != 0 && (doc.media_type == 34 || doc.media_type == 49)) {
        send(AttrWriter(kAttrTabSheet)
                 .u8(3)
                 .u8(0)
                 .u16(0)
                 .u32(0)
                 .u8(12)
                 .u8(0)
                 .u8(0)
                 .u8(doc.media_type)
                 .u8(0xFE)
                 .u16(doc.page_size)
                 .u32(0)
                 .u32(0)
                 .u8(3));
    }
    if (doc.toner_reduction)
        send(AttrWriter(kAttrTonerReduction).bytes(doc.toner_reduction->span()));
    // The sheet's size fields are fixed and do not follow the document's page size.
    if (doc.interleaf) {
        const InterleafSheet &sheet = *doc.interleaf;
        send(AttrWriter(kAttrAdditionalSheet)
                 .u8(sheet.kind)
                 .bytes(sheet.bytes)
                 .counted("")
                 .u8(sheet.media)
                 .u8(0xFE)
                 .u16(0xFFFE)
                 .u32(0)
                 .u32(0)
                 .u8(3));
    }
    if ((mm & kMMClientJob) != 0 && (mm & kMMNo2380) == 0) send(AttrWriter(kAttr2380).u8(1));
    if (doc.image_refinement != 0) send(AttrWriter(kAttrSmoothing).u8(doc.image_refinement));
    if (doc.gradation_smoothing) send_pairs(kAttrGradationSmoothing, *doc.gradation_smoothing);
    if (doc.line_refinement != 0) send(AttrWriter(kAttrThinLine).u8(doc.line_refinement));
    // The size test guards first(3), which must not be called on a shorter span; bytes after the
    // third are not sent.
    if (doc.colorant_density && doc.colorant_density->size >= 3) {
        send(AttrWriter(kAttrDensity).bytes(doc.colorant_density->span().first(3)));
    }
    if (doc.advanced_smoothing) send_pairs(kAttrAdvancedSmoothing, *doc.advanced_smoothing);
    if (doc.ohp_mode != 0) send(AttrWriter(kAttrOhpPrintMode).u8(doc.ohp_mode));
    // Code 0 passes this test and is sent; 255 is the "none" value.
    if (doc.spot_color < 255) send(AttrWriter(kAttrSpotColorMatching).u8(doc.spot_color));
    // The front shifts need one packet per axis, while the back pair shares one. All three go out
    // together, even when some shifts are 0.
    if (doc.image_shift) {
        const ImageShift &s = *doc.image_shift;
        send(AttrWriter(kAttrImageShiftX).u32(static_cast<uint32_t>(s.front_short)));
        send(AttrWriter(kAttrImageShiftY).u32(static_cast<uint32_t>(s.front_long)));
        send(AttrWriter(kAttrBackImageShift)
                 .u8(1)
                 .u32(static_cast<uint32_t>(s.back_short))
                 .u32(static_cast<uint32_t>(s.back_long)));
    }
    if (doc.sharpness) send(AttrWriter(kAttrSharpness).bytes(doc.sharpness->span()));
    if (doc.compression) send(AttrWriter(kAttrLowCompressionMode).u8(*doc.compression));
    if (doc.line_control) send(AttrWriter(kAttrLineObjectControl).u8(*doc.line_control));
    if (doc.toner_volume) send(AttrWriter(kAttrTonerReductionMode).u8(*doc.toner_volume));
    if (doc.toner_density != 0) send(AttrWriter(kAttrDensity).u8(1).u8(1).u8(doc.toner_density));
    if (doc.dot_thinning != 0) send(AttrWriter(kAttrDotThinningMode).u8(doc.dot_thinning));
    if (doc.special_smoothing != 0)
        send(AttrWriter(kAttrSpecialSmoothingMode).u8(doc.special_smoothing));
    if (doc.special_adjust) {
        AttrWriter w(kAttrImageAdjustmentSpecialMode);
        // Any nonzero flag is sent as 1, and the level follows in that case alone, so the packet's
        // length depends on the flag.
        const uint8_t flag = doc.special_adjust->flag != 0 ? 1 : 0;
        w.u8(flag);
        if (flag == 1) w.u16(doc.special_adjust->level);
        send(w);
    }
    if (doc.bi_color != 0) send(AttrWriter(kAttrBiColor).u8(1).u8(doc.bi_color).u8(1));

    // Leaving here frees any packets already chained, so the caller gets a complete header or
    // null.
    if (failed || !chain) {
        return nullptr;
    }
    const std::array<uint8_t, 4> zeros{};
    // Built last but placed first: the finished settings are appended behind it.
    BuflistPtr start(body_packet_new(kOpDocumentStart, zeros, com));
    if (!start) {
        return nullptr;
    }
    // Ownership moves from `chain` to `start`, so one pointer frees the whole list if the next
    // step fails.
    append_packet(start, chain.release());
    // The nothrow form returns null when memory runs out, so that failure reaches the caller the
    // same way as the others.
    ZvpkDocHeaderPtr header(new (std::nothrow) ZvpkDocHeader{});
    if (!header) {
        return nullptr;
    }
    header->chain = std::move(start);
    // Collation has no packet of its own here; it travels beside the chain for the header's user.
    header->collate = doc.collate;
    return header;
}

// The DocumentEnd packet.
ZvpkDocFooterPtr create_zvpk_doc_footer(const CommonParams &com) {
    // DocumentEnd has an empty body, unlike DocumentStart with its four zero bytes.
    BuflistPtr end(body_packet_new(kOpDocumentEnd, {}, com));
    if (!end) {
        return nullptr;
    }
    ZvpkDocFooterPtr footer(new (std::nothrow) ZvpkDocFooter{});
    if (!footer) {
        return nullptr;
    }
    // Moved in after both allocations have succeeded; until then `end` frees the packet on an
    // early return.
    footer->chain = std::move(end);
    return footer;
}
