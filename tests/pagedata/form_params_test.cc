/*
 * Checks how the texts of a page-information record become the numeric form record, and checks the
 * small printer helpers beside that conversion. Most form tests start from one fully valid record
 * and change a single field, so a changed result can be traced to that field. The conversion is
 * called in two ways: with the paper list and model bits passed directly, and through a printer
 * context that holds them. The helper tests call their functions directly with fixed inputs. The
 * error number is a global that outlives a call, so the test that reads it resets it first.
 */
#include "pagedata/form_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pagedata/printer_context.h"

namespace {

// Copies at most size - 1 bytes, and strncpy fills the rest of that range with zeros, so a short
// text fully replaces a longer one. The last byte is never written: it stays zero only because the
// record was zero-initialised.
void zSet(char (&field)[kPageInfoFieldSize], const char *text) {
    std::strncpy(field, text, kPageInfoFieldSize - 1);
}

// Every field set here must stay convertible, because the failure cases rely on their one spoiled
// field being the only reason to fail.
PageInfoRecord zPageInfo(const char *pageName) {
    PageInfoRecord info{};
    zSet(info.page_name, pageName);
    zSet(info.page_orient, "landscape");
    zSet(info.resolution, "1200");
    zSet(info.color_mode, "color");
    zSet(info.media_type, "HEAVY2");
    zSet(info.bind_edge, "Top");
    zSet(info.bind_edge_shift, "12");
    zSet(info.duplex, "True");
    return info;
}

TEST(FormParams, FullPageInformationBecomesTheFormRecord) {
    FormInfo form{};
    ASSERT_EQ(getFormParam("", 0, zPageInfo("A3"), form), 1);
    EXPECT_EQ(form.paperSize, 1);
    EXPECT_EQ(form.orientation, 1);
    EXPECT_EQ(form.mediaType, 23);
    EXPECT_EQ(form.resolution, 1200);
    EXPECT_EQ(form.color, 1);
    EXPECT_EQ(form.rotation, 0);
    EXPECT_EQ(form.duplex, 1);
    EXPECT_EQ(form.bindEdge, 2);
    EXPECT_EQ(form.bindEdgeShift, 12);
}

TEST(FormParams, PaperNamesToConvertAndLedgerCodeSwitchChangeThePaperCode) {
    struct Case {
        const char *page;
        const char *convert;
        std::uint32_t modelMethod;
        std::int32_t code;
    };
    // Bit 0x80 of the model method moves Ledger and 11x17 to code 29; without it Ledger is 10. A4
    // stays 2 with the bit set, so the switch touches only the ledger names.
    const Case cases[] = {
        {"Letter", "Letter,Legal", 0, 0},  // listed names become Custom
        {"Legal", "Letter,Legal", 0, 0},
        {"Letter", "Lette,Legal", 0, 8},  // exact names only
        {"Letter", "", 0, 8},
        {"Ledger", "", 0x80, 29},
        {"11x17", "", 0x80, 29},
        {"Ledger", "", 0, 10},
        {"A4", "", 0x80, 2},
    };
    for (const Case &c : cases) {
        FormInfo form{};
        EXPECT_EQ(getFormParam(c.convert, c.modelMethod, zPageInfo(c.page), form), 1) << c.page;
        EXPECT_EQ(form.paperSize, c.code) << c.page << " / " << c.convert;
    }
}

TEST(FormParams, ContextSuppliesPaperNamesAndModelMethodBits) {
    PrinterContext context;
    context.convertUserPaper = "A5,Letter";
    context.modelMethod2 = 0x80;
    FormInfo form{};
    PageInfoRecord info = zPageInfo("Letter");
    ASSERT_EQ(getFormParam(&context, &info, &form), 1);
    EXPECT_EQ(form.paperSize, 0);
    info = zPageInfo("Ledger");
    ASSERT_EQ(getFormParam(&context, &info, &form), 1);
    EXPECT_EQ(form.paperSize, 29);
    // A null context is reported as 0 through the return value.
    EXPECT_EQ(getFormParam(nullptr, &info, &form), 0);
}

TEST(FormParams, BadFieldsFailTheFormAndSetTheErrorNumberWhereTheyShould) {
    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(PageInfoRecord &);
        int errorNumber;  // 0: left unchanged
    };
    // Matching is case-sensitive: "a4" and "true" fail where "A4" and "True" pass. Only some
    // failures set the error number; colour, duplex and bind edge return 0 without touching it.
    const Case cases[] = {
        {"page", [](PageInfoRecord &p) { zSet(p.page_name, "a4"); }, -6},
        {"orientation", [](PageInfoRecord &p) { zSet(p.page_orient, "Portrait"); }, -6},
        {"resolution", [](PageInfoRecord &p) { zSet(p.resolution, "dpi"); }, -6},
        {"colour", [](PageInfoRecord &p) { zSet(p.color_mode, "mono"); }, 0},
        {"duplex", [](PageInfoRecord &p) { zSet(p.duplex, "true"); }, 0},
        {"bind edge", [](PageInfoRecord &p) { zSet(p.bind_edge, "left"); }, 0},
        {"bind shift", [](PageInfoRecord &p) { zSet(p.bind_edge_shift, ""); }, -6},
    };
    for (const Case &c : cases) {
        PageInfoRecord info = zPageInfo("A4");
        c.spoil(info);
        // Without this reset the colour case would still see the -6 left by the resolution case
        // before it.
        errorno = 0;
        FormInfo form{};
        EXPECT_EQ(getFormParam("", 0, info, form), 0) << c.what;
        EXPECT_EQ(errorno, c.errorNumber) << c.what;
    }
}

