#include "pkmodule/log.h"

#include <cstdio>

// Writes a fixed text to standard error at once, so lines keep their order with the client's.
void ErrorPrint(const char *text) {
    if (text == nullptr) {
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}
