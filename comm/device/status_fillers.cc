// The message fillers: the digits of a status code become names (texts of the status message
// file) and numbers in the main and sub templates.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "comm/common/util_text.h"
#include "comm/device/status_messages.h"

namespace {

constexpr std::size_t kMessageSize = 2048;
// GetSubString writes up to this many bytes, terminator included, so each buffer passed as its
// `out` must be at least this large.
constexpr std::size_t kSubTextSize = 128;
constexpr std::size_t kKeySize = 64;

// The cast comes before the shift so that a code with its top bit set is not sign-extended.
// Example: Bits(0x01020304, 8, 0xF) gives 3.
uint32_t Bits(int code, int shift, uint32_t mask) {
    return (static_cast<uint32_t>(code) >> shift) & mask;
}
// Clears the low 12 bits, which carry the details: 0x01031007 belongs to group 0x01031000.
uint32_t Group(int code) {
    return static_cast<uint32_t>(code) & 0xFFFFF000u;
}
uint32_t LowByte(int code) {
    return Bits(code, 0, 0xFF);
}

// The conversion kind an argument supplies.
template <typename T>
constexpr char KindOf() {
    // Everything that is not an integer counts as a text, so the other arguments given to Fill
    // must be C strings, not std::string objects.
    if constexpr (std::is_integral_v<T>)
        return 'd';
    else
        return 's';
}

// Formats a checked template with args into text; -1 when the template takes other arguments or
// the message does not fit.
template <typename... Args>
int Fill(std::string &text, Args... args) {
    // One letter per argument in order, ended by 0: a name followed by a number gives "sd".
    const char kinds[] = {KindOf<Args>()..., 0};
    // The template comes from a message file, so its conversions must be checked against the
    // arguments before it serves as a format string.
    if (!zv::comm::TemplateTakes(text.c_str(), kinds)) return -1;
    char buffer[kMessageSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const int length = util_sprintf(buffer, sizeof buffer, text.c_str(), args...);
#pragma GCC diagnostic pop
    if (length < 0) return -1;
    // The template is overwritten only here, after formatting has finished reading it; a failure
    // above leaves it as it was.
    text.assign(buffer, static_cast<std::size_t>(length));
    return 0;
}

// The name text of a value, or "" with the error in *error.
std::string SubText(BidiCommonRec *record, const NameTable &table, uint32_t value, int *error) {
    // Zero-filled, so a failed lookup returns an empty text.
    char out[kSubTextSize] = {};
    const int rc = GetSubString(record, table.rows, static_cast<int>(table.count), table.prefix,
                                static_cast<int>(value), out);
    // Written only on failure: callers must start with 0 and can pass the same variable to several
    // lookups.
    if (rc != 0) *error = rc;
    return out;
}

// Both messages made from copies, replacing the caller's only when both succeed.
template <typename MakeMain, typename MakeSub>
int Replace(std::string &main, std::string &sub, MakeMain makeMain, MakeSub makeSub) {
    // Working on copies keeps the pair consistent: if the sub text fails after the main text was
    // made, the caller still has both originals.
    std::string newMain = main, newSub = sub;
    if (makeMain(newMain) != 0 || makeSub(newSub) != 0) return -1;
    main = std::move(newMain);
    sub = std::move(newSub);
    return 0;
}

// A maker for Replace that keeps its template, for codes that fill only one of the two messages.
int Unchanged(std::string &) {
    return 0;
}
// A maker for Replace that drops the message altogether, unlike Unchanged.
int Empty(std::string &text) {
    text.clear();
    return 0;
}

// Fills both templates with one name.
int BothWith(BidiCommonRec *record, const NameTable &table, uint32_t value, std::string &main,
             std::string &sub) {
    int error = 0;
    const std::string s = SubText(record, table, value, &error);
    if (error != 0) return error;
    // Points into s, which must outlive the Replace call because both lambdas use it.
    const char *name = s.c_str();
    return Replace(
        main, sub, [&](std::string &t) { return Fill(t, name); },
        [&](std::string &t) { return Fill(t, name); });
}

}  // namespace

// Looks up the row for the value, joins prefix and row name into a key and copies the text stored
// under that key into out. Returns 0 on success and -1 on missing arguments, an overlong key or a
// failed lookup; out is then not written.
int GetSubString(BidiCommonRec *record, const NameRow *table, int count, const char *prefix,
                 int value, char *out) {
    if (record == nullptr || table == nullptr || count <= 0 || prefix == nullptr ||
        out == nullptr || record->statusMessages == nullptr) {
        return -1;
    }
    // Row 0 is the default for a value the table does not list, so reordering a table changes
    // which name unknown values get.
    const NameRow *row = &table[0];
    for (int i = 0; i < count; ++i) {
        if (table[i].value == value) {
            row = &table[i];
            break;
        }
    }
    char key[kKeySize];
    if (util_sprintf(key, sizeof key, "%s%s", prefix, row->name) < 0) return -1;
    char *text = nullptr;
    int length = 0;
    // This call reports failure with 0, the reverse of the functions here.
    if (Bidi_zvxmlwrapGet_String(record->bidi, record->statusMessages, key, &text, &length, "UTF-8",
                                 nullptr) == 0) {
        return -1;
    }
    // At most 127 bytes, so that the name always ends inside the buffer.
    const std::size_t n = text != nullptr ? strnlen(text, kSubTextSize - 1) : 0;
    if (n != 0) std::memcpy(out, text, n);
    out[n] = 0;
    // The text is handed over to this function, which must free it on the success path.
    std::free(text);
    return 0;
}

// Picks the name table by group and the name by the low bits, then puts that name into both
// templates. A code that needs no filling returns 0 with the templates untouched; a group without
// a table returns -1.
int zJamStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub) {
    if (record == nullptr) return -1;
    if (!zCheckFillStringStatusForJamStatus(code)) return 0;
    switch (Group(code)) {
        case 0x01010000:
        case 0x03010000:
            return BothWith(record, JamErrorCode_0X010_Table, Bits(code, 0, 0xFFF), main, sub);
        case 0x01012000:
        case 0x03012000:
            // This group takes 8 bits where the others take 12: 0x03012105 looks up 5, not 0x105.
            return BothWith(record, JamErrorCode_0X012_Table, Bits(code, 0, 0xFF), main, sub);
        case 0x01014000:
        case 0x03014000:
            return BothWith(record, JamErrorCode_0X014_Table, Bits(code, 0, 0xFFF), main, sub);
        case 0x03015000:
            return BothWith(record, JamErrorCode_0X015_Table, Bits(code, 0, 0xFFF), main, sub);
        default: return -1;
    }
}

int zCoverOpenStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub) {
    if (record == nullptr) return -1;
    if (!zCheckFillStringStatusForCoverOpenStatus(code)) return 0;
    const NameTable *table = nullptr;
    switch (Group(code)) {
        case 0x01031000:
        case 0x03031000: table = &CoverErrorCode_0X031_Table; break;
        case 0x01033000:
        case 0x03033000: table = &CoverErrorCode_0X033_Table; break;
        case 0x01035000:
        case 0x03035000: table = &CoverErrorCode_0X035_Table; break;
        case 0x01036000: table = &CoverErrorCode_0X036_Table; break;
        default: return -1;
    }
    const uint32_t low = LowByte(code);
    // These values take no name, so the templates stay as they are. The test follows the switch,
    // so an unknown group still fails with -1.
    if (low == 7 || low == 24 || low == 33) return 0;
    return BothWith(record, *table, low, main, sub);
}

int zCartridgeStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub) {
    if (record == nullptr) return -1;
    if (!zCheckFillStringStatusForCartridgeStatus(code)) return 0;
    const uint32_t group = Group(code);
    // The name number normally sits in bits 8 to 11, which Group clears; group 0x03021000 has it
    // in the lowest four bits instead. Thus 0x01020304 looks up 3 and 0x03021002 looks up 2.
    const uint32_t value = group == 0x03021000 ? Bits(code, 0, 0xF) : Bits(code, 8, 0xF);
    int error = 0;
    const std::string s = SubText(record, CartridgeErrorCode_Table, value, &error);
    if (error != 0) return error;
    const char *n = s.c_str();
    const auto one = [&](std::string &t) { return Fill(t, n); };
    // Supplies the name twice, for templates that mention it twice; with a single argument
    // TemplateTakes would refuse them.
    const auto two = [&](std::string &t) { return Fill(t, n, n); };
    const uint32_t low = LowByte(code);
    // Example: 0x01020304 has group 0x01020000 and low byte 4, so the main text gets name 3 and
    // the sub text stays.
    if (group == 0x01020000 && low == 4) return Replace(main, sub, one, Unchanged);
    if (group == 0x01160000 && (low == 4 || low == 5)) return Replace(main, sub, one, Empty);
    if (group == 0x01160000 && low == 6) return Replace(main, sub, two, one);
    if (group == 0x03070000 && low == 5) return Replace(main, sub, one, two);
    if (group == 0x03160000 && low == 4) return Replace(main, sub, one, two);
    if (group == 0x03160000 && low == 6) return Replace(main, sub, two, one);
    if (group == 0x03160000 && low == 8) return Replace(main, sub, two, Unchanged);
    // Every combination not singled out above puts the name once into each text.
    return Replace(main, sub, one, one);
}

int zOutputUnitStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub) {
    if (record == nullptr) return -1;
    if (!zCheckFillStringStatusForOutputUnitStatus(code)) return 0;
    const uint32_t b = static_cast<uint32_t>(code) & ~0xFu;
    // Equals the code's low 16 bits without the last digit, so the ranges below hold for any upper
    // half.
    const uint32_t offset = b - (static_cast<uint32_t>(code) & 0xFFFF0000u);
    const int low = static_cast<int>(Bits(code, 0, 0xF));
    const uint32_t n = Bits(code, 4, 0xF);
    bool formA;
    uint32_t value;
    // Form A puts name and number into the main text, form B the number alone. By low 16 bits:
    // 0x0023 is form A with name 2 and number 3; 0x0205 is form B with number 5; 0x0431 is form A
    // with name 3 and number 1; 0x0432 changes nothing.
    if (offset <= 0xF0) {
        formA = true, value = n;
    } else if (offset == 0x100 || offset == 0x200) {
        formA = false, value = Bits(code, 8, 0xF);
    } else if (offset >= 0x400 && offset <= 0x4F0 && low == 1) {
        formA = true, value = n;
    } else {
        return 0;
    }
    int error = 0;
    const std::string s = SubText(record, OUTErrorCode_0X040_Table, value, &error);
    if (error != 0) return error;
    // The main template takes the number as a text (%s) and the sub template as an integer, so
    // both forms are needed.
    const std::string digits = std::to_string(low);
    const auto lowOnly = [&](std::string &t) { return Fill(t, low); };
    if (formA) {
        return Replace(
            main, sub, [&](std::string &t) { return Fill(t, s.c_str(), digits.c_str()); }, lowOnly);
    }
    return Replace(main, sub, lowOnly, lowOnly);
}

int zInserterUnitStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub) {
    if (record == nullptr) return -1;
    const int low = static_cast<int>(Bits(code, 0, 0xF));
    const uint32_t n = Bits(code, 4, 0xF);
    // Without a unit number, or with another digit in bits 4 to 7, the templates stay as they are
    // and 0 is returned.
    if (!zCheckFillStringStatusForInserterUnitStatus(code) || low == 0 ||
        !(n == 0 || n == 3 || n == 4 || n == 5)) {
        return 0;
    }
    int error = 0;
    const std::string s = SubText(record, OUTErrorCode_0X045_Table, Bits(code, 8, 0xF), &error);
    if (error != 0) return error;
    const std::string digits = std::to_string(low);
    const auto makeMain = [&](std::string &t) { return Fill(t, s.c_str(), digits.c_str()); };
    // Low 16 bits 0x0302 put name 3 and "2" into the main text and 2 into the sub text; 0x0342
    // fills the main text alone.
    if (n == 0) return Replace(main, sub, makeMain, [&](std::string &t) { return Fill(t, low); });
    return Replace(main, sub, makeMain, Unchanged);
}

int zPaperStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub) {
    if (record == nullptr) return -1;
    int error = 0;
    // All three names are looked up before the group is known, so one failed lookup fails the call
    // even for a group that does not use that name.
    const std::string s1 = SubText(record, PaperSourceTable, Bits(code, 8, 0xF), &error);
    if (error != 0) return error;
    const std::string s2 = SubText(record, PaperSizeTable, LowByte(code), &error);
    if (error != 0) return error;
    // The low byte is read both as a size and as a type; the group below decides which of the two
    // names is used.
    const std::string s3 = SubText(record, PaperTypeTable, LowByte(code), &error);
    if (error != 0) return error;
    const char *source = s1.c_str(), *size = s2.c_str(), *type = s3.c_str();
    // Makes a maker for Replace with one or two names; a null b means one. It keeps bare pointers,
    // so s1 to s3 must live until Replace returns.
    const auto with = [](const char *a, const char *b) {
        return [a, b](std::string &t) { return b != nullptr ? Fill(t, a, b) : Fill(t, a); };
    };
    // The mask drops the top byte, so codes differing only there share a case. Example: 0x01061203
    // gives 0x061000, and the sub text gets type 3, then source 2.
    switch (static_cast<uint32_t>(code) & 0x00FFF000u) {
        case 0x060000:
        case 0x062000:
        case 0x063000:
        case 0x223000: return Replace(main, sub, Unchanged, with(size, source));
        case 0x061000:
        case 0x064000:
        case 0x224000: return Replace(main, sub, Unchanged, with(type, source));
        case 0x065000: return Replace(main, sub, with(type, source), with(type, source));
        case 0x066000:
        case 0x226000: return Replace(main, sub, Unchanged, with(source, nullptr));
        case 0x180000: return Replace(main, sub, with(source, nullptr), Unchanged);
        case 0x183000: return Replace(main, sub, with(source, nullptr), with(type, type));
        case 0x185000: return Replace(main, sub, with(source, nullptr), with(size, size));
        default: return 0;
    }
}

int zPaperSourceStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub) {
    if (record == nullptr) return -1;
    const uint32_t low = LowByte(code);
    if (low == 8) {
        // The paper names are a courtesy here: without them the templates stay as they are.
        zPaperStatusProc(record, code, main, sub);
        return 0;
    }
    const int v = static_cast<int>(Bits(code, 8, 0xF));
    // Source number 0 names no source, so nothing is filled.
    if (v == 0) return 0;
    const auto one = [&](std::string &t) { return Fill(t, v); };
    const auto two = [&](std::string &t) { return Fill(t, v, v); };
    switch (low) {
        case 1:
        case 2: return Replace(main, sub, one, one);
        case 4: return Replace(main, sub, Unchanged, two);
        // Low 16 bits 0x0205 give v 2: the main text takes it once, the sub text twice.
        case 5: return Replace(main, sub, one, two);
        case 6:
        case 7:
        case 19:
        case 20: return Replace(main, sub, one, Unchanged);
        default: return 0;
    }
}

int zServiceErrorStatusProc(BidiCommonRec *record, int code, std::string &main, std::string &sub) {
    if (record == nullptr) return -1;
    // The low 16 bits go in as an integer from 0 to 65535; the template may print it in hex, since
    // TemplateTakes accepts x and X for an integer.
    const int low = static_cast<int>(Bits(code, 0, 0xFFFF));
    return Replace(
        main, sub, [&](std::string &t) { return Fill(t, low); }, Unchanged);
}

namespace zv::comm {

// Walks the conversions of a template: only flags, a literal width and precision and the kinds
// given, in order; "%%" is a plain percent sign.
bool TemplateTakes(std::string_view format, std::string_view kinds) {
    // Counts the arguments used. With kinds "sd", "%-5s: %02d" passes: flag and width are skipped,
    // s matches the first kind and d the second. "%ld", "%*d" and "%1$s" fail, because l, * and $
    // are not accepted as conversions.
    std::size_t used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        // A lone percent sign at the end has no conversion and is refused.
        if (++i >= format.size()) return false;
        if (format[i] == '%') continue;
        // The test for 0 is needed because strchr also finds the terminator of its list.
        while (i < format.size() && format[i] != 0 && std::strchr("-+ #0", format[i]) != nullptr)
            ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        }
        // More conversions than arguments would make the formatter read arguments that were not
        // passed.
        if (i >= format.size() || used >= kinds.size()) return false;
        const char conversion = format[i];
        // Must come before the strchr below, which would accept a 0 as a match.
        if (conversion == 0) return false;
        const bool fits =
            kinds[used] == 's' ? conversion == 's' : std::strchr("diuxXo", conversion) != nullptr;
        if (!fits) return false;
        ++used;
    }
    // Fewer conversions than arguments are accepted, as printf-style formatting ignores the
    // surplus; a template without any passes too.
    return true;
}

}  // namespace zv::comm
