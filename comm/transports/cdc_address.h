// The text work of the serial I/O library, kept apart from its device and thread code so that
// tests and the fuzz target reach it alone: decoding a device address, finding the USB device
// folder of a CDC-ACM terminal from its sysfs link, and matching the printer's serial number.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zv::cdc {

// The maker's USB vendor id. A value of our own choosing: the device search accepts a terminal
// whose USB device reports exactly this id as four lower-case hexadecimal digits.
inline constexpr uint16_t kMakerVendorId = 0x7a76;

// kMakerVendorId as sysfs writes it ("7a76").
std::string VendorIdText();

// The value of the (at most) two characters after a "%": read from the second back, a character
// that is not a hexadecimal digit ends the reading with the value gathered after it. Characters
// missing at the end of the text count as non-digits.
uint8_t decodeHexPair(std::string_view pair);

// The address with every "%" and the two characters after it made one byte; a "%" near the end
// takes only the characters that are there. A zero byte ends the text, as it ends a C string.
std::string DecodeAddress(std::string_view address);

// From the target of "/sys/class/tty/ttyACM<n>" (for example
// "../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/tty/ttyACM0"): the folder of the USB
// device below "/sys" ("/devices/pci0000:00/0000:00:14.0/usb1/1-1"), that is the parent of the
// interface folder that holds "tty". Nothing when the link has no "/tty/", no "/devices/" before
// it, or no parent folder.
std::optional<std::string> UsbDeviceFolderOfTtyLink(std::string_view link);

// The first line of a sysfs attribute's contents (the text before the first newline).
std::string_view FirstLine(std::string_view contents);

// Whether a non-empty serial number occurs in the address as a whole token: bounded on both sides
// by the ends of the address or by a character that is neither letter nor digit.
bool SerialInAddress(std::string_view serial, std::string_view address);

}  // namespace zv::cdc
