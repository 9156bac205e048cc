/*
 * Checks the translation of device URIs into the VLPD form, where a prefix such as net, net6, usb
 * or mdns replaces the scheme and a PDLType part is appended. A helper wraps the builder's status
 * and allocated string into an optional, so a table row can state either the text or a failure.
 * The second test covers null arguments and the length limit.
 */
#include "comm/linker/vlpd_uri.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "comm/common/vlpd_path.h"

namespace {

// Runs the builder and gives its text, or nothing when it fails.
std::optional<std::string> Build(const char *folder, const char *uri) {
    char *out = nullptr;
    if (createUriForVlpd(folder, uri, &out) != 0) {
        // A failing builder must leave the output null, otherwise callers could not tell whether
        // there is something to free.
        EXPECT_EQ(out, nullptr);
        return std::nullopt;
    }
    std::string text(out);
    std::free(out);
    return text;
}

TEST(VlpdUriBuilder, DeviceUrisBecomeVlpdUris) {
    const char *qlmr = ZV_DRIVER_FOLDER;
    // A link-local address such as fe80::1 without a zone gets %en0, a zone written as +eth0
    // becomes %eth0, and 2001:db8::1 gets none. A percent sign after the closing bracket belongs
    // to the path and is not taken for a zone. With the folder /opt/drv the PDLType is the last
    // folder name followed by the whole folder, hence drv/opt/drv.
    const struct {
        const char *folder;
        const char *uri;
        std::optional<std::string> vlpd;
    } cases[] = {
        {qlmr, "socket://192.168.0.5:9100", "net:192.168.0.5/PDLType=qlm"},
        {qlmr, "lpd://printer.example/queue", "net:printer.example/PDLType=qlm"},
        {qlmr, "ipps://192.0.2.1:631/ipp/print", "net:192.0.2.1/PDLType=qlm"},
        {qlmr, "websrv_lumo://192.0.2.9/ws", "net:192.0.2.9/PDLType=qlm"},
        {qlmr, "ipp://[fe80::1]:631/ipp", "net6:fe80::1%en0/PDLType=qlm"},
        {qlmr, "ipp://[fe80::1%25eth0]:631/", "net6:fe80::1%25eth0/PDLType=qlm"},
        {qlmr, "ipp://[fe80::1+eth0]/", "net6:fe80::1%eth0/PDLType=qlm"},
        {qlmr, "ipp://[fe80::1%]/", "net6:fe80::1%en0/PDLType=qlm"},
        {qlmr, "ipp://[FE80::1]/", "net6:FE80::1%en0/PDLType=qlm"},
        {qlmr, "ipp://[fe80::1]/printers/My%20Printer", "net6:fe80::1%en0/PDLType=qlm"},
        {qlmr, "ipp://[2001:db8::1]:631/ipp", "net6:2001:db8::1/PDLType=qlm"},
        {qlmr, "ipp://[v1.fe80::1+eth0]/", "net6:fe80::1%eth0/PDLType=qlm"},
        {qlmr, "websrv_lumo://[2001:db8::2]/", "net6:2001:db8::2/PDLType=qlm"},
        {qlmr, "multi_usb_lumo://Vendor/ModelX?serial=1",
         "usb://Vendor/ModelX?serial=1/PDLType=qlm"},
        {qlmr, "sock_usb_lumo://Vendor/ModelX", "usb://Vendor/ModelX/PDLType=qlm"},
        {qlmr, "usb://Vendor/Model%20Y?serial=2", "usb://Vendor/Model%20Y?serial=2/PDLType=qlm"},
        {qlmr, "zvusb://V/M", "usb://V/M/PDLType=qlm"},
        {qlmr, "dnssd://Name._ipp._tcp.local/?uuid=1", "mdns:Name._ipp._tcp.local/PDLType=qlm"},
        {qlmr, "websrv_wq_lumo://Name._ipp._tcp.local/", "mdns:Name._ipp._tcp.local/PDLType=qlm"},
        {qlmr, "lumo_usb_cdc://Vendor/C?serial=3", "lumo_usb_cdc://Vendor/C?serial=3/PDLType=qlm"},
        {qlmr, "file:/dev/null", "usb://dev/null/PDLType=qlm"},
        {qlmr, "file:///tmp/out", "usb:///tmp/out/PDLType=qlm"},
        {"/opt/drv", "foo://x", "notuse:x/PDLType=drv/opt/drv"},
        {"/opt/drv", "socket://192.0.2.1", "net:192.0.2.1/PDLType=drv/opt/drv"},
        // Failures: unknown scheme with this driver's folder, no "://", no address.
        {qlmr, "foo://x", std::nullopt},
        {"/other/CUPS_QLMR", "foo://x", std::nullopt},
        {qlmr, "socket:192.0.2.1", std::nullopt},
        {qlmr, "socket://", std::nullopt},
        {qlmr, "dnssd:///", std::nullopt},
    };
    for (const auto &c : cases) {
        // Comparing optionals covers both outcomes: an unexpected failure and an unexpected
        // success are each unequal.
        EXPECT_EQ(Build(c.folder, c.uri), c.vlpd) << c.uri << " in " << c.folder;
    }
}

TEST(VlpdUriBuilder, RefusesNullsAndUrisThatWouldBeCut) {
    char *out = nullptr;
    EXPECT_EQ(createUriForVlpd(nullptr, "usb://x", &out), -1);
    EXPECT_EQ(createUriForVlpd(ZV_DRIVER_FOLDER, nullptr, &out), -1);
    EXPECT_EQ(createUriForVlpd(ZV_DRIVER_FOLDER, "usb://x", nullptr), -1);
    // The two refusals that were given the output pointer must not have written to it.
    EXPECT_EQ(out, nullptr);

    const std::string fits = "usb://" + std::string(1023 - 6 - 12, 'a');
    EXPECT_EQ(Build(ZV_DRIVER_FOLDER, fits.c_str()), fits + "/PDLType=qlm");
    const std::string tooLong = fits + "b";
    EXPECT_EQ(Build(ZV_DRIVER_FOLDER, tooLong.c_str()), std::nullopt);
    // The folder counts towards the limit as well: its 1021 characters alone nearly fill it, so
    // even a short URI is refused.
    const std::string longFolder = "/" + std::string(1020, 'f');
    EXPECT_EQ(Build(longFolder.c_str(), "usb://x"), std::nullopt);
}

}  // namespace
