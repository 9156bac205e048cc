// The deliverable libzorvan_commonr.so: its exported names, its behaviour when the front end's
// older functions of the same names are loaded first, and the Base64 entry points it shares
// with the information service's library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/library.h"
#include "tests/frontend/option_chain.h"
#include "tests/support/test_util.h"

using zv::test::OptionChain;

namespace {

// Opens the built shared libraries at run time and calls them through bound function pointers, so
// the tests see the delivered binaries. One test compares the exported names with the list in the
// source tree, one loads the front end's library first and checks that the common library still
// gives its own results, and one feeds the same texts to the Base64 functions of two libraries and
// expects equal answers. Texts that the libraries hand out are freed by the tests.
const char *const kCommon = ZV_BINARY_DIR "/lib/libzorvan_commonr.so";
const char *const kFrontEnd = ZV_BINARY_DIR "/lib/liblumofilterr.so";
const char *const kInfo = ZV_BINARY_DIR "/lib/libdevinfor.so";

using PaperSizeFn = void (*)(OptionlistEntry *, int, int *, int *, long *, double *, double *);
using GetStringsFn = int (*)(OptionlistEntry *, const char *, char **, const char *, const char *);
using ArrayStringsFn = int (*)(OptionlistEntry *, const char *, char **, const char *, long,
                               const char *);
using EncodeFn = int (*)(const char *, char **, int *);
using DecodeBinaryFn = int (*)(const char *, int, unsigned char **, int *);

// Copies the text and frees the original. A null pointer becomes "<null>", so a refusal can be
// compared like any other result and is not mistaken for an empty text.
std::string Take(char *text) {
    std::string copy = text != nullptr ? text : "<null>";
    std::free(text);
    return copy;
}

TEST(CommonLibrary, ExportsExactlyItsApi) {
    const auto listed = zv::test::listedExports(ZV_SOURCE_DIR "/common/libzorvan_commonr.exports");
    // The two sets are compared whole, so a name too many fails just as a missing one does.
    EXPECT_EQ(zv::test::definedDynamicNames(kCommon), listed);
    // Two empty sets would also compare equal; looking for known names rules that out.
    EXPECT_TRUE(listed.contains("Common_Optionlist_GetPaperSize2"));
    EXPECT_TRUE(listed.contains("z_GetVal"));
}

TEST(CommonLibrary, KeepsItsOwnBehaviourWhenTheFrontEndsNamesAreLoadedFirst) {
    // The front end's names come first in the global scope.
    zv::base::Library frontEnd =
        zv::base::Library::Adopt(dlopen(kFrontEnd, RTLD_NOW | RTLD_GLOBAL));
    ASSERT_TRUE(frontEnd) << zv::base::Library::LastError();
    // This library must be opened second. Symbol lookup goes through the global scope in load
    // order, so a call from one exported function to another could otherwise end in the front
    // end's function of the same name, which is the case under test.
    zv::base::Library common = zv::base::Library::Open(kCommon);
    ASSERT_TRUE(common) << zv::base::Library::LastError();

    // The pointer types must agree with the exported functions by hand, since a lookup by name
    // cannot check a signature.
    PaperSizeFn paperSize = nullptr;
    GetStringsFn getStrings = nullptr;
    ArrayStringsFn arrayStrings = nullptr;
    ASSERT_TRUE(common.Bind("Common_Optionlist_GetPaperSize", paperSize));
    ASSERT_TRUE(common.Bind("Common_Optionlist_GetStrings", getStrings));
    ASSERT_TRUE(common.Bind("Common_Optionlist_GetArrayStrings", arrayStrings));
    // The same name bound through the front end's handle gives the older function to compare with.
    PaperSizeFn frontEndPaperSize = nullptr;
    ASSERT_TRUE(frontEnd.Bind("Common_Optionlist_GetPaperSize", frontEndPaperSize));

    const struct {
        const char *media;
        int code;
    } papers[] = {{"A4.Fullbleed", 2}, {"200x297mm", 55}, {"EnvDL.Fullbleed", 24}, {"A4_MAX", 2}};
    for (const auto &paper : papers) {
        OptionChain list{{"media", paper.media}, {"ZVPageWidth", "72"}};
        int code = 0, isMax = 0;
        long orientation = 0;
        double size[4] = {}, margins[4] = {};
        paperSize(list.head(), 300, &code, &isMax, &orientation, size, margins);
        EXPECT_EQ(code, paper.code) << paper.media;
        EXPECT_DOUBLE_EQ(size[2], 300);
        // The front end's older table lacks these names, so the check can tell the two apart.
        if (std::string(paper.media).find('.') != std::string::npos ||
            std::string(paper.media) == "200x297mm") {
            // "A4_MAX" has no dot and is not the millimetre size, so it skips this comparison and
            // is only checked in the common library.
            int olderCode = 0;
            frontEndPaperSize(list.head(), 300, &olderCode, &isMax, &orientation, size, margins);
            EXPECT_NE(olderCode, paper.code) << paper.media;
        }
    }

    // The é is c3 a9 in UTF-8 and the single byte 8e in MacRoman, so the result shows whether the
    // conversion took place.
    OptionChain list{{"Title", "caf\xc3\xa9"}, {"Trays", "a;b,c_d"}};
    char *text = nullptr;
    ASSERT_EQ(getStrings(list.head(), "Title", &text, "MacRoman", nullptr), 1);
    EXPECT_EQ(Take(text), "caf\x8e");
    // Take has freed the previous text, so the pointer is cleared before it is used for the next
    // one.
    text = nullptr;
    // "a;b,c_d" has the elements "a;b", "c" and "d". Were the semicolon a separator too, index 1
    // would be "b".
    ASSERT_EQ(arrayStrings(list.head(), "Trays", &text, "MacRoman", 1, nullptr), 1);
    EXPECT_EQ(Take(text), "c") << "elements split at commas and underscores only";
}

TEST(CommonLibrary, TheInformationServiceCarriesTheSameBase64) {
    zv::base::Library common = zv::base::Library::Open(kCommon);
    zv::base::Library info = zv::base::Library::Open(kInfo);
    ASSERT_TRUE(common) << zv::base::Library::LastError();
    ASSERT_TRUE(info) << zv::base::Library::LastError();
    // Encoder and decoder have the same parameters, so one pointer type and one loop serve both
    // names.
    for (const char *name : {"util_encodeBase64", "util_decodeBase64"}) {
        EncodeFn fromCommon = nullptr, fromInfo = nullptr;
        ASSERT_TRUE(common.Bind(name, fromCommon));
        ASSERT_TRUE(info.Bind(name, fromInfo));
        // Each text goes to both functions, whether or not it is valid for them. "Zm9", for
        // example, is plain text to the encoder and an incomplete group to the decoder, and the
        // libraries must agree on both.
        for (const char *text : {"", "f", "fo", "foo", "Zm9v\nYmFy", "Zm9", "Zm!v", "ab=c"}) {
            char *a = nullptr, *b = nullptr;
            // The two lengths start out different, so they cannot match if neither library stores
            // one.
            int aLength = -1, bLength = -2;
            EXPECT_EQ(fromCommon(text, &a, &aLength), fromInfo(text, &b, &bLength))
                << name << " " << text;
            EXPECT_EQ(aLength, bLength);
            EXPECT_EQ(Take(a), Take(b));
        }
    }
    DecodeBinaryFn fromCommon = nullptr, fromInfo = nullptr;
    ASSERT_TRUE(common.Bind("util_decodeBase64Binary", fromCommon));
    ASSERT_TRUE(info.Bind("util_decodeBase64Binary", fromInfo));
    unsigned char *a = nullptr, *b = nullptr;
    int aLength = 0, bLength = 0;
    // The binary decoder takes the input length, and the result is compared by its own length:
    // eight characters with one padded group give four bytes.
    ASSERT_EQ(fromCommon("Zm9vYg==", 8, &a, &aLength), 0);
    ASSERT_EQ(fromInfo("Zm9vYg==", 8, &b, &bLength), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(a), aLength), "foob");
    EXPECT_EQ(std::string(reinterpret_cast<char *>(b), bLength), "foob");
    std::free(a);
    std::free(b);
}

}  // namespace
