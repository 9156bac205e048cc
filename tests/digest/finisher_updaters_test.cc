/*
 * Checks how finisher units and output bins are turned into finishing options, and how the driver
 * name changes the result. Most tests go through Run, which writes both lists as XML, parses them
 * into a context that also holds a finisher name table, calls one updater and returns what it
 * added. One test skips the XML and builds a finishing record by hand to reach the punch lookup
 * directly. Expected lists are compared in order, and some tests pick items by index, so the order
 * in which the updaters write is part of what is checked.
 */
#include <gtest/gtest.h>

#include <array>

#include "digest/cache_reader.h"
#include "digest/finisher_rules.h"
#include "digest/updaters.h"
#include "tests/digest/cache_fixture.h"

namespace zv::digest {
namespace {

using namespace zv::digest::testing;

class FinisherUpdaters : public ::testing::Test {
protected:
    Bidi bidi;
    CacheFolder folder;

    // Runs `updater` for `driver` over finisher units and output bins; returns the output list.
    Pairs Run(int (*updater)(AnalyzerContext *, OptionListItem *), const char *driver,
              const std::vector<Dict> &units, const std::vector<Dict> &bins = {},
              const char *finisherNames = "Staple Finisher:FNSU1,Inner Finisher:FNIN1") {
        auto ctx = MakeContext(bidi.handle, folder, driver);
        // The table has to be filled before the updater runs, since finisher names are turned into
        // codes through it. Each entry of the text is a name and a code split by a colon, so
        // "Staple Finisher" leads to "FNSU1".
        ctx->finisherNames = zflaginfo_init("ZVAnlz_FinisherName", kFlagTableCapacity);
        zflaginfo_get(finisherNames, ctx->finisherNames.get());
        // Both lists are written and parsed whichever updater is under test, so one that needs
        // units and bins together finds both; an unused list is simply empty.
        folder.Write("Finisher_list.xml", WriteDocument(bidi.handle, {}, units));
        folder.Write("Bin_list.xml", WriteDocument(bidi.handle, {}, bins));
        EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotFinisherList), 0);
        EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotBinList), 0);
        OptionListPtr out = MakeList({{"ZVFirst", "1"}});
        EXPECT_EQ(updater(ctx.get(), out.get()), 0);
        Pairs items = Items(out.get());
        // Drops the seed entry. It is expected to be still in front, as the updaters add behind
        // it, so index 0 of the result is the first option written.
        items.erase(items.begin());
        return items;
    }
};

// The order of the entries matters: the failure message in the test below takes the name from
// position 1 and expects a string there.
Dict Unit(long type, const std::string &name, long bins, Texts funcs, Texts details) {
    return {{"type", type},
            {"name", name},
            {"binnum", bins},
            {"func", funcs},
            {"detail_func", details}};
}

