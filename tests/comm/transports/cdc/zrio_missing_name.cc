// A serial I/O library that lacks zriolibEventRead: the loader plug-in must refuse it whole.
#include <stdint.h>

extern "C" {
__attribute__((visibility("default"))) void *zriolibCreate(const char *) {
    static int context;
    return &context;
}
__attribute__((visibility("default"))) void zriolibDestroy(void *) {}
__attribute__((visibility("default"))) int zriolibOpen(void *, int, void *, void **, int) {
    return 0;
}
__attribute__((visibility("default"))) int zriolibClose(void *, int) {
    return 0;
}
__attribute__((visibility("default"))) int zriolibRead(void *, int, void *, int32_t *, int) {
    return 0;
}
__attribute__((visibility("default"))) int zriolibWrite(void *, int, const void *, int32_t *, int) {
    return 0;
}
}
