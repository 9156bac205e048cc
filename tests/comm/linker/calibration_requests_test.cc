// The calibration halftone requests over an in-memory administrative table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "comm/ordo/ordo_values.h"
#include "tests/comm/device/xml_readback.h"
#include "tests/comm/linker/in_memory_admin.h"

namespace {

using zv::test::EtreeLines;
using zv::test::InMemoryAdmin;

// One calibration that Info can report. Medium and density default to 0, so the tests that don't
// filter on them can leave them out.
struct Calibration {
    uint32_t handle;
    uint8_t character;
    uint32_t type;
    uint16_t resolutionX, resolutionY;
    uint8_t medium = 0, density = 0;
};

// State behind the five table entries below. A test sets the counts and results before a request,
// and reads back what the entries recorded.
struct Fake : InMemoryAdmin {
    int listCount = 0;
    // Handles really written to the list, kept apart from listCount so that a test can report more
    // than it wrote.
    size_t listFilled = 0;
    int32_t listResult = 0;
    uint32_t flagsSeen = 0;
    std::vector<Calibration> calibrations;
    std::vector<uint32_t> infoAsked;
    // Values that Info finds in size and type on the first call of a search, before it writes
    // anything.
    uint32_t sizeIn = 0, typeIn = 0;
    int32_t dataResult = 0;
    int dataSize = 0;
    int32_t startResult = 0;
    // Start, data and end calls in the order they came, as text, so that one comparison checks
    // both order and arguments.
    std::vector<std::string> connectionCalls;
};

// The table entries are plain function pointers and can't capture the fixture, so they find their
// state through the context.
Fake &Of(CommContext *c) {
    return InMemoryAdmin::Of<Fake>(c);
}

// Writes listFilled handles but reports listCount. A failing result returns before the list or the
// count is touched.
int32_t List(CommContext *c, McdHandle list, int *count, uint32_t flags) {
    Fake &f = Of(c);
    f.flagsSeen = flags;
    if (f.listResult != 0) return f.listResult;
    EXPECT_EQ(Mcd_Mem_SetHandleSize(list, int32_t(f.listFilled * 4)), 0);
    // Fetched after the resize, so that it points at the block in its new size of 4 bytes per
    // handle.
    auto *handles = static_cast<uint32_t *>(list->data);
    for (size_t i = 0; i < f.listFilled; ++i) {
        // Entries past the calibrations get handles from 9000 up, which Info answers without
        // filling anything in.
        handles[i] = i < f.calibrations.size() ? f.calibrations[i].handle : uint32_t(9000 + i);
    }
    *count = f.listCount;
    return 0;
}

void SetTable(McdHandle table, std::initializer_list<uint8_t> bytes) {
    Mcd_Mem_SetHandleSize(table, int32_t(bytes.size()));
    if (bytes.size() != 0) std::memcpy(table->data, bytes.begin(), bytes.size());
}

// Reports the calibration with the asked handle. The three unnamed tables are left as they came,
// while cyan is set to zero bytes, so the reply shows both kinds of empty table.
int32_t Info(CommContext *c, uint32_t handle, uint32_t *size, DateTimeRec *dateTime,
             uint8_t *character, uint32_t *type, McdHandle yellow, McdHandle magenta,
             McdHandle cyan, McdHandle black, McdHandle, McdHandle, McdHandle, McdHandle lightBlack,
             uint8_t *resolutionType, uint16_t *resolutionX, uint16_t *resolutionY,
             uint8_t *density, uint8_t *medium, uint8_t *inputDepth, uint8_t *outputDepth) {
    Fake &f = Of(c);
    // An empty infoAsked marks the first call of a search, which is why the handle is pushed after
    // this check and why Answered clears the vector.
    if (f.infoAsked.empty()) {
        f.sizeIn = *size;
        f.typeIn = *type;
    }
    f.infoAsked.push_back(handle);
    // Handle 666 stands for a failing call. It is recorded first, so it still counts as asked.
    if (handle == 666) return -42;
    for (const Calibration &cal : f.calibrations) {
        if (cal.handle != handle) continue;
        *size = 0x100 + handle;
        // Big-endian fields, as the protocol client hands them out.
        const uint8_t time[] = {0x07, 0xEA, 0, 12, 0, 18, 0, 1, 0, 2, 0, 3, 0, 5};
        // 0x07EA is 2026, then month 12, day 18 and 01:02:03. The last field, 5, has no key in the
        // reply.
        std::memcpy(dateTime, time, sizeof time);
        *character = cal.character;
        *type = cal.type;
        SetTable(yellow, {1, 2});
        SetTable(magenta, {3});
        SetTable(cyan, {});
        SetTable(black, {4, 5, 6});
        SetTable(lightBlack, {7});
        *resolutionType = 8;
        *resolutionX = cal.resolutionX;
        *resolutionY = cal.resolutionY;
        *density = cal.density;
        *medium = cal.medium;
        *inputDepth = 8;
        *outputDepth = 2;
        return 0;
    }
    // An unknown handle succeeds with all outputs untouched, so the type stays at what the caller
    // passed in and a search goes on to the next handle.
    return 0;
}

int32_t Start(CommContext *c, int index) {
    Of(c).connectionCalls.push_back("start " + std::to_string(index));
    return Of(c).startResult;
}
int32_t End(CommContext *c, int index) {
    Of(c).connectionCalls.push_back("end " + std::to_string(index));
    return 0;
}
// Fills the whole block it is given, then reports dataSize, which may be larger than that block.
// The incoming size is logged before it is overwritten.
int32_t Data(CommContext *c, uint32_t handle, McdHandle data, int *size) {
    Fake &f = Of(c);
    f.connectionCalls.push_back("data " + std::to_string(handle) + " " + std::to_string(*size));
    std::memset(data->data, 0xAB, size_t(data->size));
    *size = f.dataSize;
    return f.dataResult;
}

std::string Long(const char *key, long value) {
    return "<long key=\"" + std::string(key) + "\">" + std::to_string(value) + "</long>";
}

// The six filters in the order the request carries them (the reader stops at a missing key).
std::string Filters(long download, long halftone, long x = 0, long y = 0, long medium = 0,
                    long density = 0) {
    return Long("download_type", download) + Long("halftone_type", halftone) +
           Long("resolution_x", x) + Long("resolution_y", y) + Long("calib_media_type", medium) +
           Long("density_characteristic", density);
}

class CalibrationRequests : public ::testing::Test {
protected:
    // Each test gets a new fixture, and with it a new fake, so no kept list or recorded call
    // carries over.
    CalibrationRequests() {
        fake.table.getCalibrationHandleListToBuf = &List;
        fake.table.getCalibrationHandleInfoFromBuf = &Info;
        fake.table.adminStart = &Start;
        fake.table.adminEnd = &End;
        fake.table.getCalibData = &Data;
    }
    // Keeps a list of the fake's calibrations.
    void Keep() {
        fake.listCount = int(fake.calibrations.size());
        fake.listFilled = fake.calibrations.size();
        // ASSERT_EQ leaves Keep alone, not the calling test, which would go on without a kept
        // list.
        ASSERT_EQ(fake.Request(0x1b056, "<dict/>").result, 0);
    }
    // The handle a filter request answers, 0 for no reply.
    int32_t Answered(const std::string &filters) {
        fake.infoAsked.clear();
        const auto reply = fake.Request(0x1b057, "<dict>" + filters + "</dict>");
        EXPECT_EQ(reply.result, 0);
        if (!reply.written) return 0;
        const std::string lines = EtreeLines(reply.text);
        // The handle is the first line of the reply; stoi stops at the line break after the
        // number.
        return std::stoi(lines.substr(std::strlen("/handle long ")));
    }
    Fake fake;
};

// 70000 - 65536 = 4464 is the count kept, and 0x1F0F & 0xFFF = 0xF0F are the flags passed on.
TEST_F(CalibrationRequests, ListKeepsTheLow16BitsOfTheCountAndPassesTwelveFlagBits) {
    fake.listCount = 70000;
    fake.listFilled = 70000;
    auto reply = fake.Request(0x1b056, "<dict>" + Long("getflag", 0x1F0F) + "</dict>");
    EXPECT_EQ(reply.result, 0);
    EXPECT_FALSE(reply.written);
    EXPECT_EQ(fake.flagsSeen, 0xF0Fu);
    EXPECT_EQ(fake.record()->calibrationHandleCount, 4464);
    ASSERT_NE(fake.record()->calibrationHandleList, nullptr);

    // The search reads the kept handles, and no more than the count kept.
    EXPECT_EQ(Answered(Filters(0, 0x10000)), 0);
    // No handle matches, so the search runs through the whole kept list and the number of calls
    // equals the kept count.
    EXPECT_EQ(fake.infoAsked.size(), 4464u);

    // A failing list leaves none kept; a request without text is refused.
    fake.listResult = -108;
    // The list from the first request is still held here, so this also shows that a failure drops
    // the earlier list.
    EXPECT_EQ(fake.Request(0x1b056, "<dict/>").result, -108);
    EXPECT_EQ(fake.record()->calibrationHandleList, nullptr);
    EXPECT_EQ(fake.record()->calibrationHandleCount, 0);
    EXPECT_EQ(fake.Request(0x1b056, "").result, -1);
    EXPECT_EQ(fake.Request(0x1b057, "<dict/>").result, -1) << "no kept list";
}

TEST_F(CalibrationRequests, CountBeyondTheListBlockIsNotReadPastIt) {
    // A plug-in that reports more handles than it wrote: only the written ones are asked for.
    fake.listCount = 50;
    // Three handles make a block of 12 bytes; a search trusting the count of 50 would read 188
    // bytes past it.
    fake.listFilled = 3;
    ASSERT_EQ(fake.Request(0x1b056, "<dict/>").result, 0);
    EXPECT_EQ(Answered(Filters(0, 0x10000)), 0);
    EXPECT_EQ(fake.infoAsked.size(), 3u);
}

// A filter of 0 leaves its property open, except for the halftone type, where 0 matches nothing.
// Types match when they share a bit above the low 16: 0x60000 skips 11 and 12 (0x10000) and takes
// 13 (0x20000). Download type 1 lands on character 3, and 2 on character 2. Once a horizontal
// resolution is given, the vertical one counts even when it is 0: 600 by 0 finds 11, but 1200 by 0
// doesn't find 15, which is 1200 by 1200.
TEST_F(CalibrationRequests, FiltersChooseTheFirstMatchingHandle) {
    fake.calibrations = {
        {11, 2, 0x10000, 600, 0},  {12, 3, 0x10000, 600, 0},     {13, 2, 0x20000, 600, 600, 4, 7},
        {14, 2, 0x00FF, 300, 300}, {15, 2, 0x40000, 1200, 1200},
    };
    Keep();
    struct Case {
        std::string filters;
        int32_t handle;
    } cases[] = {
        {Filters(0, 0x70000), 11},
        {Filters(1, 0x70000), 12},
        {Filters(2, 0x70000), 11},
        {Filters(0, 0), 0},
        {Filters(0, 0xFFFF), 0},  // low bits never match
        {Filters(0, 0x60000), 13},
        {Filters(0, 0x70000, 600, 0), 11},
        {Filters(0, 0x70000, 600, 600), 13},
        {Filters(0, 0x70000, 1200, 1200), 15},
        {Filters(0, 0x70000, 0, 0, 4), 13},
        {Filters(0, 0x70000, 0, 0, 0, 7), 13},
        {Filters(0, 0x70000, 0, 0, 0, 9), 0},
        {Filters(0, 0x70000, 1200, 0), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(Answered(c.filters), c.handle) << c.filters;
    // size and type of one call go into the next; the first starts from 0.
    EXPECT_EQ(fake.sizeIn, 0u);
    // Each search overwrites these two, so they show the first call of the last case.
    EXPECT_EQ(fake.typeIn, 0u);
}

TEST_F(CalibrationRequests, InformationReplyShape) {
    fake.calibrations = {{21, 2, 0x10003, 600, 600, 4, 7}};
    Keep();
    const auto reply = fake.Request(0x1b057, "<dict>" + Filters(0, 0x10000) + "</dict>");
    ASSERT_EQ(reply.result, 0);
    // Size 277 is 0x100 + 21 and type 65539 is 0x10003, with its low bits intact. Tables that are
    // empty or were never set read back as a single 00.
    EXPECT_EQ(EtreeLines(reply.text),
              "/handle long 21\n/size long 277\n/year long 2026\n/month long 12\n/day long 18\n"
              "/hour long 1\n/minute long 2\n/second long 3\n/character long 2\n"
              "/type long 65539\n/yellow_dhalf binary 0102\n/magenta_dhalf binary 03\n"
              "/cyan_dhalf binary 00\n/black_dhalf binary 040506\n"
              "/yellow_dhalf_lite binary 00\n/magenta_dhalf_lite binary 00\n"
              "/cyan_dhalf_lite binary 00\n/black_dhalf_lite binary 07\n"
              "/resolution_type long 8\n/resolution_x long 600\n/resolution_y long 600\n"
              "/density_characteristic long 7\n/target_medium_type long 4\n"
              "/input_data_depth long 8\n/halftone_output_data_depth long 2\n");

    // A failing information call ends the search; the release drops the list.
    fake.calibrations = {{666, 2, 0x10000, 0, 0}, {22, 2, 0x10000, 0, 0}};
    // The new list replaces the one kept above. Handle 22 would match, but 666 comes first and its
    // error ends the search.
    Keep();
    const auto failed = fake.Request(0x1b057, "<dict>" + Filters(0, 0x10000) + "</dict>");
    EXPECT_EQ(failed.result, -42);
    EXPECT_FALSE(failed.written);
    EXPECT_EQ(fake.Request(0x1b059, "").result, 0);
    EXPECT_EQ(fake.record()->calibrationHandleList, nullptr);
}

// The data call has to sit between start and end with the same index, 2. Its error must not skip
// the end, whereas a failed start leaves nothing to close.
TEST_F(CalibrationRequests, CalibrationDataIsReadBetweenOpenAndCloseOfTheResourceConnection) {
    fake.dataSize = 100000;  // more than the block: only the block is copied
    auto reply = fake.Request(0x1b058, "<dict>" + Long("handle", 5001) + "</dict>");
    ASSERT_EQ(reply.result, 0);
    const std::string lines = EtreeLines(reply.text);
    // rfind with position 0 tests for a prefix; the rest of the data is too long to compare or
    // print.
    EXPECT_EQ(lines.rfind("/handle long 5001\n/data binary abab", 0), 0u) << lines.substr(0, 80);
    // Two hex digits for each of the 65535 bytes in the block, not for the 100000 reported.
    EXPECT_EQ(lines.size(), std::string("/handle long 5001\n/data binary \n").size() + 2 * 65535);
    EXPECT_EQ(fake.connectionCalls,
              (std::vector<std::string>{"start 2", "data 5001 65535", "end 2"}));

    fake.connectionCalls.clear();
    fake.dataSize = 3;
    fake.dataResult = -7;
    reply = fake.Request(0x1b058, "<dict>" + Long("handle", 5001) + "</dict>");
    EXPECT_EQ(reply.result, -7);
    EXPECT_FALSE(reply.written);
    EXPECT_EQ(fake.connectionCalls,
              (std::vector<std::string>{"start 2", "data 5001 65535", "end 2"}));

    fake.connectionCalls.clear();
    fake.startResult = 4101;
    EXPECT_EQ(fake.Request(0x1b058, "<dict>" + Long("handle", 5001) + "</dict>").result, 4101);
    // The error of the start is passed on as it is, with neither a data call nor an end.
    EXPECT_EQ(fake.connectionCalls, (std::vector<std::string>{"start 2"}));
}

}  // namespace
