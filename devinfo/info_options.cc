#include "devinfo/info_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "common/base64_api.h"
#include "devinfo/info_cache.h"
#include "devinfo/info_settings.h"

namespace {

using zv::base::EqualsNoCase;
using zv::devinfo::FindOption;
using zv::devinfo::HasOption;
using zv::devinfo::OptionEquals;

// Keys are shorter than this, and a value together with its key fits in one more.
constexpr size_t kArrayKeyLimit = 121;
constexpr long kMediumLibListRequest = 0x1b053;

// The value of the item whose key is exactly key (any case). The CUPS names share prefixes
// ("number-up", "number-up-layout"), so a prefix match would read the wrong option.
std::optional<std::string> zExactOption(const OptionListItem *list, const char *key) {
    char *value = info_common_optlist_getvalue(list, key);
    if (value == nullptr) return std::nullopt;
    std::string copy(value);
    std::free(value);
    return copy;
}

// A CUPS number option read with base 10; the default when absent or not a number.
long zNumberOption(const OptionListItem *list, const char *key, long fallback) {
    const auto text = zExactOption(list, key);
    if (!text) return fallback;
    char *end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    return end == text->c_str() ? fallback : value;
}

// Adds key = the Base64 form of the stored user name; 0 or the encoder's failure.
int zAddEncodedUserName(OptionListItem *list, const char *key, const std::string &userName) {
    char *encoded = nullptr;
    const int result = util_encodeBase64(userName.c_str(), &encoded, nullptr);
    if (result != 0) return result;
    info_common_optlist_additem_back(list, key, encoded);
    std::free(encoded);
    return 0;
}

// The stored user name the preference step handed over, when there is one.
std::optional<std::string> zStoredUserName(const OptionListItem *list) {
    const auto value = FindOption(list, INFO_KEY_STORED_USER_NAME);
    if (!value) return std::nullopt;
    return std::string(*value);
}

}  // namespace

namespace zv::devinfo {

// Whether an option's key begins with key.
bool HasOption(const OptionListItem *list, const char *key) {
    return info_common_optlist_find(const_cast<OptionListItem *>(list), key) != nullptr;
}

// Whether the first option whose key begins with key has the value, ASCII case aside.
bool OptionEquals(const OptionListItem *list, const char *key, std::string_view value) {
    const auto found = FindOption(list, key);
    return found && EqualsNoCase(*found, value);
}

// Hexadecimal digits from the end of the text.
unsigned long zatoh(const char *text, long length) {
    if (text == nullptr || length < 1) return 0;
    unsigned long value = 0;
    unsigned shift = 0;
    for (long i = length - 1; i >= 0; --i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            break;
        }
        if (shift < sizeof value * 8) value += static_cast<unsigned long>(digit) << shift;
        shift += 4;
    }
    return value;
}

