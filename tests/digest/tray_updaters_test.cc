/*
 * Runs the tray-list updater from a cached printer document to the options it writes. The fixture
 * fills the context's flag tables, writes the trays as Tray_list.xml, has the analyzer load that
 * file and then calls the updater on a seeded output list. The tests vary the driver name, the
 * trays and the tables, and most compare the whole option list, order included. The tables stand
 * for PPD data: they turn alias and medium numbers into slot, source and media names.
 */
#include <gtest/gtest.h>

#include "digest/cache_reader.h"
#include "digest/updaters.h"
#include "tests/digest/cache_fixture.h"

namespace zv::digest {
namespace {

using namespace zv::digest::testing;

// A tray entry of the tray list.
Dict Tray(long type, Longs alias, long capacity = 500, long medium = 0) {
    return {{"type", type}, {"alias", alias}, {"capacity", capacity}, {"medium_type", medium}};
}

// The handle and the cache folder last for one test, which may call Run many times. Each call
// overwrites Tray_list.xml and makes a new context, so no tray or table carries over from the case
// before.
class TrayUpdaters : public ::testing::Test {
protected:
    Bidi bidi;
    CacheFolder folder;

    // The options the tray-list updater writes for `driver` and `trays`.
    Pairs Run(const char *driver, const std::vector<Dict> &trays, const Pairs &tables = {}) {
        auto ctx = MakeContext(bidi.handle, folder, driver);
        const std::pair<FlagTablePtr *, const char *> named[] = {
            {&ctx->mediaTypes, "ZV_Prot_MediaType"},
            {&ctx->inputTrays, "ZVAnlz_InputTray"},
            {&ctx->slotMediaInfo, "ZVAnlz_SlotMediaInfo"},
            {&ctx->srcOptions, "ZVAnlz_SrcOption"}};
        // All four tables are created even when a test supplies no text for them; such a table is
        // empty rather than null.
        for (const auto &[table, key] : named) {
            *table = zflaginfo_init(key, kFlagTableCapacity);
            for (const auto &[name, text] : tables) {
                if (name == key) zflaginfo_get(text.c_str(), table->get());
            }
        }
        folder.Write("Tray_list.xml", WriteDocument(bidi.handle, {}, trays));
        EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotTrayList), 0);
        // The seed item gives the updater a list to append to. It is expected to stay in front,
        // which is why the first pair is removed before the result is returned.
        OptionListPtr out = MakeList({{"ZVFirst", "1"}});
        EXPECT_EQ(z_Update_Prn_tray_list(ctx.get(), out.get()), 0);
        Pairs items = Items(out.get());
        items.erase(items.begin());
        return items;
    }
};

// Deck and SideDeck share alias 161, but only SideDeck has a slot entry, so the presence of
// ZVSideDeckMediaType shows which name was picked. The leading colon in ":5" is skipped, which
// makes 5 a name with an empty value; medium number 5 therefore has no media name.
const Pairs kTables = {
    {"ZV_Prot_MediaType", "PlainPaper:0,Thick:3,:5,Labels:7"},
    {"ZVAnlz_InputTray", "Cas1:101,Cas2:102,Manual:7,Deck:161,SideDeck:161"},
    {"ZVAnlz_SlotMediaInfo",
     "Cas1:ZVCas1MediaType,Cas2:ZVCas2MediaType,Cas3:ZVCas3MediaType,Manual:ZVManualMediaType,"
     "SideDeck:ZVSideDeckMediaType,Cas6:ZVCas6MediaType,Cas8:ZVCas8MediaType"},
    {"ZVAnlz_SrcOption", "OptCas1:102,OptCas2:103,LargeDeck:161"},
};

// The deck and source options are written even without trays, as "None", while media options need
// a tray with a slot.
TEST_F(TrayUpdaters, NoTraysGiveTheDefaultsAndNoMediaOptions) {
    EXPECT_EQ(Run("QL9999", {}, kTables),
              (Pairs{{"ZVSidePaperDeck", "None"}, {"ZVSrcOption", "None"}}));
}

