// Job-stream bytes read back by the zvjob-dump reader.
#include <cstdint>

#include "tools/zvjob-dump/job_stream_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto stream = zvjobdump::read_job_stream(std::span(data, size));
    for (std::size_t i = 0; i < stream.packets.size(); ++i) {
        zvjobdump::describe_packet(stream.packets[i], i);
    }
    return 0;
}
