// zvjob-dump: lists every packet of a job stream read from a file (or standard input).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tools/zvjob-dump/job_stream_reader.h"

int main(int argc, char** argv)
{
    std::vector<uint8_t> bytes;
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "zvjob-dump: cannot open %s\n", argv[1]);
            return 2;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    const zvjobdump::Stream stream = zvjobdump::read_job_stream(bytes);
    for (std::size_t i = 0; i < stream.packets.size(); ++i) {
        std::fputs(zvjobdump::describe_packet(stream.packets[i], i).c_str(), stdout);
    }
    if (!stream.error.empty()) {
        std::fprintf(stderr, "zvjob-dump: %s\n", stream.error.c_str());
        return 1;
    }
    return 0;
}
