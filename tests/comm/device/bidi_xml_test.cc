/*
 * Checks writing typed items to an XML document, reading keys back, and choosing and cleaning text
 * encodings. Items hold addresses of the caller's variables, so these must outlive the call that
 * uses them. A document is made either in one call or by opening a writer, adding items and
 * closing it, which hands over the text. Expected content is compared as lines from a separate XML
 * parser, so a mistake shared by writer and reader cannot hide.
 */
#include "comm/device/bidi_xml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/device/bidi_common.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/comm/device/xml_readback.h"

namespace {

using namespace zv::comm;
using zv::test::EtreeLines;

// A device record on the real wrapper library.
class BidiXml : public ::testing::Test {
protected:
    void SetUp() override {
        // The library must be in the folder before the record is made, since making the record
        // loads it.
        folder_.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        record_ = NewBidiCommonRec("usb://V/M/PDLType=drv", folder_.Path().c_str(), "ja");
        ASSERT_NE(record_, nullptr);
    }
    // The record is still null if SetUp failed, and freeing null is allowed.
    void TearDown() override { FreeBidiCommonRec(record_); }

    // The document of items, or "" when the call fails.
    std::string Make(const BidiXmlItem *items, int count, int *result = nullptr) {
        char *text = nullptr;
        int length = 0;
        // The status and the text are kept apart, because a call can succeed although an item was
        // left out.
        const int rc = bidi_common_makexmldata(record_, items, count, &text, &length);
        if (result != nullptr) *result = rc;
        std::string doc =
            text != nullptr ? std::string(text, static_cast<std::size_t>(length)) : "";
        // The text belongs to the caller. It was copied by its reported length, so the copy does
        // not rely on a terminator.
        std::free(text);
        return doc;
    }

    zv::test::TempDriverFolder folder_;
    BidiCommonRec *record_ = nullptr;
};

TEST_F(BidiXml, EveryItemKindRoundTripsAndIsReadByXmlEtree) {
    const char *latin1 = "LATIN1";
    const char *utf8 = "UTF-8";
    int32_t id = -7, element = 42;
    double ratio = 0.25, half = 0.5;
    const unsigned char raw[] = {0x00, 0x01, 0xFF};
    // A keyed binary item takes the address of the pointer, while the element form below takes the
    // bytes directly.
    const void *rawAddress = raw;
    // The same bytes are written with two lengths, so raw reads back as 0001ff and the array
    // element as 0001.
    int rawLength = 3, elementLength = 2;
    // The byte FC is declared as LATIN1 and has to come out as U+00FC, whatever encoding the
    // document itself uses.
    BidiXmlItem inner[] = {XmlLong("id", &id), XmlText("name", "B\xFCro", &latin1)};
    // A container item takes the address of the pointer to its children and of their count, so
    // both need named variables.
    BidiXmlItem *innerItems = inner;
    int innerCount = 2;
    // Elements of an array carry no key; the parser shows them by position, such as /values[0].
    BidiXmlItem elements[] = {XmlLongElement(&element), XmlDoubleElement(&half),
                              XmlTextElement("\xE2\x9C\x93", &utf8),
                              XmlBinaryElement(raw, &elementLength)};
    BidiXmlItem *elementItems = elements;
    int elementCount = 4;
    const BidiXmlItem items[] = {
        XmlNone(),
        XmlDict("entry", &innerItems, &innerCount),
        XmlLong("count", &id),
        XmlDouble("ratio", &ratio),
        XmlText("plain", "a<&>b", nullptr),
        XmlBinary("raw", &rawAddress, &rawLength),
        XmlArray("values", &elementItems, &elementCount),
    };
    int result = -1;
    const std::string doc = Make(items, 7, &result);
    EXPECT_EQ(result, 0);
    // The leading type-0 item leaves no trace, so the first line belongs to the dictionary.
    EXPECT_EQ(EtreeLines(doc),
              "/entry#0 dict index=0\n"
              "/entry#0/id long -7\n"
              "/entry#0/name string \"B\\u00fcro\"\n"
              "/count long -7\n"
              "/ratio double 0.25\n"
              "/plain string \"a<&>b\"\n"
              "/raw binary 0001ff\n"
              "/values array\n"
              "/values[0] long 42\n"
              "/values[1] double 0.5\n"
              "/values[2] string \"\\u2713\"\n"
              "/values[3] binary 0001\n");

    // Our own reader takes back the top-level long and a text in the encoding it names.
    int32_t count = 0;
    char *plain = nullptr;
    int plainLength = -1;
    // The wanted items name variables to fill. The text is returned as a new buffer in the
    // encoding asked for, with its length in bytes.
    const BidiXmlItem wanted[] = {XmlLong("count", &count),
                                  XmlTextOut("plain", &plain, &latin1, &plainLength)};
    EXPECT_EQ(bidi_common_readxmldata(record_, doc.data(), static_cast<int>(doc.size()), wanted, 2),
              0);
    EXPECT_EQ(count, -7);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain, "a<&>b");
    // Counts the five characters of the original text without a terminator, not the longer escaped
    // form in the document.
    EXPECT_EQ(plainLength, 5);
    std::free(plain);
}

