#include "devinfo/info_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/io.h"
#include "devinfo/cache_path.h"
#include "devinfo/info_session.h"

namespace {

// No printer reply comes near this; a bigger file is not one of ours.
constexpr off_t kCacheFileLimit = 64L * 1024 * 1024;
// A busy printer is asked this many times in all, with this pause between the tries.
constexpr int kBusyAttempts = 5;
constexpr auto kBusyPause = std::chrono::milliseconds(500);

struct CacheRow {
    long requestId;
    std::string_view fileName;
};

constexpr std::array<CacheRow, 15> kCacheTable = {{
    {0x1b000, "/Devicename.xml"},
    {0x1b002, "/Rui.xml"},
    {0x1b003, "/Management.xml"},
    {0x1b004, "/Accessories.xml"},
    {0x1b005, "/Functions.xml"},
    {0x1b006, "/Specid.xml"},
    {0x1b050, "/Finisher_list.xml"},
    {0x1b051, "/Bin_list.xml"},
    {0x1b052, "/Tray_list.xml"},
    {0x1b053, "/Medium_lib_list.xml"},
    {0x1b054, "/Filebox_list.xml"},
    {0x1b055, "/Form_list.xml"},
    {0x1b05a, "/Profile_list.xml"},
    {0x1b05b, "/Resolutions.xml"},
    {0x1bc00, "/Fax_line_list.xml"},
}};

// The requests of a whole printer-information fetch, in order.
constexpr std::array<long, 13> kPrinterXmlRequests = {0x1b000, 0x1b002, 0x1b004, 0x1b005, 0x1b006,
                                                      0x1b050, 0x1b051, 0x1b052, 0x1b054, 0x1b055,
                                                      0x1b05a, 0x1b05b, 0x1bc00};

// Creates one folder level (0755); an existing level must be a real folder, not a link.
bool zMakeFolder(const std::string &path) {
    if (mkdir(path.c_str(), 0755) == 0) return chmod(path.c_str(), 0755) == 0;
    if (errno != EEXIST) return false;
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Sends one request through the front end or the printer daemon.
int zSend(InfoSessionRec &session, long requestId, const char *data, long size, char **reply,
          long *replySize) {
    if (size < 0 || size > INT32_MAX) return -1;
    if (session.commRoute != 0) {
        CommLibraryBinding *comm = session.comm;
        if (comm == nullptr || comm->adminCtrl == nullptr) return -1;
        int32_t length = 0;
        const int32_t result = comm->adminCtrl(comm->context, static_cast<int32_t>(requestId), data,
                                               static_cast<int32_t>(size), reply, &length);
        *replySize = length;
        return result;
    }
    int length = 0;
    const int result = Bidi_zvsktwrapControl(session.bidi, static_cast<int>(requestId), data,
                                             static_cast<int>(size), reply, &length);
    *replySize = length;
    return result;
}

}  // namespace

namespace zv::devinfo {

// Hands a copy of bytes out as a new zero-terminated block.
char *CopyOut(std::string_view bytes) {
    char *copy = static_cast<char *>(std::malloc(bytes.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = '\0';
    return copy;
}

// A request document of UTF-8 text items.
std::string TextRequest(BidiHandle bidi,
                        std::initializer_list<std::pair<const char *, std::string_view>> items) {
    ZvXmlWriter *writer = Bidi_zvxmlwrapSet_New(bidi);
    if (writer == nullptr) return {};
    for (const auto &[key, value] : items) {
        Bidi_zvxmlwrapSet_String(bidi, writer, key, value.data(), static_cast<int>(value.size()),
                                 "UTF-8");
    }
    char *text = nullptr;
    int length = 0;
    std::string document;
    if (Bidi_zvxmlwrapSet_Destroy(bidi, writer, &text, &length, 0) == 0 && text != nullptr &&
        length > 0) {
        document.assign(text, static_cast<size_t>(length));
    }
    std::free(text);
    return document;
}

// The cache file name of a request.
std::string_view CacheFileName(long requestId) {
    for (const CacheRow &row : kCacheTable) {
        if (row.requestId == requestId) return row.fileName;
    }
    return {};
}

// Reads a whole cache file without following links.
std::optional<std::string> ReadCacheFile(const std::string &path) {
    // Non-blocking so that a pipe planted at the name is turned away instead of waited on.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              info.st_size <= kCacheFileLimit;
    if (ok) {
        content.resize(static_cast<size_t>(info.st_size));
        // A file cut short keeps what arrived; an empty one is no cache.
        content.resize(zv::base::ReadExactly(fd, content.data(), content.size()).got);
        ok = !content.empty();
    }
    close(fd);
    if (!ok) return std::nullopt;
    return content;
}

// Writes a cache file through a temporary name.
bool WriteCacheFile(const std::string &path, std::string_view bytes) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0644) == 0 && zv::base::WriteAll(fd, bytes);
    ok = close(fd) == 0 && ok;
    // rename replaces a link at the final name rather than writing through it.
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

// Makes the session's cache folder level by level.
int MakeCacheFolder(InfoSessionRec &session) {
    if (session.driverFolder.empty() || session.queue.empty()) return -1;
    const auto path = CacheFolderPath(session.driverFolder, session.queue, session.printerInfoName);
    if (!path) return -1;
    if (session.cacheOnly == 0) {
        const auto base = CacheBase(session.driverFolder);
        std::string levels[4];
        size_t count = 0;
        // The application folder of the environment is the caller's; only our levels are made.
        if (std::getenv("ZVENV_APPLICATION_PATH") == nullptr) {
            levels[count++] = std::string(kZorvanCacheRoot);
            levels[count++] = *base;
        }
        levels[count++] = *base + "/PrinterInfo";
        levels[count++] = *path;
        for (size_t i = 0; i < count; ++i) {
            if (!zMakeFolder(levels[i])) return -1;
        }
    }
    session.cacheFolder = *path;
    return 0;
}

// Sends one request and hands out a reply that carries no busy or error marker.
int BidiControl(InfoSessionRec &session, long requestId, const char *data, long size, char **reply,
                long *replySize, bool repeat) {
    if (reply != nullptr) *reply = nullptr;
    if (replySize != nullptr) *replySize = 0;
    for (int attempt = 1;; ++attempt) {
        char *text = nullptr;
        long length = 0;
        const int result = zSend(session, requestId, data, size, &text, &length);
        if (result != 0) {
            std::free(text);
            return result;
        }
        if (text == nullptr) return 0;
        if (length < 0 || length > INT32_MAX ||
            std::memchr(text, '\0', static_cast<size_t>(length))) {
            // A length beyond the text (or a negative one) would read past the reply.
            std::free(text);
            return -1;
        }
        ZvXmlReader *reader = Bidi_zvxmlwrapGet_New(session.bidi, text, static_cast<int>(length));
        if (reader == nullptr) {
            std::free(text);
            return -1;
        }
        long error = 0;
        const bool marked =
            Bidi_zvxmlwrapGet_Long(session.bidi, reader, "result_error", &error, 0) != 0;
        Bidi_zvxmlwrapGet_Destroy(session.bidi, reader);
        if (!marked) {
            if (reply != nullptr) {
                *reply = text;
            } else {
                std::free(text);
            }
            if (replySize != nullptr) *replySize = length;
            return 0;
        }
        std::free(text);
        if (!repeat || attempt >= kBusyAttempts) return error == 0 ? -1 : static_cast<int>(error);
        std::this_thread::sleep_for(kBusyPause);
    }
}

// Fetches the whole printer information; the first failure ends the fetch.
int GetPrinterXML(InfoSessionRec &session, bool force) {
    for (const long requestId : kPrinterXmlRequests) {
        int result = 0;
        if (force && requestId == 0x1b006) {
            char *reply = nullptr;
            long size = 0;
            result = Info_Duplex_GetPrinterXML_ByCtrlID(&session, 1, requestId, nullptr, 0, &reply,
                                                        &size);
            if (result == 0 && session.bidi != nullptr) {
                ZvXmlReader *reader =
                    Bidi_zvxmlwrapGet_New(session.bidi, reply, static_cast<int>(size));
                if (reader == nullptr) {
                    result = -1;
                } else {
                    long version = 0;
                    if (Bidi_zvxmlwrapGet_Long(session.bidi, reader, "version", &version, 0) != 0) {
                        session.specVersion = version;
                    }
                    Bidi_zvxmlwrapGet_Destroy(session.bidi, reader);
                }
            }
            std::free(reply);
        } else if (force && requestId == 0x1b005) {
            std::string data;
            if (const auto type = FindOption(session.options, "ZVPDLType")) {
                data = TextRequest(session.bidi, {{"pdltype", *type}});
            }
            result = Info_Duplex_GetPrinterXML_ByCtrlID(
                &session, 1, requestId, data.empty() ? nullptr : data.c_str(),
                static_cast<long>(data.size()), nullptr, nullptr);
        } else {
            result = Info_Duplex_GetPrinterXML_ByCtrlID(&session, force ? 1 : 0, requestId, nullptr,
                                                        0, nullptr, nullptr);
        }
        if (result != 0) return result;
    }
    return 0;
}

}  // namespace zv::devinfo

// Sends one administrative request without repeating it.
extern "C" int Info_SendXmlData(InfoSession session, const char *data, long size, char **reply,
                                uint32_t *replySize, long requestId) {
    if (session == nullptr) return -1;
    long length = 0;
    const int result =
        zv::devinfo::BidiControl(*session, requestId, data, size, reply, &length, false);
    if (result == 0 && replySize != nullptr) *replySize = static_cast<uint32_t>(length);
    return result;
}

// One printer-information reply from the cache, or from the printer when forced.
extern "C" int Info_Duplex_GetPrinterXML_ByCtrlID(InfoSession session, uint8_t force,
                                                  long requestId, const char *data, long size,
                                                  char **xml, long *xmlSize) {
    if (session == nullptr) return -1;
    const std::string_view fileName = zv::devinfo::CacheFileName(requestId);
    if (fileName.empty() || session->twoWay == 0) return -1;
    if (session->cacheOnly != 0) force = 0;
    if (!session->cacheFolder) return -1;
    const std::string path = *session->cacheFolder + std::string(fileName);

    std::string content;
    if (force == 0) {
        auto cached = zv::devinfo::ReadCacheFile(path);
        if (!cached) return -1;
        content = std::move(*cached);
    } else {
        struct stat info {};
        // An empty file is no answer; it goes before the printer is asked.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) {
            unlink(path.c_str());
        }
        char *reply = nullptr;
        long length = 0;
        const int result =
            zv::devinfo::BidiControl(*session, requestId, data, size, &reply, &length, false);
        session->printerAsked = 1;
        if (result != 0) {
            std::free(reply);
            return result;
        }
        if (reply == nullptr || length <= 0) {
            std::free(reply);
            return -1;
        }
        content.assign(reply, static_cast<size_t>(length));
        std::free(reply);
        if (!zv::devinfo::WriteCacheFile(path, content)) return -1;
    }
    if (xml != nullptr && xmlSize != nullptr) {
        char *copy = zv::devinfo::CopyOut(content);
        if (copy == nullptr) return -1;
        *xml = copy;
        *xmlSize = static_cast<long>(content.size());
    }
    return 0;
}
