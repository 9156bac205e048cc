// Where the printer-information cache of a queue lies: shared by the information service, which
// writes it, and the settings program that lists it.
#ifndef ZV_DEVINFO_CACHE_PATH_H
#define ZV_DEVINFO_CACHE_PATH_H

#include <optional>
#include <string>
#include <string_view>

namespace zv::devinfo {

// The folder above every driver's cache base ("/var/cache/Zorvan/").
inline constexpr std::string_view kZorvanCacheRoot = "/var/cache/Zorvan/";

// The application base of a driver folder: the environment's application folder, else the one
// under /var/cache named after the driver folder; none when the driver folder is too short.
std::optional<std::string> CacheBase(std::string_view driverFolder);

// The PrinterInfo cache folder of a queue; none when a part is missing or it is too long.
std::optional<std::string> CacheFolderPath(std::string_view driverFolder, std::string_view queue,
                                           const std::optional<std::string> &printerInfoName);

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_CACHE_PATH_H