TEST_F(BidiXml, EmptyItemsDictionariesAndTextsAreWritten) {
    // A lone type-0 item: an empty document and success.
    const BidiXmlItem none[] = {XmlNone()};
    int result = -1;
    const std::string empty = Make(none, 1, &result);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(empty.empty());
    // The single newline is what the helper gives for a document without entries.
    EXPECT_EQ(EtreeLines(empty), "\n");

    // A dictionary without children and a text of length 0.
    int zero = 0;
    // A null child pointer is accepted as long as the count is 0.
    BidiXmlItem *noChildren = nullptr;
    const BidiXmlItem items[] = {XmlDict("d", &noChildren, &zero), XmlText("t", "", nullptr)};
    EXPECT_EQ(EtreeLines(Make(items, 2, &result)), "/d#0 dict index=0\n/t string \"\"\n");
    EXPECT_EQ(result, 0);
}

TEST_F(BidiXml, ReadingStopsAtTheFirstMissingKeyAndLeavesTheRestAsPreset) {
    const std::string doc =
        "<dict><long key=\"A\">1</long><long key=\"C\">3</long><string key=\"T\">x</string></dict>";
    // Distinct presets show which variables were written.
    int32_t a = -1, b = -2, c = -3;
    // B is not in the document, so reading ends there. C keeps -3 although its key exists, and the
    // call still returns 0.
    const BidiXmlItem items[] = {XmlLong("A", &a), XmlLong("B", &b), XmlLong("C", &c)};
    EXPECT_EQ(bidi_common_readxmldata(record_, doc.data(), static_cast<int>(doc.size()), items, 3),
              0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, -3);

    // A value outside 32 bits is not taken; other kinds are not readable; unparsable text fails.
    const std::string wide = "<dict><long key=\"A\">4294967296</long></dict>";
    EXPECT_EQ(
        bidi_common_readxmldata(record_, wide.data(), static_cast<int>(wide.size()), items, 1), 0);
    // 4294967296 is 2 to the power of 32, and its low 32 bits are 0. Keeping the earlier 1 shows
    // that the value was neither cut down nor stored.
    EXPECT_EQ(a, 1);
    ZvXmlReader *reader =
        Bidi_zvxmlwrapGet_New(record_->bidi, doc.data(), static_cast<int>(doc.size()));
    ASSERT_NE(reader, nullptr);
    double d = 0;
    // The key A exists here, so the refusal is due to the item kind and not to a missing key.
    const BidiXmlItem dbl = XmlDouble("A", &d);
    EXPECT_EQ(bidi_common_getxmlkeydata(record_, reader, &dbl), -1);
    char *text = nullptr;
    const BidiXmlItem missingText = XmlTextOut("U", &text, nullptr, nullptr);
    // Reading a single key reports a missing one with -1, whereas the call for a whole document
    // ends quietly with 0.
    EXPECT_EQ(bidi_common_getxmlkeydata(record_, reader, &missingText), -1);
    EXPECT_EQ(text, nullptr);
    const BidiXmlItem presentText = XmlTextOut("T", &text, nullptr, nullptr);
    EXPECT_EQ(bidi_common_getxmlkeydata(record_, reader, &presentText), 0);
    EXPECT_STREQ(text, "x");
    std::free(text);
    Bidi_zvxmlwrapGet_Destroy(record_->bidi, reader);
    // An unclosed element cannot be parsed and fails the whole call, unlike a key that is merely
    // absent.
    EXPECT_EQ(bidi_common_readxmldata(record_, "<dict>", 6, items, 1), -1);
}

