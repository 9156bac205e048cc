/*
 * Checks the time zone, clock and tick functions against zones chosen through TZ. ScopedTz keeps
 * each zone to its own scope. The bias is counted in minutes as UTC minus local time, so zones
 * east of UTC are negative.
 */
#include "comm/common/wcl_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Runs a test body under a TZ value and restores the old one.
class ScopedTz {
public:
    explicit ScopedTz(const char *tz) {
        // Copied, because setenv may invalidate the pointer from getenv. An empty optional records
        // that TZ was unset, which differs from set but empty.
        if (const char *old = std::getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        // Makes the C library read the changed TZ.
        tzset();
    }
    ~ScopedTz() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(TimeZone, BiasAndResultFollowTz) {
    // POSIX TZ offsets have the same sign as the bias: UTC+5:30 lies west and gives 5 * 60 + 30 =
    // 330.
    const struct {
        const char *tz;
        int32_t bias;
    } cases[] = {
        {"UTC-1", -60},  // one hour east of UTC, no daylight-saving time
        {"UTC+5:30", 330},
        {"UTC", 0},
    };
    for (const auto &c : cases) {
        ScopedTz tz(c.tz);
        ZrWclTimeZoneInformation info{};
        info.StandardDate.wDay = 9;
        EXPECT_EQ(zrWclGetTimeZoneInformation(&info), 2u) << c.tz;
        EXPECT_EQ(info.Bias, c.bias) << c.tz;
        EXPECT_EQ(info.StandardDate.wMonth, 0);
        EXPECT_EQ(info.StandardDate.wDay, 9) << "other fields are left alone";
        EXPECT_EQ(info.StandardBias, 0);
        EXPECT_EQ(info.DaylightBias, -60);
    }
}

TEST(TimeZone, BiasAcrossTheEndOfAYear) {
    // 23:30 UTC on 31 December is 01:30 on 1 January two hours east.
    std::tm utc{};
    utc.tm_year = 126;
    utc.tm_mon = 11;
    utc.tm_mday = 31;
    utc.tm_yday = 364;
    utc.tm_hour = 23;
    utc.tm_min = 30;
    std::tm local{};
    local.tm_year = 127;
    local.tm_mon = 0;
    local.tm_mday = 1;
    local.tm_yday = 0;
    local.tm_hour = 1;
    local.tm_min = 30;
    // tm_yday drops from 364 to 0 here, so the year must count too: 1440 + 90 - 1410 = 120 minutes
    // ahead.
    EXPECT_EQ(zv::comm::TimeZoneBias(utc, local), -120);
    // And the other way round, west of UTC.
    EXPECT_EQ(zv::comm::TimeZoneBias(local, utc), 120);
}

TEST(TimeZone, LocalAndSystemTimeDifferByTheZone) {
    ScopedTz tz("UTC-3");
    ZrWclSystemTime local{};
    ZrWclSystemTime utc{};
    zrWclGetLocalTime(&local);
    zrWclGetSystemTime(&utc);
    const int localMinutes = local.wHour * 60 + local.wMinute;
    const int utcMinutes = utc.wHour * 60 + utc.wMinute;
    // Handles local time past midnight: 60 - 1320 + 1440 = 180.
    EXPECT_EQ(((localMinutes - utcMinutes) + 1440) % 1440, 180);
    EXPECT_GE(utc.wYear, 2024);
    EXPECT_EQ(utc.wMilliseconds, 0);
}

TEST(Ticks, TickCountAdvancesWithSleep) {
    const uint32_t before = zrWclGetTickCount();
    const auto start = std::chrono::steady_clock::now();
    zrWclSleep(120);
    const auto slept = std::chrono::steady_clock::now() - start;
    const uint32_t after = zrWclGetTickCount();
    EXPECT_GE(slept, std::chrono::milliseconds(120));
    // Unsigned subtraction stays right when the counter wraps.
    EXPECT_GE(static_cast<uint32_t>(after - before), 119u);
    EXPECT_LT(static_cast<uint32_t>(after - before), 5000u);
}

}  // namespace
