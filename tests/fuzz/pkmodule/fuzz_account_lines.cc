// Account-file contents split into lines and read as status lines.
#include <cstdint>
#include <string>

#include "pkmodule/account.h"

// Walks the input line by line, advancing by the count the line reader returns, and passes each
// line to the status parser.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::span<const char> buffer(reinterpret_cast<const char *>(data), size);
    std::string line;
    std::size_t pos = 0;
    while (pos < buffer.size()) {
        const int used = get_line_from_buffer(line, buffer, pos);
        if (used < 0) {
            break;
        }
        get_account_status(line);
        line.clear();
        pos += static_cast<std::size_t>(used);
    }
    // Covers text left by a failed read; otherwise the line is empty.
    get_account_status(line);
    return 0;
}
