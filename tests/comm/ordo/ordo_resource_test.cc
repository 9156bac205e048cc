// Resource download on a resource connection to the simulated printer, its bounds, and the
// log-list creators over the record read the client does not offer.
#include "comm/ordo/ordo_resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/ordo/ordo_glue.h"
#include "tests/comm/ordo/ex_printer.h"

namespace zv::ordo::test {
namespace {

// Resource 2001 in three parts: 29, 29, then 1 bytes.
const std::string kResource =
    "resource 2001 text:aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
    "resource 2001 text:bbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n"
    "resource 2001 text:c\n"
    "resource 2002 text:whole\n";

// Holds one open resource connection for a test. The destructor body runs before the printer
// member is destroyed, so the close still has a simulated printer to talk to.
struct ResourceConnection {
    Printer printer;
    ordoGlueRec *resource = nullptr;
    explicit ResourceConnection(const std::string &state) : printer(state) {
        EXPECT_EQ(glue_ordoOpen("usb://sim", printer.sim.transport(), ORDO_BIND_RESOURCE, &resource,
                                nullptr),
                  0);
    }
    ~ResourceConnection() {
        // The close takes the address of the pointer because it also has to null the caller's
        // copy.
        EXPECT_EQ(glue_ordoResourceClose(&resource), 0);
        EXPECT_EQ(resource, nullptr);
    }
};

// Takes the length from the reported size, not from a terminator, so a wrong size shows up as a
// wrong string.
std::string text(McdHandle handle, uint32_t size) {
    return std::string(static_cast<const char *>(handle->data), size);
}

TEST(OrdoResource, PartsArriveInOrderInOneHandle) {
    ResourceConnection c(kResource);
    McdHandle handle = Mcd_Mem_NewHandleClear(200);
    // 77 is a junk start value; it has to be overwritten by the download.
    uint32_t size = 77;
    ASSERT_EQ(glue_ordoAquireResource(c.resource, 2001, handle, &size), 0);
    EXPECT_EQ(size, 59u);
    // The 200-byte handle ends at exactly 29 + 29 + 1 = 59 bytes, so the download also shrinks it.
    EXPECT_EQ(handle->size, 59);
    EXPECT_EQ(text(handle, size), std::string(29, 'a') + std::string(29, 'b') + "c");
    // The next download starts afresh, and a resource of one part needs no continuation.
    ASSERT_EQ(glue_ordoAquireResource(c.resource, 2002, handle, &size), 0);
    EXPECT_EQ(text(handle, size), "whole");
    Mcd_Mem_DisposeHandle(handle);
}

TEST(OrdoResource, ARefusedRequestReturnsItsStatusWithNothingHeld) {
    ResourceConnection c(kResource);
    McdHandle handle = Mcd_Mem_NewHandleClear(4);
    uint32_t size = 77;
    // The state defines no resource 4242. The answer 3 comes back unchanged and size drops from 77
    // to 0.
    EXPECT_EQ(glue_ordoAquireResource(c.resource, 4242, handle, &size), 3);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(glue_ordoAquireResource(c.resource, 2001, nullptr, &size), -50);
    EXPECT_EQ(glue_ordoAquireResource(nullptr, 2001, handle, &size), -50);
    EXPECT_EQ(glue_ordoAquireResource(c.resource, 2001, handle, nullptr), -50);
    Mcd_Mem_DisposeHandle(handle);
}

TEST(OrdoResource, PartsBeyondTheBoundsAreRefusedAndTheSizeStaysWhatIsHeld) {
    McdHandle handle = Mcd_Mem_NewHandleClear(1);
    const uint8_t part[4] = {1, 2, 3, 4};
    uint32_t size = 0;
    ASSERT_TRUE(append_resource_part(handle, &size, part, 4));
    // An empty part may come with a null pointer; it succeeds and leaves the 4 bytes held as they
    // are.
    ASSERT_TRUE(append_resource_part(handle, &size, nullptr, 0));
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(handle->size, 4);
    // The 65536th part, and a part that would pass 16 MiB, are not taken.
    EXPECT_TRUE(within_resource_bounds(kOrdoResourcePartLimit - 1, 4, 4));
    EXPECT_FALSE(within_resource_bounds(kOrdoResourcePartLimit, 4, 4));
    EXPECT_TRUE(within_resource_bounds(1, kOrdoResourceByteLimit - 4, 4));
    // The arguments are the parts so far, the bytes held and the next part's length. Limit - 4 + 4
    // just fits, while limit - 2 + 4 is 2 over.
    EXPECT_FALSE(within_resource_bounds(1, kOrdoResourceByteLimit - 2, 4));
    // A total already above the limit is refused even for an empty part.
    EXPECT_FALSE(within_resource_bounds(1, kOrdoResourceByteLimit + 1, 0));
    Mcd_Mem_DisposeHandle(handle);
}

TEST(OrdoLogLists, TheRecordReadIsNotOfferedSoNoListIsMade) {
    Printer printer("");
    // A fake address that is only compared, never followed; it shows that a refusal leaves the
    // caller's pointer alone.
    auto *marker = reinterpret_cast<JobLogList *>(0x1);
    JobLogList *jobs = marker;
    EXPECT_EQ(glue_ordoJobLogListCreate(printer.control, 1, 0, 0, 0, 0, &jobs), 7);
    EXPECT_EQ(glue_ordoJobLogListCreate(printer.control, 0, 0, 0, 0, 0, &jobs), 7);
    EXPECT_EQ(jobs, marker);
    ServiceCallLogList *calls = nullptr;
    EXPECT_EQ(glue_ordoServiceCallLogListCreate(printer.control, 0, 0, 0, 0, 0, &calls), 7);
    EXPECT_EQ(calls, nullptr);
    // Missing arguments give 15850 instead of 7, so they are checked before the refusal of the
    // record read.
    EXPECT_EQ(glue_ordoJobLogListCreate(nullptr, 0, 0, 0, 0, 0, &jobs), 15850);
    EXPECT_EQ(glue_ordoServiceCallLogListCreate(printer.control, 0, 0, 0, 0, 0, nullptr), 15850);
    EXPECT_EQ(printer.requests(), 0u);
}

}  // namespace
}  // namespace zv::ordo::test
