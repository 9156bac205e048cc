// The function, identity and check requests: one flat dictionary each.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "comm/linker/plugin_tables.h"
#include "comm/linker/request_common.h"
#include "comm/linker/request_handlers.h"

using namespace zv::comm;

namespace {

// Together with a leading length byte this fills a 256-byte buffer exactly, which
// ctrl_get_management relies on when it builds its prefixed identifier.
constexpr size_t kTextLimit = 255;  // texts of requests and replies are cut here
// Travels inside the reply as check_result, where 0 means passed. A refused check is therefore
// still an answered request, and the handler returns whatever WriteReply returns.
constexpr int32_t kCheckFailed = 22;

// Arrays a plug-in entry hands out are the caller's to free.
struct AuthPairs {
    // Starts zeroed, so if a query fails before filling it the destructor frees a null pointer,
    // which does nothing. Holding the list in a local lets the handlers return early without a
    // separate cleanup path.
    AuthTypeList list{};
    ~AuthPairs() { std::free(list.pairs); }
};
struct Notices {
    NoticeModes modes{};
    ~Notices() { std::free(modes.modes); }
};

// Appends a word to a comma-separated text that stays within kTextLimit.
void AppendWord(std::string &text, std::string_view word) {
    // The comma counts only when something precedes the word: "mode1" followed by "mode4" needs 5
    // + 1 + 5 = 11 characters. A word that would pass the limit is dropped whole, so the list
    // never ends in half a word. Duplicates are kept.
    const size_t needed = word.size() + (text.empty() ? 0 : 1);
    if (text.size() + needed > kTextLimit) return;
    if (!text.empty()) text += ',';
    text += word;
}

std::string_view AuthenticationWord(uint8_t mode) {
    // Modes without a word give an empty view, which ctrl_get_functions skips instead of appending
    // an empty list element.
    switch (mode) {
        case 1: return "mode1";
        case 2:
        case 3: return "mode2";
        case 4: return "mode4";
        default: return {};
    }
}

std::string_view NoticeWord(uint8_t mode) {
    switch (mode) {
        case 1: return "None";
        case 2: return "Email";
        case 3: return "EmailErrorOnly";
        default: return {};
    }
}

// The password mode of a check: `mode` when the device offers the user-authentication pair
// (1, pairMode), else 1. Nonzero *failure holds a failing query's cleared result.
uint8_t PasswordMode(CommContext *context, uint8_t pairMode, uint8_t mode, int32_t *failure) {
    AuthPairs pairs;
    *failure = Cleared(pluginGetAuthenticationTypeSupport(context, &pairs.list));
    // Both a failing query and a missing list give mode 1, so the caller must look at *failure
    // first to tell them apart.
    if (*failure != 0 || pairs.list.pairs == nullptr) return 1;
    // The array is flat, two bytes per entry and count entries, so entry i sits at 2 * i and 2 * i
    // + 1. With pairs {2, 1, 1, 4} and pairMode 4, entry 0 fails on its first byte and entry 1
    // matches, so the caller's mode is returned.
    for (size_t i = 0; i < pairs.list.count; ++i) {
        if (pairs.list.pairs[2 * i] == 1 && pairs.list.pairs[2 * i + 1] == pairMode) return mode;
    }
    return 1;
}

// A request text copied into its 256-byte buffer: at most kTextLimit characters.
std::string Cut(const char *text) {
    if (text == nullptr) return {};
    // strnlen stops at the limit, so a longer text is cut without being scanned to its end. A null
    // text becomes an empty one, which lets callers pass an absent request item.
    return std::string(text, strnlen(text, kTextLimit));
}

// A department identifier as a number: every character a decimal digit (none counts, as 0) and
// the value within int; a longer run of digits would wrap.
bool NumericIdentifier(const std::string &text, int *number) {
    // The unsigned type matters: isdigit is undefined for negative char values, which bytes above
    // 127 can be. Since signs and blanks are refused here, strtol below sees digits only and
    // cannot return a negative value.
    for (unsigned char c : text) {
        if (!std::isdigit(c)) return false;
    }
    // strtol sets errno only on overflow and leaves it alone on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Two limits are needed because long may be wider than int: 2147483648 fits a 64-bit long but
    // is refused by the INT_MAX test, while a much longer run of digits ends in ERANGE. On refusal
    // *number keeps its former value.
    if (errno == ERANGE || value > INT_MAX) return false;
    *number = static_cast<int>(value);
    return true;
}

// explicit_bzero is used because a plain memset on a buffer about to be freed may be optimised
// away. Only the current buffer is cleared, so the string must not grow and reallocate between
// being filled and being scrubbed.
void Scrub(std::string &secret) {
    if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
}

}  // namespace

