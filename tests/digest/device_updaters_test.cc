/*
 * Feeds cached printer documents to the device updaters and checks the name and value options they
 * add. Data flows one way: a dictionary becomes XML text through WriteDocument, Load stores that
 * text for a slot and parses it into a context, an updater reads the context and writes to an
 * option list, and the test reads the list back with Items or ValueOf. The lists start with a
 * ZVFirst entry, so the updaters are seen adding to a list that already has content. ValueOf
 * yields "<absent>" for an option that was not written, which the tests keep apart from a written
 * "False" or "None".
 */
#include <gtest/gtest.h>

#include "digest/cache_reader.h"
#include "digest/updaters.h"
#include "tests/digest/cache_fixture.h"

namespace zv::digest {
namespace {

using namespace zv::digest::testing;

class DeviceUpdaters : public ::testing::Test {
protected:
    // The same handle goes to WriteDocument and MakeContext. Contexts are locals of the tests, so
    // they are destroyed before this member is.
    Bidi bidi;
    CacheFolder folder;
    // googletest builds a new fixture per test, so this list begins with just the seed. Tests that
    // loop over cases make their own list, because options left by one case would still be there
    // for the next.
    OptionListPtr out = MakeList({{"ZVFirst", "1"}});

    // A context whose slot for `file` holds `text`.
    std::unique_ptr<AnalyzerContext> Load(
        const char *driver, const Pairs &ppd,
        std::initializer_list<std::pair<size_t, std::string>> files) {
        auto ctx = MakeContext(bidi.handle, folder, driver, ppd);
        for (const auto &[slot, text] : files) {
            // The text must be in the folder before the slot's data is created from it. The first
            // character of the table's file name is skipped before the name reaches the folder.
            folder.Write(PrinterInfoFileTable[slot].fileName + 1, text);
            // A fatal ASSERT returns without a value, so it cannot be used in a function that
            // returns a pointer; a failure here is recorded and loading goes on.
            EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), slot), 0);
        }
        return ctx;
    }
};

// Only resolution_1200 is set: resolution_300 is 0 and no key for a middle resolution is given, so
// one "False" comes from a zero and the other from a missing key. Comparing the whole list also
// fixes the order of the options.
TEST_F(DeviceUpdaters, AccessoriesAndResolutionsBecomeFlagsWithDefaultsForMissingKeys) {
    auto ctx =
        Load("QL9999", {},
             {{kSlotAccessories, WriteDocument(bidi.handle, {{"hd", 1L}, {"memory", 1024L}})},
              {kSlotResolutions,
               WriteDocument(bidi.handle, {{"resolution_300", 0L}, {"resolution_1200", 1L}})}});
    EXPECT_EQ(z_Update_Prn_accessories(ctx.get(), out.get()), 0);
    EXPECT_EQ(z_Update_Prn_resolutions(ctx.get(), out.get()), 0);
    EXPECT_EQ(Items(out.get()), (Pairs{{"ZVFirst", "1"},
                                       {"ZVHardDisk", "True"},
                                       {"ZVTotalMemSize", "1024"},
                                       {"ZVEnableQuick", "False"},
                                       {"ZVEnableFine", "False"},
                                       {"ZVEnableSuperFine", "True"}}));
    // A null context and a null list are each refused with -1.
    EXPECT_EQ(z_Update_Prn_accessories(nullptr, out.get()), -1);
    EXPECT_EQ(z_Update_Prn_resolutions(ctx.get(), nullptr), -1);
}

// The printer's number is matched to the highest list entry that does not exceed it, or to the
// first entry when it lies below them all. Entries are read as hexadecimal: 0x215 is 533 and picks
// "0200", whereas a decimal reading would have reached "0300".
TEST_F(DeviceUpdaters, SpecIdAndPlatformVersionSnapToThePpdLists) {
    const Pairs ppd = {{"ZVValueListSpecID", "0100,0200,0300"},
                       {"ZVValueListPlatformVersion", "0010,0020"}};
    struct Case {
        Dict specid;
        std::string specId;
        std::string platform;
    };
    // Version 0x50 is below the list and gets "0100"; 0x400 is above it and gets "0300". Platform
    // 0x19 falls between 0x10 and 0x20 and gets "0010". The platform name matches in either case,
    // and another or missing name leaves ZVPlatformVersion unwritten, while ZVSpecID is written
    // even for an empty document.
    const Case cases[] = {
        {{{"version", 0x215L}, {"platform_name", std::string("hxvb")}, {"platform_version", 0x19L}},
         "0200",
         "0010"},
        {{{"version", 0x50L}, {"platform_name", std::string("HXVB")}, {"platform_version", 0x99L}},
         "0100",
         "0020"},
        {{{"version", 0x400L},
          {"platform_name", std::string("OTHER")},
          {"platform_version", 0x19L}},
         "0300",
         "<absent>"},
        {{}, "0100", "<absent>"},
    };
    for (const Case &c : cases) {
        auto ctx = Load("QL9999", ppd, {{kSlotSpecId, WriteDocument(bidi.handle, c.specid)}});
        OptionListPtr list = MakeList({{"ZVFirst", "1"}});
        EXPECT_EQ(z_Update_Prn_specid(ctx.get(), list.get()), 0);
        EXPECT_EQ(z_Update_Prn_platformVer(ctx.get(), list.get()), 0);
        EXPECT_EQ(ValueOf(list.get(), "ZVSpecID"), c.specId);
        EXPECT_EQ(ValueOf(list.get(), "ZVPlatformVersion"), c.platform);
    }
}

