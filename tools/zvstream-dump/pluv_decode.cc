#include "tools/zvstream-dump/pluv_decode.h"

namespace zvstream {

// No band codec in this build yet: code 3 bands are reported as not decodable.
PluvDecodeFn PluvDecoder() { return nullptr; }

}  // namespace zvstream
