// The serial library's text work over arbitrary bytes: the first byte picks the address decoder,
// the sysfs link parser or the serial number match (whose two texts the first zero byte splits).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/transports/cdc_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size < 1) return 0;
    const std::string_view text(reinterpret_cast<const char *>(bytes + 1), size - 1);
    switch (bytes[0] % 3) {
        case 0: {
            const std::string decoded = zv::cdc::DecodeAddress(text);
            if (decoded.size() > text.size() || decoded.find('\0') != std::string::npos)
                __builtin_trap();
            break;
        }
        case 1: {
            const auto folder = zv::cdc::UsbDeviceFolderOfTtyLink(text);
            if (folder && (folder->rfind("/devices/", 0) != 0 || folder->size() >= text.size()))
                __builtin_trap();
            (void)zv::cdc::FirstLine(text);
            break;
        }
        default: {
            const std::size_t split = text.find('\0');
            const std::string_view serial = text.substr(0, split);
            const std::string_view address =
                split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
            (void)zv::cdc::SerialInAddress(serial, address);
            break;
        }
    }
    return 0;
}
