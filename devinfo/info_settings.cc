// Stored job-account and preference settings. The files hold passwords and PINs in a form that
// only looks coded, so the folders and files are what protects them: a root-owned sticky
// DriverSettings folder made at install time, below it a 0700 folder per login and queue owned
// by the login's user, 0600 files replaced through a temporary name, nothing followed through a
// symbolic link and nothing of another user's touched.
#include "devinfo/info_settings.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "base/io.h"
#include "base/log_line.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "common/base64.h"
#include "common/base64_api.h"
#include "devinfo/info_cache.h"
#include "devinfo/info_documents.h"
#include "devinfo/info_options.h"

extern "C" ZV_EXPORT const InfoCacheNameConv tCacheNameConvTbl[] = {
    {"INFO_JoAc", "/JobAccountSettings.xml"},
    {"INFO_PrPr", "/PreferencePrintSettings.xml"},
    {nullptr, nullptr},
};

namespace {

using zv::base::UniqueFd;
using zv::devinfo::DocumentReader;
using zv::devinfo::DocumentWriter;
using zv::devinfo::FindOption;
using zv::devinfo::JobAccountSettingsRecord;
using zv::devinfo::kSettingsFileLimit;
using zv::devinfo::PreferencePrintSettingsRecord;

constexpr const char *kJobAccountKind = "INFO_JoAc";
constexpr const char *kPreferenceKind = "INFO_PrPr";
constexpr size_t kPathLimit = 1023;
constexpr size_t kJobAccountLimit = 255;

// Whether a name can be used as one folder level: no separator, no way up, not hidden, printable.
bool zIsPlainComponent(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7F) return false;
    }
    return true;
}

