// A status message file for the tests, written with our wrapper library: templates that echo
// their arguments, the names the fillers look up, and the outputs expected for a table of codes.
#ifndef ZV_TESTS_COMM_DEVICE_STATUS_MESSAGE_FILE_H
#define ZV_TESTS_COMM_DEVICE_STATUS_MESSAGE_FILE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "comm/common/bidi_handle.h"

namespace zv::test {

// StatusMessageFile writes a row as three or four keys that share the base: the main text, the sub
// text unless it is "-", the graphic number and the icon number.
struct StatusMessageEntry {
    std::string base, main, sub;  // sub "-": no sub key
    // These are stored as numbers while the cases expect names: graphic 7 has to come back as
    // "CoverOpenGraphic" and icon 2 as "ErrorIcon".
    long graphic, icon;
};

inline std::vector<StatusMessageEntry> StatusMessageEntries() {
    // An exact base must win over a shared one: 0x01031007 reads its own row, while 0x01031008
    // reads E01031xxx. The %n template and graphic 28 are there to make a conversion fail, and the
    // 3000-byte main text to be cut. E0XXXXXXX serves codes without a row, such as 0x01999999; its
    // empty sub text is still written, unlike "-".
    return {
        {"E01031007", "cover literal", "close it", 7, 2},
        {"E01031xxx", "M[%s]", "S[%s]", 7, 2},
        {"E01060xyy", "paper main", "P[%s|%s]", 2, 1},
        {"E0400xxxx", "Service %04X", "-", 10, 4},
        {"E01042m45", "m45", "-", 9, 2},
        {"E01042000", "literal 42", "-", 9, 2},
        {"E010401xn", "[%s]", "-", 17, 2},
        {"E01040120", "120", "-", 17, 2},
        {"E01040023", "[%s:%s]", "[%d]", 17, 2},
        {"E01180x08", "[%s]", "sub8", 3, 1},
        {"E01180n01", "[%d]", "[%d]", 3, 1},
        {"E01180n05", "[%d]", "[%d,%d]", 3, 1},
        {"E01010xxx", "J[%s]", "JS[%s]", 8, 2},
        {"E03012xxx", "J[%s]", "-", 8, 2},
        {"E01012xxx", "[%s]", "-", 8, 2},
        {"E01014xxx", "%s%s%n", "-", 8, 2},
        {"E03014xxx", "%s" + std::string(3000, 'c'), "-", 8, 2},
        {"E01170000", std::string(3000, 'd'), "-", 9, 2},
        {"E01160x05", "T[%s]", "gone", 12, 1},
        {"E01065xzz", "[%s|%s]", "(%s|%s)", 2, 1},
        {"E01098000", "bad graphic", "-", 28, 2},
        {"E0XXXXXXX", "Unknown %08X", "", 9, 2},
    };
}

// name keys the fillers read
inline std::vector<std::pair<std::string, std::string>> StatusMessageNames() {
    // A key is a table's prefix followed by a row name, as in JAM0X012_ and m05. That value has
    // 200 bytes so that it exceeds the 127 bytes kept of a looked-up name.
    return {
        {"COV0X031_008", "Cover8"},
        {"JAM0X010_021", "Tray21"},
        {"JAM0X010_000", "Jam0"},
        {"JAM0X012_m00", "M00"},
        {"JAM0X012_m05", std::string(200, 'b')},
        {"JAM0X014_003", "J3"},
        {"JAM0X014_001", "J1"},
        {"E0X040_002", "Out2"},
        {"TONER_001", "Black"},
        {"PaperSource_SBMPT", "Bypass"},
        {"PaperSource_C1", "Cassette1"},
        {"PaperSource_C3", "Cassette3"},
        {"PaperSize_ISOB2", "B2"},
        {"PaperSize_B5", "B5"},
        {"PaperSize_B6", "B6"},
        {"PaperType_paper", "Any"},
        {"PaperType_Letterhead", "Letterhead"},
    };
}

// Ends a writer's document and gives its text ("" when none is made).
inline std::string CloseDocument(BidiHandle bidi, ZvXmlWriter *writer) {
    // Stays null when the library makes no document, which the check below turns into an empty
    // string.
    char *doc = nullptr;
    int length = 0;
    // This ends the writer, so it must not be used afterwards; the text it hands out belongs to
    // the caller.
    Bidi_zvxmlwrapSet_Destroy(bidi, writer, &doc, &length, 0);
    // Copied by the reported length, so the result does not depend on a terminator.
    std::string out = doc != nullptr ? std::string(doc, std::size_t(length)) : "";
    std::free(doc);
    return out;
}

// The document of the file.
inline std::string StatusMessageFile(BidiHandle bidi) {
    ZvXmlWriter *writer = Bidi_zvxmlwrapSet_New(bidi);
    // The size passed on is the byte count of the value, without its terminator.
    const auto text = [&](const std::string &key, const std::string &value) {
        Bidi_zvxmlwrapSet_String(bidi, writer, key.c_str(), value.c_str(), int(value.size()),
                                 "UTF-8");
    };
    // The temporary vector lives until the loop ends, so the references into it stay valid.
    for (const auto &e : StatusMessageEntries()) {
        text(e.base + "_MainMsgKey", e.main);
        if (e.sub != "-") text(e.base + "_SubMsgKey", e.sub);
        Bidi_zvxmlwrapSet_Long(bidi, writer, (e.base + "_GraphNoKey").c_str(), e.graphic);
        Bidi_zvxmlwrapSet_Long(bidi, writer, (e.base + "_IconNoKey").c_str(), e.icon);
    }
    // The names go into the same flat set of keys as the messages, so a name key must not equal a
    // message key.
    for (const auto &[key, value] : StatusMessageNames()) text(key, value);
    return CloseDocument(bidi, writer);
}

// One code with the return value and the four output strings that convertCodeToStatusInfo must
// give for it.
struct StatusMessageCase {
    int code;
    // 0 for success, -1 for failure; in the failing rows all four texts are expected to be empty.
    int result;
    std::string main, sub, graphic, icon;
};

inline std::vector<StatusMessageCase> StatusMessageCases() {
    // For 0x01060123 the template "P[%s|%s]" takes the paper size first and the source second,
    // giving "P[B2|Bypass]". 0x04001234 prints its low 16 bits through %04X as "1234". 0x01040123
    // keeps its "[%s]" as it stands, because nothing is filled in for it. 0x01010099 has no name
    // of its own and ends up with the one of row 000, "Jam0".
    return {
        {0x01031007, 0, "cover literal", "close it", "CoverOpenGraphic", "ErrorIcon"},
        {0x01031008, 0, "M[Cover8]", "S[Cover8]", "CoverOpenGraphic", "ErrorIcon"},
        {0x01060123, 0, "paper main", "P[B2|Bypass]", "PaperEmptyCassetteGraphic",
         "InformationIcon"},
        {0x04001234, 0, "Service 1234", "", "ServiceCallGraphic", "ServiceCallIcon"},
        {0x01042345, 0, "m45", "", "ErrorGraphic", "ErrorIcon"},
        {0x01042000, 0, "literal 42", "", "ErrorGraphic", "ErrorIcon"},
        {0x01040123, 0, "[%s]", "", "FinisherErrorGraphic", "ErrorIcon"},
        {0x01040120, 0, "120", "", "FinisherErrorGraphic", "ErrorIcon"},
        {0x01040023, 0, "[Out2:3]", "[3]", "FinisherErrorGraphic", "ErrorIcon"},
        {0x01180208, 0, "[Cassette1]", "sub8", "PaperEmptyTrayGraphic", "InformationIcon"},
        {0x01180301, 0, "[3]", "[3]", "PaperEmptyTrayGraphic", "InformationIcon"},
        {0x01180305, 0, "[3]", "[3,3]", "PaperEmptyTrayGraphic", "InformationIcon"},
        {0x01010021, 0, "J[Tray21]", "JS[Tray21]", "PaperJamGraphic", "ErrorIcon"},
        {0x01010099, 0, "J[Jam0]", "JS[Jam0]", "PaperJamGraphic", "ErrorIcon"},
        {0x03012044, 0, "J[M00]", "", "PaperJamGraphic", "ErrorIcon"},
        {0x01012005, 0, "[" + std::string(127, 'b') + "]", "", "PaperJamGraphic", "ErrorIcon"},
        {0x01014003, -1, "", "", "", ""},
        {0x03014001, -1, "", "", "", ""},
        {0x01170000, 0, std::string(2047, 'd'), "", "ErrorGraphic", "ErrorIcon"},
        {0x01160005, 0, "T[Black]", "", "TonerReplenishGraphic", "InformationIcon"},
        {0x01065407, 0, "[Letterhead|Cassette3]", "(Letterhead|Cassette3)",
         "PaperEmptyCassetteGraphic", "InformationIcon"},
        {0x01098000, -1, "", "", "", ""},
        {0x01999999, 0, "Unknown 01999999", "", "ErrorGraphic", "ErrorIcon"},
        // The jam place of 0x01014004 is not in the file: the conversion fails.
        {0x01014004, -1, "", "", "", ""},
    };
}

}  // namespace zv::test

#endif
