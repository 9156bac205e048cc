/*
 * Checks how device URIs, driver folder paths, daemon configuration text and folders of PPD files
 * are turned into texts and queue lists. Functions that hand out text through a char ** go mostly
 * through one helper, which turns a failing status into an empty optional, so a table row can hold
 * the expected text or its absence. The daemon configuration tests read one shared sample, and
 * their expected names and neighbours depend on its line order. PPD listing works on a temporary
 * folder instead, because it looks at real file names and modification times.
 */
#include "comm/common/vlpd_path.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "tests/comm/common/temp_driver_folder.h"

namespace {

// Calls one of the (uri, out) functions and gives its text, or nothing on failure.
std::optional<std::string> Text(int (*fn)(const char *, char **), const char *uri) {
    char *out = nullptr;
    if (fn(uri, &out) != 0) {
        // A failing call has to leave the output null, so that the caller has nothing to release.
        EXPECT_EQ(out, nullptr);
        return std::nullopt;
    }
    // Copied before the free, because on success the buffer belongs to the caller and is released
    // with free.
    std::string text(out);
    std::free(out);
    return text;
}

TEST(VlpdUri, FamilyAddressFolderAndIoLibrary) {
    const std::string bidi = std::string(ZV_DRIVER_FOLDER) + "/Bidi/";
    // An empty optional means that the function for that column must fail. The columns fail
    // independently: "ftp:x/PDLType=qlm" yields no family and no address but still a folder, while
    // "notuse:x/PDLType=qlm" yields all but the I/O library.
    const struct {
        const char *uri;
        std::optional<std::string> family, address, folder, ioLib;
    } cases[] = {
        {"net6:fe80::1/PDLType=qlm", "net6:", "fe80::1", ZV_DRIVER_FOLDER,
         bidi + "zrio_tcpip.dylib"},
        {"net:192.0.2.7/PDLType=qlm", "net:", "192.0.2.7", ZV_DRIVER_FOLDER,
         bidi + "zrio_tcpip.dylib"},
        {"mdns:Name._ipp._tcp.local/PDLType=qlm", "mdns:", "Name._ipp._tcp.local", ZV_DRIVER_FOLDER,
         bidi + "zrio_tcpip.dylib"},
        {"usb://Vendor/ModelX?serial=1/PDLType=qlm", "usb://", "Vendor/ModelX?serial=1",
         ZV_DRIVER_FOLDER, bidi + "libzrio_usb.so"},
        {"lumo_usb_cdc://Vendor/M/PDLType=qlm", "lumo_usb_cdc://", "Vendor/M", ZV_DRIVER_FOLDER,
         bidi + "libzrio_usb_cdcr.so"},
        {"notuse:x/PDLType=qlm", "notuse:", "x", ZV_DRIVER_FOLDER, std::nullopt},
        // "/PDLType=" missing: family only.
        {"net:192.0.2.7", "net:", std::nullopt, std::nullopt, std::nullopt},
        // Unknown family or word.
        {"ftp:x/PDLType=qlm", std::nullopt, std::nullopt, ZV_DRIVER_FOLDER, std::nullopt},
        {"net:x/PDLType=abc", "net:", "x", std::nullopt, std::nullopt},
        // A folder inside the URI is taken only when it is the configured one.
        {"usb://x/PDLType=drv/opt/d1", "usb://", "x", std::nullopt, std::nullopt},
        {"usb://nsu/PDLType=nsu/opt/a", "usb://", "nsu", std::nullopt, std::nullopt},
        {"usb://x/PDLType=drv" ZV_DRIVER_FOLDER, "usb://", "x", ZV_DRIVER_FOLDER,
         bidi + "libzrio_usb.so"},
        // The mark the builder appended last ends the address.
        {"usb://h/p/PDLType=drv/tmp/evil/PDLType=qlm", "usb://", "h/p/PDLType=drv/tmp/evil",
         ZV_DRIVER_FOLDER, bidi + "libzrio_usb.so"},
    };
    for (const auto &c : cases) {
        // Names the URI in a failure message, since the comparisons below are shared by all rows.
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(Text(VlpdUriToEndpointFamily, c.uri), c.family);
        EXPECT_EQ(Text(VlpdUriToPrinterAddress, c.uri), c.address);
        EXPECT_EQ(Text(VlpdUriToFullPathOfDriverFolder, c.uri), c.folder);
        EXPECT_EQ(Text(VlpdUriToFullPathOfIOLib, c.uri), c.ioLib);
    }
    char *out = nullptr;
    // Either argument being null is refused with -1, whatever the other one holds.
    EXPECT_EQ(VlpdUriToEndpointFamily(nullptr, &out), -1);
    EXPECT_EQ(VlpdUriToPrinterAddress("net:x/PDLType=qlm", nullptr), -1);
}

TEST(VlpdUri, FolderWordsAreCheckedAgainstTheConfiguredFolder) {
    // The second argument plays the configured folder. What follows the word drv, here /opt/d1,
    // must equal it.
    EXPECT_EQ(zv::comm::DriverFolderOfVlpdUri("usb://x/PDLType=drv/opt/d1", "/opt/d1"), "/opt/d1");
    // The address nsu9 also contains the word nsu. Only the one after "/PDLType=" may count, and
    // it leaves /opt/a as the folder.
    EXPECT_EQ(zv::comm::DriverFolderOfVlpdUri("usb://nsu9/PDLType=nsu/opt/a", "/opt/a"), "/opt/a");
    EXPECT_EQ(zv::comm::DriverFolderOfVlpdUri("usb://x/PDLType=drv/opt/d1", "/opt/d2"),
              std::nullopt);
    // No folder after drv and no configured folder are equal texts, yet the result is still
    // nothing rather than an empty path.
    EXPECT_EQ(zv::comm::DriverFolderOfVlpdUri("usb://x/PDLType=drv", ""), std::nullopt);
    // The qlm word answers with the built-in folder, not with the /opt/d1 passed in, and the extra
    // x behind it does not matter.
    EXPECT_EQ(zv::comm::DriverFolderOfVlpdUri("usb://x/PDLType=qlmx", "/opt/d1"), ZV_DRIVER_FOLDER);
}

TEST(DriverFolder, ThisDriverHasNoDaemonPortsAndNoDriverCache) {
    EXPECT_EQ(FolderPathToPortNumber(ZV_DRIVER_FOLDER), 0);
    EXPECT_EQ(FolderPathToDataPortNumber(ZV_DRIVER_FOLDER), 0);
    EXPECT_EQ(Text(FolderPathToDriverCache, ZV_DRIVER_FOLDER), std::nullopt);
    EXPECT_EQ(Text(VlpdUriToFullPathOfDriverCache, "net:x/PDLType=qlm"), std::nullopt);
    EXPECT_EQ(Text(VlpdUriToQueueName, "net:x/PDLType=qlm"), std::nullopt);
    EXPECT_EQ(FolderPathForConf_Initialize(ZV_DRIVER_FOLDER), nullptr);
    EXPECT_EQ(Text(FolderPathToFullPathOfVlpdUtil, ZV_DRIVER_FOLDER),
              std::string(ZV_DRIVER_FOLDER) + "/Bidi/libvlpd_utilr.so");
    // 2040 characters plus the 22 of "/Bidi/libvlpd_utilr.so" make 2062. Such a path has to fail
    // instead of coming back cut short.
    EXPECT_EQ(Text(FolderPathToFullPathOfVlpdUtil, std::string(2040, 'a').c_str()), std::nullopt);

    // These two return their buffer directly instead of through an output pointer, and the caller
    // frees it. The cache path has no slash at its end but the temporary one has, which matters to
    // code that appends a name.
    char *text = drivsrctools_PathUtil_NSCachesDirectory();
    EXPECT_STREQ(text, "/var/cache");
    std::free(text);
    text = drivsrctools_PathUtil_NSTemporaryDirectory();
    EXPECT_STREQ(text, "/var/cache/Zorvan/CUPS_QLMR/");
    std::free(text);

    // A null URI counts as able to check duplex, just like the zvbmnet scheme. A mere beginning of
    // that scheme, "zvb", does not.
    EXPECT_EQ(DeviceUriToCheckDuplex(nullptr), 1);
    EXPECT_EQ(DeviceUriToCheckDuplex("zvbmnet://x"), 1);
    EXPECT_EQ(DeviceUriToCheckDuplex("zvb"), 0);
    EXPECT_EQ(DeviceUriToCheckDuplex("usb://x"), 0);
}

// Each entry carries one irregularity the tests rely on: a commented-out queue, a name that begins
// with another name, a blank line before DevicePath, an indented DevicePath, a path without
// "/PDLType=", an unknown family, and a last line with neither a newline nor a path. Reordering or
// tidying it changes the expected results.
constexpr char kConf[] =
    "# daemon queues\n"
    "#<Printer Hidden>\n"
    "DevicePath net:198.51.100.1/PDLType=qlm\n"
    "<Printer Office1>\n"
    "DevicePath net:192.0.2.7/PDLType=qlm\n"
    "<Printer Office10>\n"
    "\n"
    "DevicePath usb://Vendor/M/PDLType=qlm\n"
    "<Printer Cdc>\n"
    "  DevicePath lumo_usb_cdc://Vendor/C/PDLType=qlm\n"
    "<Printer NoMark>\n"
    "DevicePath usb://Vendor/N\n"
    "<Printer Other>\n"
    "DevicePath ftp:x/PDLType=qlm\n"
    "<Printer Last>";

TEST(DaemonConfiguration, QueuesAreListedInFileOrderWithoutComments) {
    // A writable copy, since VlpdConf takes a mutable pointer. Comparing it with kConf afterwards
    // shows any write into it.
    std::string text = kConf;
    VlpdConf conf{text.data(), text.size()};
    int count = -1;
    VlpdQueueList *list = VlpdQueueList_Initialize(&conf, &count);
    ASSERT_NE(list, nullptr);
    const char *names[] = {"Office1", "Office10", "Cdc", "NoMark", "Other", "Last"};
    // This has to stop the test on a mismatch, because the loop indexes names by count and a
    // larger count would read past the array.
    ASSERT_EQ(count, 6);
    for (int i = 0; i < count; ++i) {
        EXPECT_STREQ(CupsQueueList_GetQueueName(list, i), names[i]);
        // Queues from the daemon configuration carry no file time, so their stamp is 0, unlike
        // those made from PPD files.
        EXPECT_EQ(CupsQueueList_GetQueueModifyTimeStamp(list, i), 0);
    }
    // The index equal to the count and the negative one are both outside the list and give null.
    EXPECT_EQ(CupsQueueList_GetQueueName(list, 6), nullptr);
    EXPECT_EQ(CupsQueueList_GetQueueName(list, -1), nullptr);
    EXPECT_EQ(text, kConf) << "the configuration text is not altered";
    VlpdQueueList_Terminate(list);
}

TEST(DaemonConfiguration, QueueOfAVlpdUriNeedsItsDevicePathOnTheNextLine) {
    EXPECT_EQ(zv::comm::QueueOfVlpdUri(kConf, "net:192.0.2.7/PDLType=qlm"), "Office1");
    // A bare address finds the queue as well as the full URI does.
    EXPECT_EQ(zv::comm::QueueOfVlpdUri(kConf, "192.0.2.7"), "Office1");
    // Office10 has a blank line before its DevicePath, so the path belongs to no queue.
    EXPECT_EQ(zv::comm::QueueOfVlpdUri(kConf, "usb://Vendor/M/PDLType=qlm"), std::nullopt);
    EXPECT_EQ(zv::comm::QueueOfVlpdUri(kConf, "net:198.51.100.1/PDLType=qlm"), std::nullopt);
    // Leading spaces before DevicePath are accepted, and the URI may lack its "/PDLType=" part.
    EXPECT_EQ(zv::comm::QueueOfVlpdUri(kConf, "lumo_usb_cdc://Vendor/C"), "Cdc");
}

TEST(DaemonConfiguration, AddressAndFamilyOfANamedQueue) {
    std::string text = kConf;
    VlpdConf conf{text.data(), text.size()};
    const struct {
        const char *queue;
        // 1 means that the queue exists, even when neither text could be found. 0 covers both a
        // missing queue and a path with an unknown family.
        int result;
        const char *address;
        const char *family;
    } cases[] = {
        {"Office1", 1, "192.0.2.7", "net:"},
        {"Office", 0, nullptr, nullptr},    // names match exactly
        {"Office10", 1, nullptr, nullptr},  // no DevicePath on the next line
        {"Cdc", 1, "Vendor/C", "lumo_usb_cdc://"},
        {"NoMark", 1, nullptr, "usb://"},
        {"Other", 0, nullptr, nullptr},  // unknown family
        {"Last", 1, nullptr, nullptr},   // nothing follows
        {"Hidden", 0, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.queue);
        // Starts at an invalid non-null address, so a call that leaves an output unwritten cannot
        // pass for one that set it to null.
        char *address = reinterpret_cast<char *>(1);
        char *family = reinterpret_cast<char *>(1);
        EXPECT_EQ(FolderPathForConf_GetAddressAndProtocol(&conf, c.queue, &address, &family),
                  c.result);
        EXPECT_EQ(address ? std::optional<std::string>(address) : std::nullopt,
                  c.address ? std::optional<std::string>(c.address) : std::nullopt);
        EXPECT_EQ(family ? std::optional<std::string>(family) : std::nullopt,
                  c.family ? std::optional<std::string>(c.family) : std::nullopt);
        // Rows without a text reach this with null, which free ignores.
        std::free(address);
        std::free(family);
    }
}

TEST(CupsQueues, OnlyNamedPpdFilesBecomeQueues) {
    zv::test::TempDriverFolder dir;
    const std::filesystem::path folder = dir.Path();
    // Only a.ppd qualifies. The others have a further suffix, nothing before the extension, or the
    // extension in capitals.
    for (const char *name : {"a.ppd", "x.ppd.bak", ".ppd", "b.PPD"}) {
        std::ofstream(folder / name) << "*PPD-Adobe: \"4.3\"\n";
    }
    // The first entry is the access time and the second the modification time. They differ so that
    // reporting the wrong one shows.
    struct timespec times[2] = {{1000, 0}, {1700000000, 0}};
    utimensat(AT_FDCWD, (folder / "a.ppd").c_str(), times, 0);
    int count = -1;
    VlpdQueueList *list = zv::comm::QueueListOfPpdFolder(folder.c_str(), &count);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(CupsQueueList_GetQueueName(list, 0), "a");
    EXPECT_EQ(CupsQueueList_GetQueueModifyTimeStamp(list, 0), 1700000000);
    CupsQueueList_Terminate(list);

    // A missing folder yields an empty list, not null, so it is released like any other. The count
    // was 1 before and must be overwritten with 0.
    list = zv::comm::QueueListOfPpdFolder((folder / "missing").c_str(), &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 0);
    CupsQueueList_Terminate(list);
}

}  // namespace
