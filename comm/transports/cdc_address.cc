/*
 * Decodes percent-escaped device addresses and picks out of sysfs text what a search for a USB
 * serial terminal compares. The functions share no state and can be called in any order; only
 * DecodeAddress builds on another one, decodeHexPair. FirstLine returns a view into its argument,
 * so the caller's text must outlive the result.
 */
#include "comm/transports/cdc_address.h"

#include <cctype>
#include <cstdio>

namespace zv::cdc {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsAlnum(char c) {
    // isalnum is undefined for negative values, which a plain char above 0x7f can be, hence the
    // cast.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string VendorIdText() {
    char text[8];
    std::snprintf(text, sizeof(text), "%04x", static_cast<unsigned>(kMakerVendorId));
    return text;
}

uint8_t decodeHexPair(std::string_view pair) {
    unsigned value = 0;
    unsigned weight = 1;
    // The low digit is read first: "2F" gives 15 and then 2 * 16, so 47. "G1" keeps the 1, while
    // "1G" stops at once with 0.
    for (int i = 1; i >= 0; --i) {
        const int digit = static_cast<std::size_t>(i) < pair.size() ? HexDigit(pair[i]) : -1;
        if (digit < 0) break;
        value += static_cast<unsigned>(digit) * weight;
        weight *= 16;
    }
    return static_cast<uint8_t>(value);
}

std::string DecodeAddress(std::string_view address) {
    std::string decoded;
    decoded.reserve(address.size());
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != '%') {
            decoded.push_back(address[i++]);
            continue;
        }
        // Never past the end: a trailing "%" or "%X" takes only what is there.
        const std::string_view pair = address.substr(i + 1, 2);
        // A lone "%" or "%X" at the end decodes to 0, so the cut below removes that byte again.
        decoded.push_back(static_cast<char>(decodeHexPair(pair)));
        i += 1 + pair.size();
    }
    const std::size_t zero = decoded.find('\0');
    if (zero != std::string::npos) decoded.resize(zero);
    return decoded;
}

std::optional<std::string> UsbDeviceFolderOfTtyLink(std::string_view link) {
    const std::size_t tty = link.find("/tty/");
    if (tty == std::string_view::npos) return std::nullopt;
    const std::string_view head = link.substr(0, tty);
    const std::size_t devices = head.find("/devices/");
    if (devices == std::string_view::npos) return std::nullopt;
    const std::string_view interface = head.substr(devices);
    const std::size_t slash = interface.rfind('/');
    // "/devices/x" has its parent at "/devices", which is no USB device.
    if (slash == std::string_view::npos || slash < std::string_view("/devices/").size())
        return std::nullopt;
    return std::string(interface.substr(0, slash));
}

std::string_view FirstLine(std::string_view contents) {
    return contents.substr(0, contents.find('\n'));
}

bool SerialInAddress(std::string_view serial, std::string_view address) {
    if (serial.empty()) return false;
    // The search resumes one character on, so a rejected match does not hide a later one: "12" in
    // "A12-12" fails after the "A" and succeeds after the "-".
    for (std::size_t at = address.find(serial); at != std::string_view::npos;
         at = address.find(serial, at + 1)) {
        const std::size_t end = at + serial.size();
        const bool startBounded = at == 0 || !IsAlnum(address[at - 1]);
        const bool endBounded = end == address.size() || !IsAlnum(address[end]);
        if (startBounded && endBounded) return true;
    }
    return false;
}

}  // namespace zv::cdc
