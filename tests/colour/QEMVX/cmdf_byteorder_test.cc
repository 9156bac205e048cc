// The byte-order helpers turn stored words into host order and back.
#include "colour/QEMVX/cmdf_byteorder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

template <typename Word>
Word Stored(const unsigned char (&bytes)[sizeof(Word)]) {
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

TEST(CmdfByteOrder, StoredWordsReadInHostOrderAndEachHelperIsItsOwnInverse) {
    const unsigned char big32[] = {0x12, 0x34, 0x56, 0x78};
    const unsigned char little32[] = {0x78, 0x56, 0x34, 0x12};
    const unsigned char big16[] = {0xAB, 0xCD};
    const unsigned char little16[] = {0xCD, 0xAB};
    EXPECT_EQ(CMDF_DWORDDATA(Stored<uint32_t>(big32)), 0x12345678u);
    EXPECT_EQ(CMDF_REVDWORDDATA(Stored<uint32_t>(little32)), 0x12345678u);
    EXPECT_EQ(CMDF_WORDDATA(Stored<uint16_t>(big16)), 0xABCD);
    EXPECT_EQ(CMDF_REVWORDDATA(Stored<uint16_t>(little16)), 0xABCD);
    EXPECT_EQ(is_bigendian(), 0);
    for (uint32_t v : {0u, 1u, 0x80000001u, 0xDEADBEEFu}) {
        EXPECT_EQ(CMDF_DWORDDATA(CMDF_DWORDDATA(v)), v);
        EXPECT_EQ(CMDF_REVDWORDDATA(v), v);
    }
    // A host signature put into file order compares with the stored characters.
    const uint32_t prnt = CMDF_DWORDDATA(0x50524E54u);
    EXPECT_EQ(std::memcmp(&prnt, "PRNT", 4), 0);
}

}  // namespace
