/*
 * Checks the bytes that printer options turn into when document and binder headers and footers are
 * built. Option pairs become an option list, the list and a set of flag words fill parameter
 * structs, and those are built into packet chains. A separate stream reader then takes the chains
 * apart, so the expected values do not depend on the code that wrote them. Large tables check one
 * attribute per case, while other tests fix the order of attributes, the handover of the document
 * part to the binder part, and the numeric conversions. The last test runs the zvjob-dump program
 * on a joined stream and on a truncated one.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pkmodule/binder.h"
#include "pkmodule/document.h"
#include "pkmodule/job_params.h"
#include "pkmodule/value_tables.h"
#include "tests/pkmodule/test_support.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Pairs = std::vector<std::pair<const char *, const char *>>;
using zvtest::TempDir;

zvtest::Options OptionsOf(const Pairs &pairs) {
    // The list starts as null and its address is passed, so adding can set the head. With no pairs
    // it stays null, which means that the cases with empty options also check that the setters
    // accept a null list.
    OptionList *list = nullptr;
    for (const auto &[k, v] : pairs) option_list_add(&list, k, v, 1);
    return zvtest::Options(list);
}

// Every packet of a chain as read by the independent reader.
std::vector<zvjobdump::Packet> Read(const buflist *chain) {
    // The check on the error text is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value. After a read error the packets found so far are still returned, so a test
    // may report follow-up failures as well.
    const auto stream = zvjobdump::read_job_stream(zvtest::Stream(chain));
    EXPECT_EQ(stream.error, "");
    return stream.packets;
}

// The Set attributes of a chain, in order.
std::vector<std::pair<uint16_t, Bytes>> Attributes(const buflist *chain) {
    std::vector<std::pair<uint16_t, Bytes>> attributes;
    // Packet borders are dropped here: the attributes of successive packets form one flat list,
    // and packets without attributes add nothing. Repeated numbers are kept, so comparing the
    // whole list also catches an attribute that is sent twice.
    for (const auto &p : Read(chain)) {
        for (const auto &a : p.attributes) attributes.emplace_back(a.number, a.value);
    }
    return attributes;
}

// The value of one attribute of a chain, or none.
std::optional<Bytes> Attribute(const buflist *chain, uint16_t number) {
    // The first attribute with the number wins. An attribute that is not in the chain gives
    // nullopt, which is not equal to an attribute with an empty value, so the tables can tell "not
    // sent" from "sent without bytes".
    for (const auto &[n, value] : Attributes(chain)) {
        if (n == number) return value;
    }
    return std::nullopt;
}

Bytes Text(std::initializer_list<uint8_t> head, const std::string &text,
           std::initializer_list<uint8_t> tail = {}) {
    // The text goes in without a terminator and without a length, so a length byte must be written
    // by hand in the head. For "CASSETTE1" the head ends in 0x09, the number of its characters. A
    // closing zero, as after "level3", is given as the tail.
    Bytes b(head);
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), tail);
    return b;
}

// A document header built from options.
ZvpkDocHeaderPtr DocHeader(const Pairs &pairs, CommonParams com, long format = 0) {
    // The options stay in a local variable until the header has been built. The same flags go into
    // both steps, since they can decide what is read from the options as well as what is sent.
    auto options = OptionsOf(pairs);
    DocumentParams doc;
    set_doc_params(options.get(), com, format, &doc);
    return create_zvpk_doc_header(doc, com);
}

CommonParams Com(uint32_t mm = 0, uint32_t mm2 = 0, uint32_t em = 0) {
    // The values are matched to the struct by position, so a change in the field order of
    // CommonParams must be repeated here. No department is set, which keeps the expected attribute
    // lists free of anything that depends on one.
    return CommonParams{mm, mm2, em, kNoDepartment, 0, 0};
}

TEST(DocumentHeader, WithoutOptionsHoldsFormatAndCopyOnly) {
    // This is the baseline for the tables below: with no options and no flags set, the start
    // packet is followed by two attributes, 46 and a copy count of 1. Anything more in another
    // test comes from its options or flags.
    const auto header = DocHeader({}, Com());
    ASSERT_TRUE(header);
    const auto packets = Read(header->chain.get());
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0].operation, 23);
    EXPECT_EQ(packets[0].body, Bytes(4, 0));
    EXPECT_EQ(
        Attributes(header->chain.get()),
        (std::vector<std::pair<uint16_t, Bytes>>{{46, {0x27, 0x00, 0x00}}, {2007, {0x00, 0x01}}}));
    // The footer is a chain of its own, with one packet and no body.
    const auto footer = create_zvpk_doc_footer(Com());
    ASSERT_TRUE(footer);
    const auto end = Read(footer->chain.get());
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].operation, 25);
    EXPECT_EQ(end[0].body_length, 0);
}

TEST(DocumentHeader, AttributeBytesFollowTheValueTables) {
    struct Case {
        const char *name;
        // Many cases come in pairs that differ in one option or flag, so that the pair shows what
        // makes the difference. Two-up printing gives 03 for 2229 alone and 04 with a left
        // booklet, and "OHP" media sends 2281 where "COLOR" media does not.
        Pairs options;
        // Flag bits can enable an attribute or hold it back. Bit 0x4000 is needed for 2198, and
        // bit 0x1 of the second word for the bind shift. In the other direction, 0x200000 drops
        // the toner density, 0x2 drops the toner saving, and adding 0x20000000 to 0x8000000 drops
        // 2380.
        CommonParams com;
        long format;
        // One attribute is compared per case and the others in the header are ignored, so a new
        // attribute does not disturb these cases. It does show up in the baseline test or in the
        // order test if their options trigger it.
        uint16_t number;
        // The value nullopt means the attribute must be absent, which differs from a value that
        // says "off": ZVSpotColorMatching "False" sends 00 while "None" sends nothing. Numbers are
        // big-endian, and negative ones are in two's complement, so the bind shift FF FF FE D4 is
        // -300.
        std::optional<Bytes> value;
    };
    // Lengths are sent in tenths of a millimetre. A page width of 2000 pixels at 600 dpi is 84.67
    // mm, sent as 847 or 0x034F. The start shift of 1.5 becomes 15, and the 2 from the long edge
    // becomes -20 (FF FF FF EC), as that direction changes sign. Copies are held between 1 and
    // 2000: 5000 gives 07 D0 and -4 gives 00 01. Some values are a count followed by pairs, such
    // as 2198 with 06 and then six pairs of two bytes.
    const std::vector<Case> cases{
        {"format 1", {}, Com(), 1, 46, Text({0x06, 0x06}, "level3", {0x00})},
        {"format 2", {}, Com(), 2, 46, Bytes{0x83, 0x00, 0x00}},
        {"n-up with booklet",
         {{"number-up", "2"}, {"Booklet", "Left"}},
         Com(),
         0,
         2229,
         Bytes{0x04}},
        {"n-up without booklet", {{"number-up", "2"}}, Com(), 0, 2229, Bytes{0x03}},
        {"bind edge right",
         {{"BindEdge", "Right"}, {"ZVBindEdgeShift", "45"}},
         Com(0, 1),
         0,
         2016,
         Bytes{0x04}},
        {"bind shift right",
         {{"BindEdge", "Right"}, {"ZVBindEdgeShift", "45"}},
         Com(0, 1),
         0,
         2017,
         Bytes{0xFF, 0xFF, 0xFE, 0xD4}},
        {"bind shift needs bit",
         {{"BindEdge", "Right"}, {"ZVBindEdgeShift", "45"}},
         Com(),
         0,
         2017,
         std::nullopt},
        {"booklet edge",
         {{"Booklet", "Left"}, {"BindEdge", "Top"}},
         Com(0x40000),
         0,
         2016,
         Bytes{0x06}},
        {"default left edge", {}, Com(0x8000000), 0, 2016, Bytes{0x04}},
        {"custom page",
         {{"PageSize", "Postcard"},
          {"ZV_PDL_ConvertUserPaper", "Postcard,A5"},
          {"ZVConvertUserPaperWidth", "2000"},
          {"Resolution", "600"}},
         Com(),
         0,
         2029,
         Bytes{0x00, 0xFE, 0x00, 0x13, 0x00, 0x00, 0x03, 0x4F, 0x00, 0x00, 0x00, 0x00, 0x03}},
        {"a4 any case",
         {{"PageSize", "A4"}},
         Com(),
         0,
         2029,
         Bytes{0x00, 0xFE, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"no page",
         {{"PageSize", "None"}, {"MediaType", "HEAVY2"}},
         Com(0x1),
         0,
         2029,
         Bytes{0xFF, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"spot false", {{"ZVSpotColorMatching", "False"}}, Com(), 0, 2254, Bytes{0x00}},
        {"spot none", {{"ZVSpotColorMatching", "None"}}, Com(), 0, 2254, std::nullopt},
        {"shift x",
         {{"ZVShiftStartPrintPosition", "True"},
          {"ZVShiftStartPrintPosType", "1"},
          {"ZVShiftFrShortEdge", "1.5"},
          {"ZVShiftFrLongEdge", "2"}},
         Com(),
         0,
         2040,
         Bytes{0, 0, 0, 15}},
        {"shift y",
         {{"ZVShiftStartPrintPosition", "True"},
          {"ZVShiftStartPrintPosType", "1"},
          {"ZVShiftFrShortEdge", "1.5"},
          {"ZVShiftFrLongEdge", "2"}},
         Com(),
         0,
         2041,
         Bytes{0xFF, 0xFF, 0xFF, 0xEC}},
        // Numbers in options can be anything: past the 32-bit range they are held at its end.
        {"shift beyond range",
         {{"ZVShiftStartPrintPosition", "True"},
          {"ZVShiftStartPrintPosType", "1"},
          {"ZVShiftPositionMax", "1e30"},
          {"ZVShiftFrShortEdge", "1e20"}},
         Com(),
         0,
         2040,
         Bytes{0x7F, 0xFF, 0xFF, 0xFF}},
        {"shift back",
         {{"ZVShiftStartPrintPosition", "True"},
          {"ZVShiftStartPrintPosType", "1"},
          {"ZVShiftBkLongEdge", "60"}},
         Com(),
         0,
         2313,
         Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"halftone pattern5",
         {{"ZVHalftone", "pattern5"}},
         Com(0x4000),
         0,
         2198,
         Bytes{0x06, 0x01, 0x01, 0x02, 0x01, 0x03, 0x02, 0x0B, 0x01, 0x0C, 0x01, 0x0D, 0x02}},
        {"halftone needs bit", {{"ZVHalftone", "pattern5"}}, Com(), 0, 2198, std::nullopt},
        {"dot thinning 255", {{"ZVSpecialPrintMode", "False"}}, Com(0x8000), 0, 2417, Bytes{0xFF}},
        {"resolution", {{"Resolution", "600"}}, Com(), 0, 58, Bytes{0x08, 0x02, 0x58, 0x02, 0x58}},
        {"output adjustment",
         {{"Resolution", "600"}, {"ZVOutputAdjustment", "False"}},
         Com(),
         0,
         58,
         Bytes{0x08, 0x02, 0x58, 0x01, 0x90}},
        {"named tray",
         {{"InputSlot", "Cas1"}},
         Com(),
         0,
         2030,
         Text({0x02, 0x00, 0x09}, "CASSETTE1")},
        {"coded tray",
         {{"InputSlot", "Cas1"}, {"ZVTblInputSlot", "2"}},
         Com(),
         0,
         2158,
         Bytes{0x01, 0x8D, 0x00, 0x00}},
        {"auto tray",
         {{"InputSlot", "Cas1"}, {"ZVTblInputSlot", "1"}},
         Com(0x80000),
         0,
         2158,
         Bytes{0x01, 0x0B, 0x00, 0x00}},
        {"profile",
         {{"ZVOutputProfile", "psnormal"}},
         Com(0x40),
         0,
         2252,
         Text({0x01, 0x02, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x09}, "PS Normal")},
        {"pure black",
         {{"ZVPureBlackProcess", "True"}, {"ZVRGBPureBlackProcess", "False"}},
         Com(),
         0,
         2286,
         Bytes{0x02, 0x01, 0x01, 0x02, 0x02}},
        {"pure black needs both", {{"ZVPureBlackProcess", "True"}}, Com(), 0, 2286, std::nullopt},
        {"substitute family 1",
         {{"ZVPureBlackText", "True"}, {"ZVTblSubstitute", "1"}},
         Com(),
         0,
         2255,
         Bytes{0x03, 0x01, 0x01, 0x02, 0x01, 0x03, 0x01}},
        {"overprint",
         {{"ZVPureBlackText", "True"}, {"ZVBlackOverprint", "False"}},
         Com(),
         0,
         2256,
         Bytes{0x01, 0x01, 0x00}},
        {"matching",
         {{"ZVMatchingMethod", "Vividphoto"}, {"ZVTblSubstitute", "1"}},
         Com(),
         0,
         2199,
         Bytes{0x03, 0x01, 0x03, 0x02, 0x03, 0x03, 0x03}},
        {"monitor mode",
         {{"ZVMonitorProfile", "x"}, {"ZVColorMatchingMode", "True"}},
         Com(),
         0,
         2250,
         Bytes{0x06}},
        {"interleaf",
         {{"ZVInterleafSheet", "True"}},
         Com(),
         0,
         2112,
         Bytes{0x02, 0x05, 0x0B, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"interleaf media",
         {{"ZVInterleafSheet", "True"},
          {"ZVInterleafPrint", "True"},
          {"ZVInterleafMediaType", "COLOR"}},
         Com(0x8),
         0,
         2112,
         Bytes{0x03, 0x05, 0x0B, 0x00, 0x00, 0x0C, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"interleaf off",
         {{"ZVInterleafSheet", "None"}},
         Com(0x8),
         0,
         2112,
         Bytes{0x01, 0x05, 0x0C, 0x00, 0x00, 0xFE, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"interleaf manual tray",
         {{"ZVInterleafSheet", "True"}, {"InputSlot", "Cas2"}},
         Com(0x400),
         0,
         2030,
         Text({0x02, 0x00, 0x04}, "TRAY")},
        {"two colours",
         {{"ZVColorMode", "mono"},
          {"ZVNumberOfColors", "TwoColors"},
          {"ZVColorToUseWithBlack", "Red"}},
         Com(0x10000),
         0,
         308,
         Bytes{0x01, 0x02, 0x01}},
        {"two colour mode",
         {{"ZVColorMode", "nothing"}, {"ZVNumberOfColors", "TwoColors"}},
         Com(0x10000),
         0,
         2104,
         Bytes{0x05}},
        {"adjust settings2",
         {{"ZVSpecialPrintAdjustment", "Settings2"}},
         Com(),
         0,
         2418,
         Bytes{0x01, 0x00, 0x03}},
        {"adjust false", {{"ZVSpecialPrintAdjustment", "False"}}, Com(), 0, 2418, Bytes{0x00}},
        {"toner density", {{"ZVTonerDensity", "3"}}, Com(), 0, 2259, Bytes{0x01, 0x01, 0x0D}},
        {"toner density off", {{"ZVTonerDensity", "3"}}, Com(0x200000), 0, 2259, std::nullopt},
        {"colorant density",
         {{"ZVSpecialPrintMode", "Mode2"}},
         Com(0, 0, 0x2),
         0,
         2259,
         Bytes{0x01, 0x01, 0x07}},
        {"tab sheet",
         {{"MediaType", "TAB"}},
         Com(0x10),
         0,
         2194,
         Bytes{0x03, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0x0C, 0x00, 0x00, 0x22,
               0xFE, 0x00, 0x00, 0,    0, 0, 0, 0, 0,    0,    0,    0x03}},
        {"toner saving", {{"ZVTonerSaving", "True"}}, Com(), 0, 2138, Bytes{0x02}},
        {"toner saving suppressed", {{"ZVTonerSaving", "True"}}, Com(0x2), 0, 2138, std::nullopt},
        {"draft mode", {{"ZVDraftMode", "False"}}, Com(), 0, 2138, Bytes{0x01}},
        {"special print mode draft",
         {{"ZVSpecialPrintMode", "Mode2"}, {"ZVTonerSaving", "False"}},
         Com(0x800),
         0,
         2138,
         Bytes{0x02}},
        {"ohp on transparency",
         {{"MediaType", "OHP"}, {"ZVOHPPrintMode", "Reflective"}},
         Com(),
         0,
         2281,
         Bytes{0x02}},
        {"ohp on paper",
         {{"MediaType", "COLOR"}, {"ZVOHPPrintMode", "Reflective"}},
         Com(),
         0,
         2281,
         std::nullopt},
        {"sharpness", {{"ZVSharpness", "-2"}}, Com(), 0, 3040, Bytes{0x02, 0x02}},
        {"2380", {}, Com(0x8000000), 0, 2380, Bytes{0x01}},
        {"2380 suppressed", {}, Com(0x28000000), 0, 2380, std::nullopt},
        {"copies limited", {{"ZVCopies", "5000"}}, Com(), 0, 2007, Bytes{0x07, 0xD0}},
        {"copies at least one", {{"ZVCopies", "-4"}}, Com(), 0, 2007, Bytes{0x00, 0x01}},
    };
    for (const Case &c : cases) {
        // A new option list, parameter struct and header are made for each case, so the order of
        // the cases does not matter and a case can be added anywhere.
        const auto header = DocHeader(c.options, c.com, c.format);
        // A missing header has to end the test, because the next line reads its chain. A wrong
        // value below lets the remaining cases run, and the case name tells which one failed.
        ASSERT_TRUE(header) << c.name;
        EXPECT_EQ(Attribute(header->chain.get(), c.number), c.value) << c.name;
    }
}

TEST(DocumentHeader, AttributesLeaveInTheirSendOrder) {
    // These options are chosen to bring out as many attributes as possible in one header. Their
    // order here is not the send order: Resolution follows InputSlot in both, but PageSize stands
    // near the middle and MediaType has no attribute of its own in the list.
    const Pairs options{{"ZVColorMode", "color"},
                        {"number-up", "4"},
                        {"Duplex", "True"},
                        {"BindEdge", "Left"},
                        {"InputSlot", "Cas1"},
                        {"Resolution", "600"},
                        {"ZVTonerSaving", "True"},
                        {"ZVPureBlackProcess", "False"},
                        {"ZVRGBPureBlackProcess", "True"},
                        {"ZVMatchingMethod", "Perceptual"},
                        {"ZVOutputProfile", "PSphoto"},
                        {"ZVPureBlackText", "True"},
                        {"ZVBlackOverprint", "True"},
                        {"ZVHalftone", "gradation"},
                        {"ZVColorMatchingMode", "True"},
                        {"MediaType", "OHP"},
                        {"PageSize", "letter"},
                        {"ZVImageSpecialProcess", "Level2"},
                        {"ZVInterleafSheet", "False"},
                        {"ZVImageRefinement", "True"},
                        {"ZVGradationSmoothing", "Smooth1"},
                        {"ZVLineRefinement", "True"},
                        {"ZVAdvancedSmoothing", "Smooth2"},
                        {"ZVOHPPrintMode", "Transparent"},
                        {"ZVSpotColorMatching", "True"},
                        {"ZVShiftStartPrintPosition", "True"},
                        {"ZVShiftStartPrintPosType", "1"},
                        {"ZVSharpness", "0"},
                        {"ZVImageCompression", "Speed"},
                        {"ZVLineControl", "Gradation"},
                        {"ZVTonerVolumeAdjustment", "Text"},
                        {"ZVTonerDensity", "17"},
                        {"ZVSpecialPrintMode", "Mode4"},
                        {"ZVSpecialSmooth", "Mode6"},
                        {"ZVSpecialPrintAdjustment", "Settings1"}};
    // Without these bits some of the expected attributes would be missing. As the tables show,
    // 0x4000 is needed for the halftone in 2198 and bit 0x1 of the second word for the bind shift
    // in 2017.
    const auto header =
        DocHeader(options, Com(0x8000000 | 0x4000 | 0x8000 | 0x20000 | 0x40 | 0x10, 0x1));
    ASSERT_TRUE(header);
    std::vector<uint16_t> numbers;
    for (const auto &[number, value] : Attributes(header->chain.get())) numbers.push_back(number);
    // The send order is neither numeric nor grouped by range: 58 comes after 2030, and 2256 before
    // 2255. The whole list is compared, so an attribute that is added, lost or moved fails here
    // even if its bytes are right. The values are left to the table test.
    EXPECT_EQ(numbers,
              (std::vector<uint16_t>{46,   2104, 2229, 2007, 2015, 2016, 2017, 2030, 58,   2138,
                                     2286, 2199, 2252, 2256, 2255, 2198, 2250, 2029, 2305, 2112,
                                     2380, 2093, 2257, 2179, 2341, 2281, 2254, 2040, 2041, 2313,
                                     3040, 2327, 2370, 2371, 2259, 2417, 2415, 2418}));
}

TEST(ValueTables, MediaTypeOverridesAndLookupsMatchTheTables) {
    struct Case {
        const char *name;
        // This is the text of the ZVTblMediaType option, which changes the code a media name gets.
        // Null leaves the option out altogether.
        const char *flags;
        uint32_t mm;
        uint8_t code;
    };
    // The same name can have several codes: HEAVY2 is 0x09 by default, 0x2F with "2", 0x2A with
    // "3", and 0x08 with "96", where the lower-case spelling is found too. With flag 0x8 set, a
    // missing name gives 254 like "Auto", and an unknown name gives 0. Without the flag a missing
    // name gives 255.
    for (const Case &c : {Case{"HEAVY2", nullptr, 0, 0x09}, Case{"HEAVY2", "2", 0, 0x2F},
                          Case{"HEAVY2", "3", 0, 0x2A}, Case{"heavy2", "96", 0, 0x08},
                          Case{"CoatedPaper", "96", 0, 0x4D}, Case{"THIN2", "65536", 0, 0x5B},
                          Case{"Auto", nullptr, 0x8, 254}, Case{"Nothing", nullptr, 0x8, 0},
                          Case{nullptr, nullptr, 0x8, 254}, Case{nullptr, nullptr, 0, 255},
                          Case{"2SIDECOATED3", "8192", 0, 0x55}}) {
        auto options = c.flags ? OptionsOf({{"ZVTblMediaType", c.flags}}) : OptionsOf({});
        EXPECT_EQ(get_media_type(options.get(), Com(c.mm), c.name), c.code)
            << (c.name ? c.name : "(none)") << " " << (c.flags ? c.flags : "");
    }
    // These codes appear again in attribute 2029 above: A4 as 00 02 and "None" as FF FE.
    EXPECT_EQ(*find_value(medium_size_tbl(), "A4"), 2);
    EXPECT_EQ(*find_value(medium_size_tbl(), "None"), 0xFFFE);
    // Collate names are also matched in lower case. An unknown name gives 0 instead of an error,
    // so 0 cannot serve as the code of a real entry here.
    EXPECT_EQ(find_att_collate("staplecollate"), 11);
    EXPECT_EQ(find_att_collate("bogus"), 0);
    EXPECT_EQ(find_att_bindedge(get_bindedge_table(7), "bottom"), 0x30003u);
    EXPECT_EQ(find_binder_PrintFace(bind_print_face_type_tbl_2(), "OnlyFrontSide"), 3);
    // The tray code depends on the table chosen by number: the same name is 182 in table 9 and 197
    // in table 1. A name without its table number is therefore not enough to predict the byte.
    EXPECT_EQ(find_att_binder_TrayAlias(get_tray_alias_table(9), "InsertionUnit2"), 182);
    EXPECT_EQ(find_att_binder_TrayAlias(get_tray_alias_table(1), "InsertionUnit2"), 197);
    // The result is pixels times 25.4 divided by the resolution, rounded to the nearest whole
    // number: 20000 at 600 is 846.67 and gives 847, while 6 at 600 is 0.25 and gives 0. A
    // resolution of 0 gives 0 instead of a division by zero, and a result past the 32-bit range is
    // held at INT32_MAX.
    EXPECT_EQ(z_pixelTomm(600, 20000), 847);
    EXPECT_EQ(z_pixelTomm(600, 6), 0);
    EXPECT_EQ(z_pixelTomm(0, 100), 0);
    EXPECT_EQ(z_pixelTomm(1, int64_t{1} << 50), INT32_MAX);
}

// A binder header built from options over a document header built from the same options.
struct Built {
    ZvpkBindHeaderPtr header;
    // Kept next to the header so that a test can compare the copy count in the parameters as well
    // as the bytes that were sent.
    BinderParams params;
};
// Follows the order the builders need: the document header has to exist before the binder header,
// which takes it over. Document, job and binder parameters are read from one list with the same
// flags, so the two headers describe the same job. The document format is fixed at 0 here.
Built BindHeader(const Pairs &pairs, CommonParams com) {
    auto options = OptionsOf(pairs);
    DocumentParams doc;
    set_doc_params(options.get(), com, 0, &doc);
    ZvpkDocHeaderPtr document = create_zvpk_doc_header(doc, com);
    JobParams job;
    set_job_params(options.get(), com, &job);
    Built built;
    set_bind_params(options.get(), com, &built.params);
    // After this call the document header is reached through the document member of the new binder
    // header, not through the local pointer.
    built.header = create_zvpk_bind_header(built.params, job, job.doc_name_mark, document, com);
    return built;
}

TEST(BinderHeader, AttributeBytesFollowTheValueTables) {
    struct Case {
        const char *name;
        Pairs options;
        // Only the first flag word varies in this table, the other two stay 0. Bit 0x8000000 is
        // the client-job bit that the finishing attribute 2010 and the document name need.
        uint32_t mm;
        uint16_t number;
        std::optional<Bytes> value;
    };
    // The start number is the four-byte big-endian field after the first three bytes.
    // ZVStartingNumber "7" gives 00 00 00 07 in this one, and the value below holds 1, since its
    // case sets no start number.
    const Bytes copy_set_2276{0x02, 0x01, 0x03, 0x00, 0x00, 0x00, 0x07, 0x01, 0,    0, 0, 0,
                              0,    0,    0,    0,    0,    0,    0,    0,    0x0E, 0, 0, 0};
    const Bytes copy_set_2301{0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0,    0, 0, 0, 0,
                              0,    0,    0,    0x03, 0,    0,    0,    0x0E, 0x14, 0, 0, 0};
    // Attribute 2010 is a count and then four bytes per finishing step. With staple, punch, fold
    // and trim it starts with 04 and has 1 + 4 * 4 = 17 bytes, the staple entry (0C) first and the
    // fold entry (0A) third. Conflicts are settled before that: an enabled saddle stitch beats the
    // V fold, a disabled one does not block it, and a Z fold together with a C fold sends nothing.
    // The trim width is in tenths, so -3.5 is FF DD, or -35.
    const std::vector<Case> cases{
        {"copies without collate", {{"ZVCopies", "5"}}, 0, 2007, Bytes{0x00, 0x01}},
        {"copies with collate",
         {{"ZVCopies", "5"}, {"Collate", "True"}},
         0,
         2007,
         Bytes{0x00, 0x05}},
        {"collate value", {{"Collate", "Staple"}}, 0, 2008, Bytes{0x0B}},
        {"saddle beats vfold",
         {{"ZVSaddleStitch", "True"}, {"ZVVfolding", "True"}},
         0x8000000,
         2010,
         Bytes{0x01, 0x0E, 0xFF, 0xFF, 0xFF}},
        {"vfold beats saddle off",
         {{"ZVSaddleStitch", "False"}, {"ZVVfolding", "True"}},
         0x8000000,
         2010,
         Bytes{0x01, 0x13, 0xFF, 0xFF, 0xFF}},
        {"two folds cancel",
         {{"ZVZfolding", "True"}, {"ZVCfolding", "True"}},
         0x8000000,
         2010,
         std::nullopt},
        {"finishing order",
         {{"Collate", "StapleGroup"},
          {"StapleLocation", "TopLeft"},
          {"ZVPunch", "Left"},
          {"ZVHalfFolding", "True"},
          {"ZVHalfFoldSetting", "pattern2"},
          {"ZVTrimming", "True"}},
         0x8000000,
         2010,
         Bytes{0x04, 0x0C, 0x66, 0x00, 0xCA, 0x05, 0xFF, 0x00, 0xD3, 0x0A, 0xFF, 0x00, 0xEF, 0x03,
               0xFF, 0xFF, 0xFF}},
        {"finishing needs client-job bit", {{"ZVPunch", "Left"}}, 0, 2010, std::nullopt},
        {"c-fold setting",
         {{"ZVCfolding", "True"}, {"ZVCfoldSetting", "pattern4"}},
         0x8000000,
         2010,
         Bytes{0x01, 0x0A, 0xFF, 0x00, 0xE5}},
        {"double parallel default",
         {{"ZVDoubleParallelFolding", "True"}},
         0x8000000,
         2010,
         Bytes{0x01, 0x0A, 0xFF, 0x00, 0xE7}},
        {"gutter manual",
         {{"ZVCreep", "True"},
          {"ZVDisplacementCorrection", "Manual"},
          {"ZVGutterShiftNum", "2.33"}},
         0,
         2337,
         Bytes{0x03, 0x00, 0x00, 0x00, 0xEB, 0x02}},
        {"gutter small",
         {{"ZVCreep", "True"},
          {"ZVDisplacementCorrection", "Manual"},
          {"ZVGutterShiftNum", "0.02"}},
         0,
         2337,
         Bytes{0x03, 0x00, 0x00, 0x00, 0x05, 0x02}},
        {"gutter out of range",
         {{"ZVCreep", "True"}, {"ZVDisplacementCorrection", "Manual"}, {"ZVGutterShiftNum", "12"}},
         0,
         2337,
         Bytes{0x03, 0x00, 0x00, 0x00, 0x00, 0x02}},
        {"gutter device",
         {{"ZVCreep", "True"}, {"ZVDisplacementCorrection", "Whatever"}},
         0,
         2337,
         Bytes{0x04, 0x00, 0x00, 0x00, 0x00, 0x02}},
        {"gutter off", {{"ZVCreep", "False"}}, 0, 2337, Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"trim width",
         {{"ZVTrimming", "True"}, {"ZVAdjustTrim", "Manual"}, {"ZVAdjustTrimNum", "-3.5"}},
         0,
         2247,
         Bytes{0xFF, 0xDD, 0x03}},
        {"trim width beyond range",
         {{"ZVTrimming", "True"},
          {"ZVAdjustTrim", "Manual"},
          {"ZVUIAdjustTrimNumDefault", "1e30"},
          {"ZVAdjustTrimNum", "99"}},
         0,
         2247,
         Bytes{0xFF, 0xFF, 0x03}},
        {"trim three edges",
         {{"ZVTrimming", "True"}, {"ZVAdjustTrim", "Manual"}, {"ZVAdjustTrimNum", "5"}},
         0x2000,
         2325,
         Bytes{0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x32, 0x03}},
        {"trim three edges default",
         {{"ZVTrimming", "True"}, {"ZVAdjustTrim", "Manual"}, {"ZVAdjustTrimNum", "1"}},
         0x2000,
         2325,
         Bytes{0x7F, 0xFF, 0x7F, 0xFF, 0x00, 0x14, 0x03}},
        {"partition offset",
         {{"ZVOutputPartition", "offset"}, {"ZVOffsetNum", "3"}},
         0,
         2122,
         Bytes{0x05}},
        {"offset count",
         {{"ZVOutputPartition", "offset"}, {"ZVOffsetNum", "3"}},
         0,
         2328,
         Bytes{0x00, 0x03}},
        {"partition table 2",
         {{"ZVOutputPartition", "offset"}, {"ZVTblOutputPartition", "2"}},
         0,
         2328,
         Bytes{0x00, 0x01}},
        {"partition over limit",
         {{"ZVOutputPartition", "offset"}, {"ZVOffsetNum", "40000"}},
         0,
         2122,
         Bytes{0x02}},
        {"output bin", {{"OutputBin", "Tray"}}, 0, 2009, Bytes{0x12, 0x64, 0x00, 0x00, 0x00}},
        {"output bin table 1",
         {{"OutputBin", "Tray"}, {"ZVTblOutputBin", "1"}},
         0,
         2009,
         std::nullopt},
        {"finisher bin",
         {{"OutputBin", "stack"}, {"ZVTblOutputBin", "3"}, {"ZVFinisher", "FNS-210"}},
         0,
         2009,
         Bytes{0xA0, 0x00, 0x00, 0x00, 0x00}},
        {"finisher without code",
         {{"OutputBin", "Stack"}, {"ZVTblOutputBin", "3"}},
         0,
         2009,
         std::nullopt},
        {"finisher without table",
         {{"OutputBin", "Auto"}, {"ZVTblOutputBin", "4"}, {"ZVFinisher", "FNS-310"}},
         0,
         2009,
         std::nullopt},
        {"finisher group too large",
         {{"OutputBin", "Auto"}, {"ZVTblOutputBin", "11"}, {"ZVFinisher", "FNS-100"}},
         0,
         2009,
         std::nullopt},
        {"booklet default", {}, 0x200, 2176, Bytes{0x01, 0x00}},
        {"booklet none", {{"Booklet", "None"}}, 0, 2176, std::nullopt},
        {"booklet right", {{"Booklet", "Right"}}, 0, 2176, Bytes{0x03, 0x00}},
        {"inserter", {{"ZVInserter", "False"}}, 0, 2110, Bytes{0x01, 0x00, 0x01, 0x00, 0xB5,
                                                               0x00, 0x00, 0xFF, 0xFE, 0xFF,
                                                               0xFE, 0,    0,    0,    0,
                                                               0,    0,    0,    0,    0x03}},
        {"insert sheet",
         {{"ZVInserter", "True"}},
         0x8,
         2284,
         Bytes{0x09, 0x01, 0x00, 0x00, 0xB5, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {"copy-set numbering",
         {{"ZVCopySetNumbering", "True"}, {"ZVStartingNumber", "7"}},
         0,
         2276,
         copy_set_2276},
        {"number of copy", {{"ZVCopySetNumbering", "None"}}, 0x28, 2301, copy_set_2301},
        {"front cover",
         {{"ZVSetFrontSheet", "True"},
          {"ZVFrontPrintOn", "BothSides"},
          {"ZVFrontPaperSrc", "Cas1"}},
         0x80,
         2173,
         Bytes{0x02, 0x04, 0x8D, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"back cover off",
         {{"ZVSetBackSheet", "False"}},
         0x80,
         2174,
         Bytes{0x01, 0x01, 0x0C, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"back cover tray table",
         {{"ZVSetBackSheet", "True"},
          {"ZVBackPrintOn", "OnlyFrontSide"},
          {"ZVBackPaperSrc", "Cas3"},
          {"ZVTblTrayAlias", "2"}},
         0x80,
         2174,
         Bytes{0x03, 0x03, 0x79, 0x00, 0x00, 0xFF, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"covers need bit", {{"ZVSetFrontSheet", "True"}}, 0, 2173, std::nullopt},
        {"document name",
         {{"ZVDocName", "abc"}},
         0x8000000,
         2091,
         Bytes{0x03, 0xF2, 0x03, 'a', 'b', 'c'}},
        {"empty document name", {}, 0x8000000, 2091, Bytes{0x03, 0xF2, 0x00}},
        {"type", {}, 0x8000000, 2227, Bytes{0x02}},
        {"medium criterion",
         {},
         0x100000,
         2213,
         Bytes{0xFE, 0xFE, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}},
        {"multi punch",
         {{"ZVMultiPunch", "PunchUnit6"}},
         0,
         2392,
         Bytes{0x01, 0x03, 0xFF, 0x13, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"output face", {{"ZVOutputFace", "FaceDown"}}, 0, 2123, Bytes{0x02}},
        {"vault", {{"ZVVaultPrint", "True"}}, 0, 2311, Bytes{0x02, 0x07, 0x09, 0x03}},
    };
    for (const Case &c : cases) {
        // The header is built through the full path from options to packets, so a case also fails
        // if an option is read wrongly, not just if the bytes are written wrongly.
        const Built built = BindHeader(c.options, Com(c.mm));
        ASSERT_TRUE(built.header) << c.name;
        // Attributes are looked up in the binder chain alone. The document header has its own
        // chain, so the 2007 compared here is the copy count of the binder and not the one the
        // document sends.
        EXPECT_EQ(Attribute(built.header->chain.get(), c.number), c.value) << c.name;
    }
}

TEST(BinderHeader, StartsWithBinderStartAndOwnsTheDocumentHeader) {
    Built plain = BindHeader({{"ZVCopies", "3"}, {"Collate", "True"}}, Com());
    ASSERT_TRUE(plain.header);
    // The copy count of the binder depends on collating: with Collate "True" the 3 copies are
    // kept, and without it the count is 1, as the last check of this test shows.
    EXPECT_EQ(plain.params.copies, 3u);
    const auto packets = Read(plain.header->chain.get());
    ASSERT_GE(packets.size(), 1u);
    EXPECT_EQ(packets[0].operation, 20);
    EXPECT_EQ(packets[0].body, Bytes(4, 0));
    // The binder header now holds the document header. The collate code is stored on it as well,
    // so code that has just the document part can still find it.
    ASSERT_TRUE(plain.header->document);
    EXPECT_EQ(plain.header->document->collate, 15);
    std::vector<uint16_t> numbers;
    // With no flags set the binder chain holds just the copy count and the collate value, in this
    // order. Further attributes need their own options or flag bits.
    for (const auto &[n, v] : Attributes(plain.header->chain.get())) numbers.push_back(n);
    EXPECT_EQ(numbers, (std::vector<uint16_t>{2007, 2008}));

    Built zero = BindHeader({{"ZVCopies", "3"}}, Com());
    EXPECT_EQ(zero.params.copies, 1u);
}

TEST(BinderFooter, CarriesImpressionsOnlyWithTheClientJobBit) {
    for (uint32_t mm : {0u, 0x8000000u}) {
        ZvpkDocFooterPtr document = create_zvpk_doc_footer(Com(mm));
        // The document footer is passed in by name and is empty afterwards, so ownership has moved
        // to the binder footer. A caller must not use its own pointer after this call.
        const auto footer = create_zvpk_bind_footer(document, 6, Com(mm));
        ASSERT_TRUE(footer);
        EXPECT_FALSE(document);
        const auto packets = Read(footer->chain.get());
        // This has to stop the test when it fails, because the packets are indexed below. With the
        // client-job bit a packet with the impression count stands before the end packet, and
        // without it there is just the end packet.
        ASSERT_EQ(packets.size(), mm != 0 ? 2u : 1u);
        if (mm != 0) {
            EXPECT_EQ(packets[0].operation, 21);
            EXPECT_EQ(packets[0].attributes[0].number, 275);
            // The count is four bytes, big-endian: 6 impressions give 00 00 00 06.
            EXPECT_EQ(packets[0].attributes[0].value, (Bytes{0, 0, 0, 6}));
        }
        // The end packet comes last in both cases and has no body, so it is checked from the back
        // of the list.
        EXPECT_EQ(packets.back().operation, 22);
        EXPECT_EQ(packets.back().body_length, 0);
    }
    // Without the client-job bit there is no 2227, 2091 or 2010 either.
    const Built built = BindHeader({{"ZVDocName", "x"}, {"ZVPunch", "Left"}}, Com());
    // The document name and the punch are both set, so it is the missing bit and not a missing
    // option that keeps their attributes out.
    for (const auto &[n, v] : Attributes(built.header->chain.get())) {
        EXPECT_NE(n, 2227);
        EXPECT_NE(n, 2091);
        EXPECT_NE(n, 2010);
    }
}

TEST(GutterShift, RoundsUpToMultiplesOfFive) {
    struct Case {
        double mm;
        uint32_t shift;
    };
    // The unit is hundredths of a millimetre, rounded up to a multiple of 5: 2.33 is 233 and
    // becomes 235, while 2.35 is already 235 and must not move on to 240. Negative lengths give 0.
    // A huge length is held at 2147483647 and then rounded up to 2147483650, which no longer fits
    // a signed 32-bit integer, so the result has to stay unsigned.
    for (const Case &c : {Case{0, 0}, Case{0.01, 5}, Case{0.05, 5}, Case{0.06, 10}, Case{2.33, 235},
                          Case{2.35, 235}, Case{10, 1000}, Case{-1, 0}, Case{1e30, 2147483650u}}) {
        EXPECT_EQ(gutter_shift_hundredths(c.mm), c.shift) << c.mm;
    }
}

// Runs the zvjob-dump program on a file that holds a piece of a job stream (headers without the
// footers) and returns what it printed.
std::string DumpFile(const std::string &path, int *status) {
    int out[2];
    // Without a pipe the result is an empty text and the status is left as the caller set it,
    // which is why the caller starts it at -1.
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        // Only standard output is redirected into the pipe. Error messages of the tool still go
        // where those of the test go and are not part of the returned text.
        dup2(out[1], 1);
        // Both original ends are closed in the child, as descriptor 1 is now the copy it writes
        // to.
        close(out[0]);
        close(out[1]);
        const std::string tool = std::string(ZV_BINARY_DIR) + "/bin/zvjob-dump";
        // The argument list of execl must end in a null pointer of type char *, hence the cast: a
        // variadic call does not convert the argument by itself.
        execl(tool.c_str(), "zvjob-dump", "--fragment", path.c_str(), static_cast<char *>(nullptr));
        // Reached only if the program could not be started. _exit leaves without running the exit
        // handlers or flushing the output buffers copied from the test process, which would
        // otherwise print their contents twice. The code 127 differs from the 0 and 1 that the
        // test expects.
        _exit(127);
    }
    // The parent must close its write end before reading. While any write end is open, read waits
    // for more data instead of returning 0, and the loop below would never finish.
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(out[0], buf, sizeof(buf))) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    // Waiting comes after the pipe has been read to its end. In the other order, a listing larger
    // than the pipe can hold would block the child in its write while the parent waits for it to
    // exit.
    waitpid(child, status, 0);
    return text;
}

TEST(JobDumpTool, ListsABinderAndDocumentHeaderWithAttributesInOrder) {
    // The document name and the staple entry in the listing need the client-job bit, so it is set
    // here. Two copies with collating make the number 2 appear in both headers.
    const Built built = BindHeader({{"ZVCopies", "2"},
                                    {"Collate", "Staple"},
                                    {"StapleLocation", "Top"},
                                    {"ZVColorMode", "mono"},
                                    {"Duplex", "True"},
                                    {"ZVDocName", "doc"}},
                                   Com(0x8000000));
    ASSERT_TRUE(built.header);
    TempDir dir;
    // The two chains are written out separately and joined here, binder first, because the stream
    // of the binder header does not contain the document header it holds. There are no footers, so
    // the tool is run in its fragment mode.
    Bytes bytes = zvtest::Stream(built.header->chain.get());
    const Bytes document = zvtest::Stream(built.header->document->chain.get());
    bytes.insert(bytes.end(), document.begin(), document.end());
    dir.Write("stream.bin", std::string(bytes.begin(), bytes.end()));
    int status = -1;
    const std::string listing = DumpFile((dir.path / "stream.bin").string(), &status);
    // WEXITSTATUS has a meaning only for a process that ended by exiting, so this is checked
    // first. It also catches a status that was never set because the pipe could not be made.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The number in brackets is the length in bytes and the rest is the value in hex. For the name
    // "doc", attribute 2091 has 6 bytes: 03 F2, the length 03, and the letters 64 6F 63.
    const std::vector<std::string> expected{
        "BinderStart op=20",   "attr 2227 [1] 02",     "attr 2091 [6] 03 F2 03 64 6F 63",
        "attr 2007 [2] 00 02", "attr 2008 [1] 0B",     "attr 2010 [5] 01 0C 67 00 D5",
        "DocumentStart op=23", "attr 46 [3] 27 00 00", "attr 2104 [1] 03",
        "attr 2007 [2] 00 02", "attr 2015 [1] 02",     "attr 2016 [1] 04",
        "attr 2380 [1] 01"};
    // Searching goes on from the end of the previous match, which enforces the order while
    // allowing other output in between. It also tells repeated lines apart: "attr 2007 [2] 00 02"
    // is expected once after BinderStart and again after DocumentStart, and the second search
    // cannot find the first line again.
    std::size_t at = 0;
    for (const std::string &line : expected) {
        const std::size_t found = listing.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << listing;
        at = found + line.size();
    }
    // A stream cut inside a packet is reported, not read past.
    dir.Write("cut.bin", std::string(bytes.begin(), bytes.begin() + 30));
    DumpFile((dir.path / "cut.bin").string(), &status);
    // An exit code of 1 means that the tool ran and reported the cut stream. A tool that could not
    // be started would give 127 and fail this check.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
