// The hook's close and event read for transports whose channels stay open until the transport
// goes and that carry no events: the web service, the USB link and its socket relay.
#include <stdint.h>

#include "base/export.h"
#include "comm/ordo/zrio_hook.h"

extern "C" {

ZV_EXPORT int zrioClose(void *, int) {
    return 0;
}

ZV_EXPORT int zrioEventRead(void *, int, void **, int32_t *length, int) {
    if (length == nullptr) return -1;
    *length = 0;
    return 0;
}

}  // extern "C"
