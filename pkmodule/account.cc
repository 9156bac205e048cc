#include "pkmodule/account.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

#include "base/io.h"
#include "pkmodule/log.h"

namespace {

// Paths are kept to what the account readers have always allowed.
constexpr std::size_t kMaxPath = 255;
constexpr std::size_t kMaxState = 31;

// True for a line-end byte.
bool zIsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// True when `line` is "<" + prefix + queue followed by ">" or the line end: the queue name is
// matched whole, so one queue never takes the entry of another whose name begins the same way.
bool zIsQueueTag(std::string_view line, std::string_view prefix, std::string_view queue) {
    if (line.substr(0, prefix.size()) != prefix) {
        return false;
    }
    line.remove_prefix(prefix.size());
    if (line.substr(0, queue.size()) != queue) {
        return false;
    }
    return line.size() == queue.size() || line[queue.size()] == '>';
}

// Calls `on_line` for every line of the file until it returns false; false when the file could
// not be opened.
bool zForEachLine(const std::string &path, const std::function<bool(std::string_view)> &on_line) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::array<char, 512> piece{};
    std::string line;
    bool going = true;
    while (going) {
        const ssize_t got = zv::base::ReadOnce(fd, piece.data(), piece.size());
        if (got <= 0) {
            break;
        }
        const std::span<const char> buffer(piece.data(), static_cast<std::size_t>(got));
        std::size_t pos = 0;
        while (going && pos < buffer.size()) {
            const int used = get_line_from_buffer(line, buffer, pos);
            if (used < 0) {
                break;  // the next piece completes the line
            }
            going = on_line(line);
            line.clear();
            pos += static_cast<std::size_t>(used);
        }
    }
    // A last line without a line end is still a line.
    if (going && !line.empty()) {
        on_line(line);
    }
    ::close(fd);
    return true;
}

// Copies a value into a caller's text buffer, cut to size - 1 characters.
void zCopyValue(std::string_view value, char *out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    const std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
}

}  // namespace

// Builds the path of an account file that exists.
std::optional<std::string> make_file_path(int kind, const char *user, const char *file,
                                          std::string_view folder) {
    if (file == nullptr) {
        return std::nullopt;
    }
    std::string path;
    if (kind == kAccountPathFolderFile) {
        path = std::string(folder) + "/" + file;
    } else if (kind == kAccountPathUserFile) {
        const std::string_view name = user != nullptr ? user : "root";
        if (name.empty() || name == "." || name == ".." ||
            name.find('/') != std::string_view::npos) {
            return std::nullopt;
        }
        path = std::string(folder) + "/" + std::string(name) + file;
    } else {
        return std::string();
    }
    if (path.size() > kMaxPath || exist_file(path.c_str()) != 0) {
        return std::nullopt;
    }
    return path;
}

// Tells whether a file is missing.
int exist_file(const char *path) {
    if (path == nullptr) {
        return 0;
    }
    struct stat st {};
    return ::stat(path, &st) != 0 ? 1 : 0;
}

// Takes one line from a buffer; CR LF, LF CR, LF LF and CR CR each end one line.
int get_line_from_buffer(std::string &line, std::span<const char> buffer, std::size_t pos) {
    if (pos >= buffer.size()) {
        return -1;
    }
    std::size_t end = pos;
    while (end < buffer.size() && !zIsLineEnd(buffer[end])) {
        ++end;
    }
    line.append(buffer.data() + pos, end - pos);
    if (end == buffer.size()) {
        return -1;
    }
    int used = static_cast<int>(end - pos) + 1;
    if (end + 1 < buffer.size() && zIsLineEnd(buffer[end + 1])) {
        ++used;
    }
    return used;
}

// Reads the state text of a status line.
int get_account_status(std::string_view line) {
    if (line.size() <= 1) {
        return 0;
    }
    const std::size_t mark = line.find('>');
    if (mark == std::string_view::npos || mark >= line.size() - 1) {
        return 0;
    }
    std::string_view state = line.substr(mark + 1);
    state = state.substr(0, state.find('<'));
    state = state.substr(0, kMaxState);
    return state.size() == 2 && ::strncasecmp(state.data(), "ON", 2) == 0 ? 1 : 0;
}

// Looks the queue up in the status file.
int check_account_status(const char *queue, std::string_view folder) {
    if (queue == nullptr) {
        return 0;
    }
    const auto path = make_file_path(kAccountPathFolderFile, nullptr, "status", folder);
    if (!path) {
        return 0;
    }
    int result = 0;
    zForEachLine(*path, [&](std::string_view line) {
        if (zIsQueueTag(line, "<", queue)) {
            result = get_account_status(line);
            return false;
        }
        return true;
    });
    return result;
}

// Reads the queue's block of the user's account file.
int get_account_conf(const char *queue, const char *user, char *id, char *password,
                     std::size_t size, std::string_view folder) {
    if (queue == nullptr) {
        return 0;
    }
    const auto path = make_file_path(kAccountPathUserFile, user, ".conf", folder);
    if (!path) {
        return 0;
    }
    bool in_block = false;
    bool opened = false;
    bool closed = false;
    const bool read = zForEachLine(*path, [&](std::string_view line) {
        if (zIsQueueTag(line, "</", queue)) {
            if (in_block) {
                closed = true;
                return false;
            }
            return true;
        }
        if (zIsQueueTag(line, "<", queue)) {
            in_block = true;
            opened = true;
            return true;
        }
        if (!in_block) {
            return true;
        }
        if (const std::size_t at = line.find("id="); at != std::string_view::npos) {
            zCopyValue(line.substr(at + 3), id, size);
        } else if (const std::size_t pw = line.find("password="); pw != std::string_view::npos) {
            zCopyValue(line.substr(pw + 9), password, size);
        }
        return true;
    });
    if (!read) {
        const std::string message =
            "zvpkmodule: read file path = [" + *path + "][" + std::strerror(errno) + "]\n";
        ErrorPrint(message.c_str());
        return 0;
    }
    return closed || opened ? 1 : 0;
}