// 0x1b000: the device name.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_component_model) {
    (void)requestXml;
    (void)requestLength;
    // Also null when a reply pointer is missing, so past this check the handler can hand both to
    // WriteReply.
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    unsigned char name[256] = {};
    const int32_t result = Cleared(pluginGetComponentModel(context, name));
    if (result != 0) return result;
    // The first byte of the name is its length: the bytes 3, 'A', 'B', 'C' give "ABC". Nothing
    // depends on a terminating zero.
    const std::string text = XmlSafeText(PrefixedText(name, sizeof name), "LATIN1");
    return WriteReply(record, {XmlText("devicename", text.c_str(), Latin1())}, replyText,
                      replyLength);
}

// 0x1b002: the device address, the VLPD URI without its page-description word.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_rui) {
    (void)requestXml;
    (void)requestLength;
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    std::string address;
    // At most 1023 characters are taken, and a record without a URI yields an empty address rather
    // than a failure.
    if (record->vlpdUri != nullptr) address.assign(record->vlpdUri, strnlen(record->vlpdUri, 1023));
    // Everything from the first match onwards goes, not just the word itself: "host/PDLType=abc/x"
    // becomes "host".
    if (const size_t cut = address.find("/PDLType="); cut != std::string::npos) address.resize(cut);
    address = XmlSafeText(address, "LATIN1");
    return WriteReply(record, {XmlText("address", address.c_str(), Latin1())}, replyText,
                      replyLength);
}

// 0x1b004: installed accessories.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_accessories) {
    (void)requestXml;
    (void)requestLength;
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    // The plug-in entry fills all eight outputs, so the unused ones still need real storage; only
    // the disk, memory and card unit values reach the reply.
    uint8_t hardDisk = 0, unused2 = 0, unused3 = 0, cardUnit = 0;
    long unused1 = 0, memory = 0;
    char buffer64a[64] = {}, buffer64b[64] = {};
    const int32_t result =
        Cleared(pluginGetOptionalUnitsSupport(context, &hardDisk, &unused1, &unused2, &memory,
                                              &unused3, buffer64a, &cardUnit, buffer64b));
    if (result != 0) return result;
    // The reply items hold pointers to 32-bit values, so the narrower and wider plug-in types are
    // first copied to locals that live until WriteReply returns.
    int32_t hd = hardDisk, mem = static_cast<int32_t>(memory), card = cardUnit;
    return WriteReply(record,
                      {XmlLong("hd", &hd), XmlLong("memory", &mem), XmlLong("cardunit", &card)},
                      replyText, replyLength);
}

