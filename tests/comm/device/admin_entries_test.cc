// The administrative entries every plug-in shares, called directly on a context whose device
// record has its control connection open to the simulated printer in process.
#include "comm/device/admin_entries.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "comm/common/mcd_handle.h"
#include "comm/device/ordo_connections.h"
#include "tests/comm/ordo/hook_double.h"

namespace zv::ordo::test {
namespace {

// A context of a plug-in type whose device record has its control connection open.
struct Device {
    // The order of these members matters. They are built from top to bottom, so the engine exists
    // before the hook that uses it and the record before the link that points to it, and they are
    // destroyed in reverse.
    zvsim::Engine engine;
    SimHook sim;
    BidiCommonRec record{};
    CommBidiRec link{&record};
    CommContext context{};
    char uri[32] = "usb://sim/PDLType=qlm";

    // The state text sets up the simulated printer before the connection opens. An empty one takes
    // the default printer.
    explicit Device(int32_t adminType, const std::string &state = "")
        : engine(make_engine(state)), sim(engine) {
        record.vlpdUri = uri;
        context.bidiRec = &link;
        context.adminType = adminType;
        // A fatal assertion cannot be used in a constructor, so a failed open is reported and the
        // test goes on.
        EXPECT_EQ(z_ordoOpen(&record, BIDI_CONNECTION_CONTROL, false), 0);
    }
    // The record was not made on the heap and its vlpdUri points at the array above, so just the
    // connection text is freed. Some tests close the connection themselves, so this close can be
    // the second one for the slot.
    ~Device() {
        z_ordoClose(&record, BIDI_CONNECTION_CONTROL);
        std::free(record.connectionUri);
    }
    // Writes seen by the hook so far. Tests compare the number before and after a call to show
    // that nothing was sent.
    std::size_t controlWrites() { return sim.hook().on("write").size(); }
};

// Calls an entry with every pointer argument aimed into its own slot of a canary area and every
// other argument 0x5A.
constexpr std::size_t kSlot = 512;
// The type decides the value: a pointer in slot 2 points 2 * 512 = 1024 bytes into the area, and a
// number becomes 90.
template <typename T>
T Argument(unsigned char *canary, std::size_t slot) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(canary + kSlot * slot);
    } else {
        return static_cast<T>(0x5A);
    }
}
// The argument types and the indices expand side by side, so the first argument after the context
// gets slot 0, the next slot 1, and so on.
template <typename... Args, std::size_t... I>
int32_t CallWithCanaries(int32_t (*entry)(CommContext *, Args...), CommContext *context,
                         unsigned char *canary, std::index_sequence<I...>) {
    return entry(context, Argument<Args>(canary, I)...);
}
// Deduces the argument types from the entry's own signature, so entries with different parameter
// lists can be called in one way.
template <typename... Args>
int32_t CallWithCanaries(int32_t (*entry)(CommContext *, Args...), CommContext *context,
                         unsigned char *canary) {
    return CallWithCanaries(entry, context, canary, std::index_sequence_for<Args...>{});
}

TEST(SharedAdminEntries, TheEntriesWithNothingToReportAnswerZeroAndLeaveEveryOutputAlone) {
    Device device(ADMIN_PLUGIN_USBMUX);
    // Static because the lambdas below capture nothing and can still reach it. It has room for 24
    // arguments after the context; an entry with more would need a larger area.
    static std::array<unsigned char, kSlot * 24> canary;
    canary.fill(0xC5);
    // The canary is filled just once, so after one entry writes to it the entries that follow fail
    // as well. The first name reported is the one to look at.
    const auto untouched = canary;
    const std::size_t writes = device.controlWrites();
// Pairs the entry's name with a lambda without captures, which converts to a plain function
// pointer and hides the differing signatures.
#define ZV_CASE(entry)                                                                     \
    {                                                                                      \
#entry, [](CommContext * c) { return CallWithCanaries(&entry, c, canary.data()); } \
    }
    const std::pair<const char *, int32_t (*)(CommContext *)> entries[] = {
        ZV_CASE(getStatus),
        ZV_CASE(getComponentModel),
        ZV_CASE(getOptionalUnitsSupport),
        ZV_CASE(getManagementLevelSupport),
        ZV_CASE(getSecuredSupport),
        ZV_CASE(getVaultPrintSupport),
        ZV_CASE(getAuthenticationTypeSupport),
        ZV_CASE(getMustAuthentication),
        ZV_CASE(getSpecificationID),
        ZV_CASE(getFirmwareInfo),
        ZV_CASE(getFinishingList),
        ZV_CASE(getInserterSupport),
        ZV_CASE(getFinisherPathInfo),
        ZV_CASE(getFinisherInfo2),
        ZV_CASE(getFinishingList2),
        ZV_CASE(getOutputBinList),
        ZV_CASE(getOutputBinInfo),
        ZV_CASE(getMediumLibrary),
        ZV_CASE(getFileBoxList),
        ZV_CASE(getFileBoxInfo),
        ZV_CASE(getFormList),
        ZV_CASE(getFormInfo),
        ZV_CASE(get_ProfileHandleListToBuf),
        ZV_CASE(get_ProfileHandleInfoFromBuf),
        ZV_CASE(getResolutionsSupported),
        ZV_CASE(getFAXComponentInstanceList),
        ZV_CASE(getFaxLineIdentifier),
        ZV_CASE(getFaxLineType),
        ZV_CASE(getIPFaxCommunicationMode),
        ZV_CASE(getFaxLineIdentifierSupported),
        ZV_CASE(getUserIDFromString),
        ZV_CASE(checkUserPassword),
        ZV_CASE(getJobResultNoticeModesSupport),
    };
#undef ZV_CASE
    // Has to be raised or lowered along with the table, so that a row lost by accident is noticed.
    EXPECT_EQ(std::size(entries), 33u);
    for (const auto &[name, call] : entries) {
        EXPECT_EQ(call(&device.context), 0) << name;
        EXPECT_TRUE(canary == untouched) << name;
    }
    // Nothing went to the printer.
    EXPECT_EQ(device.controlWrites(), writes);
}