// Cuts a long value at "_" characters over the key and its numbered keys.
int zOpstListAddItemArray(OptionListItem *list, const char *key, const char *value) {
    if (list == nullptr || key == nullptr || value == nullptr) return -1;
    const size_t keyLength = std::strlen(key);
    if (keyLength >= kArrayKeyLimit) return -1;
    const size_t limit = kArrayKeyLimit + 1 - keyLength;
    std::string_view rest = value;
    int piece = 0;
    auto add = [&](std::string_view text) {
        const std::string name =
            piece == 0 ? std::string(key) : key + ("_" + std::to_string(piece));
        info_common_optlist_additem_back(list, name.c_str(), std::string(text).c_str());
        ++piece;
    };
    while (rest.size() > limit) {
        const size_t cut = rest.rfind('_', kArrayKeyLimit - keyLength);
        if (cut == std::string_view::npos) return -1;
        add(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    add(rest);
    return 0;
}

// Replaces one protected option value by its decoded text.
int zDecodeOption(OptionListItem *list, const char *key, const char *encodeType) {
    const OptionListItem *item = info_common_optlist_find(list, key);
    if (item == nullptr) return 0;
    if (encodeType == nullptr || !EqualsNoCase(encodeType, "1")) return -1;
    char *decoded = nullptr;
    int length = 0;
    const int result = util_decodeString(item->value, &decoded, &length);
    if (result == 0) info_common_optlist_changevalue(list, key, decoded);
    std::free(decoded);
    return result;
}

// Decodes the protected option values of a job that says how they were coded.
int zDecodeOptions(OptionListItem *list) {
    const OptionListItem *type = info_common_optlist_find(list, "ZVEncodeType");
    if (type == nullptr) return 0;
    const std::string encodeType = type->value != nullptr ? type->value : "";
    for (const char *key : {"ZVSecuredPrint", "ZVUsrPassword"}) {
        if (const int result = zDecodeOption(list, key, encodeType.c_str()); result != 0) {
            return result;
        }
    }
    const OptionListItem *account = info_common_optlist_find(list, "ZVJobAccount");
    if (account == nullptr) return 0;
    const std::string value = account->value != nullptr ? account->value : "";
    const size_t split = value.find('_');
    if (split == std::string::npos || encodeType != "1") return -1;
    std::string parts[2] = {value.substr(0, split), value.substr(split + 1)};
    for (std::string &part : parts) {
        char *decoded = nullptr;
        int length = 0;
        const int result = util_decodeString(part.c_str(), &decoded, &length);
        if (result != 0) return result;
        part = decoded;
        std::free(decoded);
    }
    const std::string joined = parts[0] + "_" + parts[1];
    info_common_optlist_changevalue(list, "ZVJobAccount", joined.c_str());
    return 0;
}

// Checks the secured-print options and fills in the user and document names from the stored
// user name.
int zValidatePrintSettings(InfoSessionRec &, OptionListItem *list) {
    const bool secured = OptionEquals(list, "ZVJobExecMode", "secured");
    if (secured) {
        const auto pin = FindOption(list, "ZVSecuredPrint");
        if (!pin || pin->empty()) return -1;
    }
    if (HasOption(list, "ZVPrintSetting")) return 0;
    const auto userName = zStoredUserName(list);
    if (!HasOption(list, "ZVUsrName") &&
        (secured || OptionEquals(list, "ZVUsrManagement", "User")) && userName) {
        if (const int result = zAddEncodedUserName(list, "ZVUsrName", *userName); result != 0) {
            return result;
        }
    }
    if (!HasOption(list, "ZVDocName") &&
        (OptionEquals(list, "ZVJobExecMode", "store") || secured ||
         OptionEquals(list, "ZVJobExecMode", "Hold")) &&
        userName) {
        return zAddEncodedUserName(list, "ZVDocName", *userName);
    }
    return 0;
}

// The CUPS collate, layout and impressions options in the driver's keys.
int zConvertOptionList(InfoSessionRec &, OptionListItem *list) {
    if (list == nullptr) return -1;
    if (const auto collate = zExactOption(list, "collate");
        collate && (*collate == "true" || *collate == "false")) {
        info_common_optlist_additem_back(list, INFO_KEY_COLLATE, collate->c_str());
    }
    const long numberUp = zNumberOption(list, "number-up", 1);
    const long orientation = zNumberOption(list, "orientation-requested", 3);
    const bool landscape = orientation == 4 || orientation == 5;
    const char *columns = "1";
    const char *rows = "1";
    bool layout = true;
    switch (numberUp) {
        case 2: columns = landscape ? "2" : "1", rows = landscape ? "1" : "2"; break;
        case 4: columns = "2", rows = "2"; break;
        case 6: columns = landscape ? "3" : "2", rows = landscape ? "2" : "3"; break;
        case 9: columns = "3", rows = "3"; break;
        case 16: columns = "4", rows = "4"; break;
        default: layout = false; break;
    }
    info_common_optlist_additem_back(list, INFO_KEY_NUP_COLUMNS, columns);
    info_common_optlist_additem_back(list, INFO_KEY_NUP_ROWS, rows);
    info_common_optlist_additem_back(list, INFO_KEY_NUP_LAYOUT, layout ? "true" : "false");
    if (const auto impressions = zExactOption(list, "job-impressions")) {
        info_common_optlist_additem_back(list, INFO_KEY_JOB_IMPRESSIONS, impressions->c_str());
    }
    return 0;
}

// The medium library list, asked for only when the queue enables media brands.
int zGetMediumLibListPrinterXML(InfoSessionRec &session, OptionListItem *list, bool force) {
    auto enabled = FindOption(list, "ZVEnableMediaBrand");
    if (!enabled) enabled = FindOption(session.options, "ZVEnableMediaBrand");
    if (!enabled || !EqualsNoCase(*enabled, "True")) return 0;
    const auto level = FindOption(session.options, "ZVMediumLibListLevel");
    const auto engine = FindOption(session.options, "ZVMLEngPrmType");
    if (!level || !engine) return 0;
    const std::string data =
        TextRequest(session.bidi, {{"level", *level}, {"engine_param_type", *engine}});
    return Info_Duplex_GetPrinterXML_ByCtrlID(&session, force ? 1 : 0, kMediumLibListRequest,
                                              data.empty() ? nullptr : data.c_str(),
                                              static_cast<long>(data.size()), nullptr, nullptr);
}

// Printer-derived values into the list: from the printer information when two-way
// communication is on, then from the printer family's ID number ("ZVSpecID").
int zUpdateOptionList(InfoSessionRec &session, bool force, const char *specId,
                      OptionListItem *list) {
    if (specId == nullptr || list == nullptr) return -1;
    const AnalyzeLibraryBinding *analyzer = session.analyzer;
    unsigned long idNumber = 0;
    bool fetched = false;
    if (session.twoWay == 0) {
        idNumber = zatoh(specId, static_cast<long>(std::strlen(specId)));
    } else {
        session.printerAsked = force ? 1 : 0;
        const int result = GetPrinterXML(session, force);
        if (result != 0) {
            if (force) return result;
            idNumber = zatoh(specId, static_cast<long>(std::strlen(specId)));
        } else {
            fetched = true;
            if (force) {
                char version[32];
                std::snprintf(version, sizeof version, "%04lX",
                              static_cast<unsigned long>(session.specVersion));
                info_common_optlist_additem_back(list, "ZVSpecID", version);
            } else {
                if (analyzer == nullptr || analyzer->fromPrinter == nullptr) return -1;
                const int64_t analyzed =
                    analyzer->fromPrinter(analyzer->context, list, session.printerAsked);
                if (analyzed != 0) return static_cast<int>(analyzed);
            }
            const auto stored = FindOption(list, "ZVSpecID");
            const std::string text = stored ? std::string(*stored) : std::string(specId);
            idNumber = zatoh(text.c_str(), static_cast<long>(text.size()));
        }
    }
    if (analyzer == nullptr || analyzer->fromFunctionVersion == nullptr) return -1;
    int result = static_cast<int>(
        analyzer->fromFunctionVersion(analyzer->context, static_cast<long>(idNumber), list));
    if (result == 0 && session.twoWay != 0 && fetched) {
        const int medium = zGetMediumLibListPrinterXML(session, list, force);
        if (force && medium != 0) result = medium;
    }
    return result;
}

}  // namespace zv::devinfo

// A fresh option list for a settings program.
extern "C" int Info_CreateUpdatedOptions(InfoSession session, uint8_t force, const char *specId,
                                         OptionListItem **list) {
    if (session == nullptr || list == nullptr || specId == nullptr) return -1;
    OptionListItem *fresh = nullptr;
    info_common_optlist_additem_front(&fresh, "ZVInfo_AlreadyUpdate", "True");
    if (fresh == nullptr) return -1;
    const int result = zv::devinfo::zUpdateOptionList(*session, force != 0, specId, fresh);
    if (result != 0) {
        info_common_optlist_destroy(fresh);
        *list = nullptr;
        return result;
    }
    *list = fresh;
    return 0;
}

// Frees a list made by Info_CreateUpdatedOptions.
extern "C" void Info_DestroyUpdatedOptions(InfoSession session, OptionListItem *list) {
    if (session != nullptr && list != nullptr) info_common_optlist_destroy(list);
}

// Completes a job's option list; each step runs only when the one before succeeded.
extern "C" int Info_UpdateOptions(InfoSession session, OptionListItem *list) {
    if (session == nullptr || list == nullptr) return -1;
    const auto stored = FindOption(list, "ZVSpecID");
    const std::string specId = stored ? std::string(*stored) : std::string("0000");
    int result = zv::devinfo::zUpdateOptionList(*session, false, specId.c_str(), list);
    if (result == 0) result = zv::devinfo::zDecodeOptions(list);
    if (result == 0) result = zv::devinfo::UpdateJobAccountSettings(*session, list);
    if (result == 0) result = zv::devinfo::UpdatePreferencePrintSettings(*session, list);
    if (result == 0) result = zv::devinfo::zValidatePrintSettings(*session, list);
    if (result == 0) result = zv::devinfo::zConvertOptionList(*session, list);
    return result;
}