// 0x1b005: the functions the device offers.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_functions) {
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    uint8_t simplex = 0, duplex = 0, management = 0, secured = 0, vaultPrint = 0;
    AuthPairs auth;
    Notices notice;
    // The queries form a chain in which the first failure skips the rest and ends the request, so
    // no partly filled reply is written. The two holders free whatever lists had been received by
    // then.
    int32_t result = Cleared(pluginGetPlexSupport(context, &simplex, &duplex));
    if (result == 0) result = Cleared(pluginGetManagementLevelSupport(context, &management));
    if (result == 0) result = Cleared(pluginGetSecuredSupport(context, &secured));
    if (result == 0) result = Cleared(pluginGetVaultPrintSupport(context, &vaultPrint));
    if (result == 0) result = Cleared(pluginGetAuthenticationTypeSupport(context, &auth.list));
    if (result == 0) result = pluginGetJobResultNoticeModesSupport(context, &notice.modes);
    if (result != 0) return result;

    // Stays 0 when the caller sends no request text; the plug-in is asked only when there is one.
    uint8_t must = 0;
    if (requestXml != nullptr && requestLength > 0) {
        RequestText pdlType;
        const int32_t read = ReadRequest(record, requestXml, requestLength,
                                         {XmlTextOut("pdltype", pdlType.out(), Latin1(), nullptr)});
        if (read != 0) return Cleared(read);
        // Only a pdltype of "FAX", in upper or lower case, gives 0. A request without a pdltype
        // counts as not being a fax and gives 1.
        const uint8_t notFax = pdlType.present() && strcasecmp(pdlType.get(), "FAX") == 0 ? 0 : 1;
        result = Cleared(pluginGetMustAuthentication(context, notFax, &must));
        if (result != 0) return result;
    }

    std::string authentication[3];  // kinds 1, 2 and 3
    // No list at all means mode1 for all three kinds. A list that merely lacks a kind leaves that
    // kind's text empty instead.
    if (auth.list.pairs == nullptr) {
        for (std::string &text : authentication) text = "mode1";
    } else {
        for (size_t i = 0; i < auth.list.count; ++i) {
            const uint8_t kind = auth.list.pairs[2 * i];
            // The kind comes from the device and becomes an array index, so values outside 1 to 3
            // must be skipped here. The pairs (1, 1), (1, 4), (3, 2) give "mode1,mode4" for kind
            // 1, an empty text for kind 2 and "mode2" for kind 3.
            if (kind < 1 || kind > 3) continue;
            const std::string_view word = AuthenticationWord(auth.list.pairs[2 * i + 1]);
            if (!word.empty()) AppendWord(authentication[kind - 1], word);
        }
    }
    std::string notices;
    if (notice.modes.modes != nullptr) {
        // Words keep the device's order: modes 2 and 1 give "Email,None". Unknown modes are passed
        // over, and a missing list gives an empty text while the support value is still reported.
        for (size_t i = 0; i < notice.modes.count; ++i) {
            const std::string_view word = NoticeWord(notice.modes.modes[i]);
            if (!word.empty()) AppendWord(notices, word);
        }
    }
    int32_t duplexValue = duplex, managementValue = management, vaultValue = vaultPrint,
            securedValue = secured, mustValue = must, noticeSupport = notice.modes.supported;
    return WriteReply(record,
                      {XmlLong("duplex", &duplexValue), XmlLong("management", &managementValue),
                       XmlLong("vaultprint", &vaultValue), XmlLong("securedprint", &securedValue),
                       XmlText("authentication_user", authentication[0].c_str(), Latin1()),
                       XmlText("authentication_job_password", authentication[1].c_str(), Latin1()),
                       XmlText("authentication_f_code", authentication[2].c_str(), Latin1()),
                       XmlLong("must_authentication", &mustValue),
                       XmlText("jobresult_notice_modes", notices.c_str(), Latin1()),
                       XmlLong("jobresult_notice_modes_support", &noticeSupport)},
                      replyText, replyLength);
}

// 0x1b006: the specification identifier and platform; zeros when the device does not say.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_specid) {
    (void)requestXml;
    (void)requestLength;
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    CommSpecificationId identity{};
    unsigned char name[256] = {};
    uint16_t platformVersion = 0;
    // The second query runs only if the first succeeded. A failure in either one is not returned
    // to the caller; it selects the zeroed reply.
    bool known = Cleared(pluginGetSpecificationID(context, &identity)) == 0;
    known = known && Cleared(pluginGetFirmwareInfo(context, 64, 0, name, 0, &platformVersion,
                                                   nullptr, nullptr)) == 0;
    // Clears both results together, since the first query may have filled the identity before the
    // second failed, and a reply must not mix real and missing values.
    if (!known) {
        identity = {};
        platformVersion = 0;
    }
    // Owned by this handler. The platform item refers to it through the address of encoding, so it
    // may be freed only after WriteReply has finished.
    char *localeEncoding = known ? bidi_common_get_encoding_string_for_os_locale(record) : nullptr;
    const char *encoding = localeEncoding;
    const std::string platform =
        known ? XmlSafeText(PrefixedText(name, sizeof name), encoding != nullptr ? encoding : "")
              : std::string();
    // The binary item takes the address of a data pointer and the address of a length, so both
    // need named locals.
    const void *uuid = identity.identifier;
    int uuidLength = sizeof identity.identifier;
    int32_t version = identity.version, platformVersionValue = platformVersion;
    const int32_t written =
        WriteReply(record,
                   {XmlBinary("uuid", &uuid, &uuidLength), XmlLong("version", &version),
                    XmlText("platform_name", platform.c_str(), known ? &encoding : nullptr),
                    XmlLong("platform_version", &platformVersionValue)},
                   replyText, replyLength);
    // Reached on success and failure of the write alike; for an unknown device the pointer is null
    // and free does nothing.
    std::free(localeEncoding);
    return written;
}