TEST_F(FinisherUpdaters, FinishingFunctionsBecomeOneOptionEach) {
    const Pairs defaults = {{"ZVOptionStaple", "False"},
                            {"ZVPuncher", "None"},
                            {"ZVFolder", "None"},
                            {"ZVTrimmer", "None"},
                            {"ZVInnerTrimmer", "None"},
                            {"ZVInsertUnit", "None"},
                            {"ZVEnableMultiInserter", "False"},
                            {"ZVStacker", "None"},
                            {"ZVBinderOption", "None"},
                            {"ZVProPuncher", "None"},
                            {"ZVTopBottomTrimmer", "None"}};
    // Having no units is run apart from the table, whose failure message reads the first unit of a
    // case and so needs at least one.
    EXPECT_EQ(Run(z_Update_Prn_finisher_list, "QL9999", {}), defaults);

    struct Case {
        const char *driver;
        std::vector<Dict> units;
        Pairs changed;  // options that differ from the defaults
    };
    // The driver decides how the same unit is read. "staple" with 2-hole and French 4-hole
    // punching gives just "PUNF24" on QL9999, but QL2105 also sets ZVOptionStaple and gives
    // "PUNU24". QL1305 accepts 2 holes but leaves ZVPuncher at "None" for 3. Two units of type 15
    // make "STKU2", so stackers are counted across the list. The Booklet Trimmer-T2 fills
    // ZVInnerTrimmer instead of ZVTrimmer, and its inserter leaves ZVInsertUnit alone. Pro
    // Puncher-P4 likewise sets ZVProPuncher and not ZVPuncher.
    const Case cases[] = {
        {"QL9999",
         {Unit(1, "F", 1, {"staple", "punch"}, {"punching_3_holes", "punching_Swedish_4_holes"})},
         {{"ZVPuncher", "PUNU3"}}},
        {"QL9999",
         {Unit(1, "F", 1, {"staple", "punch"}, {"punching_2_holes", "punching_French_4_holes"})},
         {{"ZVPuncher", "PUNF24"}}},
        {"QL9999",
         {Unit(15, "A", 1, {}, {}), Unit(1, "B", 1, {"folding"}, {}), Unit(15, "C", 1, {}, {})},
         {{"ZVFolder", "FLDU1"}, {"ZVStacker", "STKU2"}}},
        {"QL2105",  // staple rule and multi-hole puncher rule
         {Unit(1, "F", 1, {"staple", "punch"}, {"punching_2_holes", "punching_French_4_holes"})},
         {{"ZVOptionStaple", "True"}, {"ZVPuncher", "PUNU24"}}},
        {"QL2105",
         {Unit(1, "F", 1, {"punch"}, {"punching_Swedish_4_holes"})},
         {{"ZVPuncher", "PUNS4"}}},
        {"QL1305", {Unit(1, "F", 1, {"staple", "punch"}, {"punching_3_holes"})}, {}},
        {"QL1305", {Unit(1, "F", 1, {"punch"}, {"punching_2_holes"})}, {{"ZVPuncher", "PUNU2"}}},
        {"QL3505",
         {Unit(1, "F", 1, {"punch"}, {"punching_multiple_holes", "punching_2_holes"})},
         {{"ZVPuncher", "PUNM"}}},
        {"QL9999",
         {Unit(12, "Saddle Finisher-S3 (B)", 1, {"trimming", "inserter"},
               {"trimming_3_direction", "inserting_multiple_sheet"})},
         {{"ZVTrimmer", "TRMU1"},
          {"ZVInsertUnit", "INSU1"},
          {"ZVEnableMultiInserter", "True"},
          {"ZVTopBottomTrimmer", "TBTU1"}}},
        {"QL9999",
         {Unit(18, "Booklet Trimmer-T2", 1, {"trimming", "inserter"}, {"inserting_multiple_sheet"}),
          Unit(3, "Pro Puncher-P4", 1, {"punch"}, {"punching_multiple_holes"})},
         {{"ZVInnerTrimmer", "ITRMU1"}, {"ZVBinderOption", "BIDU1"}, {"ZVProPuncher", "PUNU1"}}},
    };
    for (const Case &c : cases) {
        Pairs expected = defaults;
        for (const auto &[key, value] : c.changed) {
            // Overwrites the value in place to keep the order of the defaults. A changed key must
            // be one of the defaults, since an unmatched key alters nothing.
            for (auto &item : expected) {
                if (item.first == key) item.second = value;
            }
        }
        EXPECT_EQ(Run(z_Update_Prn_finisher_list, c.driver, c.units), expected)
            << c.driver << " " << std::get<std::string>(c.units.front()[1].second);
    }
}

TEST_F(FinisherUpdaters, FunctionListsBeyondTheirFixedLengthAreCut) {
    // Fills the first 1024 places, so "staple" and "punch" land at positions 1025 and 1026, past
    // the cut. QL2105 is used because it has a staple rule: without the cut ZVOptionStaple would
    // be "True".
    Texts funcs(1024, "binder");
    funcs.push_back("staple");
    funcs.push_back("punch");
    const Pairs items =
        Run(z_Update_Prn_finisher_list, "QL2105", {Unit(1, "F", 1, funcs, {"punching_2_holes"})});
    EXPECT_EQ(items[0], (std::pair<std::string, std::string>("ZVOptionStaple", "False")));
    EXPECT_EQ(items[1], (std::pair<std::string, std::string>("ZVPuncher", "None")));
}

