// Libraries loaded once per base file name with reference counts, their lookup on the library
// folders, and the search-and-normalise helper behind it.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/library.h"
#include "colour/portability/wcl.h"
#include "colour/portability/wcl_internal.h"

namespace zv::wcl {
namespace {

// Loads shared libraries, hands out one handle per base file name, and can find the file behind
// such a handle. A load first searches the process-wide list and raises the count of an entry it
// finds; otherwise it opens the library and adds an entry. A free lowers that count and closes the
// library when it reaches zero. The file-name query takes the listed base name through a series of
// folder lists, and a hit is checked for readability and normalised before it is copied out. A
// load without a path opens the program itself and stays off the list.
struct Module {
    int count;
    std::string baseName;
    WclHandle *handle;
};

// Process-wide and unlocked: libraries are loaded and freed from one thread at a time.
std::vector<Module> &Modules() {
    static std::vector<Module> modules;
    return modules;
}

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The handle is compared by address and not followed. The iterator returned is valid until the
// next load or free changes the list; a handle that was never listed gives end().
std::vector<Module>::iterator FindModule(const WclHandle *handle) {
    std::vector<Module> &modules = Modules();
    return std::find_if(modules.begin(), modules.end(),
                        [handle](const Module &module) { return module.handle == handle; });
}

// The full path of the readable entry fileName in folder, or "" when there is none.
std::string FindInFolder(const std::string &folder, const char *fileName) {
    std::unique_ptr<DIR, int (*)(DIR *)> listing(opendir(folder.c_str()), closedir);
    if (!listing) return {};
    bool found = false;
    while (const dirent *entry = readdir(listing.get())) {
        // The comparison is with a bare entry name, so a fileName that contains a '/' matches
        // nothing.
        if (std::strcmp(entry->d_name, fileName) == 0) {
            found = true;
            break;
        }
    }
    if (!found) return {};
    std::string path = folder;
    if (path.back() != '/') path += '/';
    path += fileName;
    if (path.size() >= kMaxPath || access(path.c_str(), R_OK) != 0) return {};
    return path;
}

// A '/' that a backslash escapes belongs to the name around it.
bool IsSeparator(std::string_view path, size_t at) {
    return path[at] == '/' && (at == 0 || path[at - 1] != '\\');
}

}  // namespace

std::string NormalisePath(std::string_view path) {
    std::string root;
    size_t at = 0;
    if (!path.empty() && path[0] == '/') {
        // A path made of slashes alone has no other character to find, so the position is clamped
        // to its length: "///" gives root "/" and no parts.
        at = std::min(path.find_first_not_of('/'), path.size());
        // Two leading slashes may name another root on some systems; more are one.
        root = at == 2 ? "//" : "/";
    }
    // A relative path's first component follows no '/', so it is kept as it stands.
    bool examine = !root.empty();
    // The parts are views into path, which has to outlive them; they are joined into a new string
    // at the end.
    std::vector<std::string_view> parts;
    size_t start = at;
    // Running one step past the last character closes the final part. "/usr//lib/../lib64" drops
    // the empty part, pops "lib" at "..", and gives "/usr/lib64".
    for (; at <= path.size(); ++at) {
        if (at < path.size() && !IsSeparator(path, at)) continue;
        const std::string_view part = path.substr(start, at - start);
        start = at + 1;
        if (part.empty()) continue;
        if (!examine) {
            parts.push_back(part);
            examine = true;
        } else if (part == "..") {
            // With nothing left to pop, ".." is dropped, so "/../a" becomes "/a".
            if (!parts.empty()) parts.pop_back();
        } else if (part != ".") {
            parts.push_back(part);
        }
    }
    std::string result = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) result += '/';
        result += parts[i];
    }
    if (result.empty()) result = ".";
    return result;
}

