/*
 * Turns a numeric status code into a main and a sub message, a graphic name and an icon name.
 * convertCodeToStatusInfo loads the message file into the record on first use; z_GetStatusInfo
 * then builds four keys from the code and reads their entries. The keys share a base such as
 * "E01010xxx", where letters replace digits that vary, and the group tables choose between a fixed
 * base and a builder, with a general form for codes in no group. The group's filler completes the
 * templates. If a needed entry is missing, the general entry under kFallbackBase takes the whole
 * code as a number.
 */
#include "comm/device/status_messages.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>

#include "comm/common/util_text.h"
#include "comm/common/vlpd_path.h"

namespace {

// "E" and eight digits need 10 bytes with the terminator; a longer fixed base key would be cut to
// 15 characters.
constexpr std::size_t kBaseSize = 16;
constexpr std::size_t kKeySize = 64;
// Also the size assumed for the caller's two message buffers, see CopyOut.
constexpr std::size_t kMessageSize = 2048;
constexpr std::size_t kPathSize = 1024;
// X is no hex digit and the builders insert lower-case letters, so no code forms this base by
// itself.
constexpr const char *kFallbackBase = "E0XXXXXXX";

// The position is the number stored under "_GraphNoKey" in the message file: 8 gives
// "PaperJamGraphic". Inserting or reordering names changes what existing files mean.
constexpr const char *kGraphicNames[] = {
    "NormalGraphic",
    "PrintOutGraphic",
    "PaperEmptyCassetteGraphic",
    "PaperEmptyTrayGraphic",
    "PaperEmptyUnknownGraphic",
    "PaperEmptyRollGraphic",
    "PaperEmptyDonorGraphic",
    "CoverOpenGraphic",
    "PaperJamGraphic",
    "ErrorGraphic",
    "ServiceCallGraphic",
    "PaperFullGraphic",
    "TonerReplenishGraphic",
    "ColorTonerReplenishGraphic",
    "FaxErrorGraphic",
    "StaplerErrorGraphic",
    "FeederErrorGraphic",
    "FinisherErrorGraphic",
    "CleaningGraphic",
    "DuplexUnitOpenGraphic",
    "FixCoverOpenGraphic",
    "CassetteAttachedErrorGraphic",
    "DuplexAttachedErrorGraphic",
    "ManualFeedSelectGraphic",
    "CleaningStartGraphic",
    "OutputTrayOpenErrorGraphic",
    "OutputTrayCloseErrorGraphic",
    "SubOutputTrayOpenErrorGraphic",
};
// Indexed in the same way by the "_IconNoKey" number: 2 gives "ErrorIcon".
constexpr const char *kIconNames[] = {"NormalIcon",    "InformationIcon", "ErrorIcon",
                                      "PrintStopIcon", "ServiceCallIcon", "OfflineIcon"};

// Literal codes of each builder kind: kept as "E%08X".
constexpr int kJamLiterals[] = {0x01010FFF, 0x03010FFF, 0x03015000};
// A literal code gets a key apart from its pattern: 0x03031FFF stays "E03031FFF", while 0x03031FFE
// becomes "E03031xxx".
constexpr int kCoverLiterals[] = {0x01031007, 0x03031007, 0x03031010, 0x03031011, 0x03031FFF};
constexpr int kFinisherLiterals[] = {0x01033001, 0x03033001};
constexpr int kCartridgeLiterals[] = {0x01020000, 0x03020000, 0x03021000, 0x03070002, 0x03160001};
constexpr int kCleanWebLiterals[] = {0x01090000};
constexpr int kFixingLiterals[] = {0x01170002, 0x01170012, 0x01170201, 0x01170202};
constexpr int kInserterLiterals[] = {0x01045000, 0x03045000};
constexpr int kErrorLiterals[] = {0x03340401, 0x03340402, 0x03340403, 0x03340404, 0x03340418};
constexpr int kOutputLiterals[] = {0x010401FF, 0x01040200, 0x010402FF, 0x01040300, 0x030401FF,
                                   0x03040200, 0x030402FF, 0x03040300, 0x030405F1};
// Codes of the general form that keep all their digits, and the groups whose others get an "m".
constexpr int kOtherLiterals[] = {
    0x01042000, 0x01050000, 0x01050002, 0x01050007, 0x03042000, 0x03042001, 0x03042003,
    0x03043001, 0x03047000, 0x03050000, 0x03050001, 0x03050002, 0x03050003, 0x03050004,
    0x03050005, 0x03050007, 0x03050008, 0x03050009, 0x0305000E, 0x0F000001, 0x0F000002};
// Compared without the top byte, so one row serves both families: 0x042000 matches 0x01042105 and
// 0x03042105.
constexpr uint32_t kOtherMGroups[] = {0x042000, 0x043000, 0x044000, 0x046000,
                                      0x047000, 0x048000, 0x049000, 0x050000};

// The public check answers "not in the list", hence the negation.
bool IsLiteral(int code, std::span<const int> list) {
    return !zCheckFillStringStatus(code, list.data(), static_cast<int>(list.size()));
}

// Masks and shifts work on the unsigned value, so a code with its top bit set brings no sign
// extension.
uint32_t U(int code) {
    return static_cast<uint32_t>(code);
}

// Writes "E%08X" of value and puts letters at their indexes.
int Letters(uint32_t value, char *base, std::size_t at = 0, const char *letters = "") {
    // The builders pass base on untested and take their -1 from here.
    if (base == nullptr) return -1;
    std::snprintf(base, kBaseSize, "E%08X", value);
    // Index 0 is the "E", so 6, 7 and 8 are the last three digits (masks 0xF00, 0xF0 and 0xF):
    // 0x01010123 with "xxx" at 6 gives "E01010xxx". The bound of 9 protects the terminator.
    for (std::size_t i = 0; letters[i] != 0 && at + i < 9; ++i) base[at + i] = letters[i];
    return 0;
}

// The group row of a code in its table, or -1.
int RowOf(int code, const StatusGroupRow *&table) {
    std::span<const StatusGroupRow> rows;
    // The comparison is signed: a code with its top bit set is negative and searches the first
    // table too.
    if (code <= 0x02FFFFFF) {
        rows = STS_P01_Table;
    } else {
        rows = STS_P03_Table;
    }
    table = rows.data();
    // A group is the code without its last three digits: 0x01010123 looks for 0x01010000.
    const uint32_t group = U(code) & 0xFFFFF000u;
    // All codes 0x0400xxxx share one row: 0x04001234 has the group 0x04001000 but also accepts the
    // row 0x04000000. The first row that matches wins, so row order counts.
    const bool serviceError = (U(code) & 0xFFFF0000u) == 0x04000000u;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].group == group || (serviceError && rows[i].group == 0x04000000u))
            return static_cast<int>(i);
    }
    return -1;
}