TEST_F(TrayUpdaters, CommonRulesNameDecksSourcesAndMediaFromThePpdTables) {
    const Pairs items = Run("QL9999",
                            {Tray(3, {101}, 500, 3), Tray(3, {102}, 500, 5), Tray(3, {102}, 500, 9),
                             Tray(6, {161, 7}, 3000, 7), Tray(1, {7}, 100, 0)},
                            kTables);
    // Alias 102 gives OptCas1 once although two trays carry it, and 161 gives LargeDeck; 101 and 7
    // are not in the source table. Medium 3 is Thick, whereas 9 is unknown and falls back to
    // PlainPaper.
    EXPECT_EQ(items, (Pairs{{"ZVSidePaperDeck", "Large"},
                            {"ZVSrcOption", "OptCas1,LargeDeck"},
                            {"ZVCas1MediaType", "Thick"},
                            {"ZVCas2MediaType", "PlainPaper"},
                            {"ZVManualMediaType", "PlainPaper"}}));
    // The deck tray has no slot of its own ("Deck" is not a slot name), so it adds nothing; the
    // two trays of alias 102 share a slot and the later one's media stays.
}

TEST_F(TrayUpdaters, ModelRulesChooseSourceOptionsAndSlots) {
    struct Case {
        const char *driver;
        std::vector<Dict> trays;
        Pairs expected;
    };
    // Aliases 101 to 104, then 105 and 106 for the larger set, so that the two QL1205 rows differ
    // in nothing but the number of trays.
    const std::vector<Dict> four = {Tray(3, {101}), Tray(3, {102}), Tray(3, {103}), Tray(3, {104})};
    std::vector<Dict> six = four;
    six.push_back(Tray(3, {105}));
    six.push_back(Tray(3, {106}));
    // Rows for the same driver change one thing at a time. For QL4705, alias 121 is Cas3 when a
    // tray 102 is present and Cas2 when it is not. For QL4605, capacity 2500 gives MltDeck1 and
    // 1500 gives PODDeck1, and a further tray 164 turns that into PODDeck2. For QL4105, adding
    // tray 162 changes the side deck from Large to None and the source from None to OptCas1.
    const Case cases[] = {
        {"QL1205",
         four,
         {{"ZVSidePaperDeck", "None"},
          {"ZVSrcOption", "OptCas2"},
          {"ZVCas1MediaType", "PlainPaper"},
          {"ZVCas2MediaType", "PlainPaper"}}},
        {"QL1205",
         six,
         {{"ZVSidePaperDeck", "None"},
          {"ZVSrcOption", "None"},
          {"ZVCas1MediaType", "PlainPaper"},
          {"ZVCas2MediaType", "PlainPaper"}}},
        {"QL4705",
         {Tray(3, {101}, 1, 3), Tray(3, {121}, 1, 7), Tray(3, {102})},
         {{"ZVSidePaperDeck", "None"},
          {"ZVSrcOption", "OptCas1"},
          {"ZVCas1MediaType", "Thick"},
          {"ZVCas3MediaType", "Labels"},
          {"ZVCas2MediaType", "PlainPaper"}}},
        {"QL4705",
         {Tray(3, {101}), Tray(3, {121}, 1, 3)},
         {{"ZVSidePaperDeck", "None"},
          {"ZVSrcOption", "None"},
          {"ZVCas1MediaType", "PlainPaper"},
          {"ZVCas2MediaType", "Thick"}}},
        {"QL4105",
         {Tray(6, {161})},
         {{"ZVSidePaperDeck", "Large"},
          {"ZVSrcOption", "None"},
          {"ZVSideDeckMediaType", "PlainPaper"}}},
        {"QL4105",
         {Tray(6, {161}), Tray(3, {162})},
         {{"ZVSidePaperDeck", "None"},
          {"ZVSrcOption", "OptCas1"},
          {"ZVSideDeckMediaType", "PlainPaper"}}},
        {"QL4605",
         {Tray(3, {161}, 2500)},
         {{"ZVSidePaperDeck", "Small"}, {"ZVSrcOption", "MltDeck1"}}},
        {"QL4605",
         {Tray(3, {161}, 1500)},
         {{"ZVSidePaperDeck", "Small"}, {"ZVSrcOption", "PODDeck1"}}},
        {"QL4605",
         {Tray(3, {161}, 1500), Tray(3, {164})},
         {{"ZVSidePaperDeck", "Small"}, {"ZVSrcOption", "PODDeck2"}}},
        {"QL4805", {Tray(6, {1}), Tray(6, {2}), Tray(6, {3})}, {{"ZVSrcOption", "OptCas3"}}},
        {"QL5105",
         {Tray(3, {121}), Tray(3, {122}), Tray(6, {161}), Tray(1, {6})},
         {{"ZVSidePaperDeck", "Large"},
          {"ZVSrcOption", "OptCas2"},
          {"ZVCas8MediaType", "PlainPaper"},
          {"ZVEnvelopeFeeder", "True"}}},
        {"QL5205", {Tray(1, {6})}, {{"ZVSidePaperDeck", "None"}, {"ZVSrcOption", "None"}}},
        {"QL3105",
         {Tray(3, {1}), Tray(3, {2}), Tray(3, {3}), Tray(3, {4}), Tray(3, {5})},
         {{"ZVSidePaperDeck", "None"}, {"ZVSrcOption", "OptCas2"}}},
        {"QL4205",
         {Tray(3, {1}), Tray(3, {2}), Tray(3, {3}), Tray(3, {4}), Tray(6, {161}), Tray(1, {9})},
         {{"ZVSidePaperDeck", "Large"},
          {"ZVSrcOption", "OptCas1"}}},  // five counted: "Deck", no slot
        {"QL4205",
         {Tray(6, {161})},
         {{"ZVSidePaperDeck", "Large"},
          {"ZVSrcOption", "None"},
          {"ZVSideDeckMediaType", "PlainPaper"}}},
    };
    for (const Case &c : cases) {
        // The tray count in the message helps to tell rows of one driver apart, though two QL4605
        // rows have one tray each.
        EXPECT_EQ(Run(c.driver, c.trays, kTables), c.expected) << c.driver << " " << c.trays.size();
    }
}

