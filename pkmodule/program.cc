#include "pkmodule/program.h"

#include <cups/ppd.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "devinfo/job_ppd.h"
#include "pkmodule/log.h"
#include "pkmodule/pipe_protocol.h"

namespace {

constexpr std::string_view kRootPathKey = "*ZVDriverRootPath";

// The number after an argument's prefix, as base-10 text read up to its first non-digit.
int zArgumentNumber(const char *text) {
    const long value = std::strtol(text, nullptr, 10);
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The queue's PPD through CUPS; the path of a temporary copy, or null.
const char *zQueuePpd(const char *queue) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return cupsGetPPD(queue);
#pragma GCC diagnostic pop
}

// The driver root folder of the queue's PPD. Inside a CUPS job that is the file the server named
// in "PPD". Otherwise one copy is fetched for the whole run and named in "PPD" the same way, so
// that the information service and the analyzer read it rather than fetch copies of their own;
// the wrapper removes it at the end.
std::optional<std::string> zDriverRootOfQueue(const char *queue, ProcessWrapper &wrapper) {
    std::FILE *file = nullptr;
    if (const auto job = zv::devinfo::JobPpdPath(queue)) {
        file = std::fopen(job->c_str(), "re");
    }
    if (file == nullptr) {
        wrapper.ppd_copy = std::make_unique<TemporaryPpd>(zQueuePpd(queue));
        const std::string &copy = wrapper.ppd_copy->path();
        if (copy.empty()) {
            return std::nullopt;
        }
        (void)::setenv("PPD", copy.c_str(), 1);
        file = std::fopen(copy.c_str(), "re");
    }
    if (file == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> root = read_driver_root(file);
    std::fclose(file);
    return root;
}

}  // namespace

TemporaryPpd::~TemporaryPpd() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

// Reads the arguments by their 9-character prefixes.
ProgramArguments parse_program_arguments(int argc, const char *const *argv) {
    ProgramArguments args;
    struct Slot {
        const char *prefix;
        int *number;
    };
    const Slot slots[] = {{"--format=", &args.format},
                          {"--output=", &args.output},
                          {"--cmd_fd=", &args.cmd_fd},
                          {"--res_fd=", &args.res_fd},
                          {"--dat_fd=", &args.dat_fd}};
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        for (const Slot &slot : slots) {
            if (std::strncmp(argv[i], slot.prefix, 9) == 0) {
                *slot.number = zArgumentNumber(argv[i] + 9);
            }
        }
    }
    return args;
}

// Looks at one PPD line for the driver root folder.
RootPathLine ppd_root_path_line(std::string_view line, std::string *value) {
    if (line.substr(0, kRootPathKey.size()) != kRootPathKey) {
        return RootPathLine::kOther;
    }
    std::string_view text;
    const std::size_t quote = line.find('"');
    if (quote != std::string_view::npos) {
        const std::string_view rest = line.substr(quote + 1);
        const std::size_t end = rest.find_first_of("\"\r\n");
        if (end == std::string_view::npos || rest[end] != '"') {
            return RootPathLine::kBroken;
        }
        text = rest.substr(0, end);
    } else {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return RootPathLine::kNoValue;
        }
        text = line.substr(colon + 1);
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            text.remove_prefix(1);
        }
        const std::size_t end = text.find_first_of("\r\n");
        text = text.substr(0, end);
    }
    // A cut path would name another folder, so an over-long value is refused, not shortened.
    if (text.size() > kMaxRootPath) {
        return RootPathLine::kBroken;
    }
    value->assign(text);
    return RootPathLine::kValue;
}

// Reads lines until the first "*ZVDriverRootPath" line and takes its value.
std::optional<std::string> read_driver_root(std::FILE *ppd) {
    char *line = nullptr;
    std::size_t capacity = 0;
    std::optional<std::string> root;
    ssize_t length = 0;
    while ((length = ::getline(&line, &capacity, ppd)) >= 0) {
        std::string value;
        const RootPathLine kind =
            ppd_root_path_line(std::string_view(line, static_cast<std::size_t>(length)), &value);
        if (kind == RootPathLine::kOther) {
            continue;
        }
        if (kind == RootPathLine::kValue && !value.empty()) {
            root = std::move(value);
        }
        break;
    }
    std::free(line);
    return root;
}

