// Department account files: whether a queue uses department accounting ("status") and a user's
// department ID and PIN per queue ("<user>.conf"), under /etc/zvpanel2l/account. The program
// only reads them; the folder is readable by the group the filters run as.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view kAccountFolder = "/etc/zvpanel2l/account";

// Path kinds of make_file_path.
inline constexpr int kAccountPathFolderFile = 1;
inline constexpr int kAccountPathUserFile = 3;

// kind 1: folder/file; kind 3: folder/(user or "root")file. Only a path whose file exists is
// returned; an unsafe user name ("", ".", "..", or one holding "/") gives none. Other kinds give
// an empty path.
std::optional<std::string> make_file_path(int kind, const char *user, const char *file,
                                          std::string_view folder = kAccountFolder);
// 1 when the file cannot be examined (missing), 0 when it exists or the path is null.
int exist_file(const char *path);
// Appends the line starting at `pos` (without its line end) to `line`; the bytes consumed, or
// -1 when the buffer ended first (the rest was appended).
int get_line_from_buffer(std::string &line, std::span<const char> buffer, std::size_t pos);
// 1 when the state text after the line's first ">" is "ON" (case ignored), else 0.
int get_account_status(std::string_view line);
// 1 when the status file marks the queue ON, else 0.
int check_account_status(const char *queue, std::string_view folder = kAccountFolder);
// 1 when the user's file has a block for the queue; fills the ID and PIN texts from it (each cut
// to size - 1 characters).
int get_account_conf(const char *queue, const char *user, char *id, char *password,
                     std::size_t size, std::string_view folder = kAccountFolder);
