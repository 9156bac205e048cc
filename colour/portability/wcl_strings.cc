// String helpers, formatting, locale conversions, the trace hook and the calls that have no
// meaning on Linux.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "base/unique_fd.h"
#include "colour/portability/wcl.h"
#include "colour/portability/wcl_internal.h"

namespace {

// Copies text with its terminator into buffer when it fits in size bytes.
bool CopyIfFits(const char *text, char *buffer, size_t size) {
    const size_t length = std::strlen(text);
    // The terminator needs a byte too: "/tmp" has length 4 and is refused for a size of 4 but
    // copied for 5. A refusal leaves the buffer untouched.
    if (buffer == nullptr || size <= length) return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

}  // namespace

// With either pointer null nothing is copied, and destination comes back as it was given.
extern "C" char *cmm_util_strcpy(char *destination, const char *source) {
    if (destination != nullptr && source != nullptr) {
        // Callers shift strings within one buffer, so the copy must behave as a move.
        std::memmove(destination, source, std::strlen(source) + 1);
    }
    return destination;
}

extern "C" char *cmm_util_strcat(char *destination, const char *source) {
    if (destination != nullptr && source != nullptr) {
        const size_t length = std::strlen(source);
        // Both lengths are taken before any byte moves, because an overlapping append overwrites
        // the terminator they depend on. Appending "ab" to itself in one buffer therefore gives
        // "abab" and stops.
        std::memmove(destination + std::strlen(destination), source, length + 1);
    }
    return destination;
}

// Formats into a heap buffer first and copies the finished text afterwards, so an argument may
// point into destination itself. No size is passed, so destination must have room for the whole
// text and its terminator.
extern "C" int cmm_util_sprintf(char *destination, const char *format, ...) {
    if (destination == nullptr) return -1;
    size_t size = 128;
    char *buffer = static_cast<char *>(std::calloc(size, 1));
    if (buffer == nullptr) return -1;
    for (;;) {
        va_list arguments;
        // Formatting uses up the argument list, so each pass has to start it afresh.
        va_start(arguments, format);
        const int length = std::vsnprintf(buffer, size, format, arguments);
        va_end(arguments);
        if (length < 0) {
            // A formatter error has no text to copy; the caller sees a failure.
            std::free(buffer);
            return -1;
        }
        // A length equal to size does not fit, since the terminator needs one more byte. A text of
        // 300 characters fails at 128 and 256 and is copied at 512.
        if (static_cast<size_t>(length) < size) {
            std::memmove(destination, buffer, static_cast<size_t>(length) + 1);
            std::free(buffer);
            return length;
        }
        size *= 2;
        char *grown = static_cast<char *>(std::realloc(buffer, size));
        // A failed realloc leaves the old block allocated, so it is freed here. Destination has
        // not been written at this point.
        if (grown == nullptr) {
            std::free(buffer);
            return 0;
        }
        buffer = grown;
    }
}

// The list is used up by the call; the caller still has to end it and must not read further
// arguments from it.
extern "C" int zrWclwvsprintf(char *buffer, const char *format, va_list arguments) {
    return std::vsprintf(buffer, format, arguments);
}

extern "C" int zrWclwsprintf(char *buffer, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsprintf(buffer, format, arguments);
    va_end(arguments);
    return length;
}

extern "C" int zrWclWideCharToMultiByte(uint32_t, uint32_t, const wchar_t *wideString,
                                        int wideCount, char *buffer, int bufferSize, const char *,
                                        int *) {
    // A count of -1 skips this size check. The count is not a limit on the conversion, which runs
    // to the terminator of wideString or until the buffer is full.
    if (wideCount != -1 && bufferSize < wideCount) return 0;
    if (wideString == nullptr || buffer == nullptr || bufferSize <= 0) return 0;
    std::mbstate_t state{};
    const wchar_t *source = wideString;
    // The conversion follows the current locale, as the first two arguments are ignored. L"abc"
    // with 4 bytes in a one-byte-per-letter encoding gives 3 and a terminator; with 3 bytes it
    // gives 3 and no terminator.
    const size_t written = std::wcsrtombs(buffer, &source, static_cast<size_t>(bufferSize), &state);
    return written == static_cast<size_t>(-1) ? 0 : static_cast<int>(written);
}

extern "C" int zrWclMultiByteToWideChar(uint32_t, uint32_t, const char *string, int byteCount,
                                        wchar_t *wideBuffer, int wideSize) {
    // wideSize counts wide characters, not bytes. A multibyte character takes at least one byte,
    // so a buffer of byteCount elements is enough for the characters of that many bytes.
    if (wideSize < byteCount) return 0;
    if (string == nullptr || wideBuffer == nullptr || wideSize <= 0) return 0;
    std::mbstate_t state{};
    const char *source = string;
    const size_t written =
        std::mbsrtowcs(wideBuffer, &source, static_cast<size_t>(wideSize), &state);
    // An invalid byte sequence makes the conversion return -1 as an unsigned value, which is
    // reported as 0.
    return written == static_cast<size_t>(-1) ? 0 : static_cast<int>(written);
}

extern "C" void zrWclDebugMessage(const char *, ...) {}

extern "C" int zrWclGetPrinterData(void *, const char *, uint32_t *, void *, uint32_t, uint32_t *) {
    return -1;
}
extern "C" int zrWclSetPrinterData(void *, const char *, uint32_t, const void *, uint32_t) {
    return -1;
}
extern "C" int zrWclGetPrinter(void *, uint32_t, void *, uint32_t, uint32_t *) {
    return 0;
}
// Answers 1 although nothing is changed, unlike zrWclSetJob, which answers 0.
extern "C" int zrWclSetPrinter(void *, uint32_t, void *, uint32_t) {
    return 1;
}
extern "C" int zrWclGetJob(void *, uint32_t, uint32_t, void *, uint32_t, uint32_t *) {
    return 0;
}
extern "C" int zrWclSetJob(void *, uint32_t, uint32_t, void *, uint32_t) {
    return 0;
}
// The output pointer is not written, so a caller must look at the result before using it.
extern "C" int zrWclOpenPrinter(const char *, void **, void *) {
    return 0;
}
extern "C" int zrWclClosePrinter(void *) {
    return 0;
}
extern "C" int zrWclEnumPorts(const char *, uint32_t, void *, uint32_t, uint32_t *, uint32_t *) {
    return 0;
}
extern "C" void *zrWclOpenSCManager(const char *, const char *, uint32_t) {
    return nullptr;
}
extern "C" void *zrWclOpenService(void *, const char *, uint32_t) {
    return nullptr;
}
extern "C" int zrWclCloseServiceHandle(void *) {
    return 0;
}
extern "C" int zrWclQueryServiceStatus(void *, void *) {
    return 0;
}
extern "C" uint32_t zrWclGetFileVersionInfoSize(const char *, uint32_t *) {
    return 0;
}
extern "C" int zrWclGetFileVersionInfo(const char *, uint32_t, uint32_t, void *) {
    return 0;
}
extern "C" int zrWclVerQueryValue(const void *, const char *, void **, uint32_t *) {
    return 0;
}
// The registry calls answer -1 rather than 0, and the output arguments stay as the caller left
// them.
extern "C" long zrWclRegOpenKeyEx(void *, const char *, uint32_t, uint32_t, void **) {
    return -1;
}
extern "C" long zrWclRegCreateKeyEx(void *, const char *, uint32_t, char *, uint32_t, uint32_t,
                                    void *, void **, uint32_t *) {
    return -1;
}
extern "C" long zrWclRegQueryValueEx(void *, const char *, uint32_t *, uint32_t *, void *,
                                     uint32_t *) {
    return -1;
}
extern "C" long zrWclRegSetValueEx(void *, const char *, uint32_t, uint32_t, const void *,
                                   uint32_t) {
    return -1;
}
extern "C" long zrWclRegCloseKey(void *) {
    return -1;
}
extern "C" void *zrWclGetProcessHeap() {
    return nullptr;
}
extern "C" uint32_t zrWclGetACP() {
    return 0;
}

// Here 0 is the success value. The path ends in a slash and takes 11 bytes with its terminator;
// the folder is neither checked nor created.
extern "C" int zrWclSHGetFolderPath(void *, int, void *, uint32_t, char *path) {
    if (path == nullptr) return 1;
    std::strcpy(path, "/var/temp/");
    return 0;
}

extern "C" uint32_t zrWclGetTempPath(uint32_t size, char *buffer) {
    // The 4 is the length of "/tmp", which has no trailing slash; zrWclGetTempFileName adds one
    // itself.
    return CopyIfFits("/tmp", buffer, size) ? 4 : 0;
}

extern "C" uint32_t zrWclGetSystemDirectory(char *buffer, uint32_t size) {
    // Callers size their buffer from the result; the layer has always asked for 11 bytes.
    if (size < 11 || buffer == nullptr) return 10;
    std::strcpy(buffer, "/usr/sbin");
    return 9;
}

// Joins the folder, at most three characters of prefix, six random characters and the suffix:
// "/tmp" with "scan" gives "/tmp/sca", six characters, then ".tmp", 19 bytes with the terminator.
// The file stays on disk, so removing it is up to the caller.
extern "C" uint32_t zrWclGetTempFileName(const char *path, const char *prefix, uint32_t,
                                         char *buffer) {
    if (path == nullptr || buffer == nullptr) return 0;
    std::string name = path;
    name += '/';
    if (prefix != nullptr) name.append(prefix, strnlen(prefix, 3));
    name += "XXXXXX";
    static constexpr char kSuffix[] = ".tmp";
    // sizeof kSuffix is 5 because it counts the terminator, so the finished name with its
    // terminator fits in kMaxPath bytes.
    if (name.size() + sizeof kSuffix > zv::wcl::kMaxPath) return 0;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    // The caller is handed the very file that was made exclusively (no link followed), so no
    // one can slip a file or link in under the returned name.
    name += kSuffix;
    // mkstemps replaces the six X characters in place and needs the suffix length without its
    // terminator, here 4, to find them.
    zv::base::UniqueFd fd(mkstemps(name.data(), sizeof kSuffix - 1));
    if (!fd) return 0;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 1;
}