TEST(SharedAdminEntries, ForwardersWithoutADeviceRecordAnswerMinusOne) {
    CommBidiRec emptyLink{};
    CommContext context{};
    context.adminType = ADMIN_PLUGIN_USBMUX;
    for (CommContext *c : {static_cast<CommContext *>(nullptr), &context}) {
        // Together with the outer loop this covers a null context, a context without a link, and a
        // link whose record is null. The same -1 is expected at each of these stages.
        for (CommBidiRec *link : {static_cast<CommBidiRec *>(nullptr), &emptyLink}) {
            context.bidiRec = link;
            int count = 0, kind = 0;
            int32_t v[13] = {};
            uint8_t bytes[2] = {};
            EXPECT_EQ(getInputTrayList(c, nullptr, &count), -1);
            EXPECT_EQ(getInputTrayInfo(c, nullptr, 0, nullptr), -1);
            EXPECT_EQ(getPlexSupport(c, &bytes[0], &bytes[1]), -1);
            EXPECT_EQ(getDigregData(c, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                    &v[8], &v[9], &v[10], &v[11], &v[12]),
                      -1);
            EXPECT_EQ(getCalibrationHandleListToBuf(c, nullptr, &count, 0), -1);
            EXPECT_EQ(getCalibData(c, 1, nullptr, &count), -1);
            EXPECT_EQ(
                getDateTime(c, &kind, &v[0], &v[1], &v[2], nullptr, &v[3], &v[4], &v[5], &v[6]),
                -1);
            EXPECT_EQ(setDateTime(c, &kind), -1);
        }
    }
}

TEST(SharedAdminEntries, TheCalibrationListWritesItsCountOnlyAfterASuccessfulCall) {
    // One handle serves both blocks below and is disposed of after the second.
    McdHandle list = Mcd_Mem_NewHandle(0);
    ASSERT_NE(list, nullptr);
    {
        Device device(ADMIN_PLUGIN_USBMUX);
        const std::size_t writes = device.controlWrites();
        int count = -5;
        // A null count or a null list is refused before anything is written to the printer.
        EXPECT_EQ(getCalibrationHandleListToBuf(&device.context, list, nullptr, 0), -1);
        EXPECT_EQ(getCalibrationHandleListToBuf(&device.context, nullptr, &count, 0), -1);
        EXPECT_EQ(device.controlWrites(), writes);
        // The printer holds no calibration service: its status comes back, the count stays.
        EXPECT_GT(getCalibrationHandleListToBuf(&device.context, list, &count, 0), 0);
        EXPECT_EQ(count, -5);
    }
    {
        // A service that keeps no calibration kind: success with no handles.
        Device device(ADMIN_PLUGIN_USBMUX, "attr 2013 129 u8:1 u8:3\n");
        // Preset to a value no list can have, so the 0 expected below proves that the count was
        // written.
        int count = -5;
        EXPECT_EQ(getCalibrationHandleListToBuf(&device.context, list, &count, 0), 0);
        EXPECT_EQ(count, 0);
    }
    Mcd_Mem_DisposeHandle(list);
}

TEST(SharedAdminEntries, ForwardersWithoutAConnectionPassTheClientsMissingResult) {
    Device device(ADMIN_PLUGIN_USBMUX);
    // No connection behind the slot: the client's -50 comes back as it is.
    z_ordoClose(&device.record, BIDI_CONNECTION_CONTROL);
    // The record is still attached, so the check that answers -1 passes and the failure comes from
    // further down.
    uint8_t simplex = 0, duplex = 0;
    EXPECT_EQ(getPlexSupport(&device.context, &simplex, &duplex), -50);
    // Preset to 77 to show that the size is overwritten even when the call fails.
    int size = 77;
    EXPECT_EQ(getCalibData(&device.context, 1, nullptr, &size), -50);
    // The size comes back whatever the result.
    EXPECT_EQ(size, 0);
}