// Copies at most 2047 bytes of text into a caller's buffer, without terminator.
void CopyOut(char *out, const std::string &text) {
    // The last of the 2048 bytes stays untouched, so a zero-filled buffer still ends in a zero.
    std::memcpy(out, text.data(), std::min(text.size(), kMessageSize - 1));
}

// A text key of the message file, as a new std::string; false when missing.
bool ReadText(BidiCommonRec *record, const char *key, std::string &out) {
    char *text = nullptr;
    int length = 0;
    if (Bidi_zvxmlwrapGet_String(record->bidi, record->statusMessages, key, &text, &length, "UTF-8",
                                 nullptr) == 0) {
        return false;
    }
    // The text ends at its first zero byte or at length, whichever comes first. A negative length
    // counts as zero, and a found key with a null text gives an empty string.
    out = text != nullptr ? std::string(text, strnlen(text, std::size_t(std::max(length, 0))))
                          : std::string();
    // The text has been copied into out by now, and the buffer belongs to this function.
    std::free(text);
    return true;
}

bool ReadLong(BidiCommonRec *record, const char *key, long *out) {
    return Bidi_zvxmlwrapGet_Long(record->bidi, record->statusMessages, key, out, 0) != 0;
}

// The whole file, or nothing when it cannot be read.
bool ReadFile(const std::string &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Plain ranges keep the locale check independent of the process locale, unlike std::islower.
bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

}  // namespace

bool zCheckFillStringStatus(int code, const int *list, int count) {
    // Without a list no code is literal; a count of zero or less searches an empty range and gives
    // the same answer.
    if (list == nullptr) return true;
    return std::find(list, list + std::max(count, 0), code) == list + std::max(count, 0);
}

