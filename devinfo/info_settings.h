// The stored job-account and preference settings of a login and queue, their files, and the
// steps of the option update that apply them or otherwise complete a job's option list.
#ifndef ZV_DEVINFO_INFO_SETTINGS_H
#define ZV_DEVINFO_INFO_SETTINGS_H

#include <stdint.h>

#include <optional>
#include <string>
#include <string_view>

#include "devinfo/info_api.h"
#include "devinfo/info_session.h"

namespace zv::devinfo {

struct JobAccountSettingsRecord {
    uint8_t useJobAccount = 0;
    std::string id;
    std::string password;
    uint8_t disableBw = 0;
    uint8_t confirmPrinting = 0;
    std::string userManagement;
    std::string userPassword;
};

struct PreferencePrintSettingsRecord {
    std::string userName;
    std::string securedPassword;
    std::string boxNumber;
    uint8_t ipFaxConfirm = 1;
    int64_t nameSetIndex = 0;
    std::string noticeMode;
    std::string noticeContents;
    std::string noticeAddress;
};

// The settings document of a record, as it is stored; none when an item cannot be written.
std::optional<std::string> JobAccountSettingsDocument(BidiHandle bidi,
                                                      const JobAccountSettingsRecord &record);
std::optional<std::string> PreferencePrintSettingsDocument(
    BidiHandle bidi, const PreferencePrintSettingsRecord &record);

// A record read from a settings document; none when a required item is missing or unreadable.
std::optional<JobAccountSettingsRecord> ReadJobAccountSettings(BidiHandle bidi,
                                                               std::string_view document);
std::optional<PreferencePrintSettingsRecord> ReadPreferencePrintSettings(BidiHandle bidi,
                                                                         std::string_view document);

// Whether a login may name a settings folder: an existing user's name that is one plain path
// component.
bool IsSettingsLogin(const char *login);

// The name of the user this process runs as.
std::optional<std::string> ProcessUserName();

// A file of a login's own settings folder for the session's queue, read whole (none when it is
// missing, empty, too big or not the user's own regular file) or replaced through a temporary
// 0600 file of the user (0 or -1). The name is a plain file name without a leading "/".
std::optional<std::string> ReadUserFile(const InfoSessionRec &session, const char *login,
                                        const std::string &fileName);
int WriteUserFile(const InfoSessionRec &session, const char *login, const std::string &fileName,
                  std::string_view document);

// The two option-update steps that apply the stored settings of the job's login.
int UpdateJobAccountSettings(InfoSessionRec &session, OptionListItem *list);
int UpdatePreferencePrintSettings(InfoSessionRec &session, OptionListItem *list);

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_INFO_SETTINGS_H
