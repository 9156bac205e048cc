#include "comm/common/vlpd_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::string_view kPdlTypeMark = "/PDLType=";
constexpr size_t kPathBufferSize = 2048;

// Link prefixes in the order they are recognised.
constexpr std::array<std::string_view, 6> kFamilies = {
    "net:", "net6:", "mdns:", "usb://", "lumo_usb_cdc://", "notuse:"};

// Stores a malloc'd copy of text through out; false when memory runs out.
bool HandOut(std::string_view text, char **out) {
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = 0;
    *out = copy;
    return true;
}

// The recognised link prefix at the start of a VLPD URI, or an empty view.
std::string_view FamilyOf(std::string_view uri) {
    for (std::string_view family : kFamilies) {
        if (uri.starts_with(family)) return family;
    }
    return {};
}

// Position of the "/PDLType=" that ends the address. The address of a USB URI carries the device
// URI's own path, so the mark the builder appended last is the one that counts.
size_t PdlMarkOf(std::string_view uri) {
    return uri.rfind(kPdlTypeMark);
}

// The driver cache folder of a PDL word: only the maker's other driver packages have one.
std::optional<std::string> DriverCacheOfPdlWord(std::string_view) {
    return std::nullopt;
}

// The driver cache folder of a driver folder: only the maker's other driver packages have one.
std::optional<std::string> DriverCacheOfFolder(std::string_view) {
    return std::nullopt;
}

// Splits a configuration text into lines (line feeds end them).
std::vector<std::string_view> LinesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size()) lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The queue name of a "<Printer name>" line, or nothing for other lines and comments.
std::optional<std::string_view> QueueOfLine(std::string_view line) {
    if (line.starts_with("#")) return std::nullopt;
    constexpr std::string_view kOpen = "<Printer ";
    const size_t open = line.find(kOpen);
    if (open == std::string_view::npos) return std::nullopt;
    const size_t nameStart = open + kOpen.size();
    const size_t close = line.find('>', nameStart);
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(nameStart, close - nameStart);
}

// The text after "DevicePath " on a line, or nothing.
std::optional<std::string_view> DevicePathOfLine(std::string_view line) {
    constexpr std::string_view kDevicePath = "DevicePath ";
    const size_t at = line.find(kDevicePath);
    if (at == std::string_view::npos) return std::nullopt;
    return line.substr(at + kDevicePath.size());
}

// Frees a queue list with its names.
void FreeQueueList(VlpdQueueList *list) {
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->count; ++i) std::free(list->entries[i].name);
    std::free(list->entries);
    std::free(list);
}

// Makes a queue list from names and times; null when memory runs out.
VlpdQueueList *MakeQueueList(const std::vector<std::pair<std::string, int32_t>> &queues) {
    auto *list = static_cast<VlpdQueueList *>(std::calloc(1, sizeof(VlpdQueueList)));
    if (list == nullptr) return nullptr;
    if (queues.empty()) return list;
    list->entries =
        static_cast<VlpdQueueEntry *>(std::calloc(queues.size(), sizeof(VlpdQueueEntry)));
    if (list->entries == nullptr) {
        std::free(list);
        return nullptr;
    }
    for (const auto &[name, time] : queues) {
        VlpdQueueEntry &entry = list->entries[list->count];
        if (!HandOut(name, &entry.name)) {
            FreeQueueList(list);
            return nullptr;
        }
        entry.modifyTime = time;
        ++list->count;
    }
    return list;
}

}  // namespace

