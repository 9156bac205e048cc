// The common library's option engine and getters: numbers, booleans, arrays, values joined over
// numbered keys, flag lists, texts in the user's encoding, locale and code-set choice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "common/common_api.h"
#include "tests/frontend/option_chain.h"
#include "tests/support/test_util.h"

using zv::test::OptionChain;

namespace {

// Takes over a text the library handed out.
std::optional<std::string> Take(char *text) {
    // Null stays apart from an empty text, because several tests tell "nothing was stored" from
    // "an empty value was stored".
    if (text == nullptr) return std::nullopt;
    std::string copy = text;
    std::free(text);
    return copy;
}

// Sets LANG for one test and restores it after.
class ScopedLang {
public:
    explicit ScopedLang(const char *value) {
        // The value is copied before LANG is changed, as the pointer from getenv may not outlive a
        // change of the environment.
        if (const char *old = std::getenv("LANG")) old_ = old;
        if (value == nullptr) {
            ::unsetenv("LANG");
        } else {
            ::setenv("LANG", value, 1);
        }
    }
    ~ScopedLang() {
        // A LANG that was unset before is removed again and not left behind as an empty variable.
        if (old_) {
            ::setenv("LANG", old_->c_str(), 1);
        } else {
            ::unsetenv("LANG");
        }
    }

private:
    // Empty when LANG was not set at all, which differs from LANG set to an empty text.
    std::optional<std::string> old_;
};

// What glibc's iconv makes of UTF-8 text in MacRoman.
std::string IconvMacRoman(const std::string &utf8) {
    zv::test::RunOptions options;
    options.input = utf8;
    const auto r = zv::test::runProgram({"iconv", "-f", "UTF-8", "-t", "MACINTOSH"}, options);
    // ASSERT_EQ can only be used in a function returning void, so a failure is recorded here and
    // the output is returned all the same.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

TEST(CommonOptions, NumbersAndBooleansConvertTheValueOrKeepTheDefault) {
    OptionChain list{{"Copies", "12"},    {"Offset", "-7"},    {"Big", "4000000000"},
                     {"Scale", "595.28"}, {"Flag1", "xTRUEy"}, {"Flag2", "True"},
                     {"Flag3", "false"},  {"Flag4", "yes"},    {"Junk", "abc"}};
    long l = 0;
    EXPECT_EQ(Common_Optionlist_GetLong(list.head(), "Copies", &l, 5), 1);
    EXPECT_EQ(l, 12);
    EXPECT_EQ(Common_Optionlist_GetLong(list.head(), "Offset", &l, 5), 1);
    EXPECT_EQ(l, -7);
    // The return value tells that the key exists, not that its value is a number: "abc" is found
    // and converts to 0, and the default 5 is not used.
    EXPECT_EQ(Common_Optionlist_GetLong(list.head(), "Junk", &l, 5), 1);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(Common_Optionlist_GetLong(list.head(), "Missing", &l, 5), 0);
    EXPECT_EQ(l, 5);
    EXPECT_EQ(Common_Optionlist_GetLong(list.head(), "copies", &l, 5), 0) << "keys match exactly";

    // 4000000000 is more than a signed 32-bit number can hold (2147483647), so it shows that the
    // unsigned conversion is used.
    unsigned long ul = 0;
    EXPECT_EQ(Common_Optionlist_GetULong(list.head(), "Big", &ul, 1), 1);
    EXPECT_EQ(ul, 4000000000ul);
    EXPECT_EQ(Common_Optionlist_GetULong(list.head(), "Missing", &ul, 9), 0);
    EXPECT_EQ(ul, 9u);

    double d = 0;
    EXPECT_EQ(Common_Optionlist_GetDouble(list.head(), "Scale", &d, 1.5), 1);
    EXPECT_DOUBLE_EQ(d, 595.28);
    EXPECT_EQ(Common_Optionlist_GetDouble(list.head(), "Missing", &d, 1.5), 0);
    EXPECT_DOUBLE_EQ(d, 1.5);

    const struct {
        const char *key;
        int found;
        unsigned char value;
    } bools[] = {
        {"Flag1", 1, 1}, {"Flag2", 1, 1}, {"Flag3", 1, 0}, {"Flag4", 1, 0}, {"Missing", 0, 1}};
    // "xTRUEy" and "True" show that "true" counts in any case and anywhere in the value. Other
    // words, "yes" included, are found but read as 0.
    for (const auto &c : bools) {
        // Starts at 7, which is neither boolean, so each row proves that the getter stored
        // something.
        unsigned char b = 7;
        EXPECT_EQ(Common_Optionlist_GetBool(list.head(), c.key, &b, 1), c.found) << c.key;
        EXPECT_EQ(b, c.value) << c.key;
    }
    // Presence only: no output is needed.
    EXPECT_EQ(Common_Optionlist_GetLong(list.head(), "Copies", nullptr, 0), 1);
    // A null list acts like a list without the key: the result is 0 and the default is stored.
    EXPECT_EQ(Common_Optionlist_GetLong(nullptr, "Copies", &l, 3), 0);
    EXPECT_EQ(l, 3);
}

TEST(CommonOptions, ArrayElementsSplitAtCommasAndUnderscores) {
    // In "Gaps" a run of separators counts as one, and those at the ends add no empty elements, so
    // ",,1.5__,2.5," has just two elements, 1.5 and 2.5.
    OptionChain list{{"Trays", "10,20_30"}, {"Gaps", ",,1.5__,2.5,"}, {"Mix", "true_no"}};
    const struct {
        const char *key;
        long index;
        int found;
        long value;
    } cases[] = {{"Trays", 0, 1, 10},  {"Trays", 2, 1, 30}, {"Trays", 3, 0, -1},
                 {"Trays", -1, 0, -1}, {"Gaps", 1, 1, 2},   {"Gaps", 2, 0, -1},
                 {"None", 0, 0, -1}};
    // "Gaps" at index 1 reads 2.5 and keeps 2 as a long. A negative index, an index past the last
    // element and a missing key all report 0 and store the default -1.
    for (const auto &c : cases) {
        long value = 99;
        EXPECT_EQ(Common_Optionlist_GetArrayLong(list.head(), c.key, &value, c.index, -1), c.found)
            << c.key << " " << c.index;
        EXPECT_EQ(value, c.value) << c.key << " " << c.index;
    }
    double d = 0;
    EXPECT_EQ(Common_Optionlist_GetArrayDouble(list.head(), "Gaps", &d, 1, 0), 1);
    EXPECT_DOUBLE_EQ(d, 2.5);
    unsigned long ul = 0;
    EXPECT_EQ(Common_Optionlist_GetArrayULong(list.head(), "Trays", &ul, 1, 0), 1);
    EXPECT_EQ(ul, 20u);
    unsigned char b = 9;
    EXPECT_EQ(Common_Optionlist_GetArrayBool(list.head(), "Mix", &b, 0, 0), 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(Common_Optionlist_GetArrayBool(list.head(), "Mix", &b, 1, 1), 1);
    EXPECT_EQ(b, 0);

    char *text = nullptr;
    EXPECT_EQ(Common_Optionlist_GetArrayStrings(list.head(), "Trays", &text, "UTF-8", 2, "d"), 1);
    EXPECT_EQ(Take(text), "30");
    text = nullptr;
    // Index 5 is past the three elements, so the default is handed out. It comes as a buffer of
    // its own, which Take frees like a found text.
    EXPECT_EQ(Common_Optionlist_GetArrayStrings(list.head(), "Trays", &text, "UTF-8", 5, "d"), 0);
    EXPECT_EQ(Take(text), "d");
}

TEST(CommonOptions, LongValuesAreJoinedOverTheirNumberedKeys) {
    const std::string first(300, 'a');
    const std::string exactly255(255, 'b');
    const std::string long600(600, 'c');
    // The values of 300 characters are long enough for the numbered keys to be read. Every "never"
    // sits behind a piece that must end the joining: "Chain" takes 300 + 255 + 3 characters and
    // stops at "end", so "Chain_3" is not read, and "Short" does not get as far as "Short_1".
    OptionChain list{{"Note", first},        {"Note_1", std::string(100, 'x')},
                     {"Chain", first},       {"Chain_1", exactly255},
                     {"Chain_2", "end"},     {"Chain_3", "never"},
                     {"Stop", first},        {"Stop_1", std::string(254, 'y')},
                     {"Stop_2", "never"},    {"Wide", first},
                     {"Wide_1", long600},    {"Wide_2", "tail"},
                     {"Short", "abc"},       {"Short_1", "never"},
                     {"Fax", first},         {"Fax_1", "never"},
                     {"List", first + ",7"}, {"List_1", ",8"}};
    const struct {
        const char *key;
        std::string joined;
    } cases[] = {
        {"Note", first + std::string(100, 'x')},
        // A piece of 255 characters announces another one; 254 does not.
        {"Chain", first + exactly255 + "end"},
        {"Stop", first + std::string(254, 'y')},
        // A piece longer than one option can hold is still joined whole.
        {"Wide", first + long600 + "tail"},
        {"Short", "abc"},
    };
    for (const auto &c : cases) {
        char *text = nullptr;
        ASSERT_EQ(Common_Optionlist_GetStrings(list.head(), c.key, &text, "UTF-8", nullptr), 1);
        EXPECT_EQ(Take(text), c.joined) << c.key;
    }
    char *text = nullptr;
    // The value has the same 300 characters that make the plain getter go on to the next key, so
    // only the choice of getter keeps "Fax_1" out.
    ASSERT_EQ(
        Common_Optionlist_GetFAXRecipientsStrings(list.head(), "Fax", &text, "UTF-8", nullptr), 1);
    EXPECT_EQ(Take(text), first) << "fax recipients are never joined";
    // Joined, the value is the run of letters, then 7, then 8. Index 2 exists only if "List_1" was
    // appended before the split.
    long element = 0;
    EXPECT_EQ(Common_Optionlist_GetArrayLong(list.head(), "List", &element, 2, 0), 1);
    EXPECT_EQ(element, 8) << "array elements come from the joined value";
}

TEST(CommonOptions, FlagListsMatchWholeTokensOrNameColonValue) {
    OptionChain list{{"ZVFinishing", "Staple:on,Punch:2holes_Fold"},
                     {"ZVOther", "::Staple:::late"},
                     {"Tray", "A"},
                     {"Tray_1", "Size:A4,Kind"},
                     {"Packed", "U3RhcGxlOm9uLFB1bmNoOjJob2xlcw=="},  // Staple:on,Punch:2holes
                     {"Broken", "Zm9"}};
    // "Finishing" finds the key "ZVFinishing", so the pattern need only occur in the key. The
    // value splits at commas and underscores into "Staple:on", "Punch:2holes" and "Fold".
    EXPECT_EQ(Common_Optionlist_CheckFlag(list.head(), "Finishing", "Fold"), 1);
    EXPECT_EQ(Common_Optionlist_CheckFlag(list.head(), "Finishing", "Staple"), 0)
        << "without a value output the whole token must equal the name";
    EXPECT_EQ(Common_Optionlist_CheckFlag(list.head(), "Finishing", "Staple:on"), 1);
    EXPECT_EQ(Common_Optionlist_CheckFlag(nullptr, "Finishing", "Fold"), 0);

    const struct {
        const char *pattern;
        const char *name;
        int found;
        // An empty text means that the flag is listed without a value; nullopt means that it is
        // not listed and no text was stored.
        std::optional<std::string> value;
    } cases[] = {
        {"Finishing", "Punch", 1, "2holes"},
        {"Finishing", "Fold", 1, ""},
        {"Finishing", "Bind", 0, std::nullopt},
        // Leading colons are skipped; the rest after the first colon is the value.
        {"ZVOther", "Staple", 1, "::late"},
        {"Tray", "Size", 1, "A4"},
    };
    // The pattern "Tray" matches both "Tray" and "Tray_1". The first holds only "A", so finding
    // "Size" shows that the search goes on to the next matching option.
    for (const auto &c : cases) {
        char *value = nullptr;
        EXPECT_EQ(Common_Optionlist_GetFlagValue(list.head(), c.pattern, c.name, &value), c.found)
            << c.name;
        EXPECT_EQ(Take(value), c.value) << c.name;
    }
    // The first matching option that lists the name wins: "ZVFinishing" before "ZVOther".
    char *value = nullptr;
    EXPECT_EQ(Common_Optionlist_GetFlagValue(list.head(), "ZV", "Staple", &value), 1);
    EXPECT_EQ(Take(value), "on");

    value = nullptr;
    // Index 1 reads the key "Tray_1", whose token "Size:A4" gives the value "A4".
    EXPECT_EQ(Common_Optionlist_GetArrayFlagValue(list.head(), "Tray", "Size", 1, &value), 1);
    EXPECT_EQ(Take(value), "A4");
    value = nullptr;
    EXPECT_EQ(Common_Optionlist_GetArrayFlagValue(list.head(), "Tray", "Size", 0, &value), 0)
        << "index 0 reads the key itself, compared exactly";
    // This would need a key "Tra_1". That "Tra" occurs in "Tray_1" does not help, since indexed
    // keys are compared whole, unlike the patterns above.
    EXPECT_EQ(Common_Optionlist_GetArrayFlagValue(list.head(), "Tra", "Size", 1, &value), 0);

    // The value is decoded before it is split, so the tokens are those of the decoded text,
    // "Staple:on" and "Punch:2holes".
    EXPECT_EQ(Common_Optionlist_CheckFlagFromBase64(list.head(), "Packed", "Staple:on"), 1);
    value = nullptr;
    EXPECT_EQ(Common_Optionlist_GetFlagValueFromBase64(list.head(), "Packed", "Punch", &value), 1);
    EXPECT_EQ(Take(value), "2holes");
    value = nullptr;
    EXPECT_EQ(
        Common_Optionlist_GetArrayFlagValueFromBase64(list.head(), "Packed", "Staple", 0, &value),
        1);
    EXPECT_EQ(Take(value), "on");
    // A value that does not decode ends the search.
    EXPECT_EQ(Common_Optionlist_CheckFlagFromBase64(list.head(), "Broken", "x"), 0);
}

TEST(CommonOptions, TextsAreConvertedIntoTheCallersEncodingAsIconvDoes) {
    // The accented letters take two bytes each in UTF-8 and the dagger takes three, while each is
    // one byte in the encodings asked for below.
    const std::string utf8 = "caf\xc3\xa9 \xc3\x85ngstr\xc3\xb6m \xe2\x80\xa0 \xc3\xb1";
    OptionChain list{{"Title", utf8}, {"Empty", ""}};
    char *text = nullptr;
    ASSERT_EQ(Common_Optionlist_GetStrings(list.head(), "Title", &text, "MacRoman", nullptr), 1);
    EXPECT_EQ(Take(text), IconvMacRoman(utf8));

    // Every upper-half MacRoman character, as UTF-8 from iconv, comes back as its byte.
    std::string upperHalf;
    // The counter is an int because an unsigned char could not pass 0xff and the loop would not
    // end.
    for (int c = 0x80; c <= 0xff; ++c) upperHalf += static_cast<char>(c);
    zv::test::RunOptions toUtf8;
    toUtf8.input = upperHalf;
    const auto all = zv::test::runProgram({"iconv", "-f", "MACINTOSH", "-t", "UTF-8"}, toUtf8);
    ASSERT_EQ(all.exitCode, 0) << all.err;
    OptionChain every{{"All", all.out}};
    text = nullptr;
    ASSERT_EQ(Common_Optionlist_GetStrings(every.head(), "All", &text, "MacRoman", nullptr), 1);
    EXPECT_EQ(Take(text), upperHalf);
    // Checks the reference itself: iconv must also turn its own UTF-8 back into the same 128
    // bytes.
    EXPECT_EQ(IconvMacRoman(all.out), upperHalf);

    text = nullptr;
    // The dagger becomes 86, a position that Windows Latin 1 uses for it and ISO 8859-1 leaves to
    // control codes, so the two character sets are told apart.
    ASSERT_EQ(Common_Optionlist_GetStrings(list.head(), "Title", &text, "windows_latin1", nullptr),
              1);
    EXPECT_EQ(Take(text), "caf\xe9 \xc5ngstr\xf6m \x86 \xf1");

    // A text the encoding cannot hold stays as it was read.
    OptionChain kana{{"Name", "\xe3\x81\x82"}};
    text = nullptr;
    // MacRoman has no kana. The call still reports the key as found and hands out the three UTF-8
    // bytes unchanged.
    ASSERT_EQ(Common_Optionlist_GetStrings(kana.head(), "Name", &text, "MacRoman", nullptr), 1);
    EXPECT_EQ(Take(text), "\xe3\x81\x82");

    // An empty value is an empty text, not a missing one.
    text = nullptr;
    ASSERT_EQ(Common_Optionlist_GetStrings(list.head(), "Empty", &text, "MacRoman", "d"), 1);
    EXPECT_EQ(Take(text), "");

    text = nullptr;
    EXPECT_EQ(Common_Optionlist_GetStrings(list.head(), "Missing", &text, "MacRoman", "d\xc3\xa9"),
              0);
    EXPECT_EQ(Take(text), "d\xc3\xa9") << "the default is stored as given";

    // The limit is handed on but applied by nothing.
    text = nullptr;
    ASSERT_EQ(
        Common_Optionlist_GetStrings_Limit(list.head(), "Title", &text, "MacRoman", nullptr, 3), 1);
    // The expected text is the stored UTF-8 value: it is neither cut to 3 nor converted to
    // MacRoman, unlike the result of the getter without a limit.
    EXPECT_EQ(Take(text), utf8);
}

TEST(CommonOptions, Base64TextsAreJoinedDecodedAndConverted) {
    // "caf\xc3\xa9" in Base64, and a value split over two options.
    const std::string longText(400, 'z');
    char *encoded = nullptr;
    ASSERT_EQ(util_encodeBase64(longText.c_str(), &encoded, nullptr), 0);
    // value() throws on a null result, so the list below is not built from a missing text.
    const std::string b64 = Take(encoded).value();
    // 400 bytes encode to 134 groups, or 536 characters. The cut leaves 300 characters in "Long",
    // enough to make the getter read on, and 236 in "Long_1". The full text comes back only if the
    // pieces are joined before decoding.
    OptionChain list{{"Name", "Y2Fmw6k="},        {"Long", b64.substr(0, 300)},
                     {"Long_1", b64.substr(300)}, {"Raw", "not base64"},
                     {"Fax", "Y2Fmw6k="},         {"Arr", "Zm9v,YmFy"}};
    const struct {
        // The plain and the fax getter have the same parameters and can share this table. The
        // array and limit forms take more and are called one by one below.
        int (*get)(OptionlistEntry *, const char *, char **, const char *, const char *);
        const char *key;
        int found;
        std::string text;
    } cases[] = {
        {Common_Optionlist_GetStringsFromBase64, "Name", 1, "caf\x8e"},
        {Common_Optionlist_GetStringsFromBase64, "Long", 1, longText},
        {Common_Optionlist_GetStringsFromBase64, "Raw", 1, "not base64"},
        {Common_Optionlist_GetStringsFromBase64, "Missing", 0, "d\x8e"},
        {Common_Optionlist_GetFAXRecipientsStringsFromBase64, "Fax", 1, "caf\x8e"},
    };
    // "Raw" does not decode, yet it is found and handed out as it was read. The default is
    // converted here, c3 a9 becoming 8e, whereas the plain getter stores it as given.
    for (const auto &c : cases) {
        char *text = nullptr;
        EXPECT_EQ(c.get(list.head(), c.key, &text, "MacRoman", "d\xc3\xa9"), c.found) << c.key;
        EXPECT_EQ(Take(text), c.text) << c.key;
    }
    char *text = nullptr;
    // The value is split first and each element is decoded by itself: index 1 is "YmFy", which
    // gives "bar".
    EXPECT_EQ(Common_Optionlist_GetArrayStringsFromBase64(list.head(), "Arr", &text, "MacRoman", 1,
                                                          nullptr),
              1);
    EXPECT_EQ(Take(text), "bar");
    text = nullptr;
    // The limit of 2 does not shorten the five bytes of the text, nor does the limit of 1 shorten
    // "foo" below.
    EXPECT_EQ(Common_Optionlist_GetStringsFromBase64_Limit(list.head(), "Name", &text, "UTF-8",
                                                           nullptr, 2),
              1);
    EXPECT_EQ(Take(text), "caf\xc3\xa9");
    text = nullptr;
    EXPECT_EQ(Common_Optionlist_GetArrayStringsFromBase64_Limit(list.head(), "Arr", &text, "UTF-8",
                                                                0, nullptr, 1),
              1);
    EXPECT_EQ(Take(text), "foo");
}

TEST(CommonOptions, TheLocaleComesFromLangOrForEnglishFromZVLANG) {
    OptionChain withLang{{"ZVLANG", "ja"}};
    OptionChain without{{"Other", "x"}};
    const struct {
        const char *lang;
        OptionlistEntry *list;
        // nullopt stands for a null result, which is not the same as the locale text "none".
        std::optional<std::string> locale;
        std::optional<std::string> encoding;
    } cases[] = {
        {nullptr, without.head(), "none", "SystemEncoding"},
        {"C", without.head(), "none", "SystemEncoding"},
        {"fr_FR.UTF-8", without.head(), "fr", "windows_latin1"},
        {"ja_JP.UTF-8", withLang.head(), "ja", "SHIFT_JIS"},
        {"en", without.head(), std::nullopt, std::nullopt},
        {"en", withLang.head(), "ja", "SHIFT_JIS"},
        {"en", nullptr, std::nullopt, std::nullopt},
    };
    // An unset LANG and "C" both give "none", and "fr_FR.UTF-8" keeps only the part before the
    // underscore. For "en" the list decides: with ZVLANG its value is used, and without it, or
    // with a null list, both functions return null.
    for (const auto &c : cases) {
        // Set anew for each row and undone at the end of the round, so no row sees the LANG of the
        // one before.
        ScopedLang lang(c.lang);
        const std::string label = c.lang != nullptr ? c.lang : "<unset>";
        EXPECT_EQ(Take(Common_GetLocale(c.list)), c.locale) << label;
        EXPECT_EQ(Take(Common_GetEncoding(c.list)), c.encoding) << label;
    }
}

TEST(CommonOptions, TextGettersWithoutAnEncodingUseTheLocalesOrFindNothing) {
    OptionChain list{{"Title", "caf\xc3\xa9"}};
    {
        // With LANG "en" and no ZVLANG in the list there is no locale, hence no encoding to
        // convert into. The getter reports 0 although "Title" is present.
        ScopedLang lang("en");
        char *text = nullptr;
        EXPECT_EQ(Common_Optionlist_GetStrings(list.head(), "Title", &text, nullptr, "d"), 0);
        EXPECT_EQ(text, nullptr) << "nothing is stored, not even the default";
    }
    {
        // The block above has ended, so its LANG is already restored. The German locale leads to
        // Windows Latin 1, where é is the byte e9.
        ScopedLang lang("de_DE");
        char *text = nullptr;
        EXPECT_EQ(Common_Optionlist_GetStrings(list.head(), "Title", &text, nullptr, nullptr), 1);
        EXPECT_EQ(Take(text), "caf\xe9");
    }
}

TEST(CommonOptions, TheCodeSetIsTheNumberAfterTheLocaleInZVChangeCodeSetByLocale) {
    const struct {
        const char *lang;
        const char *zvlang;  // read when LANG is "en"
        const char *pairs;   // null: no option
        int found;
        long codeSet;
    } cases[] = {
        {"fr_FR", nullptr, "ja:1:fr:2", 1, 2}, {"de_DE", nullptr, "ja:1:fr:2", 0, -1},
        {"en", "JA", "ja:1:fr:2", 1, 1},       {"ja_JP", nullptr, "::ja:::7", 1, 7},
        {"ja_JP", nullptr, "fr:2:ja", 0, -1},  {nullptr, nullptr, "none:3", 1, 3},
        {"ja_JP", nullptr, nullptr, 0, -1},    {"en", nullptr, "ja:1:fr:2", 0, -1},
    };
    // For "fr_FR" the pairs "ja:1:fr:2" give 2. Empty fields are passed over, so "::ja:::7" gives
    // 7, and "JA" matches "ja" regardless of case. In "fr:2:ja" no number follows the locale, so
    // nothing is found. An unset LANG is looked up under the name "none".
    for (const auto &c : cases) {
        ScopedLang lang(c.lang);
        OptionChain list{{"Other", "x"}};
        if (c.zvlang != nullptr) list.add("ZVLANG", c.zvlang);
        if (c.pairs != nullptr) list.add("ZVChangeCodeSetByLocale", c.pairs);
        // The rows that find nothing expect this -1 to be there still after the call.
        long codeSet = -1;
        EXPECT_EQ(Common_GetChangeCodeSet(list.head(), &codeSet), c.found)
            << (c.lang ? c.lang : "<unset>") << " " << (c.pairs ? c.pairs : "<none>");
        EXPECT_EQ(codeSet, c.codeSet);
    }
    long codeSet = 0;
    EXPECT_EQ(Common_GetChangeCodeSet(nullptr, &codeSet), 0);
}

// The first list of a process has its keys cut at "..", later ones keep theirs.
bool FirstListIsCutAndTheSecondIsNot() {
    // The third key holds ".." twice and must be cut at the first one, to "A". It is not the key
    // looked up, so it also shows that the whole list is treated.
    OptionChain first{{"ZVMedia..Tray1", "5"}, {"Plain", "1"}, {"A..B..C", "x"}};
    OptionChain second{{"ZVMedia..Tray2", "6"}};
    long value = 0;
    // The order of the two look-ups is the point of the test: this one must come first in the
    // process. "ZVMedia" is found only if the keys are cut before the search.
    bool ok = Common_Optionlist_GetLong(first.head(), "ZVMedia", &value, 0) == 1 && value == 5;
    ok = ok && std::string(first.node(2).key) == "A";
    ok = ok && Common_Optionlist_GetLong(second.head(), "ZVMedia", &value, 0) == 0;
    // The cut is made in the caller's own nodes, so the key of the second list is read directly to
    // show that it was left whole.
    return ok && std::string(second.node(0).key) == "ZVMedia..Tray2";
}

bool AFirstFlagLookUpCutsTheKeys() {
    OptionChain first{{"Finish..x", "Fold"}};
    // A flag pattern need only occur in the key, so "Finish" would match "Finish..x" uncut as
    // well. Only the check of the key itself proves that this entry point cuts the first list too.
    return Common_Optionlist_CheckFlag(first.head(), "Finish", "Fold") == 1 &&
           std::string(first.node(0).key) == "Finish";
}

// Two threads handing over their first lists at the same moment: one list is cut, once.
bool OneOfTwoFirstListsIsCut() {
    OptionChain one{{"One..x", "1"}};
    OptionChain two{{"Two..y", "2"}};
    std::atomic<int> ready{0};
    auto lookUp = [&ready](OptionChain *list, const char *key) {
        ready.fetch_add(1);
        // Each thread waits here until both have counted themselves in, so that the two look-ups
        // start as close together as possible.
        while (ready.load() < 2) {}
        long value = 0;
        Common_Optionlist_GetLong(list->head(), key, &value, 0);
    };
    std::thread first(lookUp, &one, "One");
    std::thread second(lookUp, &two, "Two");
    // Both threads must have finished before the keys are read, since a look-up may still be
    // changing them.
    first.join();
    second.join();
    const bool oneCut = std::string(one.node(0).key) == "One";
    const bool twoCut = std::string(two.node(0).key) == "Two";
    // True only if exactly one key was cut. Both cut, or neither, makes the scenario fail.
    return oneCut != twoCut;
}

// Each scenario runs in a freshly started copy of the test program, where no list has been
// handed over yet.
TEST(CommonOptionsDeathTest, OnlyTheFirstListOfAProcessHasItsKeysCut) {
    // The "fast" style would fork the running program, and the child would inherit the state left
    // by earlier tests, in which a first list has already been handed over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The scenario's result travels as the exit code of the child process, 0 for success, because
    // its checks run outside this process.
    EXPECT_EXIT(std::exit(FirstListIsCutAndTheSecondIsNot() ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
    EXPECT_EXIT(std::exit(AFirstFlagLookUpCutsTheKeys() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    // Which thread comes first varies from run to run, so the race is tried five times, each in a
    // new process with its first list still to come.
    for (int round = 0; round < 5; ++round) {
        EXPECT_EXIT(std::exit(OneOfTwoFirstListsIsCut() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    }
}

}  // namespace
