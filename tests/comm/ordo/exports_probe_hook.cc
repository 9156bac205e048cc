// A transport hook that refuses everything: the hook a plug-in defines, for the export-list
// check, and for the fuzz targets whose readers never reach the transport.
#include "comm/ordo/zrio_hook.h"

extern "C" {
void *zrioCreate(const char *) {
    return nullptr;
}
int zrioOpen(void *, int, int, void **, int) {
    return -1;
}
int zrioWrite(void *, int, const void *, int32_t *, int) {
    return -1;
}
int zrioRead(void *, int, void *, int32_t *, int) {
    return -1;
}
int zrioEventRead(void *, int, void **, int32_t *, int) {
    return -1;
}
int zrioClose(void *, int) {
    return -1;
}
void zrioDestroy(void *) {}
}