TEST_F(BidiXml, ListEntriesAreEachOpenedWithTheListIndexAndNestedOnesWithZero) {
    int32_t v[3] = {10, 11, 12};
    BidiXmlItem leaf[3] = {XmlLong("v", &v[0]), XmlLong("v", &v[1]), XmlLong("v", &v[2])};
    int one = 1;
    // Each dictionary keeps the address of its child pointer, so every level needs an array whose
    // slots stay in place until the document is written.
    BidiXmlItem *leafOf[3] = {&leaf[0], &leaf[1], &leaf[2]};
    BidiXmlItem innerDict[3] = {XmlDict("in", &leafOf[0], &one), XmlDict("in", &leafOf[1], &one),
                                XmlDict("in", &leafOf[2], &one)};
    BidiXmlItem *innerOf[3] = {&innerDict[0], &innerDict[1], &innerDict[2]};
    const BidiXmlItem dicts[3] = {XmlDict("list", &innerOf[0], &one),
                                  XmlDict("list", &innerOf[1], &one),
                                  XmlDict("list", &innerOf[2], &one)};
    // The writer comes from the open call and is finished by the close call below, which yields
    // the text.
    ZvXmlWriter *writer = bidi_common_setxmlopen(record_);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(bidi_common_makexmldata_for_list(record_, writer, dicts, 3, 4), 0);
    char *text = nullptr;
    int length = 0;
    ASSERT_EQ(bidi_common_setxmlclose(record_, writer, &text, &length, 0), 0);
    const std::string doc(text, static_cast<std::size_t>(length));
    std::free(text);
    // The number after # is the position among equal names, and index is the attribute that was
    // written. For i = 1 the lines are "/list#1 dict index=4", "/list#1/in#0 dict index=0" and
    // "/list#1/in#0/v long 11".
    std::string expected;
    for (int i = 0; i < 3; ++i) {
        const std::string p = "/list#" + std::to_string(i);
        expected += p + " dict index=4\n" + p + "/in#0 dict index=0\n" + p + "/in#0/v long " +
                    std::to_string(10 + i) + "\n";
    }
    EXPECT_EQ(EtreeLines(doc), expected);
}

TEST_F(BidiXml, AFailedItemIsLeftOutLoggedAndTheDocumentStillMade) {
    int32_t after = 5;
    // The control character 01 is not allowed in XML 1.0, so the first item cannot be written. The
    // second is valid.
    const BidiXmlItem items[] = {XmlText("bad", "a\x01z", nullptr), XmlLong("after", &after)};
    ::testing::internal::CaptureStderr();
    int result = -1;
    const std::string doc = Make(items, 2, &result);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    // The valid item is absent too: writing ends at the first failure, although the call returns 0
    // and a document is made.
    EXPECT_EQ(EtreeLines(doc), "\n");
    // The log line has the prefix CUPS uses for debug messages on standard error, and it names the
    // key that failed.
    EXPECT_NE(log.find("DEBUG: "), std::string::npos);
    EXPECT_NE(log.find("bad"), std::string::npos);

    // bidi_common_setxmloneinfo itself reports the failure at once.
    ZvXmlWriter *writer = bidi_common_setxmlopen(record_);
    EXPECT_NE(bidi_common_setxmloneinfo(record_, writer, items, 2, 0), 0);
    char *text = nullptr;
    int length = 0;
    // A writer can still be closed after a failed item, and it has to be, to finish it.
    EXPECT_EQ(bidi_common_setxmlclose(record_, writer, &text, &length, 0), 0);
    std::free(text);
}

