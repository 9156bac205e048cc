// Command and data pipe contents served by the packet module program's own operations, with the
// recording stand-in of the information service behind them (compiled in, logging nothing).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "pkmodule/module_ops.h"
#include "tests/fuzz/pkmodule/filled_pipe.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // No queue: the calibration file is never written; the stand-in logs nothing.
    for (const char *name :
         {"PRINTER", "ZVDOUBLE_PACKET_LOG", "ZVDOUBLE_CALL_LOG", "ZVDOUBLE_FAIL_WRITE_AT"}) {
        unsetenv(name);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Both halves must fit in a pipe's buffer so that the writes above never block.
    if (size < 2 || size > 60000) {
        return 0;
    }
    // The debug option makes files under /tmp; it is not what this target explores.
    std::string lower(reinterpret_cast<const char *>(data), size);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("debugmode") != std::string::npos) {
        return 0;
    }
    const size_t split = data[0] * size / 256;
    const int cmd = zFilledPipe(data + 1, split);
    const int dat = zFilledPipe(data + 1 + split, size - 1 - split);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ZvpkModulePtr module(zvpkmodNew(2, 1));
    if (cmd >= 0 && dat >= 0 && sink >= 0 && module) {
        module->session = Info_Initialize_FilterCalled("/usr/lib/Zorvan/CUPS_QLMR", "q", "none", 1);
        ModuleCommands commands(*module);
        zvpipe::ServerPipes pipes{cmd, sink, dat, 0};
        while (zvpipe::serve_command(pipes, commands) == zvpipe::ServeResult::kServed) {}
        Info_Terminate(module->session);
    }
    for (int fd : {cmd, dat, sink}) {
        if (fd >= 0) close(fd);
    }
    return 0;
}
