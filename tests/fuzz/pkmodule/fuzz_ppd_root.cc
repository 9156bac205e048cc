// PPD text as CUPS hands it to the packet module program: the driver root line.
#include <cstdint>
#include <cstdio>
#include <string>

#include "pkmodule/program.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string value;
    ppd_root_path_line(std::string_view(reinterpret_cast<const char *>(data), size), &value);
    if (size == 0) {
        return 0;
    }
    std::string copy(reinterpret_cast<const char *>(data), size);
    if (std::FILE *file = fmemopen(copy.data(), copy.size(), "r")) {
        read_driver_root(file);
        std::fclose(file);
    }
    return 0;
}
