// Request documents through the item-tree reader with a table of long and text items, and the
// same bytes as a printer's text: made safe for a reply, it must always be written and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "comm/device/bidi_xml.h"

namespace {

// Built on the first call and kept for the whole process, so later inputs reuse one loaded
// wrapper. The calloc leaves every field but bidi zero, and a wrapper that can't be created aborts
// at once.
BidiCommonRec *Record() {
    static BidiCommonRec *record = [] {
        auto *r = static_cast<BidiCommonRec *>(std::calloc(1, sizeof(BidiCommonRec)));
        r->bidi = Bidi_Create(ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR");
        if (r->bidi == nullptr) std::abort();
        return r;
    }();
    return record;
}

// Each item ties an element name to a local that starts as zero or null. Texts the reader hands
// out belong to this function, and one it never sets stays null, which free accepts.
void ReadRequest(BidiCommonRec *record, std::string_view document) {
    static const char *latin1 = "LATIN1";
    static const char *utf8 = "UTF-8";
    static const char *sjis = "SHIFT_JIS";
    int32_t command = 0, id = 0, index = 0;
    char *name = nullptr, *text = nullptr, *paper = nullptr;
    int nameLength = 0, textLength = 0;
    const BidiXmlItem items[] = {
        zv::comm::XmlLong("Command", &command),
        zv::comm::XmlTextOut("Name", &name, &latin1, &nameLength),
        zv::comm::XmlLong("ID", &id),
        zv::comm::XmlTextOut("Text", &text, &utf8, &textLength),
        zv::comm::XmlTextOut("Paper", &paper, &sjis, nullptr),
        zv::comm::XmlLong("Index", &index),
    };
    // The 6 must match the number of entries in items.
    bidi_common_readxmldata(record, document.data(), int(document.size()), items, 6);
    // A text may hold a zero byte, so strlen may come out below the reported length. Only a longer
    // strlen proves that the length is wrong.
    if (name != nullptr && std::strlen(name) > std::size_t(nameLength)) std::abort();
    if (text != nullptr && std::strlen(text) > std::size_t(textLength)) std::abort();
    std::free(name);
    std::free(text);
    std::free(paper);
}

void WriteSafeText(BidiCommonRec *record, std::string_view bytes, const char *encoding) {
    // The item is built from a pointer into this string, so the string has to live until the item
    // is written.
    const std::string safe = zv::comm::XmlSafeText(bytes, encoding);
    const BidiXmlItem item = zv::comm::XmlText("t", safe.c_str(), &encoding);
    ZvXmlWriter *writer = bidi_common_setxmlopen(record);
    // Texts with a zero byte end there, as every text item does.
    if (bidi_common_setxmldata(record, writer, &item) != 0) std::abort();
    char *doc = nullptr;
    int length = 0;
    if (bidi_common_setxmlclose(record, writer, &doc, &length, 0) != 0) std::abort();
    // Reading the finished document back shows that the cleaned text left it parseable. The bytes
    // are freed only once the reader is gone.
    ZvXmlReader *reader = Bidi_zvxmlwrapGet_New(record->bidi, doc, length);
    if (reader == nullptr) std::abort();
    Bidi_zvxmlwrapGet_Destroy(record->bidi, reader);
    std::free(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    BidiCommonRec *record = Record();
    ReadRequest(record, bytes);
    WriteSafeText(record, bytes, "UTF-8");
    WriteSafeText(record, bytes, "LATIN1");
    WriteSafeText(record, bytes, "SHIFT_JIS");
    return 0;
}
