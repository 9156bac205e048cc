// Command and data pipe contents served by the program side of the pipe protocol.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "pkmodule/pipe_protocol.h"
#include "tests/fuzz/pkmodule/filled_pipe.h"

namespace {

// Answers commands with fixed results so that the protocol code itself is exercised. The target
// below splits its input between a command pipe and a data pipe, sends replies to /dev/null and
// serves commands until one is not served.
struct NullHandler : zvpipe::CommandHandler {
    int start_output() override { return 0; }
    int end_output() override { return -1; }
    // Text starting with 'x' fails, letting the input choose between the success and error
    // replies.
    int set_attributes(uint16_t, const char *text) override { return text[0] == 'x' ? -1 : 0; }
    int send_data(std::span<const uint8_t>) override { return 0; }
    int flush_send_data() override { return 0; }
    int next_page() override { return 0; }
    int get_page_info(zvpipe::PageInfo *info) override {
        std::strcpy(info->page_name, "A4");
        return 0;
    }
    int get_calib_data(const std::vector<zvpipe::CalibPair> &) override { return 0; }
    int get_digreg_data(zvpipe::RegistrationGaps *) override { return 0; }
    int set_time() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Both halves must fit in a pipe's buffer so that the writes above never block.
    if (size < 2 || size > 60000) {
        return 0;
    }
    // The split stays below size, so the second length can't underflow. With data[0] 128 and size
    // 101 it is 50, giving each pipe 50 bytes.
    const size_t split = data[0] * size / 256;
    const int cmd = zFilledPipe(data + 1, split);
    const int dat = zFilledPipe(data + 1 + split, size - 1 - split);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (cmd >= 0 && dat >= 0 && sink >= 0) {
        NullHandler handler;
        zvpipe::ServerPipes pipes{cmd, sink, dat, 0};
        while (zvpipe::serve_command(pipes, handler) == zvpipe::ServeResult::kServed) {}
    }
    for (int fd : {cmd, dat, sink}) {
        if (fd >= 0) close(fd);
    }
    return 0;
}