time_t SundayMorning() {
    // Sunday 2026-12-20 10:20:30 in the zone the test sets.
    struct tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 20;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 30;
    // Lets mktime work out whether daylight-saving time applies. It reads the zone at the moment
    // of the call, so TZ must be set before this clock is asked.
    local.tm_isdst = -1;
    return mktime(&local);
}

TEST(SharedAdminEntries, SetDateTimeSendsTheLocalTimeWithSundayAsSevenAndMilliseconds) {
    const char *oldZone = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string kept = oldZone != nullptr ? oldZone : "";
    setenv("TZ", "America/New_York", 1);
    tzset();
    // Process-wide, so it must be set back to null below, or later tests would be given this
    // Sunday as the current time.
    zv::comm::set_wall_clock(&SundayMorning);
    Device device(ADMIN_PLUGIN_WSVC);
    int kind = -7;
    EXPECT_EQ(setDateTime(&device.context, &kind), 0);
    // Success leaves the error kind as it was preset.
    EXPECT_EQ(kind, -7);
    const zvsim::Bytes &clock = device.engine.state().clock;
    ASSERT_GE(clock.size(), 8u);
    // The printer holds the clock as two big-endian words. The date packs the year from bit 20,
    // the month from 16, the day from 11 and the weekday from 8, so this Sunday begins with the
    // bytes 7E AC A7.
    const uint32_t date = uint32_t(clock[0]) << 24 | clock[1] << 16 | clock[2] << 8 | clock[3];
    const uint32_t time = uint32_t(clock[4]) << 24 | clock[5] << 16 | clock[6] << 8 | clock[7];
    EXPECT_EQ(date >> 20, 2026u);
    EXPECT_EQ((date >> 16) & 0xF, 12u);
    EXPECT_EQ((date >> 11) & 0x1F, 20u);
    // struct tm counts Sunday as 0, but the printer is sent 7.
    EXPECT_EQ((date >> 8) & 0x7, 7u);
    // 10 is the local hour. In UTC it would be 15, as New York is five hours behind in December.
    EXPECT_EQ(time >> 24, 10u);
    EXPECT_EQ((time >> 16) & 0xFF, 20u);
    // Seconds travel as milliseconds in the low 16 bits: 30 * 1000 = 30000. Even 59999 fits.
    EXPECT_EQ(time & 0xFFFF, 30000u);
    zv::comm::set_wall_clock(nullptr);
    if (oldZone != nullptr) {
        setenv("TZ", kept.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(SharedAdminEntries, GetDateTimeReportsTheErrorKindOfThePluginTypeAndResult) {
    struct Case {
        int32_t type;
        bool connected;
        std::string state;
        int32_t result;  // 0: success, 1: any negative result
        // -7 is the preset, so in this column it means that the call must not write a kind.
        int kind;
    };
    // Without a connection the kind depends on the plug-in type, and one type writes none at all.
    // A status returned by the printer itself gives 5, and success writes nothing.
    const Case cases[] = {
        {ADMIN_PLUGIN_WSVC, false, "", -1, 1},
        {ADMIN_PLUGIN_USBMUX, false, "", -1, 2},
        {ADMIN_PLUGIN_LUMOZRIO, false, "", -1, 2},
        {ADMIN_PLUGIN_BUILTIN_VLPD, false, "", -1, -7},
        {ADMIN_PLUGIN_USBMUX, true, "fault status GetDateTime 9\n", 9, 5},
        {ADMIN_PLUGIN_WSVC, true, "clock 2020-03-04 14:30:30\n", 0, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.state);
        Device device(c.type, c.state);
        // The constructor opens the connection every time, so rows without one close it again
        // here.
        if (!c.connected) z_ordoClose(&device.record, BIDI_CONNECTION_CONTROL);
        int kind = -7, t[7] = {};
        char weekday[16] = {};
        const int32_t result = getDateTime(&device.context, &kind, &t[0], &t[1], &t[2], weekday,
                                           &t[3], &t[4], &t[5], &t[6]);
        // The -1 in the table stands for any negative result, while 0 and positive statuses must
        // match exactly.
        if (c.result < 0) {
            EXPECT_LT(result, 0);
        } else {
            EXPECT_EQ(result, c.result);
        }
        EXPECT_EQ(kind, c.kind);
        if (c.result == 0) {
            EXPECT_EQ(t[0], 2020);
            EXPECT_EQ(t[5], 30);
        }
    }
}

}  // namespace
}  // namespace zv::ordo::test