// In this check and its siblings below, true lets the builder of that kind replace digits by
// letters, and false keeps the code as it is.
bool zCheckFillStringStatusForJamStatus(int code) {
    return !IsLiteral(code, kJamLiterals);
}
bool zCheckFillStringStatusForCartridgeStatus(int code) {
    return !IsLiteral(code, kCartridgeLiterals);
}
bool zCheckFillStringStatusForCoverOpenStatus(int code) {
    return !IsLiteral(code, kCoverLiterals);
}
bool zCheckFillStringStatusForFinisherOpenStatus(int code) {
    return !IsLiteral(code, kFinisherLiterals);
}
bool zCheckFillStringStatusForOutputUnitStatus(int code) {
    return !IsLiteral(code, kOutputLiterals);
}
bool zCheckFillStringStatusForInserterUnitStatus(int code) {
    return !IsLiteral(code, kInserterLiterals);
}
bool zCheckFillStringStatusForCleanWebStatus(int code) {
    return !IsLiteral(code, kCleanWebLiterals);
}
bool zCheckFillStringStatusForFixingUnitStatus(int code) {
    return !IsLiteral(code, kFixingLiterals);
}
bool zCheckFillStringStatusForErrorStatus(int code) {
    return !IsLiteral(code, kErrorLiterals);
}

// Keeps all eight digits: 0x0102ABCD gives "E0102ABCD".
int zStatusCodeToString(int code, char *base) {
    return Letters(U(code), base);
}

// 0x01010123 gives "E01010xxx", but the literal 0x01010FFF gives "E01010FFF".
int zMakeJamStatusCode(int code, char *base) {
    if (zCheckFillStringStatusForJamStatus(code)) return Letters(U(code), base, 6, "xxx");
    return Letters(U(code), base);
}

int zMakeCoverOpenStatusCode(int code, char *base) {
    if (zCheckFillStringStatusForCoverOpenStatus(code)) return Letters(U(code), base, 6, "xxx");
    return Letters(U(code), base);
}

int zMakeFinisherOpenStatusCode(int code, char *base) {
    if (!zCheckFillStringStatusForFinisherOpenStatus(code)) return Letters(U(code), base);
    const uint32_t low = U(code) & 0xFF;
    // The low bytes 0x07, 0x18 and 0x21 keep their digits and lose just the one before: 0x01033118
    // gives "E01033m18", while 0x01033119 gives "E01033xxx".
    if (low == 7 || low == 24 || low == 33) return Letters(U(code), base, 6, "m");
    return Letters(U(code), base, 6, "xxx");
}

int zMakeCartridgeStatusCode(int code, char *base) {
    if (!zCheckFillStringStatusForCartridgeStatus(code)) return Letters(U(code), base);
    // In this group the last digit varies: 0x03021005 gives "E0302100x". Elsewhere it is the third
    // from last: 0x01020105 gives "E01020x05".
    if ((U(code) & 0xFFFFF000u) == 0x03021000u) return Letters(U(code), base, 8, "x");
    return Letters(U(code), base, 6, "x");
}

int zMakePaperSourceStatusCode(int code, char *base) {
    // Tested first, so low byte 8 gets an "x" even when the digit replaced is zero; other codes
    // get an "n" for a nonzero digit. A code ending in 108 then ends in "x08", one ending in 102
    // in "n02".
    if ((U(code) & 0xFF) == 8) return Letters(U(code), base, 6, "x");
    if ((U(code) & 0xF00) != 0) return Letters(U(code), base, 6, "n");
    return Letters(U(code), base);
}

int zMakeCleanWebStatusCode(int code, char *base) {
    // The mask ignores the second digit from the right: 0x01090030 gives "E010900n0". The literal
    // 0x01090000 would pass the mask too, so it is excluded first.
    if (zCheckFillStringStatusForCleanWebStatus(code) && (U(code) & ~0xF0u) == 0x01090000u)
        return Letters(U(code), base, 7, "n");
    return Letters(U(code), base);
}

