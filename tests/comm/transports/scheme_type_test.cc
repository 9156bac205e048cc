#include "comm/transports/scheme_type.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// -1 stands for null, empty or unmatched input, -2 is the separate answer for zvfile, file and
// zvusb. A name cut short must not match: "multi_usb_lum" gives -1 although one more letter would
// make it family 3.
TEST(SchemeType, EveryPrefixGivesItsFamily) {
    const struct {
        const char *uri;
        SchemeType type;
    } cases[] = {
        {nullptr, -1},
        {"", -1},
        {"http://192.0.2.1/", -1},
        {"https://192.0.2.1/", -1},
        {"usb://Vendor/Model?serial=1", 0},
        {"usbfoo", 0},
        {"lpd://192.0.2.1/queue", 1},
        {"socket://192.168.0.5:9100", 1},
        {"ipp://192.0.2.1/ipp", 1},
        {"ipps://192.0.2.1/ipp", 1},
        {"dnssd://Name._ipp._tcp.local/", 2},
        {"dnssd://Name._kvousbprint._tcp.local/", 2},
        {"mdns://Name._ipp._tcp.local/", 2},
        {"zvfile:/tmp/x", -2},
        {"file:/dev/null", -2},
        {"zvip://192.0.2.1", 1},
        {"zvusb://x", -2},
        {"multi_usb_lumo://Vendor/ModelX", 3},
        {"sock_usb_lumo://x", 4},
        {"websrv_lumo://192.0.2.1", 5},
        {"websrv_wq_lumo://x", 6},
        {"lumo_usb_cdc://x", 8},
        {"USB://x", -1},
        {"ZVFILE:/x", -1},
        {"us", -1},
        {"sock", -1},
        {"multi_usb_lum", -1},
        {"websrv", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(getSchemeType(c.uri), c.type) << (c.uri ? c.uri : "(null)");
    }
}

TEST(SchemeType, KvousbServiceIsFoundAnywhere) {
    EXPECT_EQ(checkServiceTypeIsKvousb("dnssd://Name._kvousbprint._tcp.local/"), 1);
    EXPECT_EQ(checkServiceTypeIsKvousb("x_kvousbprint"), 1);
    EXPECT_EQ(checkServiceTypeIsKvousb("dnssd://Name._ipp._tcp.local/"), 0);
    EXPECT_EQ(checkServiceTypeIsKvousb("_kvousbprin"), 0);
    EXPECT_EQ(checkServiceTypeIsKvousb(nullptr), 0);
}

TEST(SchemeType, VendorBackendFollowsDeviceUri) {
    const char *old = std::getenv("DEVICE_URI");
    // The copy is needed because setenv and unsetenv may invalidate the pointer getenv returned.
    // Afterwards `old` is only tested for null, so a variable that was unset ends up unset again,
    // not empty.
    const std::string saved = old ? old : "";
    const struct {
        const char *value;
        int result;
    } cases[] = {
        {nullptr, 0},        {"zorvanuktnet://192.0.2.1", 1},
        {"zorvanuktnet", 1}, {"zorvanukt", 0},
        {"socket://x", 0},   {"", 0},
    };
    for (const auto &c : cases) {
        if (c.value)
            setenv("DEVICE_URI", c.value, 1);
        else
            unsetenv("DEVICE_URI");
        EXPECT_EQ(checkVenderBackend(), c.result) << (c.value ? c.value : "(unset)");
    }
    if (old)
        setenv("DEVICE_URI", saved.c_str(), 1);
    else
        unsetenv("DEVICE_URI");
}

}  // namespace
