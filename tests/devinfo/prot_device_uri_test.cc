// Protected and vendor-backend device URIs: decoding, port texts and building.
#include "devinfo/prot_device_uri.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Runs a C decoder and gives its result and text.
template <typename Fn>
std::pair<int, std::optional<std::string>> zCall(Fn fn, const char *uri) {
    // Starts as null so that a decoder which sets no text shows up as nullopt, distinct from an
    // empty string. The text is copied before the C buffer is freed, and free accepts null, so
    // failing calls take the same path.
    char *out = nullptr;
    const int result = fn(uri, &out);
    std::optional<std::string> text;
    if (out != nullptr) text = out;
    std::free(out);
    return {result, text};
}

TEST(ProtDeviceUri, DecodersGiveTheEmbeddedDeviceUri) {
    struct Case {
        const char *uri;
        bool vendor;
        int result;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"socket://localhost:9100/?snmp=false/usbSP/P/1", false, 0, "usb://P/1"},
        {"socket://localhost:/?snmp=false/lpdSP/h", false, 0, "lpd://h"},
        {"socket://localhost:9100/?snmp=false/usb/P/1", false, -1, std::nullopt},
        {"socket://localhost:9100/usbSP/P/1", false, -1, std::nullopt},
        {"zorvanuktnet://socketSP/192.0.2.1", true, 0, "socket://192.0.2.1"},
        {"zorvanuktusb://usbSP/P/1SP/x", true, 0, "usb://P/1SP/x"},
        {"zorvanuktnet:socket", true, -1, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto [result, text] =
            c.vendor
                ? zCall(drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromVenderBackend, c.uri)
                : zCall(drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromProtDeviceURI, c.uri);
        EXPECT_EQ(result, c.result) << c.uri;
        EXPECT_EQ(text, c.decoded) << c.uri;
    }
}

TEST(ProtDeviceUri, PortTextLiesBetweenTheHeadAndTheMarker) {
    EXPECT_EQ(zCall(drivsrctools_ProtDeviceURIUtil_GetPortNumFromProtDeviceURI,
                    "socket://localhost:9100/?snmp=false/usbSP/P/1"),
              std::make_pair(0, std::optional<std::string>("9100")));
    // Nothing between them: success and no text.
    EXPECT_EQ(zCall(drivsrctools_ProtDeviceURIUtil_GetPortNumFromProtDeviceURI,
                    "socket://localhost:/?snmp=false/lpdSP/h"),
              (std::pair<int, std::optional<std::string>>(0, std::nullopt)));
    EXPECT_EQ(zCall(drivsrctools_ProtDeviceURIUtil_GetPortNumFromProtDeviceURI, "usb://P/1").first,
              -1);
    // Recognition needs no encoded separator after the marker; a bare "x" is enough.
    EXPECT_TRUE(
        drivsrctools_ProtDeviceURIUtil_IsProtDeviceURI("socket://localhost:1/?snmp=false/x"));
    EXPECT_FALSE(drivsrctools_ProtDeviceURIUtil_IsProtDeviceURI("socket://printer:9100"));
    EXPECT_FALSE(drivsrctools_ProtDeviceURIUtil_IsProtDeviceURI(nullptr));
    // The rest after the marker comes back as it stands, without decoding, so "ab" is accepted
    // here.
    EXPECT_STREQ(
        drivsrctools_ProtDeviceURIUtil_GetOrgDeviceURIPos("socket://localhost:1/?snmp=false/ab"),
        "ab");
}

// Only the scheme's "://" is encoded; the one inside the query stays as it is, and decoding must
// restore the exact input. Both results are malloc buffers that the caller frees.
TEST(ProtDeviceUri, BuildingEncodesTheFirstSchemeSeparatorAndDecodesBack) {
    char *built = nullptr;
    ASSERT_EQ(
        drivsrctools_ProtDeviceURIUtil_CreateProtDeviceURI("usb://P/1?x=a://b", "9100", &built), 0);
    EXPECT_STREQ(built, "socket://localhost:9100/?snmp=false/usbSP/P/1?x=a://b");
    char *decoded = nullptr;
    ASSERT_EQ(drivsrctools_ProtDeviceURIUtil_DecodeOrgDeviceURIFromProtDeviceURI(built, &decoded),
              0);
    EXPECT_STREQ(decoded, "usb://P/1?x=a://b");
    std::free(built);
    std::free(decoded);

    // "file:/x" has no "://" to encode, so building fails and leaves the output pointer null, with
    // nothing to free.
    char *none = nullptr;
    EXPECT_EQ(drivsrctools_ProtDeviceURIUtil_CreateProtDeviceURI("file:/x", "9100", &none), -1);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