TEST_F(FinisherUpdaters, PunchDetailsInTheUnitsOrderPickTheirPair) {
    int64_t funcCount = 1, detailCount = 3;
    const std::array<std::optional<std::string>, 1> funcs = {"punch"};
    // These details are only the beginnings of the names in the pairs, and the empty one in the
    // middle has to be skipped.
    const std::array<std::optional<std::string>, 3> details = {"punching_Swedish", std::nullopt,
                                                               "punching_2"};
    const std::array<DetailPair, 2> pairs = {
        {{"punching_2_holes", "PUNU2"}, {"punching_Swedish_4_holes", "PUNS4"}}};
    // The record holds pointers to the counts, not copies, so changing funcCount later alters what
    // this const record describes.
    const FinishingFunctionRecord record{
        nullptr, "punch", {funcs, &funcCount}, pairs, {details, &detailCount}, std::nullopt};
    // The unit's order wins over the order of the pairs: "punching_Swedish" is the first detail,
    // so "PUNS4" is chosen although the 2-hole pair is listed first.
    EXPECT_EQ(analyze_GetPuncherOptionStringDetailFuncListOrder(record), "PUNS4");
    funcCount = 0;
    // With a count of 0 the "punch" entry still in the array is ignored, and without that function
    // no detail is looked up.
    EXPECT_EQ(analyze_GetPuncherOptionStringDetailFuncListOrder(record), std::nullopt);
}

TEST_F(FinisherUpdaters, TheCentreTraySettingFollowsBinThreeWithAlias101) {
    const Pairs top = {{"ZVTrayCSetting", "FinTopTray"}};
    const Pairs centre = {{"ZVTrayCSetting", "FinCenterTray"}};
    EXPECT_EQ(Run(z_Update_Prn_bin_list, "QL9999", {}, {}), top);
    // The alias may stand anywhere in the bin's list; here it is second.
    EXPECT_EQ(
        Run(z_Update_Prn_bin_list, "QL9999", {}, {{{"number", 3L}, {"alias", Longs{100, 101}}}}),
        centre);
    // A later bin that does not match must not set the result back to the top tray.
    EXPECT_EQ(
        Run(z_Update_Prn_bin_list, "QL9999", {},
            {{{"number", 3L}, {"alias", Longs{101}}}, {{"number", 1L}, {"alias", Longs{102}}}}),
        centre);
    // Alias 101 alone is not enough; on bin 2 it leaves the default.
    EXPECT_EQ(Run(z_Update_Prn_bin_list, "QL9999", {}, {{{"number", 2L}, {"alias", Longs{101}}}}),
              top);
}

