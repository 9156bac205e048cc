#include "tests/support/private_tmp.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/unique_fd.h"

namespace zv::test {

namespace {

bool zFail(std::string *why, std::string_view what) {
    if (why != nullptr) *why = std::string(what) + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool EnterPrivateTmp(std::string *why) {
    if (::unshare(CLONE_NEWNS) != 0) return zFail(why, "unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return zFail(why, "make mounts private");
    // The old /tmp stays reachable through this descriptor once the tmpfs covers its path; it is
    // opened inside the new namespace, as a bind mount takes its source from there.
    base::UniqueFd oldTmp(::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!oldTmp) return zFail(why, "open /tmp");
    if (::mount("zvtmp", "/tmp", "tmpfs", 0, "mode=1777") != 0) return zFail(why, "mount tmpfs");
    for (const std::string_view tree :
         {std::string_view(ZV_SOURCE_DIR), std::string_view(ZV_BINARY_DIR)}) {
        if (!tree.starts_with("/tmp/")) continue;
        const std::string rest(tree.substr(5));
        std::error_code error;
        std::filesystem::create_directories("/tmp/" + rest, error);
        if (error) return zFail(why, "recreate " + std::string(tree));
        const std::string source = "/proc/self/fd/" + std::to_string(oldTmp.get()) + "/" + rest;
        if (::mount(source.c_str(), std::string(tree).c_str(), nullptr, MS_BIND | MS_REC,
                    nullptr) != 0) {
            return zFail(why, "bind " + std::string(tree));
        }
    }
    return true;
}

}  // namespace zv::test
