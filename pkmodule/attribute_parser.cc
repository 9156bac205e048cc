#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/text.h"
#include "frontend/job_keys.h"
#include "pkmodule/log.h"
#include "pkmodule/option_list.h"
#include "pkmodule/private_file.h"

namespace {

// Free texts that may hold ";" and are taken by the count that the text carries.
struct CountedText {
    std::string_view key;
    std::string_view count_key;
};
constexpr std::array<CountedText, 4> kOptListInfo{{
    {"ZVUsrName", "ZVUsrNameLen"},
    {"ZVDocName", "ZVDocNameLen"},
    {"ZVJobNote", "ZVJobNoteLen"},
    {"ZVJobDetails", "ZVJobDetailsLen"},
}};

// Lengths given in inches on a US-inch setup, converted to millimetres.
struct InchRow {
    std::string_view key;
    int flags;  // 1: one decimal, else two; 4: the result becomes a when above a, else b
    double a;
    double b;
};
constexpr std::array<InchRow, 14> kUSInchToMmList{{
    {"ZVShiftFrLongEdge", 1, 0, 0},
    {"ZVShiftFrShortEdge", 1, 0, 0},
    {"ZVShiftBkLongEdge", 1, 0, 0},
    {"ZVShiftBkShortEdge", 1, 0, 0},
    {"ZVGutterShiftNum", 2, 0, 0},
    {"ZVAdjustTrimNum", 1, 0, 0},
    {"ZVShiftPositionMin", 5, -50.0, -50.0},
    {"ZVShiftPositionMax", 5, 50.0, 50.0},
    {"ZVDefaultGutterShiftNum", 2, 0, 0},
    {"ZVMINGutterShiftNum", 6, 0.0, 0.0},
    {"ZVMAXGutterShiftNum", 6, 10.0, 10.0},
    {"ZVUITrimValMin", 5, 2.0, -10.3},
    {"ZVUITrimValMax", 5, 20.0, 10.2},
    {"ZVUIAdjustTrimNumDefault", 1, 0, 0},
}};

// Standard media names and the page names they stand for.
struct MediaRow {
    std::string_view media;
    std::string_view page;
};
constexpr std::array<MediaRow, 25> kPageNameTable{{
    {"iso_a3_297x420mm", "A3"},
    {"iso_a4_210x297mm", "A4"},
    {"jis_b4_257x364mm", "B4"},
    {"jis_b5_182x257mm", "B5"},
    {"na_letter_8.5x11in", "Letter"},
    {"na_legal_8.5x14in", "Legal"},
    {"jpn_hagaki_100x148mm", "Postcard"},
    {"iso_a5_148x210mm", "A5"},
    {"iso_dl_110x220mm", "dl_envelope"},
    {"iso_b5_176x250mm", "Envelope_B5"},
    {"iso_c5_162x229mm", "Envelope_C5"},
    {"jpn_oufuku_148x200mm", "dbl_postcard"},
    {"na_number-10_4.125x9.5in", "Com10"},
    {"na_executive_7.25x10.5in", "Executive"},
    {"na_monarch_3.875x7.5in", "Monarch"},
    {"na_invoice_5.5x8.5in", "Statement"},
    {"na_ledger_11x17in", "Ledger"},
    {"jpn_you4_105x235mm", "jenv_you4"},
    {"jpn_kaku2_240x332mm", "jenv_kaku2"},
    {"jpn_chou3_120x235mm", "jenv_chou3"},
    {"na_arch-b_12x18in", "12x18"},
    {"jpn_you_chou3_120x235mm", "jenv_you_chou3"},
    {"iso_a6_105x148mm", "A6"},
    {"na_foolscap_8.5x13in", "Foolscap"},
    {"na_govt-legal_8x13in", "G_Legal"},
}};

// Custom sizes in millimetres and their page names.
struct SizeRow {
    std::string_view page;
    long width;
    long height;
};
constexpr std::array<SizeRow, 17> kPageSizeTable{{
    {"SRA3", 450, 320},
    {"4x_postcard", 200, 296},
    {"13x19", 482, 330},
    {"jenv_you2", 162, 114},
    {"Index_3x5", 127, 76},
    {"8K", 270, 390},
    {"16K", 195, 270},
    {"Oficio", 216, 318},
    {"A_Oficio", 220, 340},
    {"B_Oficio", 216, 355},
    {"E_Oficio", 220, 320},
    {"M_Oficio", 216, 341},
    {"A_Letter", 220, 280},
    {"G_Letter", 203, 267},
    {"I_Legal", 215, 345},
    {"F4A", 216, 343},
    {"A_Foolscap", 206, 337},
}};

constexpr std::string_view kDebugKey = "ZV_Zvpkmodule_DebugMode";
constexpr const char *kDebugCopyPath = "/tmp/zvpkmoduler_debug_optionlist.log";

// True for the white space the parser skips.
bool zIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// True when `text` begins with `prefix`, case kept.
bool zStartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The leading base-10 number of a text (atol rules: sign and leading digits, else 0).
long zNumber(std::string_view text) {
    return std::atol(std::string(text).c_str());
}

// The page name of a custom size text ("custom_..._<w>x<h>in" or "mm") among the first `rows`
// rows of the custom-size table, or none.
std::optional<std::string_view> zCustomSize(std::string_view value, std::size_t rows) {
    const std::size_t underscore = value.rfind('_');
    const std::string_view size =
        underscore == std::string_view::npos ? value : value.substr(underscore + 1);
    const std::size_t x = size.find('x');
    if (x == std::string_view::npos || x == 0) {
        return std::nullopt;
    }
    std::string_view height = size.substr(x + 1);
    std::size_t digits = 0;
    while (digits < height.size() && height[digits] >= '0' && height[digits] <= '9') {
        ++digits;
    }
    const std::string_view unit = height.substr(digits);
    if (digits == 0 || (unit != "in" && unit != "mm")) {
        return std::nullopt;
    }
    long width = zNumber(size.substr(0, x));
    long tall = zNumber(height.substr(0, digits));
    if (unit == "in") {
        width = inch_to_mm(static_cast<float>(width));
        tall = inch_to_mm(static_cast<float>(tall));
    }
    for (const SizeRow &row :
         std::span(kPageSizeTable).first(std::min(rows, kPageSizeTable.size()))) {
        if (row.width == width && row.height == tall) {
            return row.page;
        }
    }
    return std::nullopt;
}

// The value of one item converted from inches, when the job is a US-inch job.
std::string zInchValue(std::string_view key, std::string value) {
    char text[12];
    if (zStartsWith(key, "ZVBindEdgeShift")) {
        std::snprintf(text, sizeof(text), "%d",
                      inch_to_mm(static_cast<float>(std::atof(value.c_str()))));
        value = text;
    } else if (zStartsWith(key, "ZVMaxGutter")) {
        value = inch_to_mm(static_cast<float>(std::atof(value.c_str()))) == 51 ? "50" : "30";
    }
    for (const InchRow &row : kUSInchToMmList) {
        if (row.key.empty() || !zv::base::EqualsNoCase(key, row.key)) {
            continue;
        }
        double mm =
            inch_to_mm_double(std::atof(value.c_str()), (row.flags & 1) != 0 ? 0.05 : 0.005);
        if ((row.flags & 4) != 0) {
            mm = mm > row.a ? row.a : row.b;
        }
        std::snprintf(text, sizeof(text), (row.flags & 1) != 0 ? "%.1f" : "%.2f", mm);
        value = text;
        break;
    }
    return value;
}

// Empties, in `masked`, the value after every `key` (lower case) that begins an item or follows
// white space or a section prefix and is followed by "=": the debug copy errs on the side of
// hiding a text that only looks like a secret item.
void zMaskSecretMentions(std::string &masked, std::string_view key) {
    std::string lower(masked);
    for (char &c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::size_t at = 0;
    while ((at = lower.find(key, at)) != std::string::npos) {
        const bool item_start =
            at == 0 || lower[at - 1] == ';' || lower[at - 1] == ':' || zIsSpace(lower[at - 1]);
        std::size_t after = at + key.size();
        while (after < lower.size() && zIsSpace(lower[after])) {
            ++after;
        }
        if (item_start && after < lower.size() && lower[after] == '=') {
            const std::size_t end = lower.find(';', after + 1);
            const std::size_t count =
                end == std::string::npos ? std::string::npos : end - after - 1;
            masked.erase(after + 1, count);
            lower.erase(after + 1, count);
        }
        at = after;
    }
}

// The attribute text with the value of every secret item left out, for the debug copy.
std::string zMaskSecrets(std::string_view text) {
    std::string masked;
    masked.reserve(text.size());
    std::size_t item = 0;
    while (item <= text.size()) {
        const std::size_t semi = std::min(text.find(';', item), text.size());
        const std::string_view piece = text.substr(item, semi - item);
        const std::size_t equals = piece.find('=');
        // Items the way the parser reads them, whatever their prefix, case or ".." suffix.
        if (equals != std::string_view::npos && zv::jobkeys::isSecretKey(piece.substr(0, equals))) {
            masked.append(piece.substr(0, equals + 1));
        } else {
            masked.append(piece);
        }
        if (semi < text.size()) {
            masked.push_back(';');
        }
        item = semi + 1;
    }
    for (std::string_view key : zv::jobkeys::secretKeys()) {
        zMaskSecretMentions(masked, key);
    }
    return masked;
}

// True when an item of a key that a job may not set must not reach the list: a spelling that
// only a job option can have made, or a second value for a key the list already has. The first
// plain item is the one the host filter and the front end let through.
bool zRefusesGuardedItem(const OptionList *list, std::string_view key, std::string_view value) {
    if (!zv::jobkeys::isGuardedKey(key)) {
        return false;
    }
    if (!zv::jobkeys::isPlainSpelling(key)) {
        zv::jobkeys::logDroppedKey(key);
        return true;
    }
    const std::string comparable = zv::jobkeys::comparableKey(key);
    for (const OptionList *node = list; node != nullptr; node = node->next) {
        if (node->key == nullptr || zv::jobkeys::comparableKey(node->key) != comparable) {
            continue;
        }
        // The same text again (the job and document attributes repeat items) changes nothing.
        if (node->value == nullptr || value != node->value) {
            zv::jobkeys::logDroppedKey(key);
        }
        return true;
    }
    return false;
}

// Where the first item whose key is exactly `key` begins, the text split at every ";"; npos when
// there is none. Text inside another item's value never counts as such an item.
std::size_t zFindItemKey(std::string_view text, std::string_view key) {
    std::size_t item = 0;
    while (item < text.size()) {
        std::size_t at = item;
        while (at < text.size() && zIsSpace(text[at])) {
            ++at;
        }
        for (std::string_view prefix : {std::string_view("ps:"), std::string_view("updf:")}) {
            if (zStartsWith(text.substr(at), prefix)) {
                at += prefix.size();
            }
        }
        if (zStartsWith(text.substr(at), key) && at + key.size() < text.size() &&
            text[at + key.size()] == '=') {
            return at;
        }
        const std::size_t semi = text.find(';', at);
        if (semi == std::string_view::npos) {
            break;
        }
        item = semi + 1;
    }
    return std::string_view::npos;
}

// True for a US-inch job: the value after "ZVUSType" and its "=" begins with "True".
bool zIsUsInchJob(std::string_view rest) {
    const std::size_t found = rest.find("ZVUSType");
    if (found == std::string_view::npos) {
        return false;
    }
    const std::size_t equals = rest.find('=', found);
    if (equals == std::string_view::npos) {
        return false;
    }
    std::size_t v = equals + 1;
    while (v < rest.size() && zIsSpace(rest[v])) {
        ++v;
    }
    return rest.size() - v >= 4 && ::strncasecmp(rest.data() + v, "True", 4) == 0;
}

}  // namespace

// The page name of a standard media name among the first `rows` rows of the media-name table.
std::optional<std::string_view> media_page_name(std::string_view media, std::size_t rows) {
    for (const MediaRow &row :
         std::span(kPageNameTable).first(std::min(rows, kPageNameTable.size()))) {
        if (row.media == media) {
            return row.page;
        }
    }
    return std::nullopt;
}

// The page name of a custom size text among the first `rows` rows of the custom-size table.
std::optional<std::string_view> custom_size_page_name(std::string_view value, std::size_t rows) {
    return zCustomSize(value, rows);
}

// Splits an attribute text into items and adds them to the option list.
int parse_option(OptionList **head, const char *text) {
    if (text == nullptr) {
        return -1;
    }
    const std::string all(text);
    const std::string_view view(all);
    std::size_t p = 0;
    int kind = 1;
    if (zStartsWith(view, "ps:")) {
        kind = 0;
        p = 3;
    } else if (zStartsWith(view, "updf:")) {
        p = 5;
    }

    int count = 0;
    bool first = true;
    bool us_inch = false;
    while (p < view.size()) {
        while (p < view.size() && zIsSpace(view[p])) {
            ++p;
        }
        if (zStartsWith(view.substr(p), "ps:")) {
            kind = 0;
            p += 3;
        } else if (zStartsWith(view.substr(p), "updf:")) {
            kind = 1;
            p += 5;
        }
        if (p >= view.size()) {
            break;
        }
        if (first) {
            us_inch = zIsUsInchJob(view.substr(p));
            first = false;
        }

        std::string key;
        std::string value;
        const std::size_t equals = view.find('=', p);
        if (equals == std::string_view::npos) {
            key = std::string(view.substr(p));
            p = view.size();
        } else {
            key = std::string(view.substr(p, equals - p));
            std::size_t v = equals + 1;
            while (v < view.size() && zIsSpace(view[v])) {
                ++v;
            }
            std::optional<long> counted;
            for (const CountedText &row : kOptListInfo) {
                if (key != row.key) {
                    continue;
                }
                const std::size_t at = zFindItemKey(view, row.count_key);
                if (at != std::string_view::npos) {
                    const std::size_t number = at + row.count_key.size() + 1;
                    const long n = number < view.size() ? zNumber(view.substr(number)) : 0;
                    // A negative count is untrusted input that no value can have.
                    if (n >= 0) {
                        counted = n;
                    }
                }
            }
            // A count must end the value at a separator: one that ends inside the text of the
            // value would turn the rest of the value into items of their own.
            if (counted && *counted < static_cast<long>(view.size() - v) &&
                view[v + *counted] != ';') {
                counted.reset();
            }
            if (counted) {
                const auto n = static_cast<std::size_t>(*counted);
                if (n >= view.size() - v) {
                    value = std::string(view.substr(v));
                    p = view.size();
                } else {
                    value = std::string(view.substr(v, n));
                    p = v + n + 1;
                }
            } else {
                const std::size_t semi = view.find(';', v);
                value = std::string(view.substr(
                    v, semi == std::string_view::npos ? std::string_view::npos : semi - v));
                p = semi == std::string_view::npos ? view.size() : semi + 1;
            }
        }

        bool dropped = false;
        if (kind == 1 && key == "MediaSize") {
            std::optional<std::string_view> page = media_page_name(value);
            if (!page && zStartsWith(value, "custom")) {
                page = custom_size_page_name(value);
            }
            if (page) {
                key = "PageSize";
                value = std::string(*page);
            } else {
                dropped = true;
            }
        } else if (kind == 1 && key == "MediaPageRotation") {
            key = "Orientation";
        }
        if (us_inch) {
            value = zInchValue(key, value);
        }
        if (!dropped && head != nullptr && zRefusesGuardedItem(*head, key, value)) {
            dropped = true;
        }
        if (!dropped) {
            option_list_add(head, key.c_str(), value.c_str(), kind);
        }
        ++count;
    }

    if (head != nullptr && option_present(*head, kDebugKey)) {
        // The job goes on without its debug copy; only the administrator needs to know.
        if (replace_private_file(kDebugCopyPath, zMaskSecrets(view), 0200) != 0) {
            ErrorPrint("DEBUG: The debug copy of the option list could not be written\n");
        }
    }
    return count;
}
