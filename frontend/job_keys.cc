/*
 * Decides who may set a job option, and takes guarded options that fail the spelling or duplicate
 * test out of an option chain. A key is first reduced to one comparable form, and both the
 * ownership and the secrecy tests run on that form, so prefixes, case and ".." suffixes do not
 * change the answer. The chain filter combines these tests with a check of the raw spelling and
 * logs each node it unlinks. The constant tables are the only shared state, so calls need no
 * particular order.
 */
#include "frontend/job_keys.h"

#include <array>
#include <cctype>
#include <vector>

#include "base/log_line.h"
#include "base/text.h"

namespace zv::jobkeys {
namespace {

constexpr std::array<std::string_view, 2> kSectionPrefixes = {"ps:", "updf:"};

// Compared in lower case, as comparableKey gives them.
constexpr std::array<std::string_view, 3> kSecretKeys = {"zvsecuredprint", "zvusrpassword",
                                                         "zvjobaccount"};

bool zIsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view zTrim(std::string_view text) {
    while (!text.empty() && zIsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && zIsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The key without its leading section prefixes; the parsers strip one or two of them, so all
// of them go.
std::string_view zWithoutPrefixes(std::string_view key) {
    // Repeats until a pass strips nothing, because prefixes can come in either order with blanks
    // between them: "updf: ps:ZVJobUser" loses "updf:" in the first pass and "ps:" in the second.
    for (bool stripped = true; stripped;) {
        key = zTrim(key);
        stripped = false;
        for (std::string_view prefix : kSectionPrefixes) {
            if (base::StartsWithNoCase(key, prefix)) {
                key.remove_prefix(prefix.size());
                stripped = true;
            }
        }
    }
    return key;
}

}  // namespace

std::string comparableKey(std::string_view key) {
    key = zWithoutPrefixes(key);
    // Without "..", find gives npos and the whole key stays. The second trim removes blanks that
    // stood before the dots, as in "ZVJobUser ..x".
    key = zTrim(key.substr(0, key.find("..")));
    std::string lower(key);
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

KeyOwner keyOwner(std::string_view key) {
    const std::string k = comparableKey(key);
    if (k == "zvjobuser") return KeyOwner::User;
    // "ZVDriverRootPath", "ZV_PdlWrapper_PdlPath", every "...LibPath": code the driver loads.
    if (k.ends_with("path")) return KeyOwner::Ppd;
    // "ZVDR_THNP" names the registration parameter file the page data generator opens.
    if (k == "zvdr_thnp") return KeyOwner::Ppd;
    // "ZV_PdlWrapper_DebugMode", "ZV_Zvpkmodule_DebugMode" and any debug folder or file key:
    // they divert the job's data into files.
    if (k.starts_with("zv") && k.find("debug") != std::string::npos) return KeyOwner::Ppd;
    return KeyOwner::Job;
}

bool isPlainSpelling(std::string_view key) {
    // Stripping also trims, so surrounding white space makes a spelling not plain; letter case
    // does not matter.
    return zWithoutPrefixes(key) == key && key.find("..") == std::string_view::npos;
}

bool isSecretKey(std::string_view key) {
    const std::string k = comparableKey(key);
    for (std::string_view secret : kSecretKeys) {
        if (k == secret) return true;
    }
    return false;
}

std::span<const std::string_view> secretKeys() {
    return kSecretKeys;
}

void logDroppedKey(std::string_view key) {
    constexpr size_t kMaxShown = 128;
    std::string shown;
    for (char c : key.substr(0, kMaxShown)) {
        // Control bytes such as a newline become '?', which keeps the message on one line.
        const auto u = static_cast<unsigned char>(c);
        shown += (u >= 0x20 && u < 0x7F) ? c : '?';
    }
    if (key.size() > kMaxShown) shown += "...";
    const char *owner =
        keyOwner(key) == KeyOwner::User ? "the authenticated user" : "the queue's PPD";
    base::WriteLogLine("DEBUG: Job option \"" + shown + "\" dropped: only " + owner +
                       " may set it");
}

OptionlistEntry *dropGuardedDuplicates(OptionlistEntry *head) {
    std::vector<std::string> kept;
    // Points at the pointer that leads to the current node, so unlinking the head needs no special
    // case.
    OptionlistEntry **link = &head;
    while (*link != nullptr) {
        OptionlistEntry *node = *link;
        const std::string_view key = node->key != nullptr ? node->key : "";
        if (!isGuardedKey(key)) {
            link = &node->next;
            continue;
        }
        std::string k = comparableKey(key);
        bool seen = false;
        for (const std::string &done : kept) seen = seen || done == k;
        // A rejected spelling is not recorded: of "ps:ZVJobUser", "ZVJobUser", "zvjobuser", just
        // the second stays.
        if (!seen && isPlainSpelling(key)) {
            kept.push_back(std::move(k));
            link = &node->next;
            continue;
        }
        logDroppedKey(key);
        *link = node->next;
    }
    return head;
}

}  // namespace zv::jobkeys
