// Files, whole-file read-only mappings with their view list, and the zero-filling allocators.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "base/io.h"
#include "colour/portability/wcl.h"
#include "colour/portability/wcl_internal.h"

namespace zv::wcl {
namespace {

// The object of a file-mapping handle: the file handle's descriptor (not duplicated) and the
// size the file had when the mapping was made.
struct MappingRecord {
    // Borrowed: deleting the mapping does not close it, and if it is closed before a view is made,
    // mmap fails.
    int descriptor;
    uint32_t size;
};

// munmap needs the length, but the unmap call receives only an address, so both are kept for each
// view.
struct View {
    const void *start;
    size_t length;
};

// Process-wide and unlocked: views are made and dropped from one thread at a time.
std::vector<View> &Views() {
    static std::vector<View> views;
    return views;
}

// Access is compared as a whole value: 0x80000000 alone is read-only, 0x40000000 alone is
// write-only, and anything else, such as both bits together, opens for reading and writing.
// Disposition 1 fails if the path exists, and 3 adds no flag, so the file must already be there.
int OpenFlags(uint32_t access, uint32_t disposition) {
    int flags = O_RDWR;
    if (access == 0x40000000u) flags = O_WRONLY;
    if (access == 0x80000000u) flags = O_RDONLY;
    if (disposition == 1) flags |= O_CREAT | O_EXCL;
    if (disposition == 2 || disposition == 4) flags |= O_CREAT;
    return flags;
}

bool IsFile(const WclHandle *handle) {
    return handle != nullptr && handle->type == kWclFile;
}

}  // namespace

// Frees the record first, since its pointer is lost with the handle. Views stay mapped: they have
// their own entries in the list and do not refer to this record.
int FileMapDelete(WclHandle *mapping) {
    if (mapping == nullptr) return 0;
    delete static_cast<MappingRecord *>(mapping->object);
    return HandleDelete(mapping);
}

}  // namespace zv::wcl

using zv::wcl::HandleDelete;
using zv::wcl::HandleNew;

extern "C" WclHandle *zrWclCreateFile(const char *path, uint32_t access, uint32_t, void *,
                                      uint32_t disposition, uint32_t, void *) {
    if (path == nullptr) return nullptr;
    // The handle comes before the open, so running out of memory can neither leave a descriptor
    // open nor create a file.
    WclHandle *file = HandleNew(kWclFile);
    if (file == nullptr) return nullptr;
    const int fd = open(path, zv::wcl::OpenFlags(access, disposition), 0666);
    if (fd < 0) {
        // Freeing the handle may change errno, so the reason open failed is saved and put back for
        // the caller.
        const int error = errno;
        HandleDelete(file);
        errno = error;
        return nullptr;
    }
    file->descriptor = static_cast<uint32_t>(fd);
    return file;
}

extern "C" WclHandle *zrWclCreateFileW(const wchar_t *path, uint32_t access, uint32_t shareMode,
                                       void *security, uint32_t disposition, uint32_t flags,
                                       void *templateFile) {
    if (path == nullptr) return nullptr;
    char converted[zv::wcl::kMaxPath];
    std::mbstate_t state{};
    const wchar_t *source = path;
    // The conversion follows the current C locale; a character that the locale cannot encode gives
    // -1, and the path is refused.
    const size_t length = std::wcsrtombs(converted, &source, sizeof converted, &state);
    // A path that does not fit with its terminator leaves source pointing into it.
    if (length == static_cast<size_t>(-1) || source != nullptr) return nullptr;
    return zrWclCreateFile(converted, access, shareMode, security, disposition, flags,
                           templateFile);
}

extern "C" int zrWclReadFile(WclHandle *file, void *buffer, uint32_t count, uint32_t *countOut,
                             void *) {
    if (file == nullptr || buffer == nullptr || countOut == nullptr) return 0;
    // A count of 0 still returns 1, so a read loop must end on *countOut and not on the result. On
    // failure the -1 is stored as 0xFFFFFFFF.
    const ssize_t got = zv::base::ReadOnce(static_cast<int>(file->descriptor), buffer, count);
    *countOut = static_cast<uint32_t>(got);
    // Callers that test the result and callers that test the count both see a failure.
    return got < 0 ? 0 : 1;
}

extern "C" int zrWclWriteFile(WclHandle *file, const void *data, uint32_t count, uint32_t *countOut,
                              void *) {
    if (file == nullptr || data == nullptr || countOut == nullptr) return 0;
    const ssize_t put = zv::base::WriteOnce(static_cast<int>(file->descriptor), data, count);
    *countOut = static_cast<uint32_t>(put);
    return put < 0 ? 0 : 1;
}

extern "C" uint32_t zrWclSetFilePointer(WclHandle *file, int32_t distance, int32_t *distanceHighOut,
                                        uint32_t method) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method > 2 || file == nullptr) return 0xFFFFFFFFu;
    // The distance is signed: -10 with method 2 on a 100-byte file moves to 90. A move to before
    // the start makes lseek fail and leaves the position as it was.
    const off_t position = lseek(static_cast<int>(file->descriptor), distance, kWhence[method]);
    if (distanceHighOut != nullptr) *distanceHighOut = 0;
    return position < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(position);
}

