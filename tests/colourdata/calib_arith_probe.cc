// Answers "ar_DivL16(a, b) ar_MulL16(a, b)" for each line "a b" on standard input, for the exact
// rational reference in tools/oracles/calib_arith_reference.py.
#include <cstdio>

#include "colourdata/calib_arith.h"

int main() {
    long a = 0, b = 0;
    while (std::scanf("%ld %ld", &a, &b) == 2)
        std::printf("%d %d\n", ar_DivL16(static_cast<int32_t>(a), static_cast<int32_t>(b)),
                    ar_MulL16(static_cast<int32_t>(a), static_cast<int32_t>(b)));
    return 0;
}
