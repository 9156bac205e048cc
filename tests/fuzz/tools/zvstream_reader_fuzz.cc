// Any byte string through the stream reader, the raster decode and the registration decode:
// errors, never overruns.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/registration_reader.h"
#include "tools/zvstream-dump/stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const zvstream::ParseResult parsed = zvstream::Parse(std::span<const uint8_t>(data, size));
    for (const zvstream::Command &command : parsed.commands) (void)zvstream::Describe(command);
    zvstream::DecodeOptions options;
    options.pluvDecode = zvstream::PluvDecoder();
    (void)zvstream::DecodeRaster(parsed, options);
    (void)zvstream::DecodeRegistration(parsed, options.pluvDecode);
    return 0;
}