TEST(FormParams, FieldHelpersReadTheirTexts) {
    // Starting at 99 shows that the -1 below was really written. An empty or unlisted media name
    // is no failure: the call returns 1 and gives -1.
    std::int32_t out = 99;
    EXPECT_EQ(get_media_type("", out), 1);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(get_media_type("Transparency", out), 1);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(get_media_type("PlainPaperL", out), 1);
    EXPECT_EQ(out, 1);
    // Leading digits are taken and the text after them is ignored, while "dpi" alone, with no
    // digits, fails in the test above.
    EXPECT_EQ(get_resolution("600dpi", out), 1);
    EXPECT_EQ(out, 600);
    EXPECT_EQ(get_resolution("99999999999", out), 0);  // does not fit: not a resolution
    EXPECT_EQ(get_bind_edge_shift("-5", out), 1);
    EXPECT_EQ(out, -5);
    // A page-information field without its terminating zero is read to its end, not beyond.
    PageInfoRecord info = zPageInfo("A4");
    // Overwrites the last byte too, the one zSet leaves as the terminator.
    std::memset(info.resolution, '7', sizeof info.resolution);
    FormInfo form{};
    EXPECT_EQ(getFormParam("", 0, info, form), 0);  // 64 digits do not fit 32 bits
}

// Portrait keeps the rotation code, while landscape swaps it within its pair: 0 with 1, and 2 with
// 3.
TEST(FormParams, RotationCodeFollowsOrientation) {
    const std::int32_t portrait[] = {0, 1, 2, 3};
    const std::int32_t landscape[] = {1, 0, 3, 2};
    for (std::int32_t r = 0; r < 4; ++r) {
        std::int32_t out = -1;
        get_image_degree(0, r, out);
        EXPECT_EQ(out, portrait[r]);
        get_image_degree(1, r, out);
        EXPECT_EQ(out, landscape[r]);
    }
    // Codes just outside 0 to 3 give 0; starting at -1 proves the output is written.
    for (std::int32_t r : {-1, 4}) {
        std::int32_t out = -1;
        get_image_degree(1, r, out);
        EXPECT_EQ(out, 0);
    }
}

TEST(FormParams, ImageTypeHelpers) {
    struct Case {
        std::int32_t type;
        int depth;
        int space;
        int color;
    };
    // Types 0x85 and 0x86 give the same answers as 5 and 6, so the 0x80 bit must not affect these
    // helpers.
    const Case cases[] = {
        {2, 2, 0, 1}, {3, 1, 10, 1}, {4, 2, 10, 1}, {5, 4, 10, 1},    {6, 1, 0, 0},
        {7, 2, 0, 0}, {8, 4, 0, 0},  {9, 2, 0, 0},  {0x85, 4, 10, 1}, {0x86, 1, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetImageDepth(c.type), c.depth) << c.type;
        EXPECT_EQ(GetColorSpace(c.type), c.space) << c.type;
        EXPECT_EQ(IsColor(c.type), c.color) << c.type;
    }
    PrinterContext context;
    // Before an image type is set the width is 0. After that the expected values are count * 8 /
    // depth: 100 * 8 / 1 = 800 for type 6, and 101 * 8 / 4 = 202 for type 5.
    EXPECT_EQ(GetBandWidth(&context, 100), 0);
    context.pageDesc[PDL_PAGE_IMAGE_TYPE] = 6;
    EXPECT_EQ(GetBandWidth(&context, 100), 800);
    context.pageDesc[PDL_PAGE_IMAGE_TYPE] = 5;
    EXPECT_EQ(GetBandWidth(&context, 101), 202);
}