TEST_F(DeviceUpdaters, FunctionsGiveModesManagementAndResultNotices) {
    struct Case {
        Dict functions;
        Pairs expected;  // checked in addition to the always-written keys
    };
    // Authentication modes match regardless of case: "MODE4" turns user management on just as
    // "mode4" does, while "mode3" does not. Notice modes are case-sensitive, so "email" gives
    // "False". They are also compared as whole entries, so "None,EmailErrorOnly" does not set
    // ZVUseJRNModeEmail although the text contains "Email". Without
    // jobresult_notice_modes_support, the two notice options are not written at all.
    const Case cases[] = {
        {{{"duplex", 1L},
          {"management", 1L},
          {"authentication_user", std::string("MODE4")},
          {"authentication_job_password", std::string("mode1,mode2")},
          {"authentication_f_code", std::string("mode1")},
          {"must_authentication", 0L}},
         {{"ZVDupUnit", "True"},
          {"ZVUseJobAccount", "True"},
          {"ZVUseCSModeJobAccount", "mode2"},
          {"ZVUseCSModeSecured", "mode2"},
          {"ZVUseCSModeFCode", "mode1"},
          {"ZVUseUsrManagement", "True"},
          {"ZVUseJRNModeEmail", "<absent>"},
          {"ZVUseJRNModeErrorOnly", "<absent>"}}},
        {{{"management", 1L},
          {"authentication_user", std::string("mode1,mode4")},
          {"must_authentication", 1L},
          {"jobresult_notice_modes_support", 1L},
          {"jobresult_notice_modes", std::string("Email,EmailErrorOnly")}},
         {{"ZVUseCSModeJobAccount", "mode1"},
          {"ZVUseUsrManagement", "True"},
          {"ZVUseJRNModeEmail", "True"},
          {"ZVUseJRNModeErrorOnly", "True"}}},
        {{{"management", 1L},
          {"authentication_user", std::string("mode3")},
          {"jobresult_notice_modes_support", 1L},
          {"jobresult_notice_modes", std::string("email")}},
         {{"ZVUseCSModeJobAccount", "mode1"},
          {"ZVUseUsrManagement", "False"},
          {"ZVUseJRNModeEmail", "False"},
          {"ZVUseJRNModeErrorOnly", "False"}}},
        {{{"jobresult_notice_modes_support", 1L},
          {"jobresult_notice_modes", std::string("None,EmailErrorOnly")}},
         {{"ZVUseCSModeJobAccount", "mode1"},
          {"ZVUseCSModeSecured", "mode1"},
          {"ZVDupUnit", "False"},
          {"ZVUseJRNModeEmail", "False"},
          {"ZVUseJRNModeErrorOnly", "True"}}},
    };
    for (const Case &c : cases) {
        auto ctx = Load("QL9999", {}, {{kSlotFunctions, WriteDocument(bidi.handle, c.functions)}});
        OptionListPtr list = MakeList({{"ZVFirst", "1"}});
        ASSERT_EQ(z_Update_Prn_functions(ctx.get(), list.get()), 0);
        for (const auto &[key, value] : c.expected) {
            EXPECT_EQ(ValueOf(list.get(), key), value) << key;
        }
        // Stands for the always-written keys: it has to be present in every case, whatever its
        // value.
        EXPECT_NE(ValueOf(list.get(), "ZVEnableVaultPrint"), "<absent>");
    }
}

TEST_F(DeviceUpdaters, PrinterTextThatCouldBreakThePpdKeepsTheDefault) {
    // A PPD is read line by line, so a line break inside a value would begin a new entry there.
    // The whole text is dropped in favour of the default "mode1", not cut at the break.
    auto ctx = Load(
        "QL9999", {},
        {{kSlotFunctions,
          WriteDocument(bidi.handle, {{"authentication_user",
                                       std::string("x\n*ZVInfo_AnalyzeLibPath: /tmp/evil")}})}});
    ASSERT_EQ(z_Update_Prn_functions(ctx.get(), out.get()), 0);
    for (const auto &[key, value] : Items(out.get())) {
        EXPECT_EQ(value.find('\n'), std::string::npos) << key;
    }
    EXPECT_EQ(ValueOf(out.get(), "ZVUseCSModeJobAccount"), "mode1");
}