namespace zv::comm {

// The driver folder that a VLPD URI's PDL word names.
std::optional<std::string> DriverFolderOfVlpdUri(std::string_view vlpdUri,
                                                 std::string_view configuredFolder) {
    const size_t mark = PdlMarkOf(vlpdUri);
    if (mark == std::string_view::npos) return std::nullopt;
    const std::string_view word = vlpdUri.substr(mark + kPdlTypeMark.size());
    if (word.starts_with("qlm")) return std::string(ZV_DRIVER_FOLDER);
    if (word.starts_with("nsu") || word.starts_with("drv")) {
        // A folder named inside the URI would decide what gets loaded; only the configured
        // folder is taken.
        const std::string_view folder = word.substr(3);
        if (!folder.empty() && folder == configuredFolder) return std::string(folder);
    }
    return std::nullopt;
}

// Reads a whole file, growing the buffer by doubling from 64 bytes.
std::optional<std::string> ReadWholeFile(const char *path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text(64, '\0');
    size_t used = 0;
    for (;;) {
        if (used == text.size()) text.resize(text.size() * 2);
        const ssize_t got = read(fd, text.data() + used, text.size() - used);
        if (got < 0) {
            close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    text.resize(used);
    return text;
}

// The first queue whose DevicePath line (directly after its queue line) holds the VLPD URI.
std::optional<std::string> QueueOfVlpdUri(std::string_view conf, std::string_view vlpdUri) {
    const std::vector<std::string_view> lines = LinesOf(conf);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const auto queue = QueueOfLine(lines[i]);
        if (!queue) continue;
        const auto devicePath = DevicePathOfLine(lines[i + 1]);
        if (devicePath && devicePath->find(vlpdUri) != std::string_view::npos) {
            return std::string(*queue);
        }
    }
    return std::nullopt;
}

// Lists "<queue>.ppd" files of a folder in directory order; an unreadable folder gives no queues.
VlpdQueueList *QueueListOfPpdFolder(const char *folder, int *count) {
    if (count != nullptr) *count = 0;
    std::vector<std::pair<std::string, int32_t>> queues;
    if (DIR *dir = opendir(folder); dir != nullptr) {
        while (const dirent *entry = readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name.size() <= 4 || !name.ends_with(".ppd")) continue;
            struct stat info {};
            const int32_t time = fstatat(dirfd(dir), entry->d_name, &info, 0) == 0
                                     ? static_cast<int32_t>(info.st_mtime)
                                     : 0;
            queues.emplace_back(std::string(name.substr(0, name.size() - 4)), time);
        }
        closedir(dir);
    }
    VlpdQueueList *list = MakeQueueList(queues);
    if (list != nullptr && count != nullptr) *count = list->count;
    return list;
}

}  // namespace zv::comm

// The link prefix of a VLPD URI.
extern "C" int VlpdUriToEndpointFamily(const char *vlpdUri, char **family) {
    if (vlpdUri == nullptr || family == nullptr) return -1;
    const std::string_view prefix = FamilyOf(vlpdUri);
    if (prefix.empty()) return -1;
    return HandOut(prefix, family) ? 0 : -1;
}

// The printer address between the link prefix and "/PDLType=".
extern "C" int VlpdUriToPrinterAddress(const char *vlpdUri, char **address) {
    if (vlpdUri == nullptr || address == nullptr) return -1;
    const std::string_view uri(vlpdUri);
    const std::string_view prefix = FamilyOf(uri);
    const size_t mark = PdlMarkOf(uri);
    if (prefix.empty() || mark == std::string_view::npos) return -1;
    return HandOut(uri.substr(prefix.size(), mark - prefix.size()), address) ? 0 : -1;
}

// The driver folder of a VLPD URI's PDL word.
extern "C" int VlpdUriToFullPathOfDriverFolder(const char *vlpdUri, char **folder) {
    if (vlpdUri == nullptr || folder == nullptr) return -1;
    const auto found = zv::comm::DriverFolderOfVlpdUri(vlpdUri, ZV_DRIVER_FOLDER);
    if (!found) return -1;
    return HandOut(*found, folder) ? 0 : -1;
}

// The driver cache folder of a VLPD URI's PDL word.
extern "C" int VlpdUriToFullPathOfDriverCache(const char *vlpdUri, char **folder) {
    if (vlpdUri == nullptr || folder == nullptr) return -1;
    const std::string_view uri(vlpdUri);
    const size_t mark = PdlMarkOf(uri);
    if (mark == std::string_view::npos) return -1;
    const auto cache = DriverCacheOfPdlWord(uri.substr(mark + kPdlTypeMark.size()));
    if (!cache) return -1;
    return HandOut(*cache, folder) ? 0 : -1;
}

