// The option-list toolbox: typed getters, arrays, flags, paper sizes and the one-time key cut.
#include "frontend/option_toolbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/frontend/option_chain.h"

using zv::test::OptionChain;

namespace {

// Runs a check in a fresh child process, where the process-wide key cut has not happened yet.
int inFreshProcess(const std::function<int()> &check) {
    pid_t pid = fork();
    // _exit leaves out exit handlers and the flush of inherited stdio buffers, so the child prints
    // nothing of the test runner's twice. The check reports through its return value, because a
    // failure recorded in the child is lost with it.
    if (pid == 0) _exit(check());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 255, so it cannot pass for the 0 of a successful check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

std::string takeText(char *text) {
    std::string copy = text != nullptr ? text : "<null>";
    std::free(text);
    return copy;
}

TEST(OptionToolbox, FirstLookupOfTheProcessCutsKeysAtTheFirstDoubleDot) {
    int result = inFreshProcess([] {
        // The lookup finds "ZVDR_FINM" because the key is cut in place, which node(0) shows
        // afterwards.
        OptionChain first{{"ZVDR_FINM..tail", "7"}, {"Other", "x"}};
        long value = 0;
        int found = Common_Optionlist_GetLong(first.head(), "ZVDR_FINM", &value, 0);
        // Later lists are not cut.
        OptionChain second{{"ZVLater..tail", "1"}};
        // The cut is spent on the first list, so this key keeps its tail and the plain name is not
        // found.
        int laterFound = Common_Optionlist_GetLong(second.head(), "ZVLater", nullptr, 0);
        bool cut = std::string(first.node(0).key) == "ZVDR_FINM";
        return found == 1 && value == 7 && laterFound == 0 && cut ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

TEST(OptionToolbox, ScalarGettersConvertTheFirstMatchingValueAndKeepTheDefaultOtherwise) {
    // Conversion stops at the first character that does not fit: "42abc" gives 42 and "2.5mm"
    // gives 2.5. Of the two "Num" entries the first one decides.
    OptionChain options{{"Num", "42abc"},      {"Num", "99"},  {"Neg", "-17"},    {"Real", "2.5mm"},
                        {"Flag", "isTRUEish"}, {"Off", "yes"}, {"Text", "hello"}, {"num", "5"}};
    long l = 0;
    EXPECT_EQ(Common_Optionlist_GetLong(options.head(), "Num", &l, 3), 1);
    EXPECT_EQ(l, 42);
    EXPECT_EQ(Common_Optionlist_GetLong(options.head(), "Missing", &l, 3), 0);
    EXPECT_EQ(l, 3);
    int i = 0;
    EXPECT_EQ(Common_Optionlist_GetInt(options.head(), "Neg", &i, 0), 1);
    EXPECT_EQ(i, -17);
    double d = 0;
    EXPECT_EQ(Common_Optionlist_GetDouble(options.head(), "Real", &d, 1.0), 1);
    EXPECT_DOUBLE_EQ(d, 2.5);
    unsigned char b = 7;
    EXPECT_EQ(Common_Optionlist_GetBool(options.head(), "Flag", &b, 0), 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(Common_Optionlist_GetBool(options.head(), "Off", &b, 1), 1);
    EXPECT_EQ(b, 0);
    // Keys compare with case; no output only asks whether the key exists.
    EXPECT_EQ(Common_Optionlist_GetLong(options.head(), "NUM", nullptr, 0), 0);
    EXPECT_EQ(Common_Optionlist_GetLong(options.head(), "num", nullptr, 0), 1);

    char *text = nullptr;
    EXPECT_EQ(Common_Optionlist_GetStrings(options.head(), "Text", &text, "dflt"), 1);
    EXPECT_EQ(takeText(text), "hello");
    // Cleared because takeText() freed the last string. The default also arrives as an allocated
    // copy, to be freed in the same way.
    text = nullptr;
    EXPECT_EQ(Common_Optionlist_GetStrings(options.head(), "Missing", &text, "dflt"), 0);
    EXPECT_EQ(takeText(text), "dflt");
}

TEST(OptionToolbox, BoolIsTrueForTheFourLettersInAnyCaseAnywhere) {
    struct Case {
        const char *value;
        unsigned char expected;
    } cases[] = {{"True", 1}, {"TRUE", 1},  {"untrue", 1}, {"xtRuEx", 1},
                 {"tru", 0},  {"false", 0}, {"", 0},       {"t r u e", 0}};
    for (const Case &c : cases) {
        OptionChain options{{"B", c.value}};
        unsigned char out = 9;
        // The return value tells that the key exists, so it is 1 even for the empty text and for
        // "false".
        EXPECT_EQ(Common_Optionlist_GetBool(options.head(), "B", &out, 9), 1) << c.value;
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

TEST(OptionToolbox, ArrayGettersSplitAtSemicolonColonAndComma) {
    // Only the first "Arr" is split: index 3 is missing although the second entry has four
    // elements.
    OptionChain options{{"Arr", "10;20,30"}, {"Arr", "1;2;3;4"},     {"Seps", ";;,"},
                        {"Empty", ""},       {"Words", "a:bb,,ccc"}, {"Bools", "no;True"}};
    // A text without elements counts as one element, itself: "Seps" and "Empty" are found at index
    // 0 and convert to 0, and "Seps" has nothing at index 1.
    struct Case {
        const char *key;
        long index;
        int found;
        long value;
    } cases[] = {{"Arr", 0, 1, 10},  {"Arr", 1, 1, 20},  {"Arr", 2, 1, 30},
                 {"Arr", 3, 0, -1},  {"Arr", -1, 0, -1}, {"Seps", 0, 1, 0},
                 {"Seps", 1, 0, -1}, {"Empty", 0, 1, 0}, {"Missing", 0, 0, -1}};
    for (const Case &c : cases) {
        long out = -1;
        EXPECT_EQ(Common_Optionlist_GetArrayLong(options.head(), c.key, &out, c.index, -1), c.found)
            << c.key << "[" << c.index << "]";
        EXPECT_EQ(out, c.value) << c.key << "[" << c.index << "]";
    }
    char *text = nullptr;
    // "a:bb,,ccc" splits into a, bb and ccc. The empty piece between the commas is not counted, so
    // index 2 is "ccc" and index 3 falls back to the default.
    EXPECT_EQ(Common_Optionlist_GetArrayStrings(options.head(), "Words", &text, 2, "d"), 1);
    EXPECT_EQ(takeText(text), "ccc");
    text = nullptr;
    EXPECT_EQ(Common_Optionlist_GetArrayStrings(options.head(), "Words", &text, 3, "d"), 0);
    EXPECT_EQ(takeText(text), "d");
    text = nullptr;
    EXPECT_EQ(Common_Optionlist_GetArrayStrings(options.head(), "Seps", &text, 0, nullptr), 1);
    EXPECT_EQ(takeText(text), ";;,");  // no elements: the whole text is element 0
    unsigned char b = 0;
    EXPECT_EQ(Common_Optionlist_GetArrayBool(options.head(), "Bools", &b, 1, 0), 1);
    EXPECT_EQ(b, 1);
    double d = 0;
    EXPECT_EQ(Common_Optionlist_GetArrayDouble(options.head(), "Arr", &d, 1, 0), 1);
    EXPECT_DOUBLE_EQ(d, 20.0);
}

TEST(OptionToolbox, CheckFlagLetsTheFirstKeyContainingThePatternDecide) {
    // "Finisher" occurs in the first two keys, but only "ZVFinisherList" is examined, so "Bind" in
    // the second is not seen. An element must match whole: "Pun" does not match "Punch".
    OptionChain options{
        {"ZVFinisherList", "Staple;Punch,Fold"}, {"ZVFinisherMore", "Bind"}, {"Other", "Bind"}};
    EXPECT_EQ(Common_Optionlist_CheckFlag(options.head(), "Finisher", "Punch"), 1);
    EXPECT_EQ(Common_Optionlist_CheckFlag(options.head(), "Finisher", "Bind"), 0);
    EXPECT_EQ(Common_Optionlist_CheckFlag(options.head(), "Finisher", "Pun"), 0);
    EXPECT_EQ(Common_Optionlist_CheckFlag(options.head(), "Nowhere", "Bind"), 0);
}

TEST(OptionToolbox, ArrayFlagValueSearchesTheIndexedKeyAndEveryNodeOfIt) {
    OptionChain options{{"ZVTray", "one:1,two:2"},
                        {"ZVTray_2", "alpha:10,beta:20"},
                        {"ZVTray_2", "gamma:30"},
                        {"ZVTray_1", "::lead:5,bare"},
                        {"ZVTray_3", "x:1_y:2"}};
    // Index 0 means the bare key and index 2 means "ZVTray_2", where both nodes are searched.
    // Leading colons are skipped, a name without a colon gives an empty value, and an underscore
    // also ends a pair, so "x:1_y:2" yields 2 for y.
    struct Case {
        const char *name;
        long index;
        int found;
        const char *value;
    } cases[] = {{"beta", 2, 1, "20"},    {"gamma", 2, 1, "30"},   {"two", 0, 1, "2"},
                 {"lead", 1, 1, "5"},     {"bare", 1, 1, ""},      {"y", 3, 1, "2"},
                 {"beta", 0, 0, nullptr}, {"one", -1, 0, nullptr}, {"nope", 2, 0, nullptr}};
    for (const Case &c : cases) {
        char *out = nullptr;
        EXPECT_EQ(
            Common_Optionlist_GetArrayFlagValue(options.head(), "ZVTray", c.name, c.index, &out),
            c.found)
            << c.name << " " << c.index;
        if (c.value != nullptr) {
            EXPECT_EQ(takeText(out), c.value) << c.name;
        } else {
            EXPECT_EQ(out, nullptr) << c.name;
        }
    }
}

TEST(OptionToolbox, PaperSizeGivesTheCodeTheMaxFlagAndExchangedSizeAndMargins) {
    // Code 19 is also the result for an unknown name and for a list without a size key. The flag
    // depends on the text MAX, so "MAXI" sets it while its code stays 19.
    struct Case {
        const char *key;
        const char *name;
        int code;
        int isMax;
    } cases[] = {{"media", "A4_MAX", 2, 1},     {"media", "A4", 2, 0},
                 {"PageSize", "Letter", 13, 0}, {"media", "Ledger", 11, 0},
                 {"media", "K_Legal", 201, 0},  {"media", "Tabloid", 19, 0},
                 {"media", "MAXI", 19, 1},      {"none", "A3", 19, 0}};
    for (const Case &c : cases) {
        // At 600 dots per inch a width of 72 becomes 72 * 600 / 72 = 600 and a length of 144
        // becomes 1200. The length comes out before the width.
        OptionChain options{{c.key, c.name},     {"ZVPageWidth", "72"}, {"ZVPageLength", "144"},
                            {"ZVPageLeft", "1"}, {"ZVPageBottom", "2"}, {"ZVPageRight", "3"},
                            {"ZVPageTop", "4"}};
        int code = 0, isMax = -1;
        long orientation = -1;
        double size[4] = {9, 9, 9, 9}, margins[4] = {9, 9, 9, 9};
        Common_Optionlist_GetPaperSize(options.head(), 600, &code, &isMax, &orientation, size,
                                       margins);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(isMax, c.isMax) << c.name;
        EXPECT_EQ(orientation, 0);
        EXPECT_THAT(size, testing::ElementsAre(0, 0, 1200, 600));
        const double f = 600.0 / 72.0;
        // The order is bottom, left, top, right: the options 2, 1, 4 and 3, each times 600 / 72.
        EXPECT_THAT(margins,
                    testing::ElementsAre(testing::DoubleEq(2 * f), testing::DoubleEq(1 * f),
                                         testing::DoubleEq(4 * f), testing::DoubleEq(3 * f)));
    }
    int untouched = 5;
    // Without a list the call returns before it touches an output, so null outputs are accepted
    // too.
    Common_Optionlist_GetPaperSize(nullptr, 600, &untouched, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(untouched, 5);
}

}  // namespace
