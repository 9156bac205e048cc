/*
 * Keeps the module folder in a fixed buffer that is read and replaced only under gDllDirLock, and
 * the grey switch in an atomic that needs no lock and starts at 0.
 */
#include "colour/common/colour_state.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace zv::colour {
namespace {

std::mutex gDllDirLock;
char gszDllDir[kDllDirSize] = "/usr/local/share/zvqxcm";
std::atomic<int> correct_gray_flag{0};

}  // namespace

bool SetDllDir(const char *folder) {
    if (folder == nullptr) return false;
    const std::size_t length = strnlen(folder, kDllDirSize);
    // A 1023-byte folder still fits; 1024 means no terminator was found within the buffer's size.
    if (length == kDllDirSize) return false;
    const std::lock_guard lock(gDllDirLock);
    std::memcpy(gszDllDir, folder, length + 1);
    return true;
}

std::string DllDir() {
    const std::lock_guard lock(gDllDirLock);
    return gszDllDir;
}

void SetCorrectGrayFlag() {
    correct_gray_flag.store(1);
}

int CorrectGrayFlag() {
    return correct_gray_flag.load();
}

}  // namespace zv::colour
