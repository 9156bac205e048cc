
/*
 * Turns what the printer reported in its cached XML into driver options, one updater per topic.
 * Each updater binds XML keys to local variables through descriptors, reads them, and lets the
 * lambdas in its option entries format those variables as text for the output list. The lambdas
 * capture the locals by reference, so the read has to come before the entries are evaluated. Where
 * one read settles everything, a single helper does both steps; list data and values that depend
 * on a condition are read and evaluated separately. Null arguments give -1, and failed reads are
 * mostly passed back to the caller.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "base/text.h"
#include "digest/cache_reader.h"
#include "digest/model_data.h"
#include "digest/updaters.h"

namespace zv::digest {
namespace {

// The most communication modes kept for one fax line; the array of this size is bound to the
// descriptor that receives them.
constexpr size_t kCommunicationModes = 20;
constexpr size_t kTrayAliases = 10;

// Whether the comma-separated notice modes hold `mode` exactly.
bool zIsExistJobResultNoticeMode(const std::optional<std::string> &modes, std::string_view mode) {
    // A printer that reported no modes at all supports none of them.
    if (!modes) return false;
    std::string_view rest = *modes;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        // When no comma is left, substr takes the whole remainder, so the last item is compared
        // too. Whole items are compared, with case and spaces counting: "EmailErrorOnly" alone
        // does not satisfy a search for "Email".
        if (rest.substr(0, comma) == mode) return true;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

// "True" when one of the modes is `a` or `b`, else nothing (keeps the earlier lines' result).
std::optional<std::string> zModeSupport(const std::array<int64_t, kCommunicationModes> &modes,
                                        int64_t a, int64_t b) {
    // Looks at all 20 slots, including unused ones. Those hold 0, which is not a code any caller
    // searches for.
    const bool found =
        std::any_of(modes.begin(), modes.end(), [&](int64_t m) { return m == a || m == b; });
    return found ? std::optional<std::string>("True") : std::nullopt;
}

// "True" when the line's identifier support is `code`, else nothing.
std::optional<std::string> zIdSupport(int64_t idSupport, int64_t code) {
    return idSupport == code ? std::optional<std::string>("True") : std::nullopt;
}

// The "ZVSpecID" code of the one model that has an extra insert-unit rule.
std::optional<std::string_view> zExtraModelCode() {
    // Taken from the model table, so the rule follows that table and no driver name is written
    // into this code. Without such a row, z_Update_Prn_extra does nothing.
    for (const auto &row : Models().inputs) {
        if (row.set == InputSet::Kimsova) return row.code;
    }
    return std::nullopt;
}

// "INSU1" or "MINSU1" from the first tray whose first alias names an inserter, else "None".
std::string analyze_GetExtraOptionStringKIMSOVA(AnalyzerContext *ctx, int *result) {
    std::array<int64_t, kTrayAliases> aliases{};
    int64_t aliasCount = 0;
    // The descriptors are built from the inside out: the integer elements fill the aliases, the
    // array holds the elements, and the dictionary stands for one tray. They refer to these
    // locals, so all of them must live until the loop ends.
    const XmlKeyDescriptor element = XmlIntegerElements(kSlotTrayList, aliases);
    const XmlKeyDescriptor entry[] = {XmlArray(kSlotTrayList, "alias", &element, &aliasCount)};
    const XmlKeyDescriptor list[] = {XmlDict(kSlotTrayList, "list", entry)};
    *result = 0;
    const int64_t trays = ctx->readers[kSlotTrayList].count;
    for (int64_t i = 0; i < trays; ++i) {
        // Clears the previous tray's aliases; otherwise a tray that reports none could be mistaken
        // for the inserter before it.
        aliases.fill(0);
        *result = analyze_common_readxml_for_list(ctx, list, i);
        // The caller tells this "None" from a real one by the non-zero result and drops the
        // string.
        if (*result != 0) return "None";
        // Only the first alias of a tray counts, and the first matching tray ends the search.
        // First aliases 3, 198, 196 give "MINSU1", and the third tray is not read.
        if (aliases[0] == 196) return "INSU1";
        if (aliases[0] == 198) return "MINSU1";
    }
    return "None";
}

}  // namespace

// Hard disk and memory size.
int z_Update_Prn_accessories(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    int64_t hd = 0, memory = 0;
    const XmlKeyDescriptor keys[] = {XmlInteger(kSlotAccessories, "hd", &hd),
                                     XmlInteger(kSlotAccessories, "memory", &memory)};
    // The lambdas run only after the read has filled the variables; the last string of each entry
    // is its fallback text.
    OptionEntry entries[] = {
        {"ZVHardDisk", {}, [&] { return zGetBoolString(hd); }, "False"},
        {"ZVTotalMemSize", {}, [&] { return zGetBinaryString(memory); }, "0"},
    };
    return zReadXMLandSetOptionList(ctx, keys, entries, out);
}

// The resolutions the printer supports.
int z_Update_Prn_resolutions(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    int64_t r300 = 0, r600 = 0, r1200 = 0;
    const XmlKeyDescriptor keys[] = {XmlInteger(kSlotResolutions, "resolution_300", &r300),
                                     XmlInteger(kSlotResolutions, "resolution_600", &r600),
                                     XmlInteger(kSlotResolutions, "resolution_1200", &r1200)};
    OptionEntry entries[] = {
        {"ZVEnableQuick", {}, [&] { return zGetBoolString(r300); }, "False"},
        {"ZVEnableFine", {}, [&] { return zGetBoolString(r600); }, "False"},
        {"ZVEnableSuperFine", {}, [&] { return zGetBoolString(r1200); }, "False"},
    };
    return zReadXMLandSetOptionList(ctx, keys, entries, out);
}

// The "ZVSpecID" value, snapped to the versions the PPD offers.
int z_Update_Prn_specid(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    int64_t version = 0;
    const XmlKeyDescriptor keys[] = {XmlInteger(kSlotSpecId, "version", &version)};
    OptionEntry entries[] = {
        {"ZVSpecID",
         {},
         [&] {
             // The reported version is first moved to the nearest value in the PPD's
             // "ZVValueListSpecID" list and then formatted, so the option names a version the PPD
             // can handle.
             return zGetSpecIDString(
                 zGetNearestListValue(ctx->ppdOptions.get(), version, "ZVValueListSpecID"));
         },
         "0000"},
    };
    return zReadXMLandSetOptionList(ctx, keys, entries, out);
}

// The platform version, written only for the one platform whose versions the PPD lists.
int z_Update_Prn_platformVer(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    std::optional<std::string> name;
    int64_t version = 0;
    const XmlKeyDescriptor keys[] = {XmlText(kSlotSpecId, "platform_name", &name),
                                     XmlInteger(kSlotSpecId, "platform_version", &version)};
    // Read on its own because the platform name decides whether the option is written at all.
    const int result = analyze_common_readxml(ctx, keys);
    // A failed read returns its error, while another platform or a missing name returns 0. Nothing
    // is added to the output in either case.
    if (result != 0 || !(name && base::EqualsNoCase(*name, "HXVB"))) {
        return result;
    }
    OptionEntry entries[] = {
        {"ZVPlatformVersion",
         {},
         [&] {
             return zGetHexString(zGetNearestListValue(ctx->ppdOptions.get(), version,
                                                       "ZVValueListPlatformVersion"));
         },
         "0000"},
    };
    // The values are already in place from the read above, so only evaluating and storing the
    // entries remain.
    zGetOptionString(entries);
    return zSetOptionList(entries, out);
}

// Duplex, job accounting, secure printing, authentication modes and result notices.
int z_Update_Prn_functions(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    int64_t duplex = 0, management = 0, vault = 0, secured = 0, mustAuth = 0, noticeSupport = 0;
    std::optional<std::string> authUser, authJobPassword, authFCode, noticeModes;
    const XmlKeyDescriptor keys[] = {
        XmlInteger(kSlotFunctions, "duplex", &duplex),
        XmlInteger(kSlotFunctions, "management", &management),
        XmlInteger(kSlotFunctions, "vaultprint", &vault),
        XmlInteger(kSlotFunctions, "securedprint", &secured),
        XmlInteger(kSlotFunctions, "must_authentication", &mustAuth),
        XmlInteger(kSlotFunctions, "jobresult_notice_modes_support", &noticeSupport),
        XmlText(kSlotFunctions, "authentication_user", &authUser),
        XmlText(kSlotFunctions, "authentication_job_password", &authJobPassword),
        XmlText(kSlotFunctions, "authentication_f_code", &authFCode),
        XmlText(kSlotFunctions, "jobresult_notice_modes", &noticeModes),
    };
    OptionEntry entries[] = {
        {"ZVDupUnit", {}, [&] { return zGetBoolString(duplex); }, "False"},
        {"ZVUseJobAccount", {}, [&] { return zGetBoolString(management); }, "False"},
        {"ZVEnableVaultPrint", {}, [&] { return zGetBoolString(vault); }, "False"},
        {"ZVUseSecuredPrint", {}, [&] { return zGetBoolString(secured); }, "False"},
        {"ZVUseCSModeJobAccount", {}, [&] { return zGetString(authUser); }, "mode1"},
        {"ZVUseCSModeSecured", {}, [&] { return zGetString(authJobPassword); }, "mode1"},
        {"ZVUseCSModeFCode", {}, [&] { return zGetString(authFCode); }, "mode1"},
        {"ZVUseUsrManagement", {}, [&] { return zGetBoolString(mustAuth); }, "False"},
    };
    // The three "ZVUseCSMode" options get the printer's raw text in this pass and their final
    // mode1 or mode2 below, so the order of the two steps matters.
    const int result = zReadXMLandSetOptionList(ctx, keys, entries, out);
    if (result != 0) {
        return result;
    }
    // The printer reports its modes as lists; the PPD knows two: mode2 when any mode needs it.
    const auto mode = [](bool two) { return two ? "mode2" : "mode1"; };
    // "mode4" counts only when it is the whole text, whereas "mode2" may stand anywhere in the
    // list. "mode1,mode2" therefore gives mode2, and a missing value gives mode1.
    OptionList_Add(out, "ZVUseCSModeJobAccount",
                   mode(authUser && (base::EqualsNoCase(*authUser, "mode4") ||
                                     base::ContainsNoCase(*authUser, "mode2"))));
    OptionList_Add(out, "ZVUseCSModeSecured",
                   mode(authJobPassword && base::ContainsNoCase(*authJobPassword, "mode2")));
    OptionList_Add(out, "ZVUseCSModeFCode",
                   mode(authFCode && base::ContainsNoCase(*authFCode, "mode2")));
    // User management also applies without mandatory authentication when accounting is on and the
    // user mode is exactly "mode4". This comes after the first pass, which set "False" from
    // must_authentication being 0.
    if (mustAuth == 0 && management == 1 && authUser && base::EqualsNoCase(*authUser, "mode4")) {
        OptionList_Add(out, "ZVUseUsrManagement", "True");
    }
    // Without notice support the two options are left out entirely and not set to "False".
    if (noticeSupport != 0) {
        const auto flag = [&](std::string_view m) {
            return zIsExistJobResultNoticeMode(noticeModes, m) ? "True" : "False";
        };
        OptionList_Add(out, "ZVUseJRNModeEmail", flag("Email"));
        OptionList_Add(out, "ZVUseJRNModeErrorOnly", flag("EmailErrorOnly"));
    }
    return 0;
}

// Fax lines: their number, line type, dialling IDs and IP fax modes.
int z_Update_Prn_fax_line_list(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    int64_t type = 0, idSupport = 0, modeCount = 0;
    std::array<int64_t, kCommunicationModes> modes{};
    const XmlKeyDescriptor modeElement = XmlIntegerElements(kSlotFaxLineList, modes);
    const XmlKeyDescriptor line[] = {
        XmlInteger(kSlotFaxLineList, "type", &type),
        XmlInteger(kSlotFaxLineList, "id_support", &idSupport),
        XmlArray(kSlotFaxLineList, "communication_mode", &modeElement, &modeCount),
    };
    const XmlKeyDescriptor list[] = {XmlDict(kSlotFaxLineList, "list", line)};

    int64_t lines = ctx->readers[kSlotFaxLineList].count;
    // The order of these entries matters: code further down reaches the line count as entry 0 and
    // dial lines A to C as entries 2 to 4.
    OptionEntry entries[] = {
        {"ZVFAXNumOfLine", {}, [&] { return std::optional(std::to_string(lines)); }, "0"},
        {"ZVFAXLineType",
         {},
         [&] { return std::optional<std::string>(type == 2 ? "isdn" : "public"); },
         "None"},
        {"ZVFAXDialLineA", {}, [&] { return zIdSupport(idSupport, 18); }, "False"},
        {"ZVFAXDialLineB", {}, [&] { return zIdSupport(idSupport, 19); }, "False"},
        {"ZVFAXDialLineC", {}, [&] { return zIdSupport(idSupport, 20); }, "False"},
        {"ZVFAXDialLineD", {}, [&] { return zIdSupport(idSupport, 21); }, "False"},
        {"ZVFAXIPFAXINTRA", {}, [&] { return zModeSupport(modes, 17, 145); }, "False"},
        {"ZVFAXIPFAXVoIP", {}, [&] { return zModeSupport(modes, 18, 146); }, "False"},
        {"ZVFAXIPFAXNGN", {}, [&] { return zModeSupport(modes, 16, 144); }, "False"},
        {"ZVFAXIPFAXMyNumberNGN", {}, [&] { return zModeSupport(modes, 69, 197); }, "False"},
    };
    bool internalLine = false;
    // Kept apart from `lines`, which the first entry's lambda reads and which may be lowered after
    // the loop.
    const int64_t count = lines;
    for (int64_t i = 0; i < count; ++i) {
        // A line with fewer modes than the one before would otherwise still show the earlier
        // line's codes.
        modes.fill(0);
        // One unreadable line is skipped and does not fail the whole update.
        if (analyze_common_readxml_for_list(ctx, list, i) != 0) continue;
        // Evaluated once per line, so the entries gather results: a "True" found on one line
        // survives later lines without it, while the line type follows the last line read.
        zGetOptionString(entries);
        internalLine = internalLine || type == 3;
    }
    if (internalLine) {
        lines = count - 1;  // a line of type 3 is not a line of its own
        // The loop has already stored the full count as text, so it is replaced directly. Three
        // reported lines, one of them of type 3, give "2".
        entries[0].value = std::to_string(lines);
    }
    std::optional<std::string> deviceName;
    const XmlKeyDescriptor nameKey[] = {XmlText(kSlotDeviceName, "devicename", &deviceName)};
    // The device name only refines the result, so a failed read here is ignored and the values
    // gathered so far are still written.
    if (analyze_common_readxml(ctx, nameKey) == 0 && deviceName) {
        const auto &names = Models().faxDialDeviceNames;
        if (std::find(names.begin(), names.end(), *deviceName) != names.end()) {
            // Listed devices get dial lines A, B and C whatever their lines reported; line D,
            // entry 5, keeps its own result.
            for (size_t e = 2; e <= 4; ++e) entries[e].value = "True";
        }
    }
    return zSetOptionList(entries, out);
}

// The insert unit of the one model whose inserter shows as an input tray.
int z_Update_Prn_extra(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    const auto code = zExtraModelCode();
    // For other models, or without a driver name, this is a normal outcome: 0 is returned and no
    // option is added.
    if (!code || !ctx->driverName || *ctx->driverName != *code) {
        return 0;
    }
    int result = 0;
    const std::string value = analyze_GetExtraOptionStringKIMSOVA(ctx, &result);
    // On a failed tray read the option is left out, so an error is not stored as "None".
    if (result != 0) {
        return result;
    }
    OptionList_Add(out, "ZVInsertUnit", value.c_str());
    return 0;
}

}  // namespace zv::digest
