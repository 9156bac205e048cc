// Job option translation: attribute text, job settings and per-plane codec parameters.
#include "pagedata/option_translation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pagedata/model_table.h"
#include "pagedata/printer_context.h"
#include "pagedata/subsystems.h"
#include "pkmodule/option_list.h"

namespace {

// An option list owning its texts, in the order given; copies share the list.
class Options {
public:
    Options(std::initializer_list<std::pair<std::string, std::string>> items)
        : data_(std::make_shared<Data>()) {
        for (const auto &[k, v] : items) {
            data_->texts.push_back(k);
            char *key = data_->texts.back().data();
            data_->texts.push_back(v);
            char *value = data_->texts.back().data();
            data_->nodes.push_back(OptionlistEntry{key, value, nullptr});
        }
        for (std::size_t i = 0; i + 1 < data_->nodes.size(); ++i)
            data_->nodes[i].next = &data_->nodes[i + 1];
    }
    const OptionlistEntry *get() const { return data_->nodes.empty() ? nullptr : &data_->nodes[0]; }

private:
    struct Data {
        std::deque<std::string> texts;
        std::deque<OptionlistEntry> nodes;
    };
    std::shared_ptr<Data> data_;
};

int modelIndex(int kind, int deviceFlag) {
    const auto table = modelTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].compressKind == kind && table[i].deviceFlag == deviceFlag)
            return static_cast<int>(i);
    return -1;
}

struct Translated {
    int result;
    std::string text;
    PrinterContext ctx;
};

Translated translate(const Options &options, int model, int size = kJobAttributeTextSize) {
    Translated t{0, {}, {}};
    t.ctx.modelIndex = model;
    std::vector<char> buffer(static_cast<std::size_t>(size), '\x7f');
    t.result = make_cups_option(options.get(), buffer.data(), size, &t.ctx);
    if (t.result == 1) t.text = buffer.data();
    return t;
}

std::string psPart(const std::string &text) {
    return text.substr(0, text.find("updf:"));
}
std::string updfPart(const std::string &text) {
    return text.substr(text.find("updf:"));
}

const int kPackBits = modelIndex(kCompressPackBits, 0);
const int kPluv = modelIndex(kCompressPluv, 0);
const int kPluvFlagged = modelIndex(kCompressPluv, 1);

TEST(OptionTranslation, BuildsTheAttributeTextFromTheOptionsInOrder) {
    const auto t = translate(Options{{"PageSize", "Letter"}, {"Resolution", "600dpi"}}, kPackBits);
    ASSERT_EQ(t.result, 1);
    EXPECT_EQ(t.text,
              "ps:PageSize=Letter;Resolution=600dpi;"
              "updf:DeviceResolution=deviceResolution_600x600;MediaPageRotation=portrait;"
              "MediaSize=na_letter_8.5x11in;");
}

TEST(OptionTranslation, UpdfItemsFollowTheTextBuiltSoFar) {
    struct Case {
        Options options;
        const char *updf;
    };
    const Case cases[] = {
        {{{"PageSize", "Letter"}},
         "updf:DeviceResolution=deviceResolution_600x600;MediaPageRotation=portrait;"
         "MediaSize=na_letter_8.5x11in;"},
        {{{"PageSize", "Letter"}, {"ZVOrgPageSize", "A3"}},
         "updf:DeviceResolution=deviceResolution_600x600;MediaPageRotation=portrait;"
         "MediaSize=iso_a3_297x420mm;"},
        {{{"Orientation", "landscape"}, {"PageSize", "A4.Transverse"}},
         "updf:DeviceResolution=deviceResolution_600x600;MediaPageRotation=landscape;"
         "MediaSize=iso_a4_210x297mm;"},
        {{{"Orientation", "portrait"}, {"PageSize", "jenv_you_chou3"}},
         "updf:DeviceResolution=deviceResolution_600x600;MediaPageRotation=portrait;"
         "MediaSize=jpn_you_chou3_120x235mm;"},
        // Unknown sizes and no size at all fall back to A4; "orientation-requested" is never passed.
        {{{"PageSize", "Tabloid"}, {"orientation-requested", "4"}},
         "updf:DeviceResolution=deviceResolution_600x600;MediaPageRotation=portrait;"
         "MediaSize=iso_a4_210x297mm;"},
        // Keys that merely contain the searched names are not the job's orientation or size.
        {{{"LandscapeOrientation", "Plus90"}, {"DefaultPageSize", "Letter"}, {"PageSize", "A3"}},
         "updf:DeviceResolution=deviceResolution_600x600;MediaPageRotation=portrait;"
         "MediaSize=iso_a3_297x420mm;"},
        {{{"Duplex", "None"}},
         "updf:DeviceResolution=deviceResolution_600x600;MediaPageRotation=portrait;"
         "MediaSize=iso_a4_210x297mm;"},
    };
    for (const auto &c : cases) {
        const auto t = translate(c.options, kPackBits);
        ASSERT_EQ(t.result, 1);
        EXPECT_EQ(updfPart(t.text), c.updf) << t.text;
    }
}

