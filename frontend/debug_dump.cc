// Debug dump files of the front end. The folder is private (0700) with a name nobody can guess
// and every file is created new (O_EXCL, O_NOFOLLOW, 0600): job data must be neither readable by
// others nor redirectable through a planted link in /tmp, and no name taken in /tmp stops a job.
#include "frontend/debug_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>
#include <string_view>

#include "base/io.h"
#include "base/log_line.h"
#include "frontend/write_failure.h"
#include "frontend/job_keys.h"
#include "frontend/option_toolbox.h"

namespace zv {
namespace {

constexpr std::string_view kUnit = "libzorvan_pdlwrapper";
void zLog(int line, int err) {
    zv::base::WriteErrorLine(kUnit, line, err);
}

// Creates a new private file in the dump folder; never follows a link, never reuses a file.
// The descriptor is kept away from the standard descriptors 0 to 2.
int zCreateFile(const std::string &folder, const std::string &name) {
    std::string path = folder + "/" + name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && fd <= STDERR_FILENO) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        fd = moved;
    }
    return fd;
}

void zClose(int &fd) {
    if (fd > 0) ::close(fd);
    fd = 0;
}

// "optlist.txt": one "key = value" line per option, secrets written empty.
bool zWriteOptionList(int fd, const OptionlistEntry *options) {
    std::string text;
    for (const OptionlistEntry *node = options; node != nullptr; node = node->next) {
        std::string_view key = node->key != nullptr ? node->key : "";
        std::string_view value = node->value != nullptr ? node->value : "";
        if (jobkeys::isSecretKey(key)) value = {};
        text.append(key).append(" = ").append(value).append("\n");
    }
    return zv::base::WriteAll(fd, text.data(), text.size());
}

}  // namespace

// Reads the dump mode; when on, makes the folder, "pdldata.bin" and "optlist.txt".
int dumpStartJob(ZroefHandle *handle, OptionlistEntry *options) {
    if (handle == nullptr || options == nullptr) {
        zLog(70, 0);
        return 1;
    }
    long mode = 0;
    Common_Optionlist_GetLong(options, "ZV_PdlWrapper_DebugMode", &mode, 0);
    handle->debugMode = mode;
    if (mode == 0) return 0;

    // The name is made unpredictable and is created new, so nobody can take it ahead of the
    // job (a folder or link of that name made by another user would stop every dumped job).
    std::string folder;
    try {
        folder = "/tmp/zvdrv" + std::to_string(static_cast<long>(std::time(nullptr))) + "_XXXXXX";
    } catch (const std::bad_alloc &) {
        zLog(78, 0);
        return 1;
    }
    if (::mkdtemp(folder.data()) == nullptr) {
        zLog(100, -1);
        return -1;
    }
    handle->dumpFolder = folder;

    int dataFd = zCreateFile(folder, "pdldata.bin");
    if (dataFd < 0) {
        zLog(122, 0);
        return 1;
    }
    if (mode == 2) {
        handle->outputFd = dataFd;  // the host's descriptor is no longer used by this job
        handle->outputIsDump = true;
        handle->dumpDataFd = 0;
    } else {
        handle->dumpDataFd = dataFd;
    }

    int listFd = zCreateFile(folder, "optlist.txt");
    if (listFd < 0) {
        zLog(147, 0);
        return 1;
    }
    bool written = zWriteOptionList(listFd, options);
    ::close(listFd);
    if (!written) {
        zLog(147, 0);
        return 1;
    }
    ::gettimeofday(&handle->jobStart, nullptr);
    return 0;
}

// Opens the page's PBM image and writes its header.
int dumpStartPage(ZroefHandle *handle, const int *page) {
    if (handle == nullptr) {
        zLog(178, 0);
        return 1;
    }
    if (handle->dumpFolder.empty()) return 0;
    if (page == nullptr) {
        zLog(178, 0);
        return 1;
    }
    zClose(handle->pageImageFd);  // a page that was never ended
    ++handle->pageCounter;
    int fd = zCreateFile(handle->dumpFolder, std::to_string(handle->pageCounter) + ".pbm");
    if (fd < 0) {
        zLog(190, 0);
        return 1;
    }
    handle->pageImageFd = fd;
    const long width = (static_cast<long>(page[PDL_PAGE_WIDTH]) + 31) / 32 * 32;
    const long height = page[PDL_PAGE_HEIGHT];
    char header[64];
    int n = std::snprintf(header, sizeof header, "P4 %ld %ld ", width, height);
    if (!zv::base::WriteAll(fd, header, static_cast<size_t>(n))) return WriteFailure(kUnit, 220);
    return 0;
}

// Appends the band's bytes to the page image; bands outside a page are not dumped.
int dumpRasterData(ZroefHandle *handle, const unsigned char *data, int bytesPerLine, int lines) {
    if (handle == nullptr) {
        zLog(245, 0);
        return 1;
    }
    if (handle->dumpFolder.empty()) return 0;
    if (data == nullptr) {
        zLog(245, 0);
        return 1;
    }
    if (handle->pageImageFd <= 0 || bytesPerLine <= 0 || lines <= 0) return 0;
    const size_t count = static_cast<size_t>(bytesPerLine) * static_cast<size_t>(lines);
    if (!zv::base::WriteAll(handle->pageImageFd, data, count)) return WriteFailure(kUnit, 257);
    return 0;
}

// Closes the page image.
int dumpEndPage(ZroefHandle *handle) {
    if (handle == nullptr) {
        zLog(276, 0);
        return 1;
    }
    zClose(handle->pageImageFd);
    return 0;
}

// Writes "jobtime.txt" with the time since the dump started.
int dumpEndJob(ZroefHandle *handle) {
    if (handle == nullptr) {
        zLog(298, 0);
        return 1;
    }
    if (handle->dumpFolder.empty()) return 0;
    ::gettimeofday(&handle->jobEnd, nullptr);
    long seconds = static_cast<long>(handle->jobEnd.tv_sec - handle->jobStart.tv_sec);
    long micros = static_cast<long>(handle->jobEnd.tv_usec - handle->jobStart.tv_usec);
    if (micros < 0) {
        micros += 1000000;
        seconds -= 1;
    }
    int fd = zCreateFile(handle->dumpFolder, "jobtime.txt");
    if (fd < 0) {
        zLog(345, 0);
        return 1;
    }
    char line[128];
    int n =
        std::snprintf(line, sizeof line, "zroefStartJob ~ zroefEndJob = %ld (sec) %ld (micro sec)",
                      seconds, micros);
    bool written = zv::base::WriteAll(fd, line, static_cast<size_t>(n));
    ::close(fd);
    if (!written) return WriteFailure(kUnit, 345);
    return 0;
}

// Closes the dump descriptors and forgets the folder.
void dumpTerminate(ZroefHandle *handle) {
    if (handle == nullptr) {
        zLog(362, 0);
        return;
    }
    if (handle->outputIsDump) {
        handle->dumpDataFd = handle->outputFd;  // the dump file stood in for the output
        handle->outputFd = -1;
        handle->outputIsDump = false;
    }
    zClose(handle->pageImageFd);
    zClose(handle->dumpDataFd);
    handle->dumpFolder.clear();
}

}  // namespace zv
