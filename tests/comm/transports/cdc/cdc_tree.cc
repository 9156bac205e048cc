/*
 * Builds a private view of /sys and /dev in which fake ttyACM terminals lead to pseudo-terminals.
 * The mount namespace is split off first, then both folders are covered by tmpfs, the real device
 * nodes are bound back in, and the sysfs entries and links are written for each terminal. A failed
 * step returns at once and leaves the earlier mounts in place, so the caller should be a process
 * that can be thrown away.
 */
#include "tests/comm/transports/cdc/cdc_tree.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace zv::test {

namespace {

// Reads errno, so it has to be called before anything else can overwrite the failing call's value.
bool Fail(std::string *why, std::string_view what) {
    if (why != nullptr) *why = std::string(what) + ": " + std::strerror(errno);
    return false;
}

bool WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

bool EnterCdcDeviceTree(const std::vector<CdcTerminal> &terminals, std::string *why) {
    if (::unshare(CLONE_NEWNS) != 0) return Fail(why, "unshare");
    // A new namespace can inherit shared propagation; without this step the tmpfs mounts below
    // could appear in the parent namespace too.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Fail(why, "make mounts private");
    // The old /dev stays reachable through this descriptor once the tmpfs covers it.
    base::UniqueFd oldDev(::open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!oldDev) return Fail(why, "open /dev");
    if (::mount("zvsys", "/sys", "tmpfs", 0, "mode=0755") != 0) return Fail(why, "tmpfs on /sys");
    if (::mount("zvdev", "/dev", "tmpfs", 0, "mode=0755") != 0) return Fail(why, "tmpfs on /dev");
    // Paths through this descriptor still resolve to the covered /dev, which its ordinary name no
    // longer reaches.
    const std::string old = "/proc/self/fd/" + std::to_string(oldDev.get()) + "/";
    std::error_code error;
    std::filesystem::create_directory("/dev/pts", error);
    if (::mount((old + "pts").c_str(), "/dev/pts", nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return Fail(why, "bind /dev/pts");
    for (const char *node : {"null", "zero", "full", "random", "urandom", "tty", "ptmx"}) {
        const std::string path = std::string("/dev/") + node;
        // A bind mount needs an existing target, so an empty file is made first.
        if (!WriteText(path, "")) return Fail(why, "make " + path);
        if (::mount((old + node).c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return Fail(why, "bind " + path);
    }
    std::filesystem::create_directories("/sys/class/tty", error);
    for (const CdcTerminal &t : terminals) {
        const std::string name = "ttyACM" + std::to_string(t.number);
        // Terminal 0 gets USB device 1-1 and interface 1-1:1.0; the number is raised by one
        // because the port part starts at 1.
        const std::string usb =
            "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(t.number + 1);
        const std::string interface = usb + "/1-" + std::to_string(t.number + 1) + ":1.0";
        std::filesystem::create_directories("/sys" + interface + "/tty/" + name, error);
        if (error) return Fail(why, "make " + interface);
        if (!WriteText("/sys" + usb + "/idVendor", t.vendor + "\n"))
            return Fail(why, "write idVendor");
        if (!t.serial.empty() && !WriteText("/sys" + usb + "/serial", t.serial + "\n"))
            return Fail(why, "write serial");
        // Relative to /sys/class/tty, the two steps up lead to /sys, and the rest names the
        // terminal's folder under devices.
        const std::string link = "../.." + interface + "/tty/" + name;
        if (::symlink(link.c_str(), ("/sys/class/tty/" + name).c_str()) != 0)
            return Fail(why, "link " + name);
        if (::symlink(t.target.c_str(), ("/dev/" + name).c_str()) != 0)
            return Fail(why, "link /dev/" + name);
    }
    return true;
}

TestPty OpenTestPty() {
    TestPty pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    // The slave cannot be opened until the master has been unlocked. On failure the local master
    // is closed on return and the caller gets an empty TestPty.
    if (!pty.master || ::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0)
        return {};
    const char *name = ::ptsname(pty.master.get());
    if (name == nullptr) return {};
    pty.slave = name;
    return pty;
}

}  // namespace zv::test