// The path of the I/O library that serves a VLPD URI's link.
extern "C" int VlpdUriToFullPathOfIOLib(const char *vlpdUri, char **path) {
    if (vlpdUri == nullptr || path == nullptr) return -1;
    const auto folder = zv::comm::DriverFolderOfVlpdUri(vlpdUri, ZV_DRIVER_FOLDER);
    if (!folder) return -1;
    const std::string_view family = FamilyOf(vlpdUri);
    std::string_view library;
    if (family == "net:" || family == "net6:" || family == "mdns:") {
        library = "zrio_tcpip.dylib";
    } else if (family == "usb://") {
        library = "libzrio_usb.so";
    } else if (family == "lumo_usb_cdc://") {
        library = "libzrio_usb_cdcr.so";
    } else {
        return -1;
    }
    const std::string full = *folder + "/Bidi/" + std::string(library);
    if (full.size() >= kPathBufferSize) return -1;
    return HandOut(full, path) ? 0 : -1;
}

// The printer daemon's queue that a VLPD URI belongs to.
extern "C" int VlpdUriToQueueName(const char *vlpdUri, char **queue) {
    if (vlpdUri == nullptr || queue == nullptr) return -1;
    char *cache = nullptr;
    if (VlpdUriToFullPathOfDriverCache(vlpdUri, &cache) != 0) return -1;
    const std::string path = std::string(cache) + "/VLPD/vlpd.conf";
    std::free(cache);
    const auto conf = zv::comm::ReadWholeFile(path.c_str());
    if (!conf) return -1;
    const auto found = zv::comm::QueueOfVlpdUri(*conf, vlpdUri);
    if (!found) return -1;
    return HandOut(*found, queue) ? 0 : -1;
}

// The driver cache folder of a driver folder.
extern "C" int FolderPathToDriverCache(const char *folder, char **cache) {
    if (folder == nullptr || cache == nullptr) return -1;
    const auto found = DriverCacheOfFolder(folder);
    if (!found) return -1;
    return HandOut(*found, cache) ? 0 : -1;
}

// The printer daemon's control port for a driver folder; this driver's daemon has none.
extern "C" int FolderPathToPortNumber(const char *) {
    return 0;
}

// The printer daemon's data port for a driver folder; this driver's daemon has none.
extern "C" int FolderPathToDataPortNumber(const char *) {
    return 0;
}

// The path of the XML and socket wrapper library of a driver folder.
extern "C" int FolderPathToFullPathOfVlpdUtil(const char *folder, char **path) {
    if (folder == nullptr || path == nullptr) return -1;
    const std::string full = std::string(folder) + "/Bidi/libvlpd_utilr.so";
    if (full.size() >= kPathBufferSize) return -1;
    return HandOut(full, path) ? 0 : -1;
}

// Reads the printer daemon's configuration file of a driver folder.
extern "C" VlpdConf *FolderPathForConf_Initialize(const char *folder) {
    char *cache = nullptr;
    if (FolderPathToDriverCache(folder, &cache) != 0) return nullptr;
    const std::string path = std::string(cache) + "/VLPD/vlpd.conf";
    std::free(cache);
    const auto text = zv::comm::ReadWholeFile(path.c_str());
    if (!text) return nullptr;
    auto *conf = static_cast<VlpdConf *>(std::calloc(1, sizeof(VlpdConf)));
    if (conf == nullptr) return nullptr;
    conf->text = static_cast<char *>(std::malloc(text->size() + 1));
    if (conf->text == nullptr) {
        std::free(conf);
        return nullptr;
    }
    std::memcpy(conf->text, text->data(), text->size());
    conf->text[text->size()] = 0;
    conf->length = text->size();
    return conf;
}

