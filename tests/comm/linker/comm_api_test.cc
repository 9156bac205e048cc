/*
 * Drives a context through its life: creation, the administrative and job sides, and deletion. The
 * fixture puts test plug-ins in a temporary driver folder, and the URI and mode given at creation
 * decide which of them a side loads. The address of a log travels to the plug-in in the flags
 * argument, so the tests can see which entries were reached. Each side is initialized, started,
 * ended and terminated in that order, and a refused step has to leave the context fit for
 * deletion. The daemon route is tested by swapping the functions in the wrapper library's table
 * for fakes.
 */
#include "comm/linker/comm_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/common/vlpd_path.h"
#include "comm/linker/admin_ctrl.h"
#include "comm/linker/plugin_tables.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/comm/linker/test_plugin_log.h"

namespace {

// A driver folder holding the wrapper library, the standard-output plug-in, and the test
// administrative plug-ins under the names of the USB multi-channel (45 names) and USB-socket
// (44 names) plug-ins.
class CommApi : public ::testing::Test {
protected:
    CommApi() {
        folder.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        folder.Place(CONOUTR_PATH, "libcomm_conoutr.so");
        folder.Place(PLUGIN45_PATH, "libcomm_usbmuxr.so");
        folder.Place(PLUGIN44_PATH, "libcomm_usbpiper.so");
    }
    // The context carries the address of log in its flags, so a test has to delete it before the
    // fixture goes away.
    CommContext *Make(const char *uri, int32_t mode, const char *locale = "ja") {
        return commCreateContext("Office1", uri, folder.Path().c_str(), locale, mode,
                                 reinterpret_cast<uintptr_t>(&log));
    }
    zv::test::TempDriverFolder folder;
    TestPluginLog log{};
};

// The administrative side of a context is fully gone: no table, no type, no device record.
void ExpectNoAdministrativeSide(const CommContext *context) {
    EXPECT_EQ(context->adminTable, nullptr);
    EXPECT_EQ(context->bidiRec, nullptr);
    EXPECT_EQ(context->adminType, -1);
}

TEST(CommContextCreate, ModesDecideTheVlpdUri) {
    CommContext *direct =
        commCreateContext("q", "socket://192.168.0.5:9100", ZV_DRIVER_FOLDER, "ja", 1, 7);
    ASSERT_NE(direct, nullptr);
    // In mode 1 the socket URI is rewritten: the scheme becomes net, port 9100 is dropped and the
    // PDLType suffix is added. The device URI keeps its original form.
    EXPECT_STREQ(direct->vlpdUri, "net:192.168.0.5/PDLType=qlm");
    EXPECT_STREQ(direct->queueName, "q");
    EXPECT_STREQ(direct->deviceUri, "socket://192.168.0.5:9100");
    EXPECT_STREQ(direct->driverFolder, ZV_DRIVER_FOLDER);
    EXPECT_STREQ(direct->locale, "ja");
    EXPECT_EQ(direct->mode, 1);
    EXPECT_EQ(direct->flags, 7u);
    EXPECT_EQ(direct->jobType, 0);
    EXPECT_EQ(direct->adminType, 0);
    EXPECT_EQ(commAdminGetUtilHandle(direct), nullptr);
    commDeleteContext(direct);

    CommContext *daemon = commCreateContext("q", "foo://anything", ZV_DRIVER_FOLDER, "none", 0, 0);
    ASSERT_NE(daemon, nullptr);
    // Mode 0 takes the URI over unchanged, even with a scheme that means nothing to it.
    EXPECT_STREQ(daemon->vlpdUri, "foo://anything");
    commDeleteContext(daemon);

    EXPECT_EQ(commCreateContext("q", "foo://x", ZV_DRIVER_FOLDER, "ja", 2, 0), nullptr);
    EXPECT_EQ(commCreateContext(nullptr, "usb://x", ZV_DRIVER_FOLDER, "ja", 2, 0), nullptr);
    EXPECT_EQ(commCreateContext("q", "usb://x", ZV_DRIVER_FOLDER, nullptr, 2, 0), nullptr);
    // Deleting a null context must do nothing, so callers needn't check first.
    commDeleteContext(nullptr);
}

// Functions with a result answer -1, or null for the handle; those without one just have to
// return. The write gets a valid buffer and length, so the context is its one bad argument.
TEST(CommContextCreate, NullContextsAreRefusedEverywhere) {
    int32_t length = 1;
    EXPECT_EQ(commJobInitialize(nullptr, 0), -1);
    EXPECT_EQ(commJobStart(nullptr), -1);
    EXPECT_EQ(commJobWrite(nullptr, "x", &length), -1);
    EXPECT_EQ(commJobEnd(nullptr), -1);
    EXPECT_EQ(commAdminInitialize(nullptr, 0), -1);
    EXPECT_EQ(commAdminStart(nullptr), -1);
    EXPECT_EQ(commAdminGetStatus(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(commAdminEnd(nullptr), -1);
    EXPECT_EQ(commAdminCtrl(nullptr, 0x1b000, nullptr, 0, nullptr, nullptr), -1);
    EXPECT_EQ(commAdminGetUtilHandle(nullptr), nullptr);
    EXPECT_EQ(commBidiNew(nullptr), -1);
    commJobTerminate(nullptr);
    commAdminTerminate(nullptr);
    commBidiDestroy(nullptr);
}

// Walks the administrative side through its full order and checks after each step what the context
// and its device record hold.
TEST_F(CommApi, AdministrativePluginWithAll45NamesLoadsAndReadsTheContext) {
    CommContext *context = Make("multi_usb_lumo://Vendor/ModelX?serial=1", 2);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(commAdminInitialize(context, 0), 0);
    EXPECT_EQ(context->adminType, 7);
    ASSERT_NE(context->adminTable, nullptr);
    EXPECT_NE(context->adminTable->library, nullptr);
    ASSERT_NE(context->bidiRec, nullptr);
    BidiCommonRec *record = context->bidiRec->common;
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->vlpdUri, context->vlpdUri);
    EXPECT_STREQ(record->locale, "ja");
    // The handle given out is the record's own bidi, not a copy, so it lives no longer than the
    // administrative side.
    EXPECT_EQ(commAdminGetUtilHandle(context), record->bidi);
    ASSERT_NE(record->bidi, nullptr);
    EXPECT_EQ(std::string(record->bidi->driverFolder), folder.Path());

    // The plug-in answers with the length of the device's VLPD URI.
    EXPECT_EQ(commAdminStart(context), static_cast<int32_t>(std::strlen(context->vlpdUri)));
    // The start sets the control bit in the record, and commAdminEnd below clears it again.
    EXPECT_EQ(record->openBits, static_cast<uint32_t>(BIDI_OPEN_CONTROL));
    EXPECT_EQ(commAdminGetStatus(context, nullptr, nullptr), 0);
    EXPECT_STREQ(log.lastEntry, "getStatus");
    uint8_t simplex = 0;
    uint8_t duplex = 0;
    EXPECT_EQ(pluginGetPlexSupport(context, &simplex, &duplex), 0);
    EXPECT_STREQ(log.lastEntry, "getPlexSupport");
    AuthTypeList types{};
    // A null output passes through to the plug-in here, whereas the authentication query below
    // refuses one before calling it.
    EXPECT_EQ(pluginGetJobResultNoticeModesSupport(context, nullptr), 0);
    EXPECT_STREQ(log.lastEntry, "getJobResultNoticeModesSupport");
    const int callsBefore = log.calls;
    EXPECT_EQ(pluginGetAuthenticationTypeSupport(context, nullptr), -1);
    EXPECT_EQ(log.calls, callsBefore) << "a missing output never reaches the plug-in";
    EXPECT_EQ(pluginGetAuthenticationTypeSupport(context, &types), 0);

    // Planted by hand to show that ending the connection gives up a leftover buffer. The context
    // owns the block from here on, so the test doesn't free it.
    context->adminBuffer = static_cast<unsigned char *>(std::malloc(16));
    EXPECT_EQ(commAdminEnd(context), 0);
    EXPECT_EQ(context->adminBuffer, nullptr);
    EXPECT_EQ(record->openBits, 0u);
    commAdminTerminate(context);
    ExpectNoAdministrativeSide(context);
    commDeleteContext(context);
}

// One name short of 45 is enough to refuse the whole plug-in. No entry may have run by then, hence
// the zero calls in the log.
TEST_F(CommApi, AdministrativePluginWith44NamesIsRefusedWithoutLeftovers) {
    CommContext *context = Make("sock_usb_lumo://Vendor/ModelX", 2);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(commAdminInitialize(context, 0), -1);
    ExpectNoAdministrativeSide(context);
    // Using the context after the refusal must fail cleanly, as there is no table to call through.
    EXPECT_EQ(commAdminStart(context), -1);
    EXPECT_EQ(commAdminGetUtilHandle(context), nullptr);
    EXPECT_EQ(log.calls, 0);
    commDeleteContext(context);
}

TEST_F(CommApi, PluginsThatThisSystemDoesNotDeliverFailToLoad) {
    const struct {
        const char *uri;
        int32_t mode;
    } cases[] = {
        {"socket://192.0.2.1", 2}, {"socket://192.0.2.1", 1}, {"usb://V/M", 2}, {"foo://x", 2}};
    for (const auto &c : cases) {
        CommContext *context = Make(c.uri, c.mode);
        ASSERT_NE(context, nullptr) << c.uri;
        EXPECT_EQ(commAdminInitialize(context, 0), -1) << c.uri;
        // The context itself outlives the failed load and is still deleted by the caller.
        ExpectNoAdministrativeSide(context);
        commDeleteContext(context);
    }
}

// Neither commAdminEnd nor commAdminTerminate is called, so the deletion has to do both, and in
// that order: the plug-in's code must still be loaded when it closes the connection.
TEST_F(CommApi, DeletingAContextEndsAnOpenAdministrativeSideFirst) {
    CommContext *context = Make("multi_usb_lumo://Vendor/ModelX", 2);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(commAdminInitialize(context, 0), 0);
    // The test plug-in answers with the length of a URI, so success is a positive number here, not
    // 0.
    ASSERT_GT(commAdminStart(context), 0);
    EXPECT_EQ(log.ends, 0);
    commDeleteContext(context);  // the leak checker sees the device record and tables released
    EXPECT_EQ(log.ends, 1)
        << "the open connection was closed by the plug-in before it was unloaded";
}

TEST_F(CommApi, NoneLocalesLeaveTheDeviceRecordWithoutLocale) {
    for (const char *locale : {"none", "none_X"}) {
        CommContext *context = Make("multi_usb_lumo://V/M", 2, locale);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(commAdminInitialize(context, 0), 0);
        // With "ja" the record holds the locale; for both of these spellings the pointer stays
        // null, so readers of the record must allow for that.
        EXPECT_EQ(context->bidiRec->common->locale, nullptr) << locale;
        commDeleteContext(context);
    }
}

TEST_F(CommApi, AFailingWrapperLibraryFailsTheAdministrativeSide) {
    zv::test::TempDriverFolder bare;
    // The plug-in with all 45 names is in place and just the wrapper library is absent, so the
    // failure can't come from the plug-in.
    bare.Place(PLUGIN45_PATH, "libcomm_usbmuxr.so");
    CommContext *context =
        commCreateContext("q", "multi_usb_lumo://V/M", bare.Path().c_str(), "ja", 2, 0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(commAdminInitialize(context, 0), -1);
    ExpectNoAdministrativeSide(context);
    commDeleteContext(context);
}

// The job side has its own table and type, apart from the administrative side, which is never
// initialized here.
TEST_F(CommApi, JobSideLoadsTheStandardOutputPluginAndChecksArguments) {
    CommContext *context = Make("socket://192.0.2.1", 1);
    ASSERT_NE(context, nullptr);
    int32_t length = 0;
    EXPECT_EQ(commJobWrite(context, "x", &length), -1) << "no job plug-in yet";
    ASSERT_EQ(commJobInitialize(context, 0), 0);
    EXPECT_EQ(context->jobType, 1);
    EXPECT_EQ(commJobStart(context), 0);
    EXPECT_EQ(commJobWrite(context, "x", nullptr), -1);
    EXPECT_EQ(commJobWrite(context, nullptr, &length), -1);
    length = 0;
    // A length of 0 gets through the argument checks without putting anything on the test's own
    // standard output.
    EXPECT_EQ(commJobWrite(context, "", &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(commJobEnd(context), 0);
    commJobTerminate(context);
    EXPECT_EQ(context->jobType, -1);
    EXPECT_EQ(context->jobTable, nullptr);
    // After the terminate the context is back to refusing job calls, as it did before the
    // initialization.
    EXPECT_EQ(commJobStart(context), -1);

    // Filter mode with a transport scheme has no job plug-in.
    CommContext *transport = Make("multi_usb_lumo://V/M", 1);
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(commJobInitialize(transport, 0), -1);
    EXPECT_EQ(transport->jobType, -1);
    // The multi-channel plug-in file here is an administrative test plug-in without job entries.
    EXPECT_EQ(commJobInitialize(transport, 3), -1);
    commDeleteContext(transport);
    commDeleteContext(context);
}

// A stand-in for the wrapper library's daemon functions, reached through a handle's table.
int gSessions = 0;
// Counts released lists, so that a queue list left behind by the start shows up as a wrong number.
int gDestroyedLists = 0;
// "Office" is the start of "Office1", which is itself the start of "Office10", so a comparison by
// prefix in either direction would be caught. The array and both names are allocated here and
// released by FakeQueueListDestroy; the last two outputs stay untouched.
int FakeQueueList(const char *, int *count, char ***names, void **, void **) {
    *count = 2;
    *names = static_cast<char **>(std::calloc(2, sizeof(char *)));
    (*names)[0] = strdup("Office");
    (*names)[1] = strdup("Office1");
    return 0;
}
void FakeQueueListDestroy(int count, char **names, void *, void *) {
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
    ++gDestroyedLists;
}
// The session is the queue name's own pointer in disguise. It may be compared with null but never
// read through, and gSessions counts how many are open.
ZvSktSession *FakeNew(const char *queue, const char *, const char *, int) {
    ++gSessions;
    return reinterpret_cast<ZvSktSession *>(const_cast<char *>(queue));  // any non-null value
}
// Null is let through without counting, so gSessions can't fall below the number opened.
void FakeDestroy(ZvSktSession *session) {
    if (session != nullptr) --gSessions;
}
// Refuses a null session. The reply is allocated with strdup and passes to the caller; 7 is the
// length of "<dict/>", reported for request 0x1b052 alone.
int FakeControl(ZvSktSession *session, int requestId, const char *, int, char **reply, int *size) {
    if (session == nullptr) return -1;
    *reply = strdup("<dict/>");
    *size = requestId == 0x1b052 ? 7 : 0;
    return 0;
}

// Runs the same steps for a queue that is in the list and for one that isn't. The start answers 0
// for both, so a missing queue shows first in the session count and then in the -1 of the request.
TEST_F(CommApi, DaemonRouteMatchesTheQueueNameExactlyAndForwardsRequests) {
    for (const char *queue : {"Office1", "Office10"}) {
        CommContext *context =
            commCreateContext(queue, "foo://x", folder.Path().c_str(), "ja", 0, 0);
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(commAdminInitialize(context, 0), 0);
        EXPECT_EQ(context->adminType, 6);
        // The daemon route has a table but no plug-in library behind it.
        EXPECT_EQ(context->adminTable->library, nullptr);

        // Swap the handle's daemon functions for the stand-ins.
        VlpdUtilLibrary *table = commAdminGetUtilHandle(context)->table;
        // The swap has to come after the initialization, which makes the handle, and before the
        // start, which already lists the queues and opens the session.
        table->zvsktwrapQueueListNew = &FakeQueueList;
        table->zvsktwrapQueueListDestroy = &FakeQueueListDestroy;
        table->zvsktwrapNew = &FakeNew;
        table->zvsktwrapDestroy = &FakeDestroy;
        table->zvsktwrapControl = &FakeControl;
        // The counters are global, so each round of the loop starts them afresh.
        gSessions = 0;
        gDestroyedLists = 0;

        EXPECT_EQ(commAdminStart(context), 0);
        // The list is released once whether or not the queue was found in it.
        EXPECT_EQ(gDestroyedLists, 1);
        const bool served = std::strcmp(queue, "Office1") == 0;
        EXPECT_EQ(gSessions, served ? 1 : 0) << queue;

        char *reply = nullptr;
        int32_t replyLength = -5;
        EXPECT_EQ(commAdminCtrl(context, 0x1b052, "<dict/>", 7, &reply, &replyLength),
                  served ? 0 : -1);
        if (served) {
            EXPECT_STREQ(reply, "<dict/>");
            EXPECT_EQ(replyLength, 7);
        }
        // The reply belongs to the caller. It starts as null, which free accepts, so the round
        // without a session needs no case of its own.
        std::free(reply);
        EXPECT_EQ(commAdminEnd(context), 0);
        EXPECT_EQ(gSessions, 0);
        commDeleteContext(context);
    }
}

TEST_F(CommApi, RequestsWithoutAHandlerAnswerByTheTable) {
    CommContext *context = Make("multi_usb_lumo://V/M", 2);
    ASSERT_NE(context, nullptr);
    ASSERT_EQ(commAdminInitialize(context, 0), 0);
    // Neither a real pointer nor null, so any write to it would show. It must not be freed.
    char *reply = reinterpret_cast<char *>(1);
    int32_t length = 99;
    // An unknown ID counts as success, so a caller can't tell from the result alone that a reply
    // was written.
    EXPECT_EQ(commAdminCtrl(context, 0x12345, nullptr, 0, &reply, &length), 0);
    EXPECT_EQ(reply, reinterpret_cast<char *>(1)) << "unknown IDs leave the reply alone";
    EXPECT_EQ(length, 99);
    commDeleteContext(context);
}

}  // namespace