// Reads the arguments, finds the driver root folder and opens the information-service session.
ProcessWrapper *procwrapNew(int argc, char **argv) {
    auto *wrapper = new (std::nothrow) ProcessWrapper{};
    if (wrapper == nullptr) {
        ErrorPrint("DEBUG: procwrapNew [Malloc Error]\n");
        return nullptr;
    }
    ProgramArguments args = parse_program_arguments(argc, argv);
    if (args.cmd_fd < 0 || args.res_fd < 0 || args.dat_fd < 0) {
        ErrorPrint("DEBUG:  Process Argument Error:\n");
        args = ProgramArguments{0, 0, 0, 0, 0};
    }
    wrapper->cmd_fd = args.cmd_fd;
    wrapper->res_fd = args.res_fd;
    wrapper->dat_fd = args.dat_fd;
    wrapper->module.reset(zvpkmodNew(args.format, args.output));
    const char *queue = std::getenv("PRINTER");
    std::optional<std::string> root;
    if (wrapper->module && queue != nullptr) {
        root = zDriverRootOfQueue(queue, *wrapper);
    }
    if (root) {
        wrapper->module->session = Info_Initialize_FilterCalled(root->c_str(), queue, "none", 1);
    }
    if (!wrapper->module || wrapper->module->session == nullptr) {
        delete wrapper;
        return nullptr;
    }
    return wrapper;
}

// Ends the session, then frees the module and the wrapper.
void procwrapDestroy(ProcessWrapper *wrapper) {
    if (wrapper == nullptr) {
        return;
    }
    if (wrapper->module && wrapper->module->session != nullptr) {
        Info_Terminate(wrapper->module->session);
        wrapper->module->session = nullptr;
    }
    delete wrapper;
}

// The read end of the command pipe.
int procwrapGetCmdFD(const ProcessWrapper *wrapper) {
    return wrapper != nullptr ? wrapper->cmd_fd : -1;
}

// The write end of the reply pipe.
int procwrapGetResFD(const ProcessWrapper *wrapper) {
    return wrapper != nullptr ? wrapper->res_fd : -1;
}

// The read end of the data pipe.
int procwrapGetDatFD(const ProcessWrapper *wrapper) {
    return wrapper != nullptr ? wrapper->dat_fd : -1;
}

// Waits for each command and serves it, one at a time.
void procwrapRun(ProcessWrapper *wrapper) {
    if (wrapper == nullptr || !wrapper->module) {
        return;
    }
    ModuleCommands commands(*wrapper->module);
    for (;;) {
        // poll rather than select: a descriptor number above FD_SETSIZE must not overrun a set.
        pollfd wait{wrapper->cmd_fd, POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0) {
            ErrorPrint("DEBUG: procwrapCmdCheck: select error\n");
            return;
        }
        zvpipe::ServerPipes pipes{wrapper->cmd_fd, wrapper->res_fd, wrapper->dat_fd,
                                  wrapper->last_data_result};
        const zvpipe::ServeResult served = zvpipe::serve_command(pipes, commands);
        wrapper->last_data_result = pipes.last_data_result;
        if (served == zvpipe::ServeResult::kEnd) {
            return;
        }
        if (served == zvpipe::ServeResult::kHeaderError) {
            ErrorPrint("DEBUG: CheckCommand Error: \n");
            ErrorPrint("DEBUG:  procwrapCmdCheck: cmd error\n");
            return;
        }
    }
}

// Starts, serves and ends.
int zvpkmodule_main(int argc, char **argv) {
    // The saved user stays, so the department lookup can take root back for its reads.
    if (::seteuid(::getuid()) != 0) {
        return 1;
    }
    if (argc <= 1) {
        return 1;
    }
    ProcessWrapper *wrapper = procwrapNew(argc, argv);
    if (wrapper == nullptr) {
        return 1;
    }
    procwrapRun(wrapper);
    procwrapDestroy(wrapper);
    return 0;
}