TEST_F(BidiXml, MissingArgumentsAndContainerKindsAreRefused) {
    int32_t v = 1;
    const BidiXmlItem item = XmlLong("k", &v);
    int zero = 0;
    BidiXmlItem *none = nullptr;
    const BidiXmlItem dict = XmlDict("d", &none, &zero);
    BidiXmlItem unknown = XmlLong("k", &v);
    // Starts from a valid item and changes just the type, so nothing else can cause the refusal.
    unknown.type = 11;
    char *text = nullptr;
    int length = 0;
    ZvXmlWriter *writer = bidi_common_setxmlopen(record_);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(bidi_common_setxmlopen(nullptr), nullptr);
    EXPECT_EQ(bidi_common_setxmldata(nullptr, writer, &item), -1);
    EXPECT_EQ(bidi_common_setxmldata(record_, writer, nullptr), -1);
    // A dictionary is refused here although it is well formed, because this call writes single
    // values only.
    EXPECT_EQ(bidi_common_setxmldata(record_, writer, &dict), -1);
    EXPECT_EQ(bidi_common_setxmldata(record_, writer, &unknown), -1);
    EXPECT_EQ(bidi_common_setxmloneinfo(record_, nullptr, &item, 1, 0), -1);
    EXPECT_EQ(bidi_common_setxmloneinfo(record_, writer, nullptr, 1, 0), -1);
    // No items is a valid request that writes nothing, whereas a null item pointer is an error.
    EXPECT_EQ(bidi_common_setxmloneinfo(record_, writer, &item, 0, 0), 0);
    EXPECT_EQ(bidi_common_makexmldata_for_list(nullptr, writer, &item, 1, 0), -1);
    EXPECT_EQ(bidi_common_makexmldata(record_, nullptr, 1, &text, &length), -1);
    EXPECT_EQ(bidi_common_makexmldata(record_, &item, 1, nullptr, &length), -1);
    EXPECT_EQ(bidi_common_readxmldata(record_, nullptr, 0, &item, 1), -1);
    EXPECT_EQ(bidi_common_readxmldata(nullptr, "<dict/>", 7, &item, 1), -1);
    // A close without a place for the text is refused but leaves the writer usable, as the close
    // on the next line with the same writer shows.
    EXPECT_EQ(bidi_common_setxmlclose(record_, writer, nullptr, &length, 0), -1);
    EXPECT_EQ(bidi_common_setxmlclose(record_, writer, &text, &length, 0), 0);
    std::free(text);
}

TEST(BidiXmlEncodings, NamesAndTheLocaleEncoding) {
    EXPECT_STREQ(bidi_common_get_default_encoding_string(), "LATIN1");
    EXPECT_STREQ(bidi_common_get_papername_encoding_string(), "SHIFT_JIS");
    // This one returns a buffer that the caller frees, unlike the two fixed names above. Without a
    // record the answer is UTF-8.
    char *utf8 = bidi_common_get_encoding_string_for_os_locale(nullptr);
    EXPECT_STREQ(utf8, "UTF-8");
    std::free(utf8);
    BidiCommonRec record{};
    // Points at a literal, so this record stays on the stack and must not be given to
    // FreeBidiCommonRec.
    record.locale = const_cast<char *>("ja_JP");
    char *sjis = bidi_common_get_encoding_string_for_os_locale(&record);
    EXPECT_STREQ(sjis, "SHIFT_JIS");
    std::free(sjis);
}

TEST(BidiXmlEncodings, PrinterTextsBecomeSafeInTheirEncoding) {
    // Each unacceptable byte becomes one question mark, so the length in bytes does not change. In
    // C3 A9 74 C3 the first two bytes form a valid character and stay, 74 is a plain t, and the
    // last C3 lacks its second byte. In SHIFT_JIS the byte 93 needs a valid second byte: with FA
    // the pair stays, with 01 both are replaced.
    const struct {
        std::string in, encoding, out;
    } cases[] = {
        {"plain <&> text", "UTF-8", "plain <&> text"},
        {"tab\tok\r\n", "UTF-8", "tab\tok\r\n"},
        {"ctl\x01\x1F", "UTF-8", "ctl??"},
        {"\xC3\xA9t\xC3", "UTF-8", "\xC3\xA9t?"},             // cut sequence
        {"\xC0\xAF\xED\xA0\x80", "UTF-8", "?????"},           // overlong, surrogate
        {"\xEF\xBF\xBE\xF4\x90\x80\x80", "utf8", "???????"},  // U+FFFE, past U+10FFFF
        {"\xF0\x9F\x98\x80", "UTF-8", "\xF0\x9F\x98\x80"},
        {"B\xFCro\x02", "LATIN1", "B\xFCro?"},
        {"\x93\xFA\x96\x7B\x07", "SHIFT_JIS", "\x93\xFA\x96\x7B?"},
        {"\x93\x01\x81", "SHIFT_JIS", "???"},  // broken pair
        {"", "UTF-8", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(XmlSafeText(c.in, c.encoding), c.out) << c.in << " " << c.encoding;
}

}  // namespace
