// A scripted stand-in for the packet module program, for tests of the generator's process
// control and client. It decodes the pipe frames from their byte layout on its own and logs
// every event as a line to the file named by ZV_FAKE_PK_LOG:
//   P                      started without arguments (the runnability probe)
//   A <arg> <arg> ...      the arguments
//   F <fd> <fd> ...        the descriptors it found open at start
//   C <code> <len> <hex>   a command frame and its payload
//   D <count> <hex>        page data read from the data pipe
// ZV_FAKE_PK_MODE holds blank-separated words that change its behaviour:
//   probe44        exit 44 when started without arguments (cannot run)
//   probe127       exit 127 when started without arguments (as a child that could not execute)
//   die-at=N       exit at once when the Nth command header arrives (no reply)
//   fail-data=N    the Nth data piece fails, which the next data command reports
//   fail-end       answer -1 to the end-of-output command
// ZV_FAKE_PK_PAGEINFO, when set, is the page-information text of the reply to command 17.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/pagedata/hex_text.h"

namespace {

FILE *gLog = nullptr;

void zLogLine(const std::string &line) {
    if (gLog != nullptr) {
        std::fprintf(gLog, "%s\n", line.c_str());
        std::fflush(gLog);
    }
}

bool zReadAll(int fd, std::uint8_t *at, std::size_t count) {
    while (count > 0) {
        const ssize_t got = read(fd, at, count);
        if (got <= 0) {
            return false;
        }
        at += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

void zWriteAll(int fd, const std::uint8_t *at, std::size_t count) {
    while (count > 0) {
        const ssize_t put = write(fd, at, count);
        if (put <= 0) {
            std::exit(5);
        }
        at += put;
        count -= static_cast<std::size_t>(put);
    }
}

// Reply frame: code, result, length as little-endian 16-bit values, then the payload.
void zReply(int fd, unsigned code, int result, const std::vector<std::uint8_t> &payload) {
    std::vector<std::uint8_t> frame = {static_cast<std::uint8_t>(code & 0xFF),
                                       static_cast<std::uint8_t>(code >> 8),
                                       static_cast<std::uint8_t>(result & 0xFF),
                                       static_cast<std::uint8_t>((result >> 8) & 0xFF),
                                       static_cast<std::uint8_t>(payload.size() & 0xFF),
                                       static_cast<std::uint8_t>((payload.size() >> 8) & 0xFF)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    zWriteAll(fd, frame.data(), frame.size());
}

long zModeNumber(const std::string &mode, const std::string &word) {
    const std::size_t at = mode.find(word + "=");
    return at == std::string::npos ? 0 : std::atol(mode.c_str() + at + word.size() + 1);
}

int zArgFd(int argc, char **argv, const char *prefix) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0) {
            return std::atoi(argv[i] + std::strlen(prefix));
        }
    }
    std::exit(6);
}

}  // namespace

int main(int argc, char **argv) {
    const char *logPath = std::getenv("ZV_FAKE_PK_LOG");
    const char *modeText = std::getenv("ZV_FAKE_PK_MODE");
    const std::string mode = modeText != nullptr ? modeText : "";
    std::string fds = "F";
    if (DIR *dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) {
                fds += std::string(" ") + entry->d_name;
            }
        }
        closedir(dir);
    }
    if (logPath != nullptr) {
        gLog = std::fopen(logPath, "ae");
    }
    if (argc == 1) {
        zLogLine("P");
        if (mode.find("probe44") != std::string::npos) return 44;
        return mode.find("probe127") != std::string::npos ? 127 : 1;
    }
    std::string args = "A";
    for (int i = 0; i < argc; ++i) {
        args += std::string(" ") + argv[i];
    }
    zLogLine(args);
    zLogLine(fds);

    const int commandFd = zArgFd(argc, argv, "--cmd_fd=");
    const int replyFd = zArgFd(argc, argv, "--res_fd=");
    const int dataFd = zArgFd(argc, argv, "--dat_fd=");
    const long dieAt = zModeNumber(mode, "die-at");
    const long failData = zModeNumber(mode, "fail-data");
    int previousDataResult = 0;
    long commands = 0;
    long pieces = 0;
    while (true) {
        std::uint8_t header[4];
        if (!zReadAll(commandFd, header, sizeof header)) {
            zLogLine("EOF");
            return 0;
        }
        if (++commands == dieAt) {
            zLogLine("DIE");
            return 3;
        }
        const unsigned code = header[0] | (header[1] << 8);
        const unsigned length = header[2] | (header[3] << 8);
        if (code == 7) {
            // Answered before the payload is read, with the previous piece's result.
            zReply(replyFd, code, previousDataResult, {});
        }
        std::vector<std::uint8_t> payload(length);
        if (!zReadAll(commandFd, payload.data(), length)) {
            zLogLine("SHORT");
            return 4;
        }
        zLogLine("C " + std::to_string(code) + " " + std::to_string(length) + " " + zHex(payload));
        switch (code) {
            case 240: return 0;
            case 7: {
                const long count = std::atol(reinterpret_cast<const char *>(payload.data()));
                std::vector<std::uint8_t> data(static_cast<std::size_t>(count > 0 ? count : 0));
                if (!zReadAll(dataFd, data.data(), data.size())) {
                    zLogLine("SHORTDATA");
                    return 4;
                }
                zLogLine("D " + std::to_string(data.size()) + " " + zHex(data));
                ++pieces;
                previousDataResult = (failData != 0 && pieces >= failData) ? -1 : 0;
                break;
            }
            case 17: {
                const char text[] =
                    "  page_name=A3;page_orient = landscape;resolution=\t1200;color_mode=color;"
                    "media_type=;toner_save=Off;bind_edge=Top;bind_edge_shift=7;duplex=True;";
                // ZV_FAKE_PK_PAGEINFO replaces the reply text (job tests need a parsable one).
                const char *other = std::getenv("ZV_FAKE_PK_PAGEINFO");
                if (other != nullptr) {
                    zReply(replyFd, code, 0,
                           std::vector<std::uint8_t>(other, other + std::strlen(other) + 1));
                } else {
                    zReply(replyFd, code, 0, std::vector<std::uint8_t>(text, text + sizeof text));
                }
                break;
            }
            case 21: {
                std::vector<std::uint8_t> gaps(24);
                for (int i = 0; i < 12; ++i) {
                    const std::int16_t value = static_cast<std::int16_t>(i - 6);
                    std::memcpy(&gaps[i * 2], &value, 2);
                }
                zReply(replyFd, code, 0, gaps);
                break;
            }
            case 2:
                zReply(replyFd, code, mode.find("fail-end") != std::string::npos ? -1 : 0, {});
                break;
            default: zReply(replyFd, code, 0, {}); break;
        }
    }
}