TEST(OptionTranslation, OptionsThatWouldReadBackAsFurtherItemsStayOutOfTheText) {
    // The submitter chooses option values; none of them may add or replace items (such as the
    // job's user, which decides the department account) where the packet module reads the text.
    const auto t = translate(Options{{"ZVJobUser", "alice"},
                                     {"A", "x;ZVJobUser=bob"},
                                     {"ZVDocName", "abcXZVJobUser=bob"},
                                     {"ZVDocNameLen", "3"},
                                     {"zvusrnamelen", "1"},
                                     {"ZVUsrName", "u;ZVJobUser=bob"},
                                     {"B", "ok"}},
                             kPackBits);
    ASSERT_EQ(t.result, 1);
    EXPECT_EQ(psPart(t.text), "ps:ZVJobUser=alice;ZVDocName=abcXZVJobUser=bob;B=ok;");

    OptionList *parsed = nullptr;
    parse_option(&parsed, t.text.c_str());
    EXPECT_EQ(option_value(parsed, "ZVJobUser"), "alice");
    EXPECT_EQ(option_value(parsed, "ZVDocName"), "abcXZVJobUser=bob");
    option_list_free(parsed);
}

TEST(OptionTranslation, SkippedOptionsStayOutOfTheText) {
    struct Case {
        const char *key;
        std::uint32_t bits;
        bool passed;
    };
    const Case cases[] = {
        {"ZVDraftMode", 0, false},
        {"ZVDraftMode", 0x100, true},
        {"ZVHostDraftMode", 0x100, false},
        {"zvpagewidth", 0, false},  // prefix of a row, any case
        {"ZVPageWidthExtra", 0, false},
        {"ZV_PDL_TL", 0, false},
        {"ZV_PDL_SLC_FI_GN_HHA_Y", 0, false},
        {"ZVPage", 0, true},  // shorter than every row it begins
        {"MediaType", 0, true},
    };
    for (const auto &c : cases) {
        const std::string bits = std::to_string(c.bits);
        const auto t = translate(Options{{"ZVVKR2ModelMethod", bits}, {c.key, "v"}}, kPackBits);
        ASSERT_EQ(t.result, 1);
        EXPECT_EQ(psPart(t.text).find(std::string(c.key) + "=v;") != std::string::npos, c.passed)
            << c.key << " with bits " << c.bits;
        EXPECT_NE(psPart(t.text).find("ZVVKR2ModelMethod=" + bits + ";"), std::string::npos);
    }
}

