// The finishing list: its cap of twelve entries, the refused zero value and the 1-based reads.
#include "comm/ordo/ordo_finishing.h"

#include <gtest/gtest.h>

namespace {

// Owns one list for the length of a test and disposes of it even when an ASSERT leaves early.
// Copying it would dispose of the same handle twice.
struct FinList {
    McdHandle handle = glue_ordoCreateFinList();
    ~FinList() { glue_ordoDisposeFinList(handle); }
};

TEST(OrdoFinishingTest, KeepsTwelveEntriesInOrderAndRefusesTheThirteenth) {
    FinList list;
    ASSERT_NE(list.handle, nullptr);
    EXPECT_EQ(glue_ordoGetFinListNum(list.handle), 0);
    // The three values differ within an entry and between entries, so a swapped field or a shifted
    // entry is noticed. The largest third value, 12000, still fits int16_t.
    for (int i = 1; i <= 12; ++i) {
        ASSERT_EQ(glue_ordoAddFinList(list.handle, static_cast<uint8_t>(i),
                                      static_cast<uint8_t>(100 + i), 1000 * i),
                  0);
    }
    EXPECT_EQ(glue_ordoAddFinList(list.handle, 1, 2, 3), -50);
    // The refused entry has not raised the count.
    EXPECT_EQ(glue_ordoGetFinListNum(list.handle), 12);
    for (int i = 1; i <= 12; ++i) {
        uint8_t first = 0;
        uint8_t second = 0;
        int16_t third = 0;
        ASSERT_EQ(glue_ordoGetFinList(list.handle, i, &first, &second, &third), 0);
        EXPECT_EQ(first, i);
        EXPECT_EQ(second, 100 + i);
        EXPECT_EQ(third, 1000 * i);
    }
    // The builder reads the handle as the list record.
    const auto *fin = static_cast<const ordoFinList *>(list.handle->data);
    EXPECT_EQ(fin->count, 12);
    // The record's array counts from 0, so its element 11 is what the read call names entry 12.
    EXPECT_EQ(fin->entries[11].third, 12000);
}

TEST(OrdoFinishingTest, RefusesAZeroThirdValueCountedAsSixteenBits) {
    FinList list;
    EXPECT_EQ(glue_ordoAddFinList(list.handle, 1, 1, 0), -50);
    // The value is cut to sixteen bits before the zero check: 0x10000 becomes 0 and is refused
    // although the argument is not zero.
    EXPECT_EQ(glue_ordoAddFinList(list.handle, 1, 1, 0x10000), -50);
    EXPECT_EQ(glue_ordoGetFinListNum(list.handle), 0);
    // 0xFFFF keeps all its bits and is accepted; read back through int16_t it is -1. Outputs the
    // caller does not want may be null.
    ASSERT_EQ(glue_ordoAddFinList(list.handle, 7, 8, 0xFFFF), 0);
    int16_t third = 0;
    ASSERT_EQ(glue_ordoGetFinList(list.handle, 1, nullptr, nullptr, &third), 0);
    EXPECT_EQ(third, -1);
}

TEST(OrdoFinishingTest, ReadsOutsideTheEntriesAreRefusedAndLeaveOutputs) {
    FinList list;
    ASSERT_EQ(glue_ordoAddFinList(list.handle, 1, 2, 3), 0);
    // With one entry stored, valid indexes run from 1 to 1: 0 and -1 lie below, 2 is just past the
    // end and 13 is past the cap as well.
    for (int32_t index : {0, -1, 2, 13}) {
        uint8_t first = 0xAA;
        int16_t third = 77;
        EXPECT_EQ(glue_ordoGetFinList(list.handle, index, &first, nullptr, &third), -50) << index;
        EXPECT_EQ(first, 0xAA);
        EXPECT_EQ(third, 77);
    }
}

TEST(OrdoFinishingTest, NullAndForeignHandlesAreRefused) {
    // The count query has no error code; a handle it cannot use reads as an empty list.
    EXPECT_EQ(glue_ordoGetFinListNum(nullptr), 0);
    EXPECT_EQ(glue_ordoAddFinList(nullptr, 1, 1, 1), -50);
    EXPECT_EQ(glue_ordoGetFinList(nullptr, 1, nullptr, nullptr, nullptr), -50);
    glue_ordoDisposeFinList(nullptr);

    // A handle too small to hold a list is never read or written past its end.
    McdHandle small = Mcd_Mem_NewHandleClear(4);
    // A non-zero byte in the cleared block makes sure that the 0 below comes from the size check
    // and not from empty memory.
    static_cast<uint8_t *>(small->data)[0] = 3;
    EXPECT_EQ(glue_ordoGetFinListNum(small), 0);
    EXPECT_EQ(glue_ordoAddFinList(small, 1, 1, 1), -50);
    EXPECT_EQ(glue_ordoGetFinList(small, 1, nullptr, nullptr, nullptr), -50);
    glue_ordoDisposeFinList(small);

    // A damaged count reads no further than the twelve entries.
    FinList damaged;
    // The stored count of 200 reads as 12, entry 13 is refused although 13 is below 200, and
    // adding is refused as for a full list.
    static_cast<ordoFinList *>(damaged.handle->data)->count = 200;
    EXPECT_EQ(glue_ordoGetFinListNum(damaged.handle), 12);
    EXPECT_EQ(glue_ordoGetFinList(damaged.handle, 13, nullptr, nullptr, nullptr), -50);
    EXPECT_EQ(glue_ordoAddFinList(damaged.handle, 1, 1, 1), -50);
}

}  // namespace