// 0x1b05b: the supported resolutions.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_support_resolutions) {
    (void)requestXml;
    (void)requestLength;
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    uint32_t flags = 0;
    const int32_t result = Cleared(pluginGetResolutionsSupported(context, &flags));
    if (result != 0) return result;
    // Each resolution has its own bit and is reported as 0 or 1: flags of 5 give 1 for 300, 0 for
    // 600 and 1 for 1200.
    int32_t r300 = (flags & 1) ? 1 : 0, r600 = (flags & 2) ? 1 : 0, r1200 = (flags & 4) ? 1 : 0;
    return WriteReply(record,
                      {XmlLong("resolution_300", &r300), XmlLong("resolution_600", &r600),
                       XmlLong("resolution_1200", &r1200)},
                      replyText, replyLength);
}

// 0x1b05c: the colour registration gaps.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_digreg_data) {
    (void)requestXml;
    (void)requestLength;
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    // Index 0 is the identifier, followed by left, center and right for black, cyan, magenta and
    // yellow in turn. The plug-in call and the reply list below must keep this same order, or gaps
    // would appear under the wrong colour.
    int v[13] = {};
    const int32_t result =
        Cleared(pluginGetDigregData(context, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &v[9], &v[10], &v[11], &v[12]));
    if (result != 0) return result;
    return WriteReply(
        record,
        {XmlLong("id", &v[0]), XmlLong("black_gap_left", &v[1]), XmlLong("black_gap_center", &v[2]),
         XmlLong("black_gap_right", &v[3]), XmlLong("cyan_gap_left", &v[4]),
         XmlLong("cyan_gap_center", &v[5]), XmlLong("cyan_gap_right", &v[6]),
         XmlLong("magenta_gap_left", &v[7]), XmlLong("magenta_gap_center", &v[8]),
         XmlLong("magenta_gap_right", &v[9]), XmlLong("yellow_gap_left", &v[10]),
         XmlLong("yellow_gap_center", &v[11]), XmlLong("yellow_gap_right", &v[12])},
        replyText, replyLength);
}

