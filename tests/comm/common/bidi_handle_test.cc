/*
 * Checks how a driver folder's wrapper library is bound to a handle, how the handle is released
 * and what the forwarding calls answer without a binding. A temporary folder supplies the library
 * as a link in its "Bidi" subfolder; Bidi_Create looks it up there and fills the handle's function
 * table. A failed creation gives null, never a half-bound handle, and Bidi_Destroy ends the life
 * of a good one.
 */
#include "comm/common/bidi_handle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/comm/common/temp_driver_folder.h"
#include "tests/support/heap_probe.h"

namespace {

TEST(BidiCreate, BindsTheWrapperLibraryOfTheDriverFolder) {
    zv::test::TempDriverFolder folder;
    folder.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
    BidiHandle handle = Bidi_Create(folder.Path().c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->driverFolder, folder.Path());
    EXPECT_EQ(handle->daemonControlPort, 0);
    ASSERT_NE(handle->table, nullptr);
    EXPECT_NE(handle->table->library, nullptr);
    EXPECT_NE(handle->table->zvsktwrapQueueListNew, nullptr);
    EXPECT_NE(handle->table->zvxmlwrapGet_BinaryFromArray, nullptr);
    Bidi_Destroy(handle);
}

TEST(BidiCreate, RefusesALibraryThatLacksOneName) {
    zv::test::TempDriverFolder folder;
    folder.Place(VLPD_UTILR_MISSING_ONE_PATH, "libvlpd_utilr.so");
    EXPECT_EQ(Bidi_Create(folder.Path().c_str()), nullptr);
    // Loading the same file directly fails too, so the refusal comes from the missing name and not
    // from the folder lookup.
    EXPECT_EQ(z_LoadBidiLibrary(VLPD_UTILR_MISSING_ONE_PATH), nullptr);
}

TEST(BidiCreate, FailsWithoutFolderOrLibrary) {
    EXPECT_EQ(Bidi_Create(nullptr), nullptr);
    zv::test::TempDriverFolder empty;
    EXPECT_EQ(Bidi_Create(empty.Path().c_str()), nullptr);
    // A folder name of 4096 characters is longer than a Linux path may be, and must fail like a
    // missing library.
    EXPECT_EQ(Bidi_Create(std::string(4096, 'a').c_str()), nullptr);
}

TEST(BidiDestroy, AHandleWithoutLibraryIsReleasedWithoutCallingIntoIt) {
    if (!zv::test::kHeapProbe) GTEST_SKIP() << "needs the address sanitizer to see what was freed";
    // Built by hand with calloc, so the table is null. The folder text comes from strdup because
    // Bidi_Destroy releases it along with the handle.
    auto *handle = static_cast<BidiHandle>(std::calloc(1, sizeof(BidiHandleRec)));
    handle->driverFolder = strdup("/nowhere");
    // The address is saved first, since the handle's fields can no longer be read after
    // Bidi_Destroy.
    const void *folderCopy = handle->driverFolder;
    Bidi_Destroy(handle);
    EXPECT_FALSE(zv::test::HeapHolds(folderCopy));
    EXPECT_FALSE(zv::test::HeapHolds(handle));
    Bidi_Destroy(nullptr);
}

TEST(BidiForwarders, AnswerTheirEmptyResultsWithoutABinding) {
    BidiHandleRec unbound{};
    // A null handle and a handle with a null table have to give the same answers.
    for (BidiHandle handle : {static_cast<BidiHandle>(nullptr), &unbound}) {
        int count = 5;
        char **names = nullptr;
        long value = 7;
        EXPECT_EQ(Bidi_zvsktwrapQueueListNew(handle, &count, &names, nullptr, nullptr), -1);
        EXPECT_EQ(Bidi_zvsktwrapNew(handle, "q", "ja"), -1);
        EXPECT_EQ(Bidi_zvsktwrapControl(handle, 0x1b000, "", 0, nullptr, nullptr), -1);
        Bidi_zvsktwrapDestroy(handle);
        Bidi_zvsktwrapQueueListDestroy(handle, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(Bidi_zvxmlwrapSet_New(handle), nullptr);
        EXPECT_EQ(Bidi_zvxmlwrapSet_Long(handle, nullptr, "k", 1), -1);
        EXPECT_EQ(Bidi_zvxmlwrapSet_Destroy(handle, nullptr, nullptr, nullptr, 0), -1);
        EXPECT_EQ(Bidi_zvxmlwrapGet_New(handle, "<dict/>", 7), nullptr);
        // The value and count getters answer 0 here, where most other forwarders give -1 or null,
        // and the caller's value keeps its 7.
        EXPECT_EQ(Bidi_zvxmlwrapGet_Long(handle, nullptr, "k", &value, 0), 0);
        EXPECT_EQ(value, 7);
        EXPECT_EQ(Bidi_zvxmlwrapGet_ArrayCount(handle, nullptr, "k", &count), 0);
        EXPECT_EQ(Bidi_zvxmlwrapGet_CloseDict(handle, nullptr), -1);
        EXPECT_EQ(Bidi_zvxmlwrapGet_Destroy(handle, nullptr), -1);
    }
}

}  // namespace
