// Test backend for the private cupsd: copies the job's data to the file named by the device URI
// ("zvtest:/path/to/file", created or emptied per job), or, in its device form
// ("zvtest://sim/path/to/socket"), hands it to the simulated printer listening on that Unix
// socket; and answers the side channel, so filters that ask the backend something get a prompt
// reply instead of waiting for a time-out. Named "usb" (a device URI "usb://sim/path/to/socket",
// where a query such as "?serial=A1234" may follow the path) it stands for a bidirectional USB
// printer: what the printer sends back on the socket goes to the job's filters through the CUPS
// back channel. Named "zorvanuktusb" or "zorvanuktnet" it
// stands for the printer maker's backend (a device URI "zorvanuktusb://usbSP/path/to/socket"):
// the host's relay requests go to the simulated printer's relay front on that socket and its
// answers come back the same way.
#include <cups/backend.h>
#include <cups/sidechannel.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/io.h"

namespace {

// Answers one side-channel request: the printer is a plain, idle device, one-way unless it
// stands for a USB printer.
void zAnswerSideChannel(bool bidirectional) {
    cups_sc_command_t command;
    cups_sc_status_t status;
    char data[2048];
    int length = sizeof data;
    if (cupsSideChannelRead(&command, &status, data, &length, 1.0) != 0) return;
    switch (command) {
        case CUPS_SC_CMD_DRAIN_OUTPUT:
        case CUPS_SC_CMD_SOFT_RESET:
            cupsSideChannelWrite(command, CUPS_SC_STATUS_OK, nullptr, 0, 1.0);
            break;
        case CUPS_SC_CMD_GET_BIDI: {
            char bidi = bidirectional ? CUPS_SC_BIDI_SUPPORTED : CUPS_SC_BIDI_NOT_SUPPORTED;
            cupsSideChannelWrite(command, CUPS_SC_STATUS_OK, &bidi, 1, 1.0);
            break;
        }
        case CUPS_SC_CMD_GET_STATE: {
            char state = CUPS_SC_STATE_ONLINE;
            cupsSideChannelWrite(command, CUPS_SC_STATUS_OK, &state, 1, 1.0);
            break;
        }
        case CUPS_SC_CMD_GET_CONNECTED: {
            char connected = 1;
            cupsSideChannelWrite(command, CUPS_SC_STATUS_OK, &connected, 1, 1.0);
            break;
        }
        default:
            cupsSideChannelWrite(command, CUPS_SC_STATUS_NOT_IMPLEMENTED, nullptr, 0, 1.0);
            break;
    }
}

// A connection to the simulated printer's Unix socket, or -1.
int zConnectPrinter(const char *path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof(address.sun_path)) return -1;
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Hands what the printer sent back to the filters; false when the printer has closed.
bool zRelayBack(int printer) {
    char chunk[65536];
    const ssize_t n = zv::base::ReadOnce(printer, chunk, sizeof chunk);
    if (n <= 0) return false;
    return cupsBackChannelWrite(chunk, static_cast<size_t>(n), 10.0) == n;
}

bool zNamed(const char *argv0, const char *name) {
    const char *slash = std::strrchr(argv0, '/');
    return std::strcmp(slash != nullptr ? slash + 1 : argv0, name) == 0;
}

// In a vendor backend URI, the character before the socket path, which follows the coded
// scheme ("://xxxSP"), as the other forms are read below; null when there is none.
const char *zVendorSocket(const char *uri) {
    const char *marker = std::strstr(uri, "://");
    const char *sp = marker != nullptr ? std::strstr(marker, "SP/") : nullptr;
    return sp != nullptr ? sp + 1 : nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    bool usb = zNamed(argv[0], "usb");
    if (argc == 1) {
        if (zNamed(argv[0], "zorvanuktusb") || zNamed(argv[0], "zorvanuktnet")) {
            std::printf(
                "direct %s \"Unknown\" \"Zorvan test vendor backend\"\n",
                std::strrchr(argv[0], '/') != nullptr ? std::strrchr(argv[0], '/') + 1 : argv[0]);
            return CUPS_BACKEND_OK;
        }
        std::puts(usb ? "direct usb \"Unknown\" \"Zorvan test USB backend\""
                      : "network zvtest \"Unknown\" \"Zorvan test backend\"");
        return CUPS_BACKEND_OK;
    }
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return CUPS_BACKEND_FAILED;
    }
    const char *uri = std::getenv("DEVICE_URI");
    if (uri == nullptr) uri = argv[0];
    // For a job cupsd names the backend by the device URI, not by its file.
    usb = usb || std::strncmp(uri, "usb:", 4) == 0;
    const bool vendor =
        std::strncmp(uri, "zorvanuktusb:", 13) == 0 || std::strncmp(uri, "zorvanuktnet:", 13) == 0;
    const char *path = vendor ? zVendorSocket(uri) : std::strchr(uri, ':');
    // The device form keeps the URI's "://" that the driver needs to take it for a device.
    const bool printer =
        vendor ? path != nullptr : path != nullptr && std::strncmp(path, "://sim/", 7) == 0;
    if (printer && !vendor) path += 5;
    // The vendor backend answers its relay on the back channel as a USB printer does its link.
    usb = usb || vendor;
    if (path == nullptr || path[1] != '/') {
        std::fprintf(stderr,
                     "ERROR: zvtest backend needs a URI zvtest:/path or zvtest://sim/path\n");
        return CUPS_BACKEND_FAILED;
    }
    ++path;
    // A USB printer's URI may end in a query ("?serial=..."), which names no part of the socket.
    const std::string socketPath(path, printer ? std::strcspn(path, "?") : std::strlen(path));
    if (printer) path = socketPath.c_str();
    int out = printer ? zConnectPrinter(path)
                      : ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::fprintf(stderr, "ERROR: zvtest backend cannot open %s: %s\n", path,
                     std::strerror(errno));
        return CUPS_BACKEND_FAILED;
    }
    int in = 0;
    if (argc == 7 && (in = ::open(argv[6], O_RDONLY | O_CLOEXEC)) < 0) {
        std::fprintf(stderr, "ERROR: zvtest backend cannot read %s\n", argv[6]);
        return CUPS_BACKEND_FAILED;
    }
    bool sideChannel = ::fcntl(CUPS_SC_FD, F_GETFD) >= 0;
    // A USB printer answers on the same socket; it ends the job by closing its side.
    const bool backChannel = usb && printer;
    bool jobOpen = true;
    for (;;) {
        pollfd fds[3] = {{jobOpen ? in : -1, POLLIN, 0},
                         {sideChannel ? CUPS_SC_FD : -1, POLLIN, 0},
                         {backChannel ? out : -1, POLLIN, 0}};
        int ready = ::poll(fds, 3, 1000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (sideChannel && (fds[1].revents & POLLIN)) zAnswerSideChannel(backChannel);
        if (sideChannel && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) sideChannel = false;
        if (backChannel && fds[2].revents != 0 && !zRelayBack(out)) break;
        if (!jobOpen || fds[0].revents == 0) continue;
        char chunk[65536];
        const ssize_t n = zv::base::ReadOnce(in, chunk, sizeof chunk);
        if (n <= 0 && backChannel) {
            ::shutdown(out, SHUT_WR);
            jobOpen = false;
            continue;
        }
        if (n <= 0) break;
        if (!zv::base::WriteAll(out, chunk, static_cast<size_t>(n))) {
            std::fprintf(stderr, "ERROR: zvtest backend write failed\n");
            return CUPS_BACKEND_FAILED;
        }
    }
    ::close(out);
    return CUPS_BACKEND_OK;
}
