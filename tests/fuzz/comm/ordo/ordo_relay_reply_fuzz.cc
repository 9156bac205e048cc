// The relay's reply reader over a real back channel: the fuzzed bytes wait in a pipe on
// descriptor 3 (non-blocking, as CUPS leaves it) and end with end of file; requests go to
// /dev/null.
#include <fcntl.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/io.h"
#include "comm/ordo/ordo_relay.h"

namespace {

// A pipe holds 64 KiB before a writer would block.
constexpr std::size_t kLargestInput = 60000;

void put_fd(int from, int to) {
    if (from == to) return;
    ::dup2(from, to);
    ::close(from);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > kLargestInput) return 0;
    FuzzedDataProvider input(data, size);
    const int step = input.ConsumeIntegralInRange<int>(0, 3);
    const int32_t capacity = input.ConsumeIntegralInRange<int32_t>(0, 512);
    const std::vector<uint8_t> replies = input.ConsumeRemainingBytes<uint8_t>();
    static bool stdout_set = false;
    if (!stdout_set) {
        put_fd(::open("/dev/null", O_WRONLY | O_CLOEXEC), STDOUT_FILENO);
        stdout_set = true;
    }
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return 0;
    zv::base::WriteAll(pipefd[1], replies.data(), replies.size());
    ::close(pipefd[1]);
    put_fd(pipefd[0], 3);
    ::fcntl(3, F_SETFL, O_NONBLOCK);

    uktsendHandle handle{1, RELAY_FAMILY_USB};
    std::vector<uint8_t> buffer(static_cast<std::size_t>(capacity) + 16, 0xA5);
    int32_t length = capacity;
    switch (step) {
        case 0: uktsend_zriolibRead(&handle, 1, buffer.data(), &length, 0); break;
        case 1: {
            void *information = nullptr;
            uktsend_zriolibOpen(&handle, 1, 0, &information, 0);
            std::free(information);
            break;
        }
        case 2: {
            int32_t offered = 4;
            uktsend_select_ws_zriolibWrite(&handle, 1, "abcd", &offered, 0, buffer.data(), &length,
                                           "host");
            break;
        }
        default: uktsend_zriolibClose(&handle, 1); break;
    }
    // Nothing may be stored past what the caller offered.
    if (length > capacity) std::abort();
    for (std::size_t i = static_cast<std::size_t>(capacity); i < buffer.size(); ++i) {
        if (buffer[i] != 0xA5) std::abort();
    }
    ::close(3);
    return 0;
}