extern "C" uint32_t zrwclGetFileSize(WclHandle *file, uint32_t *sizeHighOut) {
    struct stat status {};
    // The type is checked before fstat because another kind of handle holds no file descriptor in
    // that member.
    if (!zv::wcl::IsFile(file) || fstat(static_cast<int>(file->descriptor), &status) != 0)
        return 0xFFFFFFFFu;
    if (sizeHighOut != nullptr) *sizeHighOut = 0;
    return static_cast<uint32_t>(status.st_size);
}

extern "C" uint32_t zrWclGetFileAttributes(const char *path) {
    struct stat status {};
    if (path == nullptr || stat(path, &status) != 0) return 0xFFFFFFFFu;
    // 16 is Win32's FILE_ATTRIBUTE_DIRECTORY, the one attribute reported. stat follows symbolic
    // links, so a link to a directory counts as one.
    return S_ISDIR(status.st_mode) ? 16 : 0;
}

extern "C" int zrWclDeleteFile(const char *path) {
    // remove also deletes a directory if it is empty.
    return path != nullptr && remove(path) == 0 ? 1 : 0;
}

extern "C" int zrWclCreateDirectory(const char *path, void *) {
    // Creates one level only, so the parent must exist. A directory that is already there gives 0
    // with errno EEXIST. The process umask may narrow the mode.
    return path != nullptr && mkdir(path, 0755) == 0 ? 1 : 0;
}

extern "C" WclHandle *zrwclCreateFileMapping(WclHandle *file, void *, uint32_t, uint32_t, uint32_t,
                                             const char *) {
    struct stat status {};
    if (!zv::wcl::IsFile(file) || fstat(static_cast<int>(file->descriptor), &status) != 0)
        return nullptr;
    WclHandle *mapping = HandleNew(kWclFileMapping);
    if (mapping == nullptr) return nullptr;
    // The size is fixed here, so views made later keep this length even if the file has grown
    // since.
    auto *record = new (std::nothrow) zv::wcl::MappingRecord{static_cast<int>(file->descriptor),
                                                             static_cast<uint32_t>(status.st_size)};
    if (record == nullptr) {
        HandleDelete(mapping);
        return nullptr;
    }
    mapping->object = record;
    return mapping;
}

extern "C" WclHandle *zrwclCreateFileMappingW(WclHandle *file, void *attributes, uint32_t protect,
                                              uint32_t maximumHigh, uint32_t maximumLow,
                                              const wchar_t *) {
    return zrwclCreateFileMapping(file, attributes, protect, maximumHigh, maximumLow, nullptr);
}

extern "C" void *zrwclMapViewOfFile(WclHandle *mapping, uint32_t, uint32_t, uint32_t, size_t) {
    if (mapping == nullptr || mapping->type != kWclFileMapping) return nullptr;
    const auto *record = static_cast<const zv::wcl::MappingRecord *>(mapping->object);
    // mmap refuses a length of 0, so an empty file gets the same null and EINVAL here without the
    // call.
    if (record->size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    // Once mapped, the view no longer depends on the descriptor or the mapping handle, and both
    // may be closed while it is in use. Writing through the address faults, as only PROT_READ is
    // granted.
    void *start = mmap(nullptr, record->size, PROT_READ, MAP_SHARED, record->descriptor, 0);
    if (start == MAP_FAILED) return nullptr;
    try {
        zv::wcl::Views().push_back({start, record->size});
    } catch (const std::bad_alloc &) {
        // The view still works; it just cannot be found again to unmap it.
    }
    return start;
}

extern "C" int zrwclUnmapViewOfFile(const void *address) {
    if (address == nullptr) return 0;
    std::vector<zv::wcl::View> &views = zv::wcl::Views();
    for (auto view = views.begin(); view != views.end(); ++view) {
        if (view->start != address) continue;
        // If munmap fails, the entry stays in the list, so the call can be repeated.
        if (munmap(const_cast<void *>(view->start), view->length) != 0) return 0;
        // Erasing invalidates the iterator, so the loop must end here. Start addresses of live
        // views are distinct, so no second entry can match.
        views.erase(view);
        return 1;
    }
    return 0;
}

extern "C" void *zrwclGlobalAlloc(uint32_t, size_t size) {
    return std::calloc(1, size);
}
extern "C" void *zrWclVirtualAlloc(void *, size_t size, uint32_t, uint32_t) {
    return std::calloc(1, size);
}
extern "C" void *zrWclHeapAlloc(void *, uint32_t, size_t size) {
    return std::calloc(1, size);
}
extern "C" void *zrwclGlobalReAlloc(void *block, size_t size, uint32_t) {
    return std::realloc(block, size);
}
extern "C" void *zrwclGlobalLock(void *block) {
    return block;
}
extern "C" void *zrwclGlobalHandle(void *block) {
    return block;
}
extern "C" void *zrwclGlobalFree(void *block) {
    // free accepts null, so releasing nothing is harmless and gives the same null result.
    std::free(block);
    return nullptr;
}
extern "C" int zrWclVirtualFree(void *block, size_t, uint32_t) {
    // Null is reported as 0 here, unlike in zrwclGlobalFree, whose result is the same for null and
    // for a real block.
    if (block == nullptr) return 0;
    std::free(block);
    return 1;
}
extern "C" int zrWclHeapFree(void *, uint32_t, void *block) {
    if (block == nullptr) return 0;
    std::free(block);
    return 1;
}
