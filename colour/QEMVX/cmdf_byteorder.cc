/*
 * Swaps bytes for big-endian words, so stored 0x1234 becomes 0x3412, and passes little-endian
 * words through; both rely on the little-endian host asserted below.
 */
#include "colour/QEMVX/cmdf_byteorder.h"

#include <bit>

static_assert(std::endian::native == std::endian::little,
              "colour data readers assume a little-endian host");

uint32_t CMDF_DWORDDATA(uint32_t stored) {
    return __builtin_bswap32(stored);
}

uint16_t CMDF_WORDDATA(uint16_t stored) {
    return __builtin_bswap16(stored);
}

uint32_t CMDF_REVDWORDDATA(uint32_t stored) {
    return stored;
}

uint16_t CMDF_REVWORDDATA(uint16_t stored) {
    return stored;
}

int is_bigendian() {
    return 0;
}