TEST(FormParams, LineAlignmentFollowsDeviceVersion) {
    EXPECT_EQ(GetAdjustAlignment(4193, 1000), 1024);
    // 1152 is 9 * 128, whereas rounding 1025 up to a multiple of 32 would give 1056. Versions 4000
    // and 4176 do use 32: 990 becomes 992, and 992 is kept although it is no multiple of 128.
    EXPECT_EQ(GetAdjustAlignment(4182, 1025), 1152);
    EXPECT_EQ(GetAdjustAlignment(4000, 1000), 1024);
    EXPECT_EQ(GetAdjustAlignment(4000, 990), 992);
    EXPECT_EQ(GetAdjustAlignment(4176, 992), 992);
    EXPECT_EQ(GetBoundary(4176), 32);
    EXPECT_EQ(GetBoundary(4182), 32);
    EXPECT_EQ(GetBoundary(4193), 4);
    EXPECT_EQ(GetBoundary(4227), 4);
}

TEST(FormParams, OptionLookupIgnoresCaseAndTakesTheFirstMatch) {
    // The entries are built last to first, since each one points to its successor. The two
    // page-size keys differ only in case, so getting "A4" proves that the earlier entry wins.
    char k1[] = "Skip", k2[] = "pagesize", v2[] = "A4", k3[] = "PageSize", v3[] = "A3";
    OptionlistEntry third{k3, v3, nullptr};
    OptionlistEntry second{k2, v2, &third};
    OptionlistEntry first{k1, nullptr, &second};  // no value: skipped
    EXPECT_STREQ(cups_option_get_value(&first, "PageSize"), "A4");
    EXPECT_EQ(cups_option_get_value(&first, "Skip"), nullptr);
    EXPECT_EQ(cups_option_get_value(&first, "PageSiz"), nullptr);
    EXPECT_EQ(cups_option_get_value(nullptr, "PageSize"), nullptr);
}

TEST(FormParams, SmallHelpers) {
    // Halves round away from zero, in both directions. A value too large for an int is held at the
    // maximum, since a plain cast of it would be undefined.
    EXPECT_EQ(double2int(-2.5), -3);
    EXPECT_EQ(double2int(2.5), 3);
    EXPECT_EQ(double2int(2.4999), 2);
    EXPECT_EQ(double2int(1e300), 2147483647);
    const std::vector<std::uint8_t> white(7, 0xFF);
    std::vector<std::uint8_t> dotted = white;
    // One cleared bit in the last of seven bytes must be noticed, so a check that works in larger
    // words still has to cover the tail.
    dotted[6] = 0xFE;
    EXPECT_EQ(checkWhiteLine(white.data(), white.size()), 1);
    EXPECT_EQ(checkWhiteLine(dotted.data(), dotted.size()), 0);
    EXPECT_EQ(checkWhiteLine(nullptr, 0), 1);
}

TEST(FormParams, DrawingStateStartsAtItsDefaults) {
    PrinterContext context;
    ASSERT_EQ(InitializeGraphicsState(&context), 1);
    ASSERT_NE(context.drawingState, nullptr);
    // This reference points into the context's state, so it must not be used after the second
    // initialisation below, which replaces that state.
    const GraphicsState &state = *context.drawingState;
    EXPECT_EQ(state.ctm, (std::array<float, 6>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(state.values, (std::array<std::int32_t, 4>{5, 15597702, 0, 256}));
    for (const SolidBrush &brush : state.brushes) {
        EXPECT_EQ(brush.kind, 5);
        EXPECT_EQ(brush.color, (std::array<std::uint8_t, 3>{0, 0, 0}));
    }
    // Leaves a saved entry behind, so the empty list afterwards proves that the second call starts
    // afresh.
    context.drawingState->saved.push_back(state);
    ASSERT_EQ(InitializeGraphicsState(&context), 1);  // replaces, does not leak
    EXPECT_TRUE(context.drawingState->saved.empty());
    CleanGraphicsState(&context);
    EXPECT_EQ(context.drawingState, nullptr);
    // Cleaning again with the state already null must be harmless.
    CleanGraphicsState(&context);
}

}  // namespace
