// The printer-information cache files: their names per request, reading and replacing them.
#ifndef ZV_DEVINFO_INFO_CACHE_H
#define ZV_DEVINFO_INFO_CACHE_H

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "comm/common/bidi_handle.h"
#include "devinfo/cache_path.h"

namespace zv::devinfo {

// A copy of bytes as a new zero-terminated malloc block for a C caller; none without memory.
char *CopyOut(std::string_view bytes);

// A request document of UTF-8 text items in the order given; empty when it cannot be made.
std::string TextRequest(BidiHandle bidi,
                        std::initializer_list<std::pair<const char *, std::string_view>> items);

// The cache file name ("/Devicename.xml", ...) of a printer-information request; empty for a
// request that is not cached.
std::string_view CacheFileName(long requestId);

// The whole content of a cache file; none when it is missing, empty, unreadable, not a regular
// file or a symbolic link.
std::optional<std::string> ReadCacheFile(const std::string &path);

// Replaces a cache file with bytes (0644, written to a temporary name and renamed into place);
// false on failure, when nothing has changed.
bool WriteCacheFile(const std::string &path, std::string_view bytes);

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_INFO_CACHE_H
