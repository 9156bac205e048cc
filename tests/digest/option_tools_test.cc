/*
 * Checks the helpers that parse packed "name:value,name:value" text, look up keys in PPD option
 * lists and append results to an output list. Flag tables are filled from text or from matching
 * list items and compared as ordered name/value pairs, so position counts as much as content. The
 * option tests build small linked lists, pass them to one function and compare the resulting list
 * or return value. Lists used for output start with a ZVSpecID item, which the expected results
 * include.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "digest/analyzer_context.h"
#include "tests/digest/cache_fixture.h"

namespace zv::digest {
namespace {

using namespace zv::digest::testing;

Pairs Table(const FlagInfoTable &table) {
    Pairs items;
    for (const FlagPair &pair : table.entries) items.emplace_back(pair.name, pair.value);
    return items;
}

// Leading colons are skipped before the name, and the first colon after it ends the name, so
// "A:1:2" gives A with "1:2". A token without a colon gets an empty value, while an empty or
// all-colon token adds nothing. A repeated name overwrites the value in place: PlainPaper goes
// from 1 to 7 and stays first.
TEST(FlagTables, PackedStringsSplitIntoNamesAndValues) {
    struct Case {
        const char *text;
        Pairs expected;
    };
    const Case cases[] = {
        {",,A:1,,B", {{"A", "1"}, {"B", ""}}},
        {"::A:1", {{"A", "1"}}},
        {"A:1:2", {{"A", "1:2"}}},
        {":::,A:1", {{"A", "1"}}},
        {"PlainPaper:1,Thick:2,PlainPaper:7", {{"PlainPaper", "7"}, {"Thick", "2"}}},
    };
    for (const Case &c : cases) {
        FlagTablePtr table = zflaginfo_init("t", kFlagTableCapacity);
        ASSERT_EQ(zflaginfo_get(c.text, table.get()), 0) << c.text;
        EXPECT_EQ(Table(*table), c.expected) << c.text;
    }
    EXPECT_EQ(zflaginfo_init(nullptr, 4), nullptr);
    EXPECT_EQ(zflaginfo_get(nullptr, nullptr), -1);
}

TEST(FlagTables, LaterPpdItemsOverrideNamesAndTheCapacityIsNeverExceeded) {
    OptionListPtr ppd = MakeList({{"ZVAnlz_InputTray", "Cas1:101,Cas2:102"},
                                  {"ZVOther", "X:1"},
                                  {"ZVAnlz_InputTray_2", "Cas1:121,Manual:7"}});
    // The numbered item ZVAnlz_InputTray_2 is merged after the plain one: Cas1 changes from 101 to
    // 121 without moving, and Manual is appended. Lookup then needs the whole name in the same
    // case.
    FlagTablePtr table = zflaginfo_init("ZVAnlz_InputTray", kFlagTableCapacity);
    EXPECT_EQ(zflaginfo_getflags(ppd.get(), "ZVAnlz_InputTray", table.get()), 0);
    EXPECT_EQ(Table(*table), (Pairs{{"Cas1", "121"}, {"Cas2", "102"}, {"Manual", "7"}}));
    ASSERT_NE(zflaginfo_find(table.get(), "Manual"), nullptr);
    EXPECT_EQ(zflaginfo_find(table.get(), "manual"), nullptr);
    EXPECT_EQ(zflaginfo_find(table.get(), "Cas"), nullptr);

    FlagTablePtr small = zflaginfo_init("t", 2);
    // With room for two, C:3 is dropped without an error. A:4 still takes effect because it
    // updates an existing entry and needs no new one.
    EXPECT_EQ(zflaginfo_get("A:1,B:2,C:3,A:4", small.get()), 0);
    EXPECT_EQ(Table(*small), (Pairs{{"A", "4"}, {"B", "2"}}));
    EXPECT_EQ(zflaginfo_getflags(ppd.get(), "ZVNothing", small.get()), 0);
}

TEST(OptionTools, VersionQualifiedEntriesApplyUpToTheGivenVersionInListOrder) {
    OptionListPtr ppd = MakeList({{"K_300_x", "first"}, {"K_400", "second"}, {"K", "third"}});
    const OptionListItem *cursor = ppd.get();
    const char *value = nullptr;
    // Each hit moves the cursor on, so the next call continues behind it. For version 310, K_300_x
    // applies, K_400 is skipped because 400 is above 310, and the unqualified K applies.
    ASSERT_EQ(OptionList_Get_FlagValue(&cursor, "K", 310, &value), 1);
    EXPECT_STREQ(value, "first");
    ASSERT_EQ(OptionList_Get_FlagValue(&cursor, "K", 310, &value), 1);
    EXPECT_STREQ(value, "third");
    EXPECT_EQ(OptionList_Get_FlagValue(&cursor, "K", 310, &value), 0);

    // The search ran off the end, so the cursor is set back first. Version 400 also admits K_400,
    // which makes the limit inclusive, and the lower-case "k" shows that case is ignored.
    cursor = ppd.get();
    int applying = 0;
    while (OptionList_Get_FlagValue(&cursor, "k", 400, &value)) ++applying;
    EXPECT_EQ(applying, 3);
}

TEST(OptionTools, NumberedKeysTakeTheFirstUnusedSuffix) {
    OptionListPtr out = MakeList({{"ZVSpecID", "0200"}});
    OptionListPtr ppd = MakeList({{"ZVOther", "1"}});
    EXPECT_EQ(OptionList_Set_FlagValue(ppd.get(), "ZV_Prot_JobScriptFlag", "a,b", out.get()), 0);
    EXPECT_EQ(Items(out.get()), (Pairs{{"ZVSpecID", "0200"},
                                       {"ZV_Prot_JobScriptFlag", "a"},
                                       {"ZV_Prot_JobScriptFlag_1", "b"}}));

    // Here the plain key is taken in the PPD list, not in the output list, yet numbering still
    // starts at _1: both lists count as used. This key's text splits at the underscore, where the
    // one above splits at the comma.
    OptionListPtr bare = MakeList({{"ZV_Prot_CommonFlag", "x"}});
    OptionListPtr out2 = MakeList({{"ZVSpecID", "0200"}});
    EXPECT_EQ(OptionList_Set_FlagValue(bare.get(), "ZV_Prot_CommonFlag", "p_q", out2.get()), 0);
    EXPECT_EQ(Items(out2.get()), (Pairs{{"ZVSpecID", "0200"},
                                        {"ZV_Prot_CommonFlag_1", "p"},
                                        {"ZV_Prot_CommonFlag_2", "q"}}));

    // A huge suffix already in the list does not overflow the next number.
    OptionListPtr huge = MakeList({{"ZV_Prot_CommonFlag_99999999999999999999", "x"}});
    // The expected number is 2147483647 + 1, one past the largest 32-bit int.
    EXPECT_EQ(z_create_flag_key_fom_option_list(huge.get(), nullptr, "ZV_Prot_CommonFlag"),
              "ZV_Prot_CommonFlag_2147483648");
}

TEST(OptionTools, KeyValueTokensKeepLeadingColonsInTheirKeys) {
    OptionListPtr out = MakeList({{"ZVSpecID", "0200"}});
    // Unlike the flag tables, this parser leaves leading colons in the key, so "::A:1" becomes
    // "::A" with "1".
    EXPECT_EQ(OptionList_Set_ArrrayFlagValue("::A:1,ZVB:x:y,ZVC,:::", out.get()), 0);
    EXPECT_EQ(Items(out.get()),
              (Pairs{{"ZVSpecID", "0200"}, {"::A", "1"}, {"ZVB", "x:y"}, {"ZVC", ""}}));
}

TEST(OptionTools, NumbersSnapToTheListThePpdOffers) {
    OptionListPtr ppd = MakeList({{"ZVValueListSpecID", "0100,0200,0300"}});
    // List items are read as hexadecimal. 0x0215 is 0x15 away from 0x0200 and 0xEB from 0x0300, so
    // it snaps down; values outside the list go to its nearer end.
    const std::pair<long, long> cases[] = {
        {0x0215, 0x0200}, {0x0050, 0x0100}, {0x0400, 0x0300}, {0x0200, 0x0200}, {0x0100, 0x0100}};
    for (const auto &[value, expected] : cases) {
        EXPECT_EQ(zGetNearestListValue(ppd.get(), value, "ZVValueListSpecID"), expected) << value;
    }
    // With no list, or one holding nothing but separators, the value comes back unchanged.
    EXPECT_EQ(zGetNearestListValue(ppd.get(), 0x0215, "ZVValueListPlatformVersion"), 0x0215);
    OptionListPtr empty = MakeList({{"ZVValueListSpecID", ",,"}});
    EXPECT_EQ(zGetNearestListValue(empty.get(), 0x0215, "ZVValueListSpecID"), 0x0215);
}

TEST(OptionTools, ExistenceCheckLooksForAPrefixAmongTheFirstStrings) {
    const char *const names[] = {"punching_2", nullptr, "staple"};
    // The null entry is stepped over, and the count limits the search: "staple" at index 2 needs a
    // count of 3. The list entry must be a prefix of the text looked for, so "punching_2" matches
    // "punching_2_holes" but not "punch".
    EXPECT_EQ(zStringExistenceCheck(names, "staple", 3), 1);
    EXPECT_EQ(zStringExistenceCheck(names, "staple", 2), 0);
    EXPECT_EQ(zStringExistenceCheck(names, "punching_2_holes", 1), 1);
    EXPECT_EQ(zStringExistenceCheck(names, "punch", 3), 0);
    EXPECT_EQ(zStringExistenceCheck(names, "staple", 0), 0);
    EXPECT_EQ(zStringExistenceCheck(nullptr, "staple", 3), 0);
}

}  // namespace
}  // namespace zv::digest
