// Fuzzed status codes with fuzzed templates and names: the keys of the code, the template check
// and the fillers, over a message file written for each input. Also fuzzed locales through the
// locale check and fuzzed templates through the check alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "comm/device/status_messages.h"
#include "tests/comm/device/status_message_file.h"

namespace {

BidiHandle Wrapper() {
    static BidiHandle bidi = Bidi_Create(ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR");
    if (bidi == nullptr) std::abort();
    return bidi;
}

const NameTable *const kTables[] = {&PaperSourceTable,
                                    &PaperSizeTable,
                                    &PaperTypeTable,
                                    &JamErrorCode_0X010_Table,
                                    &JamErrorCode_0X012_Table,
                                    &JamErrorCode_0X014_Table,
                                    &JamErrorCode_0X015_Table,
                                    &CoverErrorCode_0X031_Table,
                                    &CoverErrorCode_0X033_Table,
                                    &CoverErrorCode_0X035_Table,
                                    &CoverErrorCode_0X036_Table,
                                    &OUTErrorCode_0X040_Table,
                                    &OUTErrorCode_0X045_Table,
                                    &CartridgeErrorCode_Table};

// The next piece of the input up to a zero byte.
std::string_view Piece(std::string_view &rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view piece = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return piece;
}

// A message file holding the code's entry, the general entry and the names of the tables the
// code's digits pick.
std::string MessageFile(BidiHandle bidi, int code, std::string_view main, std::string_view sub,
                        std::string_view name) {
    ZvXmlWriter *writer = Bidi_zvxmlwrapSet_New(bidi);
    const auto text = [&](const std::string &key, std::string_view value) {
        Bidi_zvxmlwrapSet_String(bidi, writer, key.c_str(), value.data(), int(value.size()),
                                 "UTF-8");
    };
    for (const bool fallback : {false, true}) {
        char keys[4][64] = {};
        int row = 0;
        z_MakeStatusCodeKeyString(code, fallback, keys[0], keys[1], keys[2], keys[3], &row);
        text(keys[0], main);
        text(keys[1], sub);
        Bidi_zvxmlwrapSet_Long(bidi, writer, keys[2], uint32_t(code) % 30);
        Bidi_zvxmlwrapSet_Long(bidi, writer, keys[3], (uint32_t(code) >> 8) % 7);
    }
    const uint32_t u = uint32_t(code);
    for (const NameTable *table : kTables) {
        for (const uint32_t value :
             {u & 0xF, (u >> 4) & 0xF, (u >> 8) & 0xF, u & 0xFF, u & 0xFFF}) {
            const char *row = table->rows[0].name;
            for (std::size_t i = 0; i < table->count; ++i)
                if (uint32_t(table->rows[i].value) == value) row = table->rows[i].name;
            text(std::string(table->prefix) + row, name);
        }
    }
    return zv::test::CloseDocument(bidi, writer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    BidiHandle bidi = Wrapper();
    int code;
    std::memcpy(&code, data, 4);
    std::string_view rest(reinterpret_cast<const char *>(data) + 4, size - 4);
    const std::string main(Piece(rest)), sub(Piece(rest)), name(Piece(rest));
    const std::string kinds(Piece(rest));

    (void)zv::comm::TemplateTakes(main, kinds);
    (void)zv::comm::MessageLocaleFolder(name.c_str());

    BidiCommonRec record{};
    record.bidi = bidi;
    const std::string doc = MessageFile(bidi, code, main, sub, name);
    record.statusMessages = Bidi_zvxmlwrapGet_New(bidi, doc.data(), int(doc.size()));
    if (record.statusMessages == nullptr) return 0;
    std::vector<char> mainOut(2048, 0), subOut(2048, 0), graphic(64, 0), icon(64, 0);
    convertCodeToStatusInfo(&record, code, mainOut.data(), subOut.data(), graphic.data(),
                            icon.data());
    // The caller's buffers keep their last byte.
    if (mainOut[2047] != 0 || subOut[2047] != 0) std::abort();
    Bidi_zvxmlwrapGet_Destroy(bidi, record.statusMessages);
    return 0;
}