// The user a login names.
std::optional<passwd> zLookUpUser(const char *login, std::vector<char> &buffer) {
    passwd entry{};
    passwd *found = nullptr;
    buffer.assign(16384, '\0');
    if (getpwnam_r(login, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return entry;
}

// The name of the user this process runs as.
std::optional<std::string> zProcessUserName() {
    passwd entry{};
    passwd *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return std::string(entry.pw_name);
}

// A folder level of a user's settings, opened without following a link; made 0700 for the user
// when create is set and it is missing. Refused when it belongs to anyone else.
UniqueFd zOpenUserFolder(int parent, const char *name, uid_t uid, gid_t gid, bool create) {
    if (create && mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
    UniqueFd folder(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return UniqueFd();
    struct stat info {};
    if (fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return UniqueFd();
    // Root made it a moment ago: it becomes the user's before anything is put in it.
    if (info.st_uid == 0 && uid != 0 && geteuid() == 0 && create) {
        if (fchown(folder.get(), uid, gid) != 0) return UniqueFd();
        info.st_uid = uid;
    }
    if (info.st_uid != uid) return UniqueFd();
    if ((info.st_mode & 07777) != 0700 && fchmod(folder.get(), 0700) != 0) return UniqueFd();
    return folder;
}

// The login level of a user's settings in the shared folder, which anyone may write to: the
// folder of the login's name when it is the user's, else the user's own folder named after the
// login with a unique suffix, made with mkdtemp when create is set. Whatever another user put
// under those names (a folder, a link, a file) is passed over, never used and never in the way.
UniqueFd zOpenLoginFolder(int rootFd, const std::string &rootPath, const char *login, uid_t uid,
                          gid_t gid, bool create) {
    struct stat plain {};
    const bool plainTaken = fstatat(rootFd, login, &plain, AT_SYMLINK_NOFOLLOW) == 0;
    // Root's own folder of the name, just made for the user, is handed over there.
    if (plainTaken && S_ISDIR(plain.st_mode) && (plain.st_uid == uid || plain.st_uid == 0)) {
        if (UniqueFd folder = zOpenUserFolder(rootFd, login, uid, gid, create)) return folder;
    }
    // The first of the user's suffixed folders in name order, so every call finds the same one.
    const std::string prefix = std::string(login) + ".";
    std::string chosen;
    if (UniqueFd listing{openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)}) {
        if (DIR *dir = fdopendir(listing.get())) {
            listing.release();
            while (const dirent *entry = readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
                struct stat info {};
                if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISDIR(info.st_mode) || info.st_uid != uid) {
                    continue;
                }
                if (chosen.empty() || name < chosen) chosen = name;
            }
            closedir(dir);
        }
    }
    if (!chosen.empty()) return zOpenUserFolder(rootFd, chosen.c_str(), uid, gid, false);
    if (!create) return UniqueFd();
    if (!plainTaken) {
        if (UniqueFd folder = zOpenUserFolder(rootFd, login, uid, gid, true)) return folder;
    }
    std::string pattern = rootPath + "/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return UniqueFd();
    const std::string made = pattern.substr(rootPath.size() + 1);
    // mkdtemp made it 0700 for this process's user; a folder handed to the user is its own.
    UniqueFd folder = zOpenUserFolder(rootFd, made.c_str(), uid, gid, true);
    if (!folder) unlinkat(rootFd, made.c_str(), AT_REMOVEDIR);
    return folder;
}

// Where one login's settings for the session's queue live.
struct SettingsPlace {
    UniqueFd folder;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Opens (or, when create is set, makes) the settings folder of a login and queue; none when the
// login is not the caller's, a level is missing or any level is not what it must be.
std::optional<SettingsPlace> zGetDriverSettingsFolderName(const InfoSessionRec &session,
                                                          const char *login, bool create) {
    if (!zv::devinfo::IsSettingsLogin(login)) return std::nullopt;
    std::vector<char> buffer;
    const auto user = zLookUpUser(login, buffer);
    if (!user) return std::nullopt;
    // Only root may handle another user's settings.
    if (geteuid() != 0 && user->pw_uid != geteuid()) return std::nullopt;
    const std::string name = session.printerInfoName ? *session.printerInfoName : session.queue;
    if (!zIsPlainComponent(name)) return std::nullopt;
    const auto base = zv::devinfo::CacheBase(session.driverFolder);
    if (!base) return std::nullopt;
    const std::string root = *base + "/DriverSettings";
    // Room for the suffix of a login folder made beside a name taken by someone else.
    if (root.size() + 9 + std::strlen(login) + name.size() > kPathLimit) return std::nullopt;

    // The shared level is made at install time; a copy anyone could rename things in is no home
    // for secrets.
    UniqueFd rootFolder(open(root.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!rootFolder) return std::nullopt;
    struct stat info {};
    if (fstat(rootFolder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0) {
        return std::nullopt;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return std::nullopt;
    }
    UniqueFd loginFolder =
        zOpenLoginFolder(rootFolder.get(), root, login, user->pw_uid, user->pw_gid, create);
    if (!loginFolder) return std::nullopt;
    UniqueFd queueFolder =
        zOpenUserFolder(loginFolder.get(), name.c_str(), user->pw_uid, user->pw_gid, create);
    if (!queueFolder) return std::nullopt;
    return SettingsPlace{std::move(queueFolder), user->pw_uid, user->pw_gid};
}

// The file name of a settings kind, without its leading "/"; empty for an unknown kind.
std::string_view zGetSettingsFileName(std::string_view kind) {
    for (const InfoCacheNameConv *row = tCacheNameConvTbl; row->kind != nullptr; ++row) {
        if (kind == row->kind) return std::string_view(row->fileName).substr(1);
    }
    return {};
}

// The whole settings file of a kind; none when it is missing, empty, too big or not the user's
// own regular file.
std::optional<std::string> zReadSettingsFile(const InfoSessionRec &session, const char *login,
                                             const std::string &fileName) {
    if (fileName.empty()) return std::nullopt;
    const auto place = zGetDriverSettingsFolderName(session, login, false);
    if (!place) return std::nullopt;
    UniqueFd file(openat(place->folder.get(), fileName.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return std::nullopt;
    struct stat info {};
    if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != place->uid ||
        info.st_size <= 0 || info.st_size > kSettingsFileLimit) {
        return std::nullopt;
    }
    std::string content(static_cast<size_t>(info.st_size), '\0');
    const auto read = zv::base::ReadExactly(file.get(), content.data(), content.size());
    if (read.got != content.size()) return std::nullopt;
    return content;
}

// Replaces a settings file: a temporary 0600 file of the user is written whole and renamed over
// the old one, so a failed write leaves the old file as it was.
int zWriteSettingsFile(const InfoSessionRec &session, const char *login,
                       const std::string &fileName, std::string_view document) {
    if (fileName.empty()) return -1;
    const auto place = zGetDriverSettingsFolderName(session, login, true);
    if (!place) return -1;
    const int folder = place->folder.get();
    struct stat info {};
    if (fstatat(folder, fileName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        (!S_ISREG(info.st_mode) || info.st_uid != place->uid)) {
        return -1;
    }
    std::string temporary;
    UniqueFd file;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        uint64_t random = 0;
        if (getrandom(&random, sizeof random, 0) != sizeof random) return -1;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(random));
        temporary = "." + fileName + suffix;
        file.reset(openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file && errno != EEXIST) return -1;
    }
    if (!file) return -1;
    bool ok = fchmod(file.get(), 0600) == 0;
    if (ok && geteuid() == 0) ok = fchown(file.get(), place->uid, place->gid) == 0;
    ok = ok && zv::base::WriteAll(file.get(), document) && fsync(file.get()) == 0;
    ok = close(file.release()) == 0 && ok;
    ok = ok && renameat(folder, temporary.c_str(), folder, fileName.c_str()) == 0;
    if (!ok) unlinkat(folder, temporary.c_str(), 0);
    return ok ? 0 : -1;
}

// Every byte up to the terminator replaced by its complement; a byte 255 becomes the terminator.
std::string zComplementString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto complement = static_cast<char>(~static_cast<unsigned char>(c));
        if (complement == '\0') break;
        out += complement;
    }
    return out;
}

std::optional<std::string> zEncodeString(std::string_view text) {
    const std::string complement = zComplementString(text.substr(0, text.find('\0')));
    return zv::base64::Encode(
        std::span(reinterpret_cast<const unsigned char *>(complement.data()), complement.size()));
}

std::optional<std::string> zDecodeString(std::string_view encoded) {
    const auto bytes = zv::base64::DecodeGroupsIgnoringLineFeeds(encoded);
    if (!bytes) return std::nullopt;
    std::string decoded;
    for (const unsigned char b : *bytes) {
        if (b == 0) break;
        decoded += static_cast<char>(b);
    }
    return zComplementString(decoded);
}

// The stored job-account settings of a login, when they can be read.
std::optional<JobAccountSettingsRecord> zLoadJobAccountSettings(const InfoSessionRec &session,
                                                                const char *login) {
    if (session.bidi == nullptr) return std::nullopt;
    const auto text =
        zReadSettingsFile(session, login, std::string(zGetSettingsFileName(kJobAccountKind)));
    if (!text) return std::nullopt;
    return zv::devinfo::ReadJobAccountSettings(session.bidi, *text);
}

std::optional<PreferencePrintSettingsRecord> zLoadPreferencePrintSettings(
    const InfoSessionRec &session, const char *login) {
    if (session.bidi == nullptr) return std::nullopt;
    const auto text =
        zReadSettingsFile(session, login, std::string(zGetSettingsFileName(kPreferenceKind)));
    if (!text) return std::nullopt;
    return zv::devinfo::ReadPreferencePrintSettings(session.bidi, *text);
}

// The job's login when it is the job's authenticated user ("ZVJobUser" from the host filter,
// else this process's user); a job option cannot name someone else's settings.
std::optional<std::string> zAuthenticatedLogin(const OptionListItem *list) {
    const auto login = FindOption(list, "ZVLoginName");
    if (!login) return std::nullopt;
    std::optional<std::string> user;
    for (const OptionListItem *item = list; item != nullptr; item = item->next) {
        if (item->key != nullptr && item->value != nullptr &&
            std::strcmp(item->key, "ZVJobUser") == 0) {
            user = item->value;
            break;
        }
    }
    if (!user) user = zProcessUserName();
    if (!user || *user != *login) {
        zv::base::WriteLogLine(
            "DEBUG: ZVLoginName is not the job's user; no stored settings are applied");
        return std::nullopt;
    }
    return std::string(*login);
}

// Hands copies of the texts out to the C caller: all of them, or none when memory runs out.
bool zHandOutTexts(std::initializer_list<std::pair<char **, const std::string *>> outputs) {
    std::vector<char *> copies;
    for (const auto &[out, text] : outputs) {
        copies.push_back(zv::devinfo::CopyOut(*text));
        if (copies.back() == nullptr) {
            for (char *copy : copies) std::free(copy);
            return false;
        }
    }
    size_t i = 0;
    for (const auto &output : outputs) *output.first = copies[i++];
    return true;
}

void zSet(OptionListItem *list, const char *key, const std::string &value) {
    info_common_optlist_additem_back(list, key, value.c_str());
}

}  // namespace

namespace zv::devinfo {

std::optional<std::string> EncodeStoredText(std::string_view text) {
    return zEncodeString(text);
}
std::optional<std::string> DecodeStoredText(std::string_view encoded) {
    return zDecodeString(encoded);
}

std::optional<std::string> ProcessUserName() {
    return zProcessUserName();
}

std::optional<std::string> ReadUserFile(const InfoSessionRec &session, const char *login,
                                        const std::string &fileName) {
    return zReadSettingsFile(session, login, fileName);
}

int WriteUserFile(const InfoSessionRec &session, const char *login, const std::string &fileName,
                  std::string_view document) {
    return zWriteSettingsFile(session, login, fileName, document);
}

// zSetJobAccountSettingsItems.
std::optional<std::string> JobAccountSettingsDocument(BidiHandle bidi,
                                                      const JobAccountSettingsRecord &record) {
    DocumentWriter writer(bidi);
    if (!writer.valid()) return std::nullopt;
    const bool ok = writer.Long("use_jobaccount", record.useJobAccount != 0 ? 1 : 0) &&
                    writer.Encoded("id", record.id) &&
                    writer.Encoded("password", record.password) &&
                    writer.Long("disable_bw", record.disableBw != 0 ? 1 : 0) &&
                    writer.Long("confirm_printing", record.confirmPrinting != 0 ? 1 : 0) &&
                    writer.String("user_management", record.userManagement) &&
                    writer.Encoded("user_password", record.userPassword);
    if (!ok) return std::nullopt;
    return writer.Finish();
}

// zSetPreferencePrintSettingsItems.
std::optional<std::string> PreferencePrintSettingsDocument(
    BidiHandle bidi, const PreferencePrintSettingsRecord &record) {
    DocumentWriter writer(bidi);
    if (!writer.valid()) return std::nullopt;
    const bool ok =
        writer.Encoded("user_name", record.userName) &&
        writer.Encoded("secured_password", record.securedPassword) &&
        writer.Encoded("box_num", record.boxNumber) &&
        writer.Long("display_ipfax_confirm_message", record.ipFaxConfirm != 0 ? 1 : 0) &&
        writer.Long("name_set_index", static_cast<long>(record.nameSetIndex)) &&
        writer.String("job_result_notice_mode", record.noticeMode) &&
        writer.String("job_result_notice_contents", record.noticeContents) &&
        writer.Encoded("job_result_notice_address", record.noticeAddress);
    if (!ok) return std::nullopt;
    return writer.Finish();
}

// zGetJobAccountSettingsItems.
std::optional<JobAccountSettingsRecord> ReadJobAccountSettings(BidiHandle bidi,
                                                               std::string_view document) {
    DocumentReader reader(bidi, document);
    if (!reader.valid()) return std::nullopt;
    JobAccountSettingsRecord record;
    const auto use = reader.Long("use_jobaccount");
    if (!use) return std::nullopt;
    record.useJobAccount = *use != 0 ? 1 : 0;
    auto id = reader.Decoded("id");
    auto password = reader.Decoded("password");
    const auto disableBw = reader.Long("disable_bw");
    if (!id || !password || !disableBw) return std::nullopt;
    record.id = std::move(*id);
    record.password = std::move(*password);
    record.disableBw = *disableBw != 0 ? 1 : 0;
    record.confirmPrinting = reader.Long("confirm_printing").value_or(0) != 0 ? 1 : 0;
    record.userManagement = reader.String("user_management").value_or("Off");
    auto userPassword = reader.DecodedOrEmpty("user_password");
    if (!userPassword) return std::nullopt;
    record.userPassword = std::move(*userPassword);
    return record;
}

// zGetPreferencePrintSettingsItems.
std::optional<PreferencePrintSettingsRecord> ReadPreferencePrintSettings(
    BidiHandle bidi, std::string_view document) {
    DocumentReader reader(bidi, document);
    if (!reader.valid()) return std::nullopt;
    PreferencePrintSettingsRecord record;
    if (!reader.String("user_name") || !reader.String("secured_password")) return std::nullopt;
    auto userName = reader.DecodedOrEmpty("user_name");
    auto securedPassword = reader.DecodedOrEmpty("secured_password");
    auto boxNumber = reader.Decoded("box_num");
    if (!userName || !securedPassword || !boxNumber) return std::nullopt;
    record.userName = std::move(*userName);
    record.securedPassword = std::move(*securedPassword);
    record.boxNumber = std::move(*boxNumber);
    if (const auto confirm = reader.Long("display_ipfax_confirm_message")) {
        record.ipFaxConfirm = *confirm != 0 ? 1 : 0;
    }
    const auto index = reader.Long("name_set_index");
    record.nameSetIndex = index ? *index : (record.userName.empty() ? 0 : 1);
    record.noticeMode = reader.String("job_result_notice_mode").value_or("None");
    record.noticeContents = reader.String("job_result_notice_contents").value_or("None");
    auto address = reader.DecodedOrEmpty("job_result_notice_address");
    if (!address) return std::nullopt;
    record.noticeAddress = std::move(*address);
    return record;
}

// A login names a settings folder only as one plain path component of an existing user.
bool IsSettingsLogin(const char *login) {
    if (login == nullptr || !zIsPlainComponent(login)) return false;
    std::vector<char> buffer;
    return zLookUpUser(login, buffer).has_value();
}

// zUpdateJobAccountSettings.
int UpdateJobAccountSettings(InfoSessionRec &session, OptionListItem *list) {
    if (list == nullptr) return -1;
    if (zv::devinfo::HasOption(list, "ZVPrintSetting")) return 0;
    const bool useJobAccount = zv::devinfo::OptionEquals(list, "ZVUseJobAccount", "True");
    const bool useUserManagement = zv::devinfo::OptionEquals(list, "ZVUseUsrManagement", "True");
    const bool userManagementGiven = zv::devinfo::HasOption(list, "ZVUsrManagement");
    if (!useJobAccount && !userManagementGiven) return 0;
    if (!FindOption(list, "ZVLoginName")) return -1;
    const auto login = zAuthenticatedLogin(list);
    if (!login) return -1;
    const auto stored = zLoadJobAccountSettings(session, login->c_str());
    if (!stored) return -1;
    if (useJobAccount && !useUserManagement &&
        (stored->useJobAccount != 0 || zv::base::EqualsNoCase(stored->userManagement, "Dept"))) {
        std::string account = stored->id + "_" + stored->password;
        if (account.size() > kJobAccountLimit) account.resize(kJobAccountLimit);
        zSet(list, "ZVJobAccount", account);
        zSet(list, "ZVDisableJobAccountingBW", stored->disableBw != 0 ? "True" : "False");
        if (userManagementGiven) zSet(list, "ZVUsrManagement", stored->userManagement);
    }
    if (userManagementGiven && zv::base::EqualsNoCase(stored->userManagement, "User")) {
        zSet(list, "ZVUsrManagement", stored->userManagement);
        zSet(list, "ZVUsrPassword", stored->userPassword);
    }
    return 0;
}

// zUpdatePreferencePrintSettings.
int UpdatePreferencePrintSettings(InfoSessionRec &session, OptionListItem *list) {
    if (list == nullptr || !FindOption(list, "ZVLoginName")) return -1;
    const auto login = zAuthenticatedLogin(list);
    if (!login) return 0;
    const auto stored = zLoadPreferencePrintSettings(session, login->c_str());
    if (!stored) return 0;
    if (!stored->userName.empty()) zSet(list, INFO_KEY_STORED_USER_NAME, stored->userName);
    if (zv::devinfo::HasOption(list, "ZVPrintSetting")) return 0;
    const bool secured = zv::devinfo::OptionEquals(list, "ZVJobExecMode", "secured");
    if (secured && !stored->securedPassword.empty()) {
        zSet(list, "ZVSecuredPrint", stored->securedPassword);
    } else if (zv::devinfo::OptionEquals(list, "ZVJobExecMode", "store")) {
        zOpstListAddItemArray(list, "ZVMailBox", stored->boxNumber.c_str());
    }
    if (zv::devinfo::OptionEquals(list, "ZVUsrManagement", "User") ||
        (secured && !stored->userName.empty())) {
        char *encoded = nullptr;
        if (util_encodeBase64(stored->userName.c_str(), &encoded, nullptr) != 0) return -1;
        info_common_optlist_additem_back(list, "ZVUsrName", encoded);
        std::free(encoded);
    }
    return 0;
}

}  // namespace zv::devinfo

// The stored text form of a text.
extern "C" int util_encodeString(const char *text, char **encoded, int *length) {
    if (text == nullptr || encoded == nullptr || length == nullptr) return -1;
    const auto result = zEncodeString(text);
    char *copy = result ? zv::devinfo::CopyOut(*result) : nullptr;
    if (copy == nullptr) return -1;
    *encoded = copy;
    *length = static_cast<int>(result->size());
    return 0;
}

// A text back from its stored form.
extern "C" int util_decodeString(const char *encoded, char **text, int *length) {
    if (encoded == nullptr || text == nullptr || length == nullptr) return -1;
    const auto result = zDecodeString(encoded);
    char *copy = result ? zv::devinfo::CopyOut(*result) : nullptr;
    if (copy == nullptr) return -1;
    *text = copy;
    *length = static_cast<int>(result->size()) + 1;
    return 0;
}

// Stores a login's job-account settings.
extern "C" int Info_SaveJobAccountSettings(InfoSession session, const char *login,
                                           uint8_t useJobAccount, const char *id,
                                           const char *password, uint8_t disableBw,
                                           uint8_t confirmPrinting, const char *userManagement,
                                           const char *userPassword) {
    if (session == nullptr || login == nullptr || id == nullptr || password == nullptr ||
        userManagement == nullptr || userPassword == nullptr || session->bidi == nullptr) {
        return -1;
    }
    const JobAccountSettingsRecord record{
        useJobAccount, id, password, disableBw, confirmPrinting, userManagement, userPassword};
    const auto document = zv::devinfo::JobAccountSettingsDocument(session->bidi, record);
    if (!document) return -1;
    return zWriteSettingsFile(*session, login, std::string(zGetSettingsFileName(kJobAccountKind)),
                              *document);
}

// Stores a login's preference print settings.
extern "C" int Info_SavePreferencePrintSettings(InfoSession session, const char *login,
                                                const char *userName, const char *securedPassword,
                                                const char *boxNumber, uint8_t ipFaxConfirm,
                                                int64_t nameSetIndex, const char *noticeMode,
                                                const char *noticeContents,
                                                const char *noticeAddress) {
    if (session == nullptr || login == nullptr || userName == nullptr ||
        securedPassword == nullptr || boxNumber == nullptr || noticeMode == nullptr ||
        noticeContents == nullptr || noticeAddress == nullptr || session->bidi == nullptr) {
        return -1;
    }
    const PreferencePrintSettingsRecord record{userName,       securedPassword, boxNumber,
                                               ipFaxConfirm,   nameSetIndex,    noticeMode,
                                               noticeContents, noticeAddress};
    const auto document = zv::devinfo::PreferencePrintSettingsDocument(session->bidi, record);
    if (!document) return -1;
    return zWriteSettingsFile(*session, login, std::string(zGetSettingsFileName(kPreferenceKind)),
                              *document);
}

// Reads a login's job-account settings.
extern "C" int Info_GetJobAccountSettings(InfoSession session, const char *login,
                                          uint8_t *useJobAccount, char **id, char **password,
                                          uint8_t *disableBw, uint8_t *confirmPrinting,
                                          char **userManagement, char **userPassword) {
    if (session == nullptr || login == nullptr || useJobAccount == nullptr || id == nullptr ||
        password == nullptr || disableBw == nullptr || confirmPrinting == nullptr ||
        userManagement == nullptr || userPassword == nullptr) {
        return -1;
    }
    *useJobAccount = *disableBw = *confirmPrinting = 0;
    *id = *password = *userManagement = *userPassword = nullptr;
    const auto stored = zLoadJobAccountSettings(*session, login);
    if (!stored) return -1;
    if (!zHandOutTexts({{id, &stored->id},
                        {password, &stored->password},
                        {userManagement, &stored->userManagement},
                        {userPassword, &stored->userPassword}})) {
        return -1;
    }
    *useJobAccount = stored->useJobAccount;
    *disableBw = stored->disableBw;
    *confirmPrinting = stored->confirmPrinting;
    return 0;
}

// Reads a login's preference print settings.
extern "C" int Info_GetPreferencePrintSettings(InfoSession session, const char *login,
                                               char **userName, char **securedPassword,
                                               char **boxNumber, uint8_t *ipFaxConfirm,
                                               int64_t *nameSetIndex, char **noticeMode,
                                               char **noticeContents, char **noticeAddress) {
    if (session == nullptr || login == nullptr || userName == nullptr ||
        securedPassword == nullptr || boxNumber == nullptr || ipFaxConfirm == nullptr ||
        nameSetIndex == nullptr || noticeMode == nullptr || noticeContents == nullptr ||
        noticeAddress == nullptr) {
        return -1;
    }
    *userName = *securedPassword = *boxNumber = nullptr;
    *ipFaxConfirm = 1;
    *nameSetIndex = 0;
    const auto stored = zLoadPreferencePrintSettings(*session, login);
    if (!stored) return -1;
    if (!zHandOutTexts({{userName, &stored->userName},
                        {securedPassword, &stored->securedPassword},
                        {boxNumber, &stored->boxNumber},
                        {noticeMode, &stored->noticeMode},
                        {noticeContents, &stored->noticeContents},
                        {noticeAddress, &stored->noticeAddress}})) {
        return -1;
    }
    *ipFaxConfirm = stored->ipFaxConfirm;
    *nameSetIndex = stored->nameSetIndex;
    return 0;
}
