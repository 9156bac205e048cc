// The band-codec decoder the stream reader uses for compression code 3, when it is built.
#ifndef ZV_TOOLS_ZVSTREAM_DUMP_PLUV_DECODE_H
#define ZV_TOOLS_ZVSTREAM_DUMP_PLUV_DECODE_H

#include "tools/zvstream-dump/stream_reader.h"

namespace zvstream {

// The decoder of the band codec library, or nothing when the library is not part of the build.
PluvDecodeFn PluvDecoder();

}  // namespace zvstream

#endif
