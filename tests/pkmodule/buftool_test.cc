/*
 * Checks two byte containers with C-style interfaces: a fixed-size buffer with a cursor, and a
 * linked chain of byte blocks. Writes and reads of the buffer move one shared cursor, so a test
 * that reads back what it wrote first sets the cursor to 0. A transfer that does not fit returns
 * -1 instead of being cut short. The chain tests append nodes with a call that returns the head,
 * then write the chain to a pipe or copy it and compare the nodes.
 */
#include "pkmodule/buftool.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Copies buftool_size() bytes from the start of the storage, wherever the cursor stands. The
// callers fill their buffers completely first, so each compared byte is one the test wrote.
std::vector<uint8_t> Bytes(buftool *buf) {
    return std::vector<uint8_t>(buftool_data(buf), buftool_data(buf) + buftool_size(buf));
}

TEST(Buftool, SixteenBitWritesFollowTheChosenByteOrder) {
    struct Case {
        int order;
        std::vector<uint8_t> expected;
    };
    // 7 and 2 tell the orders apart (07 00 against 00 07), while -1 is FF FF in both and shows
    // that a negative value keeps its low 16 bits.
    for (const Case &c : {Case{kBuftoolLittleEndian, {0x07, 0x00, 0xFF, 0xFF, 0x02, 0x00}},
                          Case{kBuftoolBigEndian, {0x00, 0x07, 0xFF, 0xFF, 0x00, 0x02}}}) {
        BuftoolPtr buf(buftool_new(6, c.order));
        ASSERT_TRUE(buf);
        EXPECT_EQ(buftool_write_short(buf.get(), 7), 2);
        EXPECT_EQ(buftool_write_short(buf.get(), -1), 2);
        EXPECT_EQ(buftool_write_short(buf.get(), 2), 2);
        EXPECT_EQ(Bytes(buf.get()), c.expected) << "order " << c.order;
    }
}