int zMakeFixingUnitStatusCode(int code, char *base) {
    // Clearing the second digit from the right tests all its values at once: 0x01170212 clears to
    // 0x01170202 and gives "E011702n2", while 0x01170202 itself is literal and stays.
    const uint32_t cleared = U(code) & ~0xF0u;
    if (zCheckFillStringStatusForFixingUnitStatus(code) &&
        (cleared == 0x01170202u || cleared == 0x01170204u)) {
        return Letters(U(code), base, 7, "n");
    }
    return Letters(U(code), base);
}

int zMakeInserterUnitStatusCode(int code, char *base) {
    if (!zCheckFillStringStatusForInserterUnitStatus(code)) return Letters(U(code), base);
    // The second digit from the right decides the letter: 0x01045132 has 3 and gives "E01045x3n",
    // 0x01045120 has 2 and gives "E01045m20".
    const uint32_t n = (U(code) >> 4) & 0xF;
    if (n == 0 || n == 3 || n == 4 || n == 5) {
        // A null base must return here, before base[8] is written.
        if (Letters(U(code), base, 6, "x") != 0) return -1;
        // A last digit of zero is kept: 0x01045130 gives "E01045x30".
        if ((U(code) & 0xF) != 0) base[8] = 'n';
        return 0;
    }
    return Letters(U(code), base, 6, "m");
}

int zMakeErrorStatusCode(int code, char *base) {
    if (zCheckFillStringStatusForErrorStatus(code)) {
        // 0x03340405 gives "E033404xx", and in the range below 0x03340E05 gives "E03340E0x".
        if (U(code) >= 0x03340400u && U(code) <= 0x033404FFu)
            return Letters(U(code), base, 7, "xx");
        if (U(code) >= 0x03340E00u && U(code) <= 0x03340E0Du) return Letters(U(code), base, 8, "x");
    }
    return Letters(U(code), base);
}

// The output units of both families share one layout below their first two bytes.
int zMakeOutputUnitStatusCode(int code, char *base) {
    if (!zCheckFillStringStatusForOutputUnitStatus(code)) return Letters(U(code), base);
    const uint32_t b = U(code) & ~0xFu;
    // The lower 16 bits with the last digit cleared, so both families compare with the same
    // ranges: 0x01040123 and 0x03040123 both give 0x120.
    const uint32_t offset = b - (U(code) & 0xFFFF0000u);
    const uint32_t low = U(code) & 0xF;
    const uint32_t byteCleared = U(code) & ~0xFFu;
    // 0x01040123 gives "E010401xn". A last digit of zero matches neither this nor the next two
    // cases and keeps the code unchanged.
    if (offset >= 0x100 && offset <= 0x1F0 && low != 0) return Letters(byteCleared, base, 7, "xn");
    // Here the middle digit must be zero and stays: 0x01040205 gives "E0104020n".
    if ((offset == 0x200 || offset == 0x300) && low != 0)
        return Letters(byteCleared, base, 7, "0n");
    if (offset >= 0x400 && offset <= 0x4F0 && low != 0) return Letters(byteCleared, base, 7, "mn");
    // The F is kept and any last digit, zero included, becomes "n": 0x010405F3 gives "E010405Fn".
    if (offset == 0x5F0) return Letters(b, base, 8, "n");
    // 0x01040521 gives "E010405x1"; other last digits in this range keep the code unchanged.
    if (offset >= 0x500 && offset <= 0x5E0 && low == 1) return Letters(b, base, 7, "x1");
    return Letters(U(code), base);
}

int zMakeOtherStatusCodeString(int code, char *base) {
    if (base == nullptr) return -1;
    const uint32_t family = U(code) & 0xFF000000u;
    const uint32_t group = U(code) & 0x00FFF000u;
    const bool mGroup = (family == 0x01000000u || family == 0x03000000u) &&
                        std::find(std::begin(kOtherMGroups), std::end(kOtherMGroups), group) !=
                            std::end(kOtherMGroups);
    // 0x01042105 gives "E01042m05"; the literal 0x01042000 keeps its digits.
    if (mGroup && !IsLiteral(code, kOtherLiterals)) return Letters(U(code), base, 6, "m");
    return Letters(U(code), base);
}

