// The serial library's text work: address decoding, the sysfs link of a terminal and the serial
// number match.
#include <gtest/gtest.h>

#include <string>

#include "comm/transports/cdc_address.h"

namespace {

using namespace zv::cdc;

TEST(CdcAddress, PercentEscapesBecomeOneByteAndNeverReadPastTheEnd) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"SER%3A1%2Fx", "SER:1/x"},
        {"a%41b", "aAb"},
        {"a%4ab", "aJb"},
        {"%zzrest", ""},  // a zero byte ends the text
        {"abc%zz", "abc"},
        {"abc%", "abc"},   // a trailing "%" decodes to a zero byte
        {"abc%4", "abc"},  // "4" then the end: the second character is missing
        {"abc%z4def", std::string("abc\x04") + "def"},  // read from the second character back
        {"abc%4zdef", "abc"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DecodeAddress(c.in), c.out) << c.in;
    }
}

TEST(CdcAddress, UsbDeviceFolderIsTheParentOfTheInterfaceHoldingTty) {
    EXPECT_EQ(UsbDeviceFolderOfTtyLink(
                  "../../devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/tty/ttyACM0"),
              "/devices/pci0000:00/0000:00:14.0/usb1/1-1");
    EXPECT_EQ(UsbDeviceFolderOfTtyLink("/devices/a/b/tty/ttyACM3"), "/devices/a");
    EXPECT_FALSE(UsbDeviceFolderOfTtyLink("../../devices/a/b/ttyACM0"));  // no "/tty/"
    EXPECT_FALSE(UsbDeviceFolderOfTtyLink("../../virtual/a/b/tty/ttyACM0"));
    EXPECT_FALSE(UsbDeviceFolderOfTtyLink("../../devices/a/tty/ttyACM0"));  // no parent
    EXPECT_FALSE(UsbDeviceFolderOfTtyLink("/tty//devices/a/b/tty/"));
    EXPECT_FALSE(UsbDeviceFolderOfTtyLink(""));
}

TEST(CdcAddress, SerialMustBeAWholeTokenOfTheAddress) {
    struct Case {
        const char *serial;
        const char *address;
        bool match;
    };
    const Case cases[] = {
        {"A1234", "A1234", true},   {"A1234", "Model?serial=A1234", true},
        {"A1234", "A1234/x", true}, {"12", "A1234", false},
        {"12", "A1234&12", true},  // a later occurrence is a token
        {"A1234", "A12345", false}, {"A1234", "xA1234", false},
        {"", "A1234", false},       {"A1234", "", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SerialInAddress(c.serial, c.address), c.match) << c.serial << " in " << c.address;
    }
}

TEST(CdcAddress, VendorIdIsFourLowerCaseDigits) {
    const std::string text = VendorIdText();
    ASSERT_EQ(text.size(), 4u);
    EXPECT_EQ(std::stoul(text, nullptr, 16), kMakerVendorId);
    for (char c : text) EXPECT_FALSE(c >= 'A' && c <= 'F');
}

}  // namespace
