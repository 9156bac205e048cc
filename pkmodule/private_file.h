// Debug files of the packet module under /tmp: never opened through a link, never a truncation
// of a name that someone else may have laid down first.
#pragma once

#include <sys/types.h>

#include <string_view>

// Creates a new file that must not exist yet (no link followed); the descriptor, or -1.
int create_private_file(const char *path, mode_t mode);

// Replaces the file at `path` with `bytes`: written to a fresh temporary file in the same
// folder, then renamed over the name. 0, or -1 (the old file is then left as it was).
int replace_private_file(const char *path, std::string_view bytes, mode_t mode);
