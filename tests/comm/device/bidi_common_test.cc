/*
 * Checks which status codes are cleared to success and how a device record is made and freed.
 * Making a record needs the utility library in the driver folder, so each test first places it in
 * a temporary one; without it no record is returned.
 */
#include "comm/device/bidi_common.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/comm/common/temp_driver_folder.h"

namespace {

TEST(BidiCommon, ProtocolStatusesOneTo36CountAsSuccess) {
    // 36 and 37 mark the upper edge of the cleared range. Negative codes and larger ones pass
    // through unchanged.
    const struct {
        int code, cleared;
    } cases[] = {{0, 0}, {1, 0}, {12, 0}, {36, 0}, {37, 37}, {-1, -1}, {-50, -50}, {4107, 4107}};
    for (const auto &c : cases)
        EXPECT_EQ(bidi_common_clear_ordo_error(c.code), c.cleared) << c.code;
}

TEST(BidiCommon, TheDeviceRecordOwnsItsTextsBuffersReaderAndLibrary) {
    zv::test::TempDriverFolder folder;
    folder.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
    BidiCommonRec *record =
        zv::comm::NewBidiCommonRec("usb://V/M/PDLType=drv/x", folder.Path().c_str(), "zh_TW");
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->vlpdUri, "usb://V/M/PDLType=drv/x");
    EXPECT_STREQ(record->locale, "zh_TW");
    ASSERT_NE(record->bidi, nullptr);
    EXPECT_EQ(record->connectionUri, nullptr);
    EXPECT_EQ(record->openBits, 0u);
    EXPECT_EQ(record->connections[0], nullptr);
    EXPECT_EQ(record->connections[2], nullptr);

    // Everything the record owns goes with it; the leak checker sees it all released.
    record->connectionUri = strdup("usb://V/M/PDLType=drv/x");
    // Heap memory, not a literal or a local array, because the record takes it over and frees it.
    record->pendingData = static_cast<unsigned char *>(std::malloc(100));
    record->pendingSize = 100;
    record->calibrationHandleList = Mcd_Mem_NewHandle(64);
    record->calibrationHandleCount = 8;
    const char doc[] = "<dict><long key=\"a\">1</long></dict>";
    // The length leaves out the terminating zero. The reader comes from the record's own library,
    // so it has to be released while that library is still loaded.
    record->statusMessages = Bidi_zvxmlwrapGet_New(record->bidi, doc, sizeof doc - 1);
    ASSERT_NE(record->statusMessages, nullptr);
    zv::comm::FreeBidiCommonRec(record);
    zv::comm::FreeBidiCommonRec(nullptr);
}

TEST(BidiCommon, NoneLocalesAndMissingLibrariesAreHandled) {
    zv::test::TempDriverFolder folder;
    folder.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
    // The beginning decides: both values leave the record without a locale.
    for (const char *locale : {"none", "none_X"}) {
        BidiCommonRec *record = zv::comm::NewBidiCommonRec("u", folder.Path().c_str(), locale);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->locale, nullptr) << locale;
        zv::comm::FreeBidiCommonRec(record);
    }
    zv::test::TempDriverFolder empty;
    EXPECT_EQ(zv::comm::NewBidiCommonRec("u", empty.Path().c_str(), "ja"), nullptr);
}

}  // namespace