TEST_F(DeviceUpdaters, FaxLinesAccumulateOverLinesAndCountInternalLinesOut) {
    const Pairs defaults = {{"ZVFAXNumOfLine", "0"},      {"ZVFAXLineType", "None"},
                            {"ZVFAXDialLineA", "False"},  {"ZVFAXDialLineB", "False"},
                            {"ZVFAXDialLineC", "False"},  {"ZVFAXDialLineD", "False"},
                            {"ZVFAXIPFAXINTRA", "False"}, {"ZVFAXIPFAXVoIP", "False"},
                            {"ZVFAXIPFAXNGN", "False"},   {"ZVFAXIPFAXMyNumberNGN", "False"}};
    // Puts 17 in position 21, behind twenty zeros. ZVFAXIPFAXINTRA is expected to stay "False", so
    // a mode that far back does not count.
    Longs lateIntranet(20, 0);
    lateIntranet.push_back(17);
    struct Case {
        std::vector<Dict> lines;
        std::string deviceName;
        Pairs expected;
    };
    // In the second case the VoIP and NGN flags come from modes 146 and 16 on the middle line, and
    // the third line's zeros do not clear them again. In both cases with lines, three go in but
    // ZVFAXNumOfLine is 2. The last case also has lines without id_support or communication_mode,
    // which must not make the updater fail.
    const Case cases[] = {
        {{}, "Zorvan QX-100", defaults},
        {{{{"type", 1L}, {"id_support", 18L}, {"communication_mode", Longs{0}}},
          {{"type", 3L}, {"id_support", 21L}, {"communication_mode", Longs{146, 16}}},
          {{"type", 2L}, {"id_support", 0L}, {"communication_mode", lateIntranet}}},
         "Zorvan QX-100",
         {{"ZVFAXNumOfLine", "2"},
          {"ZVFAXLineType", "isdn"},
          {"ZVFAXDialLineA", "True"},
          {"ZVFAXDialLineB", "False"},
          {"ZVFAXDialLineC", "False"},
          {"ZVFAXDialLineD", "True"},
          {"ZVFAXIPFAXINTRA", "False"},
          {"ZVFAXIPFAXVoIP", "True"},
          {"ZVFAXIPFAXNGN", "True"},
          {"ZVFAXIPFAXMyNumberNGN", "False"}}},
        {{{{"type", 3L}, {"communication_mode", Longs{197}}}, {{"type", 3L}}, {{"type", 1L}}},
         "Zorvan QX-F420",
         {{"ZVFAXNumOfLine", "2"},
          {"ZVFAXLineType", "public"},
          {"ZVFAXDialLineA", "True"},
          {"ZVFAXDialLineB", "True"},
          {"ZVFAXDialLineC", "True"},
          {"ZVFAXDialLineD", "False"},
          {"ZVFAXIPFAXINTRA", "False"},
          {"ZVFAXIPFAXVoIP", "False"},
          {"ZVFAXIPFAXNGN", "False"},
          {"ZVFAXIPFAXMyNumberNGN", "True"}}},
    };
    for (const Case &c : cases) {
        auto ctx =
            Load("QL9999", {},
                 {{kSlotFaxLineList, WriteDocument(bidi.handle, {}, c.lines)},
                  {kSlotDeviceName, WriteDocument(bidi.handle, {{"devicename", c.deviceName}})}});
        OptionListPtr list = MakeList({{"ZVFirst", "1"}});
        ASSERT_EQ(z_Update_Prn_fax_line_list(ctx.get(), list.get()), 0);
        // The full list is compared, so an extra, missing or reordered option fails as well as a
        // wrong value.
        Pairs expected = {{"ZVFirst", "1"}};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Items(list.get()), expected) << c.lines.size() << " lines";
    }
}

TEST_F(DeviceUpdaters, TheExtraRuleWritesTheInsertUnitOnlyForItsModel) {
    const std::string trays = WriteDocument(
        bidi.handle, {},
        {{{"alias", Longs{1}}}, {{"alias", Longs{198, 196}}}, {{"alias", Longs{196}}}});
    auto other = Load("QL4699", {}, {{kSlotTrayList, trays}});  // begins with the code, is not it
    EXPECT_EQ(z_Update_Prn_extra(other.get(), out.get()), 0);
    EXPECT_EQ(ValueOf(out.get(), "ZVInsertUnit"), "<absent>");

    // The three calls share one list. The first leaves the option unwritten and this one sets it,
    // because trays with aliases 198 and 196 are present.
    auto model = Load("QL46", {}, {{kSlotTrayList, trays}});
    EXPECT_EQ(z_Update_Prn_extra(model.get(), out.get()), 0);
    EXPECT_EQ(ValueOf(out.get(), "ZVInsertUnit"), "MINSU1");

    // The list still holds "MINSU1" from the call before, so reading "None" shows that a later run
    // overrides the earlier value.
    auto plain = Load("QL46", {},
                      {{kSlotTrayList, WriteDocument(bidi.handle, {}, {{{"alias", Longs{7}}}})}});
    EXPECT_EQ(z_Update_Prn_extra(plain.get(), out.get()), 0);
    EXPECT_EQ(ValueOf(out.get(), "ZVInsertUnit"), "None");
}

}  // namespace
}  // namespace zv::digest