TEST(OptionTranslation, ReadsJobSettings) {
    struct Case {
        const char *what;
        Options options;
        int model;
        std::function<void(const PrinterContext &, const std::string &)> check;
    };
    const std::vector<Case> cases = {
        {"input slot by value beginning",
         {{"InputSlot", "cas"}},
         kPackBits,
         [](auto &c, auto &text) {
             EXPECT_EQ(c.paperSlot, 11);
             EXPECT_NE(text.find("InputSlot=cas;"), std::string::npos);
         }},
        {"input slot manual",
         {{"InputSlot", "MANUAL"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.paperSlot, 1); }},
        {"unknown input slot",
         {{"InputSlot", "Cas10"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.paperSlot, 0); }},
        {"host copies",
         {{"ZVVKR2ModelMethod", "8192"}, {"ZVCopies", "3"}},
         kPackBits,
         [](auto &c, auto &text) {
             EXPECT_EQ(c.hostCopies, 1);
             EXPECT_EQ(c.copyCount, 3);
             EXPECT_NE(text.find("ZVCopies=1;"), std::string::npos);
         }},
        {"host copies with duplex",
         {{"ZVVKR2ModelMethod", "8192"}, {"ZVCopies", "2"}, {"Duplex", "duplextumble"}},
         kPackBits,
         [](auto &c, auto &) {
             EXPECT_EQ(c.hostCopies, 1);
             EXPECT_EQ(c.duplex, 1);
         }},
        {"uncollated copies stay with the printer",
         {{"ZVVKR2ModelMethod", "8192"}, {"Collate", "False"}, {"ZVCopies", "3"}},
         kPackBits,
         [](auto &c, auto &text) {
             EXPECT_EQ(c.hostCopies, 0);
             EXPECT_NE(text.find("ZVCopies=3;"), std::string::npos);
         }},
        {"copies without the model bit stay with the printer",
         {{"ZVCopies", "3"}},
         kPackBits,
         [](auto &c, auto &text) {
             EXPECT_EQ(c.hostCopies, 0);
             EXPECT_NE(text.find("ZVCopies=3;"), std::string::npos);
         }},
        {"grey to black on the host",
         {{"ZVOutputAdjustment", "false"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.processingMode, 129); }},
        {"normal processing",
         {{"ZVOutputAdjustment", "True"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.processingMode, 17); }},
        {"no processing option",
         {{"PageSize", "A4"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.processingMode, 0); }},
        {"retouch type 2 mode 3",
         {{"ZVVKR2ModelMethod", "1"}, {"ZVTblRetouchType", "2"}, {"ZVSpecialPrintMode", "Mode3"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.retouchKind, 22); }},
        {"retouch default table",
         {{"ZVVKR2ModelMethod", "1"}, {"ZVSpecialPrintMode", "true"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.retouchKind, 12); }},
        {"retouch type 1 has no True",
         {{"ZVVKR2ModelMethod", "1"}, {"ZVTblRetouchType", "1"}, {"ZVSpecialPrintMode", "True"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.retouchKind, 0); }},
        {"retouch type 4 mode 4",
         {{"ZVVKR2ModelMethod", "1"}, {"ZVTblRetouchType", "4"}, {"ZVSpecialPrintMode", "Mode4"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.retouchKind, 20); }},
        {"retouch without the model bit",
         {{"ZVSpecialPrintMode", "Mode1"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.retouchKind, 0); }},
        {"mode 2 retouch in normal processing",
         {{"ZVVKR2ModelMethod", "16385"},
          {"ZVOutputAdjustment", "True"},
          {"ZVTblRetouchType", "3"},
          {"ZVSpecialPrintMode", "Mode2"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.retouchKind, 17); }},
        {"mode 2 retouch needs normal processing",
         {{"ZVVKR2ModelMethod", "16384"}, {"ZVSpecialPrintMode", "Mode2"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.retouchKind, 0); }},
        {"version replacements with base prefixes",
         {{"ZV_PDL_BV", "0x310"}, {"ZV_PDL_CV", "010"}, {"ZV_PDL_TL", "24"}},
         kPackBits,
         [](auto &c, auto &) {
             EXPECT_EQ(c.pdlVersionOverride, 0x310);
             EXPECT_EQ(c.deviceVersionOverride, 8);
             EXPECT_EQ(c.retouchOverlap, 24);
         }},
        {"a model-method word with the top bit",
         {{"ZVVKR2ModelMethod", "2147491840"}, {"ZVCopies", "2"}},
         kPackBits,
         [](auto &c, auto &) {
             EXPECT_EQ(c.modelMethod2, 0x80002000u);
             EXPECT_EQ(c.hostCopies, 1);
         }},
        {"A5 fed vertically",
         {{"ZVFeedAFiveVertically", "true"}, {"PageSize", "a5"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.a5FedVertically, 1); }},
        {"A5 fed vertically needs A5",
         {{"ZVFeedAFiveVertically", "True"}, {"PageSize", "A4"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.a5FedVertically, 0); }},
        {"user paper sizes",
         {{"ZV_PDL_ConvertUserpaper", "Custom,Postcard"},
          {"ZVConvertUserPaperWidth", "100"},
          {"ZVConvertUserPaperLength", "300"},
          {"ZV_PrinterInfo_Path", "/var/cache/x"}},
         kPackBits,
         [](auto &c, auto &) {
             EXPECT_EQ(c.convertUserPaper, "Custom,Postcard");
             EXPECT_EQ(c.userPaperWidth, 128);
             EXPECT_EQ(c.userPaperLength, 300);
             EXPECT_EQ(c.printerInfoPath, "/var/cache/x");
         }},
        {"user paper length on the grey-to-black path",
         {{"ZVOutputAdjustment", "False"},
          {"ZV_PDL_ConvertUserpaper", "Custom"},
          {"ZVConvertUserPaperLength", "301"}},
         kPackBits,
         [](auto &c, auto &) { EXPECT_EQ(c.userPaperLength, 200); }},
        {"user paper sizes need the paper names",
         {{"ZVConvertUserPaperWidth", "100"}, {"ZVConvertUserPaperLength", "300"}},
         kPackBits,
         [](auto &c, auto &) {
             EXPECT_EQ(c.userPaperWidth, 0);
             EXPECT_EQ(c.userPaperLength, 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto t = translate(c.options, c.model);
        ASSERT_EQ(t.result, 1);
        c.check(t.ctx, t.text);
    }
}

TEST(OptionTranslation, BandStoreFollowsTheModelAndTheOptions) {
    struct Case {
        const char *what;
        int model;
        Options options;
        int bandStore;
    };
    const Case cases[] = {
        {"PackBits", kPackBits, {{"ZVVKR2ModelMethod", "131072"}}, 0},
        {"MMR", modelIndex(kCompressMmr, 0), {{"PageSize", "A4"}}, 1},
        {"JBIG", modelIndex(kCompressJbig, 0), {{"PageSize", "A4"}}, 1},
        {"band codec alone", kPluv, {{"PageSize", "A4"}}, 0},
        {"band codec with the device flag", kPluvFlagged, {{"PageSize", "A4"}}, 1},
        {"band codec with the band-store bit", kPluv, {{"ZVVKR2ModelMethod", "131072"}}, 1},
        {"band codec with retouching",
         kPluv,
         {{"ZVVKR2ModelMethod", "1"}, {"ZVSpecialPrintMode", "Mode1"}},
         1},
    };
    for (const auto &c : cases) {
        const auto t = translate(c.options, c.model);
        ASSERT_EQ(t.result, 1) << c.what;
        EXPECT_EQ(t.ctx.bandStore, c.bandStore) << c.what;
    }
}

bool sameParams(const BrntRefParams &a, const PluvParamBytes &b) {
    return std::memcmp(&a, b.data(), sizeof a) == 0;
}

TEST(OptionTranslation, BandCodecModelsTakeTheirDefaultParametersByHalftone) {
    const ModelRow &row = *modelRowAt(kPluv);
    struct Case {
        const char *halftone;  // nullptr: no option
        bool tone;
    };
    const Case cases[] = {{nullptr, false}, {"Gradation", false},  {"ColorTone", true},
                          {"col", true},    {"Resolution", false}, {"Other", false}};
    for (const auto &c : cases) {
        const auto t = c.halftone ? translate(Options{{"ZVHalftone", c.halftone}}, kPluv)
                                  : translate(Options{{"PageSize", "A4"}}, kPluv);
        ASSERT_EQ(t.result, 1);
        EXPECT_TRUE(sameParams(t.ctx.pluvDefault, c.tone ? row.pluvTone : row.pluvGrad))
            << (c.halftone ? c.halftone : "none");
    }
    // With the per-plane bit the defaults are not taken from the table.
    const auto t =
        translate(Options{{"ZVVKR2ModelMethod", "4"}, {"ZVHalftone", "ColorTone"}}, kPluv);
    EXPECT_TRUE(sameParams(t.ctx.pluvDefault, PluvParamBytes{}));
}

TEST(OptionTranslation, TextThatDoesNotFitFails) {
    const Options options{{"PageSize", "Letter"}, {"Note", std::string(200, 'x')}};
    const auto whole = translate(options, kPackBits);
    ASSERT_EQ(whole.result, 1);
    const int needed = static_cast<int>(whole.text.size()) + 1;
    EXPECT_EQ(translate(options, kPackBits, needed).result, 1);
    EXPECT_EQ(translate(options, kPackBits, needed - 1).result, 0);
    // One item longer than the whole buffer.
    EXPECT_EQ(
        translate(Options{{"Note", std::string(kJobAttributeTextSize, 'x')}}, kPackBits).result, 0);
    // Missing arguments.
    PrinterContext ctx;
    ctx.modelIndex = kPackBits;
    char buffer[64];
    EXPECT_EQ(make_cups_option(nullptr, buffer, 64, &ctx), 0);
    EXPECT_EQ(make_cups_option(options.get(), buffer, 64, nullptr), 0);
    ctx.modelIndex = -1;
    EXPECT_EQ(make_cups_option(options.get(), buffer, 64, &ctx), 0);
}

TEST(OptionTranslation, ItemsAreAddedOnlyWhenTheyLeaveRoom) {
    std::string text = "ps:";
    EXPECT_EQ(make_option_string(text, "Key", "Val", 9), 0);  // 8 is not below 8
    EXPECT_EQ(text, "ps:");
    EXPECT_EQ(make_option_string(text, "Key", "Val", 10), 8);
    EXPECT_EQ(text, "ps:Key=Val;");
}

TEST(OptionTranslation, PerPlaneCodecParametersAreReadAndChecked) {
    struct Case {
        const char *what;
        Options options;
        std::uint32_t bits;
        int colour;
        int result;
        std::array<BrntRefParams, 4> planes;
    };
    const BrntRefParams grad{3, 6, 1, 1, 0, -6, 80};
    const BrntRefParams k{2, 1, 1, 1, 0, 8, 80}, y{1, 0, 1, 0, 0, 0, 0}, m{2, 0, 2, 0, 1, 0, 300},
        c{4, 4, 1, 1, -1, 5, 65535};
    const std::vector<Case> cases = {
        {"grey job: the K plane, copied to the blank planes",
         {{"ZVHalftone", "Gradation"}, {"ZV_PDL_SLC_FI_GN_NL_K", "3,6,1,1,0,250,80"}},
         0,
         0,
         1,
         {grad, grad, grad, grad}},
        {"signed shifts written either way; separators ; : ,",
         {{"ZVHalftone", "resolution"}, {"ZV_PDL_SLC_FI_RN_NL_K", "3;6:1,1,0,-6,80,99"}},
         0,
         0,
         1,
         {grad, grad, grad, grad}},
        {"colour job with four planes",
         {{"ZVColorHalftone", "ColorTone"},
          {"ZV_PDL_SLC_FI_CE_HHA_K", "2,1,1,1,0,8,80"},
          {"ZV_PDL_SLC_FI_CE_HHA_Y", "1,0,1,0,0,0,0"},
          {"ZV_PDL_SLC_FI_CE_HHA_M", "2,0,2,0,1,0,300"},
          {"ZV_PDL_SLC_FI_CE_HHA_C", "4,4,1,1,-1,5,65535"}},
         0x20,
         1,
         1,
         {k, y, m, c}},
        {"grey job on a four-plane model reads the HHA keys",
         {{"ZVHalftone", "x"},
          {"ZV_PDL_SLC_FI_GN_HHA_K", "2,1,1,1,0,8,80"},
          {"ZV_PDL_SLC_FI_GN_HHA_Y", "1,0,1,0,0,0,0"},
          {"ZV_PDL_SLC_FI_GN_HHA_M", "2,0,2,0,1,0,300"},
          {"ZV_PDL_SLC_FI_GN_HHA_C", "4,4,1,1,-1,5,65535"}},
         0x20,
         0,
         1,
         {k, y, m, c}},
        {"six tokens",
         {{"ZVHalftone", "Gradation"}, {"ZV_PDL_SLC_FI_GN_NL_K", "3,6,1,1,0,250"}},
         0,
         0,
         0,
         {}},
        {"a missing plane",
         {{"ZVColorHalftone", "ColorTone"}, {"ZV_PDL_SLC_FI_CE_HHA_K", "2,1,1,1,0,8,80"}},
         0x20,
         1,
         0,
         {}},
        {"no halftone option", {{"ZV_PDL_SLC_FI_GN_NL_K", "3,6,1,1,0,250,80"}}, 0, 0, 0, {}},
        {"a first left distance of 0",
         {{"ZVHalftone", "Gradation"}, {"ZV_PDL_SLC_FI_GN_NL_K", "0,6,1,1,0,250,80"}},
         0,
         0,
         0,
         {}},
        {"no first up reference",
         {{"ZVHalftone", "Gradation"}, {"ZV_PDL_SLC_FI_GN_NL_K", "3,6,0,1,0,250,80"}},
         0,
         0,
         0,
         {}},
        {"a byte out of range",
         {{"ZVHalftone", "Gradation"}, {"ZV_PDL_SLC_FI_GN_NL_K", "300,6,1,1,0,250,80"}},
         0,
         0,
         0,
         {}},
        {"a far distance out of range",
         {{"ZVHalftone", "Gradation"}, {"ZV_PDL_SLC_FI_GN_NL_K", "3,6,1,1,0,250,70000"}},
         0,
         0,
         0,
         {}},
        {"a token that is no number",
         {{"ZVHalftone", "Gradation"}, {"ZV_PDL_SLC_FI_GN_NL_K", "3,6,1,one,0,250,80"}},
         0,
         0,
         0,
         {}},
    };
    for (const auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        PrinterContext ctx;
        ctx.modelMethod2 = tc.bits | kMethodPluvFromOptions;
        const auto before = ctx.pluvParams;
        EXPECT_EQ(zStartJob_PluvParam(&ctx, tc.options.get(), tc.colour), tc.result);
        const auto &expected = tc.result ? tc.planes : before;
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(std::memcmp(&ctx.pluvParams[p], &expected[p], sizeof(BrntRefParams)), 0)
                << "plane " << p;
    }
}

}  // namespace

namespace {

TEST(OptionTranslation, JobStartStepsReportRefusedOptionsAsBadParameters) {
    PrinterContext ctx;
    ctx.modelIndex = modelIndex(kCompressPluv, 0);
    const Options options{{"PageSize", "A4"},
                          {"ZVHalftone", "Gradation"},
                          {"ZV_PDL_SLC_FI_GN_NL_K", "3,6,1,1,0,250"}};
    std::vector<char> small(32), large(kJobAttributeTextSize);
    errorno = PDL_ERR_GENERAL;  // a stale error number must not decide the reason
    EXPECT_EQ(pdlTranslateOptions(&ctx, options.get(), small.data(), small.size()), 0);
    EXPECT_EQ(errorno, PDL_ERR_BAD_PARAMETER);
    EXPECT_EQ(pdlTranslateOptions(&ctx, options.get(), large.data(), large.size()), 1);
    errorno = PDL_ERR_GENERAL;
    EXPECT_EQ(pdlReadPluvParams(&ctx, options.get(), 0), 0);  // six tokens
    EXPECT_EQ(errorno, PDL_ERR_BAD_PARAMETER);
}

}  // namespace
