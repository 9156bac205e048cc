/*
 * Fallbacks for transports without events or per-channel closing.
 */
#include "comm/common/transport.h"

namespace zv::comm {

int Transport::ReadEvent(int, void **, int32_t *length, int) {
    *length = 0;
    // The caller's block stays in place.
    return 0;
}

int Transport::Close(int) {
    return 0;
}

}  // namespace zv::comm