// 0x1b003: a department identifier and its password.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_management) {
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    // Marked secret so that the parsed password is wiped when the holder is destroyed, on early
    // returns too.
    RequestText idText, passwordText(/*secret=*/true);
    const int32_t read =
        ReadRequest(record, requestXml, requestLength,
                    {XmlTextOut("check_id", idText.out(), Latin1(), nullptr),
                     XmlTextOut("check_password", passwordText.out(), Latin1(), nullptr)});
    if (read != 0) return read;
    // A request without an identifier succeeds with no check made and no reply written, so the
    // reply outputs are left as the caller set them.
    if (!idText.present()) return 0;
    std::string identifier = Cut(idText.get());
    std::string password = Cut(passwordText.get());
    // Declared after the password, so it is destroyed first and wipes the buffer while the string
    // still owns it.
    struct ScrubOnExit {
        std::string &secret;
        ~ScrubOnExit() { Scrub(secret); }
    } scrub{password};

    uint8_t hardDisk = 0, unused2 = 0, unused3 = 0, cardUnit = 0;
    long unused1 = 0, memory = 0;
    char buffer64a[64] = {}, buffer64b[64] = {};
    // Asked here only for the card unit value, which decides below how the identifier is turned
    // into a number.
    int32_t result =
        Cleared(pluginGetOptionalUnitsSupport(context, &hardDisk, &unused1, &unused2, &memory,
                                              &unused3, buffer64a, &cardUnit, buffer64b));
    if (result != 0) return result;

    int32_t checkResult = 0, convertedGet = 0;
    const long parsed = std::strtol(identifier.c_str(), nullptr, 10);
    // An identifier outside the int range starts as 0 rather than wrapping. This is the starting
    // value handed to the plug-in on the card unit path; the other path sets its own number or
    // refuses the text.
    int number = parsed > INT_MAX || parsed < INT_MIN ? 0 : static_cast<int>(parsed);
    bool numeric = false;
    if (cardUnit == 1) {
        unsigned char prefixed[256] = {};
        // Cut keeps the identifier to 255 characters, so its size fits this one byte and the copy
        // after it ends within the 256-byte buffer.
        prefixed[0] = static_cast<unsigned char>(identifier.size());
        std::memcpy(prefixed + 1, identifier.data(), identifier.size());
        uint8_t valid = 0;  // fail closed when the plug-in says nothing
        result = Cleared(pluginGetUserIDFromString(context, prefixed, &number, &valid));
        if (result != 0) return result;
        if (valid == 1) {
            // The reply then carries the number as text: if the plug-in sets 42, converted_id is
            // "42" and converted_id_get is 1. In the other cases converted_id is the identifier as
            // received, after cutting.
            identifier = std::to_string(number);
            convertedGet = 1;
        } else {
            // The password is still checked below, but a pass there does not reset this value, so
            // an identifier the plug-in does not recognise stays refused.
            checkResult = kCheckFailed;
        }
        numeric = true;
    } else {
        numeric = NumericIdentifier(identifier, &number);
    }

    // Mode 2 is used when the device lists the pair (1, 2), otherwise mode 1.
    const uint8_t mode = PasswordMode(context, 2, 2, &result);
    if (result != 0) return result;
    // An identifier such as "12a" is refused without asking the device. An empty but present one
    // counts as numeric and is checked as 0.
    if (!numeric) {
        checkResult = kCheckFailed;
    } else {
        uint8_t otherFlag = 0, passed = 0;  // fail closed when the plug-in says nothing
        result = Cleared(pluginCheckUserPassword(context, number, password.c_str(), &otherFlag,
                                                 &passed, nullptr, mode));
        if (result != 0) return result;
        if (passed == 0) checkResult = kCheckFailed;
    }
    const std::string converted = XmlSafeText(identifier, "LATIN1");
    return WriteReply(
        record,
        {XmlLong("check_result", &checkResult), XmlLong("converted_id_get", &convertedGet),
         XmlText("converted_id", converted.c_str(), Latin1())},
        replyText, replyLength);
}

// 0x1b007: a user name and its password.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_user_management) {
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    static const char *const kUtf8 = "UTF-8";
    RequestText userText, passwordText(/*secret=*/true);
    const int32_t read =
        ReadRequest(record, requestXml, requestLength,
                    {XmlTextOut("authentication_user", userText.out(), &kUtf8, nullptr),
                     XmlTextOut("check_user_password", passwordText.out(), &kUtf8, nullptr)});
    if (read != 0) return read;
    // As with the department check, a request that names no user ends in success without a reply.
    if (!userText.present()) return 0;
    const std::string user = Cut(userText.get());
    std::string password = Cut(passwordText.get());
    struct ScrubOnExit {
        std::string &secret;
        ~ScrubOnExit() { Scrub(secret); }
    } scrub{password};

    int32_t result = 0;
    // Here the device must list the pair (1, 4), and the mode then passed on is 3, not 4;
    // otherwise it is 1.
    const uint8_t mode = PasswordMode(context, 4, 3, &result);
    if (result != 0) return result;
    uint8_t otherFlag = 0, passed = 0;  // fail closed when the plug-in says nothing
    // The same plug-in entry serves both checks. This one identifies the account by name and
    // passes 0 as the number, whereas the department check passes a number and a null name.
    result = Cleared(pluginCheckUserPassword(context, 0, password.c_str(), &otherFlag, &passed,
                                             user.c_str(), mode));
    if (result != 0) return result;
    int32_t checkResult = passed != 0 ? 0 : kCheckFailed;
    return WriteReply(record, {XmlLong("check_result", &checkResult)}, replyText, replyLength);
}
