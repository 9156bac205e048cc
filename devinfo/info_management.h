// User-management and department checks: the printer's answer and the last result kept for the
// calling user.
#ifndef ZV_DEVINFO_INFO_MANAGEMENT_H
#define ZV_DEVINFO_INFO_MANAGEMENT_H

#include <optional>
#include <string>
#include <string_view>

#include "comm/common/bidi_handle.h"

namespace zv::devinfo {

enum class CheckKind { User, Department };

// The file the last check result is kept in, in the user's settings folder of the queue.
inline constexpr const char *kCheckResultFileName = "CheckManagementResult.xml";

// A salted yescrypt string of a password, a fresh salt each time; none when it cannot be made.
std::optional<std::string> PasswordDigest(const char *password);
// Whether a password gives the stored yescrypt string again (compared in constant time).
bool PasswordMatches(const char *password, std::string_view digest);

// The result document of a check: the encoded name or ID, the password digest and the result.
std::optional<std::string> CheckResultDocument(BidiHandle bidi, CheckKind kind, const char *name,
                                               const char *password, bool passed);
// Whether a result document holds a passed check of this kind for exactly this name (or ID)
// and password.
bool CachedCheckPassed(BidiHandle bidi, std::string_view document, CheckKind kind,
                       std::string_view name, const char *password);

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_INFO_MANAGEMENT_H