TEST(Buftool, ThirtyTwoBitWritesStoreOnlyTheLowBitsInTheChosenOrder) {
    BuftoolPtr big(buftool_new(8, kBuftoolBigEndian));
    BuftoolPtr little(buftool_new(8, kBuftoolLittleEndian));
    EXPECT_EQ(buftool_write_long(big.get(), 0x11223344), 4);
    EXPECT_EQ(buftool_write_long(little.get(), 0x11223344), 4);
    // The value does not fit in 32 bits: the leading 0x77 is dropped, the other four bytes are
    // stored, and the result is still 4.
    EXPECT_EQ(buftool_write_long(big.get(), 0x7711223344LL), 4);
    EXPECT_EQ(buftool_write_int(little.get(), -2), 4);
    EXPECT_EQ(Bytes(big.get()),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Bytes(little.get()),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(Buftool, ReadsMirrorWritesAndDoNotSignExtendLongs) {
    for (int order : {kBuftoolLittleEndian, kBuftoolBigEndian}) {
        // 1 + 2 + 4 + 4 bytes fill the buffer exactly, so the cursor must end at 11 after the
        // reads.
        BuftoolPtr buf(buftool_new(11, order));
        buftool_write_byte(buf.get(), 0x1AB);
        buftool_write_short(buf.get(), 0xBEEF);
        buftool_write_long(buf.get(), 0xFFFFFFFE);
        buftool_write_int(buf.get(), 0x01020304);
        buftool_set_pos(buf.get(), 0);
        uint8_t b = 0;
        uint16_t s = 0;
        // Starting from -1 shows that the read also clears the upper 32 bits. Sign extension of
        // 0xFFFFFFFE would give -2 instead of 4294967294.
        int64_t l = -1;
        uint32_t i = 0;
        EXPECT_EQ(buftool_read_byte(buf.get(), &b), 1);
        EXPECT_EQ(buftool_read_short(buf.get(), &s), 2);
        EXPECT_EQ(buftool_read_long(buf.get(), &l), 4);
        EXPECT_EQ(buftool_read_int(buf.get(), &i), 4);
        EXPECT_EQ(b, 0xAB);
        EXPECT_EQ(s, 0xBEEF);
        EXPECT_EQ(l, 0xFFFFFFFELL);
        EXPECT_EQ(i, 0x01020304u);
        EXPECT_EQ(buftool_pos(buf.get()), 11);
    }
}

TEST(Buftool, OutOfRangeReadsAndWritesFailWithoutMovingTheCursor) {
    BuftoolPtr buf(buftool_new(4, kBuftoolLittleEndian));
    EXPECT_EQ(buftool_write_short(buf.get(), 1), 2);
    EXPECT_EQ(buftool_write_short(buf.get(), 2), 2);
    EXPECT_EQ(buftool_write_short(buf.get(), 3), -1);
    EXPECT_EQ(buftool_pos(buf.get()), 4);

    buftool_set_pos(buf.get(), 3);
    EXPECT_EQ(buftool_write_short(buf.get(), 9), -1);
    EXPECT_EQ(buftool_write_long(buf.get(), 9), -1);
    // The starting value acts as a marker: a failed read must leave the caller's variable as it
    // was.
    uint16_t s = 0x5555;
    EXPECT_EQ(buftool_read_short(buf.get(), &s), -1);
    EXPECT_EQ(s, 0x5555);
    uint32_t i = 0x12345678;
    buftool_set_pos(buf.get(), 1);
    EXPECT_EQ(buftool_read_int(buf.get(), &i), -1);
    EXPECT_EQ(i, 0x12345678u);
    EXPECT_EQ(buftool_pos(buf.get()), 1);

    // A cursor moved before the storage, or a negative count, never reaches memory.
    buftool_set_pos(buf.get(), -2);
    // One byte would fit at position 0, so this failure shows that -2 is not clamped to the start.
    EXPECT_EQ(buftool_write_byte(buf.get(), 1), -1);
    uint8_t b = 0;
    EXPECT_EQ(buftool_read_byte(buf.get(), &b), -1);
    buftool_set_pos(buf.get(), 0);
    const uint8_t src[4] = {1, 2, 3, 4};
    EXPECT_EQ(buftool_write(buf.get(), src, -1), -1);
    EXPECT_EQ(buftool_write(buf.get(), src, 5), -1);
    EXPECT_EQ(buftool_write(buf.get(), src, 4), 4);
    uint8_t dst[8] = {};
    buftool_set_pos(buf.get(), 1);
    EXPECT_EQ(buftool_read(buf.get(), dst, 4), -1);
    // The refused read of 4 left the cursor at 1, so these three bytes are 2, 3 and 4.
    EXPECT_EQ(buftool_read(buf.get(), dst, 3), 3);
    EXPECT_EQ(dst[0], 2);

    EXPECT_EQ(buftool_write_byte(nullptr, 1), -1);
    EXPECT_EQ(buftool_size(nullptr), -1);
    EXPECT_EQ(buftool_data(nullptr), nullptr);
    EXPECT_EQ(buftool_new(-1, 0), nullptr);
}

// A chain of three blocks of 3, 0 (no block) and 5 bytes.
BuflistPtr ThreeNodeChain() {
    const uint8_t a[3] = {'a', 'b', 'c'};
    const uint8_t c[5] = {'1', '2', '3', '4', '5'};
    buflist *chain = buflist_new(a, 3);
    chain = buflist_add_tail(chain, buflist_new(nullptr, 0));
    chain = buflist_add_tail(chain, buflist_new(c, 5));
    return BuflistPtr(chain);
}

TEST(Buflist, WriteSkipsEmptyNodesAndReturnsTheSum) {
    BuflistPtr chain = ThreeNodeChain();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Eight bytes fit in the pipe's own buffer, so the write returns without a reader running.
    EXPECT_EQ(buflist_write(chain.get(), fds[1]), 8);
    close(fds[1]);
    char got[16] = {};
    EXPECT_EQ(read(fds[0], got, sizeof(got)), 8);
    close(fds[0]);
    EXPECT_STREQ(got, "abc12345");
    EXPECT_EQ(buflist_write(nullptr, 1), 0);
    EXPECT_LT(buflist_write(chain.get(), -1), 0);
}

TEST(Buflist, DuplicateKeepsBlocklessNodesAndCopiesDeeply) {
    buflist *chain = buflist_new(nullptr, 0);
    const uint8_t x[2] = {7, 8};
    chain = buflist_add_tail(chain, buflist_new(x, 2));
    BuflistPtr original(chain);
    BuflistPtr copy(buflist_dup(original.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(buflist_data(copy.get()), nullptr);
    EXPECT_EQ(buflist_size(copy.get()), 0);
    buflist *second = copy->next;
    ASSERT_NE(second, nullptr);
    // Different addresses with equal bytes prove that the block itself was copied, so each chain
    // can be freed separately.
    EXPECT_NE(buflist_data(second), buflist_data(original->next));
    EXPECT_EQ(buflist_data(second)[1], 8);
    EXPECT_EQ(buflist_tail(copy.get()), second);
    EXPECT_EQ(buflist_dup(nullptr), nullptr);
    EXPECT_EQ(buflist_size(nullptr), -1);
    EXPECT_EQ(buflist_tail(nullptr), nullptr);
}

}  // namespace