// Tries the colon-separated folders in order and stops at the first hit. The result is the number
// of characters written without the terminator, and 0 means nothing was found or an argument was
// null or empty.
size_t FindPath(const char *searchList, const char *fileName, char *buffer, size_t size) {
    if (searchList == nullptr || fileName == nullptr || buffer == nullptr) return 0;
    if (*searchList == '\0' || *fileName == '\0' || size == 0) return 0;
    std::string_view list = searchList;
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view entry = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        if (entry.empty() || entry.size() > kMaxPath) continue;
        const std::string found = FindInFolder(std::string(entry), fileName);
        if (found.empty()) continue;
        const std::string normal = NormalisePath(found);
        // A path too long for the buffer is cut, and the cut length is returned: "/lib/x" with
        // size 5 stores "/lib" and gives 4.
        const size_t length = std::min(normal.size(), size - 1);
        std::memcpy(buffer, normal.data(), length);
        buffer[length] = '\0';
        return length;
    }
    return 0;
}

}  // namespace zv::wcl

extern "C" WclHandle *zrWclLoadLibrary(const char *path) {
    using zv::base::Library;
    const bool listed = path != nullptr && *path != '\0';
    std::string_view baseName;
    if (listed) {
        baseName = zv::wcl::BaseName(path);
        // The folder plays no part in the match. After "/usr/lib/libx.so" is loaded, asking for
        // "/opt/libx.so" returns the first handle with its count raised to 2.
        for (zv::wcl::Module &module : zv::wcl::Modules()) {
            if (module.baseName == baseName) {
                ++module.count;
                return module.handle;
            }
        }
    }
    // The handle is made before the library is opened, so that a failed open has just this one
    // allocation to undo.
    WclHandle *library = zv::wcl::HandleNew(kWclLibrary);
    if (library == nullptr) return nullptr;
    Library loaded = listed ? Library::OpenAsCaller(path, Library::Binding::kLazy)
                            : Library::OpenProgram(Library::Binding::kLazy);
    if (!loaded) {
        zv::wcl::HandleDelete(library);
        return nullptr;
    }
    library->object = loaded.release();
    if (listed) {
        try {
            zv::wcl::Modules().push_back({1, std::string(baseName), library});
        } catch (const std::bad_alloc &) {
            // The library works unlisted; it is simply not shared with later loads.
        }
    }
    return library;
}

extern "C" void *zrWclGetProcAddress(WclHandle *library, const char *name) {
    if (library == nullptr || library->type != kWclLibrary || name == nullptr) return nullptr;
    void *address = nullptr;
    zv::base::BindSymbol(library->object, name, address);
    return address;
}

extern "C" int zrWclFreeLibrary(WclHandle *library) {
    if (library == nullptr || library->type != kWclLibrary) return 0;
    const auto module = zv::wcl::FindModule(library);
    if (module == zv::wcl::Modules().end()) return 0;
    // Gives 1 only when the last reference goes and the close succeeds. After two loads, the first
    // free leaves the count at 1 and returns 0; the second closes the library, and the handle is
    // then gone.
    if (--module->count > 0) return 0;
    zv::wcl::Modules().erase(module);
    if (!zv::base::Library::Close(library->object)) return 0;
    zv::wcl::HandleDelete(library);
    return 1;
}

extern "C" uint32_t zrwclGetModuleFileName(WclHandle *library, char *buffer, uint32_t size) {
    const auto module = zv::wcl::FindModule(library);
    if (module == zv::wcl::Modules().end()) return 0;
    const char *name = module->baseName.c_str();
    // An unset variable yields null, which FindPath answers with 0, so the search moves on to the
    // next source.
    if (size_t length = zv::wcl::FindPath(std::getenv("LD_LIBRARY_PATH"), name, buffer, size))
        return static_cast<uint32_t>(length);
    std::unique_ptr<FILE, int (*)(FILE *)> conf(std::fopen("/etc/ld.so.conf", "re"), std::fclose);
    if (conf) {
        char line[zv::wcl::kMaxPath + 1];
        while (std::fgets(line, sizeof line, conf.get()) != nullptr) {
            // The newline has to go, or it would count as part of the last folder name on the
            // line.
            line[std::strcspn(line, "\n")] = '\0';
            if (size_t length = zv::wcl::FindPath(line, name, buffer, size))
                return static_cast<uint32_t>(length);
        }
    }
    for (const char *folder : {"/usr/lib", "/lib"}) {
        if (size_t length = zv::wcl::FindPath(folder, name, buffer, size))
            return static_cast<uint32_t>(length);
    }
    return 0;
}
