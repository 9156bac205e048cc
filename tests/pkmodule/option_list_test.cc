/*
 * Feeds attribute texts to the option parser and compares the linked list it builds, then checks
 * the inch, character encoding and language helpers. The table tests go through Parse, which turns
 * the list into plain strings, while one test calls parse_option directly to see its return value
 * and the changed marks. Results that depend on the locale are set up with ScopedEnv, so the
 * process environment is put back after each scope. The test that writes a fixed file name in /tmp
 * runs in a child process with a private /tmp and needs root.
 */
#include "pkmodule/option_list.h"
#include "tests/support/child_scenario.h"
#include "tests/support/private_tmp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Deleter for unique_ptr, so the list is also released when an ASSERT leaves a test early.
struct ListFree {
    void operator()(OptionList *list) const { option_list_free(list); }
};

// Parses the texts into one list and returns its items, oldest first, as "key=value@kind".
std::vector<std::string> Parse(std::initializer_list<const char *> texts) {
    // Must start as null: the parser creates the list through this pointer, and later texts extend
    // or change the same list.
    OptionList *list = nullptr;
    for (const char *text : texts) {
        parse_option(&list, text);
    }
    // Ownership is taken after the last parse because parse_option may move the head while it adds
    // items.
    std::unique_ptr<OptionList, ListFree> owner(list);
    std::vector<std::string> items;
    // The head is the newest item, so each node is inserted at the front of the result. For
    // "A=1;B=2" the walk meets B first and still returns A, B.
    for (const OptionList *node = list; node != nullptr; node = node->next) {
        items.insert(items.begin(),
                     std::string(node->key) + "=" + node->value + "@" + std::to_string(node->kind));
    }
    return items;
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    std::string name;
    std::string old;
    // Tells a variable that was unset from one that was set to an empty text, which the saved
    // string alone cannot do.
    bool had;
    ScopedEnv(const char *n, const char *value) : name(n) {
        const char *o = std::getenv(n);
        had = o != nullptr;
        // The old value is copied before the change, since setenv and unsetenv may invalidate the
        // pointer from getenv.
        old = had ? o : "";
        // A null value removes the variable for the scope instead of setting it.
        if (value != nullptr)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    // Nested scopes unwind in reverse order, so an inner one restores the value of the outer one,
    // not the original.
    ~ScopedEnv() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Each row is parsed into a fresh list. The number after @ is the kind: 0 after a "ps:" prefix, 1
// after "updf:" or with no prefix at all. A prefix stays in force for the items behind it, so in
// "ps:A=1;updf:B=2;C=3" the item C gets kind 1.
TEST(AttributeParser, SplitsItemsIntoTheOptionListAsTheCaseTableSays) {
    struct Case {
        const char *text;
        // Blanks before a key or a value are dropped, but those behind it stay: "  A =  x y "
        // gives the key "A " and the value "x y ". An item without an equals sign gets an empty
        // value.
        std::vector<std::string> items;
    };
    // MediaSize is translated to PageSize for kind 1 and kept as it is for kind 0; a size with no
    // match yields no item. A Len item lets its partner's value contain separators: ZVUsrNameLen=5
    // covers "a;b;c", whichever of the two comes first. A negative count, or one such as 50 that
    // runs past the text, is ignored and the value ends at the next separator. A repeated key
    // replaces the earlier value.
    const std::vector<Case> cases{
        {"ps:A=1;B=2", {"A=1@0", "B=2@0"}},
        {"A=1;ps:B=2", {"A=1@1", "B=2@0"}},
        {"ps:A=1;updf:B=2;C=3", {"A=1@0", "B=2@1", "C=3@1"}},
        {"  A =  x y ;B=", {"A =x y @1", "B=@1"}},
        {"A=1;Last", {"A=1@1", "Last=@1"}},
        {"updf:MediaSize=iso_a4_210x297mm", {"PageSize=A4@1"}},
        {"ps:MediaSize=iso_a4_210x297mm", {"MediaSize=iso_a4_210x297mm@0"}},
        {"MediaSize=na_govt-legal_8x13in", {"PageSize=G_Legal@1"}},
        {"MediaSize=custom_x_450x320mm", {"PageSize=SRA3@1"}},
        {"MediaSize=custom_x_450x321mm", {}},
        {"MediaSize=custom_x_8x11in", {}},
        {"MediaSize=custom_a_5x3in", {"PageSize=Index_3x5@1"}},
        {"MediaSize=custom_x_450x320cm;MediaSize=Custom_x_450x320mm;MediaSize=foo", {}},
        {"updf:MediaPageRotation=landscape", {"Orientation=landscape@1"}},
        {"ps:MediaPageRotation=landscape", {"MediaPageRotation=landscape@0"}},
        {"ZVUsrNameLen=5;ZVUsrName=a;b;c;D=4", {"ZVUsrNameLen=5@1", "ZVUsrName=a;b;c@1", "D=4@1"}},
        {"ZVDocName=x;y;ZVDocNameLen=3", {"ZVDocName=x;y@1", "ZVDocNameLen=3@1"}},
        {"ZVJobNoteLen=50;ZVJobNote=short", {"ZVJobNoteLen=50@1", "ZVJobNote=short@1"}},
        {"ZVJobNoteLen=-4;ZVJobNote=a;b", {"ZVJobNoteLen=-4@1", "ZVJobNote=a@1", "b=@1"}},
        {"ZVUsrName=a;b", {"ZVUsrName=a@1", "b=@1"}},
        // A count is taken only from an item of its own and only when it ends the value at a
        // separator; otherwise the value could be cut so that its rest reads as another item.
        {"A=ZVDocNameLen=3;ZVDocName=abcXZVJobUser=bob",
         {"A=ZVDocNameLen=3@1", "ZVDocName=abcXZVJobUser=bob@1"}},
        {"ZVDocNameLen=3;ZVDocName=abcXZVJobUser=bob",
         {"ZVDocNameLen=3@1", "ZVDocName=abcXZVJobUser=bob@1"}},
        {"ps:XZVUsrNameLen=1;ZVUsrName=a;b", {"XZVUsrNameLen=1@0", "ZVUsrName=a@0", "b=@0"}},
        {"A=1;A=2", {"A=2@1"}},
        {"", {}},
        {"ps:", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Parse({c.text}), c.items) << c.text;
    }
}

TEST(AttributeParser, CountsItemsAndMarksReplacedValues) {
    OptionList *list = nullptr;
    EXPECT_EQ(parse_option(&list, nullptr), -1);
    // The result counts items read, not items stored: the MediaSize item has no match and is
    // dropped, yet the count is 3.
    EXPECT_EQ(parse_option(&list, "A=1;MediaSize=bogus;B=2"), 3);
    // Keys match without regard to case, so this replaces the value of A and sets its changed
    // mark.
    EXPECT_EQ(parse_option(&list, "a=9"), 1);
    std::unique_ptr<OptionList, ListFree> owner(list);
    int16_t changed = 0;
    // The value comes back as a copy that the caller must release with free.
    std::unique_ptr<char, decltype(&std::free)> value(option_list_get_value(list, "A", &changed),
                                                      &std::free);
    ASSERT_TRUE(value);
    EXPECT_STREQ(value.get(), "9");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(option_list_get_value(list, "MediaSize", nullptr), nullptr);
    option_list_clear_flg(list);
    // B was added last and is the head, so the next node is A, whose mark the replacement had set.
    EXPECT_EQ(list->next->changed, 0);
    EXPECT_EQ(option_value(list, "b"), "2");
    EXPECT_FALSE(option_present(list, "C"));
}

// ZVUSType stands behind the lengths here, so the conversion has to reach items that were already
// read. The decimals are rounded up: 0.1 inch is 2.54 mm and becomes 2.6, 0.13 inch is 3.302 mm
// and becomes 3.31. ZVBindEdgeShift loses its fraction, from 25.4 to 25. Limits apply too: -3
// inches would be -76.2 mm but comes out as -50.0.
TEST(AttributeParser, ConvertsInchValuesOfAUsInchJob) {
    const auto items =
        Parse({"ZVShiftFrLongEdge=0.1;ZVGutterShiftNum=0.13;ZVUITrimValMin=0.05;"
               "ZVMaxGutter=2;ZVBindEdgeShift=1;zvuitrimvalmax=1;"
               "ZVShiftPositionMin=-3;ZVUSType= true"});
    EXPECT_EQ(items, (std::vector<std::string>{"ZVShiftFrLongEdge=2.6@1", "ZVGutterShiftNum=3.31@1",
                                               "ZVUITrimValMin=-10.3@1", "ZVMaxGutter=50@1",
                                               "ZVBindEdgeShift=25@1", "zvuitrimvalmax=20.0@1",
                                               "ZVShiftPositionMin=-50.0@1", "ZVUSType=true@1"}));
    // One inch would be 25 mm, but this key comes out as 30. The flag is accepted in either case.
    EXPECT_EQ(Parse({"ZVMaxGutter=1;ZVUSType=True"}),
              (std::vector<std::string>{"ZVMaxGutter=30@1", "ZVUSType=True@1"}));
    EXPECT_EQ(Parse({"ZVShiftFrLongEdge=0.1;ZVUSType=False"}),
              (std::vector<std::string>{"ZVShiftFrLongEdge=0.1@1", "ZVUSType=False@1"}));
}

// Every later text is parsed into the list that the job text has already filled. The rows vary the
// letter case, the prefix, a doubled prefix and a ".." suffix on the key, and none of them may get
// past the value that was set first.
TEST(AttributeParser, KeysAJobMayNotSetKeepTheirFirstPlainValueUnderEverySpelling) {
    // The packet module's own debug key would write its debug copy; the front end's is guarded
    // the same way and writes nothing here.
    const char *job =
        "ps:ZVJobUser=alice;ZV_PdlWrapper_DebugMode=0;ZVInfo_CUPSCommLibPath=/lib/"
        "a.so;PageSize=A4;";
    struct Case {
        const char *later;
    } cases[] = {
        {"ps:ZVJobUser=victim;"},
        {"updf:ZVJobUser=victim;"},
        {"ps:zvjobuser=victim;"},
        {"ps:updf:ZVJobUser=victim;"},
        {"updf:ZVJobUser..x=victim;"},
        {"ps:ZVJobUser=alice;updf:ZVJobUser=victim;"},
        {"ps:ZV_PdlWrapper_DebugMode=1;"},
        {"ps:zv_pdlwrapper_debugmode..2=1;"},
        {"updf:ZVInfo_CUPSCommLibPath=/tmp/evil.so;"},
    };
    // The list from the job text alone is the yardstick: a refused item must neither change a
    // value nor add an entry.
    const std::vector<std::string> plain = Parse({job});
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        const std::vector<std::string> items = Parse({job, c.later});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(items, plain) << c.later;
        // A refusal is reported on stderr with the option named, but the refused value must stay
        // out of the message.
        EXPECT_NE(err.find("DEBUG: Job option \""), std::string::npos) << c.later;
        EXPECT_EQ(err.find("victim"), std::string::npos) << err;
        EXPECT_EQ(err.find("evil"), std::string::npos) << err;
    }
    // The same item again (job and document attributes) changes nothing and says nothing.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Parse({job, job}), plain);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Other keys keep their last value. A plain key that the list lacks can only be told apart
    // upstream, where the option list is built.
    EXPECT_EQ(Parse({job, "ps:PageSize=A3;"}).back(), "PageSize=A3@0");
}

TEST(InchConversion, RoundsAsTheFormsExpect) {
    // 8.5 inches are 215.9 mm and 2 inches are 50.8 mm, so the result is rounded to the nearest
    // whole number.
    EXPECT_EQ(inch_to_mm(8.5f), 216);
    EXPECT_EQ(inch_to_mm(2.0f), 51);
    // Option texts may carry any number: lengths past the int range saturate instead of
    // converting out of range.
    EXPECT_EQ(inch_to_mm(1e20f), INT_MAX);
    EXPECT_EQ(inch_to_mm(-1e20f), INT_MIN);
    // NaN has no integer counterpart, and converting it directly would be undefined, so it maps to
    // 0.
    EXPECT_EQ(inch_to_mm(std::numeric_limits<float>::quiet_NaN()), 0);
    // The second argument is added away from zero: -25.4 becomes -25.45 and 25.4 becomes 25.405,
    // while a length of 0 stays 0.
    EXPECT_DOUBLE_EQ(inch_to_mm_double(-1, 0.05), -25.45);
    EXPECT_DOUBLE_EQ(inch_to_mm_double(1, 0.005), 25.405);
    EXPECT_DOUBLE_EQ(inch_to_mm_double(0, 0.05), 0);
}

TEST(AttributeParser, DebugCopyHoldsTheTextWithoutThePasswordAndFollowsNoLink) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a /tmp of its own";
    // The copy's name is fixed, so the scenario runs with a /tmp of its own: other tests running
    // at the same time may write the same file.
    EXPECT_TRUE(zv::test::InChildProcess([] {
        std::string why;
        ASSERT_TRUE(zv::test::EnterPrivateTmp(&why)) << why;
        const char *path = "/tmp/zvpkmoduler_debug_optionlist.log";
        const std::string victim = std::string(ZV_BINARY_DIR) + "/optionlist_victim";
        std::ofstream(victim) << "untouched";
        unlink(path);
        // A link waits at the fixed name, so a writer that followed it would overwrite the victim
        // file.
        ASSERT_EQ(symlink(victim.c_str(), path), 0);

        // The second ZVSecuredPrint sits inside the value of X and must lose its number as well,
        // blanks up to the separator included.
        Parse(
            {"ps:ZVSecuredPrint=1234567;ZV_Zvpkmodule_DebugMode=1;updf:X= ZVSecuredPrint = 99 "
             ";Y=2"});

        struct stat st {};
        // lstat looks at the name itself; stat would follow a leftover link and report a regular
        // file.
        ASSERT_EQ(lstat(path, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mode gives no one read permission; the read below works because root is not bound by
        // it.
        EXPECT_EQ(st.st_mode & 07777, 0200u);
        std::ifstream copy(path);
        std::stringstream got;
        got << copy.rdbuf();
        EXPECT_EQ(got.str(),
                  "ps:ZVSecuredPrint=;ZV_Zvpkmodule_DebugMode=1;updf:X= ZVSecuredPrint =;Y=2");
        // Removed so that the next parse has to create the copy anew.
        unlink(path);

        // Every secret key, however the item spells it, is written without its value.
        Parse(
            {"ps:ZV_Zvpkmodule_DebugMode=1;ZVUsrPassword=pw-secret;updf:ZVJobAccount=7_acct-secret;"
             "zvsecuredprint..1=sp-secret;ZVUsrName=name"});
        std::ifstream second(path);
        std::stringstream masked;
        masked << second.rdbuf();
        EXPECT_EQ(masked.str(),
                  "ps:ZV_Zvpkmodule_DebugMode=1;ZVUsrPassword=;updf:ZVJobAccount=;"
                  "zvsecuredprint..1=;ZVUsrName=name");
        // Read after both parses, so neither of them may have written through the link.
        std::ifstream kept(victim);
        std::stringstream victim_text;
        victim_text << kept.rdbuf();
        EXPECT_EQ(victim_text.str(), "untouched");
        unlink(path);
    }));
}

TEST(TextEncoding, ConvertsToUtf8FromTheFirstEncodingThatFits) {
    // The locale decides which source encodings are tried, so it is fixed here rather than taken
    // from the machine.
    ScopedEnv ctype("LC_CTYPE", "de_DE.ISO-8859-1");
    char out[32];
    uint32_t code = 0;
    // Only the last byte is above 127: not UTF-8, not EUC-JP, not ASCII, so LATIN1.
    ASSERT_EQ(wrap_convert_encoding("caf\xe9", out, sizeof(out), &code), 1);
    EXPECT_STREQ(out, "caf\xc3\xa9");
    EXPECT_EQ(code, kCharsetUtf8);
    // EUC-JP before LATIN1: the bytes of a kana become its UTF-8 form.
    ASSERT_EQ(wrap_convert_encoding("\xa4\xa2", out, sizeof(out), &code), 1);
    EXPECT_STREQ(out, "\xe3\x81\x82");
    {
        ScopedEnv japanese("LC_CTYPE", "ja_JP.SJIS");
        EXPECT_EQ(GetLang(), kLangJapanese);
        // Shift-JIS bytes that are neither UTF-8 nor EUC-JP.
        ASSERT_EQ(wrap_convert_encoding("\x82\xa0", out, sizeof(out), &code), 1);
        EXPECT_STREQ(out, "\xe3\x81\x82");
        // Preset to show that a failed conversion empties the output but leaves the code as it
        // was.
        code = 9;
        EXPECT_EQ(wrap_convert_encoding("\xff\xff", out, sizeof(out), &code), 0);
        EXPECT_STREQ(out, "");
        EXPECT_EQ(code, 9u);
    }
}

TEST(TextEncoding, NamedConversionsRunAndAFullOutputIsCutAtACharacter) {
    struct Case {
        const char *from;
        const char *text;
        const char *utf8;
    };
    for (const Case &c :
         {Case{"SHIFT-JIS", "\x82\xa0", "\xe3\x81\x82"}, Case{"EUC-JP", "\xa4\xa2", "\xe3\x81\x82"},
          Case{"LATIN1", "\xe9", "\xc3\xa9"}, Case{"ASCII", "plain", "plain"},
          Case{"UTF-8", "\xc3\xa9", "\xc3\xa9"}}) {
        char out[16];
        ASSERT_EQ(convert_encoding(c.from, "UTF-8", c.text, out, sizeof(out)), 1) << c.from;
        EXPECT_STREQ(out, c.utf8) << c.from;
    }
    // Room for three characters and the terminator: "ab" fits, but the two-byte character would
    // need five bytes in all. It is left out whole, and the call still succeeds.
    char small[4];
    EXPECT_EQ(convert_encoding("UTF-8", "UTF-8", "ab\xc3\xa9", small, sizeof(small)), 1);
    EXPECT_STREQ(small, "ab");
    // Filled beforehand so that a failing call is seen to clear it.
    char out[8] = "junk";
    EXPECT_EQ(convert_encoding("ASCII", "UTF-8", "\xe9", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(convert_encoding("NO-SUCH-CODE", "UTF-8", "a", out, sizeof(out)), 0);
}

// LC_CTYPE wins whenever it is set, even to "C": with LANG=ja_JP the language is then unknown, not
// Japanese. LANG counts when LC_CTYPE is unset.
TEST(Locale, LanguageComesFromLcCtypeThenLang) {
    struct Case {
        const char *ctype;
        const char *lang;
        int code;
    };
    for (const Case &c :
         {Case{"en_US.UTF-8", "ja_JP", kLangUsEnglish}, Case{nullptr, "ja_JP.UTF-8", kLangJapanese},
          Case{"en_GB", nullptr, kLangEnglish}, Case{"fr_FR", nullptr, kLangFrench},
          Case{"it_IT", nullptr, kLangItalian}, Case{"de_DE", nullptr, kLangGerman},
          Case{"es_ES", nullptr, kLangSpanish}, Case{"C", "ja_JP", kLangUnknown},
          Case{nullptr, nullptr, kLangUnknown}}) {
        ScopedEnv a("LC_CTYPE", c.ctype);
        ScopedEnv b("LANG", c.lang);
        // Null pointers are replaced by a dash because they must not be streamed as text.
        EXPECT_EQ(GetLang(), c.code) << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
