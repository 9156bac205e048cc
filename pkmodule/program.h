// Start-up and command loop of the packet module program: the command line, the driver root
// folder from the queue's PPD, the information-service session and the serving of commands.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pkmodule/module_ops.h"

// The numbers of the command line.
struct ProgramArguments {
    int format = 0;
    int output = 1;
    int cmd_fd = -1;
    int res_fd = -1;
    int dat_fd = -1;
};

// The wrapper around the module record and the three pipe descriptors.
// Removes a temporary PPD copy that CUPS made, on every path out.
class TemporaryPpd {
public:
    explicit TemporaryPpd(const char *path) : path_(path != nullptr ? path : "") {}
    ~TemporaryPpd();
    TemporaryPpd(const TemporaryPpd &) = delete;
    TemporaryPpd &operator=(const TemporaryPpd &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

struct ProcessWrapper {
    int cmd_fd;
    int res_fd;
    int dat_fd;
    int last_data_result;
    ZvpkModulePtr module;  // holds the information-service session
    // Outside a CUPS job: the one copy of the queue's PPD fetched for the whole run.
    std::unique_ptr<TemporaryPpd> ppd_copy;
};

// The longest driver root folder value taken from the PPD.
inline constexpr std::size_t kMaxRootPath = 255;

// Reads the five numbers of the command line; unknown arguments are ignored, later ones win.
ProgramArguments parse_program_arguments(int argc, const char *const *argv);

// What a PPD line gave for the driver root folder.
enum class RootPathLine {
    kOther,    // not the "*ZVDriverRootPath" line
    kValue,    // the value (possibly empty)
    kNoValue,  // the line holds neither a quote nor a colon
    kBroken,   // an opening quote without its closing one, or a value longer than kMaxRootPath
};
RootPathLine ppd_root_path_line(std::string_view line, std::string *value);
// The driver root folder from a PPD stream; none when the PPD has no usable value.
std::optional<std::string> read_driver_root(std::FILE *ppd);

ProcessWrapper *procwrapNew(int argc, char **argv);
void procwrapDestroy(ProcessWrapper *wrapper);
int procwrapGetCmdFD(const ProcessWrapper *wrapper);
int procwrapGetResFD(const ProcessWrapper *wrapper);
int procwrapGetDatFD(const ProcessWrapper *wrapper);
// Serves commands until command 240, a wait error or a command header that cannot be read.
void procwrapRun(ProcessWrapper *wrapper);
// The program: exit status 1 when it cannot start, 0 when the command loop has ended.
int zvpkmodule_main(int argc, char **argv);