TEST_F(TrayUpdaters, KeysMissingFromATrayRepeatThePreviousTraysValues) {
    // The second tray has an alias but no medium_type, so it keeps the 3 of the tray before it and
    // yields Thick. Resetting the values for each tray would give PlainPaper instead.
    const Pairs items = Run("QL9999", {Tray(3, {101}, 500, 3), {{"alias", Longs{102}}}}, kTables);
    OptionListPtr list = MakeList(items);
    EXPECT_EQ(ValueOf(list.get(), "ZVCas2MediaType"), "Thick");
}

TEST_F(TrayUpdaters, SourceOptionTextStopsAt255Characters) {
    std::string names;
    std::vector<Dict> trays;
    // The forty names joined with commas would take 589 characters. Seventeen of them take 244 and
    // an eighteenth would make 259, so the limit falls well inside the list.
    for (int i = 0; i < 40; ++i) {
        names += (i ? "," : "") + std::string("SourceOption") + std::to_string(i) + ":" +
                 std::to_string(200 + i);
        trays.push_back(Tray(3, {200L + i}));
    }
    const Pairs items = Run("QL9999", trays, {{"ZVAnlz_SrcOption", names}});
    ASSERT_EQ(items[1].first, "ZVSrcOption");
    EXPECT_LE(items[1].second.size(), 255u);
    // The 28 characters are the first two names with their commas, which shows that the text is
    // cut at its end and keeps tray order.
    EXPECT_EQ(items[1].second.substr(0, 28), "SourceOption0,SourceOption1,");
    EXPECT_NE(items[1].second.back(), ',');
}

}  // namespace
}  // namespace zv::digest
