// The command-file route: the request goes to the queue as a job for the command-file filter,
// whose answer comes back over a loopback TCP connection that the relay listens on.
#include "relay/command_file.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "base/io.h"
#include "base/unique_fd.h"

namespace zv::relay {

std::optional<long> ParseReplyLength(std::string_view bytes) {
    // The filter may or may not end its text with a zero byte; the number is what a base-10
    // conversion reads from the front of the text, whatever follows it.
    const std::string text(bytes.substr(0, bytes.find('\0')));
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value <= 0 || value > kMaxReplyLength) return std::nullopt;
    return value;
}

std::string CommandFileText(std::string_view xml, long requestId, std::string_view locale,
                            int port) {
    std::string text = "#CUPS-COMMAND\n";
    text += kCommandPrefix;
    text += "CUPSQLM.SendXmlData.";
    text += std::to_string(static_cast<int>(requestId)) + ".";
    text += std::to_string(static_cast<int>(xml.size())) + ".";
    text += locale;
    text += "." + std::to_string(port) + "\n";
    text += xml;
    return text;
}

bool ValidCommandLocale(const char *locale) {
    if (locale == nullptr) return false;
    const size_t length = std::strlen(locale);
    if (length == 0 || length > 16) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = locale[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
    }
    return true;
}

bool ValidQueueName(const char *queue) {
    if (queue == nullptr || *queue == '\0') return false;
    const std::string_view name(queue);
    if (name == "." || name == "..") return false;
    for (const char c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return true;
}

}  // namespace zv::relay

namespace {

using zv::base::UniqueFd;
using namespace zv::relay;

// Result of a failed system call: its error number, or -1 when it left none.
int zErrorResult() {
    return errno != 0 ? errno : -1;
}

// Makes the command-file folder when it is missing: each missing level 0755, the folder itself
// sticky and open to every writer. An existing folder is never loosened; false when a level is
// something other than a folder.
bool zMakeCommandFolder() {
    const std::string path = kCommandFileFolder;
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        const std::string level = path.substr(0, at);
        struct stat info {};
        if (::lstat(level.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
            continue;
        }
        const bool last = at == path.size();
        const mode_t mode = last ? 01777 : 0755;
        if (::mkdir(level.c_str(), mode) != 0 && errno != EEXIST) return false;
        ::chmod(level.c_str(), mode);  // the umask must not narrow the folder others write into
    }
    return true;
}

// The uid owning the TCP socket at local (address, port) connected to remote (address, port), as
// the kernel lists it; nothing when it is not listed.
std::optional<uid_t> zTcpSocketOwner(const sockaddr_in &local, const sockaddr_in &remote) {
    std::ifstream table("/proc/net/tcp");
    if (!table) return std::nullopt;
    char wantLocal[32], wantRemote[32];
    // The table prints the address as the 32-bit value in host order, then the port.
    std::snprintf(wantLocal, sizeof wantLocal, "%08X:%04X", local.sin_addr.s_addr,
                  ntohs(local.sin_port));
    std::snprintf(wantRemote, sizeof wantRemote, "%08X:%04X", remote.sin_addr.s_addr,
                  ntohs(remote.sin_port));
    std::string line;
    std::getline(table, line);  // heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, localText, remoteText, state, queues, timer, retransmits, uid;
        if (!(fields >> slot >> localText >> remoteText >> state >> queues >> timer >>
              retransmits >> uid)) {
            continue;
        }
        if (localText == wantLocal && remoteText == wantRemote) {
            return static_cast<uid_t>(std::strtoul(uid.c_str(), nullptr, 10));
        }
    }
    return std::nullopt;
}

// True when the peer of an accepted connection belongs to root or to the user CUPS runs its
// filters as; anyone else on this host could otherwise answer first with a forged reply.
bool zTrustedPeer(int fd) {
    sockaddr_in peer{}, self{};
    socklen_t peerLength = sizeof peer, selfLength = sizeof self;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfLength) != 0) {
        return false;
    }
    const std::optional<uid_t> owner = zTcpSocketOwner(peer, self);
    if (!owner) return false;
    if (*owner == 0) return true;
    const passwd *filterUser = ::getpwnam("lp");
    return filterUser != nullptr && *owner == filterUser->pw_uid;
}

// True when the queue holds an active job with the given ID (or, for ID 0, the given title).
bool zHasActiveJob(const char *queue, int jobId, const char *title) {
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs(&jobs, queue, 0, CUPS_WHICHJOBS_ACTIVE);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        if (jobId != 0) {
            found = jobs[i].id == jobId;
        } else {
            found = title != nullptr && jobs[i].title != nullptr &&
                    std::strcmp(jobs[i].title, title) == 0;
        }
    }
    cupsFreeJobs(count, jobs);
    return found;
}