int z_MakeStatusCodeString(int code, char *base, int *row) {
    if (base == nullptr || row == nullptr) return 1;
    const StatusGroupRow *table = nullptr;
    *row = RowOf(code, table);
    // A code without a group is no error: it takes the general form, and row stays -1. Failures
    // are 1 here, not the builders' -1.
    if (*row < 0) return zMakeOtherStatusCodeString(code, base) == 0 ? 0 : 1;
    const StatusGroupRow &r = table[*row];
    // A fixed base key takes precedence over a builder in the same row.
    if (r.baseKey != nullptr) {
        std::snprintf(base, kBaseSize, "%s", r.baseKey);
        return 0;
    }
    return r.builder != nullptr && r.builder(code, base) == 0 ? 0 : 1;
}

int z_MakeStatusCodeKeyString(int code, bool fallback, char *mainKey, char *subKey,
                              char *graphicKey, char *iconKey, int *row) {
    if (mainKey == nullptr || subKey == nullptr || graphicKey == nullptr || iconKey == nullptr ||
        row == nullptr) {
        return 1;
    }
    char base[kBaseSize] = {};
    int result = 0;
    // With fallback set the code is not looked at, and row becomes -1, which later keeps any
    // filler from running.
    if (fallback || z_MakeStatusCodeString(code, base, row) != 0) {
        result = fallback ? 0 : 1;
        std::snprintf(base, sizeof base, "%s", kFallbackBase);
        *row = -1;
    }
    // The keys are written even when 1 is returned, then with the fallback base.
    std::snprintf(mainKey, kKeySize, "%s_MainMsgKey", base);
    std::snprintf(subKey, kKeySize, "%s_SubMsgKey", base);
    std::snprintf(graphicKey, kKeySize, "%s_GraphNoKey", base);
    std::snprintf(iconKey, kKeySize, "%s_IconNoKey", base);
    return result;
}

int z_GetStatusInfo(BidiCommonRec *record, int code, std::string &main, std::string &sub,
                    long *graphic, long *icon, bool fallback) {
    if (record == nullptr || record->statusMessages == nullptr || graphic == nullptr ||
        icon == nullptr) {
        return -1;
    }
    char keys[4][kKeySize] = {};
    int row = -1;
    const int formed =
        z_MakeStatusCodeKeyString(code, fallback, keys[0], keys[1], keys[2], keys[3], &row);
    if (formed != 0) return formed;
    // Work goes into locals, so the caller's four outputs stay unchanged on every failure.
    std::string mainText, subText;
    long graphicNumber = 0, iconNumber = 0;
    // The comma expression makes the sub message optional: a missing one leaves subText empty,
    // while the other three entries are required.
    const bool found =
        ReadText(record, keys[0], mainText) && (ReadText(record, keys[1], subText), true) &&
        ReadLong(record, keys[2], &graphicNumber) && ReadLong(record, keys[3], &iconNumber);
    if (!found) {
        // Ends the recursion: the general entry has no further fallback.
        if (fallback) return -1;
        std::string fallbackMain, fallbackSub;
        const int rc = z_GetStatusInfo(record, code, fallbackMain, fallbackSub, &graphicNumber,
                                       &iconNumber, true);
        if (rc != 0) return rc;
        // The general entry's templates take the code as one unsigned value.
        char text[kMessageSize];
        const unsigned value = U(code);
        for (std::string *t : {&fallbackMain, &fallbackSub}) {
            // A template asking for other conversions would read arguments that are not passed, so
            // it fails before formatting.
            if (!zv::comm::TemplateTakes(t->c_str(), "d")) return -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
            const int length = util_sprintf(text, sizeof text, t->c_str(), value);
#pragma GCC diagnostic pop
            if (length < 0) return -1;
            t->assign(text, std::size_t(length));
        }
        main = std::move(fallbackMain);
        sub = std::move(fallbackSub);
        *graphic = graphicNumber;
        *icon = iconNumber;
        return 0;
    }
    const StatusGroupRow *table = nullptr;
    // The row index alone does not say which of the two tables it belongs to, so the lookup is
    // repeated to get the table.
    const int groupRow = row >= 0 ? RowOf(code, table) : -1;
    if (groupRow >= 0 && table[groupRow].filler != nullptr) {
        const int rc = table[groupRow].filler(record, code, mainText, subText);
        if (rc != 0) return rc;
    }
    main = std::move(mainText);
    sub = std::move(subText);
    *graphic = graphicNumber;
    *icon = iconNumber;
    return 0;
}

