/*
 * Maps a driver folder to its cache base and appends the folder of one queue's printer
 * information.
 */
#include "devinfo/cache_path.h"

#include <cstdlib>

namespace zv::devinfo {
namespace {

constexpr size_t kPathLimit = 1023;
constexpr std::string_view kDriverFolderHead = "/usr/lib/Zorvan/";

}  // namespace

std::optional<std::string> CacheBase(std::string_view driverFolder) {
    if (const char *application = std::getenv("ZVENV_APPLICATION_PATH"))
        return std::string(application);
    // The head is removed by length, so "/usr/lib/Zorvan/abc" becomes "/var/cache/Zorvan/abc";
    // substr would throw on a folder shorter than the head.
    if (driverFolder.size() < kDriverFolderHead.size()) return std::nullopt;
    return std::string(kZorvanCacheRoot) +
           std::string(driverFolder.substr(kDriverFolderHead.size()));
}

std::optional<std::string> CacheFolderPath(std::string_view driverFolder, std::string_view queue,
                                           const std::optional<std::string> &printerInfoName) {
    if (driverFolder.empty() || queue.empty()) return std::nullopt;
    const auto base = CacheBase(driverFolder);
    if (!base) return std::nullopt;
    std::string path =
        *base + "/PrinterInfo/" + (printerInfoName ? *printerInfoName : std::string(queue));
    // An overlong path gives no result, because a shortened one would name a different folder.
    if (path.size() > kPathLimit) return std::nullopt;
    return path;
}

}  // namespace zv::devinfo