TEST_F(FinisherUpdaters, TheClosingStepAppliesTheModelsFinisherRules) {
    struct Case {
        const char *driver;
        std::vector<Dict> units;
        std::vector<Dict> bins;
        std::array<const char *, 3> expected;  // ZVFinisher, ZVCopyTray, ZVFinTray
    };
    // Leaves out type and functions, so the rules below work from the name and the bin count
    // alone.
    const auto unit = [](const char *name, long bins) {
        return Dict{{"name", std::string(name)}, {"binnum", bins}};
    };
    // The bin number is the same throughout, so differences between cases come from the aliases.
    const auto bin = [](Longs aliases) { return Dict{{"number", 1L}, {"alias", aliases}}; };
    // Bins without a finisher give nothing, even with aliases 101 and 121. With one, on QL1505,
    // 101 gives the copy tray and 121 the finisher tray, also when they sit in different bins. The
    // bin count can decide too: Inner Finisher-N3 needs 2 bins there to be named, and on QL3305
    // the staple finisher is "FNSK2" with 3 bins but "None" with 7. On QL3405 aliases 119 and 5
    // give "FNSK1", and adding 121 turns that into "FNSU1". Names may differ in case, yet "Shift
    // Sorter-H1 X" does not pass for "Shift Sorter-H1".
    const Case cases[] = {
        {"QL1505", {}, {bin({101, 121})}, {"None", "None", "None"}},
        {"QL9999", {unit("Staple Finisher-F1", 1)}, {}, {"FNSU1", "None", "None"}},
        {"QL1505",
         {unit("Staple Finisher-F9", 2)},
         {bin({101}), bin({121})},
         {"FNSU1", "CPTU1", "FNTU1"}},
        {"QL1505", {unit("Inner Finisher-N3", 1)}, {bin({102})}, {"None", "CPTU1", "None"}},
        {"QL1505", {unit("Inner Finisher-N3", 2)}, {bin({102})}, {"FNIN1", "CPTU1", "None"}},
        {"QL1250", {unit("Staple Finisher-F4", 3)}, {}, {"FNSU1", "CPTU1", "FNTU1"}},
        {"QL1200", {unit("Staple Finisher-F4", 3)}, {}, {"FNSU1", "None", "None"}},
        {"QL1305", {unit("Saddle Finisher-S1", 4)}, {}, {"None", "None", "FNTU1"}},
        {"QL1705", {unit("Inner 2Way Tray-J1", 1)}, {bin({101})}, {"None", "CPTU1", "None"}},
        {"QL1405", {unit("Inner Finisher-N1", 1)}, {bin({103})}, {"FNIN1", "CPTU1", "None"}},
        {"QL1605", {unit("Three-Way Unit-W2", 1)}, {}, {"None", "None", "None"}},
        {"QL3305", {unit("Staple Finisher-F1", 3)}, {}, {"FNSK2", "None", "None"}},
        {"QL3305", {unit("Staple Finisher-F1", 7)}, {}, {"None", "None", "None"}},
        {"QL3405", {unit("Staple Finisher-F1", 1)}, {bin({119, 5})}, {"FNSK1", "None", "None"}},
        {"QL3405",
         {unit("Staple Finisher-F1", 1)},
         {bin({119, 5, 121})},
         {"FNSU1", "None", "FNTU1"}},
        {"QL3105", {unit("Staple Finisher-F1", 1)}, {bin({119, 101})}, {"FNSK1", "CPTU1", "None"}},
        {"QL3505", {unit("Inner 2Way Tray-J1", 1)}, {bin({119})}, {"INRU1", "None", "None"}},
        {"QL3605", {unit("Inner 2Way Tray-J1", 1)}, {bin({118})}, {"None", "None", "None"}},
        {"QL3705", {unit("INNER 2WAY TRAY FAM-J7", 1)}, {bin({119})}, {"INRU1", "None", "None"}},
        {"QL3805", {unit("Shift Sorter-H1", 1)}, {bin({119})}, {"None", "None", "FNTU1"}},
        {"QL3805", {unit("Shift Sorter-H1 X", 1)}, {bin({119})}, {"None", "None", "None"}},
    };
    for (const Case &c : cases) {
        // All three options are expected in every case, with "None" written out where no rule
        // applies.
        const Pairs items =
            Run(z_Update_Prn_Complex_FinisherInformations, c.driver, c.units, c.bins);
        EXPECT_EQ(items, (Pairs{{"ZVFinisher", c.expected[0]},
                                {"ZVCopyTray", c.expected[1]},
                                {"ZVFinTray", c.expected[2]}}))
            << c.driver << " " << c.units.size() << " units";
    }
}

TEST_F(FinisherUpdaters, MoreThanTenBinAliasesAreCollectedUpToTen) {
    // Eleven aliases over two bins: the copy-tray alias comes eleventh and is dropped.
    const Pairs items =
        Run(z_Update_Prn_Complex_FinisherInformations, "QL1805",
            {{{"name", std::string("Staple Finisher-F1")}, {"binnum", 1L}}},
            {{{"alias", Longs{1, 2, 3, 4, 5, 6, 7, 8}}}, {{"alias", Longs{9, 10, 101}}}});
    EXPECT_EQ(items[1], (std::pair<std::string, std::string>("ZVCopyTray", "None")));
}

}  // namespace
}  // namespace zv::digest