int zReadMessageFile(BidiCommonRec *record) {
    if (record == nullptr) return -1;
    char *folder = nullptr;
    const int rc = VlpdUriToFullPathOfDriverFolder(record->vlpdUri, &folder);
    if (rc != 0) return rc;
    // Frees the folder path on every return below; folder stays valid for both rounds of the loop.
    const std::unique_ptr<char, decltype(&std::free)> owner(folder, &std::free);
    std::string document;
    bool read = false;
    for (const std::string &locale :
         {zv::comm::MessageLocaleFolder(record->locale), std::string("en_US.UTF-8")}) {
        char path[kPathSize];
        if (util_sprintf(path, sizeof path, "%s/Bidi/Messages/%s/StatusMessage.xml", folder,
                         locale.c_str()) < 0) {
            return -1;
        }
        // The first file that can be read wins, so en_US serves only when the record's own locale
        // has none.
        if (ReadFile(path, document)) {
            read = true;
            break;
        }
    }
    // The parser takes the size as an int, so a larger document is refused before the cast.
    if (!read || document.size() > std::size_t(INT_MAX)) return -1;
    record->statusMessages =
        Bidi_zvxmlwrapGet_New(record->bidi, document.data(), static_cast<int>(document.size()));
    return record->statusMessages != nullptr ? 0 : -1;
}

extern "C" int convertCodeToStatusInfo(BidiCommonRec *record, int code, char *mainMessage,
                                       char *subMessage, char *graphicName, char *iconName) {
    if (record == nullptr || mainMessage == nullptr || subMessage == nullptr ||
        graphicName == nullptr || iconName == nullptr) {
        return -1;
    }
    // Parsed once per record. After a failed load the pointer is still null, so the next call
    // tries again.
    if (record->statusMessages == nullptr) {
        const int rc = zReadMessageFile(record);
        if (rc != 0) return rc;
    }
    std::string main, sub;
    long graphic = -1, icon = -1;
    const int rc = z_GetStatusInfo(record, code, main, sub, &graphic, &icon, false);
    if (rc != 0) return rc;
    // Both numbers come from the message file and index the name arrays, so they are checked
    // before anything is copied out.
    if (graphic < 0 || graphic >= long(std::size(kGraphicNames)) || icon < 0 ||
        icon >= long(std::size(kIconNames))) {
        return -1;
    }
    CopyOut(mainMessage, main);
    CopyOut(subMessage, sub);
    std::memcpy(graphicName, kGraphicNames[graphic], std::strlen(kGraphicNames[graphic]));
    std::memcpy(iconName, kIconNames[icon], std::strlen(kIconNames[icon]));
    return 0;
}

namespace zv::comm {

// "ll" or "lll", an optional "_CC" and an optional ".UTF-8"; anything else reads en_US.
std::string MessageLocaleFolder(const char *locale) {
    const std::string fallback = "en_US.UTF-8";
    if (locale == nullptr) return fallback;
    std::string_view text(locale);
    constexpr std::string_view kUtf8 = ".UTF-8";
    // The suffix must match exactly: "de_DE.utf8" keeps its ending in name and falls back to
    // en_US.
    const bool hasUtf8 = text.size() >= kUtf8.size() && text.ends_with(kUtf8);
    std::string_view name = hasUtf8 ? text.substr(0, text.size() - kUtf8.size()) : text;
    std::size_t letters = 0;
    while (letters < name.size() && IsLower(name[letters])) ++letters;
    // One letter, as in "C", or more than three is no language code here.
    if (letters < 2 || letters > 3) return fallback;
    const std::string_view rest = name.substr(letters);
    // The whole rest must be empty or like "_DE", so slashes and dots cannot reach the path built
    // by zReadMessageFile.
    const bool country = rest.empty() || (rest.size() == 3 && rest[0] == '_' && IsUpper(rest[1]) &&
                                          IsUpper(rest[2]));
    if (!country) return fallback;
    // The suffix is added back in one form: "ja" gives "ja.UTF-8", and "de_DE.UTF-8" comes out as
    // it went in.
    return std::string(name) + std::string(kUtf8);
}

}  // namespace zv::comm