// The link prefix and printer address of a named queue in the daemon's configuration.
extern "C" int FolderPathForConf_GetAddressAndProtocol(const VlpdConf *conf, const char *queue,
                                                       char **address, char **family) {
    if (address != nullptr) *address = nullptr;
    if (family != nullptr) *family = nullptr;
    if (conf == nullptr || conf->text == nullptr || queue == nullptr || address == nullptr ||
        family == nullptr) {
        return 0;
    }
    const std::vector<std::string_view> lines = LinesOf({conf->text, conf->length});
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = QueueOfLine(lines[i]);
        if (!name || *name != queue) continue;
        if (i + 1 >= lines.size()) return 1;
        const auto devicePath = DevicePathOfLine(lines[i + 1]);
        if (!devicePath) return 1;
        const std::string_view prefix = FamilyOf(*devicePath);
        if (prefix.empty()) return 0;
        if (!HandOut(prefix, family)) return 0;
        const size_t mark = devicePath->find(kPdlTypeMark, prefix.size());
        if (mark == std::string_view::npos) return 1;
        if (!HandOut(devicePath->substr(prefix.size(), mark - prefix.size()), address)) {
            std::free(*family);
            *family = nullptr;
            return 0;
        }
        return 1;
    }
    return 0;
}

// Frees a configuration text.
extern "C" void FolderPathForConf_Terminate(VlpdConf *conf) {
    if (conf == nullptr) return;
    std::free(conf->text);
    std::free(conf);
}

// Lists the queues of a daemon configuration text in file order.
extern "C" VlpdQueueList *VlpdQueueList_Initialize(const VlpdConf *conf, int *count) {
    if (count != nullptr) *count = 0;
    if (conf == nullptr || conf->text == nullptr) return nullptr;
    std::vector<std::pair<std::string, int32_t>> queues;
    for (std::string_view line : LinesOf({conf->text, conf->length})) {
        if (const auto name = QueueOfLine(line)) queues.emplace_back(std::string(*name), 0);
    }
    VlpdQueueList *list = MakeQueueList(queues);
    if (list != nullptr && count != nullptr) *count = list->count;
    return list;
}

// Frees a queue list.
extern "C" void VlpdQueueList_Terminate(VlpdQueueList *list) {
    FreeQueueList(list);
}

// Lists the CUPS queues that have a PPD file.
extern "C" VlpdQueueList *CupsQueueList_Initialize(int *count) {
    return zv::comm::QueueListOfPpdFolder("/etc/cups/ppd", count);
}

// Name of one entry of a queue list.
extern "C" const char *CupsQueueList_GetQueueName(const VlpdQueueList *list, int index) {
    if (list == nullptr || index < 0 || index >= list->count) return nullptr;
    return list->entries[index].name;
}

// PPD modification time of one entry of a queue list.
extern "C" int32_t CupsQueueList_GetQueueModifyTimeStamp(const VlpdQueueList *list, int index) {
    if (list == nullptr || index < 0 || index >= list->count) return 0;
    return list->entries[index].modifyTime;
}

// Frees a queue list.
extern "C" void CupsQueueList_Terminate(VlpdQueueList *list) {
    FreeQueueList(list);
}

// Whether a device URI belongs to the maker's own backend (or is missing).
extern "C" int DeviceUriToCheckDuplex(const char *deviceUri) {
    if (deviceUri == nullptr) return 1;
    return std::strncmp(deviceUri, "zvbm", 4) == 0 ? 1 : 0;
}

// The system's caches folder.
extern "C" char *drivsrctools_PathUtil_NSCachesDirectory(void) {
    char *text = nullptr;
    return HandOut("/var/cache", &text) ? text : nullptr;
}

// The driver's temporary folder.
extern "C" char *drivsrctools_PathUtil_NSTemporaryDirectory(void) {
    char *text = nullptr;
    return HandOut("/var/cache/Zorvan/CUPS_QLMR/", &text) ? text : nullptr;
}