// Reads the filter's reply from an accepted connection.
int zReadReply(int fd, char **reply, uint32_t *replyLength) {
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    char text[128];
    errno = 0;
    const ssize_t got = zv::base::ReadOnce(fd, text, sizeof text);
    if (got <= 0) return zErrorResult();
    const std::optional<long> length = ParseReplyLength(std::string_view(text, got));
    if (!length) return -1;
    *replyLength = static_cast<uint32_t>(*length);
    if (!zv::base::WriteAll(fd, "0", 2)) return zErrorResult();
    auto *buffer = static_cast<char *>(std::realloc(*reply, static_cast<size_t>(*length)));
    if (buffer == nullptr) return -1;
    *reply = buffer;
    std::memset(buffer, 0, static_cast<size_t>(*length));
    errno = 0;
    const auto result = zv::base::ReadExactly(fd, buffer, static_cast<size_t>(*length));
    if (result.status == zv::base::ReadStatus::kError) return zErrorResult();
    if (!result.ok()) return -1;
    return 0;
}

// Waits up to ten one-second rounds for the filter's connection and reads its reply.
int zAwaitReply(int listener, char **reply, uint32_t *replyLength) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        pollfd ready{listener, POLLIN, 0};
        const int seen = ::poll(&ready, 1, 1000);
        if (seen <= 0) continue;
        errno = 0;
        UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) return zErrorResult();
        if (!zTrustedPeer(connection.get())) continue;  // closed; the wait goes on
        const int result = zReadReply(connection.get(), reply, replyLength);
        ::shutdown(connection.get(), SHUT_RDWR);
        return result;
    }
    return -1;
}

}  // namespace

namespace zv::relay {

int SubmitCommandJob(const char *queue, const char *xml, long xmlLength, long requestId,
                     const char *locale, int port, int *jobId, std::string *path) {
    if (!ValidQueueName(queue) || xml == nullptr || xmlLength <= 0 || !ValidCommandLocale(locale) ||
        jobId == nullptr || path == nullptr) {
        return -1;
    }
    if (!zMakeCommandFolder()) return -1;
    // A name of our own, made exclusively and never through a link. The command-file filter
    // reads the file by its name while the exchange runs, as the CUPS user: the file's group
    // becomes that user's group where we may give it (else everyone may read it), and nobody
    // but us may change it.
    std::string name = std::string(kCommandFileFolder) + "/" + queue + "CmdFileXXXXXX";
    UniqueFd file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file) return -1;
    const group *filterGroup = ::getgrnam("lp");
    const bool grouped =
        filterGroup != nullptr && ::fchown(file.get(), uid_t(-1), filterGroup->gr_gid) == 0;
    const std::string text = CommandFileText(std::string_view(xml, static_cast<size_t>(xmlLength)),
                                             requestId, locale, port);
    const bool written =
        ::fchmod(file.get(), grouped ? 0640 : 0644) == 0 && zv::base::WriteAll(file.get(), text);
    file.reset();
    if (written) {
        cups_option_t *options = nullptr;
        int count = cupsAddOption(kCommandFileOption, name.c_str(), 0, &options);
        count = cupsAddOption("usb-no-reattach", "true", count, &options);
        const int id = cupsPrintFile(queue, name.c_str(), kCommandJobTitle, count, options);
        cupsFreeOptions(count, options);
        if (id != 0) {
            *jobId = id;
            *path = std::move(name);
            return 0;
        }
    }
    ::unlink(name.c_str());
    return -1;
}

}  // namespace zv::relay

// The file stays for the filter, which reads it after this call; the caller that runs the
// exchange knows when it is over (sendXMLData_CallCommandFileFilter removes its own).
extern "C" int CallCommandFileFilter(const char *queue, const char *xml, long xmlLength,
                                     long requestId, const char *locale, int port, int *jobId) {
    std::string path;
    return SubmitCommandJob(queue, xml, xmlLength, requestId, locale, port, jobId, &path);
}

extern "C" int sendXMLData_CallCommandFileFilter(const char *queue, const char *xml, long xmlLength,
                                                 char **reply, uint32_t *replyLength,
                                                 long requestId, const char *locale, int port) {
    if (queue == nullptr || xml == nullptr || reply == nullptr || replyLength == nullptr ||
        locale == nullptr || xmlLength <= 0) {
        return -1;
    }
    if (!ValidQueueName(queue) || !ValidCommandLocale(locale) || port <= 0 || port > 65535) {
        return -1;
    }
    if (zHasActiveJob(queue, 0, kCommandJobTitle)) return -5;

    errno = 0;
    UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return zErrorResult();
    const int on = 1;
    ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 5) != 0) {
        return zErrorResult();
    }

    int jobId = 0;
    std::string commandFile;
    int result =
        SubmitCommandJob(queue, xml, xmlLength, requestId, locale, port, &jobId, &commandFile);
    if (result == 0) result = zAwaitReply(listener.get(), reply, replyLength);
    ::shutdown(listener.get(), SHUT_RDWR);
    listener.reset();
    if (result != 0 && jobId != 0 && zHasActiveJob(queue, jobId, nullptr)) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue, jobId, 0);
    }
    // The filter has answered, or its job is cancelled: nobody reads the file any more.
    if (!commandFile.empty()) ::unlink(commandFile.c_str());
    return result;
}

int zv::relay::ReadCommandFileReply(int fd, char **reply, uint32_t *replyLength) {
    return zReadReply(fd, reply, replyLength);
}
